/*
 * Keeps a LogicalHBA's tree of iSCSI Targets, TargetPortals and SendTargetPortals in step with two
 * line-based files: the saved targets file and the send-target portals file. Writers build one
 * target-portal line from login options read out of the tree and append it. Readers walk the files
 * through vexo_walk_lines_if_any with a per-line lambda that returns false to stop early. Sync
 * functions gather everything first, then delete nodes that have no line, and builders add nodes
 * for lines the tree lacks through the groups' add actions. Lines of one LogicalHBA are picked out
 * by its three-field key through vexo_same_lhba_key, and portals are compared by value through
 * vexo_same_portal.
 */
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Field positions within a saved targets line; fields 0 to 2 hold the LogicalHBA key. The ISID
// field is empty on a target-portal line and holds the qualifier on a persistent-login line.
#define TGT_NAME_FIELD 3
#define TGT_IP_FIELD 4
#define TGT_PORT_FIELD 5
#define TGT_ISID_FIELD 6
#define TGT_INITIATOR_FIELD 7
#define TGT_VALUES_FIELD 8 // first of the nine login values of a target's line
// The type sits inside the run of login values: values 0 to 8 fill fields 8 to 16, the type takes
// field 17, and values 9 to 11 fill fields 18 to 20, as append_portal_line lays them out.
#define TGT_TYPE_FIELD 17
// Field positions within a send-target portals line, whose fields 0 to 2 also hold the key; its
// twelve values follow kLineValues order with no gap.
#define STP_IP_FIELD 3
#define STP_PORT_FIELD 4
#define STP_MAC_FIELD 5
#define STP_VALUES_FIELD 6 // first of the twelve login values of a portal's line
// The type is a list value of at most this many characters.
#define TGT_TYPE_LEN 34

// The values a saved target's line takes, in its order, and the group of
// each (0 the login-option group, 1 its Authentication group).
const struct {
    const char *name;
    int auth;
} kLineValues[] = {
    {"InitialR2T", 0},        {"ImmediateData", 0},     {"HeaderDigest", 0},   {"DataDigest", 0},
    {"AuthenticationMethod", 1}, {"InitiatorCHAPName", 1}, {"InitiatorSecret", 1}, {"TargetCHAPName", 1},
    {"TargetSecret", 1},      {"CHAPParam", 1},         {"HeaderParam", 0},    {"DataParam", 0},
};
// Must equal the number of kLineValues entries, since every loop over the values and every values
// buffer is sized by it.
#define LINE_VALUE_COUNT 12

// Equality with letter case ignored; used for target names and types.
bool same(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

// 1 when a line of this LogicalHBA names the same target and portal,
// whatever its ISID qualifier; 0 when none does, -1 when the file cannot be
// read.
int portal_saved(const char (*key)[VEXO_FIELD_SIZE], const char *name, const char *ip, const char *port)
{
    bool found = false;
    // Each line overwrites found, so the walk must stop at the first match; returning !found does
    // that, and found is left true only when a line matched.
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        found = vexo_same_lhba_key(f, key) && strcasecmp(f[TGT_NAME_FIELD], name) == 0 &&
                vexo_same_portal(f[TGT_IP_FIELD], f[TGT_PORT_FIELD], ip, port);
        return !found;
    };
    // The ISID field is never compared, so a persistent-login line for the same portal also counts
    // as saved.
    if (vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, key, nullptr, each) != 0)
        return -1;
    return found ? 1 : 0;
}

