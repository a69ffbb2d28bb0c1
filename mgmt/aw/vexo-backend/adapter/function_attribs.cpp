/*
 * Fills the properties of one adapter function from three sources: the host's driver tables in
 * vexo_glob, the NIC driver's callback record, and firmware commands. Results go into nodes
 * through set_prop_val or into caller buffers. Most routines take a 1-based port index, read the
 * table entry at that index minus one, and return 0 on success or 1 on failure, some also setting
 * a fixed last status. VEXO_get_pci_bdf builds the identity texts that grouping in
 * function_enum.cpp compares. Several network properties are answered with a constant "N/A".
 */
#include "mgmt/aw/vexo-backend/adapter/function_attribs.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/linux/driver_queries.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_nic.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/iscsi/target_eto.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

// While both flags stay 0, each call of VEXO_refresh_backend_client_iscsi_tgts runs the target
// refresh.
int OPEN_ISCSI_DRIVER_LOADED = 0;
int VEXO_ISCSI_INBOX_DRIVER_LOADED = 0;

namespace
{

// Byte offset in PCI configuration space of the dword that link speed and width are taken from; it
// is requested as a single 4-byte read.
const int kPcieLinkOffset = 208;

} // namespace

extern "C" int VEXO_update_nic_ifname(node *nic, int aw_port_number)
{
    // The precision bound copies at most VEXO_IFNAME_SIZE - 1 bytes, so a table name without a
    // terminator is not read past its slot; the port is validated before the table is indexed at
    // aw_port_number - 1.
    if (!nic || !vexo_valid_port_number(aw_port_number) ||
        set_prop_val(nic, "IfName", "%.*s", VEXO_IFNAME_SIZE - 1, vexo_glob.nic.ifnames[aw_port_number - 1]) !=
            VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to update NIC Ifname\n", __func__);
        return 1;
    }
    return 0;
}

bool read_nic_drvinfo(int aw_port_number, ovnnet_mgmtDrvInfo *info, const char *caller)
{
    // Fields the callback leaves untouched therefore read as 0 rather than as stack contents.
    std::memset(info, 0, sizeof *info);
    int status = VEXO_ovnnet_vf_callback(aw_port_number, info);
    if (status != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Issue_vf_callback_for_esxop failed with status = %d\n", caller,
               status);
        return false;
    }
    return true;
}

extern "C" int VEXO_get_nic_mtusize(node *nic, int aw_port_number)
{
    ovnnet_mgmtDrvInfo info;
    if (!read_nic_drvinfo(aw_port_number, &info, __func__))
        return 1;
    // The MTU comes only from the callback record; a failed property write also yields 1.
    return set_prop_val(nic, "MTUSize", "%d", info.mtu) == VEXO_STATUS_SUCCESS ? 0 : 1;
}

