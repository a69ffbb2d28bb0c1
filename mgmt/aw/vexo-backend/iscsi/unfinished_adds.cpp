/*
 * Keeps the record file of unfinished target adds, one comma-separated line of VEXO_PENDTGT_FIELDS
 * fields per record. vexo_unfinished_add_begin rewrites the file once, dropping the settled
 * records it is given and appending the new one. vexo_unfinished_add_end drops finished records,
 * matched on every field within the same LogicalHBA key. vexo_unfinished_adds reads the records of
 * one target on the current adapter, and vexo_settle_unfinished_adds undoes what each record may
 * have left behind. The adapter identity is the ASIC serial number, escaped so that it fits a
 * single field.
 */
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Field positions of a line after the LogicalHBA's key.
enum { kName = 3, kIp, kPort, kQualifier, kInitiator, kAdapter };

// Context for drop_listed: the LogicalHBA key a line must carry and the records whose lines are
// removed.
struct Edit {
    char key[3][VEXO_FIELD_SIZE];
    const std::vector<vexo_unfinished_add> *drop;
};

// Rewrite callback. A line under another key, or one that does not parse, is always kept. Only an
// exact match with a listed record is dropped.
int drop_listed(const char *, char (*f)[VEXO_FIELD_SIZE], int, void *ctx)
{
    const Edit *e = static_cast<const Edit *>(ctx);
    vexo_unfinished_add r;
    if (!vexo_same_lhba_key(f, e->key) || !vexo_unfinished_add_from_fields(f, &r))
        return VEXO_LINE_KEEP;
    for (const vexo_unfinished_add &d : *e->drop)
        if (vexo_same_unfinished_add(r, d))
            return VEXO_LINE_DROP;
    return VEXO_LINE_KEEP;
}

} // namespace

// Names are compared with case here, unlike the case-blind lookup in vexo_unfinished_adds, so
// removal needs the name spelled as it was recorded.
bool vexo_same_unfinished_add(const vexo_unfinished_add &a, const vexo_unfinished_add &b)
{
    return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.ip, b.ip) == 0 && std::strcmp(a.port, b.port) == 0 &&
           a.qualifier == b.qualifier && std::strcmp(a.initiator, b.initiator) == 0 &&
           std::strcmp(a.adapter, b.adapter) == 0;
}

bool vexo_unfinished_add_from_fields(const char (*f)[VEXO_FIELD_SIZE], vexo_unfinished_add *out)
{
    vexo_boot_login l;
    // An empty initiator is refused, but an empty adapter is accepted, so lines of the first
    // version still read.
    if (!out || !vexo_record_login_from_fields(f, &l) || f[kInitiator][0] == '\0')
        return false;
    std::memcpy(out->name, l.name, VEXO_FIELD_SIZE);
    std::memcpy(out->ip, l.ip, VEXO_FIELD_SIZE);
    std::memcpy(out->port, l.port, VEXO_FIELD_SIZE);
    out->qualifier = l.qualifier;
    std::memcpy(out->initiator, f[kInitiator], VEXO_FIELD_SIZE);
    std::memcpy(out->adapter, f[kAdapter], VEXO_FIELD_SIZE);
    return true;
}

int vexo_record_owner(node *lhba, char (*key)[VEXO_FIELD_SIZE], char identity[VEXO_FIELD_SIZE])
{
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return 1;
    if (vexo_unfinished_add_identity(lhba, identity) == 0)
        return 0;
    vexo_set_last_status(VEXO_STATUS_FAILURE, "The adapter's identity cannot be read.");
    return 1;
}

int vexo_unfinished_add_identity(node *n, char out[VEXO_FIELD_SIZE])
{
    static const char kHex[] = "0123456789ABCDEF";
    char key[VEXO_SERIAL_NUM_SIZE];
    // An empty serial counts as unreadable, so no record is ever owned by an empty identity.
    if (VEXO_get_asic_serial_number(n, key) != 0 || key[0] == '\0')
        return 1;
    size_t at = 0;
    for (const char *p = key; p < key + sizeof key && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = c > ' ' && c < 0x7F && c != ',' && c != '%';
        // Each byte needs 1 or 3 places and one more must stay free for the terminator. A 62-byte
        // plain key fits a 64-byte field, for example, where a 63-byte one does not.
        if (at + (plain ? 1 : 3) >= VEXO_FIELD_SIZE)
            return 1;
        if (plain) {
            out[at++] = static_cast<char>(c);
        } else {
            out[at++] = '%';
            out[at++] = kHex[c >> 4];
            out[at++] = kHex[c & 0xF];
        }
    }
    out[at] = '\0';
    return 0;
}