// The send-target portal of the Discovery group whose IPAddress is `ip`;
// null when none matches. false when the group or its first portal is missing.
bool discovering_portal(node *lhba, const char *ip, node **portal)
{
    *portal = nullptr;
    node *discovery = child_group(lhba, "Discovery");
    node *p = discovery ? get_first_instance(discovery, "SendTargetPortal") : nullptr;
    if (!p)
        return false;
    // Stops at a null link, at a node that is not an instance, or at an instance numbered -1.
    for (; p && vexo_is_instance(p) && p->u.grp->multi_instance->instance != -1;
         p = p->u.grp->multi_instance->next_instance) {
        char v[VEXO_VALUE_SIZE];
        if (read_value(p, "IPAddress", v) && vexo_same_portal_value(VEXO_PORTAL_ADDRESS, v, ip)) {
            *portal = p;
            break;
        }
    }
    // True even when no portal has that address: *portal then stays null, and the caller falls
    // back to the initiator's options.
    return true;
}

} // namespace

namespace
{

// What a new target-portal line needs before its values: the LogicalHBA's
// key, and unless the portal is saved already (*saved then true), the
// initiator name and the target's type. 0, or 1 when one cannot be read.
int portal_line_start(node *lhba, node *target, const char *name, const char *ip, const char *port,
                      char (*key)[VEXO_FIELD_SIZE], bool *saved, char *ini_name, char *type)
{
    *saved = false;
    // Fills the three key fields of the LogicalHBA above the target, used both to search and to
    // write the line.
    if (vexo_lhba_instance_key(target, key) != 0)
        return 1;
    // A line that cannot be looked for is not added again.
    const int found = portal_saved(key, name, ip, port);
    if (found < 0)
        return 1;
    if (found > 0) {
        *saved = true;
        return 0;
    }
    // The type comes from the saved files: a read that fails writes no
    // line, rather than one with an empty value.
    return read_value(child_group(lhba, "InitiatoriSCSIName"), "InitiatoriSCSIName", ini_name) &&
                   read_option(target, "TargetType", type) == VEXO_STATUS_SUCCESS
               ? 0
               : 1;
}

// Appends the target-portal line of the portal (name, IP address, port)
// with the twelve values the group `from` and its Authentication group
// read. 0, or 1 when a group is missing, a value cannot be read or stored,
// or the line cannot be appended.
int append_portal_line(const char (*key)[VEXO_FIELD_SIZE], const char *name, const char *ip, const char *port,
                       const char *ini_name, const char *type, node *from, const char *tgt_persistent,
                       char (*values)[VEXO_VALUE_SIZE])
{
    // from is a send-target portal's options group, the LogicalHBA's initiator group or a target's
    // group; its Authentication child supplies values 4 to 9.
    node *from_auth = child_group(from, "Authentication");
    if (!from || !from_auth)
        return 1;
    // Every value is read before anything is written, so one unreadable option leaves the file
    // untouched.
    for (int i = 0; i < LINE_VALUE_COUNT; ++i)
        if (read_option(kLineValues[i].auth ? from_auth : from, kLineValues[i].name, values[i]) !=
            VEXO_STATUS_SUCCESS)
            return 1;

    // Field 6, the ISID qualifier, is left empty, which marks a target-portal line that
    // vexo_boot_login_from_fields rejects; a null tgt_persistent becomes an empty last field.
    const char *fields[VEXO_SAVETGT_FIELDS] = {
        key[0],    key[1],    key[2],    name,      ip,        port,      "",        ini_name,
        values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
        values[8], type,      values[9], values[10], values[11], tgt_persistent ? tgt_persistent : ""};
    // A target whose line is not saved vanishes at the next start: the
    // caller must learn of it.
    for (const char *f : fields)
        if (!vexo_field_storable(f)) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a value cannot be saved.\n", __func__);
            // The return value only says 1, so the fixed status tells the caller that a value was
            // the cause.
            vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
            return 1;
        }
    // The append stores why it failed as the last status.
    if (vexo_append_persistence_line(VEXO_SAVED_TARGETS_FILE, fields, VEXO_SAVETGT_FIELDS) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the target's line was not saved.\n", __func__);
        return 1;
    }
    return 0;
}

} // namespace

