/*
 * Starts, refreshes and stops the management backend over the adapter tree. backend_init resets
 * the globals, migrates and repairs the saved configuration files, and opens the iSCSI and NIC
 * driver tables. It then enumerates functions, fills each live adapter's data, numbers the saved
 * files and reports saved lines it left out. backend_exit and backend_client_exit close the tables
 * again. refresh_vexo_hierarchy only marks the tree stale when the NIC function count changes, and
 * backend_rebuild_if_stale rebuilds it later. backend_client_init compares counts and PCI or
 * serial identity, and rebuilds up to eight times. The flags backend_started and tree_stale gate
 * these refresh paths.
 */
#include "mgmt/aw/vexo-backend/backend.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mgmt/aw/vexo-backend/adapter/adapter_startup.h"
#include "mgmt/aw/vexo-backend/iscsi/login_option_loaders.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_discoveries.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_replacements.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/adapter/cntr_additional_attribs.h"
#include "mgmt/aw/vexo-backend/transport/command_area.h"
#include "mgmt/aw/vexo-backend/network/dcbx_features.h"
#include "mgmt/aw/vexo-backend/adapter/ext_trace.h"
#include "mgmt/aw/vexo-backend/adapter/event_log.h"
#include "mgmt/aw/vexo-backend/adapter/function_attribs.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/linux/driver_discovery.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/network/ncsi_config.h"
#include "mgmt/aw/vexo-backend/network/port_discovery.h"
#include "mgmt/aw/vexo-backend/network/port_state.h"
#include "mgmt/aw/vexo-backend/network/configured_profile.h"
#include "mgmt/aw/vexo-backend/network/profile_tree.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "os/atomic_file.h"
#include "os/host_env.h"
#include "os/host_file.h"

// Set to 1 by vexo_vf_probe when firmware refuses a privileged query; only backend_init clears it.
uint8_t vm_flag = 0;

