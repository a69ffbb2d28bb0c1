#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/boot_login_replacement.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_regions.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_targets.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_luns.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_replacements.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/iscsi/target_eto.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/validate.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

const int kMaxSessions = 64;
const size_t kBtlOsBus = 14, kBtlOsTarget = 16;
const uint32_t kSessionLoginFailed = 0x0100;
const int kQualifierCount = 0x10000;
const size_t kRecordSessionFlags = 16; // session_flags in the session record
const int kLogoutTries = 3;

// Qualifier of the next discovery login; shared by all adapters for the
// life of the library.
uint16_t discovery_isid_counter = 0;

int count_instances(node *parent, const char *name)
{
    int n = 0;
    for (node *i = get_first_instance(parent, name); i; i = next_group_instance(i))
        ++n;
    return n;
}

// Marks in `used` (one byte per qualifier) every qualifier a Session of the
// tree but `except` holds. A Session without the property holds none.
void used_qualifiers(std::vector<uint8_t> &used, node *except = nullptr)
{
    used.assign(kQualifierCount, 0);
    node *root = get_node(0);
    for (node *a = get_first_instance(root, "Arcwright"); a; a = next_group_instance(a))
        for (node *f = get_first_instance(a, "iSCSIPhysicalHBA"); f; f = next_group_instance(f))
            for (node *l = get_first_instance(f, "LogicalHBA"); l; l = next_group_instance(l))
                for (node *t = get_first_instance(l, "Target"); t; t = next_group_instance(t))
                    for (node *s = get_first_instance(t, "Session"); s; s = next_group_instance(s)) {
                        if (s == except)
                            continue;
                        node *p = internal_get_node(s, "ISIDQualifier", VEXO_NODE_PROPERTY);
                        long q = p && p->u.prop ? qualifier_of(p->u.prop->val) : -1;
                        if (q >= 0)
                            used[static_cast<size_t>(q)] = 1;
                    }
}

// First Connection's destination of a Session equals the portal (no case).
bool session_to(node *session, const char *address, const char *port)
{
    node *conn = get_first_instance(session, "Connection");
    char ip[VEXO_VALUE_SIZE], p[VEXO_VALUE_SIZE];
    return conn && read_property_text(conn, "DestinationIPAddress", ip) && read_property_text(conn, "DestinationPortNumber", p) &&
           strcasecmp(ip, address) == 0 && strcasecmp(p, port) == 0;
}

// A closed or failed Session to the portal, with the qualifier `want` when
// it is not negative.
node *reusable_session(node *target, const char *address, const char *port, long want, long *qualifier)
{
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        char status[VEXO_VALUE_SIZE], isid[VEXO_VALUE_SIZE];
        if (!read_property_text(s, "SessionStatus", status) ||
            (strcasecmp(status, "Closed") != 0 && strcasecmp(status, "Login Failed") != 0))
            continue;
        if (!session_to(s, address, port) || !read_property_text(s, "ISIDQualifier", isid))
            continue;
        long q = qualifier_of(isid);
        if (q < 0 || (want >= 0 && q != want))
            continue;
        *qualifier = q;
        return s;
    }
    return nullptr;
}

// What the adapter may hold of a target's boot logins, as this library
// knows it: the saved persistent-login lines and the records of unfinished
// adds, whose logins the adapter may hold too.
struct BootLogins {
    std::vector<vexo_boot_login> lines;
    std::vector<vexo_unfinished_add> records;
};

bool boot_logins_of(node *lhba, const char *name, BootLogins *out)
{
    if (vexo_saved_boot_logins(lhba, name, nullptr, nullptr, &out->lines) == 0 &&
        vexo_unfinished_adds(lhba, name, nullptr, nullptr, &out->records) == 0)
        return true;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the target's boot logins cannot be read.\n", __func__);
    if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
        vexo_set_fixed_status(VEXO_STATUS_FAILURE);
    return false;
}

// A saved boot login that a login of `initiator_name` at the portal takes
// over: one of that portal and initiator whose qualifier no Session of the
// tree and no unfinished add holds.
bool takes_over(const BootLogins &b, const vexo_boot_login &l, const char *initiator_name, const char *address,
                const char *port, const std::vector<uint8_t> &tree)
{
    if (!vexo_same_portal(l.ip, l.port, address, port) || strcasecmp(l.initiator, initiator_name) != 0 ||
        tree[static_cast<size_t>(l.qualifier)])
        return false;
    for (const vexo_unfinished_add &r : b.records)
        if (r.qualifier == l.qualifier)
            return false;
    return true;
}

