/*
 * Fills the MinBitsPerSecond and MaxBitsPerSecond properties of NIC functions and of iSCSI QoS
 * groups, then answers each handler from the property's cache. For AW2 and Varrow the NIC handler
 * stores "N/A" or takes the maximum from the legacy QoS query, and the iSCSI handler stores "N/A"
 * for both. Other families pass the PCI group's FunctionNumber text to VEXO_get_bw_softcap. That
 * function reads the port speed from the link status, walks the active profile configuration for
 * that function's descriptor, and scales the descriptor's share by the speed. get_nic_count counts
 * the NICPhysicalHBA instances that share a function's PortNumber.
 */
#include "mgmt/aw/vexo-backend/network/bandwidth_caps.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/network/profile_config.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

namespace
{

const char kNotAvailable[] = "N/A";
const char kMin[] = "MinBitsPerSecond";
const char kMax[] = "MaxBitsPerSecond";

// Port speed in Gbit/s of a mac_speed code; 0 for none usable.
int port_gbps(unsigned code)
{
    // Indexed by mac_speed: code 3 gives 1 Gbit/s, 4 gives 10, and so on up to 8 for 100. Codes
    // 0-2 mean no usable speed.
    static const int kGbps[] = {0, 0, 0, 1, 10, 20, 25, 40, 100};
    // A code past the table also gives 0. For example, code 7 gives 40 and code 9 gives 0.
    return code < sizeof kGbps / sizeof kGbps[0] ? kGbps[code] : 0;
}

// Offsets of bw_min and bw_max in a descriptor of `type`.
bool bw_offsets(int type, size_t *min_at, size_t *max_at)
{
    // Only NIC and iSCSI descriptors carry shares here. Any other type returns false, which makes
    // VEXO_get_bw_softcap return 1.
    if (type == RESC_DESC_NIC) {
        *min_at = offsetof(SLI4_RESC_DESC_NIC, bw_min);
        *max_at = offsetof(SLI4_RESC_DESC_NIC, bw_max);
        return true;
    }
    if (type == RESC_DESC_ISCSI) {
        *min_at = offsetof(SLI4_RESC_DESC_ISCSI, bw_min);
        *max_at = offsetof(SLI4_RESC_DESC_ISCSI, bw_max);
        return true;
    }
    return false;
}

// The first word of the function's legacy QoS settings into its
// MaxBitsPerSecond; 0, 1 when it cannot be stored, or the failed query's
// status (status 114). `caller` names the log line's source.
int store_legacy_max(int aw_port_number, node *function, const char *caller)
{
    // Zeroed so that fields the query leaves unset read as 0.
    GET_QOS_PARAMS qos;
    std::memset(&qos, 0, sizeof qos);
    VEXO_status_t st = ioctl_qos_get(aw_port_number, &qos, get_domain_id(function), get_phba_port_number(function),
                                     VEXO_DRIVER_NIC);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_qos_get failed with status = %d\n", caller, st);
        vexo_set_fixed_status(VEXO_STATUS_GET_QOS_FAILED);
        return st;
    }
    // The first four data bytes are read little-endian and as signed, so a word with its top bit
    // set is stored as a negative number.
    return set_prop_val(function, kMax, "%d", static_cast<int32_t>(le32_at(qos.data))) == VEXO_STATUS_SUCCESS ? 0 : 1;
}

} // namespace

