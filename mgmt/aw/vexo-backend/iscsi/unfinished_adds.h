// Unfinished adds of a target's portal. An add writes in three places: the
// portal's line of the saved targets file, the adapter's persistent login and
// the login's line. Before its first write it records, in a file of its own
// beside the saved targets file, the portal and the ISID qualifier it is about
// to give the adapter; the record goes once the add is whole or wholly taken
// back. A record is the only mark of an unfinished add: a portal line without
// a login line is what the start, discovery and a logout leave too.
//
// A line of the file: the LogicalHBA's three key fields, the target name as
// saved, the IP address, the port, the qualifier, the initiator name and the
// adapter's identity (its lock key, encoded): the key's numbers go to
// another adapter when the adapters are numbered otherwise at a later start,
// and a record is settled only on its own adapter. A line without the
// identity, as the first version of the file wrote it, is matched by its
// key alone.
#ifndef HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_UNFINISHED_ADDS_H
#define HLVD_MGMT_AW_VEXO_BACKEND_ISCSI_UNFINISHED_ADDS_H

#include <vector>

#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm_types.h"

#define VEXO_PENDTGT_FIELDS 9

struct vexo_unfinished_add {
    char name[VEXO_FIELD_SIZE];
    char ip[VEXO_FIELD_SIZE];
    char port[VEXO_FIELD_SIZE];
    int qualifier;
    char initiator[VEXO_FIELD_SIZE];
    char adapter[VEXO_FIELD_SIZE]; // empty in a line of the first version
};

// The record in a line's fields (after the key); false when a field before
// the identity is empty or the qualifier is not a number from 0 to 65535.
bool vexo_unfinished_add_from_fields(const char (*fields)[VEXO_FIELD_SIZE], vexo_unfinished_add *out);

// True when two records agree on every field.
bool vexo_same_unfinished_add(const vexo_unfinished_add &a, const vexo_unfinished_add &b);

// The identity a record of the adapter above `n` carries: its lock key with
// '%', ',' and the bytes outside printable ASCII as "%XX", so two keys never
// give one field. 0, or 1 when the key cannot be read or does not fit.
int vexo_unfinished_add_identity(node *n, char out[VEXO_FIELD_SIZE]);

// The key of the LogicalHBA `lhba` and the identity of its adapter, as the
// records of this library's files carry them. 0, or 1 with the last status
// saying why (the adapter has no file number, or its identity cannot be
// read).
int vexo_record_owner(node *lhba, char (*key)[VEXO_FIELD_SIZE], char identity[VEXO_FIELD_SIZE]);

// The records that `parse` (Record's reader of a line's fields) reads from
// the lines of `key` of one of this library's record files and `keep`
// takes, in file order; a line no record reads from is passed over, logged
// under the name `who`. 0 (a missing file holds none), or 1 when the file
// cannot be read (the last status says why).
template <typename Record, typename Keep>
int vexo_read_records(const char *path, int field_count, const char (*key)[VEXO_FIELD_SIZE], const char *who,
                      bool (*parse)(const char (*)[VEXO_FIELD_SIZE], Record *), Keep keep, std::vector<Record> *out)
{
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        Record r;
        if (!parse(f, &r))
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a record that cannot be read is passed over\n", who);
        else if (keep(r))
            out->push_back(r);
        return true;
    };
    return vexo_walk_lines_if_any(path, field_count, key, nullptr, each) == 0 ? 0 : 1;
}

// The records of the LogicalHBA on its own adapter for the target `name`
// (letter case ignored) and, unless null, the IP address and port (by
// value). 0 (a missing file holds none), or 1 when the file cannot be read
// or the adapter has no file number.
int vexo_unfinished_adds(node *lhba, const char *name, const char *ip, const char *port,
                         std::vector<vexo_unfinished_add> *out);

// Writes the record of `add`, replacing in the same rewrite the records
// `met` (read before, now settled). 0, or 1 with the file unchanged.
int vexo_unfinished_add_begin(node *lhba, const vexo_unfinished_add &add, const std::vector<vexo_unfinished_add> &met);

// Removes the records `done` (each matched on every field). 0, or 1.
int vexo_unfinished_add_end(node *lhba, const std::vector<vexo_unfinished_add> &done);

// Takes back what each record may have left: the adapter's persistent login
// of its qualifier, sent with the name as saved and the recorded initiator
// (an adapter that holds no such login counts as done), then, with
// `drop_line`, the saved login line of that qualifier. 0, or 1 at the first
// step refused (the records stay); the last status says why.
int vexo_settle_unfinished_adds(node *lhba, const std::vector<vexo_unfinished_add> &adds, bool drop_line);

#endif
