#include "mgmt/aw/vexo-backend/iscsi/iscsi_targets.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/iscsi_regions.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_targets.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

#define AW2_AW3_MAX_TARGETS 128
#define IPV4_TEXT_MAX 15

bool same(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

// The persistent logins a target's portal has in the saved targets file.
struct SavedLogin {
    std::string initiator;
    int qualifier;
};

bool saved_logins(node *lhba, const char *name, const char *ip, const char *port, std::vector<SavedLogin> *out)
{
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return false;
    struct Ctx {
        char (*key)[VEXO_FIELD_SIZE];
        const char *name, *ip, *port;
        std::vector<SavedLogin> *out;
    } ctx = {key, name, ip, port, out};
    bool missing = false;
    int rc = vexo_walk_saved_lines(
        VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, &missing,
        [](const char (*f)[VEXO_FIELD_SIZE], void *c) {
            Ctx *x = static_cast<Ctx *>(c);
            if (!vexo_same_lhba_key(f, x->key))
                return true;
            if (!same(f[3], x->name) || !same(f[4], x->ip) || !same(f[5], x->port) || f[6][0] == '\0')
                return true;
            char *end = nullptr;
            long q = std::strtol(f[6], &end, 10);
            if (end && *end == '\0' && q >= 0 && q <= 0xFFFF)
                x->out->push_back({f[7], static_cast<int>(q)});
            return true;
        },
        &ctx);
    return rc == 0 || missing;
}

// The adapter re-logs in to every persistent login after a reboot: a portal
// that goes must take its logins with it. Its lines are removed by the caller.
bool drop_persistent_logins(node *lhba, node *target, const char *name, const char *ip, const char *port)
{
    std::vector<SavedLogin> logins;
    if (!saved_logins(lhba, name, ip, port, &logins)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
        return false;
    }
    for (const SavedLogin &l : logins)
        if (delete_persistent(get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), target, name,
                              ip, port, l.qualifier, l.initiator.c_str(), 1) != 0)
            return false;
    return true;
}

VEXO_status_t fail(VEXO_status_t code)
{
    vexo_set_fixed_status(code);
    return VEXO_STATUS_FAILURE;
}

bool initiator_name(node *lhba, char *name)
{
    return read_value(child_group(lhba, "InitiatoriSCSIName"), "InitiatoriSCSIName", name);
}

// The IPv6 validator gives a valid IPv6 address its full form; its verdict
// is not needed, an IPv4 address is left as it is.
void normalise_address(char *ip)
{
    validateIPv6Address(ip);
}

int count_targets(node *lhba)
{
    int n = 0;
    for (node *t = get_first_instance(lhba, "Target"); t; t = next_group_instance(t))
        ++n;
    return n;
}

// What the saved targets file holds of a target's portal.
enum SavedPortal {
    PORTAL_WHOLE,         // its target-portal line and a persistent login's line
    PORTAL_WITHOUT_LOGIN, // the target-portal line alone: an add that stopped half way
    PORTAL_OTHER,         // persistent logins' lines alone, or nothing
    PORTAL_UNREADABLE,
};

// As the duplicate check does, an empty port stands for any port of the
// target and address; `found_port` gets the port of a portal to complete.
SavedPortal saved_portal(node *lhba, const char *name, const char *ip, const char *port, char *found_port)
{
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return PORTAL_UNREADABLE;
    struct Seen {
        std::string port;
        bool portal_line, login_line;
    };
    std::vector<Seen> seen;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (!same(f[3], name) || !same(f[4], ip) || (port[0] && !same(f[5], port)))
            return true;
        size_t i = 0;
        while (i < seen.size() && !same(seen[i].port.c_str(), f[5]))
            ++i;
        if (i == seen.size())
            seen.push_back({f[5], false, false});
        (f[6][0] ? seen[i].login_line : seen[i].portal_line) = true;
        return true;
    };
    bool missing = false;
    int rc = vexo_walk_owner_lines(
        VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, key, &missing,
        [](const char (*f)[VEXO_FIELD_SIZE], void *c) { return (*static_cast<decltype(each) *>(c))(f); }, &each);
    if (rc != 0 && !missing)
        return PORTAL_UNREADABLE;
    const Seen *partial = nullptr;
    for (const Seen &s : seen) {
        if (s.portal_line && s.login_line)
            return PORTAL_WHOLE;
        if (s.portal_line && !partial)
            partial = &s;
    }
    if (!partial)
        return PORTAL_OTHER;
    std::snprintf(found_port, VEXO_VALUE_SIZE, "%s", partial->port.c_str());
    return PORTAL_WITHOUT_LOGIN;
}