// The lowest qualifier that neither the tree's sessions (`used`) nor the
// boot logins hold; -1 with status 71 when every one is held.
int lowest_free(const BootLogins &b, std::vector<uint8_t> used)
{
    for (const vexo_boot_login &l : b.lines)
        used[static_cast<size_t>(l.qualifier)] = 1;
    for (const vexo_unfinished_add &r : b.records)
        used[static_cast<size_t>(r.qualifier) & 0xFFFF] = 1;
    for (int q = 0; q < kQualifierCount; ++q)
        if (!used[static_cast<size_t>(q)])
            return q;
    vexo_set_fixed_status(VEXO_STATUS_ISID_ALREADY_IN_USE);
    return -1;
}

// The choices of one level text: CHAP (1 with, 0 without) or digest (1 the
// configured digest, 0 none). The count, 0 for an unknown level.
int chap_plan(const char *level, int choice[2])
{
    if (strcasecmp(level, "Preferred") == 0) {
        choice[0] = 1;
        choice[1] = 0;
        return 2;
    }
    if (strcasecmp(level, "Discouraged") == 0) {
        choice[0] = 0;
        choice[1] = 1;
        return 2;
    }
    if (strcasecmp(level, "Prohibited") == 0) {
        choice[0] = 0;
        return 1;
    }
    if (strcasecmp(level, "Required") == 0) {
        choice[0] = 1;
        return 1;
    }
    return 0;
}

// Any level but Preferred, an unknown text too, is one try without the digest.
int digest_plan(const char *level, int choice[2])
{
    if (strcasecmp(level, "Preferred") == 0) {
        choice[0] = 1;
        choice[1] = 0;
        return 2;
    }
    choice[0] = 0;
    return 1;
}

struct Portal {
    const char *address;
    const char *port;
    int qualifier;
};

// Deletes the persistent login of a refused attempt. Its answer does not
// decide the login (the adapter may hold no such login any more), so the
// last status stays the login's.
void drop_persistent(node *target, const char *name, int aw_port_number, unsigned int domainid,
                     unsigned int phba_port, const Portal &portal, const char *initiator_name)
{
    const vexo_kept_status login = vexo_keep_status();
    delete_persistent(aw_port_number, domainid, phba_port, target, name, portal.address, portal.port,
                      portal.qualifier, initiator_name, 0);
    vexo_restore_status(login);
}

// The boot login a login took over carries from now on the options the
// login was accepted with: replaced under its qualifier, so the adapter
// keeps one, and its saved line stays. It keeps the boot mark the adapter
// gave the session from it, unless the login asks for a boot target; a
// session the adapter does not describe now leaves the boot login as it
// was. A replacement that fails puts the boot login back as its line holds
// it, or leaves its record for the next action on the target. 0, 1 or the
// adapter's refusal, with the last status set.
int replace_boot_login(node *target, const Portal &portal, const vexo_boot_login &held,
                       const MGMT_LOGIN_OPTIONS *options, const char *boot_param, const char *initiator_name,
                       int session_handle)
{
    int aw_port_number = get_port_number(target);
    unsigned int domainid = get_domain_id(target), phba_port = get_phba_port_number(target);
    bool boot = true;
    if (strcasecmp(boot_param, "True") != 0) {
        const vexo_kept_status login = vexo_keep_status();
        GET_A_SESSION_PARAMS *record = VEXO_get_session_params(session_handle, aw_port_number, domainid, phba_port);
        if (!record) {
            // The login stands; without the boot mark nothing is sent.
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the boot login stays as it was.\n", __func__);
            vexo_restore_status(login);
            return 0;
        }
        boot = (le32_at(record->data + kRecordSessionFlags) & ISCSI_SESSION_BOOT) != 0;
        vexo_dfree(record);
    }
    // The portal as the commands of the login carried it.
    vexo_boot_login old = held;
    std::snprintf(old.ip, sizeof old.ip, "%s", portal.address);
    std::snprintf(old.port, sizeof old.port, "%s", portal.port);
    old.qualifier = portal.qualifier;
    const vexo_replacement r = {options, boot ? 1 : 0, 0, initiator_name, false, true, VEXO_REPLACED_BY_LOGIN};
    return vexo_replace_boot_login(target, old, r);
}

