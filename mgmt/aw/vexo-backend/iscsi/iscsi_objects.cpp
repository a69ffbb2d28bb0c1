/*
 * Builds and looks up the iSCSI target, portal, session and connection groups below a LogicalHBA,
 * and refreshes a session and its connection from the firmware's session record. The builders
 * create a group, fill its identifying properties, and delete the group again when a later step
 * fails, so they return either a complete group or null. Session and connection groups carry a
 * node_handle with the port number and session handle, or the connection handle.
 * get_session_attribs fetches the record with the session's handle, decodes fields at fixed byte
 * offsets, and matches the record's connection to a Connection group by its handle. The session
 * and connection property handlers, group_Session and group_LUN all refresh through
 * get_session_attribs.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_target.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Offsets inside the session record and one connection record.
const size_t kStatus = 4, kIsid = 8, kTsih = 14, kFlags = 16, kConnCount = 20, kInitiatorName = 248;
// Room for the initiator name in the record. The name is read up to this many bytes and need not
// end in a zero byte.
const size_t kNameSize = 224;
// The three IP fields are IP_ADDRESS_FORMAT blocks 24 bytes apart. For example, the source address
// type is byte 20 + 3 = 23 of the connection record, and its address bytes start at 24.
const size_t kConnHandle = 0, kConnStatus = 4, kSrcPort = 8, kDestPort = 10, kDestPortRedirected = 12, kCid = 14,
             kSrcIp = 20, kDestIp = 44, kDestIpRedirected = 68;
const size_t kIpType = 3, kIpBytes = 4; // inside an IP_ADDRESS_FORMAT

// The instance number of a multi-instance group. It is -1 when the node, its group, or the group's
// instance record is missing.
int instance_of(node *n)
{
    return n && n->u.grp && n->u.grp->multi_instance ? n->u.grp->multi_instance->instance : -1;
}

// Writes a property through its handler; `text` is cut to the value size.
bool set_through_handler(node *group, const char *name, const char *text)
{
    // A null text is written as an empty string, and the handler always receives a zero-terminated
    // copy of at most VEXO_VALUE_SIZE - 1 characters.
    char buf[VEXO_VALUE_SIZE];
    std::snprintf(buf, sizeof buf, "%.*s", VEXO_VALUE_SIZE - 1, text ? text : "");
    return internal_set_property(group, name, buf) == VEXO_STATUS_SUCCESS;
}

bool ok(VEXO_status_t s)
{
    return s == VEXO_STATUS_SUCCESS;
}

} // namespace

// Entries are tested in order and the first set bit wins, so order sets precedence. Status 0x0021
// reads "Open", and 0x0120 reads "Closed" rather than "Login failed". A status with none of these
// bits, including 0, reads "Unknown".
const char *session_status_text(uint32_t status)
{
    static const struct {
        uint32_t bit;
        const char *text;
    } kTexts[] = {
        {0x0001, "Open"},         {0x0020, "Closed"},      {0x0002, "Login in Progress"},
        {0x0100, "Login failed"}, {0x0800, "Logout failed"}, {0x1000, "In Recovery"},
        {0x0040, "In Recovery"},  {0x2000, "Deleted"},
    };
    for (const auto &t : kTexts)
        if (status & t.bit)
            return t.text;
    return "Unknown";
}

node *setup_target(node *lhba, const char *name, node *context, node *action,
                   char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], int target_type)
{
    if (!lhba || !name)
        return nullptr;
    unsigned int domainid = get_domain_id(lhba);
    unsigned int phba_port = get_phba_port_number(lhba);
    int aw_port_number = get_port_number(lhba);
    // A name already present, compared without case, returns null before anything is created and
    // without setting a status.
    if (find_target(lhba, name))
        return nullptr;
    // Any null from the initializer is reported as the target limit being reached.
    node *target = initialize_Target(lhba, context, action, params);
    if (!target) {
        vexo_set_fixed_status(VEXO_STATUS_MAX_TARGETS_REACHED);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: initialize_Target failed ,MAX Targets Reached!!\n", __func__);
        return nullptr;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:target_type = %d\n", __func__, target_type);
    // A target_type of 0 marks the target Static, and any non-zero value marks it Discovered. A
    // failure of either write discards the new target.
    if (!set_through_handler(target, "TargetISCSIName", name) ||
        !ok(set_prop_val(target, "TargetType", "%s", target_type ? "Discovered" : "Static"))) {
        delete_node(target);
        return nullptr;
    }
    MGMT_CONTROLLER_ATTRIBUTES attrs;
    std::memset(&attrs, 0, sizeof attrs);
    // The attributes are fetched even when ETO will be written as N/A, and a failed fetch still
    // discards the target.
    if (!ok(ioctl_fetch_controller_attribs(aw_port_number, &attrs, domainid, phba_port, 1))) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "ioctl_fetch_controller_attribs for ETO failed\n");
        delete_node(target);
        return nullptr;
    }
    bool callback = iscsi_by_callback(aw_port_number);
    // On ports answered by callback, ETO is the text N/A. Otherwise it is the controller's default
    // extended timeout in decimal.
    VEXO_status_t eto = callback ? set_prop_val(target, "ETO", "%s", "N/A")
                                 : set_prop_val(target, "ETO", "%d",
                                                static_cast<int>(attrs.hba_attribs.default_extended_timeout));
    if (!ok(eto)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "set ETO failed\n");
        delete_node(target);
        return nullptr;
    }
    // If either child_group call returns null, the new target is deleted, even though the missing
    // group may belong to the LogicalHBA.
    if (!child_group(target, "TargetLoginOptions") || !child_group(lhba, "InitiatorLoginOptions")) {
        delete_node(target);
        return nullptr;
    }
    return target;
}

node *setup_portal(node *target, const char *ip, const char *port, const char *portal_tag, node *context,
                   node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!target || !ip || !port || !portal_tag)
        return nullptr;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ip:port = %s:%s\n", __func__, ip, port);
    node *portal = initialize_TargetPortal(target, context, action, params);
    if (!portal)
        return nullptr;
    // The three values go through their handlers in order. The first failure skips the rest and
    // deletes the portal, so no portal survives with only some of them written.
    if (!set_through_handler(portal, "TargetIPAddress", ip) || !set_through_handler(portal, "TargetPortNumber", port) ||
        !set_through_handler(portal, "PortalGroupTag", portal_tag)) {
        delete_node(portal);
        return nullptr;
    }
    return portal;
}

// The negotiated option groups are written by the login-option writers,
// which are not part of this file's build yet: until they are bound here the
// groups keep their builder defaults.
node *setup_session(node *target, int aw_port_number, int session_handle, int, const void *, node *context,
                    node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], const char *portal_tag)
{
    if (!target)
        return nullptr;
    node *session = initialize_Session(target, context, action, params);
    if (!session)
        return nullptr;
    // Once the handle is attached to the group, failures clean up with delete_with_handle instead
    // of delete_node.
    node_handle *h = static_cast<node_handle *>(vexo_dcalloc(sizeof(node_handle)));
    if (!h) {
        delete_node(session);
        return nullptr;
    }
    h->aw_port_number = aw_port_number;
    h->session_handle = session_handle;
    // The tag is parsed as decimal, so "1" gives 1. Text with no leading digits gives 0, as does a
    // null tag.
    h->portalgrouptag = portal_tag ? static_cast<int32_t>(std::strtol(portal_tag, nullptr, 10)) : 0;
    session->u.grp->handle = h;
    if (!child_group(target, "TargetLoginOptions") || !child_group(session, "SessionLoginOptions")) {
        delete_with_handle(session);
        return nullptr;
    }
    return session;
}

node *setup_connection(node *session, int connection_handle, const void *, node *context, node *action,
                       char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!session)
        return nullptr;
    node *conn = initialize_Connection(session, context, action, params);
    if (!conn)
        return nullptr;
    // Only the connection handle is stored. VEXO_update_connection_props later finds this group by
    // comparing that value with the record's handle.
    node_handle *h = static_cast<node_handle *>(vexo_dcalloc(sizeof(node_handle)));
    if (!h) {
        delete_node(conn);
        return nullptr;
    }
    h->connection_handle = connection_handle;
    conn->u.grp->handle = h;
    return conn;
}

node *find_target(node *lhba, const char *name)
{
    if (!lhba || !name)
        return nullptr;
    char v[VEXO_VALUE_SIZE];
    // Targets whose name cannot be read are skipped, and the first match in instance order wins.
    for (node *t = get_first_instance(lhba, "Target"); t; t = next_group_instance(t)) {
        v[0] = '\0';
        if (ok(internal_get_property(t, "TargetISCSIName", v)) && strcasecmp(v, name) == 0)
            return t;
    }
    return nullptr;
}

node *find_target_portal(node *target, const char *ip, const char *port)
{
    if (!target)
        return nullptr;
    char tip[VEXO_VALUE_SIZE], tport[VEXO_VALUE_SIZE];
    for (node *p = get_first_instance(target, "TargetPortal"); p; p = next_group_instance(p)) {
        tip[0] = tport[0] = '\0';
        if (!ok(internal_get_property(p, "TargetIPAddress", tip)) ||
            !ok(internal_get_property(p, "TargetPortNumber", tport)))
            continue;
        // A null or empty ip or port matches anything, so with both empty the first portal whose
        // two values can be read is returned.
        if ((!ip || !*ip || std::strcmp(ip, tip) == 0) && (!port || !*port || std::strcmp(port, tport) == 0))
            return p;
    }
    return nullptr;
}

// Unlike find_target_portal, the ip is required and compared exactly, and only the port may be
// empty. The result is 0 on a match even when instance is null. A portal without an instance
// record gives -1.
int validate_target_portal(node *target, int *instance, const char *ip, const char *port)
{
    if (!target || !ip)
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:ip = %s port = %s\n", __func__, ip, port ? port : "");
    char tip[VEXO_VALUE_SIZE], tport[VEXO_VALUE_SIZE];
    for (node *p = get_first_instance(target, "TargetPortal"); p; p = next_group_instance(p)) {
        tip[0] = tport[0] = '\0';
        if (!ok(internal_get_property(p, "TargetIPAddress", tip)) ||
            !ok(internal_get_property(p, "TargetPortNumber", tport)))
            continue;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:tip = %s tport = %s\n", __func__, tip, tport);
        if (std::strcmp(ip, tip) == 0 && (!port || !*port || std::strcmp(port, tport) == 0)) {
            if (instance)
                *instance = instance_of(p);
            return 0;
        }
    }
    return 1;
}

// The search returns null at the first session that has no connections, or at the first connection
// whose destination cannot be read, instead of moving on. Address and port are compared without
// case.
node *find_session(node *target, const char *ip, const char *port)
{
    if (!target || !ip || !port)
        return nullptr;
    char dip[VEXO_VALUE_SIZE], dport[VEXO_VALUE_SIZE];
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        node *c = get_first_instance(s, "Connection");
        if (!c)
            return nullptr;
        for (; c; c = next_group_instance(c)) {
            if (!ok(internal_get_property(c, "DestinationIPAddress", dip)) ||
                !ok(internal_get_property(c, "DestinationPortNumber", dport)))
                return nullptr;
            if (strcasecmp(dip, ip) == 0 && strcasecmp(dport, port) == 0)
                return s;
        }
    }
    return nullptr;
}

node *get_matchnode_by_propvalue(node *parent, const char *group_name, const char *prop_name, const char *value)
{
    if (!parent || !group_name || !prop_name || !value)
        return nullptr;
    char v[VEXO_VALUE_SIZE];
    for (node *g = get_first_instance(parent, group_name); g; g = next_group_instance(g)) {
        // The first group whose property cannot be read ends the search with null, even if a later
        // group would match.
        if (!ok(internal_get_property(g, prop_name, v)))
            return nullptr;
        if (strcasecmp(v, value) == 0)
            return g;
    }
    return nullptr;
}

void ipaddr_to_string(const uint8_t *address_bytes, char *text, int ip_type)
{
    if (!text)
        return;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ip_type = 0x%x\n", __func__, static_cast<unsigned>(ip_type));
    static const uint8_t kZero[16] = {0};
    const uint8_t *a = address_bytes ? address_bytes : kZero;
    if (ip_type == 0) {
        std::snprintf(text, ISCSI_IP_ADDRESS_TEXT, "0.0.0.0");
    } else if (ip_type & 0x07) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%d %d %d %d\n", a[0], a[1], a[2], a[3]);
        std::snprintf(text, 16, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    } else if (ip_type & 0xF0) {
        // Text that the IPv6 check rejects is emptied, so the caller gets either an address
        // accepted by that check or an empty string.
        U8IPv6ToStr(a, text);
        // The all-zero address has no short text and stays empty.
        if (text[0] != '\0' && validateIPv6Address(text) != VEXO_STATUS_SUCCESS)
            text[0] = '\0';
    } else {
        std::snprintf(text, ISCSI_IP_ADDRESS_TEXT, "0.0.0.0");
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ipaddress = %s\n", __func__, text);
}

GET_A_SESSION_PARAMS *VEXO_get_session_params(int session_handle, int aw_port_number, unsigned int domainid,
                                              unsigned int phba_port)
{
    GET_A_SESSION_PARAMS *p = static_cast<GET_A_SESSION_PARAMS *>(vexo_dcalloc(sizeof(GET_A_SESSION_PARAMS)));
    if (!p) {
        // A failed allocation is reported with the same status as a refused query.
        vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
        return nullptr;
    }
    uint32_t h = static_cast<uint32_t>(session_handle);
    // The session handle is written into the first four record bytes, low byte first, as the
    // request. Handle 0x0102 becomes 02 01 00 00, and the driver answers into the same record.
    for (int i = 0; i < 4; ++i)
        p->data[i] = static_cast<uint8_t>(h >> (8 * i));
    VEXO_status_t st = ioctl_get_a_session(aw_port_number, p, ISCSI_SESSION_RECORD_SIZE, domainid, phba_port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_a_session failed with status = %d\n", __func__, st);
        vexo_dfree(p);
        vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
        return nullptr;
    }
    return p;
}

int VEXO_update_connection_props(const GET_A_SESSION_PARAMS *session_info, node *session)
{
    if (!session_info || !session) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pGetASessionParams or session nodes are NULL.\n", __func__);
        return 1;
    }
    const uint8_t *rec = session_info->data;
    uint16_t conn_count = le16_at(rec + kConnCount);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:Connection count is:%d\n", __func__, conn_count);
    // The record has room for one connection, whatever the count says.
    uint16_t records = conn_count > 1 ? 1 : conn_count;
    for (uint16_t i = 0; i < records; ++i) {
        const uint8_t *ci = rec + ISCSI_SESSION_CONN_LIST + static_cast<size_t>(i) * ISCSI_CONN_INFO_SIZE;
        int32_t handle = static_cast<int32_t>(le32_at(ci + kConnHandle));
        // The search starts at the first Connection. A session with none, or a Connection without
        // a handle before the match, fails the whole update.
        node *conn = get_first_instance(session, "Connection");
        if (!conn)
            return 1;
        node *match = nullptr;
        for (; conn; conn = next_group_instance(conn)) {
            node_handle *h = group_handle(conn);
            if (!h)
                return 1;
            if (h->connection_handle == handle) {
                match = conn;
                break;
            }
        }
        if (!match) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Invalid connection node.\n", __func__);
            return 1;
        }
        // Bit 0x1 alone decides Logged-in, and bit 0x4 is what makes the redirected destination be
        // read.
        uint32_t cstatus = le32_at(ci + kConnStatus);
        char src[ISCSI_IP_ADDRESS_TEXT] = "", dest[ISCSI_IP_ADDRESS_TEXT] = "", redir[ISCSI_IP_ADDRESS_TEXT] = "";
        ipaddr_to_string(ci + kSrcIp + kIpBytes, src, ci[kSrcIp + kIpType]);
        ipaddr_to_string(ci + kDestIp + kIpBytes, dest, ci[kDestIp + kIpType]);
        int r = 0;
        r |= !ok(set_prop_val(match, "iSCSIConnectionID", "%d", le16_at(ci + kCid)));
        r |= !ok(set_prop_val(match, "Status", "%s", (cstatus & 0x1) ? "Logged-in" : "Connection closed"));
        r |= !ok(set_prop_val(match, "SourcePortNumber", "%d", le16_at(ci + kSrcPort)));
        r |= !ok(set_prop_val(match, "DestinationPortNumber", "%d", le16_at(ci + kDestPort)));
        r |= !ok(set_prop_val(match, "SourceIPAddress", "%s", src));
        r |= !ok(set_prop_val(match, "DestinationIPAddress", "%s", dest));
        bool redirected = false;
        if (cstatus & 0x4) {
            ipaddr_to_string(ci + kDestIpRedirected + kIpBytes, redir, ci[kDestIpRedirected + kIpType]);
            // A redirected address whose text is the zero text of either form counts as no
            // redirect.
            redirected = strcasecmp(redir, "0.0.0.0") != 0 &&
                         strcasecmp(redir, "0000:0000:0000:0000:0000:0000:0000:0000") != 0;
        }
        // Without a redirect, the Redirected properties repeat the plain destination address and
        // port, so they are always written.
        if (redirected) {
            r |= !ok(set_prop_val(match, "RedirectedDestinationIPAddress", "%s", redir));
            r |= !ok(set_prop_val(match, "RedirectedDestinationPort", "%d", le16_at(ci + kDestPortRedirected)));
        } else {
            r |= !ok(set_prop_val(match, "RedirectedDestinationIPAddress", "%s", dest));
            r |= !ok(set_prop_val(match, "RedirectedDestinationPort", "%d", le16_at(ci + kDestPort)));
        }
        // r gathers every store, so all properties are attempted before one failure is reported.
        if (r) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to set connection related properties.\n", __func__);
            return 1;
        }
    }
    return 0;
}

int get_session_attribs(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *session)
{
    node_handle *h = group_handle(session);
    if (!h)
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:session_info->session_handle = %d\n", __func__, h->session_handle);
    GET_A_SESSION_PARAMS *p = VEXO_get_session_params(h->session_handle, aw_port_number, domainid, phba_port);
    if (!p) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
        return 1;
    }
    const uint8_t *rec = p->data;
    // A connection failure is folded into r but does not stop the session properties from being
    // written.
    int r = VEXO_update_connection_props(p, session);
    const uint8_t *isid = rec + kIsid;
    r |= !ok(set_prop_val(session, "SessionTSIH", "%d", le16_at(rec + kTsih)));
    // The qualifier is the last two of the six ISID bytes. Bytes 40 00 01 37 00 05 give ISID
    // 400001370005 and qualifier 0005.
    r |= !ok(set_prop_val(session, "ISIDQualifier", "%02x%02x", isid[4], isid[5]));
    r |= !ok(set_prop_val(session, "ISID", "%02x%02x%02x%02x%02x%02x", isid[0], isid[1], isid[2], isid[3], isid[4],
                          isid[5]));
    r |= !ok(set_prop_val(session, "SessionStatus", "%s", session_status_text(le32_at(rec + kStatus))));
    const char *iname = reinterpret_cast<const char *>(rec + kInitiatorName);
    // strnlen bounds the read, so a name filling all 224 bytes without a terminator is still read
    // safely within the field.
    r |= !ok(set_prop_val(session, "SessionInitiatorName", "%.*s", static_cast<int>(strnlen(iname, kNameSize)),
                          iname));
    // Persistent is written only for domain 0. Flag bit 0x0001 set reads False, and clear reads
    // True.
    if (domainid == 0)
        r |= !ok(set_prop_val(session, "Persistent", "%s", (le32_at(rec + kFlags) & 0x0001) ? "False" : "True"));
    // The record is freed only after every field has been read from it.
    vexo_dfree(p);
    return r;
}

VEXO_status_t handle_session_properties(node *property, char *value, int)
{
    node *session = property ? property->parent : nullptr;
    if (!session)
        return VEXO_STATUS_FAILURE;
    // The port number comes from the session and the domain and physical port from the property. A
    // failure returns r cast to a status, which is value 1.
    int r = get_session_attribs(get_port_number(session), get_domain_id(property), get_phba_port_number(property),
                                session);
    if (r != 0)
        return static_cast<VEXO_status_t>(r);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_connection_properties(node *property, char *value, int)
{
    node *conn = property ? property->parent : nullptr;
    node *session = conn ? conn->parent : nullptr;
    if (!session)
        return VEXO_STATUS_FAILURE;
    // A connection property refreshes its whole grandparent session, because connection values
    // come only from the session record.
    int r = get_session_attribs(get_port_number(session), get_domain_id(property), get_phba_port_number(property),
                                session);
    if (r != 0)
        return static_cast<VEXO_status_t>(r);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_TargetAlias(node *property, char *value, int)
{
    node *target = property ? property->parent : nullptr;
    if (!target)
        return VEXO_STATUS_FAILURE;
    // The alias comes only from the first session's statistics group and is not queried here. With
    // no session, the alias becomes empty.
    node *session = get_first_instance(target, "Session");
    VEXO_status_t st;
    if (session) {
        node *stats = child_group(session, "iSCSISessionStatistics");
        if (!stats)
            return VEXO_STATUS_FAILURE;
        char alias[VEXO_VALUE_SIZE] = "";
        if (!ok(internal_get_property(stats, "SessionTargetAlias", alias)))
            return VEXO_STATUS_FAILURE;
        st = set_prop_val(target, "TargetAlias", "%s", alias);
    } else {
        st = set_prop_val(target, "TargetAlias", "%s", "");
    }
    if (!ok(st))
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t group_Session(node *session)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s called\n", __func__);
    node_handle *h = group_handle(session);
    // A session without a handle is skipped and reported as success with nothing refreshed.
    if (h && get_session_attribs(h->aw_port_number, get_domain_id(session), get_phba_port_number(session), session))
        return VEXO_STATUS_FAILURE;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "Leaving %s\n", __func__);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t group_LUN(node *lun)
{
    node *target = lun ? lun->parent : nullptr;
    if (!target)
        return VEXO_STATUS_FAILURE;
    // Success comes as soon as any one session refreshes. Failure results when no session has a
    // handle, every refresh fails, or the target has no sessions.
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        node_handle *h = group_handle(s);
        if (h && get_session_attribs(h->aw_port_number, get_domain_id(s), get_phba_port_number(s), s) == 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "Leaving %s\n", __func__);
            return VEXO_STATUS_SUCCESS;
        }
    }
    return VEXO_STATUS_FAILURE;
}

int copy_login_options(node *dest_options, node *src_options, int type)
{
    // Type 3 copies only the five Authentication values. Types 0 to 2 also copy InitialR2T and the
    // three digest values. A failed value sets r but never stops the copy.
    if (type < 0 || type > 3 || !dest_options || !src_options)
        return 1;
    node *dauth = child_group(dest_options, "Authentication");
    node *sauth = child_group(src_options, "Authentication");
    if (!dauth || !sauth)
        return 1;
    static const char *const kAuth[] = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                                        "TargetCHAPName", "TargetSecret"};
    char v[VEXO_VALUE_SIZE];
    int r = 0;
    for (const char *name : kAuth) {
        v[0] = '\0';
        if (!ok(internal_get_property(sauth, name, v)) || !ok(set_prop_val(dauth, name, "%s", v)))
            r = 1;
    }
    if (type == 3)
        return r;
    v[0] = '\0';
    if (!ok(internal_get_property(src_options, "InitialR2T", v)) || !set_through_handler(dest_options, "InitialR2T", v))
        r = 1;
    // A TargetLoginOptions destination gets direct stores, while any other group writes the digest
    // values through their handlers.
    bool cached = dest_options->node_name && std::strcmp(dest_options->node_name, "TargetLoginOptions") == 0;
    static const char *const kDigests[] = {"ImmediateData", "DataDigest", "HeaderDigest"};
    for (const char *name : kDigests) {
        v[0] = '\0';
        if (!ok(internal_get_property(src_options, name, v))) {
            r = 1;
            continue;
        }
        bool written = cached ? ok(set_prop_val(dest_options, name, "%s", v)) : set_through_handler(dest_options, name, v);
        if (!written)
            r = 1;
    }
    return r;
}