extern "C" int VEXO_add_target_into_file(node *lhba_node, node *target_node, const char *target_name,
                                         const char *ipaddress, const char *port_num, node *stp,
                                         const char *tgt_persistent)
{
    if (!lhba_node || !target_node || !target_name || !ipaddress || !port_num)
        return 1;
    char key[3][VEXO_FIELD_SIZE], ini_name[VEXO_VALUE_SIZE], type[VEXO_VALUE_SIZE];
    bool saved = false;
    // When a line for this name and portal exists, saved is true: the function answers 0 and
    // changes neither the file nor the target's options.
    if (portal_line_start(lhba_node, target_node, target_name, ipaddress, port_num, key, &saved, ini_name, type) !=
            0 ||
        saved)
        return saved ? 0 : 1;
    // The type was read in portal_line_start; "discovered" as well as "Discovered" matches.
    bool discovered = strcasecmp(type, "Discovered") == 0;
    node *portal = stp;
    // For a Discovered target without stp, the Discovery group is searched. A group with no portal
    // fails the call, while a group whose portals all have other addresses leaves portal null, and
    // the initiator's options are used.
    if (discovered && !portal && !discovering_portal(lhba_node, ipaddress, &portal)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no send-target portal.\n", __func__);
        return 1;
    }
    // Only a Discovered target with a portal takes that portal's options. A Static target takes
    // the LogicalHBA's InitiatorLoginOptions even when stp is given.
    node *from = portal && discovered ? child_group(portal, "SendTargetPortalLoginOptions")
                                      : child_group(lhba_node, "InitiatorLoginOptions");
    char values[LINE_VALUE_COUNT][VEXO_VALUE_SIZE];
    if (append_portal_line(key, target_name, ipaddress, port_num, ini_name, type, from, tgt_persistent, values) != 0)
        return 1;

    // The copy into the target comes after the append, so a line that fails to save leaves the
    // target's options as they were.
    node *to = child_group(target_node, "TargetLoginOptions");
    node *to_auth = child_group(to, "Authentication");
    if (!to || !to_auth)
        return 1;
    for (int i = 0; i < LINE_VALUE_COUNT; ++i)
        set_prop_val(kLineValues[i].auth ? to_auth : to, kLineValues[i].name, "%s", values[i]);
    return 0;
}

// Starts as VEXO_add_target_into_file does, but reads the target's own TargetLoginOptions and
// copies nothing back, since the target already holds those values.
int vexo_add_portal_into_file(node *lhba, node *target, const char *name, const char *ip, const char *port,
                              const char *tgt_persistent)
{
    if (!lhba || !target || !name || !ip || !port)
        return 1;
    char key[3][VEXO_FIELD_SIZE], ini_name[VEXO_VALUE_SIZE], type[VEXO_VALUE_SIZE];
    bool saved = false;
    if (portal_line_start(lhba, target, name, ip, port, key, &saved, ini_name, type) != 0 || saved)
        return saved ? 0 : 1;
    char values[LINE_VALUE_COUNT][VEXO_VALUE_SIZE];
    return append_portal_line(key, name, ip, port, ini_name, type, child_group(target, "TargetLoginOptions"),
                              tgt_persistent, values);
}

// Only a line with a qualifier in field 6 is a persistent login; the target-portal lines
// append_portal_line writes are rejected here.
bool vexo_boot_login_from_fields(const char (*f)[VEXO_FIELD_SIZE], vexo_boot_login *out)
{
    if (!f || !out || f[TGT_ISID_FIELD][0] == '\0')
        return false;
    char *end = nullptr;
    // Base 10, and end must reach the terminator: "12" gives 12, while "12a" fails. strtol also
    // skips leading blanks and takes a sign, so " +5" gives 5.
    const long q = std::strtol(f[TGT_ISID_FIELD], &end, 10);
    if (*end != '\0' || q < 0 || q > 0xFFFF)
        return false;
    // The output arrays are VEXO_FIELD_SIZE like the fields, so each whole field is copied with
    // its terminator.
    std::memcpy(out->name, f[TGT_NAME_FIELD], sizeof out->name);
    std::memcpy(out->ip, f[TGT_IP_FIELD], sizeof out->ip);
    std::memcpy(out->port, f[TGT_PORT_FIELD], sizeof out->port);
    out->qualifier = static_cast<int>(q);
    std::memcpy(out->initiator, f[TGT_INITIATOR_FIELD], sizeof out->initiator);
    return true;
}