namespace {

// Logged at start and published on the root as VEXOServiceVersion and VEXOHierarchyVersion.
const int kServiceVersion[4] = {12, 0, 1215, 0};
const int kHierarchyVersion[2] = {10, 6};

// Persistence files and the commas of each of their lines.
struct PersistenceFile {
    const char *path;
    int commas;
};
// The comma count is what vexo_drop_bad_lines expects of each line when the start checks these
// files.
const PersistenceFile kPersistenceFiles[] = {
    {"/etc/config/TAQ/vexo/savetgt.txt", 21},
    {"/etc/config/TAQ/vexo/savestp.txt", 17},
    {"/etc/config/TAQ/vexo/intr_logopts.txt", 14},
};
// Bare file names joined to each old directory by VEXO_save_file_configuration; the target is
// always the same name under /etc/config/TAQ/vexo/.
const char *const kPersistenceNames[] = {"savetgt.txt", "savestp.txt", "intr_logopts.txt"};
// The files the start moves aside when they stand as no regular file. Not
// the owner file of the saved lines: one that cannot be read is left for
// someone to mend, and numbers no adapter until then.
const char *const kSetAsideFiles[] = {VEXO_SAVED_TARGETS_FILE, VEXO_SAVED_PORTALS_FILE, VEXO_SAVED_LOGOPTS_FILE,
                                      VEXO_UNFINISHED_ADDS_FILE, VEXO_UNFINISHED_DISCOVERIES_FILE,
                                      VEXO_UNFINISHED_REPLACEMENTS_FILE, VEXO_BOOT_MARKS_FILE,
                                      VEXO_CONFIG_PROFILE_FILE};
const mode_t kSecretFileMode = 0600;

// Rebuilds the client variant tries before it gives up.
const int kMaxClientRebuilds = 8;

// Set from the driver tables' filling at start to the stop.
bool backend_started = false;
// A NIC change was seen; the tree is rebuilt at the next API entry.
bool tree_stale = false;

// Answers false for a null node or an unnamed node; the name comparison ignores case.
bool named(const node *n, const char *name)
{
    return n && n->node_name && same_name_nocase(n->node_name, name);
}

// A serial counts only when it is non-empty and is not "N/A" in any case; `s` must not be null.
bool usable_serial(const char *s)
{
    return s[0] != '\0' && strcasecmp(s, "N/A") != 0;
}

// Visits each instance of `name` under parent in chain order and stops at the first node
// vexo_is_instance rejects; a null parent visits nothing. The next link is read only after f
// returns, so f must leave the visited instance in place.
template <typename F> void for_each_instance(node *parent, const char *name, F f)
{
    for (node *i = parent ? get_first_instance(parent, name) : nullptr; i && vexo_is_instance(i);
         i = i->u.grp->multi_instance->next_instance)
        f(i);
}

// Frees only a group's non-null handle and then clears the pointer, so a second call on the same
// group does nothing.
void free_handle(node *g)
{
    if (g && g->node_type == VEXO_NODE_GROUP && g->u.grp && g->u.grp->handle) {
        vexo_dfree(g->u.grp->handle);
        g->u.grp->handle = nullptr;
    }
}

// The whole of a file: 0, or why it cannot be read (ENOENT: it is missing).
int read_all(const std::string &path, std::string *out)
{
    // Appends to *out rather than replacing it; the opening error comes from host_file_fopen.
    int err = 0;
    FILE *fp = host_file_fopen(path.c_str(), "rb", &err);
    if (!fp)
        return err;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
        out->append(buf, n);
    // A read error after some data answers errno, or EIO when errno is zero, and the partial text
    // stays in *out.
    if (std::ferror(fp))
        err = errno ? errno : EIO;
    std::fclose(fp);
    return err;
}

// Runs an action of a group by name with the given parameter texts.
void run_action(node *group, const char *name, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // A missing action, or one without a function, is skipped without any report.
    node *act = internal_get_node(group, name, VEXO_NODE_ACTION);
    if (act && act->u.act && act->u.act->func)
        act->u.act->func(group, act, params);
}

// Starts the per-adapter data of one live adapter, in the start's order; its
// configured-profile lines go into `cprof`.
void start_adapter(node *adapter, vexo_cprofile_text *cprof)
{
    VEXO_get_all_eventlog(adapter);
    VEXO_list_available_profiles(adapter);
    VEXO_get_active_profiles(adapter);
    vexo_build_configured_profiles(adapter, cprof);
    VEXO_get_link_reconfig_details(adapter, 0);
    VEXO_get_port_discovery_config(adapter);
    VEXO_extfat_modules(adapter);
    // NCSI attributes are read only when the adapter has an NCSI group.
    node *ncsi = internal_get_node(adapter, "NCSI", VEXO_NODE_GROUP);
    if (ncsi)
        VEXO_get_ncsi_attributes(get_port_number(adapter), get_phba_port_number(adapter), ncsi, ncsi, 0, 1);
    VEXO_update_oem_props(adapter);
    VEXO_update_available_personalities(adapter);
    VEXO_update_current_personality(adapter);
    VEXO_update_diagnostics_prop(adapter);
    VEXO_update_cntr_additional_attribs(adapter);
}

// Stores why the start left the saved targets (`targets`) or send-target
// portals of the LogicalHBA of the iSCSI function `fn` out of the tree (its
// adapter has no number in the saved files, or they could not be read);
// false when it did not.
bool tell_unread_saved(node *fn, bool targets)
{
    // An iSCSIPhysicalHBA whose adapter has no file number reports that first. Otherwise the error
    // stored on the function's handle, for targets or for portals, is reported again against its
    // saved file. A missing handle or a zero error answers false.
    if (node_named(fn, "iSCSIPhysicalHBA") && vexo_tell_no_file_number(fn))
        return true;
    const node_handle *h = group_handle(fn);
    const int err = !h ? 0 : targets ? h->saved_unread.targets : h->saved_unread.portals;
    if (err == 0)
        return false;
    vexo_file_failure_again(targets ? VEXO_SAVED_TARGETS_FILE : VEXO_SAVED_PORTALS_FILE, err);
    return true;
}

// Shared by backend_exit and backend_client_exit: releases both driver tables, the command area
// and the NIC list.
void close_tables()
{
    os_put_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA);
    os_put_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    vexo_free_command_area();
    vexo_free_nic_list();
}

} // namespace

