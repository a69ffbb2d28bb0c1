// The replacement of a boot login (a persistent login the adapter replays
// by itself at a reboot): removed from the adapter, then added again under
// its qualifier with other options. A renewal of a target's boot logins for
// its new login options replaces each one no live session uses, and a Login
// that takes over a boot login replaces it with the options it was accepted
// with. A replacement never leaves the login lost: its record
// (iscsi/unfinished_replacements.h) stands from before the removal until
// the new login, its saved line and its boot mark (iscsi/boot_marks.h) are
// whole, or the old login is put back as its saved line holds it; a record
// left by a kill, or by an adapter that refused the put-back too, is
// completed by the next action on that target.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_BOOT_LOGIN_REPLACEMENT_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_BOOT_LOGIN_REPLACEMENT_H

#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl_records.h"
#include "mgmt/vexo/core/hm_types.h"

// What the new login is.
struct vexo_replacement {
    const MGMT_LOGIN_OPTIONS *options; // null: the Target's current options
    int boot;                          // its boot mark: 1, 0, or -1 for the one kept for the old login
    int eto;                           // as make_session_persistent takes it
    const char *initiator;             // null: the old login's
    bool line_anew;                    // its line written from the Target's values, at the end of the file
    bool removal_decides;              // a refused removal ends it (else the add is sent all the same)
    const char *road;                  // VEXO_REPLACED_BY_RENEWAL or VEXO_REPLACED_BY_LOGIN
};

// Replaces the boot login `old` of `target` (the name as saved, portal,
// qualifier and initiator of its saved line). The new options and what
// the old login carried (its line's options, its kept mark) are read before
// anything changes, and the record written; then the adapter's login is
// removed (one it does not hold counts as removed), the new one sent, its
// mark kept, its line written when it is to be (or missing) and the record
// removed. A step that fails puts the old login back, as its line holds it
// and with its mark, and removes the record; one that cannot be put back
// (the adapter refuses again, or the line cannot be read as options) keeps
// the record for the next action on the target. 0, or 1 or the adapter's
// refusal, with the last status saying why.
int vexo_replace_boot_login(node *target, const vexo_boot_login &old, const vexo_replacement &r);

// Settles the records of unfinished replacements of the LogicalHBA `lhba`
// for the target `name`, at the portal `ip`:`port` unless they are null,
// and of the login `only` alone unless it is null: a login whose line
// stands is replaced again, as a renewal replaces it, with `target`'s
// current options and the record's mark; one whose line went meanwhile (a
// delete, a logout) is removed from the adapter, an adapter that holds none
// counting as done. Each record goes once settled; `settled` (unless null)
// gets their logins. 0, or 1 at the first that cannot be settled (it and
// the others stay; the last status says why).
int vexo_settle_replacements(node *lhba, node *target, const char *name, const char *ip, const char *port,
                             const vexo_boot_login *only, std::vector<vexo_boot_login> *settled);

#endif