// Logs out the session a login opened and cannot stand by, tried as a
// Logout tries; the login's failure stays the last status.
void log_out_opened(int aw_port_number, unsigned int domainid, unsigned int phba_port, int session_handle)
{
    const vexo_kept_status why = vexo_keep_status();
    bool out = false;
    for (int retry = 0; retry < kLogoutTries && !out; ++retry) {
        LOGOUT_TARGET_PARAMS request;
        std::memset(&request, 0, sizeof request);
        put_le32(request.data, static_cast<uint32_t>(session_handle));
        out = ioctl_logout_target(aw_port_number, &request, domainid, phba_port) == VEXO_STATUS_SUCCESS;
    }
    if (!out)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the session of a failed login stays open.\n", __func__);
    vexo_restore_status(why);
}

} // namespace

long qualifier_of(const char *text)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 16);
    return end == text || *end != '\0' || v < 0 || v > 0xFFFF ? -1 : v;
}

bool fill_ip(uint8_t *rec, const char *address)
{
    put_le16(rec, 24);
    if (std::strlen(address) < 16) {
        rec[3] = 1;
        return inet_pton(AF_INET, address, rec + 4) == 1;
    }
    rec[3] = 16;
    char text[VEXO_VALUE_SIZE];
    std::snprintf(text, sizeof text, "%s", address);
    StrToU8IPv6(text, rec + 4);
    return true;
}

bool port_number(const char *text, uint16_t *port)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 0xFFFF)
        return false;
    *port = static_cast<uint16_t>(v);
    return true;
}

namespace
{

// An address in its one form: IPv4 as four decimal numbers, IPv6 in its
// full form. False when it is neither.
bool address_form(const char *text, char out[VEXO_VALUE_SIZE])
{
    uint8_t v4[4];
    if (vexo_ipv4_value(text, v4)) {
        std::snprintf(out, VEXO_VALUE_SIZE, "%u.%u.%u.%u", v4[0], v4[1], v4[2], v4[3]);
        return true;
    }
    char v6[VEXO_VALUE_SIZE];
    if (std::strlen(text) >= sizeof v6)
        return false;
    std::memcpy(v6, text, std::strlen(text) + 1);
    if (validateIPv6Address(v6) != VEXO_STATUS_SUCCESS)
        return false;
    std::memcpy(out, v6, sizeof v6);
    return true;
}

} // namespace

VEXO_status_t vexo_portal_form(char ip[VEXO_VALUE_SIZE], char port[VEXO_VALUE_SIZE])
{
    if (port[0]) {
        int32_t number = 0;
        VEXO_status_t r = vexo_decimal_value(port, &number);
        if (r == VEXO_STATUS_SUCCESS && (number < 0 || number > 0xFFFF))
            r = VEXO_STATUS_VALUE_OUT_OF_RANGE;
        // Two readings of one text are no number of the port's kind, as the
        // check answers such a text, whatever range either would fall in.
        if (r != VEXO_STATUS_SUCCESS) {
            vexo_store_refusal(r, "PortNumber", 1024, 65535);
            return VEXO_STATUS_FAILURE;
        }
        std::snprintf(port, VEXO_VALUE_SIZE, "%u", static_cast<unsigned>(number));
    }
    char form[VEXO_VALUE_SIZE];
    if (address_form(ip, form))
        std::memcpy(ip, form, sizeof form);
    else
        validateIPv6Address(ip); // the check gave its verdict
    return VEXO_STATUS_SUCCESS;
}

bool vexo_portal_value(vexo_portal_part part, const char *text, char out[VEXO_VALUE_SIZE])
{
    uint16_t p = 0;
    bool valued = false;
    if (part == VEXO_PORTAL_PORT && port_number(text, &p)) {
        std::snprintf(out, VEXO_VALUE_SIZE, "%u", static_cast<unsigned>(p));
        valued = true;
    } else if (part == VEXO_PORTAL_ADDRESS) {
        valued = address_form(text, out);
    }
    if (!valued)
        std::snprintf(out, VEXO_VALUE_SIZE, "%s", text);
    return valued;
}

bool vexo_same_portal_value(vexo_portal_part part, const char *a, const char *b)
{
    char va[VEXO_VALUE_SIZE], vb[VEXO_VALUE_SIZE];
    if (vexo_portal_value(part, a, va) && vexo_portal_value(part, b, vb))
        return std::strcmp(va, vb) == 0;
    return strcasecmp(a, b) == 0;
}

bool vexo_same_portal(const char *ip_a, const char *port_a, const char *ip_b, const char *port_b)
{
    return vexo_same_portal_value(VEXO_PORTAL_ADDRESS, ip_a, ip_b) &&
           vexo_same_portal_value(VEXO_PORTAL_PORT, port_a, port_b);
}

