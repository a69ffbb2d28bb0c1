#include "mgmt/aw/vexo-backend/iscsi/iscsi_targets.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/iscsi_regions.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_login_replacement.h"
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
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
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

// The adapter re-logs in to every persistent login after a reboot: a portal
// that goes must take its logins with it. Its lines are removed by the caller.
bool drop_persistent_logins(node *lhba, node *target, const char *name, const char *ip, const char *port)
{
    std::vector<vexo_boot_login> logins;
    if (vexo_saved_boot_logins(lhba, name, ip, port, &logins) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
        return false;
    }
    for (const vexo_boot_login &l : logins)
        if (delete_persistent(get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), target,
                              l.name, ip, port, l.qualifier, l.initiator, 1) != 0)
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

int count_targets(node *lhba)
{
    int n = 0;
    for (node *t = get_first_instance(lhba, "Target"); t; t = next_group_instance(t))
        ++n;
    return n;
}

// What the saved targets file holds of one portal: the target's name,
// address and port (a null port: any port of the address), letter case
// ignored.
struct SavedPortal {
    bool readable = false;
    bool portal_line = false; // its target-portal line
    bool login_line = false;  // a persistent login's line of it
    char name[VEXO_VALUE_SIZE] = ""; // the name as saved
    char port[VEXO_VALUE_SIZE] = ""; // the port of the first line, by value
};

SavedPortal saved_portal(node *lhba, const char *name, const char *ip, const char *port)
{
    SavedPortal out;
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return out;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (!same(f[3], name) || !vexo_same_portal_value(VEXO_PORTAL_ADDRESS, f[4], ip) ||
            (port && !vexo_same_portal_value(VEXO_PORTAL_PORT, f[5], port)))
            return true;
        if (!out.name[0]) {
            std::snprintf(out.name, sizeof out.name, "%s", f[3]);
            vexo_portal_value(VEXO_PORTAL_PORT, f[5], out.port);
        }
        (f[6][0] ? out.login_line : out.portal_line) = true;
        return true;
    };
    // A missing file holds no line of the portal.
    out.readable = vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, key, nullptr, each) == 0;
    return out;
}

// What an add found of its portal's unfinished adds, once it settled them.
enum Settled {
    SETTLED_NONE,     // no record: the add goes on as the saved lines say
    SETTLED_WHOLE,    // another road gave the portal its login meanwhile
    SETTLED_COMPLETE, // the portal stays saved: its login is to be made
    SETTLED_FRESH,    // nothing of the portal saved: a new add
    SETTLED_FAILED,
};

// Meets the records of unfinished adds of one portal, and of no other:
// takes back the adapter's login each names, and the line of it, and tells
// how the portal is to go on. `met` gets the records, which the caller
// replaces by a completion's own or removes; `saved` what the file holds of
// the portal after them.
Settled settle_portal(node *lhba, const char *name, const char *ip, const char *port,
                      std::vector<vexo_unfinished_add> *met, SavedPortal *saved)
{
    if (vexo_unfinished_adds(lhba, name, ip, port, met) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:unfinished adds cannot be read.\n", __func__);
        return SETTLED_FAILED;
    }
    if (met->empty())
        return SETTLED_NONE;
    if (vexo_settle_unfinished_adds(lhba, *met, true) != 0)
        return SETTLED_FAILED;
    *saved = saved_portal(lhba, name, ip, port);
    if (!saved->readable) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
        return SETTLED_FAILED;
    }
    if (saved->login_line)
        return SETTLED_WHOLE;
    return saved->portal_line ? SETTLED_COMPLETE : SETTLED_FRESH;
}

// Removes what an add built in the tree (a target with its portal, or a
// portal), keeping the failure's status.
void drop_built(node *target, bool built_target, node *built_portal)
{
    const vexo_kept_status why = vexo_keep_status();
    if (built_target)
        delete_target_node(target);
    else if (built_portal)
        delete_node(built_portal);
    vexo_restore_status(why);
}

