/*
 * Configures and clears CHAP authentication for an Authentication group whose parent is an
 * initiator, target or send-target-portal login-options group. Both actions find that owner and
 * the writer of its file line, then set each value in the tree's cached property and in that line.
 * For target options they then renew the target's sessions: unfinished replacements are settled,
 * each Closed or Login Failed Session is logged in again from its cached portal, qualifier and
 * initiator name, and persistent logins no Session uses are added again. A failure turns a success
 * or one-way notice status into a failing code, keeping any more specific failure a step already
 * set.
 */
#include "mgmt/aw/vexo-backend/iscsi/chap_config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_login_replacement.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_regions.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_replacements.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Action parameters of ConfigureCHAP.
enum { P_METHOD, P_INAME, P_ISECRET, P_TNAME, P_TSECRET, P_LEVEL };

// A writer gets the owner, the options group, the Authentication group, a property name and its
// value; any nonzero result counts as a failed write.
typedef int (*writer_fn)(node *, node *, node *, const char *, const char *);

// Who keeps an Authentication group's values: the parent's parent, and the
// writer of the file that holds its line.
struct ChapOwner {
    // The group above the options group, whose line the writer rewrites.
    node *owner;
    node *options;
    node *auth;
    // Chosen by the options group's name; left unset when find_owner returns false.
    writer_fn write;
    // True only for TargetLoginOptions, and only then are sessions renewed after a change.
    bool is_target;
};

// The options group's name is matched without regard to case; an unknown group name, or a missing
// parent or grandparent, gives false.
bool find_owner(node *auth, ChapOwner *o)
{
    static const struct {
        const char *group;
        writer_fn write;
        bool is_target;
    } kOwners[] = {
        {"InitiatorLoginOptions", VEXO_set_initiator_loginoptions, false},
        {"TargetLoginOptions", VEXO_set_target_loginoptions, true},
        {"SendTargetPortalLoginOptions", VEXO_set_stploginoptions, false},
    };
    o->auth = auth;
    o->options = auth ? auth->parent : nullptr;
    o->owner = o->options ? o->options->parent : nullptr;
    // When auth or its parent is null, owner is null as well, so options->node_name is never read
    // through a null pointer.
    if (!o->owner || !o->options->node_name)
        return false;
    for (const auto &k : kOwners)
        if (strcasecmp(o->options->node_name, k.group) == 0) {
            o->write = k.write;
            o->is_target = k.is_target;
            return true;
        }
    return false;
}

// A secret is 12 to 16 characters, or "0x" and 24 to 32 hexadecimal digits
// in an even number.
bool secret_ok(const char *which, const char *s)
{
    size_t len = std::strlen(s);
    char text[128];
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // The length counts the "0x" prefix, so 26 to 34 characters mean 24 to 32 digits; for
        // example "0x" with 24 digits has length 26.
        if (len < 26 || len > 34) {
            std::snprintf(text, sizeof text, "%s: Number of characters should be from 24 to 32.", which);
            vexo_set_last_status(VEXO_STATUS_INVALID_SIZE, text);
            return false;
        }
        // Hex form checks run in the order size, digits, parity, so a short text with bad digits
        // reports its size.
        for (size_t i = 2; i < len; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
                vexo_set_last_status(VEXO_STATUS_INVALID_VALUE,
                                     "Invalid value. The valid values are 0-9, a-f and A-F.");
                return false;
            }
        // A text with 25 digits (length 27) passes the size check but fails here.
        if ((len - 2) % 2 != 0) {
            vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, "Invalid value. Odd number of characters are not allowed.");
            return false;
        }
        return true;
    }
    // Any characters are accepted in the plain form; commas and line breaks are refused later by
    // storable.
    if (len < 12 || len > 16) {
        std::snprintf(text, sizeof text, "%s: Number of characters should be from 12 to 16.", which);
        vexo_set_last_status(VEXO_STATUS_INVALID_SIZE, text);
        return false;
    }
    return true;
}