int backend_init()
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:Called.\n", __func__);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "VEXOServiceVersion   = %d.%d.%d.%d\n", kServiceVersion[0],
           kServiceVersion[1], kServiceVersion[2], kServiceVersion[3]);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "VEXOHierarchyVersion = %d.%d\n", kHierarchyVersion[0],
           kHierarchyVersion[1]);

    // The bitmaps start empty so that set_port_bitmap refills them from this start's enumeration
    // alone.
    std::memset(vexo_glob.protocols_bitmap, 0, sizeof vexo_glob.protocols_bitmap);
    std::memset(vexo_glob.port_bitmap, 0, sizeof vexo_glob.port_bitmap);
    vexo_glob.ioctl_version = 0;
    tree_stale = false;
    vm_flag = 0;

    // The config directory and the old saved files are settled before any adapter is enumerated.
    VEXO_config_dir_permssions();
    VEXO_save_file_configuration();

    vexo_glob.iscsi.valid_hba = os_get_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:iscsi_valid_hba = %d\n", __func__, vexo_glob.iscsi.valid_hba);
    vexo_glob.nic.valid_hba = os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:nic_valid_hba = %d\n", __func__, vexo_glob.nic.valid_hba);
    // Set even when no function is found, so refresh_vexo_hierarchy still probes the NIC table
    // afterwards.
    backend_started = true;

    // With neither table holding a function, only the fixed status is set and 0 is answered; no
    // version properties or file numbers are set.
    if (vexo_glob.iscsi.valid_hba == 0 && vexo_glob.nic.valid_hba == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_CRITICAL, "%s:Stratolink Adapter Not Found.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_STRATOLINK_ADAPTER_NOT_FOUND);
        return 0;
    }

    VEXO_enumerate_iscsi_functions();
    VEXO_enumerate_nic_functions();
    set_port_bitmap();

    // The configured-profile file holds only lines of this start. It is
    // built whole first and then replaces the old one in one step, so that
    // no one ever finds it missing or half written.
    vexo_cprofile_text cprof;
    node *root = get_node(0);
    // Adapters whose ControllerStatus reads "Dead" in any case are skipped; a failed read leaves
    // the status empty, so that adapter is started.
    for_each_instance(root, "Arcwright", [&cprof](node *adapter) {
        char status[VEXO_VALUE_SIZE] = "";
        internal_get_property(adapter, "ControllerStatus", status);
        if (strcasecmp(status, "Dead") != 0)
            start_adapter(adapter, &cprof);
    });
    vexo_cprofile_put(cprof); // a failure is logged where it happens

    if (root) {
        set_prop_val(root, "VEXOServiceVersion", "%d.%d.%d.%d", kServiceVersion[0], kServiceVersion[1],
                     kServiceVersion[2], kServiceVersion[3]);
        set_prop_val(root, "VEXOHierarchyVersion", "%d.%d", kHierarchyVersion[0], kHierarchyVersion[1]);
    }
    // Each adapter's saved lines are its own whatever its instance number:
    // numbered before any is read. A failure is stored where it happens.
    vexo_give_file_numbers();
    VEXO_set_lhba_prop();
    // Saved lines the start could not read are its last word, whatever the
    // steps after their loader stored.
    backend_tell_left_out();
    return 0;
}

// Checks, for each iSCSI function of each adapter, its targets, then its portals, then each
// LogicalHBA's unfinished discoveries and unfinished replacements. Because `told` short-circuits
// every later call, at most one report is made per call, and it is the first one found in that
// order.
bool backend_tell_left_out()
{
    bool told = false;
    for_each_instance(get_node(0), "Arcwright", [&told](node *adapter) {
        for_each_instance(adapter, "iSCSIPhysicalHBA", [&told](node *fn) {
            told = told || tell_unread_saved(fn, true) || tell_unread_saved(fn, false);
            // The targets a discovery that did not finish found wait for its
            // repeat.
            for_each_instance(fn, "LogicalHBA",
                              [&told](node *lhba) { told = told || vexo_tell_unfinished_discoveries(lhba); });
            // A boot login whose replacement did not finish waits for the
            // next action on its target; the start sends nothing for it.
            for_each_instance(fn, "LogicalHBA",
                              [&told](node *lhba) { told = told || vexo_tell_unfinished_replacements(lhba); });
        });
    });
    return told;
}

// Handles are freed while the tree still holds them, before the tables close; both flags reset, so
// refresh_vexo_hierarchy does nothing until the next start.
int backend_exit()
{
    VEXO_free_all_node_handles();
    close_tables();
    backend_started = false;
    tree_stale = false;
    return 0;
}

// Answers 0 before the start. Once the tree is stale it answers 1 without probing again. Otherwise
// it reopens the NIC table and compares the count with the start's. An equal count leaves the
// fresh table open and answers 0. A change marks the tree stale, closes the table again and
// answers 1, leaving valid_hba as it was.
int refresh_vexo_hierarchy()
{
    if (!backend_started)
        return 0;
    if (tree_stale)
        return 1;
    os_put_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    int count = os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    if (count == vexo_glob.nic.valid_hba)
        return 0;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_CRITICAL, "%s:NIC functions changed from %d to %d; the tree is rebuilt.\n",
           __func__, vexo_glob.nic.valid_hba, count);
    tree_stale = true;
    os_put_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    return 1;
}