// One add of a portal under way: what it built and what it recorded.
struct Add {
    node *lhba;
    node *target;
    bool built_target;
    node *built_portal;
    bool completing; // the portal's line was saved before this add
    vexo_unfinished_add record;
};

// Takes back a failed add, the adapter's login (when it was sent) first,
// then the portal's lines and what the add built in the tree; its record
// goes last. A step refused leaves the rest, and the record keeps the add
// unfinished for whoever meets it next. A completion keeps the portal saved.
void take_back(const Add &a, bool login_sent)
{
    const vexo_kept_status why = vexo_keep_status();
    const std::vector<vexo_unfinished_add> record = {a.record};
    bool whole = !login_sent || vexo_settle_unfinished_adds(a.lhba, record, false) == 0;
    if (whole && !a.completing) {
        if (VEXO_remove_entry_from_file(a.lhba, a.record.name, a.record.ip, a.record.port, VEXO_ANY_ISID,
                                        VEXO_FILE_SAVED_TARGET) != 0) {
            // Nothing to remove from a file that is not there.
            const SavedPortal left = saved_portal(a.lhba, a.record.name, a.record.ip, a.record.port);
            whole = left.readable && !left.portal_line && !left.login_line;
        }
        if (whole) {
            drop_built(a.target, a.built_target, a.built_portal);
            whole = vexo_unfinished_add_end(a.lhba, record) == 0;
        }
    }
    if (!whole || a.completing)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the add stays unfinished.\n", __func__);
    vexo_restore_status(why);
}

// The writes of an add, once its nodes stand: its record (replacing the
// records it met), the portal's line unless saved already, the adapter's
// persistent login with its line, and the record's removal. True when the
// portal is whole, its record gone too.
bool write_add(Add &a, const std::vector<vexo_unfinished_add> &met, const char *boot)
{
    if (!read_value(a.target, "TargetISCSIName", a.record.name) ||
        vexo_unfinished_add_begin(a.lhba, a.record, met) != 0) {
        drop_built(a.target, a.built_target, a.built_portal);
        return false;
    }
    // A target the file does not hold would vanish at the next start. A
    // portal of a target that stands takes the target's own options.
    if (!a.completing && (a.built_target ? VEXO_add_target_into_file(a.lhba, a.target, a.record.name, a.record.ip,
                                                                      a.record.port, nullptr, "True")
                                         : vexo_add_portal_into_file(a.lhba, a.target, a.record.name, a.record.ip,
                                                                     a.record.port, "True")) != 0) {
        take_back(a, false);
        return false;
    }
    if (make_session_persistent(a.target, a.record.ip, a.record.port, a.record.qualifier, nullptr, boot,
                                a.record.initiator, 0) != 0) {
        take_back(a, true);
        return false;
    }
    // A record left behind marks the add unfinished: the next action on
    // the portal takes its login back, so the add fails with the record's
    // failure and its repeat completes it.
    if (vexo_unfinished_add_end(a.lhba, {a.record}) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the record of the add stays: it is unfinished.\n", __func__);
        return false;
    }
    return true;
}

// Fills the record of an add of the target `name`: the portal, a new ISID
// qualifier (each portal of a target has its own; the records `met` were
// settled), the initiator and the adapter's identity. False when no
// qualifier is free or a value cannot be kept.
bool new_record(node *lhba, const char *name, const std::vector<vexo_unfinished_add> &met, vexo_unfinished_add *r,
                const char *ip, const char *port, const char *ini)
{
    std::memset(r, 0, sizeof *r);
    if (std::strlen(ip) >= sizeof r->ip || std::strlen(port) >= sizeof r->port ||
        std::strlen(ini) >= sizeof r->initiator)
        return false;
    std::snprintf(r->ip, sizeof r->ip, "%s", ip);
    std::snprintf(r->port, sizeof r->port, "%s", port);
    std::snprintf(r->initiator, sizeof r->initiator, "%s", ini);
    if (vexo_unfinished_add_identity(lhba, r->adapter) != 0) {
        // A record no adapter can claim would be settled nowhere.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the adapter's lock key cannot be recorded.\n", __func__);
        vexo_set_last_status(VEXO_STATUS_FAILURE, "The adapter's lock key cannot be recorded.");
        return false;
    }
    r->qualifier = vexo_free_qualifier(lhba, name, &met);
    return r->qualifier >= 0;
}