// A line's fields are not quoted: a comma or line break in a value would
// shift every field after it.
bool storable(const char *which, const char *value)
{
    if (vexo_field_storable(value))
        return true;
    char text[128];
    std::snprintf(text, sizeof text, "%s: Commas and line breaks are not allowed.", which);
    vexo_set_last_status(VEXO_STATUS_INVALID_SIZE, text);
    return false;
}

// The cached value, then the owner's line; 0 or 1.
int store(const ChapOwner &o, const char *name, const char *value)
{
    // The format cuts the cached value to 255 characters; the file write is tried even when the
    // cached set failed, and either failure gives 1.
    int rc = set_prop_val(o.auth, name, "%.255s", value) == VEXO_STATUS_SUCCESS ? 0 : 1;
    if (o.write(o.owner, o.options, o.auth, name, value) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s not written to the file.\n", __func__, name);
        rc = 1;
    }
    return rc;
}

// A failing handler leaves a failing status, not a notice or success.
void fail_status()
{
    // VEXO_STATUS_ONE_WAY_CHAP is the notice do_ConfigureCHAP leaves when one-way CHAP came with
    // initiator values; it is replaced here as success is.
    if (vexo_last_status_code == VEXO_STATUS_SUCCESS || vexo_last_status_code == VEXO_STATUS_ONE_WAY_CHAP)
        vexo_set_fixed_status(VEXO_STATUS_FAILURE);
}

bool renew_sessions(const ChapOwner &o)
{
    // Non-target owners have nothing to renew and count as renewed.
    return !o.is_target || vexo_renew_target_sessions(o.owner);
}

// The cached value of a property node, copied; false when it is missing.
bool cached_value(node *owner, const char *name, char *value)
{
    // The buffer must hold VEXO_VALUE_SIZE bytes; the copy is cut to that size.
    node *p = owner ? internal_get_node(owner, name, VEXO_NODE_PROPERTY) : nullptr;
    if (!p || !p->u.prop)
        return false;
    std::snprintf(value, VEXO_VALUE_SIZE, "%s", p->u.prop->val);
    return true;
}

// A SessionStatus that cannot be read counts as not dead, so that Session is left as it is.
bool dead(node *session)
{
    char status[VEXO_VALUE_SIZE];
    return read_property_text(session, "SessionStatus", status) &&
           (strcasecmp(status, "Closed") == 0 || strcasecmp(status, "Login Failed") == 0);
}

// The portal and qualifier of each Session of the target, from the values
// the tree holds (nothing is asked of the adapter). False when a Session
// lacks them.
bool session_logins(node *target, std::vector<vexo_boot_login> *out)
{
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        char isid[VEXO_VALUE_SIZE];
        vexo_boot_login l = {};
        node *conn = get_first_instance(s, "Connection");
        // One Session without a Connection or any of the three values fails the whole list.
        if (!conn || !cached_value(s, "ISIDQualifier", isid) || !cached_value(conn, "DestinationIPAddress", l.ip) ||
            !cached_value(conn, "DestinationPortNumber", l.port))
            return false;
        l.qualifier = static_cast<int>(qualifier_of(isid));
        out->push_back(l);
    }
    return true;
}

// The persistent logins the adapter holds for the target and no Session of
// the tree uses: each once, from the target's persistent-login lines. A
// live session keeps the login it opened; a closed or failed one is renewed
// with its session. False when the lines or the sessions cannot be read.
bool sessionless_logins(node *target, std::vector<vexo_boot_login> *out)
{
    char name[VEXO_VALUE_SIZE];
    std::vector<vexo_boot_login> used, saved;
    // On any failure nothing has been added to `out` yet.
    if (!read_property_text(target, "TargetISCSIName", name) || !session_logins(target, &used) ||
        vexo_saved_boot_logins(target, name, nullptr, nullptr, &saved) != 0)
        return false;
    for (const vexo_boot_login &l : saved) {
        auto same_login = [&](const vexo_boot_login &o) {
            return o.qualifier == l.qualifier && vexo_same_portal(o.ip, o.port, l.ip, l.port);
        };
        bool taken = false;
        // A saved login is skipped when a Session uses it or when an earlier saved line with the
        // same qualifier and portal was already taken; two identical lines give one entry.
        for (const vexo_boot_login &o : used)
            taken = taken || same_login(o);
        for (const vexo_boot_login &o : *out)
            taken = taken || same_login(o);
        if (!taken)
            out->push_back(l);
    }
    return true;
}

} // namespace