bool vexo_record_login_from_fields(const char (*f)[VEXO_FIELD_SIZE], vexo_boot_login *out)
{
    if (!f || !out)
        return false;
    // Fields 3 to 6 in turn: name, IP address, port and qualifier must all be non-empty.
    for (int i = TGT_NAME_FIELD; i <= TGT_ISID_FIELD; ++i)
        if (f[i][0] == '\0')
            return false;
    long q = 0;
    for (const char *p = f[TGT_ISID_FIELD]; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // Checked after every digit, so q never exceeds 655359 and cannot overflow: "65535"
        // passes, and "65536" fails at its last digit.
        q = q * 10 + (*p - '0');
        if (q > 0xFFFF)
            return false;
    }
    // Zeroed first so initiator comes out as an empty string.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->name, f[TGT_NAME_FIELD], sizeof out->name);
    std::memcpy(out->ip, f[TGT_IP_FIELD], sizeof out->ip);
    std::memcpy(out->port, f[TGT_PORT_FIELD], sizeof out->port);
    out->qualifier = static_cast<int>(q);
    return true;
}

int vexo_saved_boot_logins(node *n, const char *name, const char *ip, const char *port,
                           std::vector<vexo_boot_login> *out)
{
    char key[3][VEXO_FIELD_SIZE];
    // A portal needs both parts: an ip without a port is rejected, while a null ip drops the
    // portal filter.
    if (!name || !out || (ip && !port) || vexo_lhba_instance_key(n, key) != 0)
        return 1;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        vexo_boot_login l;
        if (vexo_same_lhba_key(f, key) && same(f[TGT_NAME_FIELD], name) &&
            (!ip || vexo_same_portal(f[TGT_IP_FIELD], f[TGT_PORT_FIELD], ip, port)) &&
            vexo_boot_login_from_fields(f, &l))
            out->push_back(l);
        // True for every line, so the whole file is scanned and all matches are kept in file
        // order; target-portal lines fail vexo_boot_login_from_fields and are skipped.
        return true;
    };
    // A missing file holds no logins.
    return vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, key, nullptr, each) == 0 ? 0 : 1;
}

// Looks up by name only: the first line of the LogicalHBA with that TargetISCSIName, whatever its
// portal, supplies the type.
int get_target_type(node *target)
{
    char key[3][VEXO_FIELD_SIZE], name[VEXO_VALUE_SIZE];
    if (!target || vexo_lhba_instance_key(target, key) != 0 || !read_value(target, "TargetISCSIName", name))
        return 1;
    char type[TGT_TYPE_LEN + 1] = "";
    bool found = false;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (!vexo_same_lhba_key(f, key) || strcasecmp(f[TGT_NAME_FIELD], name) != 0)
            return true;
        // Cuts the type to TGT_TYPE_LEN characters so it fits the local buffer.
        std::snprintf(type, sizeof type, "%.*s", TGT_TYPE_LEN, f[TGT_TYPE_FIELD]);
        found = true;
        return false;
    };
    if (vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, key, nullptr, each) != 0)
        return 1;
    // With no matching line, TargetType keeps its value and the call still answers 0.
    if (found)
        set_prop_val(target, "TargetType", "%s", type);
    return 0;
}