// Removes what an add built in the tree (a target with its portal, or a
// portal), keeping the failure's status.
void drop_built(node *target, bool built_target, node *built_portal)
{
    VEXO_status_t why;
    char why_text[VEXO_LAST_STATUS_SIZE];
    vexo_get_last_status(&why, why_text);
    if (built_target)
        delete_target_node(target);
    else if (built_portal)
        delete_node(built_portal);
    vexo_set_last_status(why, why_text);
}

// Takes back a failed add. The adapter's login goes first: while it may be
// there the portal stays saved, so that a repeat takes it back and adds one
// login rather than leaving two. Then the portal's line, then what the add
// built in the tree.
void undo_add(node *lhba, node *target, bool built_target, node *built_portal, const char *name, const char *ip,
              const char *port, int qualifier, const char *ini)
{
    VEXO_status_t why;
    char why_text[VEXO_LAST_STATUS_SIZE];
    vexo_get_last_status(&why, why_text);
    if (delete_persistent(get_port_number(target), get_domain_id(target), get_phba_port_number(target), target, name,
                          ip, port, qualifier, ini, 1) == 0 &&
        VEXO_remove_entry_from_file(lhba, name, ip, port, VEXO_ANY_ISID, VEXO_FILE_SAVED_TARGET) == 0)
        drop_built(target, built_target, built_portal);
    else
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the target stays saved without its login.\n", __func__);
    vexo_set_last_status(why, why_text);
}

// The last step of an add: the adapter's persistent login and its saved
// line. Completing a saved portal, a login a killed add may have left under
// the qualifier is taken back first, so the portal never ends with two. On
// a failure what the add made is taken back. True when the login stands.
bool persist_added(node *lhba, node *target, bool built_target, node *built_portal, bool completing,
                   const char *name, const char *ip, const char *port, const char *boot, const char *ini)
{
    int qualifier = generate_isid_qualifier();
    if (completing && delete_persistent(get_port_number(target), get_domain_id(target), get_phba_port_number(target),
                                        target, name, ip, port, qualifier, ini, 1) != 0) {
        drop_built(target, built_target, built_portal);
        return false;
    }
    if (make_session_persistent(target, ip, port, qualifier, nullptr, boot, ini, 0) != 0) {
        if (completing)
            drop_built(target, built_target, built_portal);
        else
            undo_add(lhba, target, built_target, built_portal, name, ip, port, qualifier, ini);
        return false;
    }
    return true;
}

} // namespace

VEXO_status_t do_DeleteTargetPortal(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *portal = context && params && params[0][0] ? get_selected_group_node(context, "TargetPortal", params[0])
                                                      : nullptr;
    if (!portal)
        return fail(VEXO_STATUS_INVALID_INSTANCE_NUM);
    node *lhba = context->parent;
    char name[VEXO_VALUE_SIZE];
    if (!read_value(context, "TargetISCSIName", name))
        return VEXO_STATUS_FAILURE;
    int active = 0;
    if (VEXO_check_session_status(context, name, get_port_number(context), &active, action, portal, 1) != 0)
        return VEXO_STATUS_FAILURE;
    if (active)
        return fail(VEXO_STATUS_ACTIVE_SESSIONS_PRESENT);
    char ip[VEXO_VALUE_SIZE] = "", port[VEXO_VALUE_SIZE] = "";
    VEXO_status_t st = internal_get_property(portal, "TargetIPAddress", ip);
    if (st == VEXO_STATUS_SUCCESS)
        st = internal_get_property(portal, "TargetPortNumber", port);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    if (!drop_persistent_logins(lhba, context, name, ip, port))
        return VEXO_STATUS_FAILURE;
    VEXO_remove_entry_from_file(lhba, name, ip, port, VEXO_ANY_ISID, VEXO_FILE_SAVED_TARGET);
    return delete_node(portal);
}

