/*
 * Turns the C client calls for the iSCSI side into actions and property writes on the management
 * library's node tree. Most operations find their group by name with child_group and find, fill
 * fixed-size text parameter slots with put_text, put_int and the address writers, then run the
 * action through run or run_named; single settings go through write_value instead. Slots are
 * cleared first, either to empty text or to the absent marker, so a slot left unfilled tells the
 * library that value was omitted. Library failures are folded into RM_STATUS codes, and a few
 * last-status codes are mapped to specific answers such as a duplicate entry or a failed login.
 */
#include "mal/mal_iscsi_ops.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::child_group;
using mal_ops::find;

namespace
{

// Last-status codes the operations translate.
const VEXO_status_t kTargetExists = VEXO_STATUS_DUPLICATE_TARGET_ENTRY;
const VEXO_status_t kPortalExists = VEXO_STATUS_DUPLICATE_STP;
const VEXO_status_t kAuthenticationFailed = VEXO_STATUS_AUTHENTICATION_FAILURE;
const VEXO_status_t kWrongChapSecret = VEXO_STATUS_AUTHORIZATION_FAILURE;
// MAL_TargetLogin maps this code to RM_STATUS_ERROR_LOGIN_BANDWIDTH.
const VEXO_status_t kLoginBandwidth = VEXO_STATUS_MIN_BW_GRT_THAN_MAX_BW;
const VEXO_status_t kBootSession = VEXO_STATUS_CANNOT_LOGOUT;

// CHAP secret lengths the adapter takes; longer texts are counted to 20.
const size_t kSecretMin = 12;
// secret_ok accepts a secret of 0 characters or of 12 through 16.
const size_t kSecretMax = 16;
// The bound strnlen uses on a secret, so a text of 25 characters counts as 20 and fails the
// 16-character maximum.
const size_t kSecretCount = 20;
// The most characters put_text copies from a secret into its slot; names are cut at kNameCopy.
const size_t kSecretCopy = 19;
const size_t kNameCopy = 255;

// Parameters and new-tag slots travel together to MAL_do_action_with_status; MAL_AddTarget reads
// new_tags[0] as the tag of the Target group it created.
struct Block {
    MAL_ActionParams params;
    node_tag_t new_tags[VEXO_MAX_NEW_TAGS];
};

// Zeroes the whole block; with all_absent, the first character of every slot becomes
// VEXO_PARAM_ABSENT, so any slot not overwritten goes to the library as omitted rather than as
// empty text.
void clear(Block *b, bool all_absent)
{
    std::memset(b, 0, sizeof *b);
    if (all_absent)
        for (auto &slot : b->params)
            slot[0] = static_cast<char>(VEXO_PARAM_ABSENT);
}

// A caller text bounded by its field, cut to `limit` characters.
void put_text(MAL_ActionParams params, int slot, const char *text, size_t field, size_t limit = VEXO_VALUE_SIZE - 1)
{
    // Bounding by the field reads an unterminated caller field only up to its declared size.
    // Example: a 300-byte name field holding 300 non-NUL bytes gives n = 300, which is then cut to
    // limit.
    size_t n = strnlen(text, field);
    if (n > limit)
        n = limit;
    // The precision copies exactly n characters, and snprintf terminates within the slot.
    std::snprintf(params[slot], VEXO_VALUE_SIZE, "%.*s", static_cast<int>(n), text);
}

void put_int(MAL_ActionParams params, int slot, int32_t value)
{
    std::snprintf(params[slot], VEXO_VALUE_SIZE, "%d", value);
}

void put_ipv4(MAL_ActionParams params, int slot, const uint8_t a[4])
{
    char text[16];
    mal_ops::ipv4_text(a, text);
    std::snprintf(params[slot], VEXO_VALUE_SIZE, "%s", text);
}

void put_ipv6(MAL_ActionParams params, int slot, const uint8_t a[16])
{
    char text[MAL_IPV6_STRING_SIZE];
    Ipv6AddressToString(a, text);
    std::snprintf(params[slot], VEXO_VALUE_SIZE, "%s", text);
}

bool empty(const char *field) { return field[0] == '\0'; }

// Equal without regard to case, the caller's text bounded by its field.
bool same(const char *field, size_t size, const char *word)
{
    size_t n = std::strlen(word);
    return strnlen(field, size) == n && strncasecmp(field, word, n) == 0;
}

// A property missing from the group returns find's status, and nothing is written.
RM_STATUS write_value(node_tag_t group, const char *name, const char *value, size_t size = MAL_VALUE_SIZE)
{
    node_tag_t tag;
    RM_STATUS r = find(group, name, MAL_NODE_PROPERTY, &tag);
    if (r != RM_STATUS_OK)
        return r;
    char text[MAL_VALUE_SIZE];
    // The local buffer is passed as slot 0 so the caller's text gets put_text's field bound and
    // cut; the stored length is that of the cut text.
    put_text(&text, 0, value, size);
    return MAL_set_property_val(group, tag, text, static_cast<int>(std::strlen(text)));
}

// Runs an action and reads its last status under one holding of the lock.
// Without pass-through a failure is 64 or 114; with it the library's own
// status. *code is -1 when the last status could not be read.
int32_t run(node_tag_t group, node_tag_t action, Block *b, bool pass_through, VEXO_status_t *code)
{
    char text[MAL_STATUS_TEXT_SIZE] = "";
    int32_t r = MAL_do_action_with_status(group, action, b->params, b->new_tags, code, text);
    // The last status is written to *code whatever the result, so callers inspect it even after
    // the result has been folded.
    if (!pass_through && r != RM_STATUS_OK && r != RM_STATUS_ERROR_ADAPTER_BUSY)
        r = RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    return r;
}

// When the caller does not want the last status, a local variable receives it. A missing action
// returns find's status unfolded.
int32_t run_named(node_tag_t group, const char *name, Block *b, VEXO_status_t *code = nullptr)
{
    node_tag_t action;
    RM_STATUS r = find(group, name, MAL_NODE_ACTION, &action);
    if (r != RM_STATUS_OK)
        return r;
    VEXO_status_t local;
    return run(group, action, b, false, code ? code : &local);
}

// Runs the named action of the child `group_name` of `parent` (of `parent`
// itself without a name) with empty parameters.
RM_STATUS run_plain(node_tag_t parent, const char *group_name, const char *name)
{
    // With no group name, the action is looked up on parent itself.
    node_tag_t group = parent;
    RM_STATUS r = group_name ? child_group(parent, group_name, &group) : RM_STATUS_OK;
    if (r != RM_STATUS_OK)
        return r;
    Block b;
    clear(&b, false);
    return static_cast<RM_STATUS>(run_named(group, name, &b));
}

// Runs `action` of the child `group_name` with slot 0 the instance number
// of the `base` member whose tag is `member`.
int32_t delete_member(node_tag_t parent, const char *group_name, const char *base, node_tag_t member,
                      const char *action)
{
    node_tag_t group;
    RM_STATUS r = child_group(parent, group_name, &group);
    if (r != RM_STATUS_OK)
        return r;
    // MAL_TagToInstance turns the member's tag into its instance number under base; the delete
    // action takes that number, not the tag.
    int instance = 0;
    if ((r = MAL_TagToInstance(group, base, member, &instance)) != RM_STATUS_OK)
        return r;
    Block b;
    clear(&b, false);
    put_int(b.params, 0, instance);
    return run_named(group, action, &b);
}

RM_STATUS write_login_options(node_tag_t owner, const char *group_name, const MAL_LoginOptions *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group;
    RM_STATUS r = child_group(owner, group_name, &group);
    if (r != RM_STATUS_OK)
        return r;
    const struct {
        const char *name;
        const char *value;
        size_t size;
    } options[] = {
        {"DataDigest", rec->DataDigest, sizeof rec->DataDigest},
        {"HeaderDigest", rec->HeaderDigest, sizeof rec->HeaderDigest},
        {"ImmediateData", rec->ImmediateData, sizeof rec->ImmediateData},
        {"InitialR2T", rec->InitialR2T, sizeof rec->InitialR2T},
    };
    // An empty option is skipped, so its property keeps its current value. Options written before
    // a failing one stay written.
    for (const auto &o : options) {
        if (empty(o.value))
            continue;
        node_tag_t tag;
        // Unlike write_value, a missing property answers RM_STATUS_ERROR_MANAGEMENT_LIBRARY rather
        // than find's own status.
        if ((r = find(group, o.name, MAL_NODE_PROPERTY, &tag)) != RM_STATUS_OK)
            return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
        char text[MAL_VALUE_SIZE];
        put_text(&text, 0, o.value, o.size);
        r = MAL_set_property_val(group, tag, text, static_cast<int>(std::strlen(text)));
        // InitialR2T is fixed by the adapter: its refusal is expected.
        if (r != RM_STATUS_OK && std::strcmp(o.name, "InitialR2T") != 0)
            return r;
    }
    return RM_STATUS_OK;
}

RM_STATUS change_authentication(node_tag_t owner, const char *group_name, const MAL_AuthenticationProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t options, auth;
    RM_STATUS r = child_group(owner, group_name, &options);
    if (r != RM_STATUS_OK || (r = child_group(options, "Authentication", &auth)) != RM_STATUS_OK)
        return r;
    // An empty method is refused before anything is sent. "None", matched case-insensitively,
    // removes CHAP. Any other text goes to MAL_ConfigureCHAP, which checks the method itself.
    if (empty(rec->AuthenticationMethod))
        return RM_STATUS_ERROR_INVALID_VALUE;
    if (same(rec->AuthenticationMethod, sizeof rec->AuthenticationMethod, "None"))
        return MAL_DeleteCHAP(auth);
    return MAL_ConfigureCHAP(auth, rec);
}

bool secret_ok(const char *secret)
{
    // Examples: 14 characters pass; 0 passes, and MAL_ConfigureCHAP then keeps the group's secret;
    // 11 fails.
    size_t n = strnlen(secret, kSecretCount);
    return n == 0 || (n >= kSecretMin && n <= kSecretMax);
}

// Slot 0 of the address-taking actions: the IPv6 text when the flag asks
// for it, else the IPv4 text. False when that address is not new.
bool put_address(MAL_ActionParams params, int slot, uint8_t flags, const uint8_t ipv4[4], const uint8_t ipv6[16])
{
    if (flags & MAL_ADDRESS_IPV6) {
        if (!isNewIpv6Address(ipv6))
            return false;
        put_ipv6(params, slot, ipv6);
    } else {
        if (!isNewIpAddress(ipv4))
            return false;
        put_ipv4(params, slot, ipv4);
    }
    return true;
}

// Maps a case-insensitive match to its canonical spelling ("secondary" becomes "Secondary"). Any
// other text, empty included, becomes "None".
const char *priority_of(const char *text, size_t size)
{
    if (same(text, size, "Primary"))
        return "Primary";
    if (same(text, size, "Secondary"))
        return "Secondary";
    return "None";
}

} // namespace