bool vexo_portal_sendable(const char *ip, const char *port)
{
    uint8_t rec[24];
    uint16_t p = 0;
    return ip && port && fill_ip(rec, ip) && port_number(port, &p);
}

int check_for_isid_existence(int qualifier, node *except)
{
    std::vector<uint8_t> used;
    used_qualifiers(used, except);
    return used[static_cast<size_t>(qualifier) & 0xFFFF] ? 1 : 0;
}

int vexo_free_qualifier(node *lhba, const char *name, const std::vector<vexo_unfinished_add> *settled)
{
    BootLogins b;
    if (!boot_logins_of(lhba, name, &b))
        return -1;
    if (settled)
        for (size_t i = b.records.size(); i-- > 0;)
            for (const vexo_unfinished_add &r : *settled)
                if (vexo_same_unfinished_add(b.records[i], r)) {
                    b.records.erase(b.records.begin() + static_cast<long>(i));
                    break;
                }
    std::vector<uint8_t> used;
    used_qualifiers(used);
    return lowest_free(b, used);
}

int VEXO_get_isid(node *target, const char *isid, const char *target_name, const char *initiator_name,
                  const char *address, const char *port, int *isid_found, int *qualifier, node **session)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ipaddress = %s and port = %s\n", __func__, address ? address : "",
           port ? port : "");
    if (!target || !target_name || !initiator_name || !address || !port || !isid_found || !qualifier || !session)
        return 1;
    *isid_found = 0;
    *session = nullptr;
    // The adapter's boot logins of the target hold their qualifiers as the
    // tree's sessions do; a login at a portal takes over the boot login it
    // finds there unused instead of giving the adapter a second one.
    BootLogins boot;
    if (!boot_logins_of(target->parent, target_name, &boot))
        return 1;
    std::vector<uint8_t> tree;
    used_qualifiers(tree);
    const bool no_session = !get_first_instance(target, "Session");
    if (no_session)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:There are no sessions. So generating ISID.\n", __func__);
    long found_q = -1;
    if (!no_session && isid && isid[0] != '\0') {
        char *end = nullptr;
        unsigned long v = std::strtoul(isid, &end, 0);
        if (end == isid || *end != '\0') {
            vexo_set_last_status(VEXO_STATUS_INVALID_SIZE,
                                 "ISIDQualifier: Value out of range. Valid range is from 0 to 65535");
            return 1;
        }
        long want = static_cast<long>(v & 0xFFFF);
        node *s = reusable_session(target, address, port, want, &found_q);
        if (s) {
            *isid_found = 1;
            *session = s;
            *qualifier = static_cast<int>(want);
            return 0;
        }
        bool in_use = tree[static_cast<size_t>(want)] != 0;
        for (const vexo_unfinished_add &r : boot.records)
            in_use = in_use || r.qualifier == want;
        for (const vexo_boot_login &l : boot.lines)
            in_use = in_use || (l.qualifier == want && !takes_over(boot, l, initiator_name, address, port, tree));
        if (in_use) {
            vexo_set_fixed_status(VEXO_STATUS_ISID_ALREADY_IN_USE);
            return 1;
        }
        *qualifier = static_cast<int>(want);
        return 0;
    }
    node *s = no_session ? nullptr : reusable_session(target, address, port, -1, &found_q);
    if (s) {
        *isid_found = 1;
        *session = s;
        *qualifier = static_cast<int>(found_q);
        return 0;
    }
    for (const vexo_boot_login &l : boot.lines)
        if (takes_over(boot, l, initiator_name, address, port, tree)) {
            *qualifier = l.qualifier;
            return 0;
        }
    int q = lowest_free(boot, tree);
    if (q < 0)
        return 1;
    *qualifier = q;
    return 0;
}

namespace {

// One attempt's login options: the defaults with its CHAP and digest choices.
bool attempt_options(node *login_options, int chap, int header, int data, MGMT_LOGIN_OPTIONS *options)
{
    *options = *get_default_login_options();
    return update_chap_details(login_options, options, chap) == VEXO_STATUS_SUCCESS &&
           update_header_digest_details(login_options, options, header) == VEXO_STATUS_SUCCESS &&
           update_data_digest_details(login_options, options, data) == VEXO_STATUS_SUCCESS;
}

} // namespace