VEXO_status_t do_DeleteTarget(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *target = context && params && params[0][0] ? get_selected_group_node(context, "Target", params[0]) : nullptr;
    if (!target)
        return fail(VEXO_STATUS_INVALID_INSTANCE_NUM);
    char name[VEXO_VALUE_SIZE] = "";
    VEXO_status_t st = internal_get_property(target, "TargetISCSIName", name);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    int active = 0;
    if (VEXO_check_session_status(target, name, get_port_number(target), &active, action, nullptr, 0) != 0)
        return VEXO_STATUS_FAILURE;
    if (active)
        return fail(VEXO_STATUS_ACTIVE_SESSIONS_PRESENT);
    for (node *p = get_first_instance(target, "TargetPortal"); p; p = next_group_instance(p)) {
        char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        if (!read_value(p, "TargetIPAddress", ip) || !read_value(p, "TargetPortNumber", port))
            return VEXO_STATUS_FAILURE;
        if (!drop_persistent_logins(context, target, name, ip, port))
            return VEXO_STATUS_FAILURE;
        VEXO_remove_entry_from_file(context, name, ip, port, VEXO_ANY_ISID, VEXO_FILE_SAVED_TARGET);
    }
    return delete_target_node(target);
}

VEXO_status_t do_AddTarget(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!context || !params || !params[0][0] || !params[1][0]) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Invalid TargetISCSIName or TargetIPAddress\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    char name[VEXO_VALUE_SIZE], ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE], dhcp[VEXO_VALUE_SIZE];
    std::snprintf(name, sizeof name, "%s", params[0]);
    std::snprintf(ip, sizeof ip, "%s", params[1]);
    std::snprintf(port, sizeof port, "%s", params[2]);
    const bool boot = same(params[3], "True");
    char priority[VEXO_VALUE_SIZE];
    std::snprintf(priority, sizeof priority, "%s", params[4]);

    if (!read_value(child_group(context, "Discovery"), "DiscoverBootTargetThruDHCP", dhcp))
        return VEXO_STATUS_FAILURE;
    // Nothing is added: the caller must not take it for success.
    if (boot && same(dhcp, "Enabled")) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:boot targets come from DHCP.\n", __func__);
        return fail(VEXO_STATUS_DISCOVER_BOOT_TARGET_FAILED);
    }
    node *adapter = adapter_group_of(context);
    int family = adapter ? get_aw_type(adapter) : AW_TYPE_UNREADABLE;
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    normalise_address(ip);
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3) {
        if (std::strlen(ip) > IPV4_TEXT_MAX)
            return fail(VEXO_STATUS_IPV6_NOT_SUPPORTED);
        if (count_targets(context) >= AW2_AW3_MAX_TARGETS)
            return fail(VEXO_STATUS_TGTTBL_FULL);
    }
    int priority_code = 0;
    if (priority[0]) {
        int r = VEXO_check_boot_target_priority(context, priority);
        if (r == VEXO_STATUS_BOOT_TARGET_TYPE_EXISTS)
            return fail(VEXO_STATUS_BOOT_TARGET_TYPE_EXISTS);
        if (r != 0)
            return VEXO_STATUS_FAILURE;
        priority_code = same(priority, "Primary") ? 1 : same(priority, "Secondary") ? 2 : 0;
    }
    uint8_t boot_num = 1;
    if (boot && VEXO_check_boot_target_num(context, &boot_num) != 0)
        return VEXO_STATUS_FAILURE;
    char ini[VEXO_VALUE_SIZE];
    if (!initiator_name(context, ini))
        return VEXO_STATUS_FAILURE;
    // A saved target line without its persistent login is an add that
    // failed or was killed half way: this add completes it.
    bool completing = false;
    if (VEXO_check_for_duplicate_tgt(adapter, context->parent, context, name, ip, port, 0, VEXO_ANY_ISID)) {
        char saved_port[VEXO_VALUE_SIZE] = "";
        SavedPortal saved = saved_portal(context, name, ip, port, saved_port);
        if (saved == PORTAL_UNREADABLE) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
            return VEXO_STATUS_FAILURE;
        }
        if (saved != PORTAL_WITHOUT_LOGIN) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:the target is saved already.\n", __func__);
            return VEXO_STATUS_SUCCESS;
        }
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:the saved target has no persistent login.\n", __func__);
        std::snprintf(port, sizeof port, "%s", saved_port);
        completing = true;
    } else if (find_target(context, name)) {
        return fail(VEXO_STATUS_DUPLICATE_TARGET_ENTRY);
    }
    if (!port[0])
        std::snprintf(port, sizeof port, "3260");

    node *target = completing ? find_target(context, name) : nullptr;
    const bool built_target = !target;
    if (built_target) {
        target = setup_target(context, name, context, action, params, 0);
        if (!target)
            return VEXO_STATUS_FAILURE;
    }
    node *built_portal = nullptr;
    if (built_target || !find_target_portal(target, ip, port)) {
        built_portal = setup_portal(target, ip, port, "0", context, action, params);
        if (!built_portal) {
            if (built_target)
                delete_target_node(target);
            return VEXO_STATUS_FAILURE;
        }
    }
    // A target the file does not hold would vanish at the next start.
    if (!completing && VEXO_add_target_into_file(context, target, name, ip, port, nullptr, "True") != 0) {
        delete_target_node(target);
        return VEXO_STATUS_FAILURE;
    }
    if (!persist_added(context, target, built_target, built_portal, completing, name, ip, port,
                       boot ? "True" : "False", ini))
        return VEXO_STATUS_FAILURE;
    std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
    get_all_sessions(context, get_port_number(context), get_domain_id(context), get_phba_port_number(context), target,
                     nullptr, params);
    if (boot && family == AW_TYPE_TRELMONT) {
        node *session = get_first_instance(target, "Session");
        if (session && VEXO_add_boottarget_tlv(get_port_number(context), get_domain_id(context),
                                               get_phba_port_number(context), session, priority_code, boot_num) != 0)
            return fail(VEXO_STATUS_ADD_BOOT_TLV_FAILED);
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_AddTargetPortal(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!context || !params || !params[0][0]) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Invalid TargetIPAddress\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    node *lhba = context->parent;
    node *phba = lhba ? lhba->parent : nullptr;
    node *adapter = phba ? phba->parent : nullptr;
    if (!node_named(lhba, "LogicalHBA") || !node_named(phba, "iSCSIPhysicalHBA") || !node_named(adapter, "Arcwright"))
        return VEXO_STATUS_FAILURE;
    char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
    std::snprintf(ip, sizeof ip, "%s", params[0]);
    std::snprintf(port, sizeof port, "%s", params[1][0] ? params[1] : "3260");
    normalise_address(ip);
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if ((family == AW_TYPE_AW2 || family == AW_TYPE_AW3) && std::strlen(ip) > IPV4_TEXT_MAX)
        return fail(VEXO_STATUS_IPV6_NOT_SUPPORTED);
    char name[VEXO_VALUE_SIZE], ini[VEXO_VALUE_SIZE];
    if (!read_value(context, "TargetISCSIName", name) || !initiator_name(lhba, ini))
        return VEXO_STATUS_FAILURE;
    // A saved portal line without its persistent login is an add that
    // failed or was killed half way: this add completes it.
    char saved_port[VEXO_VALUE_SIZE] = "";
    const SavedPortal saved = saved_portal(lhba, name, ip, port, saved_port);
    const bool completing = saved == PORTAL_WITHOUT_LOGIN;
    node *portal = nullptr;
    for (node *p = get_first_instance(context, "TargetPortal"); p; p = next_group_instance(p)) {
        char pip[VEXO_VALUE_SIZE], pport[VEXO_VALUE_SIZE];
        if (!read_value(p, "TargetIPAddress", pip) || !read_value(p, "TargetPortNumber", pport))
            return VEXO_STATUS_FAILURE;
        if (same(pip, ip) && same(pport, port)) {
            if (!completing)
                return fail(VEXO_STATUS_PORTAL_FOUND);
            portal = p;
            break;
        }
    }
    if (!portal) {
        if (saved == PORTAL_UNREADABLE) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
            return VEXO_STATUS_FAILURE;
        }
        // Saved whole by another process whose add this tree has not loaded.
        if (saved == PORTAL_WHOLE)
            return fail(VEXO_STATUS_PORTAL_FOUND);
    }
    if (completing)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:the saved portal has no persistent login.\n", __func__);
    node *built_portal = nullptr;
    if (!portal) {
        built_portal = setup_portal(context, ip, port, "0", context, action, params);
        if (!built_portal)
            return VEXO_STATUS_FAILURE;
    }
    if (!completing && VEXO_add_target_into_file(lhba, context, name, ip, port, nullptr, "True") != 0) {
        delete_node(built_portal);
        return VEXO_STATUS_FAILURE;
    }
    if (!persist_added(lhba, context, false, built_portal, completing, name, ip, port, "False", ini))
        return VEXO_STATUS_FAILURE;
    std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
    get_all_sessions(lhba, get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), context, nullptr,
                     params);
    return VEXO_STATUS_SUCCESS;
}