// Builds what an add of the LogicalHBA needs and its tree lacks (the target,
// named `name`, and the portal of its record), then writes the add. True
// when the portal is whole.
bool build_and_write(Add &a, const char *name, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE],
                     const std::vector<vexo_unfinished_add> &met, const char *boot)
{
    if (a.built_target) {
        a.target = setup_target(a.lhba, name, a.lhba, action, params, 0);
        if (!a.target)
            return false;
    }
    if (a.built_target || !find_target_portal(a.target, a.record.ip, a.record.port)) {
        a.built_portal = setup_portal(a.target, a.record.ip, a.record.port, "0", a.lhba, action, params);
        if (!a.built_portal) {
            drop_built(a.target, a.built_target, nullptr);
            return false;
        }
    }
    return write_add(a, met, boot);
}

// The sessions the adapter now has to the target, built into the tree. The
// add is whole already: sessions the adapter does not list now are left to
// the next refresh, and their failure is not the add's status.
void rebuild_sessions(node *lhba, node *target, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    const vexo_kept_status add = vexo_keep_status();
    std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
    if (get_all_sessions(lhba, get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), target,
                         nullptr, params) != 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the sessions cannot be read again.\n", __func__);
    vexo_restore_status(add);
}

// Whether the adapter holds, at the portal, a boot login it made by itself
// (the firmware's own, which no saved line names): a session of the target
// there that the firmware, read again now, reports as persisting across a
// reboot. 1 yes, 0 no, -1 when the sessions cannot be read (the last status
// says why).
int adapter_own_boot_login(node *lhba, node *target, const char *ip, const char *port)
{
    const vexo_kept_status before = vexo_keep_status();
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    std::memset(params, 0, sizeof params);
    if (get_all_sessions(lhba, get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), target,
                         nullptr, params) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the target's sessions cannot be read.\n", __func__);
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
        return -1;
    }
    // An adapter without sessions leaves a notice, no failure.
    vexo_restore_status(before);
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        node *conn = get_first_instance(s, "Connection");
        char dip[VEXO_VALUE_SIZE], dport[VEXO_VALUE_SIZE], persistent[VEXO_VALUE_SIZE] = "";
        // Read through their handlers: what the firmware reports now.
        if (!conn || !read_value(conn, "DestinationIPAddress", dip) ||
            !read_value(conn, "DestinationPortNumber", dport) ||
            (vexo_same_portal(dip, dport, ip, port) && !read_value(s, "Persistent", persistent))) {
            if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
                vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_FAILED);
            return -1;
        }
        if (same(persistent, "True"))
            return 1;
    }
    return 0;
}

// What an add finds of a portal saved already, no unfinished add of it
// left: whether it still owes the adapter the portal's boot login.
enum SavedAlready {
    SAVED_WHOLE, // the adapter holds a boot login of it
    SAVED_OWES,  // none: the add completes the portal
    SAVED_UNREADABLE,
};