// Order: settle unfinished replacements, collect sessionless logins, drop those settling just
// redid, log in dead Sessions again, then replace the remaining logins. Any failure gives false
// and VEXO_STATUS_ADD_PERSIST_FAILED unless a failing status is already set.
bool vexo_renew_target_sessions(node *target)
{
    // Replacements a kill or a refusal left unfinished are completed first,
    // with the options the renewal gives: each is renewed then.
    char name[VEXO_VALUE_SIZE];
    std::vector<vexo_boot_login> settled, idle;
    // When one of the three steps fails, renewed stays false and the later steps are skipped; idle
    // may then be partly filled.
    bool renewed = read_property_text(target, "TargetISCSIName", name) &&
                   vexo_settle_replacements(target->parent, target, name, nullptr, nullptr, nullptr, &settled) == 0 &&
                   sessionless_logins(target, &idle);
    // Walks from the back so erasing index i does not shift entries still to be visited; for size
    // 3 it visits 2, 1 and 0.
    for (size_t i = idle.size(); i-- > 0;)
        for (const vexo_boot_login &s : settled)
            if (s.qualifier == idle[i].qualifier && vexo_same_portal(s.ip, s.port, idle[i].ip, idle[i].port)) {
                idle.erase(idle.begin() + static_cast<long>(i));
                break;
            }
    // VEXO_update_session_authentication returns 1 when the target has no Session, so it is called
    // only when one exists.
    if (renewed && get_first_instance(target, "Session"))
        renewed = VEXO_update_session_authentication(target) == 0;
    if (renewed && !idle.empty()) {
        char eto[VEXO_VALUE_SIZE];
        // A missing ETO stops the renewal; a non-numeric ETO becomes 0 through atoi.
        renewed = read_property_text(target, "ETO", eto);
        // Each keeps the boot mark it was made with, as this library kept
        // it: the adapter offers no read of it.
        const vexo_replacement r = {nullptr, -1, std::atoi(eto), nullptr, true, true, VEXO_REPLACED_BY_RENEWAL};
        // Stops at the first failed replacement, leaving the later logins as they are.
        for (size_t i = 0; renewed && i < idle.size(); ++i)
            renewed = vexo_replace_boot_login(target, idle[i], r) == 0;
    }
    if (renewed)
        return true;
    if (vexo_last_status_code == VEXO_STATUS_SUCCESS || vexo_last_status_code == VEXO_STATUS_ONE_WAY_CHAP)
        vexo_set_fixed_status(VEXO_STATUS_ADD_PERSIST_FAILED);
    return false;
}

