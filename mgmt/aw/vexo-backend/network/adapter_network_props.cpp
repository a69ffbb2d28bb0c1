/*
 * Reads and writes the adapter's network properties in the management tree: NCSI version and
 * configuration, PCIe link speed and width, the FFV name, CIM controller texts and the NIC
 * function's IP end point values. Each handler takes a property node, a value buffer and a type;
 * the FFV name and NCSI dynamic handlers write `value` to the firmware when type is nonzero and
 * read otherwise. Reads fetch data through driver ioctls or tree helpers, store the text with
 * set_prop_val on the property's parent, and then answer from that cache with answer_cached. A
 * failed store therefore answers nothing.
 */
#include "mgmt/aw/vexo-backend/network/adapter_network_props.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/adapter/function_attribs.h"
#include "mgmt/aw/vexo-backend/network/ncsi_config.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/validate.h"

namespace
{

// Byte length of the FFV name field. The name sits at data+4 of the record, and on a set this
// count also travels in the record's second byte.
const size_t kFfvName = 32;
// Bytes of the NCSI version field that are read as text on families other than AW2.
const size_t kVersionField = 12;

// It also requires a parent, so every handler that passes this check may dereference
// property->parent and property->u.prop without checking them again.
bool is_property(const node *property)
{
    return property && property->node_type == VEXO_NODE_PROPERTY && property->u.prop && property->parent;
}

// Stores `text` as the property's cached value and answers it.
VEXO_status_t store_and_answer(node *property, char *value, const char *text)
{
    // The value is kept under the property's own name in its parent group, which is the same slot
    // answer_cached reads back on the next line.
    if (set_prop_val(property->parent, property->node_name, "%s", text) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// The function whose link the adapter shows: its first iSCSI function, else
// the NIC function with PCI function number 0, else its first NIC function.
// Null when there is none or a NIC function has no PCI group.
node *pcie_function(node *adapter)
{
    // An iSCSI function wins over every NIC function, whatever its PCI function number.
    node *iscsi = get_first_instance(adapter, "iSCSIPhysicalHBA");
    if (iscsi)
        return iscsi;
    node *first = get_first_instance(adapter, "NICPhysicalHBA");
    // A NIC instance without a PCI group ends the search with null, even when a later instance
    // would have function number 0.
    for (node *nic = first; nic; nic = next_group_instance(nic)) {
        node *pci = internal_get_node(nic, "PCI", VEXO_NODE_GROUP);
        if (!pci)
            return nullptr;
        char fn[VEXO_VALUE_SIZE] = {};
        // Only the text "0x0", in any case, counts as function 0. When no NIC instance matches,
        // the loop falls through to the first one.
        if (internal_get_property(pci, "FunctionNumber", fn) == VEXO_STATUS_SUCCESS && strcasecmp(fn, "0x0") == 0)
            return nic;
    }
    return first;
}

VEXO_status_t pci_express(node *property, char *value)
{
    if (!is_property(property))
        return VEXO_STATUS_FAILURE;
    node *adapter = property->parent;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    node *function = pcie_function(adapter);
    if (!function)
        return VEXO_STATUS_FAILURE;
    char text[VEXO_VALUE_SIZE] = {};
    // The domain id comes from the property, but both port numbers come from the chosen function.
    // The property's node_name tells the reader which value to produce.
    if (VEXO_get_pci_express_data(get_port_number(function), static_cast<int>(get_domain_id(property)),
                                  static_cast<int>(get_phba_port_number(function)), family, function,
                                  property->node_name, text) != 0)
        return VEXO_STATUS_FAILURE;
    // Only the link speed maps "unknown" to "N/A"; a bus width text is stored as the driver
    // returned it.
    if (strcasecmp(property->node_name, "PCIExpressLinkSpeed") == 0 && strcasecmp(text, "unknown") == 0)
        std::snprintf(text, sizeof text, "N/A");
    return store_and_answer(property, value, text);
}

// A CIM text of the adapter that depends on whether it has a NIC function.
VEXO_status_t niccim_text(node *property, char *value, const char *with_nic)
{
    if (!is_property(property) || !property->parent->parent)
        return VEXO_STATUS_FAILURE;
    node *adapter = property->parent->parent;
    // The property sits in a group below the adapter, so the adapter is its grandparent. Any NIC
    // instance there selects the NIC text.
    return store_and_answer(property, value, get_first_instance(adapter, "NICPhysicalHBA") ? with_nic : "N/A");
}

VEXO_status_t constant_text(node *property, char *value, const char *text)
{
    if (!is_property(property))
        return VEXO_STATUS_FAILURE;
    return store_and_answer(property, value, text);
}

// An address of kind `kind` ("IPv4", "IPv6") of the NIC function above the
// property's CIM group, as the property's value.
VEXO_status_t end_point_address(node *property, char *value, const char *kind)
{
    if (!is_property(property) || !property->parent->parent)
        return VEXO_STATUS_FAILURE;
    char text[VEXO_VALUE_SIZE] = {};
    // A nonzero result of the address reader is handed back unchanged as the status, and nothing
    // is cached.
    int result = VEXO_get_nic_ipaddress(property->parent->parent, text, kind);
    if (result != 0)
        return static_cast<VEXO_status_t>(result);
    return store_and_answer(property, value, text);
}

// Runs a reader that stores the property `name` below the CIM group (its
// arguments: the NIC function, the CIM group) and answers it; a failure when
// that property is not the one asked for, as nothing was stored into it.
VEXO_status_t stored_by_reader(node *property, char *value, const char *name, int (*reader)(node *, node *))
{
    if (!is_property(property) || !property->parent->parent)
        return VEXO_STATUS_FAILURE;
    node *cim = property->parent;
    // The reader gets the NIC function (the CIM group's parent) and the group itself, and it
    // stores values into the tree on its own.
    int result = reader(cim->parent, cim);
    if (result != 0)
        return static_cast<VEXO_status_t>(result);
    // The stored node is resolved through links and must be this very property. Otherwise the
    // reader wrote some other node, and the cache would answer a stale value.
    if (vexo_resolve_link(internal_get_node(cim, name, VEXO_NODE_PROPERTY)) != property)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// The NCSISupport node of an NCSI group.
node *ncsi_support(node *ncsi)
{
    // A node without a property record counts as absent, so callers may read u.prop->val directly.
    node *n = ncsi ? internal_get_node(ncsi, "NCSISupport", VEXO_NODE_PROPERTY) : nullptr;
    return n && n->u.prop ? n : nullptr;
}

} // namespace

VEXO_status_t handle_get_ncsi_version(node *property, char *value, int)
{
    node *ncsi = is_property(property) ? property->parent : nullptr;
    // On a virtual function the caller gets "N/A" in value together with a failure carrying the
    // fixed not-supported-on-VM status.
    if (ncsi && vexo_on_vf(ncsi)) {
        std::snprintf(value, VEXO_VALUE_SIZE, "N/A");
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
        return VEXO_STATUS_FAILURE;
    }
    node *adapter = ncsi ? ncsi->parent : nullptr;
    // The function supplies the port numbers for the controller-attributes ioctl below.
    node *function = target_function(adapter);
    if (!function)
        return VEXO_STATUS_FAILURE;
    node *support = ncsi_support(ncsi);
    if (!support) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, Failed to get NCSI State\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // Only an AW2 or AW3 adapter whose NCSISupport reads "Supported" asks the firmware. Every
    // other case stores "N/A" as the answer.
    if (strcasecmp(support->u.prop->val, "Supported") != 0 || (family != AW_TYPE_AW2 && family != AW_TYPE_AW3))
        return store_and_answer(property, value, "N/A");
    MGMT_CONTROLLER_ATTRIBUTES attrs;
    // The record is zeroed first, so fields the driver leaves untouched read as zero.
    std::memset(&attrs, 0, sizeof attrs);
    if (ioctl_fetch_controller_attribs(get_port_number(function), &attrs, get_domain_id(function),
                                       get_phba_port_number(function), adapter_driver(adapter)) !=
        VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, ioctl_fetch_controller_attribs failed\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    const uint8_t *v = attrs.hba_attribs.ncsi_version_string;
    char text[VEXO_VALUE_SIZE] = {};
    if (family == AW_TYPE_AW2) {
        int w[5];
        for (int i = 0; i < 5; ++i)
            w[i] = v[2 * i] | v[2 * i + 1] << 8;
        std::snprintf(text, sizeof text, "%d.%d.%d.%d-%d", w[0], w[1], w[2], w[3], w[4]);
    } else {
        // The field need not end in a terminator.
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(kVersionField), reinterpret_cast<const char *>(v));
    }
    return store_and_answer(property, value, text);
}

VEXO_status_t handle_ncsi_static_configuration(node *property, char *value, int)
{
    if (!is_property(property))
        return VEXO_STATUS_FAILURE;
    node *group = property->parent;
    if (vexo_on_vf(group))
        std::snprintf(value, VEXO_VALUE_SIZE, "N/A"); // and the read goes on
    // When the property lives in the NCSIStaticConfiguration group, the NCSI group is that group's
    // parent. Otherwise the property's own group is taken as the NCSI group, and a group with a
    // null name takes this second branch.
    node *ncsi = group->node_name && strcasecmp(group->node_name, "NCSIStaticConfiguration") == 0 ? group->parent
                                                                                                 : group;
    // The attribute reader fills the group's cached properties, and any nonzero result is returned
    // as the status unchanged.
    int result = VEXO_get_ncsi_attributes(0, 0, ncsi, group, 0, 0);
    if (result != 0)
        return static_cast<VEXO_status_t>(result);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_ncsi_dynamic_configuration(node *property, char *value, int type)
{
    if (!is_property(property))
        return VEXO_STATUS_FAILURE;
    node *group = property->parent;
    node *ncsi = group->parent;
    // Type 0 reads exactly as the static handler does; any other type writes `value` to the
    // adapter.
    if (type == 0) {
        if (vexo_on_vf(group))
            std::snprintf(value, VEXO_VALUE_SIZE, "N/A"); // and the read goes on
        int result = VEXO_get_ncsi_attributes(0, 0, ncsi, group, 0, 0);
        if (result != 0)
            return static_cast<VEXO_status_t>(result);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // MgmtVLANId is sent and kept in decimal.
    if (property->u.prop->datatype == VEXO_TYPE_INTEGER &&
        vexo_property_number(property, value, nullptr) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // The number is checked before the VF test, so malformed input fails without the
    // not-supported-on-VM status being set.
    if (vexo_on_vf(group)) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
        return VEXO_STATUS_FAILURE;
    }
    // NCSISupport is looked up in the group's parent, the NCSI group.
    node *support = ncsi_support(ncsi);
    if (!support) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get NCSI State.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    if (strcasecmp(support->u.prop->val, "Supported") != 0) {
        vexo_set_fixed_status(VEXO_STATUS_NCSI_STATUS_DISABLED);
        return VEXO_STATUS_FAILURE;
    }
    // The value goes to the firmware first and is cached only after the driver accepts it, so a
    // failed set leaves the cached value as it was. The set path answers nothing into value.
    int result = set_ncsi_attributes(0, 0, property->node_name, ncsi, 0, value);
    if (result != 0)
        return static_cast<VEXO_status_t>(result);
    if (set_prop_val(group, property->node_name, "%s", value) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    return VEXO_STATUS_SUCCESS;
}

// Link speed and bus width share one reader, which picks the value by the property's name.
VEXO_status_t handle_PCIExpressLinkSpeed(node *property, char *value, int)
{
    return pci_express(property, value);
}

VEXO_status_t handle_PCIExpressBusWidth(node *property, char *value, int)
{
    return pci_express(property, value);
}

VEXO_status_t handle_FFVName(node *property, char *value, int type)
{
    if (!is_property(property))
        return VEXO_STATUS_FAILURE;
    node *adapter = property->parent;
    if (vexo_on_vf(adapter))
        std::snprintf(value, VEXO_VALUE_SIZE, "N/A"); // and the handler goes on
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // These families have no FFV name: a read stores "N/A" and succeeds, while a write fails with
    // the fixed FFV-not-supported status.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3) {
        if (type == 0)
            return store_and_answer(property, value, "N/A");
        vexo_set_fixed_status(VEXO_STATUS_FFV_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    node *function = target_function(adapter);
    if (!function)
        return VEXO_STATUS_FAILURE;
    // Zeroing the record gives a read an all-zero request and pads a shorter name with zeros to
    // the full field.
    MANAGE_FFV_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    if (type != 0) {
        // The name travels with zeros after it, in a field of full length.
        const uint32_t word0 = 1u | static_cast<uint32_t>(kFfvName) << 8;
        rec.data[0] = static_cast<uint8_t>(word0);
        rec.data[1] = static_cast<uint8_t>(word0 >> 8);
        size_t len = strnlen(value, kFfvName);
        std::memcpy(rec.data + 4, value, len);
    }
    // As with the PCIe reads, the domain comes from the property while the port numbers come from
    // the function.
    VEXO_status_t status = ioctl_ffv_params(get_port_number(function), &rec, get_domain_id(property),
                                            get_phba_port_number(function), instance_number(adapter));
    // An unsupported answer caches "N/A" on the adapter and answers it, yet still reports failure.
    // The result of that store is not checked.
    if (status == VEXO_STATUS_NOT_SUPPORTED) {
        set_prop_val(adapter, property->node_name, "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_FAILURE;
    }
    if (status != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // A successful write returns without refreshing the cached value.
    if (type != 0)
        return VEXO_STATUS_SUCCESS;
    // The firmware's length may exceed the field: the name is what the field holds.
    size_t len = rec.data[1];
    if (len > kFfvName)
        len = kFfvName;
    char text[kFfvName + 1] = {};
    std::memcpy(text, rec.data + 4, len);
    return store_and_answer(property, value, text);
}

VEXO_status_t handle_PortControllerName(node *property, char *value, int)
{
    if (!is_property(property) || !property->parent->parent)
        return VEXO_STATUS_FAILURE;
    // The first NIC instance under the grandparent adapter supplies the PCI location.
    node *nic = get_first_instance(property->parent->parent, "NICPhysicalHBA");
    if (!nic)
        return store_and_answer(property, value, "N/A");
    node *pci = internal_get_node(nic, "PCI", VEXO_NODE_GROUP);
    if (!pci)
        return VEXO_STATUS_FAILURE;
    char bus[VEXO_VALUE_SIZE] = {}, device[VEXO_VALUE_SIZE] = {};
    // When the bus or device cannot be read, the cached value is answered and the call still
    // succeeds.
    if (internal_get_property(pci, "BusNumber", bus) != VEXO_STATUS_SUCCESS ||
        internal_get_property(pci, "DeviceNumber", device) != VEXO_STATUS_SUCCESS) {
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    char text[VEXO_VALUE_SIZE];
    // Each part is cut to 100 characters so the text fits the value buffer; bus "0x3" and device
    // "0x0" end the text with "at 0x3:0x0".
    std::snprintf(text, sizeof text, "Orvane Stratolink at %.100s:%.100s", bus, device);
    return store_and_answer(property, value, text);
}

VEXO_status_t handle_ControllerType(node *property, char *value, int)
{
    return niccim_text(property, value, "Ethernet");
}

VEXO_status_t handle_ProtocolSupported(node *property, char *value, int)
{
    return niccim_text(property, value, "IEEE P802.3ae");
}

// The count covers every NIC instance under the adapter, so an adapter without NIC functions
// answers "0".
VEXO_status_t handle_MaxSupportedController(node *property, char *value, int)
{
    if (!is_property(property) || !property->parent->parent)
        return VEXO_STATUS_FAILURE;
    int count = 0;
    for (node *nic = get_first_instance(property->parent->parent, "NICPhysicalHBA"); nic; nic = next_group_instance(nic))
        ++count;
    // Sixteen bytes hold any int in decimal, sign included.
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    return store_and_answer(property, value, text);
}

VEXO_status_t handle_ProtocolIfType(node *property, char *value, int)
{
    return constant_text(property, value, "Ethernet CSMA/CD");
}

VEXO_status_t handle_LinkTechnology(node *property, char *value, int)
{
    return constant_text(property, value, "Ethernet");
}

// It answers the same capability list as EnabledCapabilities.
VEXO_status_t handle_Arcwright_NICPhysicalHBA_CIM_Capabilities(node *property, char *value, int)
{
    return constant_text(property, value, "LoadBalancing,FailOver,WakeOnLAN");
}

VEXO_status_t handle_EnabledCapabilities(node *property, char *value, int)
{
    return constant_text(property, value, "LoadBalancing,FailOver,WakeOnLAN");
}

VEXO_status_t handle_CIM_IPProtocolEndPointName(node *property, char *value, int)
{
    // The end point is named by its IPv4 address.
    return end_point_address(property, value, "IPv4");
}

VEXO_status_t handle_CIM_IPProtocolIfType(node *property, char *value, int)
{
    // The lambda captures nothing, so it converts to the plain function pointer that
    // stored_by_reader expects.
    return stored_by_reader(property, value, "IPProtocolIfType",
                            [](node *function, node *cim) { return VEXO_get_nic_iftype(function, cim, nullptr); });
}

VEXO_status_t handle_CIM_IPv4Address(node *property, char *value, int)
{
    return end_point_address(property, value, "IPv4");
}

VEXO_status_t handle_NICPhysicalHBA_CIM_SubnetMask(node *property, char *value, int)
{
    return stored_by_reader(property, value, "SubnetMask", VEXO_get_nic_subnetmask);
}

VEXO_status_t handle_CIM_GateWay(node *property, char *value, int)
{
    return stored_by_reader(property, value, "Gateway", VEXO_get_nic_gateway);
}

VEXO_status_t handle_CIM_IPv6GateWay(node *property, char *value, int)
{
    return stored_by_reader(property, value, "IPv6GateWay", VEXO_get_nic_ipv6gateway);
}

VEXO_status_t handle_CIM_IPv6Address(node *property, char *value, int)
{
    return end_point_address(property, value, "IPv6");
}

// The address origin reader needs only the CIM group and ignores the NIC function.
VEXO_status_t handle_CIM_AddressOrigin(node *property, char *value, int)
{
    return stored_by_reader(property, value, "AddressOrigin",
                            [](node *, node *cim) { return VEXO_get_address_origin(cim, nullptr, nullptr, nullptr); });
}
