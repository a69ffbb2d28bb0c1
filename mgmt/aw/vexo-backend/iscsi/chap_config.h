// CHAP configuration of the iSCSI initiator: the ConfigureCHAP and DeleteCHAP
// actions of every Authentication group (initiator, target and send-target
// portal login options), which store the values in the group and in the
// owner's persistence file, and for a target the renewal of the persistent
// logins the adapter holds for it that no live session uses.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_CHAP_CONFIG_H
#define HLVD_MGMT_AW_VEXO_BACKEND_CHAP_CONFIG_H

#include "mgmt/vexo/core/hm_types.h"

// Context: the Authentication group. Parameters: AuthenticationMethod,
// InitiatorCHAPName, InitiatorSecret, TargetCHAPName, TargetSecret, CHAPParam
// (empty: "Required"). 0, or 1 with the last status set (also when a
// target's persistent logins could not be renewed, see
// vexo_renew_target_sessions).
VEXO_status_t do_ConfigureCHAP(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);
// Stores method "None", empty names and secrets and level "Prohibited".
// 0, or 1 when a write or a target's renewal failed.
VEXO_status_t do_DeleteCHAP(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);

// Renews the persistent logins of the Target's "Closed" and "Login Failed"
// sessions with its current login options and CHAP values (on Trelmont the
// boot entries of boot sessions are removed and added again); open sessions
// are left alone. 0, or 1 (also for a Target without sessions).
int VEXO_update_session_authentication(node *target);
// The renewal after a change of the Target's login options (CHAP or other):
// the persistent logins of its closed and failed sessions as above, then
// every other persistent login its saved lines name that no Session of the
// tree uses, each once: removed from the adapter with its line, then added
// again with the Target's current options, qualifier, portal and initiator
// kept, the Target's ETO taken and no boot mark. Logins of live sessions
// are left alone. True when every one was renewed (or there was none);
// false with a failing status left (a refused removal 127, a refused add
// the adapter's, a line that cannot be read or removed the file's).
bool vexo_renew_target_sessions(node *target);

#endif