int vexo_unfinished_adds(node *lhba, const char *name, const char *ip, const char *port,
                         std::vector<vexo_unfinished_add> *out)
{
    char key[3][VEXO_FIELD_SIZE], adapter[VEXO_FIELD_SIZE];
    // Both the key and the identity must be readable before the file is opened, so an adapter
    // without either reads no records.
    if (!name || !out || vexo_lhba_instance_key(lhba, key) != 0 || vexo_unfinished_add_identity(lhba, adapter) != 0)
        return 1;
    return vexo_read_records(VEXO_UNFINISHED_ADDS_FILE, VEXO_PENDTGT_FIELDS, key, "vexo_unfinished_adds",
                             vexo_unfinished_add_from_fields,
                             [&](const vexo_unfinished_add &r) {
                                 // Another adapter's record under numbers this one has now.
                                 return (!r.adapter[0] || std::strcmp(r.adapter, adapter) == 0) &&
                                        strcasecmp(r.name, name) == 0 &&
                                        (!ip || vexo_same_portal_value(VEXO_PORTAL_ADDRESS, r.ip, ip)) &&
                                        (!port || vexo_same_portal_value(VEXO_PORTAL_PORT, r.port, port));
                             },
                             out);
}

int vexo_unfinished_add_begin(node *lhba, const vexo_unfinished_add &add, const std::vector<vexo_unfinished_add> &met)
{
    Edit e;
    e.drop = &met;
    // The key is read before anything else, and every field is checked before the file is touched,
    // so a refusal leaves the file unchanged.
    if (vexo_lhba_instance_key(lhba, e.key) != 0)
        return 1;
    char qualifier[16];
    // Decimal text of any int fits in 16 bytes, sign included.
    std::snprintf(qualifier, sizeof qualifier, "%d", add.qualifier);
    const char *const fields[VEXO_PENDTGT_FIELDS] = {e.key[0], e.key[1],  e.key[2],      add.name,   add.ip,
                                                     add.port, qualifier, add.initiator, add.adapter};
    std::string line;
    for (int i = 0; i < VEXO_PENDTGT_FIELDS; ++i) {
        if (!vexo_field_storable(fields[i]))
            return 1;
        line += i ? "," : "";
        line += fields[i];
    }
    line += '\n';
    return vexo_rewrite_persistence_file(VEXO_UNFINISHED_ADDS_FILE, VEXO_PENDTGT_FIELDS, drop_listed, &e,
                                         line.c_str(), true);
}

int vexo_unfinished_add_end(node *lhba, const std::vector<vexo_unfinished_add> &done)
{
    Edit e;
    e.drop = &done;
    if (vexo_lhba_instance_key(lhba, e.key) != 0)
        return 1;
    // The key check comes first, so a LogicalHBA without a file number fails even when `done` is
    // empty. Nothing to drop, or no file, needs no rewrite.
    if (done.empty() || vexo_persistence_file_missing(VEXO_UNFINISHED_ADDS_FILE))
        return 0;
    return vexo_rewrite_persistence_file(VEXO_UNFINISHED_ADDS_FILE, VEXO_PENDTGT_FIELDS, drop_listed, &e);
}

int vexo_settle_unfinished_adds(node *lhba, const std::vector<vexo_unfinished_add> &adds, bool drop_line)
{
    for (const vexo_unfinished_add &a : adds) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:taking back the login of an unfinished add, qualifier %d\n",
               __func__, a.qualifier);
        // A portal the commands cannot carry had no login sent for it.
        // The node only names the adapter and function: no line goes here.
        if (vexo_portal_sendable(a.ip, a.port) &&
            delete_persistent(get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), lhba, a.name,
                              a.ip, a.port, a.qualifier, a.initiator, 1) != 0)
            return 1;
        if (drop_line && !vexo_persistence_file_missing(VEXO_SAVED_TARGETS_FILE) &&
            VEXO_remove_entry_from_file(lhba, a.name, a.ip, a.port, a.qualifier, VEXO_FILE_SAVED_TARGET) != 0)
            return 1;
    }
    return 0;
}
