/*
 * Property handlers for an adapter's platform settings. Each one starts from the property node and
 * climbs to the adapter, or to the PCI group and its function. It then gets the value from the
 * driver through an ioctl or from a host file, writes it with set_prop_val to the adapter (or, for
 * DomainNumber, the PCI group), and answers through answer_cached. Type 1 counts as a set only for
 * AdvancedMode; the other handlers ignore type and only read. FleetView and IsSecureJumperEnabled
 * report "N/A" on the AW2 and AW3 families, and AdvancedMode reports it on any family but AW3.
 */
#include "mgmt/aw/vexo-backend/adapter/platform_props.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/linux/driver_discovery.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "os/host_env.h"
#include "os/host_file.h"

namespace
{

// Characters of the host-file pattern at most.
const size_t kPatternMax = 34;

} // namespace

// On a family other than AW3, a set fails with ADVANCE_MODE_NOT_SUPPORTED and a read stores "N/A".
// On AW3 the boot configuration is always read first, so that a set can start from what the driver
// holds.
VEXO_status_t handle_AdvancedMode(node *property, char *value, int type)
{
    node *adapter = property ? property->parent : nullptr;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:asic_type = %d\n", __func__, family);
    if (family != AW_TYPE_AW3) {
        if (type == 1) {
            vexo_set_fixed_status(VEXO_STATUS_ADVANCE_MODE_NOT_SUPPORTED);
            return VEXO_STATUS_FAILURE;
        }
        set_prop_val(adapter, "AdvancedMode", "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    node *nic = get_first_instance(adapter, "NICPhysicalHBA");
    if (!nic)
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(nic);
    unsigned int phba_port = get_phba_port_number(nic);
    unsigned int domain = get_domain_id(nic);
    // This check comes before any ioctl, so a VF never reads or writes the boot configuration;
    // refuse_on_vf gives the result.
    if (vexo_on_vf(adapter))
        return refuse_on_vf(value);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:aw_port_number = %d domainid = %u phba_port = %u\n", __func__, port,
           domain, phba_port);
    IOCTL_COMMON_GET_BOOT_CONFIG_PARAMS boot;
    std::memset(&boot, 0, sizeof boot);
    if (ioctl_get_boot_config(port, &boot, domain, phba_port, VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_BOOT_CONFIG);
        return VEXO_STATUS_FAILURE;
    }
    if (type != 1) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:get_boot_config.response.native_mode = %d\n", __func__,
               boot.response.native_mode);
        VEXO_status_t written =
            set_prop_val(adapter, "AdvancedMode", "%s", boot.response.native_mode ? "Enabled" : "Disabled");
        answer_cached(property, value);
        return written;
    }
    // The set record starts as a byte copy of the record just read, and only native_mode is
    // changed. The assertion keeps the memcpy from overrunning or under-filling the set record.
    IOCTL_COMMON_SET_BOOT_CONFIG_PARAMS set;
    static_assert(sizeof set == sizeof boot, "boot configuration records");
    std::memcpy(&set, &boot, sizeof set);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:value = %s\n", __func__, value ? value : "");
    // Only "Enabled", in any case, sets the mode: "enabled" gives 1, while "Disabled", "yes" or a
    // null value give 0.
    set.request.native_mode = (value && strcasecmp(value, "Enabled") == 0) ? 1 : 0;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:set_boot_config.request.native_mode = %d\n", __func__,
           set.request.native_mode);
    if (ioctl_set_boot_config(port, &set, domain, phba_port, VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_SET_BOOT_CONFIG);
        return VEXO_STATUS_FAILURE;
    }
    // A successful set still returns success, but leaves the reboot-required status as the last
    // status for the caller to report.
    vexo_set_fixed_status(VEXO_STATUS_ADVANCE_MODE_REBOOT_REQURIED);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_FleetView(node *property, char *value, int)
{
    node *adapter = property ? property->parent : nullptr;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3) {
        set_prop_val(adapter, "FleetView", "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // On other families the ioctl goes to the function that target_function picks, with no
    // parameter bytes, so the driver fills params with the current setting.
    node *function = target_function(adapter);
    if (!function)
        return VEXO_STATUS_FAILURE;
    SET_FEATURES_PARAMS features;
    std::memset(&features, 0, sizeof features);
    features.feature = VEXO_FEATURE_FLEETVIEW;
    features.params_length = 0;
    VEXO_status_t status = ioctl_set_features(get_port_number(function), &features, get_domain_id(function),
                                              get_phba_port_number(function), instance_number(adapter));
    // A driver that does not know the feature is answered as "N/A" rather than as a failure.
    if (status == VEXO_STATUS_NOT_SUPPORTED) {
        set_prop_val(adapter, "FleetView", "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    if (status != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_SET_FEATURES_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    // Only bit 0 of the first parameter byte counts: 0x03 gives Enabled, 0x02 gives Disabled.
    unsigned ov = features.params[0] & 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:HalvardFleetView = %u\n", __func__, ov);
    set_prop_val(adapter, "FleetView", "%s", ov == 1 ? "Enabled" : "Disabled");
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_IsSecureJumperEnabled(node *property, char *value, int)
{
    node *adapter = property ? property->parent : nullptr;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    // An unreadable family fails here, before any node lookup, instead of being treated as a
    // family that has the jumper.
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3) {
        set_prop_val(adapter, "IsSecureJumperEnabled", "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    node *first = get_first_instance(adapter, "NICPhysicalHBA");
    if (!first)
        return VEXO_STATUS_FAILURE;
    node *chosen = nullptr;
    // The walk stops at the first instance whose PCI FunctionNumber is 0, written "0" or "0x0". A
    // visited instance without a PCI group fails the whole read, even when a later instance would
    // have matched.
    for (node *f = first; f && vexo_is_instance(f) && !chosen; f = f->u.grp->multi_instance->next_instance) {
        node *pci = internal_get_node(f, "PCI", VEXO_NODE_GROUP);
        if (!pci) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get PCI Node.\n", __func__);
            return VEXO_STATUS_FAILURE;
        }
        char func[VEXO_VALUE_SIZE] = "";
        internal_get_property(pci, "FunctionNumber", func);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:func = %s\n", __func__, func);
        if (strcasecmp(func, "0x0") == 0 || strcasecmp(func, "0") == 0)
            chosen = f;
    }
    // When no instance is function 0, the first NIC instance is asked.
    if (!chosen)
        chosen = first;
    int port = get_port_number(chosen);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:aw_port_number = %d\n", __func__, port);
    char state[VEXO_VALUE_SIZE] = "";
    int result = VEXO_get_secure_jumper_state(port, state);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:prop_value = %s\n", __func__, state);
    // The state is stored whatever the jumper query returned, and that query's result becomes the
    // handler's status.
    set_prop_val(adapter, "IsSecureJumperEnabled", "%s", state);
    answer_cached(property, value);
    return static_cast<VEXO_status_t>(result);
}

VEXO_status_t handle_DomainNumber(node *property, char *value, int)
{
    // The path from the property to its PCI group to the function must lead to a LogicalHBA0
    // group; the interface name is read from that group.
    node *pci = property ? property->parent : nullptr;
    node *function = pci ? pci->parent : nullptr;
    node *lhba = function ? internal_get_node(function, "LogicalHBA0", VEXO_NODE_GROUP) : nullptr;
    if (!lhba)
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(function);
    // When iscsi_by_callback holds for the port, the host file is not read and the cached value
    // stands.
    if (iscsi_by_callback(port)) {
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    char vmhba[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(lhba, "IfName", vmhba) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get VMHBA Name\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:vmhba_name = %s\n", __func__, vmhba);
    std::string conf = host_path(std::string(VEXO_ESX_CONF));
    FILE *fp = host_file_fopen(conf.c_str(), "r");
    if (!fp) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to open /etc/vmware/esx.conf\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // The 11-character prefix plus the interface name is cut to 34 characters. For example,
    // "vmhba3" gives an uncut 17-character pattern, while a name longer than 23 characters loses
    // its tail.
    std::string pattern = std::string("vmkname = \"") + vmhba;
    if (pattern.size() > kPatternMax)
        pattern.resize(kPatternMax);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:cmd = %s\n", __func__, pattern.c_str());
    std::string segment;
    bool found = false;
    char line[256];
    // Only the first line holding the pattern is parsed. A line longer than 255 characters arrives
    // in several fgets pieces, and each piece is searched on its own.
    while (!found && std::fgets(line, sizeof line, fp)) {
        size_t len = std::strlen(line);
        // Replaces the last character, which is the newline of a complete line, so the pattern and
        // tokens never include it.
        if (len > 0)
            line[len - 1] = '\0';
        if (!std::strstr(line, pattern.c_str()))
            continue;
        found = true;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:buf = %s\n", __func__, line);
        int index = 0;
        // The segment is the second '/'-separated token up to its first ':'. For example,
        // "/a/0001:3b:00.0/x" gives the tokens "a" and "0001:3b:00.0", and so the segment "0001".
        for (char *save = nullptr, *tok = strtok_r(line, "/", &save); tok; tok = strtok_r(nullptr, "/", &save)) {
            if (++index == 2) {
                segment.assign(tok, strcspn(tok, ":"));
                break;
            }
        }
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:prt = %s\n", __func__, segment.c_str());
    }
    std::fclose(fp);
    if (!found || segment.empty()) {
        // The value of the enumeration stands when the host file does not
        // name the interface.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no segment of %s in the host file\n", __func__, vmhba);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // The segment is read as hexadecimal and stored with at least four digits: "1a" becomes
    // "0x001a". A segment with no hex digits becomes "0x0000".
    unsigned long seg = std::strtoul(segment.c_str(), nullptr, 16);
    set_prop_val(pci, "DomainNumber", "0x%04lx", seg);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}