extern "C" int VEXO_get_nic_macaddress(node *nic, char *value)
{
    (void)value;
    if (!nic)
        return 1;
    // The firmware command is addressed by the node's port, domain and physical port; `value` is
    // never written, and the address goes into the node's MACAddress property instead.
    unsigned int domain = get_domain_id(nic);
    unsigned int phba_port = get_phba_port_number(nic);
    int port = get_port_number(nic);
    NTWK_MAC_QUERY_PARAMS mac;
    std::memset(&mac, 0, sizeof mac);
    // The request uses type 1 with the permanent flag set; a failed command leaves the property as
    // it was and sets the current-MAC-query status.
    mac.request.type = 1;
    mac.request.permanent = 1;
    if (ioctl_get_mac_query(port, &mac, domain, phba_port, VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_CURRENT_MAC_QUERY);
        return 1;
    }
    const uint8_t *m = mac.response.mac.MACAddress;
    // The six bytes are written as lowercase hex pairs joined by dashes, e.g. 00-1a-2b-3c-4d-5e.
    return set_prop_val(nic, "MACAddress", "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]) ==
                   VEXO_STATUS_SUCCESS
               ? 0
               : 1;
}

extern "C" int VEXO_set_nic_macaddress(node *nic, char *value)
{
    (void)nic;
    (void)value;
    // Every call refuses to set the MAC, with the not-supported status.
    vexo_set_fixed_status(VEXO_STATUS_SET_NOT_SUPPORTED);
    return 1;
}

extern "C" int VEXO_get_pci_bdf(int aw_port_number, char *domain, char *bus, char *device, char *function,
                                char *serial, int driver_type, MGMT_CONTROLLER_ATTRIBUTES *attrs, int ioctl_status)
{
    // All buffers and the port are checked first, so a failure here leaves every output buffer
    // unchanged.
    if (!attrs || !domain || !bus || !device || !function || !serial || !vexo_valid_port_number(aw_port_number))
        return 1;
    const pci_data &slot = vexo_glob.nic.pci_info[aw_port_number - 1];
    // With the attributes read, bus, device, function and serial come from the firmware answer;
    // only the domain is taken from the host's slot table.
    if (ioctl_status == 0) {
        std::snprintf(domain, VEXO_PCI_DOMAIN_TEXT_SIZE, "0x%04x", slot.domain_number);
        std::snprintf(bus, VEXO_VALUE_SIZE, "0x%x", attrs->pci_bus_number);
        std::snprintf(device, VEXO_VALUE_SIZE, "0x%x", attrs->pci_device_number);
        std::snprintf(function, VEXO_VALUE_SIZE, "0x%x", attrs->pci_function_number);
        field_text(serial, VEXO_SERIAL_TEXT_SIZE, attrs->hba_attribs.controller_serial_number,
                   sizeof attrs->hba_attribs.controller_serial_number);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:serial_number = %s\n", __func__, serial);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:domain = %s\n", __func__, domain);
        return 0;
    }
    // When the attributes could not be read, a NIC function falls back to the slot table and gets
    // serial "0", which grouping treats as unknown and then matches on device number instead; any
    // other driver type fails.
    if (driver_type == VEXO_DRIVER_NIC) {
        std::snprintf(domain, VEXO_PCI_DOMAIN_TEXT_SIZE, "0x%04x", slot.domain_number);
        std::snprintf(bus, VEXO_VALUE_SIZE, "0x%x", slot.bus_number);
        std::snprintf(device, VEXO_VALUE_SIZE, "0x%x", slot.device_number);
        std::snprintf(function, VEXO_VALUE_SIZE, "0x%x", slot.pf_num);
        std::snprintf(serial, VEXO_SERIAL_TEXT_SIZE, "0");
        return 0;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Controller Attributes IOCTL failed.\n", __func__);
    return 1;
}

extern "C" int VEXO_get_driver_name(node *phba, int aw_port_number, int driver_type)
{
    node *driver = phba ? internal_get_node(phba, "Driver", VEXO_NODE_GROUP) : nullptr;
    if (!driver) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%sFailed to get driver details\n", __func__);
        return 1;
    }
    const char *name = nullptr;
    // The name depends on whether the port is served through the driver callback, e.g. a NIC port
    // with a callback gets "ovnnet.o"; driver types other than NIC and iSCSI return 0 without
    // setting the property.
    if (driver_type == VEXO_DRIVER_NIC)
        name = nic_by_callback(aw_port_number) ? "ovnnet.o" : "aw2net.o";
    else if (driver_type == VEXO_DRIVER_ISCSI)
        name = iscsi_by_callback(aw_port_number) ? "ovniscsi.o" : "aw2iscsi.o";
    else
        return 0;
    if (set_prop_val(driver, "DriverName", "%s", name) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%sFailed to get driver details\n", __func__);
        return 1;
    }
    return 0;
}