extern "C" int VEXO_get_bw_softcap(node *target, node *adapter, int aw_port_number, unsigned int domainid,
                                   unsigned int phba_port, int pf_type, const char *func, node *property,
                                   int driver_type)
{
    // Every pointer is checked before any query. A missing one returns 1 without touching either
    // cap.
    if (!target || !adapter || !func || !property || !property->node_name)
        return 1;
    LINK_STATUS_QUERY_PARAMS link;
    std::memset(&link, 0, sizeof link);
    VEXO_status_t st = ioctl_get_NIC_link_params(aw_port_number, &link, domainid, phba_port, driver_type);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_NIC_link_params failed with status = %d\n", __func__,
               st);
        vexo_set_fixed_status(VEXO_STATUS_NIC_CONFIG_FAILED);
        return 1;
    }
    // Byte 2 of the link data is the speed code. Bytes 6-7 are only logged.
    const unsigned mac_speed = link.data[2];
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:qos_link_speed = %d, mac_speed = %d\n", __func__,
           link.data[6] | link.data[7] << 8, static_cast<int>(mac_speed));
    const int speed = port_gbps(mac_speed);
    // With no usable speed both caps become "0" and the profile is not read. Write failures are
    // ignored and 0 is returned.
    if (speed == 0) {
        int r = set_prop_val(target, kMin, "0") | set_prop_val(target, kMax, "0");
        (void)r; // the caps are only shown
        return 0;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:portspeed = %d\n", __func__, speed);
    size_t min_at = 0, max_at = 0;
    if (!bw_offsets(pf_type, &min_at, &max_at))
        return 1;
    // The buffer is freed at the end of the walk. The only early returns come before it is
    // allocated.
    GET_PROFILE_CONFIG_PARAMS *profile = VEXO_get_profile(adapter, PROFILE_CONFIG_ACTIVE, 0, 0);
    if (!profile)
        return 1;
    profile_walk w;
    profile_walk_start(&w, profile, VEXO_PROFILE_CONFIG_SIZE);
    for (const uint8_t *d = profile_walk_next(&w); d; d = profile_walk_next(&w)) {
        if (resc_desc_type(d) != pf_type)
            continue;
        char pf[16];
        // The descriptor's PF number is formatted as lowercase "0x%x" and compared without case.
        // "0x1A" matches 0x1a, but a plain "26" never matches.
        std::snprintf(pf, sizeof pf, "0x%x", resc_desc_pf_number(d));
        if (pf_type == RESC_DESC_NIC)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:pf_num = %s\n", __func__, pf);
        if (strcasecmp(pf, func) != 0)
            continue;
        // A descriptor too short to hold its shares gives no value.
        if (resc_desc_length(d) < max_at + 4)
            break;
        // The length check above covers bw_max's four bytes. A short descriptor ends the walk and
        // stores nothing, yet 0 is still returned.
        const uint32_t bw_min = le32_at(d + min_at), bw_max = le32_at(d + max_at);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:bw_min = %d\n", __func__, static_cast<int>(bw_min));
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:bw_max = %d\n", __func__, static_cast<int>(bw_max));
        const char *name;
        uint32_t bw;
        // The asked property chooses which share is used. Any other name stores nothing.
        if (strcasecmp(property->node_name, kMin) == 0) {
            name = kMin;
            bw = bw_min;
        } else if (strcasecmp(property->node_name, kMax) == 0) {
            name = kMax;
            bw = bw_max;
        } else {
            break;
        }
        // Wide enough that no firmware value overflows.
        const int64_t c = static_cast<int64_t>(static_cast<int32_t>(bw)) * speed;
        // A remainder keeps one decimal. A share of 25 at 25 Gbit/s gives 625, stored as "62.5".
        if (c % 10 != 0)
            set_prop_val(target, name, "%.1f", static_cast<double>(c) / 10.0);
        else
            set_prop_val(target, name, "%lld", static_cast<long long>(c / 10));
        // Only the first descriptor that matches is used.
        break;
    }
    vexo_dfree(profile);
    // 0 is also returned when no descriptor matched, and then both caps keep what they held
    // before.
    return 0;
}

// Refuses only Varrow. AW2 and every later family go on to the legacy QoS query.
extern "C" int VEXO_get_legacy_QOS(int aw_port_number, node *function)
{
    node *adapter = function ? function->parent : nullptr;
    if (!adapter)
        return 1;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return 1;
    if (family == AW_TYPE_VARROW) {
        vexo_set_fixed_status(VEXO_STATUS_NOT_SUPPORTED_FOR_VARROW);
        return 1;
    }
    return store_legacy_max(aw_port_number, function, __func__);
}

// Makes the same query with no family check.
extern "C" int get_nicphba_params(int aw_port_number, node *function)
{
    if (!function)
        return 1;
    return store_legacy_max(aw_port_number, function, __func__);
}

