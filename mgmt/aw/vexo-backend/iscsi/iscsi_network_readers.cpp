/*
 * Reads network facts about a function from the firmware and writes them as text property values.
 * It covers the current or permanent MAC address, the largest frame size and port speed from the
 * first port of the NIC parameters, and the logical link state. The link state comes from the
 * iSCSI driver's version-1 link status or from the NIC driver's information record, chosen by
 * driver type. Each reader returns 0 or 1, and most of them set a fixed status when their query
 * fails. handle_NICprop is the property handler that runs the parameter reader for the property's
 * parent group before answering.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_network_readers.h"

#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/linux/driver_queries.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"

extern "C" int VEXO_get_iscsi_ntwk_mac(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *nic,
                                       node *property)
{
    // A property with no name is refused before any query, because the name decides which of the
    // two MAC properties receives the answer.
    if (!nic || !property || !property->node_name)
        return 1;
    NTWK_MAC_QUERY_PARAMS mac;
    // Zeroing first means every request field other than type and permanent goes to the driver as
    // 0.
    std::memset(&mac, 0, sizeof mac);
    mac.request.type = 0;
    mac.request.permanent = 1;
    VEXO_status_t status = ioctl_get_mac_query(aw_port_number, &mac, domainid, phba_port, VEXO_DRIVER_ISCSI);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_mac_query failed with status = %d\n", __func__, status);
        // The transport's status stays; a failure that left none is not
        // reported as a success.
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_CURRENT_MAC_QUERY);
        return 1;
    }
    // Only the name MACAddress, in any case, stores there. Every other name, PermanentMACAddress
    // or not, stores into PermanentMACAddress.
    const char *target = strcasecmp(property->node_name, "MACAddress") == 0 ? "MACAddress" : "PermanentMACAddress";
    const uint8_t *m = mac.response.mac.MACAddress;
    // Six bytes become lowercase hex pairs joined by dashes. For example, bytes 0x00 0x1B 0x21
    // 0xAA 0x0C 0x7F give 00-1b-21-aa-0c-7f.
    return set_prop_val(nic, target, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]) ==
                   VEXO_STATUS_SUCCESS
               ? 0
               : 1;
}

namespace
{

const size_t kNicParamsSize = 52; // the count and room for two ports
const size_t kFirstPort = 4;      // MGMT_NIC_PORT_INFO of the first port

// Indexed by the speed code read from the port record: code 3 reads "1Gb" and code 6 reads "40Gb".
// Codes 7 and above have no entry.
const char *const kMaxSpeedText[] = {"Unknown", "less than 1Mb", "less than 1Gb", "1Gb", "10Gb", "20Gb", "40Gb"};

} // namespace

extern "C" int VEXO_get_iscsi_ntwk_params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *nic)
{
    if (!nic)
        return 1;
    // The buffer lives only inside this call. It is freed on the failure path and again right
    // after the two fields are copied out.
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(kNicParamsSize));
    if (!buf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    std::memset(buf, 0, kNicParamsSize);
    // The size is passed as a 16-bit length, and 52 fits it.
    VEXO_status_t status = ioctl_get_NIC_params(aw_port_number, reinterpret_cast<NIC_CONFIG_PARAMS *>(buf),
                                                static_cast<uint16_t>(kNicParamsSize), domainid, phba_port);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_NIC_params failed with status = %d\n", __func__,
               status);
        vexo_dfree(buf);
        vexo_set_fixed_status(VEXO_STATUS_NIC_CONFIG_FAILED);
        return 1;
    }
    // Both fields are little-endian 32-bit words of the first port record: the speed code 4 bytes
    // in and the frame size 12 bytes in, that is, buffer offsets 8 and 16.
    uint32_t max_speed = le32_at(buf + kFirstPort + 4);
    uint32_t frame = le32_at(buf + kFirstPort + 12);
    // The buffer is freed before the stores, so only the two copied words are used from here on.
    vexo_dfree(buf);
    // MaxMTUSize is stored as a signed decimal even when the speed code has no text.
    int r = set_prop_val(nic, "MaxMTUSize", "%d", static_cast<int>(frame)) == VEXO_STATUS_SUCCESS ? 0 : 1;
    // The bound is the table's entry count, 7. A code of 7 or more skips PortMaxSpeed without
    // touching r.
    if (max_speed < sizeof kMaxSpeedText / sizeof kMaxSpeedText[0])
        r |= set_prop_val(nic, "PortMaxSpeed", "%s", kMaxSpeedText[max_speed]) == VEXO_STATUS_SUCCESS ? 0 : 1;
    return r;
}

extern "C" int get_logical_link_status(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *group,
                                       int driver_type, int)
{
    if (!group)
        return 1;
    uint8_t state = 0;
    if (driver_type == VEXO_DRIVER_ISCSI) {
        LINK_STATUS_QUERY_PARAMS_V1 link;
        std::memset(&link, 0, sizeof link);
        if (ioctl_get_link_status_v1(aw_port_number, &link, domainid, phba_port, VEXO_DRIVER_ISCSI) !=
            VEXO_STATUS_SUCCESS) {
            vexo_set_fixed_status(VEXO_STATUS_LOGICAL_LINK_STATUS);
            return 1;
        }
        // The state is byte 8 of the answer's data block.
        state = link.data[8];
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "LogicalLinkStatus = %d\n", state);
    } else if (driver_type == VEXO_DRIVER_NIC) {
        // The record is allocated and zeroed per call, so a callback that writes nothing but
        // returns 0 leaves state 0, which stores "Down".
        ovnnet_mgmtDrvInfo *info = static_cast<ovnnet_mgmtDrvInfo *>(vexo_dmalloc(sizeof *info));
        if (!info) {
            vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
            return 1;
        }
        std::memset(info, 0, sizeof *info);
        int r = VEXO_ovnnet_vf_callback(aw_port_number, info);
        // The state is copied out before the record is freed, and the callback's result is checked
        // only after the release, so both paths free the record.
        state = info->logical_link_status;
        vexo_dfree(info);
        if (r != 0)
            return 1;
    } else {
        return 0;
    }
    // Only 0 and 1 have a text. Any other state returns 0 and leaves LogicalLinkStatus as it was.
    if (state != 0 && state != 1)
        return 0;
    VEXO_status_t stored = set_prop_val(group, "LogicalLinkStatus", "%s", state == 1 ? "Up" : "Down");
    // Only the iSCSI path reports a failed store.
    return driver_type == VEXO_DRIVER_ISCSI && stored != VEXO_STATUS_SUCCESS ? 1 : 0;
}

// The port, domain and physical port numbers are all taken from the property node, while the
// values are stored into its parent. answer_cached is reached only when the reader returns 0.
VEXO_status_t handle_NICprop(node *property, char *value, int)
{
    node *nic = property ? property->parent : nullptr;
    if (!nic)
        return VEXO_STATUS_FAILURE;
    if (VEXO_get_iscsi_ntwk_params(get_port_number(property), get_domain_id(property), get_phba_port_number(property),
                                   nic) != 0)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}