VEXO_status_t handle_target_type(node *property, char *value, int type)
{
    // type 0 is the get; any other type is accepted and changes nothing.
    if (type != 0)
        return VEXO_STATUS_SUCCESS;
    // The property's parent is the Target; its TargetType is refreshed from the file before
    // answer_cached answers with it.
    if (!property || get_target_type(property->parent) != 0)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

extern "C" int VEXO_check_for_duplicate_tgt(node *be, node *iscsi_phba, node *lhba, const char *target_name,
                                            const char *ipaddress, const char *portnum, int file_type, int isid)
{
    // Bad arguments answer 0, as if there were no duplicate, rather than -1. This covers a file
    // type other than 0 or 1, and a target-file check without a name.
    if (!be || !iscsi_phba || !lhba || !ipaddress || !portnum || (file_type == 0 && !target_name) ||
        (file_type != 0 && file_type != 1))
        return 0;
    // The LogicalHBA is below the function and the adapter given.
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return -1;
    // isid as plain decimal text, compared byte for byte with field 6: isid 7 matches "7" but not
    // "07".
    char qualifier[16];
    std::snprintf(qualifier, sizeof qualifier, "%d", isid);
    bool found = false;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (!vexo_same_lhba_key(f, key))
            return true;
        // The portals file is matched by address and port alone; target_name and isid play no
        // part.
        if (file_type == 1)
            found = vexo_same_portal(f[STP_IP_FIELD], f[STP_PORT_FIELD], ipaddress, portnum);
        else
            // An empty port stands for any port of that target and address.
            found = same(f[TGT_NAME_FIELD], target_name) &&
                    vexo_same_portal_value(VEXO_PORTAL_ADDRESS, f[TGT_IP_FIELD], ipaddress) &&
                    (portnum[0] == '\0' || vexo_same_portal_value(VEXO_PORTAL_PORT, f[TGT_PORT_FIELD], portnum)) &&
                    (isid == VEXO_ANY_ISID || std::strcmp(f[TGT_ISID_FIELD], qualifier) == 0);
        // Stops the walk at the first match, leaving found true.
        return !found;
    };
    // No key is passed to the walk; the lambda filters lines by key instead.
    if (vexo_walk_lines_if_any(file_type == 1 ? VEXO_SAVED_PORTALS_FILE : VEXO_SAVED_TARGETS_FILE,
                               file_type == 1 ? VEXO_SAVESTP_FIELDS : VEXO_SAVETGT_FIELDS, nullptr, nullptr,
                               each) != 0)
        return -1;
    return found ? 1 : 0;
}

extern "C" int VEXO_sync_stp_with_file(node *be, node *iscsi_phba, node *lhba, node *stp, const char *ipaddress,
                                       const char *port)
{
    if (!be || !iscsi_phba || !lhba || !stp || !ipaddress || !port)
        return 1;
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return 1;
    // Lines keyed to LogicalHBA0 are matched, whatever instance lhba is, by replacing the third
    // key field.
    std::snprintf(key[2], VEXO_FIELD_SIZE, "LogicalHBA0");
    bool found = false;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        found = vexo_same_lhba_key(f, key) && vexo_same_portal(f[STP_IP_FIELD], f[STP_PORT_FIELD], ipaddress, port);
        return !found;
    };
    // The walk's result is not checked: a missing or unreadable file leaves found false and
    // answers 1, the same as no match.
    vexo_walk_lines_if_any(VEXO_SAVED_PORTALS_FILE, VEXO_SAVESTP_FIELDS, nullptr, nullptr, each);
    return found ? 0 : 1;
}

int check_for_stp_in_VEXO(node *discovery, const char *ipaddress, const char *portnum)
{
    if (!discovery || !ipaddress || !portnum)
        return 0;
    for (node *p = get_first_instance(discovery, "SendTargetPortal"); p; p = next_group_instance(p)) {
        char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        // A portal whose values cannot be read ends the search with 0, and later portals are not
        // checked.
        if (!read_value(p, "IPAddress", ip) || !read_value(p, "PortNumber", port))
            return 0;
        if (vexo_same_portal(ip, port, ipaddress, portnum))
            return 1;
    }
    return 0;
}