extern "C" int VEXO_get_driver_version(node *phba, int aw_port_number, int driver_type,
                                       MGMT_CONTROLLER_ATTRIBUTES *attrs, int ioctl_status)
{
    (void)aw_port_number;
    (void)driver_type;
    node *driver = phba ? internal_get_node(phba, "Driver", VEXO_NODE_GROUP) : nullptr;
    // A failed attribute read fails the call before anything is written.
    if (ioctl_status != 0 || !attrs || !driver) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%sFailed to get driver details\n", __func__);
        return 1;
    }
    // The buffer is one byte longer than the firmware field, so a version that fills the whole
    // field still leaves room for a terminator.
    char version[sizeof attrs->hba_attribs.driver_version_string + 1];
    field_text(version, sizeof version, attrs->hba_attribs.driver_version_string,
               sizeof attrs->hba_attribs.driver_version_string);
    if (set_prop_val(driver, "DriverVersion", "%s", version) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%sFailed to get driver details\n", __func__);
        return 1;
    }
    return 0;
}

extern "C" int VEXO_get_pci_express_data(int aw_port_number, int domainid, int phba_port, int asic_type,
                                         node *phba, const char *property_name, char *value)
{
    if (!property_name || !value)
        return 1;
    uint32_t dword = 0;
    bool read = false;
    // Varrow adapters return the dword through their own command; other families issue the common
    // config-space read, whose driver type comes from the PHBA's node name and stays 0 when the
    // name is neither kind.
    if (asic_type == AW_TYPE_VARROW) {
        int word = 0;
        read = ioctl_varrow_read_pci_conf(aw_port_number, domainid, phba_port, &word) == 0;
        dword = static_cast<uint32_t>(word);
    } else {
        int driver = 0;
        if (phba && phba->node_name && strcasecmp(phba->node_name, "NICPhysicalHBA") == 0)
            driver = VEXO_DRIVER_NIC;
        else if (phba && phba->node_name && strcasecmp(phba->node_name, "iSCSIPhysicalHBA") == 0)
            driver = VEXO_DRIVER_ISCSI;
        IOCTL_COMMON_READ_PCI_CONFIG_SPACE_PARAMS cfg;
        std::memset(&cfg, 0, sizeof cfg);
        cfg.request.offset = kPcieLinkOffset;
        cfg.request.data_length = 4;
        if (ioctl_read_pci_conf(aw_port_number, &cfg, static_cast<uint32_t>(domainid),
                                static_cast<uint32_t>(phba_port), driver) == VEXO_STATUS_SUCCESS) {
            // The answer's offset picks the word; one outside the space is not read.
            uint32_t index = cfg.response.offset / 4;
            // Example: a response offset of 208 selects index 52.
            if (index < 64) {
                dword = cfg.response.pci_data[index];
                read = true;
            }
        }
    }
    if (!read) {
        vexo_set_fixed_status(VEXO_STATUS_CANNOT_READ_PCI_DATA);
        return 1;
    }
    // Speed is bits 16-18 scaled by 2.5 and width is bits 20-25; for dword 0x00810000 speed is 1,
    // giving "2.5GT/s", and width is 8, giving "x8". Any property name other than this one yields
    // the width.
    if (strcasecmp(property_name, "PCIExpressLinkSpeed") == 0) {
        unsigned speed = (dword >> 16) & 7;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:speed  = %u\n", __func__, speed);
        std::snprintf(value, VEXO_VALUE_SIZE, "%.1fGT/s", speed * 2.5);
    } else {
        unsigned width = (dword >> 20) & 0x3f;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:width  = %u\n", __func__, width);
        std::snprintf(value, VEXO_VALUE_SIZE, "x%u", width);
    }
    return 0;
}