// An add of `name` at `ip` that the duplicate check found saved, `port`
// as given (empty: any port of the address). Its portal is the given one;
// without a port, 3260 where it is saved, else the first saved port of the
// address. `saved` gets what the file holds of it.
SavedAlready saved_already(node *lhba, const char *name, const char *ip, const char *port, SavedPortal *saved)
{
    *saved = saved_portal(lhba, name, ip, port[0] ? port : "3260");
    if (saved->readable && !port[0] && !saved->portal_line && !saved->login_line) {
        const SavedPortal any = saved_portal(lhba, name, ip, nullptr);
        *saved = any.readable && any.port[0] ? saved_portal(lhba, name, ip, any.port) : any;
    }
    if (!saved->readable) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
        return SAVED_UNREADABLE;
    }
    // The boot logins this library gave the adapter are those its lines
    // name (an unfinished add's record was settled before).
    if (saved->login_line)
        return SAVED_WHOLE;
    // A target this tree has not loaded was saved by another process,
    // whose logins have their lines.
    node *target = find_target(lhba, saved->name);
    const int own = target ? adapter_own_boot_login(lhba, target, ip, saved->port) : 0;
    if (own < 0)
        return SAVED_UNREADABLE;
    return own ? SAVED_WHOLE : SAVED_OWES;
}