int VEXO_esx_login(node *action_node, node *login_options, LOGIN_TARGET_PARAMS *request,
                   char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], const char *initiator_name, int session_found,
                   int target_type)
{
    if (!action_node || !login_options || !request || !login_options->parent || !params || !initiator_name)
        return 1;
    node *owner = login_options->parent;
    int aw_port_number = get_port_number(owner->parent);
    unsigned int domainid = get_domain_id(action_node), phba_port = get_phba_port_number(action_node);

    uint8_t kept[LOGIN_REQ_LOGIN_OPTIONS];
    std::memcpy(kept, request->data, sizeof kept);

    char chap_level[VEXO_VALUE_SIZE], data_level[VEXO_VALUE_SIZE], header_level[VEXO_VALUE_SIZE];
    node *auth = child_group(login_options, "Authentication");
    if (!auth || !read_property_text(auth, "CHAPParam", chap_level) || !read_property_text(login_options, "DataParam", data_level) ||
        !read_property_text(login_options, "HeaderParam", header_level))
        return 1;
    int chap[2], header[2], data[2];
    int chap_n = chap_plan(chap_level, chap), header_n = digest_plan(header_level, header),
        data_n = digest_plan(data_level, data);
    int last = chap_n * header_n * data_n - 1;

    char name[VEXO_VALUE_SIZE] = "";
    if (target_type == 1 && !read_property_text(owner, "TargetISCSIName", name))
        return 1;
    Portal portal = {params[0], params[1], le16_at(request->data + LOGIN_REQ_ISID_QUALIFIER)};
    bool drops_refused = strcasecmp(chap_level, "Discouraged") == 0 || strcasecmp(chap_level, "Preferred") == 0;
    // The adapter's boot login of this portal and qualifier, saved before
    // this login: taken over, it stays as it is until the login is accepted
    // and then carries the accepted options. A reused session's own login
    // is not this login's either. Only what this login makes it takes back.
    vexo_boot_login held = {};
    bool taken_over = false;
    if (target_type == 1) {
        std::vector<vexo_boot_login> found;
        if (vexo_saved_boot_logins(owner->parent, name, portal.address, portal.port, &found) != 0)
            return 1;
        for (const vexo_boot_login &l : found)
            if (!taken_over && l.qualifier == portal.qualifier) {
                held = l;
                taken_over = true;
            }
    }
    const bool own = taken_over || session_found != 0;
    bool made = false;

    int attempt = 0;
    for (int c = 0; c < chap_n; ++c)
        for (int h = 0; h < header_n; ++h)
            for (int d = 0; d < data_n; ++d, ++attempt) {
                MGMT_LOGIN_OPTIONS options;
                if (!attempt_options(login_options, chap[c], header[h], data[d], &options))
                    return 1;
                std::memcpy(request->data + LOGIN_REQ_LOGIN_OPTIONS, &options, sizeof options);
                VEXO_status_t st;
                if (target_type == 0) {
                    uint8_t *r = request->data;
                    put_le32(r + LOGIN_REQ_SESSION_FLAGS, le32_at(r + LOGIN_REQ_SESSION_FLAGS) |
                                                              ISCSI_SESSION_NOT_PERSISTENT | ISCSI_SESSION_DISCOVERY);
                    put_le16(r + LOGIN_REQ_ISID_QUALIFIER, discovery_isid_counter++);
                    st = ioctl_login_target(aw_port_number, request, domainid, phba_port);
                    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:status of ioctl_login_target = %d\n", __func__,
                           st);
                    if (st == VEXO_STATUS_SUCCESS)
                        return 0;
                    if (st != VEXO_STATUS_AUTHENTICATION_FAILURE && st != VEXO_STATUS_LOGIN_DIGEST_ERROR)
                        return st;
                    if (attempt == last)
                        vexo_set_fixed_status(st);
                } else {
                    // A new session's login is made persistent before
                    // each attempt (a retry's was made once already, right
                    // after the refusal: the adapter keeps one).
                    if (!own) {
                        int rc = make_session_persistent(owner, portal.address, portal.port, portal.qualifier,
                                                         &options, params[4], initiator_name, 0);
                        if (rc != 0) {
                            if (made)
                                drop_persistent(owner, name, aw_port_number, domainid, phba_port, portal,
                                                initiator_name);
                            return rc;
                        }
                        made = true;
                    }
                    st = ioctl_login_target(aw_port_number, request, domainid, phba_port);
                    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:status of ioctl_login_target = %d\n", __func__,
                           st);
                    if (st == VEXO_STATUS_SUCCESS) {
                        if (!taken_over)
                            return 0;
                        const int handle = static_cast<int>(le32_at(request->data + LOGIN_RSP_SESSION_HANDLE));
                        const int rc =
                            replace_boot_login(owner, portal, held, &options, params[4], initiator_name, handle);
                        // A login that fails leaves no session it opened.
                        if (rc != 0)
                            log_out_opened(aw_port_number, domainid, phba_port, handle);
                        return rc;
                    }
                    if (st == VEXO_STATUS_LOGIN_NOT_FOUND || st == VEXO_STATUS_DEST_HOST_UNREACHABLE)
                        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:Login failed for invalid Target..\n", __func__);
                    if (made) {
                        if (drops_refused && st != VEXO_STATUS_LOGIN_NOT_FOUND &&
                            st != VEXO_STATUS_DEST_HOST_UNREACHABLE)
                            drop_persistent(owner, name, aw_port_number, domainid, phba_port, portal,
                                            initiator_name);
                        // A new session's login goes whatever the refusal;
                        // when it went just above, the adapter answers that
                        // it holds none.
                        drop_persistent(owner, name, aw_port_number, domainid, phba_port, portal, initiator_name);
                        made = false;
                    }
                    if (st != VEXO_STATUS_AUTHENTICATION_FAILURE && st != VEXO_STATUS_LOGIN_DIGEST_ERROR) {
                        vexo_set_fixed_status(VEXO_STATUS_LOGIN_FAILED);
                        return 1;
                    }
                    if (attempt == last) {
                        vexo_set_fixed_status(st);
                        return st;
                    }
                    // A login that takes over a boot login, or reuses a
                    // session, keeps its qualifier for the next attempt.
                    if (!own) {
                        int q = vexo_free_qualifier(owner->parent, name);
                        if (q < 0)
                            return 1;
                        char eto_text[VEXO_VALUE_SIZE];
                        if (!read_property_text(owner, "ETO", eto_text))
                            return 1;
                        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:isid = %d\n", __func__, q);
                        portal.qualifier = q;
                        int rc = make_session_persistent(owner, portal.address, portal.port, portal.qualifier,
                                                         &options, params[4], initiator_name, std::atoi(eto_text));
                        if (rc != 0)
                            return rc;
                        made = true;
                    }
                }
                std::memcpy(request->data, kept, sizeof kept);
                if (target_type == 1)
                    put_le16(request->data + LOGIN_REQ_ISID_QUALIFIER, static_cast<uint16_t>(portal.qualifier));
            }
    return 1;
}

