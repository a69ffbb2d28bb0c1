// Discoveries through a send-target portal that have not finished. The
// firmware keeps what a SendTargets exchange answered in its list of
// discovered targets before the library has saved the targets found; a
// later start would save such a target, as any listed target without a
// line, as a static target with the initiator's options. So a discovery
// records, in a file of its own beside the send-target portals file, that
// it is under way before its discovery login, and removes the record once
// every found portal's line is saved whole (or, when no exchange was made,
// takes back a record it made). While a record stands, the readers of the
// firmware's target list leave out a target it names that has no saved
// line; a repeat of the discovery through that portal (for the same target
// or for all) saves it as a first discovery does and removes the record; a
// delete of the portal removes its records.
//
// A line of the file: the LogicalHBA's three key fields, the portal's IP
// address and port as the portal holds them, "All" or the target name the
// discovery asked for, and the adapter's identity as the records of
// unfinished adds carry it (iscsi/unfinished_adds.h). A record is met only
// on its own adapter, under the numbers it was made with.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_UNFINISHED_DISCOVERIES_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_UNFINISHED_DISCOVERIES_H

#include <vector>

#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/vexo/core/hm_types.h"

#define VEXO_PENDSTP_FIELDS 7
// What a discovery without a target name asks for.
#define VEXO_DISCOVERY_ALL "All"

struct vexo_unfinished_discovery {
    char ip[VEXO_FIELD_SIZE];
    char port[VEXO_FIELD_SIZE];
    char which[VEXO_FIELD_SIZE]; // VEXO_DISCOVERY_ALL or a target name
    char adapter[VEXO_FIELD_SIZE];
};

// The record in a line's fields (after the key); false when a field is
// empty.
bool vexo_unfinished_discovery_from_fields(const char (*fields)[VEXO_FIELD_SIZE], vexo_unfinished_discovery *out);

// True when the record names the target `name`: it asked for all targets,
// or for that one (letter case ignored).
bool vexo_unfinished_discovery_names(const vexo_unfinished_discovery &d, const char *name);

// The records of the LogicalHBA on its own adapter, of the portal at `ip`
// and `port` (by value) unless they are null. 0 (a missing file holds
// none), or 1 when they cannot be known: the adapter has no file number or
// identity, or the file cannot be read (the last status says why).
int vexo_unfinished_discoveries(node *lhba, const char *ip, const char *port,
                                std::vector<vexo_unfinished_discovery> *out);

// Records a discovery through the portal for `which`, in place of an equal
// record; `stood` (unless null) tells whether one stood already. 0, or 1
// with the file unchanged (the last status says why).
int vexo_unfinished_discovery_begin(node *lhba, const char *ip, const char *port, const char *which,
                                    bool *stood);

// Removes the portal's records that a whole discovery for `which` settles:
// those for that target, or all of them for VEXO_DISCOVERY_ALL or a null
// `which` (the portal goes); with `exact` only the record for `which`
// itself. The file is rewritten only when it holds one. 0, or 1 with the
// file unchanged (the last status says why).
int vexo_unfinished_discovery_end(node *lhba, const char *ip, const char *port, const char *which,
                                  bool exact = false);

// Stores, as the last status, that the discovery of `d` did not finish and
// that its repeat saves what it found (status 1).
void vexo_tell_unfinished_discovery(const vexo_unfinished_discovery &d);

// Stores that reason for the first record of the LogicalHBA's on its own
// adapter, or the failure to read them. False, storing nothing, when it has
// none (or no file number to have them under).
bool vexo_tell_unfinished_discoveries(node *lhba);

#endif