// The flag is cleared first, so a stale mark leads to at most one rebuild even when there is no
// root. The rebuild is exit_hm, clearing the current hierarchy name, then init_hm, whose result is
// not checked.
void backend_rebuild_if_stale()
{
    if (!tree_stale)
        return;
    tree_stale = false;
    if (!get_node(0))
        return;
    exit_hm();
    vexo_current_hierarchy[0] = '\0';
    init_hm();
}

bool backend_tree_stale()
{
    return tree_stale;
}

// Matches name prefixes without regard to case. For example, "Target3" under a LogicalHBA reports
// the unread targets of its parent function. "SendTargetPortal..." under Discovery reports the
// portals of Discovery's grandparent. Any other child answers false.
bool backend_missing_child(node *group, const char *name)
{
    if (!name)
        return false;
    if (node_named(group, "LogicalHBA") && strncasecmp(name, "Target", 6) == 0)
        return tell_unread_saved(group->parent, true);
    if (node_named(group, "Discovery") && group->parent && strncasecmp(name, "SendTargetPortal", 16) == 0)
        return tell_unread_saved(group->parent->parent, false);
    return false;
}

// AW3 reads 64 bytes of PCI config space from offset 0, passing domain and PHBA port 0. Trelmont
// and Varrow ask for coredump properties. Other families answer 0 with no probe. Only
// NOT_SUPPORTED_FOR_VF or INSUFFICIENT_PRIVILEGE mark a VF. Varrow always answers 0. Other
// families answer 0 only on success, so a refused probe on AW3 answers 1 while *is_vf is true.
int vexo_vf_probe(int aw_port_number, node *nic_phba, node *adapter, bool *is_vf)
{
    *is_vf = false;
    if (!nic_phba || !adapter)
        return 1;
    unsigned int domain = get_domain_id(nic_phba);
    unsigned int phba_port = get_phba_port_number(nic_phba);
    int family = get_aw_type(adapter);
    VEXO_status_t status = VEXO_STATUS_SUCCESS;
    if (family == AW_TYPE_AW3) {
        IOCTL_COMMON_READ_PCI_CONFIG_SPACE_PARAMS cfg;
        std::memset(&cfg, 0, sizeof cfg);
        cfg.request.offset = 0;
        cfg.request.data_length = 64;
        status = ioctl_read_pci_conf(aw_port_number, &cfg, 0, 0, VEXO_DRIVER_NIC);
    } else if (family == AW_TYPE_TRELMONT || family == AW_TYPE_VARROW) {
        // Varrow answers the same privileged query; only its refusal counts.
        IOCTL_LOWLEVEL_GET_COREDUMP_PROPERTIES_PARAMS props;
        std::memset(&props, 0, sizeof props);
        status = ioctl_get_coredump_props(aw_port_number, &props, domain, phba_port, VEXO_DRIVER_NIC);
    } else {
        return 0;
    }
    if (status == VEXO_STATUS_NOT_SUPPORTED_FOR_VF || status == VEXO_STATUS_INSUFFICIENT_PRIVILEGE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:VEXO is running on VM\n", __func__);
        vm_flag = 1;
        *is_vf = true;
    }
    if (family == AW_TYPE_VARROW)
        return 0;
    return status == VEXO_STATUS_SUCCESS ? 0 : 1;
}

namespace {

// The function's own probe, as the enumeration recorded it.
bool function_is_vf(node *phba)
{
    char value[VEXO_VALUE_SIZE] = "";
    return internal_get_property(phba, "IsVF", value) == VEXO_STATUS_SUCCESS && strcasecmp(value, "True") == 0;
}

} // namespace

// Climbs through group ancestors, skipping other node kinds, for at most 4096 steps, and stops at
// ROOT. The first NICPhysicalHBA met decides by its own IsVF. Reaching an Arcwright first answers
// true if any of its NIC functions is a VF, as for a property under the adapter's FRU group.
bool vexo_on_vf(node *n)
{
    for (int depth = 0; n && depth < 4096 && !named(n, "ROOT"); ++depth, n = n->parent) {
        if (n->node_type != VEXO_NODE_GROUP)
            continue;
        if (named(n, "NICPhysicalHBA"))
            return function_is_vf(n);
        if (named(n, "Arcwright")) {
            bool vf = false;
            for_each_instance(n, "NICPhysicalHBA", [&vf](node *f) { vf = vf || function_is_vf(f); });
            return vf;
        }
    }
    return false;
}

