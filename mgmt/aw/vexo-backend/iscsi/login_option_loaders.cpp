/*
 * Builds a LogicalHBA under every iSCSI function of every Arcwright adapter and fills its property
 * caches from three persistence files: the initiator's own login options, the saved targets and
 * the send-target portals. VEXO_set_lhba_prop walks the adapters and hands each function to
 * load_function. load_function fills the shared three-text key and restores the initiator line
 * before setup_iscsi runs; targets and portals are restored after it. Each file is read through
 * vexo_walk_lines_if_any with a line callback and a small state struct (FirstLine, TargetLoad,
 * PortalLoad), and a callback that returns false ends the walk. The saved-targets file is then
 * rewritten by a second pass that counts lines the same way.
 */
#include "mgmt/aw/vexo-backend/iscsi/login_option_loaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/driver_queries.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

namespace
{

// The config_change_source that VEXO_set_lhba_prop treats as its own; any other source drops the
// adapter's initiator lines before they are loaded.
const uint32_t kOurSignatureSource = 3;
const char kProhibited[] = "Prohibited";

void set_cached(node *group, const char *name, const char *value)
{
    set_prop_val(group, name, "%s", value);
}

// An empty level field reads as Prohibited.
void set_level(node *group, const char *name, const char *value)
{
    set_cached(group, name, value[0] ? value : kProhibited);
}

// ---- initiator options ----

struct FirstLine {
    // The three key texts a line must carry, and the caller's buffer that receives the whole
    // matching line.
    const char (*key)[VEXO_FIELD_SIZE];
    char (*fields)[VEXO_FIELD_SIZE];
    bool found;
};

// Returns false at the first line with the key, so only the first matching line is copied and
// found is set.
bool take_first_line(const char (*fields)[VEXO_FIELD_SIZE], void *ctx)
{
    FirstLine *f = static_cast<FirstLine *>(ctx);
    if (!vexo_same_lhba_key(fields, f->key))
        return true;
    std::memcpy(f->fields, fields, sizeof(char[VEXO_LOGOPTS_FIELDS][VEXO_FIELD_SIZE]));
    f->found = true;
    return false;
}

// Fields 0 to 2 are the line key; 3 to 6 are the session options, 7 to 11 the CHAP values, and 12
// to 14 the three levels, which go through set_level.
void apply_initiator_line(node *ilo, node *auth, const char (*f)[VEXO_FIELD_SIZE])
{
    set_cached(ilo, "InitialR2T", f[3]);
    set_cached(ilo, "ImmediateData", f[4]);
    set_cached(ilo, "HeaderDigest", f[5]);
    set_cached(ilo, "DataDigest", f[6]);
    set_cached(auth, "AuthenticationMethod", f[7]);
    set_cached(auth, "InitiatorCHAPName", f[8]);
    set_cached(auth, "InitiatorSecret", f[9]);
    set_cached(auth, "TargetCHAPName", f[10]);
    set_cached(auth, "TargetSecret", f[11]);
    set_level(auth, "CHAPParam", f[12]);
    set_level(ilo, "HeaderParam", f[13]);
    set_level(ilo, "DataParam", f[14]);
}

// Drops the lines of one adapter from the initiator options file.
int drop_adapter_line(const char *, char (*fields)[VEXO_FIELD_SIZE], int, void *ctx)
{
    // Matches field 0, the adapter's file number, case-insensitively, so every line of the adapter
    // goes, whatever its function or LogicalHBA.
    return strcasecmp(fields[0], static_cast<const char *>(ctx)) == 0 ? VEXO_LINE_DROP : VEXO_LINE_KEEP;
}

// ---- saved targets ----

const int kTgtName = 3, kTgtIp = 4, kTgtPort = 5, kTgtType = 17;

// A line without a name, address or port, or whose port is the value 0, cannot become a Target.
bool unusable_target_line(const char (*f)[VEXO_FIELD_SIZE])
{
    return !f[kTgtName][0] || !f[kTgtIp][0] || !f[kTgtPort][0] ||
           vexo_same_portal_value(VEXO_PORTAL_PORT, f[kTgtPort], "0");
}

// State shared by load_target_line and, on a second pass, rewrite_target_line; both advance line
// once per line they are handed.
struct TargetLoad {
    const char (*key)[VEXO_FIELD_SIZE];
    node *lhba;
    long line;     // index of the line being read
    long stopped;  // first line left as it was after a failure; -1: none
    int result;
};

// The same layout as the initiator line, moved five fields on by the target's own fields: options
// from 8, CHAP from 12, levels from 18, with the type at 17 in between.
void apply_target_options(node *tlo, node *auth, const char (*f)[VEXO_FIELD_SIZE])
{
    set_level(auth, "CHAPParam", f[18]);
    set_level(tlo, "HeaderParam", f[19]);
    set_level(tlo, "DataParam", f[20]);
    set_cached(tlo, "InitialR2T", f[8]);
    set_cached(tlo, "ImmediateData", f[9]);
    set_cached(tlo, "HeaderDigest", f[10]);
    set_cached(tlo, "DataDigest", f[11]);
    set_cached(auth, "AuthenticationMethod", f[12]);
    set_cached(auth, "InitiatorCHAPName", f[13]);
    set_cached(auth, "InitiatorSecret", f[14]);
    set_cached(auth, "TargetCHAPName", f[15]);
    set_cached(auth, "TargetSecret", f[16]);
}

// The portal of a line (by its value) on a Target that lacks it, and the
// line's type.
void add_line_portal(node *target, const char *ip, const char *port, const char (*f)[VEXO_FIELD_SIZE])
{
    // Called only when neither a session nor a portal of the Target already has this address and
    // port.
    setup_portal(target, ip, port, "0", nullptr, nullptr, nullptr);
    set_cached(target, "TargetType", f[kTgtType][0] ? f[kTgtType] : "Static");
}

// Applies one usable line; false when the loading has to stop.
bool apply_target_line(TargetLoad *t, const char (*f)[VEXO_FIELD_SIZE])
{
    // The tree holds a saved portal by its value, as an add gives it.
    char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
    // Both values are taken as the tree holds them, so the session and portal lookups below
    // compare like with like.
    vexo_portal_value(VEXO_PORTAL_ADDRESS, f[kTgtIp], ip);
    vexo_portal_value(VEXO_PORTAL_PORT, f[kTgtPort], port);
    node *target = nullptr;
    char name[VEXO_VALUE_SIZE];
    // Targets are matched by TargetISCSIName case-insensitively; a name that cannot be read ends
    // the whole load.
    for (node *n = get_first_instance(t->lhba, "Target"); n; n = next_group_instance(n)) {
        name[0] = '\0';
        if (internal_get_property(n, "TargetISCSIName", name) != VEXO_STATUS_SUCCESS)
            return false;
        if (strcasecmp(name, f[kTgtName]) == 0) {
            target = n;
            break;
        }
    }
    if (target) {
        // An existing Target must already have both option groups, because the options below are
        // written into them.
        if (!child_group(child_group(target, "TargetLoginOptions"), "Authentication"))
            return false;
        if (!find_session(target, ip, port) && !find_target_portal(target, ip, port))
            add_line_portal(target, ip, port, f);
    } else {
        // A new Target is made through the AddTarget action with name, address and port as its
        // first three parameters, the rest left empty.
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
        std::memcpy(params[0], f[kTgtName], VEXO_VALUE_SIZE);
        std::memcpy(params[1], ip, VEXO_VALUE_SIZE);
        std::memcpy(params[2], port, VEXO_VALUE_SIZE);
        target = setup_target(t->lhba, f[kTgtName], t->lhba, internal_get_node(t->lhba, "AddTarget", VEXO_NODE_ACTION),
                              params, 0);
        if (!target)
            return false;
        add_line_portal(target, ip, port, f);
    }
    node *tlo = child_group(target, "TargetLoginOptions");
    node *auth = child_group(tlo, "Authentication");
    if (!auth)
        return false;
    apply_target_options(tlo, auth, f);
    return true;
}

bool load_target_line(const char (*f)[VEXO_FIELD_SIZE], void *ctx)
{
    TargetLoad *t = static_cast<TargetLoad *>(ctx);
    // The index is taken before any test, so every line counts, including lines of other
    // initiators and skipped ones.
    long line = t->line++;
    if (!vexo_same_lhba_key(f, t->key) || unusable_target_line(f))
        return true;
    if (apply_target_line(t, f))
        return true;
    t->result = 1;
    t->stopped = line;
    return false;
}

int rewrite_target_line(const char *, char (*fields)[VEXO_FIELD_SIZE], int, void *ctx)
{
    TargetLoad *t = static_cast<TargetLoad *>(ctx);
    long line = t->line++;
    // From the line that failed to apply onward nothing is dropped, so lines never tried stay in
    // the file; before it, this initiator's unusable lines are dropped.
    if (t->stopped >= 0 && line >= t->stopped)
        return VEXO_LINE_KEEP;
    return vexo_same_lhba_key(fields, t->key) && unusable_target_line(fields) ? VEXO_LINE_DROP : VEXO_LINE_KEEP;
}

// ---- send-target portals ----

struct PortalLoad {
    const char (*key)[VEXO_FIELD_SIZE];
    node *lhba;
    int result;
};

// A portal already in Discovery is skipped; any other matching line adds one through
// AddSendTargetPortal and fills its options.
bool load_portal_line(const char (*f)[VEXO_FIELD_SIZE], void *ctx)
{
    PortalLoad *p = static_cast<PortalLoad *>(ctx);
    if (!vexo_same_lhba_key(f, p->key))
        return true;
    node *discovery = child_group(p->lhba, "Discovery");
    // The tree holds a saved portal once, by its value, as an add gives it.
    char ip[VEXO_VALUE_SIZE];
    vexo_portal_value(VEXO_PORTAL_ADDRESS, f[3], ip);
    if (check_for_stp_in_VEXO(discovery, ip, f[4]))
        return true;
    // Without a Discovery group or its add action stp stays null, so auth is null too and the walk
    // ends with result 1.
    node *add = discovery ? internal_get_node(discovery, "AddSendTargetPortal", VEXO_NODE_ACTION) : nullptr;
    node *stp = nullptr;
    if (add) {
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
        std::memcpy(params[0], ip, VEXO_VALUE_SIZE);
        std::memcpy(params[1], f[4], VEXO_VALUE_SIZE);
        stp = initialize_SendTargetPortal(discovery, discovery, add, params);
    }
    node *slo = child_group(stp, "SendTargetPortalLoginOptions");
    node *auth = child_group(slo, "Authentication");
    if (!auth) {
        p->result = 1;
        return false;
    }
    set_cached(stp, "IPAddress", ip);
    // The port is stored as a decimal number, so "3260" gives 3260 and text that is not a number
    // gives 0.
    set_prop_val(stp, "PortNumber", "%d", static_cast<int>(std::strtol(f[4], nullptr, 10)));
    set_cached(stp, "PortMacAddress", f[5]);
    set_cached(slo, "InitialR2T", f[6]);
    set_cached(slo, "ImmediateData", f[7]);
    set_cached(slo, "HeaderDigest", f[8]);
    set_cached(slo, "DataDigest", f[9]);
    set_cached(auth, "AuthenticationMethod", f[10]);
    set_cached(auth, "InitiatorCHAPName", f[11]);
    set_cached(auth, "InitiatorSecret", f[12]);
    set_cached(auth, "TargetCHAPName", f[13]);
    set_cached(auth, "TargetSecret", f[14]);
    set_level(auth, "CHAPParam", f[15]);
    set_level(slo, "HeaderParam", f[16]);
    set_level(slo, "DataParam", f[17]);
    return true;
}

// Loads one iSCSI function's initiator; its saved lines only when its
// adapter has a file number (`keyed`).
int load_function(node *fn, char (*key)[VEXO_FIELD_SIZE], bool keyed)
{
    char none[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    // The function's LogicalHBA is created with no parameters; without it, or without the
    // function's handle, nothing else is loaded.
    node *lhba = initialize_LogicalHBA(fn, nullptr, nullptr, none);
    const node_handle *h = group_handle(fn);
    if (!lhba || !h)
        return 1;
    unsigned int phba_port = get_phba_port_number(fn);
    // Only key[1] and key[2] are set here; key[0] is the adapter's file number that
    // VEXO_set_lhba_prop filled, shared by every function of the adapter.
    std::snprintf(key[1], VEXO_FIELD_SIZE, "iSCSIPhysicalHBA%d", instance_number(fn));
    std::snprintf(key[2], VEXO_FIELD_SIZE, "LogicalHBA0");
    if (keyed)
        VEXO_set_ini_loginopts_prop(lhba, key);
    char ifname[VEXO_VALUE_SIZE] = "";
    if (ioctl_get_vmhba_name(get_port_number(fn), ifname) == 0)
        set_prop_val(lhba, "IfName", "%.34s", ifname);
    // A failure here is only logged: the saved lines are still restored.
    if (setup_iscsi(lhba, "True", nullptr, nullptr, nullptr) != 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:updating lhba properties failed.\n", __func__);
    // Restored after setup_iscsi, so the lookups in apply_target_line and load_portal_line see the
    // nodes already in the tree and add only what is missing.
    if (keyed) {
        VEXO_set_target_loginopts_prop(key, lhba);
        VEXO_set_stp_loginopts_prop(key, lhba);
    }
    if (node *isns = child_group(fn, "iSNS")) {
        char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
        get_all_isns(fn, h->aw_port_number, 0, phba_port, isns,
                     internal_get_node(isns, "ConfigureiSNSServer", VEXO_NODE_ACTION), work);
    }
    return 0;
}

// The start's walk of the saved targets (`targets`) or send-target portals
// for the LogicalHBA `lhba`. Why the file could not be read is kept in the
// handle of its iSCSI function, for the lookups of what it left out of the
// tree. 0 when the file was read, 1 when it is missing or unread.
int load_saved_lines(node *lhba, bool targets, const char (*key)[VEXO_FIELD_SIZE], vexo_saved_line_fn each,
                     void *ctx)
{
    bool missing = false;
    // The error of an unread file is kept in int16_t form in the function's handle, under targets
    // or portals.
    const int unread = vexo_walk_lines_if_any(targets ? VEXO_SAVED_TARGETS_FILE : VEXO_SAVED_PORTALS_FILE,
                                              targets ? VEXO_SAVETGT_FIELDS : VEXO_SAVESTP_FIELDS, key, &missing,
                                              each, ctx);
    node_handle *h = group_handle(lhba->parent);
    if (unread != 0 && h)
        (targets ? h->saved_unread.targets : h->saved_unread.portals) = static_cast<int16_t>(unread);
    // A missing file gives 1 as well, so the callers stop before the saved-targets rewrite.
    return unread != 0 || missing ? 1 : 0;
}

} // namespace

// Restores the first line of this LogicalHBA from the initiator file; when the file holds none, a
// default line is appended and applied.
int VEXO_set_ini_loginopts_prop(node *lhba, char (*key)[VEXO_FIELD_SIZE])
{
    node *ilo = child_group(lhba, "InitiatorLoginOptions");
    node *auth = child_group(ilo, "Authentication");
    if (!auth || !key)
        return 1;
    char fields[VEXO_LOGOPTS_FIELDS][VEXO_FIELD_SIZE];
    FirstLine first = {key, fields, false};
    // Defaults go in only where the file holds no line, not where it cannot be read.
    if (vexo_walk_lines_if_any(VEXO_SAVED_LOGOPTS_FILE, VEXO_LOGOPTS_FIELDS, key, nullptr, take_first_line, &first) !=
        0)
        return 1;
    // Reached only when the file was read; a missing file also comes here with found false and
    // takes the defaults.
    if (first.found) {
        apply_initiator_line(ilo, auth, fields);
        return 0;
    }
    // Fifteen fields: the key, Yes for InitialR2T and ImmediateData, None for both digests and the
    // method, empty CHAP names and secrets, and Prohibited for the three levels.
    const char *defaults[VEXO_LOGOPTS_FIELDS] = {key[0], key[1], key[2], "Yes", "Yes", "None", "None", "None",
                                                 "",     "",     "",     "",    kProhibited, kProhibited, kProhibited};
    // The append holds the file lock and leaves the file owner-only; when
    // it cannot, nothing is set.
    if (vexo_append_persistence_line(VEXO_SAVED_LOGOPTS_FILE, defaults, VEXO_LOGOPTS_FIELDS) != 0)
        return 0;
    for (int i = 0; i < VEXO_LOGOPTS_FIELDS; ++i)
        std::snprintf(fields[i], VEXO_FIELD_SIZE, "%s", defaults[i]);
    apply_initiator_line(ilo, auth, fields);
    return 0;
}

int VEXO_set_target_loginopts_prop(char (*key)[VEXO_FIELD_SIZE], node *lhba)
{
    if (!lhba || !key)
        return 1;
    // line starts at 0 and stopped at -1, so before any failure the rewrite drops every unusable
    // line of the initiator.
    TargetLoad t = {key, lhba, 0, -1, 0};
    // No key is given, so the walk hands over every line and t.line counts file lines;
    // load_target_line filters by key itself.
    if (load_saved_lines(lhba, true, nullptr, load_target_line, &t) != 0)
        return 1;
    // Reset so the rewrite pass counts lines from the same start as the load did.
    t.line = 0;
    if (vexo_rewrite_persistence_file(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, rewrite_target_line, &t) != 0)
        return 1;
    // 1 when a line could not be applied, even though the rewrite succeeded.
    return t.result;
}

int VEXO_set_stp_loginopts_prop(char (*key)[VEXO_FIELD_SIZE], node *lhba)
{
    if (!lhba || !key)
        return 1;
    PortalLoad p = {key, lhba, 0};
    // Unlike the target load the key is passed, so only this initiator's lines reach
    // load_portal_line.
    if (load_saved_lines(lhba, false, key, load_portal_line, &p) != 0)
        return 1;
    return p.result;
}

extern "C" int VEXO_set_lhba_prop(void)
{
    node *adapter = get_first_instance(get_node(0), "Arcwright");
    if (!adapter)
        return 1;
    for (; adapter; adapter = next_group_instance(adapter)) {
        // A fresh key per adapter; its later texts stay empty, and load_function overwrites key[1]
        // for each function.
        char key[VEXO_LHBA_KEY_TEXTS][VEXO_FIELD_SIZE] = {};
        int chip = instance_number(adapter);
        // An adapter without an iSCSI function has no initiator to load.
        node *fn = get_first_instance(adapter, "iSCSIPhysicalHBA");
        if (!fn)
            continue;
        // A function without a handle ends the whole start with 1, leaving later adapters
        // unloaded.
        if (!group_handle(fn))
            return 1;
        // Its lines carry its file number; without one none is its own.
        const bool keyed = vexo_file_key(fn, key[0]) == 0;
        int port = get_port_number(fn);
        IOCTL_COMMON_GET_CONFIG_SIGNATURE_PARAMS sig;
        std::memset(&sig, 0, sizeof sig);
        // Another tool changed this adapter's configuration: only its own
        // initiator lines go, and only when the signature was read.
        if (ioctl_get_config_sign(port, &sig, 0, 0, chip) == VEXO_STATUS_SUCCESS &&
            sig.response.config_change_source != kOurSignatureSource && keyed)
            vexo_rewrite_persistence_file(VEXO_SAVED_LOGOPTS_FILE, VEXO_LOGOPTS_FIELDS, drop_adapter_line, key[0]);
        // Called once per adapter whether or not the signature was read or lines were dropped.
        VEXO_set_config_signature(port, chip);
        // Every function of the adapter is loaded in turn; the first failure returns 1 and ends
        // the start.
        for (; fn; fn = next_group_instance(fn))
            if (load_function(fn, key, keyed) != 0)
                return 1;
    }
    return 0;
}