VEXO_status_t group_Discovery(node *grp)
{
    char key[3][VEXO_FIELD_SIZE];
    if (!grp || vexo_lhba_instance_key(grp, key) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no Discovery group of a LogicalHBA.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // Lines are copied into strings so they can be used after the walk returns.
    struct SavedPortal {
        std::string f[VEXO_SAVESTP_FIELDS];
    };
    std::vector<SavedPortal> saved;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (vexo_same_lhba_key(f, key)) {
            SavedPortal p;
            for (int i = 0; i < VEXO_SAVESTP_FIELDS; ++i)
                p.f[i] = f[i];
            saved.push_back(p);
        }
        return true;
    };
    // Only a file that is not there means no portals: one that cannot be
    // read must not cost the user the portals in the tree.
    if (vexo_walk_lines_if_any(VEXO_SAVED_PORTALS_FILE, VEXO_SAVESTP_FIELDS, nullptr, nullptr, each) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:send-target portals file cannot be read.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }

    // Deletions wait until the instance walk is over, so next_group_instance never steps from a
    // deleted node.
    std::vector<node *> gone;
    for (node *p = get_first_instance(grp, "SendTargetPortal"); p; p = next_group_instance(p)) {
        char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        // A portal whose values cannot be read fails the call before any node is deleted.
        if (!read_value(p, "IPAddress", ip) || !read_value(p, "PortNumber", port))
            return VEXO_STATUS_FAILURE;
        bool kept = false;
        for (const SavedPortal &s : saved)
            kept = kept || vexo_same_portal(s.f[STP_IP_FIELD].c_str(), s.f[STP_PORT_FIELD].c_str(), ip, port);
        if (!kept)
            gone.push_back(p);
    }
    // A failed delete is logged, and the sync goes on.
    for (node *p : gone)
        if (delete_node(p) != VEXO_STATUS_SUCCESS)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a send-target portal cannot be deleted.\n", __func__);

    node *action = internal_get_node(grp, "AddSendTargetPortal", VEXO_NODE_ACTION);
    for (const SavedPortal &s : saved) {
        // The tree shows a saved portal by its value, as an add would.
        char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        vexo_portal_value(VEXO_PORTAL_ADDRESS, s.f[STP_IP_FIELD].c_str(), ip);
        vexo_portal_value(VEXO_PORTAL_PORT, s.f[STP_PORT_FIELD].c_str(), port);
        // Skips portals the tree already holds, including a second line for a portal that an
        // earlier line has just built.
        if (check_for_stp_in_VEXO(grp, ip, port))
            continue;
        // Unused slots are zeroed so that the add action sees empty strings after the address and
        // port.
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0, sizeof params);
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", ip);
        std::snprintf(params[1], VEXO_VALUE_SIZE, "%s", port);
        node *stp = action ? initialize_SendTargetPortal(grp, grp, action, params) : nullptr;
        node *opts = child_group(stp, "SendTargetPortalLoginOptions");
        node *auth = child_group(opts, "Authentication");
        // A portal that cannot be built, or that lacks its option groups, ends the loop, and later
        // lines are not built.
        if (!auth) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:send-target portal not built.\n", __func__);
            return VEXO_STATUS_SUCCESS;
        }
        set_prop_val(stp, "IPAddress", "%s", ip);
        set_prop_val(stp, "PortNumber", "%s", port);
        set_prop_val(stp, "PortMacAddress", "%s", s.f[STP_MAC_FIELD].c_str());
        for (int i = 0; i < LINE_VALUE_COUNT; ++i) {
            // Values are at fields 6 to 17 in kLineValues order, so i = 9, 10 and 11 are
            // CHAPParam, HeaderParam and DataParam.
            const std::string &v = s.f[STP_VALUES_FIELD + i];
            // The three levels read as Prohibited when the line leaves them empty.
            const char *text = v.empty() && i >= 9 ? "Prohibited" : v.c_str();
            set_prop_val(kLineValues[i].auth ? auth : opts, kLineValues[i].name, "%s", text);
        }
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t delete_target_node(node *target)
{
    if (!target)
        return VEXO_STATUS_FAILURE;
    // Sessions, connections and LUNs hold handle records the tree does not free.
    VEXO_status_t st = purge_nodes_within(target, "LUN");
    if (st == VEXO_STATUS_SUCCESS)
        st = purge_nodes_within(target, "Session");
    if (st == VEXO_STATUS_SUCCESS)
        st = delete_node(target);
    return st;
}