// A port-less AddTarget's duplicate check takes a line of any port of the
// address for the target saved already. So first each unfinished add of
// another port of that address is settled on its own portal: its login
// taken back, then the portal completed where its line stands, else its
// record dropped. False when one cannot be settled.
bool settle_other_ports(node *lhba, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], const char *name,
                        const char *ip, const char *own_port, const char *ini)
{
    std::vector<vexo_unfinished_add> all;
    if (vexo_unfinished_adds(lhba, name, ip, nullptr, &all) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:unfinished adds cannot be read.\n", __func__);
        return false;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const char *port = all[i].port;
        bool settled_before = vexo_same_portal_value(VEXO_PORTAL_PORT, port, own_port);
        for (size_t j = 0; j < i && !settled_before; ++j)
            settled_before = vexo_same_portal_value(VEXO_PORTAL_PORT, all[j].port, port);
        if (settled_before)
            continue;
        std::vector<vexo_unfinished_add> met;
        SavedPortal saved;
        const Settled settled = settle_portal(lhba, name, ip, port, &met, &saved);
        if (settled == SETTLED_FAILED)
            return false;
        if (settled != SETTLED_COMPLETE) {
            if (vexo_unfinished_add_end(lhba, met) != 0)
                return false;
            continue;
        }
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:completing an unfinished add of another port.\n", __func__);
        node *target = find_target(lhba, saved.name);
        Add a = {lhba, target, !target, nullptr, true, {}};
        if (!new_record(lhba, saved.name, met, &a.record, ip, port, ini) ||
            !build_and_write(a, saved.name, action, params, met, "False"))
            return false;
        char scratch[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        rebuild_sessions(lhba, a.target, scratch);
    }
    return true;
}

// The logins an unfinished add may have left on the adapter, for a delete:
// taken back, then their records go. False when the adapter refuses.
bool settle_for_delete(node *lhba, const char *name, const char *ip, const char *port)
{
    std::vector<vexo_unfinished_add> met;
    if (vexo_unfinished_adds(lhba, name, ip, port, &met) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:unfinished adds cannot be read.\n", __func__);
        return false;
    }
    return met.empty() ||
           (vexo_settle_unfinished_adds(lhba, met, false) == 0 && vexo_unfinished_add_end(lhba, met) == 0);
}

// Removes a deleted portal's lines. A login line left behind would log the
// adapter in again at the next start, so the node goes only with them; a
// repeat of the delete finds the adapter's logins gone and removes them.
// Nothing to remove from a file that is not there.
bool remove_portal_lines(node *lhba, const char *name, const char *ip, const char *port)
{
    return VEXO_remove_entry_from_file(lhba, name, ip, port, VEXO_ANY_ISID, VEXO_FILE_SAVED_TARGET) == 0 ||
           vexo_persistence_file_missing(VEXO_SAVED_TARGETS_FILE);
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
    if (!settle_for_delete(lhba, name, ip, port) || !drop_persistent_logins(lhba, context, name, ip, port) ||
        !remove_portal_lines(lhba, name, ip, port) ||
        vexo_settle_replacements(lhba, context, name, ip, port, nullptr, nullptr) != 0)
        return VEXO_STATUS_FAILURE;
    return delete_node(portal);
}

VEXO_status_t do_DeleteTarget(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *target = context && params && params[0][0] ? get_selected_group_node(context, "Target", params[0]) : nullptr;
    // One the start left out gets the adapter's own reason.
    if (!target)
        return backend_missing_child(context, "Target") ? VEXO_STATUS_FAILURE : fail(VEXO_STATUS_INVALID_INSTANCE_NUM);
    char name[VEXO_VALUE_SIZE] = "";
    VEXO_status_t st = internal_get_property(target, "TargetISCSIName", name);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    int active = 0;
    if (VEXO_check_session_status(target, name, get_port_number(target), &active, action, nullptr, 0) != 0)
        return VEXO_STATUS_FAILURE;
    if (active)
        return fail(VEXO_STATUS_ACTIVE_SESSIONS_PRESENT);
    if (!settle_for_delete(context, name, nullptr, nullptr))
        return VEXO_STATUS_FAILURE;
    for (node *p = get_first_instance(target, "TargetPortal"); p; p = next_group_instance(p)) {
        char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        if (!read_value(p, "TargetIPAddress", ip) || !read_value(p, "TargetPortNumber", port))
            return VEXO_STATUS_FAILURE;
        if (!drop_persistent_logins(context, target, name, ip, port) || !remove_portal_lines(context, name, ip, port))
            return VEXO_STATUS_FAILURE;
    }
    // The records of replacements of its boot logins, whose lines are gone.
    if (vexo_settle_replacements(context, target, name, nullptr, nullptr, nullptr, nullptr) != 0)
        return VEXO_STATUS_FAILURE;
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
    if (vexo_portal_form(ip, port) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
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
    // The portal this add makes. Without a port the duplicate check still
    // takes any port of the address.
    char own_port[VEXO_VALUE_SIZE];
    std::snprintf(own_port, sizeof own_port, "%s", port[0] ? port : "3260");
    // A replacement of the target's boot logins that did not finish is
    // completed first: its portal then answers 0 with its boot login there.
    if (vexo_settle_replacements(context, find_target(context, name), name, nullptr, nullptr, nullptr, nullptr) !=
        0)
        return VEXO_STATUS_FAILURE;
    if (!port[0] && !settle_other_ports(context, action, params, name, ip, own_port, ini))
        return VEXO_STATUS_FAILURE;
    // An unfinished add of this portal is settled first; without one, the
    // portal's saved lines, whoever wrote them, are the whole state.
    std::vector<vexo_unfinished_add> met;
    SavedPortal saved;
    const Settled settled = settle_portal(context, name, ip, own_port, &met, &saved);
    if (settled == SETTLED_FAILED)
        return VEXO_STATUS_FAILURE;
    if (settled == SETTLED_WHOLE)
        return vexo_unfinished_add_end(context, met) == 0 ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
    bool completing = settled == SETTLED_COMPLETE;
    const int duplicate = settled == SETTLED_NONE ? VEXO_check_for_duplicate_tgt(adapter, context->parent, context,
                                                                                 name, ip, port, 0, VEXO_ANY_ISID)
                                                  : 0;
    if (duplicate < 0)
        return VEXO_STATUS_FAILURE;
    if (duplicate) {
        // Saved by another road (the start, a discovery, a logout that took
        // its login): an add that answers 0 leaves the portal a boot login.
        const SavedAlready found = saved_already(context, name, ip, port, &saved);
        if (found == SAVED_UNREADABLE)
            return VEXO_STATUS_FAILURE;
        if (found == SAVED_WHOLE) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:the target is saved already.\n", __func__);
            return VEXO_STATUS_SUCCESS;
        }
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:the target is saved without its boot login.\n", __func__);
        completing = true;
        std::snprintf(own_port, sizeof own_port, "%s", saved.port);
    }
    node *target = find_target(context, completing ? saved.name : name);
    if (!completing && target) {
        // What the records left of this portal is taken back already.
        if (vexo_unfinished_add_end(context, met) != 0)
            return VEXO_STATUS_FAILURE;
        return fail(VEXO_STATUS_DUPLICATE_TARGET_ENTRY);
    }
    if (settled == SETTLED_COMPLETE)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:completing an unfinished add.\n", __func__);

    Add a = {context, target, !target, nullptr, completing, {}};
    // A completion of a line this tree has not loaded takes its name as saved.
    if (!new_record(context, completing ? saved.name : name, met, &a.record, ip, own_port, ini) ||
        !build_and_write(a, completing ? saved.name : name, action, params, met, boot ? "True" : "False"))
        return VEXO_STATUS_FAILURE;
    node *added = a.target;
    rebuild_sessions(context, added, params);
    if (boot && family == AW_TYPE_TRELMONT) {
        node *session = get_first_instance(added, "Session");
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
    if (vexo_portal_form(ip, port) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if ((family == AW_TYPE_AW2 || family == AW_TYPE_AW3) && std::strlen(ip) > IPV4_TEXT_MAX)
        return fail(VEXO_STATUS_IPV6_NOT_SUPPORTED);
    char name[VEXO_VALUE_SIZE], ini[VEXO_VALUE_SIZE];
    if (!read_value(context, "TargetISCSIName", name) || !initiator_name(lhba, ini))
        return VEXO_STATUS_FAILURE;
    if (vexo_settle_replacements(lhba, context, name, nullptr, nullptr, nullptr, nullptr) != 0)
        return VEXO_STATUS_FAILURE;
    // An unfinished add of this portal is settled first; without one, a
    // portal in the tree or in the file is there already.
    std::vector<vexo_unfinished_add> met;
    SavedPortal saved;
    const Settled settled = settle_portal(lhba, name, ip, port, &met, &saved);
    if (settled == SETTLED_FAILED)
        return VEXO_STATUS_FAILURE;
    if (settled == SETTLED_WHOLE)
        return vexo_unfinished_add_end(lhba, met) == 0 ? fail(VEXO_STATUS_PORTAL_FOUND) : VEXO_STATUS_FAILURE;
    node *portal = nullptr;
    for (node *p = get_first_instance(context, "TargetPortal"); p; p = next_group_instance(p)) {
        char pip[VEXO_VALUE_SIZE], pport[VEXO_VALUE_SIZE];
        if (!read_value(p, "TargetIPAddress", pip) || !read_value(p, "TargetPortNumber", pport))
            return VEXO_STATUS_FAILURE;
        if (vexo_same_portal(pip, pport, ip, port)) {
            portal = p;
            break;
        }
    }
    if (settled == SETTLED_NONE) {
        if (portal)
            return fail(VEXO_STATUS_PORTAL_FOUND);
        // Saved by another process whose add this tree has not loaded.
        saved = saved_portal(lhba, name, ip, port);
        if (!saved.readable) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
            return VEXO_STATUS_FAILURE;
        }
        if (saved.portal_line || saved.login_line)
            return fail(VEXO_STATUS_PORTAL_FOUND);
    }
    const bool completing = settled == SETTLED_COMPLETE;
    if (completing)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:completing an unfinished add.\n", __func__);
    Add a = {lhba, context, false, nullptr, completing, {}};
    if (!new_record(lhba, name, met, &a.record, ip, port, ini))
        return VEXO_STATUS_FAILURE;
    if (!portal) {
        a.built_portal = setup_portal(context, ip, port, "0", context, action, params);
        if (!a.built_portal)
            return VEXO_STATUS_FAILURE;
    } else if (settled == SETTLED_FRESH) {
        // Not saved: the node is what the unfinished add left.
        a.built_portal = portal;
    }
    if (!write_add(a, met, "False"))
        return VEXO_STATUS_FAILURE;
    rebuild_sessions(lhba, context, params);
    return VEXO_STATUS_SUCCESS;
}