// The probe's is_vf is dropped; the answer reports only whether the probe itself succeeded.
extern "C" int VEXO_check_for_vm(int aw_port_number, node *nic_phba, node *adapter)
{
    bool is_vf = false;
    return vexo_vf_probe(aw_port_number, nic_phba, adapter, &is_vf);
}

// Copies BusNumber from the PCI group of the function that target_function picks, truncated to
// VEXO_SERIAL_NUM_SIZE bytes; `bus` must hold that many. Any missing node or failed read answers
// 1.
int VEXO_get_pci_bus_number(node *adapter, char *bus)
{
    if (!adapter || !bus)
        return 1;
    node *phba = target_function(adapter);
    if (!phba) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get NIC/iSCSI nodes.\n", __func__);
        return 1;
    }
    node *pci = internal_get_node(phba, "PCI", VEXO_NODE_GROUP);
    if (!pci)
        return 1;
    char value[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(pci, "BusNumber", value) != VEXO_STATUS_SUCCESS)
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: BusNumber = %s\n", __func__, value);
    snprintf(bus, VEXO_SERIAL_NUM_SIZE, "%s", value);
    return 0;
}

// Climbs to the first Arcwright above n and answers its serial, or its PCI bus number when the
// serial is empty or "N/A". With no Arcwright above n, it answers 1 and leaves an empty string.
int VEXO_get_asic_serial_number(node *n, char *serial_num)
{
    if (!serial_num)
        return 1;
    serial_num[0] = '\0';
    for (int depth = 0; n && depth < 4096 && !named(n, "ROOT"); ++depth, n = n->parent) {
        if (n->node_type != VEXO_NODE_GROUP || !named(n, "Arcwright"))
            continue;
        // Every property read locks by this serial: its node is looked up
        // once while the tree keeps its shape, and copied without a format
        // call.
        group *g = n->u.grp;
        // The cached node is used only while found_shape equals hm_shape_generation. Otherwise
        // SerialNumber is looked up again, following a link, and the result is stored with the
        // current generation, even when the lookup found nothing.
        node *serial = g && g->found_shape == hm_shape_generation
                           ? g->found_node
                           : vexo_resolve_link(internal_get_node(n, "SerialNumber", VEXO_NODE_PROPERTY));
        if (g) {
            g->found_node = serial;
            g->found_shape = hm_shape_generation;
        }
        char value[VEXO_VALUE_SIZE] = "";
        if (internal_read_property_node(serial, value) == VEXO_STATUS_SUCCESS && usable_serial(value)) {
            vexo_copy_text(serial_num, VEXO_SERIAL_NUM_SIZE, value);
            return 0;
        }
        if (VEXO_get_pci_bus_number(n, serial_num) != 0) {
            serial_num[0] = '\0';
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get serial number of adapters", __func__);
            return 1;
        }
        return 0;
    }
    return 1;
}

// *adapter_count is the first free slot and is not reset; each adapter writes at count times
// VEXO_SERIAL_NUM_SIZE. For example, a count of 0 with two adapters fills slots 0 and 1 and leaves
// 2. Slots written before a failure stay, and the count includes them.
int VEXO_enumerate_serial_numbers(int *adapter_count, char *serial_num)
{
    if (!adapter_count || !serial_num)
        return 1;
    node *root = get_node(0);
    node *a = root ? get_first_instance(root, "Arcwright") : nullptr;
    if (!a) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: adapter_count = %d\n", __func__, *adapter_count);
        return 1;
    }
    for (; a && vexo_is_instance(a); a = a->u.grp->multi_instance->next_instance) {
        // The bound is checked before each write, so an adapter past VEXO_MAX_ADAPTERS answers 1
        // without writing.
        if (*adapter_count < 0 || *adapter_count >= VEXO_MAX_ADAPTERS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: no room for more than %d adapters\n", __func__,
                   VEXO_MAX_ADAPTERS);
            return 1;
        }
        char *slot = serial_num + static_cast<size_t>(*adapter_count) * VEXO_SERIAL_NUM_SIZE;
        char value[VEXO_VALUE_SIZE] = "";
        if (internal_get_property(a, "SerialNumber", value) == VEXO_STATUS_SUCCESS && usable_serial(value)) {
            snprintf(slot, VEXO_SERIAL_NUM_SIZE, "%s", value);
        } else {
            char bus[VEXO_SERIAL_NUM_SIZE];
            if (VEXO_get_pci_bus_number(a, bus) != 0) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get serial number of adapters", __func__);
                return 1;
            }
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: bus_number = %s\n", __func__, bus);
            snprintf(slot, VEXO_SERIAL_NUM_SIZE, "%s", bus);
        }
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: serial_num = %s\n", __func__, slot);
        ++*adapter_count;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: adapter_count = %d\n", __func__, *adapter_count);
    return 0;
}