VEXO_status_t handle_nic_bandwidth_softcap(node *property, char *value, int)
{
    // The property sits directly under its NIC function.
    node *function = property ? property->parent : nullptr;
    if (!function || !value || !property->node_name)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(function))
        return refuse_on_vf(value);
    node *adapter = function->parent;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    const int port = get_port_number(function);
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // On AW2 and Varrow MinBitsPerSecond becomes "N/A" and MaxBitsPerSecond comes from the legacy
    // query. On Varrow that query returns 1 with its status set. The cache is answered whatever
    // the result, and the result becomes the return value.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW) {
        int result = 0;
        if (strcasecmp(property->node_name, kMin) == 0)
            set_prop_val(function, kMin, "%s", kNotAvailable);
        else if (strcasecmp(property->node_name, kMax) == 0)
            result = VEXO_get_legacy_QOS(port, function);
        answer_cached(property, value);
        return static_cast<VEXO_status_t>(result);
    }
    // FunctionNumber has to be in the "0x%x" form for VEXO_get_bw_softcap to find the descriptor.
    node *pci = internal_get_node(function, "PCI", VEXO_NODE_GROUP);
    if (!pci) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get pci node\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    char fn[VEXO_VALUE_SIZE];
    if (!read_property_text(pci, "FunctionNumber", fn)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get function number\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // The function node itself is the target, so the caps land beside the property.
    if (VEXO_get_bw_softcap(function, adapter, port, get_domain_id(function), get_phba_port_number(function),
                            RESC_DESC_NIC, fn, property, VEXO_DRIVER_NIC) != 0)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_iscsi_bandwidth_softcap(node *property, char *value, int)
{
    // The path is property, then iSCSIQoS, LogicalHBA, function and adapter. A non-null adapter
    // proves that every node before it is non-null.
    node *qos = property ? property->parent : nullptr;
    node *lhba = qos ? qos->parent : nullptr;
    node *function = lhba ? lhba->parent : nullptr;
    node *adapter = function ? function->parent : nullptr;
    if (!adapter || !value)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(function))
        return refuse_on_vf(value);
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW) {
        // Both caps are set to "N/A" whichever one was asked.
        set_prop_val(qos, kMin, "%s", kNotAvailable);
        set_prop_val(qos, kMax, "%s", kNotAvailable);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    node *pci = internal_get_node(function, "PCI", VEXO_NODE_GROUP);
    char fn[VEXO_VALUE_SIZE];
    if (!pci || !read_property_text(pci, "FunctionNumber", fn))
        return VEXO_STATUS_FAILURE;
    // The QoS group is the target. On failure both caps become "N/A" and the cache is still
    // answered before the failure is returned.
    if (VEXO_get_bw_softcap(qos, adapter, get_port_number(function), get_domain_id(function),
                            get_phba_port_number(function), RESC_DESC_ISCSI, fn, property, VEXO_DRIVER_ISCSI) != 0) {
        set_prop_val(qos, kMin, "%s", kNotAvailable);
        set_prop_val(qos, kMax, "%s", kNotAvailable);
        answer_cached(property, value);
        return VEXO_STATUS_FAILURE;
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

extern "C" int get_nic_count(node *function)
{
    node *adapter = function ? function->parent : nullptr;
    // The walk starts from the adapter's first NICPhysicalHBA instance.
    node *nic = adapter ? get_first_instance(adapter, "NICPhysicalHBA") : nullptr;
    char mine[VEXO_VALUE_SIZE];
    if (!nic || !read_property_text(function, "PortNumber", mine))
        return 1;
    int count = 0;
    // The walk ends at a node that is not an instance or whose instance number is -1.
    for (; nic && vexo_is_instance(nic) && nic->u.grp->multi_instance->instance != -1;
         nic = nic->u.grp->multi_instance->next_instance) {
        char pn[VEXO_VALUE_SIZE];
        // One unreadable PortNumber returns 1 even when matches were counted already.
        if (!read_property_text(nic, "PortNumber", pn))
            return 1;
        // PortNumber texts are compared exactly, so "1" and "01" do not match.
        if (std::strcmp(pn, mine) == 0)
            ++count;
    }
    return count;
}
