// The boot marks of the boot logins this library made. The adapter keeps a
// persistent login's boot mark (session flag 0x100) but offers no read of
// it, and a login replaced later (a renewal for new login options) must
// carry it again. So a login made with the mark leaves, in a file of its own
// beside the saved targets file, a line naming it; a login made without it
// leaves none, and takes away one a login of the same key, target, portal
// and qualifier left before. A login made before the file was kept has no
// line: it reads as unmarked. The saved targets file keeps its lines as
// they were, so an older library still reads it.
//
// A line of the file: the LogicalHBA's three key fields, the target name as
// saved, the IP address, the port and the ISID qualifier of the login (read
// with vexo_record_login_from_fields).
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_BOOT_MARKS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_BOOT_MARKS_H

#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/vexo/core/hm_types.h"

#define VEXO_BOOTMRK_FIELDS 7

// Whether the login of the LogicalHBA above `n` keeps a boot mark: the
// target name (letter case ignored), the portal (by value) and the
// qualifier. 0 with *marked set (a missing file marks none), or 1 when the
// file cannot be read or the adapter has no file number (the last status
// says why).
int vexo_kept_boot_mark(node *n, const vexo_boot_login &login, bool *marked);

// Keeps the login's mark, or forgets it; the file is rewritten only when
// that changes what it holds. 0, or 1 with the file unchanged (the last
// status says why).
int vexo_keep_boot_mark(node *n, const vexo_boot_login &login, bool marked);

#endif