// Always answers 0; failures are only logged.
extern "C" int VEXO_check_for_corrupted_database(void)
{
    // Something that is no regular file where a file of ours belongs would
    // fail every call that reads or writes it: it is moved aside, never
    // removed, so the next writer makes a fresh file.
    for (const char *fixed : kSetAsideFiles) {
        const std::string path = host_path(std::string(fixed));
        const char *kind = host_file_odd_kind(path.c_str());
        if (!kind)
            continue;
        char aside[PATH_MAX];
        // The log shows the plain name followed by whatever the new path adds past the host path.
        int err = host_file_set_aside(path.c_str(), kind, aside, sizeof aside);
        if (err == 0)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s is a %s, not a regular file: moved aside to %s%s\n",
                   __func__, fixed, kind, fixed, aside + path.size());
        else
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s is a %s, not a regular file, and cannot be moved aside: %s\n",
                   __func__, fixed, kind, std::strerror(err));
    }
    // A damaged line costs only itself: the sound lines around it stay.
    for (const PersistenceFile &pf : kPersistenceFiles) {
        int dropped = vexo_drop_bad_lines(pf.path, pf.commas);
        if (dropped != 0)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s: %d corrupted lines dropped.\n", __func__, pf.path,
                   dropped);
    }
    return 0;
}

// Answers 0 when the old file is missing, 1 when either file cannot be read or the join cannot be
// written, and otherwise unlink's result. Example: new holds A and old holds B; new becomes A
// followed by B, and old is removed.
extern "C" int VEXO_backup_old_configuration(const char *old_file, const char *new_file)
{
    if (!old_file || !new_file)
        return 1;
    std::string old_text;
    int err = read_all(old_file, &old_text);
    if (err == ENOENT) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "No old configuration file %s found\n", old_file);
        return 0;
    }
    // One that cannot be read stays where it is, and so does the target.
    if (err != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s cannot be read: %s\n", __func__, old_file,
               host_file_error_text(err));
        return 1;
    }
    // The target is replaced as a whole, so a stop half way leaves either
    // the old or the joined file, never a cut line.
    std::string joined;
    err = read_all(new_file, &joined);
    if (err != 0 && err != ENOENT) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "Failed to open %s to backup configurations\n", new_file);
        return 1;
    }
    joined += old_text;
    // The saved iSCSI files hold CHAP secrets: owner only, also for a file
    // that exists with a wider mode (the new one takes its mode). Set where
    // the joined text goes, a link's target, and only on a regular file.
    host_file_set_mode(new_file, 0, kSecretFileMode);
    if (replace_file_atomically(new_file, joined.data(), joined.size(), kSecretFileMode, ATOMIC_FILE_EXACT_MODE) !=
        0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "Failed to open %s to backup configurations\n", new_file);
        return 1;
    }
    // If removal fails after the join, the old text stays in both files and the caller receives
    // the nonzero unlink result.
    int removed = unlink(old_file);
    if (removed != 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "Failed to remove old files %s\n", old_file);
    return removed;
}

// First pass: a regular file in an older directory is renamed over the target, replacing it.
// Second pass: files in the other directories are appended to the target and removed.
// /scratch/halvorad/vexo/ is in both lists, so whatever the rename left there is appended. Always
// answers 0.
extern "C" int VEXO_save_file_configuration(void)
{
    const char *const renamed_dirs[] = {"/scratch/Orvane/", "/scratch/halvorad/vexo/"};
    const char *const appended_dirs[] = {"/scratch/config/TAQ/vexo/", "/scratch/halvorad/vexo/"};
    for (const char *dir : renamed_dirs) {
        for (const char *name : kPersistenceNames) {
            std::string from = host_path(std::string(dir) + name);
            std::string to = host_path(std::string("/etc/config/TAQ/vexo/") + name);
            // Only a regular file takes the saved file's place: a FIFO, a
            // device, a directory or a link there stays where it is. Its
            // mode is set through the file moved, whatever comes to its name.
            int fd = -1;
            // O_NOFOLLOW makes a symbolic link fail with ELOOP, so it is reported and left in
            // place.
            int err = host_file_open(from.c_str(), O_RDONLY | O_NOFOLLOW, 0, &fd);
            if (err == ENOENT)
                continue;
            if (err != 0) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s%s is left where it is: %s\n", __func__, dir, name,
                       err == ELOOP ? "a symbolic link" : host_file_error_text(err));
                continue;
            }
            if (std::rename(from.c_str(), to.c_str()) == 0)
                fchmod(fd, kSecretFileMode);
            close(fd);
        }
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "rename all the configuration files!\n");
    int status = 0;
    for (const char *dir : appended_dirs) {
        for (const char *name : kPersistenceNames) {
            std::string from = host_path(std::string(dir) + name);
            std::string to = host_path(std::string("/etc/config/TAQ/vexo/") + name);
            status |= VEXO_backup_old_configuration(from.c_str(), to.c_str());
        }
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:status = %d\n", __func__, status);
    return 0;
}