VEXO_status_t do_Login(node *context, node *action_node, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *target = context;
    if (!target || !action_node || !params)
        return VEXO_STATUS_FAILURE;
    unsigned int domainid = get_domain_id(action_node), phba_port = get_phba_port_number(action_node);
    node *lhba = target->parent;
    if (!lhba)
        return VEXO_STATUS_FAILURE;
    node *adapter = adapter_group_of(action_node);
    if (!adapter) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get Arcwright%d node\n", __func__,
               get_aw_instance(action_node));
        return VEXO_STATUS_FAILURE;
    }

    if (count_instances(target, "Session") >= kMaxSessions) {
        vexo_set_fixed_status(VEXO_STATUS_SESSION_COUNT_EXCEEDED);
        return VEXO_STATUS_FAILURE;
    }
    int portals = count_instances(target, "TargetPortal");
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Total target portal count = %d\n", __func__, portals);
    if (portals == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "no portal\n");
        vexo_set_fixed_status(VEXO_STATUS_PORTAL_NOT_FOUND);
        return VEXO_STATUS_FAILURE;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:login_portal_count = %d\n", __func__, 0);
    node *portal = nullptr;
    if (params[0][0] == '\0' && params[1][0] == '\0') {
        portal = get_selected_group_node(target, "TargetPortal", "0");
        // Portal 0 was deleted: the lowest remaining one serves.
        if (!portal)
            portal = get_first_instance(target, "TargetPortal");
    } else {
        if (vexo_portal_form(params[0], params[1]) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:ipaddress = %s and port = %s\n", __func__, params[0], params[1]);
        int instance = -1;
        char text[16];
        if (validate_target_portal(target, &instance, params[0], params[1]) == 0) {
            std::snprintf(text, sizeof text, "%d", instance);
            portal = get_selected_group_node(target, "TargetPortal", text);
        }
        if (!portal) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "no portal\n");
            vexo_set_fixed_status(VEXO_STATUS_PORTAL_NOT_FOUND);
            return VEXO_STATUS_FAILURE;
        }
    }
    char tag[VEXO_VALUE_SIZE];
    if (!portal || !read_property_text(portal, "TargetIPAddress", params[0]) ||
        !read_property_text(portal, "TargetPortNumber", params[1]) || !read_property_text(portal, "PortalGroupTag", tag))
        return VEXO_STATUS_FAILURE;

    node *function = lhba->parent;
    int aw_port_number = get_port_number(function);
    node *ini_group = child_group(lhba, "InitiatoriSCSIName");
    if (!ini_group)
        return VEXO_STATUS_FAILURE;

    node *matched = nullptr;
    char matched_boot[VEXO_VALUE_SIZE] = "";
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s))
        if (session_to(s, params[0], params[1])) {
            matched = s;
            read_property_text(s, "iSCSIBoot", matched_boot);
            break;
        }
    if (params[2][0] == '\0') {
        char name[VEXO_VALUE_SIZE];
        bool ok = matched ? read_property_text(matched, "SessionInitiatorName", name)
                          : read_property_text(ini_group, "InitiatoriSCSIName", name);
        if (!ok)
            return VEXO_STATUS_FAILURE;
        std::snprintf(params[2], VEXO_VALUE_SIZE, "%.223s", name);
    }

    LOGIN_TARGET_PARAMS *request = static_cast<LOGIN_TARGET_PARAMS *>(vexo_dmalloc(sizeof(LOGIN_TARGET_PARAMS)));
    if (!request) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    std::memset(request, 0, sizeof *request);
    VEXO_status_t result = VEXO_STATUS_FAILURE;
    uint8_t *r = request->data;
    char alias[VEXO_VALUE_SIZE], target_name[VEXO_VALUE_SIZE], eto_text[VEXO_VALUE_SIZE];
    int isid_found = 0, qualifier = 0;
    node *session = nullptr, *opts = nullptr;
    uint16_t tcp_port = 0;
    char boot_target[VEXO_VALUE_SIZE], boot_priority[VEXO_VALUE_SIZE];
    char luns_check[VEXO_VALUE_SIZE] = "";
    VEXO_status_t luns;
    node *conn = nullptr;

    std::snprintf(reinterpret_cast<char *>(r + LOGIN_REQ_INITIATOR_NAME), LOGIN_NAME_SIZE, "%.223s", params[2]);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "target_params.request.initiator_name is %s\n", params[2]);
    if (!read_property_text(ini_group, "InitiatorAlias", alias) || !read_property_text(target, "TargetISCSIName", target_name))
        goto out;
    std::snprintf(reinterpret_cast<char *>(r + LOGIN_REQ_INITIATOR_ALIAS), LOGIN_ALIAS_SIZE, "%.31s", alias);
    std::snprintf(reinterpret_cast<char *>(r + LOGIN_REQ_TARGET_NAME), LOGIN_NAME_SIZE, "%.223s", target_name);
    // A replacement of the target's boot logins that did not finish is
    // completed before this login chooses among them.
    if (vexo_settle_replacements(lhba, target, target_name, nullptr, nullptr, nullptr, nullptr) != 0)
        goto out;

    if (VEXO_get_isid(target, params[3], target_name, params[2], params[0], params[1], &isid_found, &qualifier,
                      &session) != 0)
        goto out;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:session_found = %d isidqualifier = %d\n", __func__, isid_found,
           qualifier);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:isid_qualifier = %d\n", __func__, qualifier);
    put_le16(r + LOGIN_REQ_ISID_QUALIFIER, static_cast<uint16_t>(qualifier));
    if (!fill_ip(r + LOGIN_REQ_IP_ADDRESS, params[0]) || !port_number(params[1], &tcp_port))
        goto out;
    put_le16(r + LOGIN_REQ_TCP_PORT, tcp_port);
    put_le32(r + LOGIN_REQ_SESSION_FLAGS, ISCSI_SESSION_NOT_PERSISTENT | ISCSI_SESSION_TARGET);
    put_le32(r + LOGIN_REQ_EXTENDED_TIMEOUT, 0xFFFFFFFFu);
    put_le16(r + LOGIN_REQ_BTL_MAPPING + kBtlOsBus, 0xFFFF);
    put_le16(r + LOGIN_REQ_BTL_MAPPING + kBtlOsTarget, 0xFFFF);

    opts = child_group(target, "TargetLoginOptions");
    if (!opts || VEXO_esx_login(action_node, opts, request, params, params[2], isid_found, 1) != 0)
        goto out;
    if (le32_at(r + LOGIN_RSP_SESSION_STATUS) & kSessionLoginFailed) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Session status open failed.\n", __func__);
        goto out;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:session_found = %d\n", __func__, isid_found);
    if (!read_property_text(target, "ETO", eto_text))
        goto out;

    {
        MGMT_LOGIN_OPTIONS answer;
        std::memcpy(&answer, r + LOGIN_RSP_LOGIN_OPTIONS, sizeof answer);
        int session_handle = static_cast<int>(le32_at(r + LOGIN_RSP_SESSION_HANDLE));
        if (!isid_found) {
            session = setup_session(target, aw_port_number, session_handle, 1, &answer.sess_login_opts, context,
                                    action_node, params, tag);
            conn = session ? setup_connection(session, static_cast<int>(le32_at(r + LOGIN_RSP_CONNECTION_HANDLE)),
                                              &answer.conn_login_opts, context, action_node, params)
                           : nullptr;
            if (!session || !conn)
                goto out;
        }
        // The builders keep their defaults: the negotiated values are the
        // answer's, for a new session as for a reused one.
        set_session_login_options(session, &answer);
        set_connection_login_options(get_first_instance(session, "Connection"), &answer);
        // The session is logged in: a description or LUN list the adapter
        // does not give now leaves the nodes as they are, and its status is
        // not the login's (but for the notice of LUNs missing).
        const vexo_kept_status login = vexo_keep_status();
        get_session_attribs(aw_port_number, domainid, phba_port, session);

        std::snprintf(boot_target, sizeof boot_target, "%s", params[4]);
        std::snprintf(boot_priority, sizeof boot_priority, "%s", params[5]);
        char rescan_params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(rescan_params, 0, sizeof rescan_params);
        luns = get_all_luns(target, domainid, phba_port, target,
                            internal_get_node(target, "ReScanLUNS", VEXO_NODE_ACTION), rescan_params, luns_check);
        vexo_restore_status(login);
        if (luns == 90)
            vexo_set_last_status(static_cast<VEXO_status_t>(90),
                                 "Login succeeded but could not get LUN info for some sessions.");

        if (iscsi_by_callback(aw_port_number)) {
            set_prop_val(target, "ETO", "%s", "N/A");
        } else if (set_eto_prop(aw_port_number, domainid, phba_port, target, eto_text, session_handle) != 0) {
            // The session stays logged in: a notice, not a failure.
            vexo_set_fixed_status(VEXO_STATUS_ETO_FAILED);
            result = VEXO_STATUS_SUCCESS;
            goto out;
        }
        set_prop_val(session, "Persistent", "%s", "True");

        if (get_aw_type(adapter) == AW_TYPE_TRELMONT &&
            (strcasecmp(matched_boot, "True") == 0 || strcasecmp(boot_target, "True") == 0)) {
            // Every failure of this step leaves the session logged in without
            // its boot entry, and says so (a region 3 never written cannot
            // even be read).
            char shown[VEXO_VALUE_SIZE];
            if (!read_property_text(session, "BootTargetPriority", shown)) {
                vexo_set_fixed_status(VEXO_STATUS_ADD_BOOT_TLV_FAILED);
                goto out;
            }
            int priority = strcasecmp(boot_priority, "Primary") == 0     ? ISCSI_BOOT_PRIORITY_PRIMARY
                           : strcasecmp(boot_priority, "Secondary") == 0 ? ISCSI_BOOT_PRIORITY_SECONDARY
                                                                          : ISCSI_BOOT_PRIORITY_NONE;
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: params[5] = %s\n", __func__, boot_priority);
            uint8_t boot_tgt_num = 0;
            if (VEXO_check_boot_target_num(lhba, &boot_tgt_num) != 0) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: Failed to check boot target number\n", __func__);
                vexo_set_fixed_status(VEXO_STATUS_ADD_BOOT_TLV_FAILED);
                goto out;
            }
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:boot_tgt_num = %d\n", __func__, boot_tgt_num);
            int st = VEXO_add_boottarget_tlv(aw_port_number, domainid, phba_port, session, priority, boot_tgt_num);
            if (st != 0) {
                // The session stays logged in; only its boot entry is missing.
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR,
                       "%s: Login succeeded but adding tlv to iSCSI region has failed with status = %d\n", __func__,
                       st);
                vexo_set_fixed_status(VEXO_STATUS_ADD_BOOT_TLV_FAILED);
                goto out;
            }
        }
        result = VEXO_STATUS_SUCCESS;
    }
out:
    vexo_dfree(request);
    return result;
}