// Needs a target under a LogicalHBA under a function group and an adapter group above it. Each
// dead Session is removed from the tree and its login made again; the sessions are then read back
// and, on Trelmont, dead boot sessions get a primary region 3 entry. 0 also when no Session is
// dead; 1 on any failure.
int VEXO_update_session_authentication(node *target)
{
    node *lhba = target ? target->parent : nullptr;
    node *function = lhba ? lhba->parent : nullptr;
    if (!target || !lhba || !function)
        return 1;
    int aw_port_number = get_port_number(target);
    unsigned int domainid = get_domain_id(target), phba_port = get_phba_port_number(target);
    node *adapter = adapter_group_of(target);
    if (!adapter)
        return 1;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get be_type\n", __func__);
        return 1;
    }
    char target_name[VEXO_VALUE_SIZE], eto[VEXO_VALUE_SIZE];
    if (!read_property_text(target, "TargetISCSIName", target_name) || !read_property_text(target, "ETO", eto))
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:be_port_number = %d domainid = %d phba_port = %d\n", __func__,
           aw_port_number, domainid, phba_port);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:eto_value = %s\n", __func__, eto);

    node *s = get_first_instance(target, "Session");
    if (!s) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:There are no session to update the authentication details.\n",
               __func__);
        // A target without Sessions gives 1, not 0.
        return 1;
    }
    bool renewed = false;
    for (node *next = nullptr; s; s = next) {
        next = next_group_instance(s); // the session may be deleted below
        if (!dead(s))
            continue;
        char boot[VEXO_VALUE_SIZE], isid[VEXO_VALUE_SIZE], initiator[VEXO_VALUE_SIZE];
        char address[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        read_property_text(s, "iSCSIBoot", boot);
        node *conn = get_first_instance(s, "Connection");
        if (!conn || !cached_value(s, "ISIDQualifier", isid) || !cached_value(s, "SessionInitiatorName", initiator) ||
            !cached_value(conn, "DestinationPortNumber", port) || !cached_value(conn, "DestinationIPAddress", address))
            return 1;
        char *end = nullptr;
        // The qualifier is hexadecimal text that must be read whole and lie in 0 to 0xFFFF: "1a2"
        // gives 418, while "10000" (65536) or "12g" gives 1.
        long qualifier = std::strtol(isid, &end, 16);
        if (end == isid || *end != '\0' || qualifier < 0 || qualifier > 0xFFFF)
            return 1;
        // A boot session's mark is cleared before its login is removed; a failure here returns
        // with earlier Sessions already replaced.
        if (strcasecmp(boot, "True") == 0 &&
            clear_dead_boot_session(__func__, s, aw_port_number, domainid, phba_port, family) != 0)
            return 1;
        vexo_boot_login login = {};
        std::snprintf(login.name, sizeof login.name, "%s", target_name);
        std::snprintf(login.ip, sizeof login.ip, "%s", address);
        std::snprintf(login.port, sizeof login.port, "%s", port);
        std::snprintf(login.initiator, sizeof login.initiator, "%s", initiator);
        login.qualifier = static_cast<int>(qualifier);
        // The Connection goes before the Session that holds it.
        delete_with_handle(conn);
        delete_with_handle(s);
        renewed = true;
        // Its removal's answer does not decide: the login is added again.
        const vexo_replacement r = {nullptr, strcasecmp(boot, "True") == 0 ? 1 : 0, std::atoi(eto), nullptr, true,
                                    false, VEXO_REPLACED_BY_RENEWAL};
        // A failure stops the loop; the dead Sessions after this one are not renewed.
        if (vexo_replace_boot_login(target, login, r) != 0)
            return 1;
    }
    // Nothing was replaced, so no refresh is needed.
    if (!renewed)
        return 0;

    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    std::memset(params, 0, sizeof params);
    // Only the refreshed nodes matter here: the read's status is not this
    // call's outcome.
    const VEXO_status_t before = vexo_last_status_code;
    // Reads the target's sessions again into the tree, so the Sessions walked below are the new
    // ones.
    get_all_sessions(lhba, aw_port_number, domainid, phba_port, target, nullptr, params);
    vexo_set_fixed_status(before);
    // Only Trelmont adapters keep boot target entries in iSCSI region 3.
    if (family != AW_TYPE_TRELMONT)
        return 0;
    for (s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        char boot[VEXO_VALUE_SIZE];
        if (!dead(s) || !read_property_text(s, "iSCSIBoot", boot) || strcasecmp(boot, "True") != 0)
            continue;
        // A Session that is still Closed or Login Failed after the refresh and carries the boot
        // mark gets a primary entry; a failure sets VEXO_STATUS_ADD_BOOT_TLV_FAILED.
        if (VEXO_add_boottarget_tlv(aw_port_number, domainid, phba_port, s, ISCSI_BOOT_PRIORITY_PRIMARY, 1) != 0) {
            vexo_set_fixed_status(VEXO_STATUS_ADD_BOOT_TLV_FAILED);
            return 1;
        }
    }
    return 0;
}