// For each adapter: releases its DCBX entry indexes and its NIC functions' handles. For each iSCSI
// function it frees the function's handle and its TCPIPConfiguration handle. Under the first
// LogicalHBA only, it frees each target's sessions, their connections and its LUNs. Always answers
// 0.
extern "C" int VEXO_free_all_node_handles(void)
{
    for_each_instance(get_node(0), "Arcwright", [](node *adapter) {
        dcbx_release_entry_indexes(adapter);
        for_each_instance(adapter, "NICPhysicalHBA", free_handle);
        for_each_instance(adapter, "iSCSIPhysicalHBA", [](node *iscsi) {
            free_handle(iscsi);
            node *network = internal_get_node(iscsi, "Network", VEXO_NODE_GROUP);
            free_handle(network ? internal_get_node(network, "TCPIPConfiguration", VEXO_NODE_GROUP) : nullptr);
            node *logical = get_first_instance(iscsi, "LogicalHBA");
            for_each_instance(logical, "Target", [](node *target) {
                for_each_instance(target, "Session", [](node *session) {
                    free_handle(session);
                    for_each_instance(session, "Connection", free_handle);
                });
                for_each_instance(target, "LUN", free_handle);
            });
        });
    });
    return 0;
}

// Answers 1 when a controller reports a serial other than "0", the tree's serial is not "N/A", and
// either the bus or the serial differs. The bus is compared as hex text without regard to case;
// bus 59 becomes "0x3b". The scan stops and answers 0 at the first adapter without functions of
// this kind, a failed ioctl or a missing PCI or serial node.
extern "C" int VEXO_backend_client_bdf(unsigned int driver_type)
{
    const char *kind = driver_type == VEXO_DRIVER_ISCSI ? "iSCSIPhysicalHBA" : "NICPhysicalHBA";
    node *root = get_node(0);
    for (node *a = root ? get_first_instance(root, "Arcwright") : nullptr; a && vexo_is_instance(a);
         a = a->u.grp->multi_instance->next_instance) {
        node *f = get_first_instance(a, kind);
        if (!f)
            return 0;
        for (; f && vexo_is_instance(f); f = f->u.grp->multi_instance->next_instance) {
            MGMT_CONTROLLER_ATTRIBUTES attrs;
            std::memset(&attrs, 0, sizeof attrs);
            if (ioctl_fetch_controller_attribs(get_port_number(f), &attrs, 0, get_phba_port_number(f),
                                               static_cast<int>(driver_type)) != VEXO_STATUS_SUCCESS)
                return 0;
            char bus[16], fun[16], serial[VEXO_SERIAL_TEXT_SIZE];
            std::snprintf(bus, sizeof bus, "0x%x", attrs.pci_bus_number);
            std::snprintf(fun, sizeof fun, "0x%x", attrs.pci_function_number);
            // The firmware field may lack a terminator, so only its bytes up to the first NUL or
            // its size are copied.
            size_t n = strnlen(attrs.hba_attribs.controller_serial_number,
                               sizeof attrs.hba_attribs.controller_serial_number);
            std::memcpy(serial, attrs.hba_attribs.controller_serial_number, n);
            serial[n] = '\0';
            node *pci = internal_get_node(f, "PCI", VEXO_NODE_GROUP);
            node *bus_node = pci ? internal_get_node(pci, "BusNumber", VEXO_NODE_PROPERTY) : nullptr;
            node *fun_node = pci ? internal_get_node(pci, "FunctionNumber", VEXO_NODE_PROPERTY) : nullptr;
            node *serial_node = internal_get_node(a, "SerialNumber", VEXO_NODE_PROPERTY);
            if (!bus_node || !fun_node || !serial_node)
                return 0;
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:serial_number = %s asn = %s\n", __func__, serial,
                   serial_node->u.prop->val);
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:bus=%s fun=%s bus_node->u.prop->val=%s fun_node->u.prop->val=%s\n",
                   __func__, bus, fun, bus_node->u.prop->val, fun_node->u.prop->val);
            if (std::strcmp(serial, "0") != 0 && strcasecmp(serial_node->u.prop->val, "N/A") != 0 &&
                (strcasecmp(bus, bus_node->u.prop->val) != 0 || std::strcmp(serial, serial_node->u.prop->val) != 0))
                return 1;
        }
    }
    return 0;
}