extern "C" int VEXO_Get_VF_Info(int aw_port_number, int *count, int flag, node *nic)
{
    if (!count)
        return 1;
    // The count comes from the callback record, capped at OVNNET_MAX_VFS, or else from the
    // firmware command, clamped into 0..AW_MAX_VFS.
    int vfs = 0;
    if (nic_by_callback(aw_port_number)) {
        ovnnet_mgmtDrvInfo info;
        if (!read_nic_drvinfo(aw_port_number, &info, __func__))
            return 1;
        // The driver's count is bounded by the records its answer has room for.
        vfs = info.number_vfs > OVNNET_MAX_VFS ? OVNNET_MAX_VFS : info.number_vfs;
    } else {
        aw_drvinfo info;
        std::memset(&info, 0, sizeof info);
        int status = ioctl_get_virt_f_info(aw_port_number, &info, &vfs);
        if (status != 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_virt_f_info failed with status = %d\n", __func__,
                   status);
            return 1;
        }
        if (vfs > AW_MAX_VFS)
            vfs = AW_MAX_VFS;
        if (vfs < 0)
            vfs = 0;
    }
    *count = vfs;
    // *count is set whatever the flag. With flag 1, one NICLogicalHBA is created per virtual
    // function, up to NICLOGICALHBA_MAX_INSTANCES; a failed creation is only logged and the loop
    // goes on.
    if (flag == 1 && nic) {
        for (int i = 0; i < vfs && i < NICLOGICALHBA_MAX_INSTANCES; ++i) {
            if (!initialize_NICLogicalHBA(nic, nullptr, nullptr, nullptr))
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "Failed to initialize NICLogicalHBA.\n");
        }
    }
    return 0;
}

extern "C" int VEXO_get_over_temperature(node *baset, int aw_port_number)
{
    int reason = 0;
    // The reason is read from whichever path serves the port; without a callback it comes from the
    // record that ioctl_get_mtu fills.
    if (nic_by_callback(aw_port_number)) {
        ovnnet_mgmtDrvInfo info;
        if (!read_nic_drvinfo(aw_port_number, &info, __func__))
            return 1;
        reason = info.link_down_reason;
    } else {
        aw_drvinfo info;
        std::memset(&info, 0, sizeof info);
        if (ioctl_get_mtu(aw_port_number, &info) != 0)
            return 1;
        reason = info.link_down_reason;
    }
    return set_prop_val(baset, "PHYLinkDownReason", "%d", reason) == VEXO_STATUS_SUCCESS ? 0 : 1;
}

// This routine and the four after it set "N/A" whatever their arguments are, and return 0 even
// when the property write fails.
extern "C" int VEXO_get_address_origin(node *cim, char *, char *, char *)
{
    set_prop_val(cim, "AddressOrigin", "N/A");
    return 0;
}

extern "C" int VEXO_get_nic_iftype(node *, node *cim, char *)
{
    set_prop_val(cim, "IPProtocolIfType", "N/A");
    return 0;
}

extern "C" int VEXO_get_nic_subnetmask(node *, node *cim)
{
    set_prop_val(cim, "SubnetMask", "N/A");
    return 0;
}

extern "C" int VEXO_get_nic_gateway(node *, node *cim)
{
    set_prop_val(cim, "Gateway", "N/A");
    return 0;
}

extern "C" int VEXO_get_nic_ipv6gateway(node *, node *cim)
{
    set_prop_val(cim, "IPv6GateWay", "N/A");
    return 0;
}

// `value` is filled only when it is given; the result is 0 either way.
extern "C" int VEXO_get_nic_ipaddress(node *, char *value, const char *)
{
    if (value)
        std::snprintf(value, VEXO_VALUE_SIZE, "N/A");
    return 0;
}

// This routine and the next do nothing and report success.
extern "C" int VEXO_update_nic_port_number(node *, int)
{
    return 0;
}

extern "C" int VEXO_enumerate_nic_domain(int)
{
    return 0;
}

extern "C" int VEXO_refresh_backend_client_iscsi_tgts(void)
{
    if (!OPEN_ISCSI_DRIVER_LOADED && !VEXO_ISCSI_INBOX_DRIVER_LOADED)
        VEXO_refresh_backend_client_iscsi_targets();
    return 0;
}