extern "C" {

RM_STATUS MAL_SetiSCSILogicalProperties(node_tag_t logical_hba, const MAL_iSCSILogicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t names;
    RM_STATUS r = child_group(logical_hba, "InitiatoriSCSIName", &names);
    if (r != RM_STATUS_OK)
        return r;
    // The alias is written even when empty. Only then is the name checked, so a failed alias write
    // leaves the name untouched.
    if ((r = write_value(names, "InitiatorAlias", rec->InitiatorAlias, sizeof rec->InitiatorAlias)) != RM_STATUS_OK)
        return r;
    // An empty name keeps the current one, after the alias has already been written.
    if (empty(rec->InitiatoriSCSIName))
        return RM_STATUS_OK;
    return write_value(names, "InitiatoriSCSIName", rec->InitiatoriSCSIName, sizeof rec->InitiatoriSCSIName);
}

RM_STATUS MAL_SetiSCSILoginOptions(node_tag_t logical_hba, const MAL_LoginOptions *rec)
{
    return write_login_options(logical_hba, "InitiatorLoginOptions", rec);
}

RM_STATUS MAL_SetiSCSIAuthOptions(node_tag_t logical_hba, const MAL_AuthenticationProperties *rec)
{
    return change_authentication(logical_hba, "InitiatorLoginOptions", rec);
}

int32_t MAL_Set_DiscoverBootTargetThruDHCP(node_tag_t logical_hba, int flag)
{
    node_tag_t discovery, tag;
    RM_STATUS r = child_group(logical_hba, "Discovery", &discovery);
    // find answers nonzero on failure, so the assignment inside the condition ends the call with
    // find's status.
    if (r != RM_STATUS_OK || (r = find(discovery, "DiscoverBootTargetThruDHCP", MAL_NODE_PROPERTY, &tag)))
        return r;
    // Any flag other than 1 disables.
    const char *value = flag == 1 ? "Enabled" : "Disabled";
    if (MAL_set_property_val(discovery, tag, value, static_cast<int>(std::strlen(value))) == RM_STATUS_OK)
        return RM_STATUS_OK;
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    // When even the last status cannot be read, the failure is reported as the library error.
    if (MAL_get_last_status(&code, text) != VEXO_STATUS_SUCCESS)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // A failed write that left no failure behind is still a failure.
    if (code == VEXO_STATUS_SUCCESS)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    return code;
}

RM_STATUS MAL_ConfigureCHAP(node_tag_t authentication, const MAL_AuthenticationProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const size_t method_size = sizeof rec->AuthenticationMethod;
    // One-Way CHAP checks only the target secret and Mutual CHAP checks both. Any other method,
    // None included, is refused before the group is read.
    if (same(rec->AuthenticationMethod, method_size, "One-Way CHAP")) {
        if (!secret_ok(rec->TargetSecret))
            return RM_STATUS_ERROR_INVALID_VALUE;
    } else if (same(rec->AuthenticationMethod, method_size, "Mutual CHAP")) {
        if (!secret_ok(rec->TargetSecret) || !secret_ok(rec->InitiatorSecret))
            return RM_STATUS_ERROR_INVALID_VALUE;
    } else {
        return RM_STATUS_ERROR_INVALID_VALUE;
    }

    Block b;
    // All slots start absent, so a field empty both in the group and in rec is sent as omitted.
    clear(&b, true);
    MAL_AuthenticationProperties current;
    std::memset(&current, 0, sizeof current);
    // The current values of the group are read so that they can fill fields the caller left empty.
    RM_STATUS r = MAL_GetGroup_Authentication(authentication, &current);
    if (r != RM_STATUS_OK)
        return r;
    // The group's values first, then the caller's over them: a value left
    // empty keeps what the group has.
    for (const MAL_AuthenticationProperties *from : {static_cast<const MAL_AuthenticationProperties *>(&current), rec}) {
        const struct {
            const char *value;
            size_t size, limit;
        } slots[] = {
            {from->AuthenticationMethod, sizeof from->AuthenticationMethod, kNameCopy},
            {from->InitiatorCHAPName, sizeof from->InitiatorCHAPName, kNameCopy},
            {from->InitiatorSecret, sizeof from->InitiatorSecret, kSecretCopy},
            {from->TargetCHAPName, sizeof from->TargetCHAPName, kNameCopy},
            {from->TargetSecret, sizeof from->TargetSecret, kSecretCopy},
        };
        // Slot order: 0 method, 1 initiator name, 2 initiator secret, 3 target name, 4 target
        // secret. Example: the group has target name "t1" and rec's is empty, so slot 3 stays
        // "t1"; a non-empty rec value replaces it.
        for (int i = 0; i < 5; ++i)
            if (!empty(slots[i].value))
                put_text(b.params, i, slots[i].value, slots[i].size, slots[i].limit);
    }
    // Slot 5 is always "Required"; the field bound is sizeof "Required", 9.
    put_text(b.params, 5, "Required", sizeof "Required");
    return static_cast<RM_STATUS>(run_named(authentication, "ConfigureCHAP", &b));
}

RM_STATUS MAL_DeleteCHAP(node_tag_t authentication)
{
    Block b;
    clear(&b, false);
    // Only slot 0 is marked absent; every other slot goes as empty text.
    b.params[0][0] = static_cast<char>(VEXO_PARAM_ABSENT);
    return static_cast<RM_STATUS>(run_named(authentication, "DeleteCHAP", &b));
}

RM_STATUS MAL_AddSendTargetPortal(node_tag_t logical_hba, const MAL_PortalEntry *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t discovery, action;
    RM_STATUS r = child_group(logical_hba, "Discovery", &discovery);
    if (r != RM_STATUS_OK || (r = find(discovery, "AddSendTargetPortal", MAL_NODE_ACTION, &action)))
        return r;
    Block b;
    clear(&b, false);
    // The action is looked up before the input is checked, so a missing action answers first. A
    // port of -1 (not given) is refused, and so is an address that is not new for the chosen
    // family.
    if (!put_address(b.params, 0, rec->AddressFlags, rec->IPAddress, rec->IPv6Address) || rec->PortNumber == -1)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    put_int(b.params, 1, rec->PortNumber);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    int32_t result = run(discovery, action, &b, false, &code);
    // run folds failures into 114, so a duplicate is recognised from the last status, not from the
    // result.
    if (result != RM_STATUS_OK && code == kPortalExists)
        return RM_STATUS_ERROR_DUPLICATE_ENTRY;
    return static_cast<RM_STATUS>(result);
}

RM_STATUS MAL_DelSendTargetPortal(node_tag_t logical_hba, node_tag_t portal)
{
    return static_cast<RM_STATUS>(
        delete_member(logical_hba, "Discovery", "SendTargetPortal", portal, "DeleteSendTargetPortal"));
}

RM_STATUS MAL_SetSendTargetPortalLoginOptions(node_tag_t portal, const MAL_LoginOptions *rec)
{
    return write_login_options(portal, "SendTargetPortalLoginOptions", rec);
}

RM_STATUS MAL_SetSendTargetPortalAuthOptions(node_tag_t portal, const MAL_AuthenticationProperties *rec)
{
    return change_authentication(portal, "SendTargetPortalLoginOptions", rec);
}

RM_STATUS MAL_DiscoverTargets(node_tag_t portal)
{
    return run_plain(portal, nullptr, "DiscoverTargets");
}

RM_STATUS MAL_RefreshTargets(node_tag_t logical_hba)
{
    return run_plain(logical_hba, "Discovery", "RefreshAvailableTargets");
}

int32_t MAL_AddTarget(node_tag_t logical_hba, MAL_TargetEntry *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Cleared first so that every failing path leaves Tag 0.
    rec->Tag = 0;
    node_tag_t action;
    RM_STATUS r = find(logical_hba, "AddTarget", MAL_NODE_ACTION, &action);
    if (r != RM_STATUS_OK)
        return r;
    Block b;
    clear(&b, false);
    if (empty(rec->TargetName))
        return RM_STATUS_ERROR_INVALID_VALUE;
    put_text(b.params, 0, rec->TargetName, sizeof rec->TargetName);
    // Port 0 is refused here, unlike the -1 MAL_AddSendTargetPortal refuses. Slot 0 already holds
    // the name when this check fails, but nothing is sent.
    if (!put_address(b.params, 1, rec->AddressFlags, rec->IPAddress, rec->IPv6Address) || rec->PortNumber == 0)
        return RM_STATUS_ERROR_INVALID_VALUE;
    put_int(b.params, 2, rec->PortNumber);
    // Field bound 6 is sizeof "False".
    put_text(b.params, 3, rec->BootTarget ? "True" : "False", 6);
    // Field bound 10 is sizeof "Secondary", the longer of the spellings priority_of returns.
    put_text(b.params, 4, priority_of(rec->BootTargetPriority, sizeof rec->BootTargetPriority), 10);

    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    // With pass-through the library's own failure status comes back unfolded.
    int32_t result = run(logical_hba, action, &b, true, &code);
    // Tag is set only when the action succeeds and reports a positive new tag. Success without one
    // falls to the last line and answers OK, unless the last status is a duplicate target.
    if (result == RM_STATUS_OK && b.new_tags[0] > 0) {
        rec->Tag = static_cast<uint32_t>(b.new_tags[0]);
        return RM_STATUS_OK;
    }
    return code == kTargetExists ? RM_STATUS_ERROR_DUPLICATE_ENTRY : result;
}

int32_t MAL_DelTarget(node_tag_t logical_hba, node_tag_t target)
{
    int instance = 0;
    RM_STATUS r = MAL_TagToInstance(logical_hba, "Target", target, &instance);
    if (r != RM_STATUS_OK)
        return r;
    node_tag_t action;
    if ((r = find(logical_hba, "DeleteTarget", MAL_NODE_ACTION, &action)) != RM_STATUS_OK)
        return r;
    Block b;
    clear(&b, false);
    put_int(b.params, 0, instance);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    // The library is called directly, not through run, so its failure result is returned unfolded.
    int32_t result = MAL_do_action_with_status(logical_hba, action, b.params, b.new_tags, &code, text);
    if (result != RM_STATUS_OK)
        return result;
    // -1 means the last status could not be read. Any other code, success included, is returned as
    // the answer.
    if (code == static_cast<VEXO_status_t>(-1))
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    return code;
}

RM_STATUS MAL_SetTargetProperties(node_tag_t target, int eto)
{
    char text[16];
    // 16 characters hold any 32-bit int in decimal, at most 11 characters as "-2147483648".
    std::snprintf(text, sizeof text, "%d", eto);
    return write_value(target, "ETO", text, sizeof text);
}

RM_STATUS MAL_SetTargetLoginOptions(node_tag_t target, const MAL_LoginOptions *rec)
{
    return write_login_options(target, "TargetLoginOptions", rec);
}

RM_STATUS MAL_SetTargetAuthOptions(node_tag_t target, const MAL_AuthenticationProperties *rec)
{
    return change_authentication(target, "TargetLoginOptions", rec);
}

RM_STATUS MAL_TargetLogin(node_tag_t target, const MAL_TargetLoginParams *params, const MAL_TargetEntry *entry)
{
    if (!params || !entry)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    Block b;
    // All slots start absent, so every input left out below reaches the library as omitted.
    clear(&b, true);
    // The IPv6 address is written without the newness check applied to the IPv4 branch.
    if (params->AddressFlags & MAL_ADDRESS_IPV6)
        put_ipv6(b.params, 0, params->IPv6Address);
    else if (isNewIpAddress(params->IPAddress))
        put_ipv4(b.params, 0, params->IPAddress); // else the library picks the portal
    // A port of -1, an empty initiator name or an ISID qualifier of -1 leaves its slot absent.
    if (params->PortNumber != -1)
        put_int(b.params, 1, params->PortNumber);
    if (!empty(params->SessionInitiatorName))
        put_text(b.params, 2, params->SessionInitiatorName, sizeof params->SessionInitiatorName);
    if (params->ISIDQualifier != -1)
        put_int(b.params, 3, params->ISIDQualifier);
    put_text(b.params, 4, entry->BootTarget ? "True" : "False", 6);
    put_text(b.params, 5, priority_of(entry->BootTargetPriority, sizeof entry->BootTargetPriority), 10);

    node_tag_t action;
    // The action lookup comes after the slots are filled; a missing Login action answers find's
    // status.
    RM_STATUS r = find(target, "Login", MAL_NODE_ACTION, &action);
    if (r != RM_STATUS_OK)
        return r;
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    // Every failure that is not an authentication or bandwidth status, busy included, answers
    // RM_STATUS_ERROR_LOGIN_FAILED.
    if (run(target, action, &b, true, &code) == RM_STATUS_OK)
        return RM_STATUS_OK;
    if (code == kAuthenticationFailed || code == kWrongChapSecret)
        return RM_STATUS_ERROR_LOGIN_AUTHENTICATION;
    if (code == kLoginBandwidth)
        return RM_STATUS_ERROR_LOGIN_BANDWIDTH;
    return RM_STATUS_ERROR_LOGIN_FAILED;
}

RM_STATUS MAL_TargetLogout(node_tag_t target, node_tag_t session)
{
    int instance = 0;
    RM_STATUS r = MAL_TagToInstance(target, "Session", session, &instance);
    if (r != RM_STATUS_OK)
        return r;
    Block b;
    clear(&b, false);
    put_int(b.params, 0, instance);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    // The last status is requested so that a refused logout of a boot session can answer 126
    // rather than the folded failure.
    int32_t result = run_named(target, "Logout", &b, &code);
    if (result != RM_STATUS_OK && code == kBootSession)
        return static_cast<RM_STATUS>(MAL_STATUS_BOOT_SESSION_ACTIVE);
    return static_cast<RM_STATUS>(result);
}

RM_STATUS MAL_RescanLuns(node_tag_t target)
{
    return run_plain(target, nullptr, "RescanLUNs");
}

RM_STATUS MAL_AddTargetPortalToTarget(node_tag_t target, const MAL_TargetPortalProperties *portal)
{
    if (!portal)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t action;
    RM_STATUS r = find(target, "AddTargetPortal", MAL_NODE_ACTION, &action);
    if (r != RM_STATUS_OK)
        return r;
    if (portal->TargetPortNumber == 0)
        return RM_STATUS_ERROR_INVALID_VALUE;
    // This operation fills its slots through the mal_ops helpers instead of a Block; no newness
    // check is made on either address.
    MAL_ActionParams params;
    mal_ops::clear(params);
    if (portal->AddressFlags & MAL_ADDRESS_IPV6)
        put_ipv6(params, 0, portal->TargetIPAddress.ipv6);
    else
        put_ipv4(params, 0, portal->TargetIPAddress.ipv4);
    put_int(params, 1, portal->TargetPortNumber);
    int32_t result = mal_ops::run(target, action, params, 0);
    if (result == RM_STATUS_OK)
        return RM_STATUS_OK;
    // The duplicate is recognised from the last status mal_ops records for the failed run.
    if (mal_ops::last_code() == VEXO_STATUS_PORTAL_FOUND)
        return RM_STATUS_ERROR_DUPLICATE_ENTRY;
    return static_cast<RM_STATUS>(result);
}

int32_t MAL_ConfigureBootTarget(node_tag_t session, const MAL_BootTargetSetting *setting)
{
    if (!setting)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t action;
    RM_STATUS r = find(session, "ConfigureBootTarget", MAL_NODE_ACTION, &action);
    if (r != RM_STATUS_OK)
        return r;
    MAL_ActionParams params;
    mal_ops::clear(params);
    mal_ops::put_text(params, 0, setting->BootSession ? "True" : "False");
    // A named priority goes as the caller wrote it.
    const char *priority = setting->BootTargetPriority;
    const size_t size = sizeof setting->BootTargetPriority;
    // A matched priority is sent as the caller spelled it, bounded by its field: "primary" goes as
    // "primary", unlike priority_of's canonical form. Any other text goes as "None".
    if (same(priority, size, "Primary") || same(priority, size, "Secondary"))
        put_text(params, 1, priority, size);
    else
        mal_ops::put_text(params, 1, "None");
    int32_t result = mal_ops::run(session, action, params, 1);
    if (result == RM_STATUS_OK)
        return RM_STATUS_OK;
    return mal_ops::passed_status(result, mal_ops::last_code());
}

RM_STATUS MAL_Set_BootLUN(node_tag_t lun, int32_t flag)
{
    if (flag != 1 && flag != 0)
        return RM_STATUS_ERROR_INVALID_VALUE;
    // String literals are written under write_value's default MAL_VALUE_SIZE field bound.
    return write_value(lun, "BootLUN", flag == 1 ? "True" : "False");
}

RM_STATUS MAL_SetSession_iSCSIBoot(node_tag_t session, int32_t flag)
{
    if (flag != 1 && flag != 0)
        return RM_STATUS_ERROR_INVALID_VALUE;
    // The session property takes lowercase "true"/"false", unlike BootLUN's "True"/"False".
    return write_value(session, "iSCSIBoot", flag == 1 ? "true" : "false");
}

RM_STATUS MAL_SetiSNSState(node_tag_t iscsi, int flag)
{
    node_tag_t isns;
    RM_STATUS r = child_group(iscsi, "iSNS", &isns);
    if (r != RM_STATUS_OK)
        return r;
    // The flag is checked after the group lookup, so a missing iSNS group answers before a bad
    // flag does.
    if (flag != 0 && flag != 1)
        return RM_STATUS_ERROR_INVALID_VALUE;
    return write_value(isns, "iSNSEnabled", flag ? "yes" : "no");
}

RM_STATUS MAL_AddiSNSServer(node_tag_t iscsi, const MAL_iSNSServer *server)
{
    if (!server)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t isns, action;
    RM_STATUS r = child_group(iscsi, "iSNS", &isns);
    if (r != RM_STATUS_OK || (r = find(isns, "ConfigureiSNSServer", MAL_NODE_ACTION, &action)))
        return r;
    // The server is accepted when either address is new, but AddressFlags alone decides which one
    // is sent, so an IPv4 request may pass on a new IPv6 address. A port of -1 is refused.
    if ((!isNewIpAddress(server->IPAddress) && !isNewIpv6Address(server->IPv6Address.address)) ||
        server->PortNumber == -1)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    Block b;
    clear(&b, false);
    if (server->AddressFlags & MAL_ADDRESS_IPV6)
        put_ipv6(b.params, 0, server->IPv6Address.address);
    else
        put_ipv4(b.params, 0, server->IPAddress);
    put_int(b.params, 1, server->PortNumber);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    // The last status is not inspected; any failure other than busy answers 114.
    return static_cast<RM_STATUS>(run(isns, action, &b, false, &code));
}

RM_STATUS MAL_DeleteiSNSServer(node_tag_t iscsi, node_tag_t server)
{
    return static_cast<RM_STATUS>(delete_member(iscsi, "iSNS", "iSNSServer", server, "DeleteiSNSServer"));
}

RM_STATUS MAL_DiscoveriSNSServers(node_tag_t iscsi)
{
    return run_plain(iscsi, "iSNS", "DiscoveryiSNSThruDHCP");
}

RM_STATUS MAL_SetiSCSIPhysicalProperties(node_tag_t iscsi, const int32_t *bios_enable)
{
    if (!bios_enable)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Only 1 and 0 reach the write; 1 writes "yes" and 0 writes "no".
    if (*bios_enable != 1 && *bios_enable != 0)
        return RM_STATUS_ERROR_INVALID_VALUE;
    return write_value(iscsi, "iSCSIBIOSEnable", *bios_enable == 1 ? "yes" : "no");
}

RM_STATUS MAL_SetiSCSI_MPIO(node_tag_t iscsi, uint8_t enable)
{
    // Any value of the byte other than 1 and 0 is refused without writing.
    if (enable != 1 && enable != 0)
        return RM_STATUS_ERROR_INVALID_VALUE;
    return write_value(iscsi, "MPIOEnabled", enable == 1 ? "True" : "False");
}

RM_STATUS MAL_EraseConfiguration(node_tag_t iscsi)
{
    MAL_ActionParams params;
    mal_ops::clear(params);
    // Slot 0 is marked as left out before the action runs; the other slots stay empty text.
    mal_ops::leave_out(params, 0);
    return static_cast<RM_STATUS>(mal_ops::run_named(iscsi, "EraseConfiguration", params, 0));
}

} // extern "C"