// Runs only for the first client. Each attempt reopens both tables and compares their counts with
// the start's. It then checks iSCSI identity and refreshes iSCSI targets, then checks NIC
// identity. Any change rebuilds the tree and tries again. After eight rebuilds, or a failed
// init_hm, it answers 1.
extern "C" int backend_client_init(int client_count)
{
    if (client_count > 1)
        return 0;
    for (int attempt = 0; attempt < kMaxClientRebuilds; ++attempt) {
        bool changed = false;
        os_put_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA);
        int iscsi = os_get_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA);
        if (iscsi != vexo_glob.iscsi.valid_hba) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_CRITICAL, "%s:There is a change in VEXO iSCSI hierarchy.\n", __func__);
            changed = true;
        }
        os_put_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
        int nic = os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
        if (nic != vexo_glob.nic.valid_hba) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_CRITICAL, "%s:There is a change in VEXO NIC hierarchy.\n", __func__);
            changed = true;
        }
        if (!changed && iscsi > 0) {
            changed = VEXO_backend_client_bdf(VEXO_DRIVER_ISCSI) != 0;
            if (!changed)
                VEXO_refresh_backend_client_iscsi_tgts();
        }
        // Without NIC functions, iSCSI functions alone answer 0; with neither, the fixed status is
        // NO_CONTROLLER and the answer is 1.
        if (!changed && nic == 0) {
            if (iscsi > 0)
                return 0;
            vexo_set_fixed_status(VEXO_STATUS_NO_CONTROLLER);
            return 1;
        }
        if (!changed)
            changed = VEXO_backend_client_bdf(VEXO_DRIVER_NIC) != 0;
        // NIC names and port numbers are refreshed only once nothing has changed; the answer is 1
        // when the tree has no adapter.
        if (!changed) {
            node *root = get_node(0);
            node *first = root ? get_first_instance(root, "Arcwright") : nullptr;
            for_each_instance(root, "Arcwright", [](node *adapter) {
                for_each_instance(adapter, "NICPhysicalHBA", [](node *f) {
                    VEXO_update_nic_ifname(f, get_port_number(f));
                    VEXO_update_nic_port_number(f, get_port_number(f));
                });
            });
            return first ? 0 : 1;
        }
        exit_hm();
        vexo_current_hierarchy[0] = '\0';
        if (init_hm() != 0)
            return 1;
    }
    return 1;
}

// Runs only when the last client leaves. Each port whose BeaconState reads "Enabled" gets Beacon
// with "Disabled" in parameter 2. ExitLoopBackMode then runs for every pair of 0 to 3, sixteen
// calls per adapter. The return skips only the loopback calls of an adapter without Diagnostics.
// The tables close after all adapters.
extern "C" int backend_client_exit(int client_count)
{
    if (client_count != 0)
        return 0;
    for_each_instance(get_node(0), "Arcwright", [](node *adapter) {
        for_each_instance(adapter, "PortDiscoveryAndConfiguration", [](node *port) {
            char state[VEXO_VALUE_SIZE] = "";
            if (internal_get_property(port, "BeaconState", state) == VEXO_STATUS_SUCCESS &&
                strcasecmp(state, "Enabled") == 0) {
                char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
                std::snprintf(params[2], VEXO_VALUE_SIZE, "Disabled");
                do_Beacon(port, internal_get_node(port, "Beacon", VEXO_NODE_ACTION), params);
            }
        });
        node *diagnostics = internal_get_node(adapter, "Diagnostics", VEXO_NODE_GROUP);
        if (!diagnostics)
            return;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
                std::snprintf(params[0], VEXO_VALUE_SIZE, "%d", i);
                std::snprintf(params[1], VEXO_VALUE_SIZE, "%d", j);
                run_action(diagnostics, "ExitLoopBackMode", params);
            }
        }
    });
    close_tables();
    return 0;
}
