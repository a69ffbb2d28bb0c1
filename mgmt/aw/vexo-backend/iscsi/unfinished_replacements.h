// Replacements of a boot login that have not finished. A boot login is
// replaced (removed from the adapter, then added again under its qualifier)
// when a target's login options change (a renewal) and when a Login takes
// it over. Between the removal and the add the adapter holds no such login
// while its saved line names it, so a replacement records, in a file of its
// own beside the saved targets file, the login it replaces before the
// removal, and removes the record once the adapter holds the new login, its
// line and its boot mark are saved, or once it has put the old login back.
// While a record stands, the next action on that target (a change of its
// login options or CHAP, a Login, an add of it or of a portal of it) completes
// the replacement with the target's options and the record's boot mark, a
// delete or a Logout that removes the login removes the record with it
// (iscsi/boot_login_replacement.h, vexo_settle_replacements), and a start
// says that it did not finish; the start sends nothing for it.
//
// A line of the file: the LogicalHBA's three key fields, the target name as
// saved, the IP address, the port, the qualifier and the initiator name of
// the login, what replaces it ("Renewal" or "Login"), the boot mark the new
// login carries ("True" or "False"), and the adapter's identity as the
// records of unfinished adds carry it (iscsi/unfinished_adds.h). A record is
// met only on its own adapter.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_UNFINISHED_REPLACEMENTS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_UNFINISHED_REPLACEMENTS_H

#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/vexo/core/hm_types.h"

#define VEXO_PENDRPL_FIELDS 11
// What replaces a boot login.
#define VEXO_REPLACED_BY_RENEWAL "Renewal"
#define VEXO_REPLACED_BY_LOGIN "Login"

struct vexo_unfinished_replacement {
    vexo_boot_login login;
    char road[VEXO_FIELD_SIZE]; // VEXO_REPLACED_BY_RENEWAL or VEXO_REPLACED_BY_LOGIN
    bool boot;                  // the mark the new login carries
    char adapter[VEXO_FIELD_SIZE];
};

// The record in a line's fields (after the key); false when a field is
// empty, the qualifier is not a number from 0 to 65535, the road is not
// one of the two or the mark neither "True" nor "False".
bool vexo_unfinished_replacement_from_fields(const char (*fields)[VEXO_FIELD_SIZE],
                                             vexo_unfinished_replacement *out);

// True when a record and a login name one login: target name (letter case
// ignored), portal (by value) and qualifier.
bool vexo_replacement_of(const vexo_unfinished_replacement &r, const vexo_boot_login &login);

// The records of the LogicalHBA on its own adapter, for the target `name`
// unless it is null (letter case ignored) and the portal `ip`:`port` unless
// they are null (by value). 0 (a missing file holds none), or 1 when they
// cannot be known: the adapter has no file number or identity, or the file
// cannot be read (the last status says why).
int vexo_unfinished_replacements(node *lhba, const char *name, const char *ip, const char *port,
                                 std::vector<vexo_unfinished_replacement> *out);

// Records the replacement of `r.login` (its road and mark; the identity is
// filled in), in place of a record of that login. 0, or 1 with the file
// unchanged (the last status says why).
int vexo_unfinished_replacement_begin(node *lhba, vexo_unfinished_replacement r);

// Removes the records of the login. 0 (also when there is none), or 1 with
// the file unchanged (the last status says why).
int vexo_unfinished_replacement_end(node *lhba, const vexo_boot_login &login);

// Stores, as the last status, that the replacement of `r` did not finish
// and what completes it (status 1).
void vexo_tell_unfinished_replacement(const vexo_unfinished_replacement &r);

// Stores that reason for the first record of the LogicalHBA's on its own
// adapter, or the failure to read them. False, storing nothing, when it has
// none (or no file number to have them under).
bool vexo_tell_unfinished_replacements(node *lhba);

#endif