namespace
{

// Name and portal of one saved line, as strings that outlive the walk.
struct SavedTarget {
    std::string name, ip, port;
};

// The saved lines of a LogicalHBA's targets; 0 (`missing` tells a file that
// is not there), or not 0 when the file cannot be read.
int saved_targets(node *lhba, std::vector<SavedTarget> *out, bool *missing)
{
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return 1;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (vexo_same_lhba_key(f, key))
            out->push_back({f[TGT_NAME_FIELD], f[TGT_IP_FIELD], f[TGT_PORT_FIELD]});
        return true;
    };
    // missing is passed on so the caller can tell a file that is not there from one with no lines.
    return vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, nullptr, missing, each);
}

} // namespace

int VEXO_sync_targets_with_file(node *logical_hba)
{
    char key[3][VEXO_FIELD_SIZE];
    if (!logical_hba || vexo_lhba_instance_key(logical_hba, key) != 0)
        return 1;
    std::vector<SavedTarget> saved;
    bool missing = false;
    if (saved_targets(logical_hba, &saved, &missing) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:saved targets file cannot be read.\n", __func__);
        return 1;
    }
    // With no file, no node is deleted; a file with no lines for this LogicalHBA deletes every
    // Target.
    if (missing)
        return 0;
    // Everything is decided before anything goes, so a failed read deletes nothing.
    std::vector<node *> portals_gone, targets_gone;
    for (node *t = get_first_instance(logical_hba, "Target"); t; t = next_group_instance(t)) {
        char name[VEXO_VALUE_SIZE];
        if (!read_value(t, "TargetISCSIName", name))
            return 1;
        bool listed = false;
        for (const SavedTarget &s : saved)
            listed = listed || same(s.name.c_str(), name);
        // A Target with no line goes whole, so its portals are not examined.
        if (!listed) {
            targets_gone.push_back(t);
            continue;
        }
        for (node *p = get_first_instance(t, "TargetPortal"); p; p = next_group_instance(p)) {
            char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
            if (!read_value(p, "TargetIPAddress", ip) || !read_value(p, "TargetPortNumber", port))
                return 1;
            bool kept = false;
            for (const SavedTarget &s : saved)
                kept = kept || (same(s.name.c_str(), name) && vexo_same_portal(s.ip.c_str(), s.port.c_str(), ip, port));
            if (!kept)
                portals_gone.push_back(p);
        }
    }
    // Portals go before Targets, and the deletion results are not checked.
    for (node *p : portals_gone)
        delete_node(p);
    for (node *t : targets_gone)
        delete_target_node(t);
    return 0;
}

