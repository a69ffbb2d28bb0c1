/*
 * Mirrors what the adapter firmware reports for an iSCSI function into the node tree: discovered
 * targets and their portals, active sessions and connections with their negotiated login options,
 * the first iSNS server, and SendTargets answers. Firmware records are byte buffers read at fixed
 * little-endian offsets, and every read is kept inside the length the firmware reported. Two
 * walkers, vexo_walk_target_portals and vexo_walk_send_targets, pass each entry to a callback
 * whose context struct (TargetWalk or SendTargetsWalk) builds or reuses Target and portal nodes.
 * During discovery a portal stays only once its line is saved, and Holds keeps back the portals of
 * targets that an unfinished discovery names. setup_iscsi runs the start-up order: properties and
 * network, then targets, then sessions, then LUNs.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_ipv6.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_luns.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_routes.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_tcpip.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_iscsi.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/iscsi/target_eto.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_discoveries.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Session record and its connection records.
const size_t kSessStatus = 4, kSessIsid = 8, kSessFlags = 16, kSessConnCount = 20, kSessTarget = 24,
             kSessInitiator = 248, kSessOptions = 472, kNameSize = 224;
const size_t kConnHandle = 0, kConnDestPort = 10, kConnDestIp = 44, kConnOptions = 92;
const size_t kIpType = 3, kIpBytes = 4; // inside an IP_ADDRESS_FORMAT
// Session-id list: count, reserved word, then the handles.
const size_t kIdListHead = 8;
// Discovery parameters: the iSNS part.
const size_t kIsnsEntity = 548, kIsnsSrvCount = 772, kIsnsSrvList = 776, kIsnsTcpPort = 24;
// kSessionOpen is tested against the session status word, while kNotPersistent and kBootSession
// are tested against the session flags word, so the first two share a value but read different
// words.
const uint32_t kSessionOpen = 0x0001, kNotPersistent = 0x0001, kBootSession = 0x0100;

bool ok(VEXO_status_t s)
{
    return s == VEXO_STATUS_SUCCESS;
}

// Frees the group's handle record and clears the group's pointer so a later group_handle finds
// none. A group without a handle is left untouched.
void release_handle(node *group)
{
    if (node_handle *h = group_handle(group)) {
        vexo_dfree(h);
        group->u.grp->handle = nullptr;
    }
}

// A Target with whatever hangs below it that owns a handle record.
void delete_target(node *target)
{
    purge_nodes_within(target, "Session");
    purge_nodes_within(target, "LUN");
    delete_node(target);
}

void clear_params(char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // Zeroes the whole area of VEXO_MAX_PARAMS rows of VEXO_VALUE_SIZE bytes, so every parameter
    // reads as empty until it is set. The explicit array type is needed because sizeof on the
    // decayed parameter would give only a pointer's size.
    std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
}

// The connection records a session record holds: the buffer has room for
// one, whatever the count says.
uint16_t connection_records(const uint8_t *rec)
{
    // A count of 0 gives no records and any larger count gives exactly one. For example, a count
    // of 3 still yields 1.
    return le16_at(rec + kSessConnCount) > 0 ? 1 : 0;
}

const uint8_t *connection_record(const uint8_t *rec, uint16_t j)
{
    // Record j starts at ISCSI_SESSION_CONN_LIST plus j times ISCSI_CONN_INFO_SIZE. Every caller
    // loops j below connection_records, so only j = 0 is asked for.
    return rec + ISCSI_SESSION_CONN_LIST + static_cast<size_t>(j) * ISCSI_CONN_INFO_SIZE;
}

void destination_texts(const uint8_t *ci, char *ip, char *port)
{
    // ip starts empty so it is a terminated string before ipaddr_to_string fills it from the
    // address bytes and the type byte at kIpType.
    ip[0] = '\0';
    ipaddr_to_string(ci + kConnDestIp + kIpBytes, ip, ci[kConnDestIp + kIpType]);
    // The destination port is a 16-bit little-endian field written as decimal text. For example,
    // the bytes 0xBC 0x0C give "3260".
    std::snprintf(port, VEXO_VALUE_SIZE, "%d", le16_at(ci + kConnDestPort));
}

// The session's and one connection's negotiated options as one record.
void negotiated_options(const uint8_t *rec, const uint8_t *ci, MGMT_LOGIN_OPTIONS *opts)
{
    // Session-wide options come from the session record at kSessOptions and per-connection options
    // from the connection record at kConnOptions. Each copy is exactly the size of the member it
    // fills.
    std::memcpy(&opts->sess_login_opts, rec + kSessOptions, sizeof opts->sess_login_opts);
    std::memcpy(&opts->conn_login_opts, ci + kConnOptions, sizeof opts->conn_login_opts);
}

// The active session-id list in counted memory: `len` bytes, the count
// bounded by them. Null with the failure's result in `*result`.
uint8_t *read_session_ids(int aw_port_number, unsigned int domainid, unsigned int phba_port, uint16_t len,
                          uint32_t *count)
{
    // The buffer is at least the size of GET_ALL_SESSION_ID_PARAMS even when len is smaller, so
    // the structure handed to the ioctl is whole, while the ioctl is told only len bytes.
    size_t room = len < sizeof(GET_ALL_SESSION_ID_PARAMS) ? sizeof(GET_ALL_SESSION_ID_PARAMS) : len;
    uint8_t *buf = static_cast<uint8_t *>(vexo_dcalloc(room));
    if (!buf)
        return nullptr;
    // The first word is set to the same fixed flag value that the other session-id queries in this
    // file send.
    put_le32(buf, 0x40 | 0x80);
    if (!ok(ioctl_get_activesessionid(aw_port_number, reinterpret_cast<GET_ALL_SESSION_ID_PARAMS *>(buf), len,
                                      domainid, phba_port))) {
        vexo_dfree(buf);
        return nullptr;
    }
    uint32_t n = le32_at(buf);
    // The count the firmware wrote is capped by how many 4-byte handles fit after the 8-byte head.
    // For example, len 40 holds (40-8)/4 = 8 handles, so a reported 12 becomes 8; a len of 8 or
    // less gives 0.
    uint32_t fits = len > kIdListHead ? static_cast<uint32_t>((len - kIdListHead) / 4) : 0;
    *count = n < fits ? n : fits;
    return buf;
}

// Builds (or refreshes) the nodes of one session record below `target`.
int mirror_session(node *target, const uint8_t *rec, int aw_port_number, unsigned int domainid,
                   unsigned int phba_port, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // The session handle is the record's first word. login is the target's Login action, which is
    // passed on to setup_session.
    int32_t session_handle = static_cast<int32_t>(le32_at(rec));
    node *login = child_action(target, "Login");
    const uint8_t *isid = rec + kSessIsid;
    char iname[kNameSize];
    // Copies at most sizeof iname - 1 bytes of the fixed initiator field into iname.
    field_text(iname, sizeof iname, rec + kSessInitiator, sizeof iname - 1);
    uint32_t flags = le32_at(rec + kSessFlags);
    for (uint16_t j = 0; j < connection_records(rec); ++j) {
        const uint8_t *ci = connection_record(rec, j);
        // params is rebuilt for each connection: [0] holds the destination IP, [1] the port, [2]
        // the initiator name, and [3] the qualifier from ISID bytes 4 and 5 (bytes 0x12 0x34 give
        // "1234"). This is the key VEXO_check_for_duplicate_session matches on.
        clear_params(params);
        destination_texts(ci, params[0], params[1]);
        std::snprintf(params[2], VEXO_VALUE_SIZE, "%s", iname);
        std::snprintf(params[3], VEXO_VALUE_SIZE, "%02x%02x", isid[4], isid[5]);
        // The session needs the portal's PortalGroupTag. A destination with no portal node under
        // the target, or a tag that cannot be read, fails the whole mirror with 1.
        node *portal = find_target_portal(target, params[0], params[1]);
        char tag[VEXO_VALUE_SIZE] = "";
        if (!portal || !ok(internal_get_property(portal, "PortalGroupTag", tag)))
            return 1;
        int found = 0;
        node *session = nullptr, *conn = nullptr;
        if (VEXO_check_for_duplicate_session(target, aw_port_number, domainid, phba_port, params, &found, &session,
                                             &conn) != 0)
            return 1;
        MGMT_LOGIN_OPTIONS opts;
        negotiated_options(rec, ci, &opts);
        // A session already shown for this destination, initiator and qualifier, whose connection
        // has its negotiated-options group, only has its options refreshed; nothing new is built
        // for it.
        if (found && session && conn && child_group(conn, "ConnectionNegotiatedLoginOptions")) {
            setup_initiator_target_loginopts(session, &opts);
            set_connection_login_options(conn, &opts);
            continue;
        }
        // For a new session whose status word has the open bit, the target-level options are also
        // set from the first connection.
        if (j == 0 && (le32_at(rec + kSessStatus) & kSessionOpen))
            setup_initiator_target_loginopts(target, &opts);
        session = setup_session(target, aw_port_number, session_handle, (flags & kBootSession) != 0,
                                &opts.sess_login_opts, target, login, params, tag);
        if (!session)
            return 1;
        int r = 0;
        // Each property result is ORed into r, so every property is attempted before a single
        // failure returns 1.
        r |= !ok(set_prop_val(session, "iSCSIBoot", "%s", (flags & kBootSession) ? "True" : "False"));
        if (domainid == 0)
            r |= !ok(set_prop_val(session, "Persistent", "%s", (flags & kNotPersistent) ? "False" : "True"));
        setup_initiator_target_loginopts(session, &opts);
        // The connection node is made only after get_eto_prop succeeds for the target.
        if (get_eto_prop(aw_port_number, domainid, phba_port, target, 1) != 0)
            return 1;
        conn = setup_connection(session, static_cast<int>(le32_at(ci + kConnHandle)), &opts, nullptr, nullptr, nullptr);
        if (!conn)
            return 1;
        r |= !ok(set_prop_val(session, "ISIDQualifier", "%02x%02x", isid[4], isid[5]));
        r |= !ok(set_prop_val(session, "SessionInitiatorName", "%s", iname));
        r |= !ok(set_prop_val(conn, "DestinationIPAddress", "%s", params[0]));
        r |= !ok(set_prop_val(conn, "DestinationPortNumber", "%d", le16_at(ci + kConnDestPort)));
        r |= !ok(set_prop_val(session, "SessionStatus", "%s", session_status_text(le32_at(rec + kSessStatus))));
        if (r)
            return 1;
    }
    return 0;
}

// The persistence text of one portal line.
const size_t kPersistentText = 35;

// Takes back what a discovery built for a portal whose line could not be
// saved: the portal when it was made now (`portal`), and the target when it
// was made now and none of its portals is saved. True when the target went.
bool take_back_unsaved(node *target, node *portal, bool new_target, bool saved_any, const char *name,
                       const char *ip, const char *port)
{
    // The portal goes only when it is given, that is, made during this discovery. The target then
    // goes only when it is new and none of its portals was saved earlier in this pass. For
    // example, a new target whose second portal fails keeps its first saved portal and stays.
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s at %s:%s not saved.\n", __func__, name, ip, port);
    if (portal)
        delete_node(portal);
    if (!new_target || saved_any)
        return false;
    delete_target(target);
    return true;
}

// The records of discoveries that did not finish, read at the first target
// of a walk of the firmware's list that has a portal. A target one names is
// one the firmware found through a send-target portal: a portal of it
// without its saved line is left to the repeat of that discovery, which
// saves it as a first discovery does, instead of being saved from the list.
struct Holds {
    node *lhba;
    // The records are looked up at most once per walk, at the first target that asks; read records
    // that the lookup has run.
    bool read;
    bool unknown; // the records cannot be read: every such portal is left
    // The unfinished discoveries that were read; held_target searches them by target name.
    std::vector<vexo_unfinished_discovery> records;
    int held; // targets with a portal left
    // Record that held the first left target, or null when the records could not be read. It
    // decides which status the walk reports.
    const vexo_unfinished_discovery *first;
    // Why the records cannot be read; told only where a target was left.
    VEXO_status_t why_code;
    char why[VEXO_LAST_STATUS_SIZE];
};

// Whether `name` is held, and by which record (none when the records
// cannot be read).
bool held_target(Holds *h, const char *name, const vexo_unfinished_discovery **by)
{
    // Only the first call reads the records; later calls only search the records already read.
    if (!h->read) {
        h->read = true;
        // An adapter without a file number saves no line: nothing to hold.
        const node_handle *fh = group_handle(h->lhba->parent);
        if (fh && fh->file_number.state == VEXO_FILE_NUMBER_GIVEN) {
            VEXO_status_t code = VEXO_STATUS_SUCCESS;
            char text[VEXO_LAST_STATUS_SIZE];
            // The caller's last status is saved and put back around the lookup so that reading the
            // records does not overwrite it. The lookup's own status is kept in why_code and why,
            // to be told later if a target is left.
            vexo_get_last_status(&code, text);
            h->unknown = vexo_unfinished_discoveries(h->lhba, nullptr, nullptr, &h->records) != 0;
            vexo_get_last_status(&h->why_code, h->why);
            vexo_set_last_status(code, text);
        }
    }
    *by = nullptr;
    // A matching record holds the name and is returned through by. When none matches, the name
    // counts as held only when the records could not be read, so every target is then held with by
    // null.
    for (const vexo_unfinished_discovery &d : h->records)
        if (vexo_unfinished_discovery_names(d, name)) {
            *by = &d;
            return true;
        }
    return h->unknown;
}

// The state of one target's portal walk: lhba, target and name identify the target whose firmware
// portals add_firmware_portal receives, and deleted tells the caller that the target node is gone.
struct TargetWalk {
    node *lhba;
    node *target;
    const char *name;
    bool deleted;
    // A discovery's walk keeps a portal only with its saved line, and a new
    // target only with a portal saved; `unsaved` tells that a line could
    // not be saved. The start's walk shows what the firmware lists either way.
    bool discovering;
    // created means the target node was made in this refresh rather than found. saved means at
    // least one portal line was saved during this walk.
    bool created;
    bool saved;
    bool unsaved;
    // Named by an unfinished discovery; `held_back` tells that a portal
    // without its line was left out.
    bool held;
    bool held_back;
};

// Callback for vexo_walk_target_portals. Returning false stops the walk, which happens when the
// target was deleted or, during discovery, when a line could not be saved.
bool add_firmware_portal(const fw_portal *p, void *ctx)
{
    TargetWalk *w = static_cast<TargetWalk *>(ctx);
    char port[16], tag[16];
    std::snprintf(port, sizeof port, "%d", p->port);
    std::snprintf(tag, sizeof tag, "%d", static_cast<int>(p->tag));
    // For a held target, a portal goes ahead only when the saved-target check returns 1. Any other
    // result marks held_back and skips this portal, while the walk goes on to the next one.
    if (w->held && VEXO_check_for_duplicate_tgt(w->lhba->parent->parent, w->lhba->parent, w->lhba, w->name, p->ip,
                                                port, VEXO_FILE_SAVED_TARGET, VEXO_ANY_ISID) != 1) {
        w->held_back = true;
        return true;
    }
    // Port and tag are compared and stored as decimal text. A portal already under the target is
    // reused, and only its line is saved again.
    node *portal = find_target_portal(w->target, p->ip, port);
    const bool made = !portal;
    if (made && !(portal = setup_portal(w->target, p->ip, port, tag, nullptr, nullptr, nullptr))) {
        // The Target goes, and with it the rest of its portals.
        delete_target(w->target);
        w->deleted = true;
        return false;
    }
    char persistent[kPersistentText] = "";
    // The persistence text comes from an active session to the same target. With no such session
    // it stays empty.
    VEXO_get_tgt_persistent_val(w->lhba, w->name, persistent);
    // A failed save outside discovery keeps the portal and counts as saved, so the start-up walk
    // still shows everything the firmware lists.
    if (VEXO_add_target_into_file(w->lhba, w->target, w->name, p->ip, port, nullptr, persistent) != 0 &&
        w->discovering) {
        w->deleted = take_back_unsaved(w->target, made ? portal : nullptr, w->created, w->saved, w->name, p->ip, port);
        w->unsaved = true;
        return false;
    }
    w->saved = true;
    return true;
}

// Copies the first portal into the caller's fw_portal and stops the walk at once. A record without
// portals leaves the caller's value untouched.
bool first_portal(const fw_portal *p, void *ctx)
{
    *static_cast<fw_portal *>(ctx) = *p;
    return false;
}

// Only logs each portal group's portal count, stopping at the first group whose 4-byte head would
// pass length.
void log_portal_counts(const uint8_t *rec, size_t length)
{
    uint32_t pg_count = le32_at(rec + ISCSI_TARGET_PG_COUNT);
    for (uint32_t j = 0; j < pg_count; ++j) {
        size_t g = ISCSI_TARGET_PG_LIST + static_cast<size_t>(j) * ISCSI_PORTAL_GROUP_SIZE;
        if (g + 4 > length)
            break;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "portal count is %d and pg count  is %d\n", le16_at(rec + g + 2),
               static_cast<int>(pg_count));
    }
}

// not_added counts targets whose node could not be made. failed is set when a portal could not be
// built or saved and the walk was stopped.
struct SendTargetsWalk {
    node *lhba;
    node *context;
    node *action;
    char (*params)[VEXO_VALUE_SIZE];
    int not_added;
    bool failed;
};

// Adds the portals of one SendTargets entry up to the first 0.0.0.0. A
// portal stays only with its saved line: one whose line cannot be saved
// goes again, and so does a new target that has no portal saved, so that
// the discovery fails keeping only what it saved whole and its repeat
// builds and saves the rest as a first discovery does.
bool add_send_target_portals(SendTargetsWalk *w, node *target, const char *name, const uint8_t *addresses,
                             uint32_t count, bool existing)
{
    // Tells take_back_unsaved whether this pass already saved a portal of the target, which keeps
    // a new target in place.
    bool saved = false;
    for (uint32_t k = 0; k < count; ++k) {
        fw_portal p;
        // Address entries are ISCSI_ST_ADDRESS_SIZE apart, and count is already bounded by the
        // answer's length.
        vexo_send_target_portal(addresses + static_cast<size_t>(k) * ISCSI_ST_ADDRESS_SIZE, &p);
        if (std::strncmp(p.ip, "0.0.0.0", 7) == 0)
            break;
        if (!existing)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:ipaddress = %s\n", __func__, p.ip);
        char port[16], tag[16];
        std::snprintf(port, sizeof port, "%d", p.port);
        std::snprintf(tag, sizeof tag, "%d", static_cast<int>(p.tag));
        // For a known target, portals already under it are skipped, so a repeated discovery adds
        // only new ones. A new target gets every portal.
        if (existing && find_target_portal(target, p.ip, port))
            continue;
        node *portal = setup_portal(target, p.ip, port, tag, nullptr, nullptr, nullptr);
        if (!portal || VEXO_add_target_into_file(w->lhba, target, name, p.ip, port, w->context, "True") != 0) {
            take_back_unsaved(target, portal, !existing, saved, name, p.ip, port);
            // A failure stops the walk at once: the later portals of this entry and all later
            // entries are not added.
            w->failed = true;
            return false;
        }
        saved = true;
    }
    return true;
}

bool add_send_target(const char *name, uint32_t declared, const uint8_t *addresses, uint32_t count, void *ctx)
{
    SendTargetsWalk *w = static_cast<SendTargetsWalk *>(ctx);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "targetname returned from f/w = %s, num_addr_entries = %d\n:", name,
           static_cast<int>(declared));
    // An entry without a name, or one that declares no addresses, is skipped and the walk
    // continues.
    if (!name[0] || declared == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:TargetName or num_addr_entries are NULL.\n", __func__);
        return true;
    }
    if (node *t = find_target(w->lhba, name))
        return add_send_target_portals(w, t, name, addresses, count, true);
    node *t = setup_target(w->lhba, name, w->context, w->action, w->params, 1);
    // A target node that cannot be made is counted in not_added and skipped; it does not stop the
    // walk.
    if (!t) {
        ++w->not_added;
        return true;
    }
    return add_send_target_portals(w, t, name, addresses, count, false);
}

} // namespace

// Visits every portal of every portal group in a target record, calling each until it returns
// false, and returns how many portals it visited. A group head is 4 bytes, with the tag at offset
// 0 and the portal count at offset 2, followed by entries of ISCSI_PORTAL_ENTRY_SIZE. Any head or
// entry that would pass length ends the walk, so a record cut inside an entry yields only the
// whole entries before it.
int vexo_walk_target_portals(const uint8_t *record, size_t length, fw_portal_fn each, void *ctx)
{
    // A null record, or one too short for its fixed part, yields no portals.
    if (!record || length < ISCSI_TARGET_PG_LIST)
        return 0;
    uint32_t pg_count = le32_at(record + ISCSI_TARGET_PG_COUNT);
    int visited = 0;
    for (uint32_t j = 0; j < pg_count; ++j) {
        // Groups are stepped ISCSI_PORTAL_GROUP_SIZE apart, whatever each group's portal count
        // says.
        size_t g = ISCSI_TARGET_PG_LIST + static_cast<size_t>(j) * ISCSI_PORTAL_GROUP_SIZE;
        if (g + 4 > length)
            return visited;
        uint16_t portals = le16_at(record + g + 2);
        for (uint16_t k = 0; k < portals; ++k) {
            size_t at = g + 4 + static_cast<size_t>(k) * ISCSI_PORTAL_ENTRY_SIZE;
            if (at + ISCSI_PORTAL_ENTRY_SIZE > length)
                return visited;
            fw_portal p;
            p.ip[0] = '\0';
            ipaddr_to_string(record + at + kIpBytes, p.ip, record[at + kIpType]);
            // The port is the 16-bit field at offset 24 of the entry. Every portal gets its
            // group's 16-bit tag.
            p.port = le16_at(record + at + 24);
            p.tag = le16_at(record + g);
            ++visited;
            if (!each(&p, ctx))
                return visited;
        }
    }
    return visited;
}

// Reads one SendTargets address entry: the IP text from the type byte and address bytes, the port
// at offset 24, and a 32-bit tag at offset 28.
void vexo_send_target_portal(const uint8_t *address_entry, fw_portal *portal)
{
    portal->ip[0] = '\0';
    ipaddr_to_string(address_entry + kIpBytes, portal->ip, address_entry[kIpType]);
    portal->port = le16_at(address_entry + 24);
    portal->tag = le32_at(address_entry + 28);
}

// Walks a SendTargets answer: a 4-byte count, then entries each made of an ISCSI_ST_ENTRY_HEAD
// head (declared address count, then name) followed by its address entries. A negative max_targets
// means no cap; otherwise the count is capped, so 300 reported with a cap of 128 visits at most
// 128. Returns the number of entries visited.
int vexo_walk_send_targets(const uint8_t *data, size_t length, int max_targets, fw_send_target_fn each, void *ctx)
{
    if (!data || length < 4)
        return 0;
    uint32_t count = le32_at(data);
    if (max_targets >= 0 && count > static_cast<uint32_t>(max_targets))
        count = static_cast<uint32_t>(max_targets);
    size_t off = 4;
    int visited = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The head must lie wholly inside length. off > length is tested first so that length -
        // off cannot wrap.
        if (off > length || length - off < ISCSI_ST_ENTRY_HEAD)
            return visited;
        const uint8_t *e = data + off;
        uint32_t declared = le32_at(e);
        char name[ISCSI_TARGET_NAME_SIZE];
        field_text(name, sizeof name, e + 4, sizeof name - 1);
        // The callback gets only the addresses that fit but still sees the declared count. For
        // example, 10 declared with room for 6 passes 6 usable and 10 declared.
        uint64_t fits = (length - off - ISCSI_ST_ENTRY_HEAD) / ISCSI_ST_ADDRESS_SIZE;
        uint32_t usable = declared < fits ? declared : static_cast<uint32_t>(fits);
        ++visited;
        if (!each(name, declared, e + ISCSI_ST_ENTRY_HEAD, usable, ctx))
            return visited;
        // The next entry starts after the declared addresses, or after one address slot when none
        // is declared. The step is computed in 64 bits so the product cannot overflow, and a step
        // past the end ends the walk.
        uint64_t step = ISCSI_ST_ENTRY_HEAD + static_cast<uint64_t>(declared ? declared : 1) * ISCSI_ST_ADDRESS_SIZE;
        if (step > length - off)
            return visited;
        off += static_cast<size_t>(step);
    }
    return visited;
}

// Asks the firmware for the size of the session-id list, reads the list, then reads each handle's
// session record and mirrors it under its target. With a Target group as context, only sessions
// whose target name matches that target's TargetISCSIName are mirrored. Otherwise each session's
// target is looked up by name under lhba, and a missing one fails. The walk stops at the first
// failure.
int get_all_sessions(node *lhba, int aw_port_number, unsigned int domainid, unsigned int phba_port, node *context,
                     node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    GET_ALL_SESSION_ID_PARAMS query;
    std::memset(&query, 0, sizeof query);
    put_le32(query.data, 0x40 | 0x80);
    uint16_t len = 0;
    VEXO_status_t st = ioctl_get_activesessionidbuffersize(aw_port_number, &query, &len, domainid, phba_port);
    if (!ok(st) || len == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_WARNING, "session_buffer_size = 0\n");
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return st;
    }
    uint32_t count = 0;
    uint8_t *list = read_session_ids(aw_port_number, domainid, phba_port, len, &count);
    if (!list) {
        vexo_set_fixed_status(VEXO_STATUS_SESSION_ID_FAILURE);
        return 1;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "sessioncount = %d\n", static_cast<int>(count));
    bool target_context = vexo_is_group(context) && node_named(context, "Target");
    // With a Target context and no active sessions, all Session nodes of that target are removed.
    if (count == 0 && target_context)
        purge_nodes_within(context, "Session");
    int result = 0;
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    // params may be null; a local area then holds the per-connection values.
    char(*area)[VEXO_VALUE_SIZE] = params ? params : work;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        int32_t handle = static_cast<int32_t>(le32_at(list + kIdListHead + 4 * static_cast<size_t>(i)));
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:session_handle = %d\n", __func__, handle);
        GET_A_SESSION_PARAMS *p = VEXO_get_session_params(handle, aw_port_number, domainid, phba_port);
        if (!p) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
            result = 1;
            break;
        }
        char name[kNameSize];
        field_text(name, sizeof name, p->data + kSessTarget, sizeof name - 1);
        node *target = nullptr;
        if (!target_context) {
            target = find_target(lhba, name);
            if (!target) {
                vexo_set_fixed_status(VEXO_STATUS_TARGET_NOT_FOUND);
                result = 1;
            }
        } else {
            char tname[VEXO_VALUE_SIZE] = "";
            // A Target context whose name cannot be read fails the walk. A name that differs
            // (compared without case) leaves target null, and the session is skipped.
            if (!ok(internal_get_property(context, "TargetISCSIName", tname)))
                result = 1;
            else if (strcasecmp(tname, name) == 0)
                target = context;
        }
        if (target && result == 0)
            result = mirror_session(target, p->data, aw_port_number, domainid, phba_port, area);
        vexo_dfree(p);
    }
    vexo_dfree(list);
    return result;
}

// Looks under target for a connection matching params: [0] the IP and [1] the port exactly, [3]
// the qualifier as a hex value, and [2] the initiator name without case. It reads each Session
// node's firmware record by its handle and pairs each connection record with the Connection node
// of the same handle. A match sets found, session and connection (each only when non-null) and
// returns 0. No match also returns 0 with the outputs untouched, so callers preset them.
int VEXO_check_for_duplicate_session(node *target, int aw_port_number, unsigned int domainid, unsigned int phba_port,
                                     char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], int *found, node **session,
                                     node **connection)
{
    if (!target || !params)
        return 1;
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        node_handle *h = group_handle(s);
        // A Session node without a handle returns VEXO_STATUS_NO_SESSION_HANDLE, which
        // mirror_session treats as a failure.
        if (!h)
            return VEXO_STATUS_NO_SESSION_HANDLE;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:session_node_handle->session_handle = %d\n", __func__,
               h->session_handle);
        GET_A_SESSION_PARAMS *p = VEXO_get_session_params(h->session_handle, aw_port_number, domainid, phba_port);
        if (!p) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
            return 1;
        }
        const uint8_t *rec = p->data;
        char iname[kNameSize], qualifier[8];
        field_text(iname, sizeof iname, rec + kSessInitiator, sizeof iname - 1);
        std::snprintf(qualifier, sizeof qualifier, "%02x%02x", rec[kSessIsid + 4], rec[kSessIsid + 5]);
        for (uint16_t j = 0; j < connection_records(rec); ++j) {
            const uint8_t *ci = connection_record(rec, j);
            int32_t ch = static_cast<int32_t>(le32_at(ci + kConnHandle));
            node *match = nullptr;
            for (node *c = get_first_instance(s, "Connection"); c; c = next_group_instance(c)) {
                node_handle *chd = group_handle(c);
                if (!chd) {
                    vexo_dfree(p);
                    return 1;
                }
                if (chd->connection_handle == ch) {
                    match = c;
                    break;
                }
            }
            // A connection record with no Connection node of its handle is skipped.
            if (!match)
                continue;
            char ip[ISCSI_IP_ADDRESS_TEXT], port[VEXO_VALUE_SIZE];
            destination_texts(ci, ip, port);
            // Qualifiers compare as numbers, so "0a0b" and "A0B" both give 0xa0b and match.
            if (std::strcmp(ip, params[0]) == 0 && std::strcmp(port, params[1]) == 0 &&
                std::strtoul(qualifier, nullptr, 16) == std::strtoul(params[3], nullptr, 16) &&
                strcasecmp(iname, params[2]) == 0) {
                if (found)
                    *found = 1;
                if (session)
                    *session = s;
                if (connection)
                    *connection = match;
                vexo_dfree(p);
                return 0;
            }
        }
        vexo_dfree(p);
    }
    return 0;
}

// Builds a Target (type 0) from the session record's target name and adds a portal with tag "0"
// for each connection destination not already present. If a portal cannot be made, the target is
// deleted and null is returned.
node *VEXO_get_boot_target(node *lhba, node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE],
                           const GET_A_SESSION_PARAMS *session_info)
{
    if (!lhba || !session_info)
        return nullptr;
    const uint8_t *rec = session_info->data;
    char name[kNameSize];
    field_text(name, sizeof name, rec + kSessTarget, sizeof name - 1);
    node *target = setup_target(lhba, name, context, action, params, 0);
    if (!target)
        return nullptr;
    for (uint16_t j = 0; j < connection_records(rec); ++j) {
        char ip[ISCSI_IP_ADDRESS_TEXT], port[VEXO_VALUE_SIZE];
        destination_texts(connection_record(rec, j), ip, port);
        if (!find_target_portal(target, ip, port) && !setup_portal(target, ip, port, "0", nullptr, nullptr, nullptr)) {
            delete_target(target);
            return nullptr;
        }
    }
    return target;
}

// Reads up to ISCSI_TARGET_ID_BUFFER bytes of active session ids. It writes "True" or "False" into
// text from the not-persistent bit of the first session whose target name matches without case.
// text is unchanged when nothing matches, and the result is 1 only on bad arguments or a failed
// allocation, id query or session read.
int VEXO_get_tgt_persistent_val(node *lhba, const char *target_name, char *text)
{
    if (!lhba || !target_name || !text)
        return 1;
    int aw_port_number = get_port_number(lhba);
    unsigned int domainid = get_domain_id(lhba), phba_port = get_phba_port_number(lhba);
    uint8_t *buf = static_cast<uint8_t *>(vexo_dcalloc(ISCSI_TARGET_ID_BUFFER));
    if (!buf) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:INSUFFICIENT_MEMORY.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    put_le32(buf, 0x40 | 0x80);
    if (!ok(ioctl_get_activesessionid(aw_port_number, reinterpret_cast<GET_ALL_SESSION_ID_PARAMS *>(buf),
                                      ISCSI_TARGET_ID_BUFFER, domainid, phba_port))) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
        vexo_dfree(buf);
        return 1;
    }
    uint32_t count = le32_at(buf);
    const uint32_t fits = (ISCSI_TARGET_ID_BUFFER - kIdListHead) / 4;
    // The count is capped to the handles that fit after the 8-byte head.
    if (count > fits)
        count = fits;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "sessioncount = %d\n", static_cast<int>(count));
    int result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t handle = static_cast<int32_t>(le32_at(buf + kIdListHead + 4 * static_cast<size_t>(i)));
        GET_A_SESSION_PARAMS *p = VEXO_get_session_params(handle, aw_port_number, domainid, phba_port);
        if (!p) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
            result = 1;
            break;
        }
        char name[kNameSize];
        field_text(name, sizeof name, p->data + kSessTarget, sizeof name - 1);
        bool match = strcasecmp(name, target_name) == 0;
        if (match)
            std::snprintf(text, kPersistentText, "%s",
                          (le32_at(p->data + kSessFlags) & kNotPersistent) ? "False" : "True");
        vexo_dfree(p);
        if (match)
            break;
    }
    vexo_dfree(buf);
    return result;
}

int get_all_targets(node *lhba, int aw_port_number, unsigned int domainid, unsigned int phba_port,
                    int perform_discovery, node *, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // The two node arguments are not used, and no held count is asked for.
    return vexo_firmware_targets(lhba, aw_port_number, domainid, phba_port, perform_discovery, params, nullptr);
}

// Refreshes the LogicalHBA's Target nodes from the firmware's discovered-target list. It first
// writes the iSNS entity name into the discovery parameters, then reads the target-id list with
// perform_discovery as its first word. It reads each target record by id, creates or finds the
// Target, and walks its portals through add_firmware_portal. When held is given, it receives the
// number of targets that had a portal left for an unfinished discovery.
int vexo_firmware_targets(node *lhba, int aw_port_number, unsigned int domainid, unsigned int phba_port,
                          int perform_discovery, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], int *held)
{
    // The reader's log lines go by its own name.
    static const char kListReader[] = "get_all_targets";
    if (held)
        *held = 0;
    // The LogicalHBA needs a function and an adapter above it, because Holds and the saved-target
    // check reach them through parent links.
    if (!lhba || !lhba->parent || !lhba->parent->parent)
        return 1;
    int target_type = perform_discovery ? 1 : 0;
    DISCOVERY_PARAMS dp;
    std::memset(&dp, 0, sizeof dp);
    VEXO_status_t st = ioctl_get_discoveryparams(aw_port_number, &dp, domainid, phba_port);
    if (!ok(st)) {
        vexo_set_fixed_status(VEXO_STATUS_GET_DISCOVERY_FAILED);
        return st;
    }
    // Only the iSNS entity changes: the record goes back whole, so the
    // servers, SLP settings and iSNS bit the firmware holds stay as they are.
    char name[VEXO_VALUE_SIZE] = "";
    VEXO_status_t nst = get_initiator_name(child_group(lhba->parent, "iSNS"), name, domainid);
    if (!ok(nst))
        return nst;
    std::memset(dp.data + kIsnsEntity, 0, ISCSI_TARGET_NAME_SIZE);
    // Copies at most ISCSI_TARGET_NAME_SIZE - 1 bytes into a field zeroed first, so the name
    // always ends with a 0 byte inside the field.
    std::memcpy(dp.data + kIsnsEntity, name, strnlen(name, ISCSI_TARGET_NAME_SIZE - 1));
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "new_discovery_params.isns_param.entity.initiator_iscsiname = %s domain = %d\n",
           reinterpret_cast<const char *>(dp.data + kIsnsEntity), static_cast<int>(domainid));
    st = ioctl_set_discoveryparams(aw_port_number, &dp, domainid, phba_port);
    // An unreachable destination from the set call is not a failure. The refresh goes on, but with
    // 0 in place of perform_discovery as the id list's first word.
    if (!ok(st) && st != VEXO_STATUS_DEST_HOST_UNREACHABLE) {
        vexo_set_fixed_status(VEXO_STATUS_SET_DISCOVERY_FAILED);
        return st;
    }
    uint8_t *ids = static_cast<uint8_t *>(vexo_dcalloc(ISCSI_TARGET_ID_BUFFER));
    if (!ids) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    put_le32(ids, st == VEXO_STATUS_DEST_HOST_UNREACHABLE ? 0u : static_cast<uint32_t>(perform_discovery));
    // The second word is a fixed flag value sent with the target-id query.
    put_le32(ids + 4, 0x02 | 0x04 | 0x08);
    if (!ok(ioctl_get_all_tgt_id(aw_port_number, reinterpret_cast<GET_ALL_DISCOVERED_TARGET_ID_PARAMS *>(ids),
                                 ISCSI_TARGET_ID_BUFFER, domainid, phba_port))) {
        vexo_dfree(ids);
        vexo_set_fixed_status(VEXO_STATUS_GET_TARGET_ID_FAILED);
        return 1;
    }
    uint32_t count = le32_at(ids);
    // Each id takes an 8-byte slot after the 4-byte count, and the id is the slot's first word.
    // The count is capped to the slots the buffer holds.
    const uint32_t fits = (ISCSI_TARGET_ID_BUFFER - 4) / 8;
    if (count > fits)
        count = fits;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "targetcount = %d\n", static_cast<int>(count));
    node *add_target = child_action(lhba, "AddTarget");
    // Without an AddTarget action on the LogicalHBA, no target is read and the result is 1.
    int result = add_target ? 0 : 1;
    Holds holds = {lhba, false, false, {}, 0, nullptr, VEXO_STATUS_SUCCESS, ""};
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    char(*area)[VEXO_VALUE_SIZE] = params ? params : work;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        uint32_t id = le32_at(ids + 4 + 8 * static_cast<size_t>(i));
        REPORT_A_TARGET_PARAMS q;
        std::memset(&q, 0, sizeof q);
        put_le32(q.data, id);
        uint16_t len = 0;
        st = ioctl_get_a_target_size(aw_port_number, &q, &len, domainid, phba_port);
        // A record shorter than its fixed part cannot be read either.
        if (!ok(st) || len < ISCSI_TARGET_PG_LIST) {
            vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
            result = 1;
            break;
        }
        uint8_t *rec = static_cast<uint8_t *>(vexo_dcalloc(len));
        if (!rec) {
            vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
            result = 1;
            break;
        }
        put_le32(rec, id);
        if (!ok(ioctl_get_a_target(aw_port_number, reinterpret_cast<REPORT_A_TARGET_PARAMS *>(rec), len, domainid,
                                   phba_port))) {
            vexo_dfree(rec);
            vexo_set_fixed_status(VEXO_STATUS_GET_TARGET_FAILURE);
            result = 1;
            break;
        }
        clear_params(area);
        // area[0] gets the target name, area[1] the first portal's IP and area[2] its port: the
        // parameters setup_target uses for a new target.
        field_text(area[0], ISCSI_TARGET_NAME_SIZE, rec + ISCSI_TARGET_NAME, ISCSI_TARGET_NAME_SIZE - 1);
        fw_portal first;
        first.ip[0] = '\0';
        first.port = 0;
        vexo_walk_target_portals(rec, len, first_portal, &first);
        std::snprintf(area[1], VEXO_VALUE_SIZE, "%s", first.ip);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "target name is %s\n", area[0]);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "ipaddress is %s\n", area[1]);
        // A target with no name or no readable portal IP is skipped without failing the refresh.
        if (!area[0][0] || !area[1][0]) {
            vexo_dfree(rec);
            continue;
        }
        std::snprintf(area[2], VEXO_VALUE_SIZE, "%d", first.port);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "portnumber is %d and target_type is %d\n", first.port, target_type);
        char tname[VEXO_VALUE_SIZE];
        std::memcpy(tname, area[0], sizeof tname);
        node *target = setup_target(lhba, tname, lhba, add_target, area, target_type);
        // A node back from setup_target means the target was made now. A null is followed by a
        // lookup, so an existing target is reused and only a target that cannot be found skips the
        // record.
        const bool created = target != nullptr;
        if (!target)
            target = find_target(lhba, tname);
        if (!target) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "find target passed\n");
            vexo_dfree(rec);
            continue;
        }
        char alias[ISCSI_TARGET_ALIAS_SIZE];
        field_text(alias, sizeof alias, rec + ISCSI_TARGET_ALIAS, sizeof alias - 1);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:target alias retrieved from f/w is %s\n", kListReader, alias);
        log_portal_counts(rec, len);
        const vexo_unfinished_discovery *by = nullptr;
        TargetWalk walk = {lhba,  target, tname, false, perform_discovery != 0, created, false, false,
                           held_target(&holds, tname, &by), false};
        vexo_walk_target_portals(rec, len, add_firmware_portal, &walk);
        vexo_dfree(rec);
        // An unsaved line fails the refresh and ends the loop after this target.
        if (walk.unsaved)
            result = 1;
        if (walk.held_back) {
            if (by)
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR,
                       "%s:%s is left unsaved: the discovery through %s:%s for %s did not finish.\n", kListReader,
                       tname, by->ip, by->port, by->which);
            else
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR,
                       "%s:%s is left unsaved: the records of unfinished discoveries cannot be read.\n", kListReader,
                       tname);
            // A target made in this refresh that saved no portal and is not already gone is
            // removed, so a held target appears only once its discovery is repeated.
            if (!walk.deleted && created && !walk.saved)
                delete_target(target);
            // holds.held counts the held targets. first keeps the record that held the first one,
            // or null when the records could not be read.
            if (holds.held++ == 0)
                holds.first = by;
        }
    }
    vexo_dfree(ids);
    if (held)
        *held = holds.held;
    // Why a target was left out: a discovery that did not finish, or the
    // records that could not be read, which fail a refresh.
    if (holds.held && holds.first && !perform_discovery) {
        vexo_tell_unfinished_discovery(*holds.first);
    } else if (holds.held && !holds.first) {
        vexo_set_last_status(holds.why_code, holds.why);
        if (perform_discovery)
            result = 1;
    }
    if (result) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s failure\n", kListReader);
        return result;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s success\n", kListReader);
    return 0;
}

// Shows the firmware's first iSNS server under the function's iSNS group. A server count of 0
// removes the iSNSServer nodes under context. When the first iSNSServer node already has the same
// IP and port text, nothing changes. Otherwise a new server node is initialized, and it is deleted
// again if either property cannot be set.
int get_all_isns(node *iscsi_function, int aw_port_number, unsigned int domainid, unsigned int phba_port,
                 node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    DISCOVERY_PARAMS dp;
    std::memset(&dp, 0, sizeof dp);
    VEXO_status_t st = ioctl_get_discoveryparams(aw_port_number, &dp, domainid, phba_port);
    if (!ok(st)) {
        vexo_set_fixed_status(VEXO_STATUS_GET_DISCOVERY_FAILED);
        return st;
    }
    if (le32_at(dp.data + kIsnsSrvCount) == 0) {
        if (context)
            purge_nodes_within(context, "iSNSServer");
        return 0;
    }
    const uint8_t *srv = dp.data + kIsnsSrvList;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ip_type = 0x%x\n", __func__, srv[kIpType]);
    char ip[ISCSI_IP_ADDRESS_TEXT] = "", port[VEXO_VALUE_SIZE];
    ipaddr_to_string(srv + kIpBytes, ip, srv[kIpType]);
    // The port text comes from the 16-bit field at kIsnsTcpPort of the first server entry.
    std::snprintf(port, sizeof port, "%d", le16_at(srv + kIsnsTcpPort));
    node *isns = child_group(iscsi_function, "iSNS");
    if (!isns)
        return 1;
    if (node *first = get_first_instance(isns, "iSNSServer")) {
        char fip[VEXO_VALUE_SIZE] = "", fport[VEXO_VALUE_SIZE] = "";
        if (!ok(internal_get_property(first, "IPAddress", fip)) || !ok(internal_get_property(first, "PortNumber", fport)))
            return 1;
        if (std::strncmp(fip, ip, VEXO_VALUE_SIZE) == 0 && std::strncmp(fport, port, VEXO_VALUE_SIZE) == 0)
            return 0;
    }
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    char(*area)[VEXO_VALUE_SIZE] = params ? params : work;
    clear_params(area);
    std::snprintf(area[0], VEXO_VALUE_SIZE, "%s", ip);
    std::snprintf(area[1], VEXO_VALUE_SIZE, "%s", port);
    node *server = initialize_iSNSServer(isns, context, action, area);
    if (!server)
        return 1;
    st = internal_set_property(server, "IPAddress", ip);
    if (ok(st))
        st = internal_set_property(server, "PortNumber", port);
    if (!ok(st)) {
        delete_node(server);
        return st;
    }
    return 0;
}

// Turns a parsed SendTargets answer into Target and portal nodes under lhba through
// vexo_walk_send_targets and add_send_target. AW2 and AW3 adapters cap the walk at 128 entries,
// and other types take every entry the answer holds. Returns 1 on bad input, an unreadable adapter
// type, or a portal that could not be built or saved; targets whose node could not be made are
// only counted and logged.
int BuildTargetInfoList(const void *parsed_data, size_t length, node *lhba, node *context, node *action,
                        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!parsed_data || !lhba || !context || length < 4)
        return 1;
    node *fn = lhba->parent;
    node *adapter = fn ? fn->parent : nullptr;
    if (!adapter)
        return 1;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return 1;
    const uint8_t *data = static_cast<const uint8_t *>(parsed_data);
    uint32_t count = le32_at(data);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:targetcount returned from f/w = %d\n", __func__,
           static_cast<int>(count));
    int limit = (family == AW_TYPE_AW2 || family == AW_TYPE_AW3) ? 128 : -1;
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    SendTargetsWalk w = {lhba, context, action, params ? params : work, 0, false};
    int taken = vexo_walk_send_targets(data, length, limit, add_send_target, &w);
    if (w.failed)
        return 1;
    // taken counts every entry visited, skipped ones included. For example, 10 visited with 2 not
    // made logs "Only 8 of 10".
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Only %d of %d targets added.\n", __func__, taken - w.not_added, taken);
    return 0;
}

// Refreshes one Target: mirrors its sessions, removes the Session nodes for which
// get_session_attribs fails, then rescans its LUNs and asks the OS to scan when get_all_luns
// reports a change. It always returns success, and a failure only leaves nodes as they were.
VEXO_status_t group_Target(node *target)
{
    node *lhba = target ? target->parent : nullptr;
    if (!lhba)
        return VEXO_STATUS_SUCCESS;
    int aw_port_number = get_port_number(lhba);
    unsigned int domainid = get_domain_id(target), phba_port = get_phba_port_number(target);
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    get_all_sessions(lhba, aw_port_number, domainid, phba_port, target, nullptr, work);
    // Stale sessions are collected first and deleted after the walk, so no deletion happens while
    // next_group_instance is stepping. At most 64 are removed in one refresh.
    node *gone[64];
    int n_gone = 0;
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        node_handle *h = group_handle(s);
        if (h && get_session_attribs(h->aw_port_number, domainid, phba_port, s) != 0 &&
            n_gone < static_cast<int>(sizeof gone / sizeof gone[0]))
            gone[n_gone++] = s;
    }
    for (int i = 0; i < n_gone; ++i) {
        // Connections go first, then the session's handle record is freed and cleared, then the
        // Session node itself.
        purge_nodes_within(gone[i], "Connection");
        release_handle(gone[i]);
        delete_node(gone[i]);
    }
    clear_params(work);
    char changed[VEXO_VALUE_SIZE] = "";
    VEXO_status_t r =
        get_all_luns(target, domainid, phba_port, target, child_action(target, "ReScanLUNS"), work, changed);
    // scan_from_os runs only when get_all_luns returned success or 90 and wrote "1" into changed.
    if ((r == VEXO_STATUS_SUCCESS || r == 90) && std::strcmp(changed, "1") == 0)
        scan_from_os(target, domainid, phba_port);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "Leaving %s\n", __func__);
    return VEXO_STATUS_SUCCESS;
}

// Refreshes the iSNS group from the firmware with domain 0 and the group's ConfigureiSNSServer
// action. Any non-zero result becomes VEXO_STATUS_FAILURE.
VEXO_status_t group_iSNS(node *iSNS_group)
{
    node *fn = iSNS_group ? iSNS_group->parent : nullptr;
    if (!fn)
        return VEXO_STATUS_FAILURE;
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    int r = get_all_isns(fn, get_port_number(fn), 0, get_phba_port_number(fn), iSNS_group,
                         child_action(iSNS_group, "ConfigureiSNSServer"), work);
    return r ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

// Fills a LogicalHBA at start-up in this order: its Enabled property, both IPv6 routable
// addresses, interfaces, routes and ARP entries, then targets without discovery, then sessions,
// then the LUNs of every target. The domain id is the LogicalHBA's instance number. The ORed
// result of interfaces, routes, ARP and targets is returned before sessions are read, and session
// and LUN results are not reported.
int setup_iscsi(node *lhba, const char *enabled_text, node *context, node *action,
                char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *fn = lhba ? lhba->parent : nullptr;
    node *adapter = fn ? fn->parent : nullptr;
    node_handle *fh = group_handle(fn);
    if (!adapter || !fh)
        return 1;
    unsigned int domainid = static_cast<unsigned int>(instance_number(lhba));
    unsigned int phba_port = get_phba_port_number(fn);
    int aw_port_number = fh->aw_port_number;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:be_port_number = %d\n", __func__, aw_port_number);
    if (!ok(set_prop_val(lhba, "Enabled", "%s", enabled_text ? enabled_text : "")))
        return 1;
    node *network = child_group(fn, "Network");
    node *tcpip = child_group(network, "TCPIPConfiguration");
    node *nic = child_group(network, "NICConfiguration");
    if (!tcpip || !nic)
        return 1;
    char mac[VEXO_VALUE_SIZE] = "";
    VEXO_status_t st = internal_get_property(nic, "MACAddress", mac);
    if (!ok(st)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get iSCSI MACAddress.\n", __func__);
        return st;
    }
    node *ipv6 = child_group(tcpip, "IPv6Configuration");
    if (!ipv6)
        return 1;
    static const char kNoAddress[] = "0000:0000:0000:0000:0000:0000:0000:0000";
    char route_addr[2][ISCSI_IP_ADDRESS_TEXT] = {"", ""};
    for (int i = 0; i < 2; ++i) {
        // The routable addresses are asked for by index 0 and 1, and an empty answer is shown as
        // kNoAddress.
        VEXO_get_IPv6configuration_properties(aw_port_number, domainid, phba_port, 0x30, route_addr[i], i);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:route_addr_%d = %s strlen(route_addr_%d) = %d\n", __func__, i,
               route_addr[i], i, static_cast<int>(std::strlen(route_addr[i])));
        set_prop_val(ipv6, i ? "InitiatorRoutableAddress2" : "InitiatorRoutableAddress1", "%s",
                     route_addr[i][0] ? route_addr[i] : kNoAddress);
    }
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    char(*area)[VEXO_VALUE_SIZE] = params ? params : work;
    clear_params(area);
    int r = get_all_interfaces(aw_port_number, phba_port, domainid, tcpip);
    r |= get_routeEntry_attribs(aw_port_number, domainid, phba_port, tcpip, nullptr, nullptr, area);
    r |= get_Arp_Entry_attribs(aw_port_number, domainid, phba_port, tcpip, nullptr, nullptr, area);
    clear_params(area);
    r |= get_all_targets(lhba, aw_port_number, domainid, phba_port, 0, context, action, area);
    if (r)
        return r;
    clear_params(area);
    // Targets are read before sessions because get_all_sessions fails on a session whose target
    // cannot be found under lhba.
    get_all_sessions(lhba, aw_port_number, domainid, phba_port, context, action, area);
    for (node *t = get_first_instance(lhba, "Target"); t; t = next_group_instance(t)) {
        char changed[VEXO_VALUE_SIZE] = "";
        clear_params(area);
        get_all_luns(t, domainid, phba_port, t, child_action(t, "ReScanLUNS"), area, changed);
    }
    return 0;
}
