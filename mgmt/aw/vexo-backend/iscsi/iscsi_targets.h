// Targets and their portals added and deleted by hand: the tree nodes, the
// saved targets file and the adapter's persistent logins kept in step.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_TARGETS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_TARGETS_H

#include "mgmt/vexo/core/hm_types.h"

// Context: the LogicalHBA. TargetName, IPAddress, PortNumber (3260 when
// empty), BootTarget, BootTargetPriority. 0 leaves the target in the tree,
// its two saved lines and the adapter's persistent login; a failure takes
// back what it added, or, when the adapter's login may remain, leaves the
// add unfinished (iscsi/unfinished_adds.h). An unfinished add of the portal
// is settled first and then completed; without one, a portal already saved
// answers 0 and adds nothing but the adapter's persistent login of it, when
// no saved line names one and the adapter holds none of its own (a session
// there that persists), made as a completion of the add. Without a port,
// the portal is 3260 where it is saved, else the first saved port of the
// address.
VEXO_status_t do_AddTarget(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);
// Context: the LogicalHBA. InstanceNumber of the Target; refused while a
// session of it is live. Removes its saved lines and persistent logins, an
// unfinished add's included.
VEXO_status_t do_DeleteTarget(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);
// Context: a Target. IPAddress, PortNumber (3260 when empty). 0 leaves the
// portal in the tree, its two saved lines and the adapter's persistent login;
// a failure takes back what it added, or, when the adapter's login may
// remain, leaves the add unfinished. An unfinished add of the portal is
// settled first and then completed; without one, a portal of the target in
// the tree or the file answers VEXO_STATUS_PORTAL_FOUND.
VEXO_status_t do_AddTargetPortal(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);
// Context: a Target. InstanceNumber of the TargetPortal; refused while a
// session to it is live. Removes its saved lines and persistent logins, an
// unfinished add's included.
VEXO_status_t do_DeleteTargetPortal(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);

#endif