int add_target_from_file(node *logical_hba)
{
    char key[3][VEXO_FIELD_SIZE];
    if (!logical_hba || vexo_lhba_instance_key(logical_hba, key) != 0)
        return 1;
    struct Line {
        std::string f[VEXO_SAVETGT_FIELDS];
    };
    std::vector<Line> lines;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (vexo_same_lhba_key(f, key)) {
            Line l;
            for (int i = 0; i < VEXO_SAVETGT_FIELDS; ++i)
                l.f[i] = f[i];
            lines.push_back(l);
        }
        return true;
    };
    if (vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, nullptr, nullptr, each) != 0)
        return 1;

    node *add_action = internal_get_node(logical_hba, "AddTarget", VEXO_NODE_ACTION);
    for (const Line &l : lines) {
        const char *name = l.f[TGT_NAME_FIELD].c_str();
        if (!*name || l.f[TGT_IP_FIELD].empty() || l.f[TGT_PORT_FIELD].empty())
            continue; // such a line names no portal
        // The tree holds a saved portal by its value, as an add gives it.
        char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        vexo_portal_value(VEXO_PORTAL_ADDRESS, l.f[TGT_IP_FIELD].c_str(), ip);
        vexo_portal_value(VEXO_PORTAL_PORT, l.f[TGT_PORT_FIELD].c_str(), port);
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0, sizeof params);
        // An existing Target only gains its missing portals; its options, type and login are left
        // alone.
        node *t = find_target(logical_hba, name);
        if (t) {
            if (find_target_portal(t, ip, port))
                continue;
            std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", ip);
            std::snprintf(params[1], VEXO_VALUE_SIZE, "%s", port);
            // A failure here stops the whole rebuild, and later lines are not processed.
            if (!setup_portal(t, ip, port, "0", t, internal_get_node(t, "AddTargetPortal", VEXO_NODE_ACTION),
                              params)) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:setup_portal Failed\n", __func__);
                return 1;
            }
            continue;
        }
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", name);
        std::snprintf(params[1], VEXO_VALUE_SIZE, "%s", ip);
        std::snprintf(params[2], VEXO_VALUE_SIZE, "%s", port);
        const std::string &type = l.f[TGT_TYPE_FIELD];
        // Any type other than Static, with letter case ignored, passes 1; this includes Discovered
        // and an empty field.
        t = setup_target(logical_hba, name, logical_hba, add_action, params, same(type.c_str(), "Static") ? 0 : 1);
        if (!t) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:setup_target failed\n", __func__);
            return 1;
        }
        // Zeroed again because params[2] still holds the port, which the portal add must not
        // receive as a third parameter.
        std::memset(params, 0, sizeof params);
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", ip);
        std::snprintf(params[1], VEXO_VALUE_SIZE, "%s", port);
        node *opts = child_group(t, "TargetLoginOptions");
        node *auth = child_group(opts, "Authentication");
        if (!setup_portal(t, ip, port, "0", t, internal_get_node(t, "AddTargetPortal", VEXO_NODE_ACTION), params) ||
            !auth) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:setup_portal Failed\n", __func__);
            // A target without its portal or option groups is removed again, so a failed line
            // leaves no half-built Target.
            delete_target_node(t);
            return 1;
        }
        // Kept to TGT_TYPE_LEN characters, as get_target_type reads it back.
        set_prop_val(t, "TargetType", "%.*s", TGT_TYPE_LEN, type.c_str());
        // Fields 9 to 17: the options and CHAP values; the levels are not set here.
        for (int i = 0; i < 9; ++i)
            set_prop_val(kLineValues[i].auth ? auth : opts, kLineValues[i].name, "%s",
                         l.f[TGT_VALUES_FIELD + i].c_str());
        // A line without a qualifier is a target-portal line: its Target is built but not logged
        // in.
        if (l.f[TGT_ISID_FIELD].empty())
            continue;
        // Only the line that creates the target logs in; the result is not used.
        node *login = internal_get_node(t, "Login", VEXO_NODE_ACTION);
        // The action's function is called directly, and only when it exists; the parameters are
        // address, port, initiator name and ISID qualifier, in that order.
        if (login && login->u.act && login->u.act->func) {
            std::memset(params, 0, sizeof params);
            std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", ip);
            std::snprintf(params[1], VEXO_VALUE_SIZE, "%s", port);
            std::snprintf(params[2], VEXO_VALUE_SIZE, "%s", l.f[TGT_INITIATOR_FIELD].c_str());
            std::snprintf(params[3], VEXO_VALUE_SIZE, "%s", l.f[TGT_ISID_FIELD].c_str());
            login->u.act->func(t, login, params);
        }
    }
    return 0;
}
