// Saved targets: the target-portal line of a target written into the saved
// targets file, and a Target's TargetType read back from it.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_PERSISTENT_TARGETS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_PERSISTENT_TARGETS_H

#include <vector>

#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/vexo/core/hm_types.h"

extern "C" {
// Appends the target-portal line of `target_node` for the portal (name, IP
// address, port) with the login options of the send-target portal that
// discovered it (a Discovered target: `stp`, else the Discovery group's
// portal of that IP address) or else of the initiator, and copies those
// options into the target's TargetLoginOptions groups. `tgt_persistent` is
// the line's last field. A line for that portal already saved (of any ISID
// qualifier) leaves file and target alone. 0; 1 when a value or group it
// needs is missing, the saved targets file cannot be read or the line cannot
// be appended (the target's options are then left as they were).
int VEXO_add_target_into_file(node *lhba_node, node *target_node, const char *target_name, const char *ipaddress,
                              const char *port_num, node *stp, const char *tgt_persistent);

// 1 when a saved line of the LogicalHBA `lhba` (of the function `iscsi_phba`
// of the adapter `be`) matches on whole fields, letter case ignored, the
// address and port by value: file type 0 the saved targets file by name,
// address and port (an empty port matches any) and, unless `isid` is
// VEXO_ANY_ISID, the ISID qualifier; file type 1 the send-target portals file
// by address and port. 0 otherwise, also for a missing file; -1 when the
// file cannot be read or the adapter has no file number (the last status
// says why).
int VEXO_check_for_duplicate_tgt(node *be, node *iscsi_phba, node *lhba, const char *target_name,
                                 const char *ipaddress, const char *portnum, int file_type, int isid);
// 0 when the send-target portals file has the portal (address and port, by
// value) for the adapter and function of `lhba` (LogicalHBA0); 1 when it has
// not, the file is missing or cannot be read, a node is not given or the
// adapter has no file number.
int VEXO_sync_stp_with_file(node *be, node *iscsi_phba, node *lhba, node *stp, const char *ipaddress,
                            const char *port);
}

// Appends the target-portal line of a portal added to `target`, a target
// that stands already: the line takes what the target's own
// TargetLoginOptions read, so every target-portal line of a target holds the
// same options. Otherwise as VEXO_add_target_into_file, and a value that
// cannot be read writes nothing (its status the last status).
int vexo_add_portal_into_file(node *lhba, node *target, const char *name, const char *ip, const char *port,
                              const char *tgt_persistent);

// A persistent login the adapter holds as its saved line shows it: the
// target's name as saved, the portal, the ISID qualifier and the initiator
// name it was made with.
struct vexo_boot_login {
    char name[VEXO_FIELD_SIZE];
    char ip[VEXO_FIELD_SIZE];
    char port[VEXO_FIELD_SIZE];
    int qualifier;
    char initiator[VEXO_FIELD_SIZE];
};
// The boot login a saved line's fields hold; false for a target-portal line
// (no qualifier) and for a qualifier that is no number from 0 to 65535.
bool vexo_boot_login_from_fields(const char (*fields)[VEXO_FIELD_SIZE], vexo_boot_login *out);
// The login that a record line of this library's own files names in its
// fields 3 to 6: target name, IP address, port and ISID qualifier, none
// empty, the qualifier decimal digits alone from 0 to 65535; its initiator
// is left empty. False otherwise.
bool vexo_record_login_from_fields(const char (*fields)[VEXO_FIELD_SIZE], vexo_boot_login *out);
// The persistent-login lines of the LogicalHBA above `n` for the target
// `name` (letter case ignored) and, unless `ip` is null, the portal `ip`
// and `port` (by value), in file order; a line whose qualifier is no number
// from 0 to 65535 holds none. 0 (a missing file holds none), or 1 when the
// file cannot be read or the adapter has no file number (the last status
// says why).
int vexo_saved_boot_logins(node *n, const char *name, const char *ip, const char *port,
                           std::vector<vexo_boot_login> *out);

// 1 when a SendTargetPortal of `discovery` has that IPAddress and PortNumber
// (by value); 0 otherwise or when a value cannot be read.
int check_for_stp_in_VEXO(node *discovery, const char *ipaddress, const char *portnum);

// Makes the SendTargetPortal nodes of a Discovery group equal to the saved
// send-target portals of its LogicalHBA: nodes without a line go, lines
// without a node build one. A missing file has no lines; a file that cannot
// be read changes nothing and answers 1, as do a missing group and a portal
// whose values cannot be read.
VEXO_status_t group_Discovery(node *grp);

// Deletes the Targets whose name has no saved line and the TargetPortals
// whose portal has none. No file changes nothing (0); a file that cannot be
// read or a name that cannot be read deletes nothing and answers 1.
int VEXO_sync_targets_with_file(node *logical_hba);
// Builds the Targets and TargetPortals the saved lines name and the tree
// lacks; a line that creates a Target with an ISID qualifier logs it in
// through the Target's Login action (result not used). 0, or 1 when a node
// cannot be built or the file cannot be read.
int add_target_from_file(node *logical_hba);

// Deletes a Target with its sessions, connections and LUNs, releasing their
// handle records; the status of the deletion.
VEXO_status_t delete_target_node(node *target);

// TargetType of `target` from the first saved line of its LogicalHBA and
// name; no file or no line leaves it. 0, or 1 when the name cannot be read
// or the file cannot be read.
int get_target_type(node *target);
// TargetType: a get reads it through get_target_type; a set does nothing.
VEXO_status_t handle_target_type(node *property, char *value, int type);

#endif