// Checks in order: mutual needs initiator name and secret, the target secret must be valid for
// every method, then the initiator secret for mutual, the two secrets must differ, and every
// stored field must be storable. One-way CHAP given initiator values only sets a notice and goes
// on.
VEXO_status_t do_ConfigureCHAP(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!params)
        return VEXO_STATUS_FAILURE;
    const char *method = params[P_METHOD];
    const char *iname = params[P_INAME];
    const char *isecret = params[P_ISECRET];
    const char *tname = params[P_TNAME];
    const char *tsecret = params[P_TSECRET];
    const bool mutual = strcasecmp(method, "Mutual Chap") == 0;
    const bool one_way = strcasecmp(method, "One-Way Chap") == 0;

    if (mutual && (iname[0] == '\0' || isecret[0] == '\0')) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:mutual CHAP needs the initiator name and secret.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_MUTUAL_CHAP);
        return VEXO_STATUS_FAILURE;
    }
    if (!secret_ok("TargetSecret", tsecret))
        return VEXO_STATUS_FAILURE;
    if (one_way && (iname[0] != '\0' || isecret[0] != '\0'))
        vexo_set_fixed_status(VEXO_STATUS_ONE_WAY_CHAP);
    if (mutual && !secret_ok("InitiatorSecret", isecret))
        return VEXO_STATUS_FAILURE;
    if (std::strcmp(isecret, tsecret) == 0) {
        vexo_set_fixed_status(VEXO_STATUS_SAME_CHAP_SECRET);
        return VEXO_STATUS_FAILURE;
    }
    if (!storable("TargetCHAPName", tname) || !storable("TargetSecret", tsecret) ||
        (mutual && (!storable("InitiatorCHAPName", iname) || !storable("InitiatorSecret", isecret))))
        return VEXO_STATUS_FAILURE;

    ChapOwner o;
    if (!find_owner(context, &o)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no owner for this Authentication group.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_FAILURE);
        return VEXO_STATUS_FAILURE;
    }
    // CHAP just configured is always used at login, never skipped.
    const char *level = params[P_LEVEL][0] != '\0' ? params[P_LEVEL] : "Required";

    // Every store runs even after an earlier one failed; rc collects failures by OR, and sessions
    // are renewed only when all six succeeded.
    int rc = store(o, "CHAPParam", level);
    rc |= store(o, "AuthenticationMethod", method);
    rc |= store(o, "TargetCHAPName", tname);
    rc |= store(o, "TargetSecret", tsecret);
    // Non-mutual methods store empty initiator values, dropping any given with one-way CHAP.
    rc |= store(o, "InitiatorCHAPName", mutual ? iname : "");
    rc |= store(o, "InitiatorSecret", mutual ? isecret : "");
    if (rc != 0) {
        fail_status();
        return VEXO_STATUS_FAILURE;
    }
    // The renewal sets its own failing status.
    if (!renew_sessions(o))
        return VEXO_STATUS_FAILURE;
    return VEXO_STATUS_SUCCESS;
}

// Sets all six cached values first, then writes all six to the owner's line, with "None" and
// "Prohibited" as method and level.
VEXO_status_t do_DeleteCHAP(node *context, node *, char (*)[VEXO_VALUE_SIZE])
{
    ChapOwner o;
    if (!find_owner(context, &o)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no owner for this Authentication group.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_FAILURE);
        return VEXO_STATUS_FAILURE;
    }
    static const char *const kCleared[][2] = {
        {"AuthenticationMethod", "None"}, {"InitiatorCHAPName", ""}, {"InitiatorSecret", ""},
        {"TargetCHAPName", ""},           {"TargetSecret", ""},      {"CHAPParam", "Prohibited"},
    };
    int rc = 0;
    for (const auto &c : kCleared)
        rc |= set_prop_val(o.auth, c[0], "%s", c[1]) == VEXO_STATUS_SUCCESS ? 0 : 1;
    for (const auto &c : kCleared)
        rc |= o.write(o.owner, o.options, o.auth, c[0], c[1]) != 0 ? 1 : 0;
    // Sessions are renewed even when a set or write failed; such a failure then decides the result
    // over the renewal's.
    bool renewed = renew_sessions(o);
    if (rc != 0) {
        fail_status();
        return VEXO_STATUS_FAILURE;
    }
    return renewed ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}
