/*
 * Reads and writes the LLDP and DCBX settings of a port in the management tree by way of adapter
 * ioctls. Each read asks the firmware once and fills every property of the group through
 * set_prop_val, then answers through answer_cached. The two writable handlers first call
 * themselves with type 0 to get the current text, and they skip the ioctl when the new text
 * matches it. get_port_vars puts the two DCBX MIB answer layouts into a single record, so that one
 * set of offset tables serves DCBXPortVars and DCBXStatistics.
 */
#include "mgmt/aw/vexo-backend/network/lldp.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// The get_port_bitmap values that carried() accepts; the LLDP parameter paths reach the firmware
// only with one of these.
const int kIscsiDriver = 1;
const int kNicDriver = 2;
// Precision for "%.*s", so that at most 255 bytes of an unterminated firmware text are read.
const int kTextMax = 255; // firmware texts need not end in a NUL

// The group above `n` when it has the expected name; null otherwise.
node *up(node *n, const char *name)
{
    // Null for a null node, and for a node that is its own parent, so a walk up stops at the top
    // of the tree.
    node *p = n ? n->parent : nullptr;
    return p != n && node_named(p, name) ? p : nullptr;
}

bool usable_property(node *property, char *value)
{
    // Handlers write through property->u.prop->val and read property->parent, so both must exist
    // before any other step.
    return property && value && property->node_type == VEXO_NODE_PROPERTY && property->u.prop && property->parent;
}

int port_driver(node *n, unsigned int phba_port)
{
    // The driver value of the port inside the tree instance that holds `n`, as the ioctl calls
    // expect it.
    return get_port_bitmap(get_aw_instance(n), static_cast<int>(phba_port));
}

const char *enabled_text(uint8_t byte, uint8_t bit)
{
    return (byte & bit) ? "Enabled" : "Disabled";
}

const char *chassis_type(uint32_t v)
{
    static const char *const kTypes[] = {"Chassis Component", "Interface Alias", "Port Component", "MAC Address",
                                         "Network Address",   "Interface Name",  "Locally Assigned"};
    // Codes 1 to 7 map to index v-1; for example, 4 gives "MAC Address". Zero or anything above 7
    // gives "Unknown".
    return v >= 1 && v <= 7 ? kTypes[v - 1] : "Unknown";
}

const char *port_type(uint32_t v)
{
    static const char *const kTypes[] = {"Interface Alias", "Port Component",   "MAC Address",     "Network Address",
                                         "Interface Name",  "Agent Circuit Id", "Locally Assigned"};
    return v >= 1 && v <= 7 ? kTypes[v - 1] : "Unknown";
}

const char *capability(uint32_t bits)
{
    static const char *const kCaps[] = {"Other", "Repeater", "Bridge", "WLAN", "Router", "Telephone", "Docsis",
                                        "Station"};
    // Only the lowest set bit is named. For example, 0x14 (bits 2 and 4) gives "Bridge", and 0
    // gives "Unknown".
    for (int i = 0; i < 8; ++i)
        if (bits & (1u << i))
            return kCaps[i];
    return "Unknown";
}

// The status byte and bit a writable local property switches; false for any
// other property.
bool local_switch(const char *name, size_t *byte, uint8_t *bit)
{
    struct Switch {
        const char *name;
        size_t byte;
        uint8_t bit;
    };
    // Byte is an index into the five status bytes that handle_LLDP_properties copies from the read
    // record. TxState and RxState share byte 0, as they share port_config_admin_status on the read
    // side.
    static const Switch kSwitches[] = {
        {"TxState", 0, 0x1},
        {"RxState", 0, 0x2},
        {"PortDescriptionTLV", 1, 0x1},
        {"SystemNameTLV", 2, 0x1},
        {"SystemDescriptionTLV", 3, 0x1},
        {"SystemCapabilitiesTLV", 4, 0x1},
    };
    for (const Switch &s : kSwitches) {
        // Matching ignores case, so "txstate" selects the same switch.
        if (same_name_nocase(name, s.name)) {
            *byte = s.byte;
            *bit = s.bit;
            return true;
        }
    }
    return false;
}

bool carried(int driver)
{
    return driver == kIscsiDriver || driver == kNicDriver;
}

struct Mode {
    const char *text;
    uint8_t code;
};
// Reads look up the firmware code; writes look up the text, ignoring case.
const Mode kModes[] = {{"CEE", 0}, {"CIN", 1}, {"Auto-CEE", 2}, {"Auto-IEEE", 3}};

// Each row names a sibling property and the offset of its counter in the LLDP stats answer, for
// set_counter_rows.
const CounterRow kLldpStats[] = {
    {"TxPacketCount", offsetof(LLDP_GET_LLDP_STATS_OUT, num_tx_packets), COUNTER_SIGNED},
    {"RxPacketCount", offsetof(LLDP_GET_LLDP_STATS_OUT, num_rx_packets), COUNTER_SIGNED},
    {"UnrecognizedTLVs", offsetof(LLDP_GET_LLDP_STATS_OUT, num_tlvs_unrecognised), COUNTER_SIGNED},
    {"NumPacketsDropped", offsetof(LLDP_GET_LLDP_STATS_OUT, num_packets_dropped), COUNTER_SIGNED},
    {"OrganizationalTLVCount", offsetof(LLDP_GET_LLDP_STATS_OUT, num_org_tlvs), COUNTER_SIGNED},
};

// The words of the DCBX MIB answer (in the Varrow layout both answers are
// put in) for DCBXPortVars after its two version bytes, and DCBXStatistics.
const CounterRow kDcbxPortVars[] = {
    {"SequenceNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, sequence_number), COUNTER_SIGNED},
    {"AckNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, ack_number), COUNTER_SIGNED},
    {"PeerSequenceNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, Peer_sequence_number), COUNTER_SIGNED},
    {"PeerAckNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, peer_ack_number), COUNTER_SIGNED},
    {"PFCFeatureSequenceNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, pfc_feature_sequence_number),
     COUNTER_SIGNED},
    {"PGFeatureSequenceNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, pg_feature_sequence_number),
     COUNTER_SIGNED},
    {"AppFeatureSequenceNumber", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, app_feature_sequence_number),
     COUNTER_SIGNED},
};
// Read from the same combined record as kDcbxPortVars, so a single ioctl fills both groups.
const CounterRow kDcbxStats[] = {
    {"TxPacketCount", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, num_tx_packets), COUNTER_SIGNED},
    {"RxPacketCount", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, num_rx_packets), COUNTER_SIGNED},
    {"NumPacketsDropped", offsetof(VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT, num_packets_dropped), COUNTER_SIGNED},
};

// Reads the port variables for a property of DCBXPortVars or DCBXStatistics.
VEXO_status_t port_vars_handler(node *property, char *value)
{
    if (!usable_property(property, value))
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(property))
        return refuse_on_vf(value);
    // Property, then its group (DCBXPortVars or DCBXStatistics), then DCBX, then the port. A
    // missing grandparent gives a null port, and get_port_vars then returns 1.
    node *port = property->parent->parent ? property->parent->parent->parent : nullptr;
    int st = get_port_vars(get_port_number(property), get_phba_port_number(property), get_domain_id(property), port);
    if (st != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, get_port_vars failed.\n", __func__);
        return static_cast<VEXO_status_t>(st);
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

} // namespace

// Fills the LLDP group with local (parameter_type 0) or remote (1) parameters. It returns 1 when
// the adapter cannot be found or any property fails to set, and the ioctl status when the read
// fails.
int get_lldp_props(int aw_port_number, unsigned int phba_port, unsigned int domain, node *group)
{
    node *lldp = up(group, "LLDP");
    node *port = up(lldp, "PortDiscoveryAndConfiguration");
    node *adapter = port && port->parent != port ? port->parent : nullptr;
    if (!adapter)
        return 1;
    const bool local = node_named(group, "LocalConfiguration");
    LLDP_GET_LLDP_CFG_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    rec.parameter_type = local ? 0 : 1;
    int driver = get_port_bitmap(instance_number(adapter), static_cast<int>(phba_port));
    // When neither driver carries the port, no ioctl is made and the zeroed record is shown. The
    // switches read "Disabled", the types and capability read "Unknown", the texts are empty, and
    // TTL is 0.
    if (carried(driver)) {
        VEXO_status_t st = ioctl_get_lldp_params(aw_port_number, &rec, domain, phba_port, driver);
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, ioctl_get_lldp_params failed.\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_GET_LLDP_FAILED);
            return st;
        }
    }
    const LLDP_GET_LLDP_CFG_PARAMS_OUT &o = rec.response;
    int r = 0;
    // Only the local group has the writable switches. Byte port_config_admin_status holds Tx in
    // bit 0x1 and Rx in bit 0x2.
    if (local) {
        r |= set_prop_val(group, "TxState", "%s", enabled_text(o.port_config_admin_status, 0x1));
        r |= set_prop_val(group, "RxState", "%s", enabled_text(o.port_config_admin_status, 0x2));
        r |= set_prop_val(group, "PortDescriptionTLV", "%s", enabled_text(o.port_description_tx_status, 0x1));
        r |= set_prop_val(group, "SystemNameTLV", "%s", enabled_text(o.system_name_tx_status, 0x1));
        r |= set_prop_val(group, "SystemDescriptionTLV", "%s", enabled_text(o.system_description_tx_status, 0x1));
        r |= set_prop_val(group, "SystemCapabilitiesTLV", "%s", enabled_text(o.system_capabilities_tx_status, 0x1));
    }
    r |= set_prop_val(group, "ChassisType", "%s", chassis_type(o.chassis_id_type));
    r |= set_prop_val(group, "PortType", "%s", port_type(o.port_id_type));
    r |= set_prop_val(group, "SystemCapabilities", "%s", capability(o.system_capabilities));
    r |= set_prop_val(group, "ChassisId", "%.*s", kTextMax, o.chassis_id);
    r |= set_prop_val(group, "PortId", "%.*s", kTextMax, o.port_id);
    r |= set_prop_val(group, "PortDescription", "%.*s", kTextMax, o.port_description);
    r |= set_prop_val(group, "SystemName", "%.*s", kTextMax, o.system_name);
    r |= set_prop_val(group, "SystemDescription", "%.*s", kTextMax, o.system_description);
    r |= set_prop_val(group, "TTL", "%d", static_cast<int>(o.ttl));
    // r gathers the set_prop_val results by OR, so any single failure gives 1.
    return r ? 1 : 0;
}

// Type 0 reads; any other type takes the write path below.
VEXO_status_t handle_LLDP_properties(node *property, char *value, int type)
{
    if (!usable_property(property, value))
        return VEXO_STATUS_FAILURE;
    const int aw_port_number = get_port_number(property);
    const unsigned int phba_port = get_phba_port_number(property);
    const unsigned int domain = get_domain_id(property);
    if (type == 0) {
        if (vexo_on_vf(property))
            return refuse_on_vf(value);
        int st = get_lldp_props(aw_port_number, phba_port, domain, property->parent);
        if (st != 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, get_lldp_props failed.\n", __func__);
            return static_cast<VEXO_status_t>(st);
        }
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    size_t byte = 0;
    uint8_t bit = 0;
    // Only the six switches under LocalConfiguration can be written; every other property is
    // refused.
    if (!node_named(property->parent, "LocalConfiguration") || !local_switch(property->node_name, &byte, &bit))
        return VEXO_STATUS_FAILURE;
    char current[VEXO_VALUE_SIZE] = "";
    // The self-call refreshes the group and gives the current text. Comparison ignores case, so
    // writing "enabled" over "Enabled" makes no ioctl.
    if (handle_LLDP_properties(property, current, 0) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (strcasecmp(current, value) == 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "In %s, The property is already set with this value.\n", __func__);
        return VEXO_STATUS_SUCCESS;
    }
    const int driver = port_driver(property, phba_port);
    // Without a driver to carry them, neither the read nor the write can
    // reach the port: the change is refused rather than cached unwritten.
    if (!carried(driver)) {
        vexo_set_fixed_status(VEXO_STATUS_SET_LLDP_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    LLDP_GET_LLDP_CFG_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    // The local parameters are read again, so that the set request carries the current state of
    // every other switch and only one bit changes. For example, writing "Disabled" to RxState
    // clears 0x2 in byte 0 and leaves TxState's 0x1 as it was.
    rec.parameter_type = 0;
    VEXO_status_t st = ioctl_get_lldp_params(aw_port_number, &rec, domain, phba_port, driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, ioctl_get_lldp_params failed.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_GET_LLDP_FAILED);
        return st;
    }
    LLDP_SET_LLDP_CFG_PARAMS req;
    std::memset(&req, 0, sizeof req);
    // Any text other than "Enabled" (ignoring case) clears the bit.
    std::memcpy(req.data, rec.data, 5);
    if (strcasecmp(value, "Enabled") == 0)
        req.data[byte] |= bit;
    else
        req.data[byte] &= static_cast<uint8_t>(~bit);
    st = ioctl_set_lldp_params(aw_port_number, &req, domain, phba_port, driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "In %s, ioctl_set_lldp_params failed.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_SET_LLDP_FAILED);
        return st;
    }
    // The cache is updated only after the set ioctl succeeds, and is cut to VEXO_VALUE_SIZE - 1
    // characters.
    std::snprintf(property->u.prop->val, VEXO_VALUE_SIZE, "%.*s", VEXO_VALUE_SIZE - 1, value);
    return VEXO_STATUS_SUCCESS;
}

// Read only: `type` is ignored. Unlike get_lldp_props, the ioctl is sent without checking
// carried(), and one answer fills all five counters of the group.
VEXO_status_t handle_lldp_stats_props(node *property, char *value, int)
{
    if (!usable_property(property, value))
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(property))
        return refuse_on_vf(value);
    const unsigned int phba_port = get_phba_port_number(property);
    LLDP_GET_LLDP_STATS rec;
    std::memset(&rec, 0, sizeof rec);
    VEXO_status_t st = ioctl_get_lldp_stats(get_port_number(property), &rec, get_domain_id(property), phba_port,
                                            port_driver(property, phba_port));
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "ioctl_get_lldp_stats failed.\n");
        vexo_set_fixed_status(VEXO_STATUS_GET_LLDP_STATS_FAILED);
        return st;
    }
    int r = set_counter_rows(property->parent, reinterpret_cast<const uint8_t *>(&rec.response), kLldpStats);
    if (r != 0)
        return static_cast<VEXO_status_t>(r);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

int get_port_vars(int aw_port_number, unsigned int phba_port, unsigned int domain, node *port)
{
    // `port` is the port group. The adapter is its parent, and DCBX with both child groups must
    // exist below it, or the call returns 1.
    node *adapter = port && port->parent != port ? port->parent : nullptr;
    node *dcbx = port ? internal_get_node(port, "DCBX", VEXO_NODE_GROUP) : nullptr;
    node *vars = dcbx ? internal_get_node(dcbx, "DCBXPortVars", VEXO_NODE_GROUP) : nullptr;
    node *stats = dcbx ? internal_get_node(dcbx, "DCBXStatistics", VEXO_NODE_GROUP) : nullptr;
    if (!adapter || !vars || !stats)
        return 1;
    int family = get_aw_type(adapter);
    // An unreadable adapter type returns 1 without an ioctl.
    if (family == AW_TYPE_UNREADABLE)
        return 1;
    int driver = get_port_bitmap(instance_number(adapter), static_cast<int>(phba_port));
    // One layout for both answers; the Varrow record has no reserved words.
    VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS_OUT m;
    std::memset(&m, 0, sizeof m);
    VEXO_status_t st;
    if (family == AW_TYPE_VARROW) {
        VARROW_IOCTL_GET_DCBX_MIB_INFO_PARAMS rec;
        std::memset(&rec, 0, sizeof rec);
        st = ioctl_varrow_get_dcbx_mib_params(aw_port_number, &rec, domain, phba_port, driver);
        m = rec.response;
    } else {
        GET_DCBX_MIB_INFO_PARAMS rec;
        std::memset(&rec, 0, sizeof rec);
        st = ioctl_get_dcbx_mib_params(aw_port_number, &rec, domain, phba_port, driver);
        const GET_DCBX_MIB_INFO_PARAMS_OUT &o = rec.response;
        m.port_operating_version = o.port_vars.port_operating_version;
        m.port_max_version = o.port_vars.port_max_version;
        m.sequence_number = o.port_vars.sequence_number;
        m.ack_number = o.port_vars.ack_number;
        m.Peer_sequence_number = o.port_vars.Peer_sequence_number;
        m.peer_ack_number = o.port_vars.peer_ack_number;
        m.app_feature_sequence_number = o.feature_vars.app_feature_sequence_number;
        m.pg_feature_sequence_number = o.feature_vars.pg_feature_sequence_number;
        m.pfc_feature_sequence_number = o.feature_vars.pfc_feature_sequence_number;
        m.num_tx_packets = o.stats.num_tx_packets;
        m.num_rx_packets = o.stats.num_rx_packets;
        m.num_packets_dropped = o.stats.num_packets_dropped;
    }
    // The status is checked only after the copy. On failure no property is changed and the ioctl
    // status is returned.
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "ioctl_get_dcbx_mib_params failed.\n");
        vexo_set_fixed_status(VEXO_STATUS_GET_DCBX_MIB_FAILED);
        return st;
    }
    // The two version bytes are set here as numbers, because the row tables start after them.
    int r = set_prop_val(vars, "OperatingVersion", "%d", m.port_operating_version);
    r |= set_prop_val(vars, "MaxVersion", "%d", m.port_max_version);
    const uint8_t *words = reinterpret_cast<const uint8_t *>(&m);
    r |= set_counter_rows(vars, words, kDcbxPortVars);
    r |= set_counter_rows(stats, words, kDcbxStats);
    return r ? 1 : 0;
}

// DCBXPortVars and DCBXStatistics share one reader, and either one refreshes both groups.
VEXO_status_t handle_dcbx_port_vars(node *property, char *value, int)
{
    return port_vars_handler(property, value);
}

VEXO_status_t handle_dcbx_stats_props(node *property, char *value, int)
{
    return port_vars_handler(property, value);
}

VEXO_status_t handle_DCBXMode(node *property, char *value, int type)
{
    if (!usable_property(property, value))
        return VEXO_STATUS_FAILURE;
    const int aw_port_number = get_port_number(property);
    const unsigned int phba_port = get_phba_port_number(property);
    const unsigned int domain = get_domain_id(property);
    // The driver is worked out once for both paths and is passed on without the carried() check.
    const int driver = port_driver(property, phba_port);
    if (type == 0) {
        if (vexo_on_vf(property))
            return refuse_on_vf(value);
        DCBX_GET_DCBX_MODE_PARAMS rec;
        std::memset(&rec, 0, sizeof rec);
        VEXO_status_t st = ioctl_get_dcbx_mode(aw_port_number, &rec, domain, phba_port, driver);
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Get DCBX mode failed with status %d.\n", __func__, st);
            vexo_set_fixed_status(VEXO_STATUS_GET_DCBX_MODE_FAILED);
            return st;
        }
        // A firmware code not in kModes, for example 7, leaves the property's cached text
        // unchanged before answering.
        for (const Mode &m : kModes)
            if (m.code == rec.dcbx_mode)
                set_prop_val(property->parent, property->node_name, "%s", m.text);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    char current[VEXO_VALUE_SIZE] = "";
    // The current mode is read first; the same text (ignoring case) succeeds at once without a set
    // ioctl.
    if (handle_DCBXMode(property, current, 0) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (strcasecmp(current, value) == 0)
        return VEXO_STATUS_SUCCESS;
    const Mode *mode = nullptr;
    for (const Mode &m : kModes)
        if (strcasecmp(m.text, value) == 0)
            mode = &m;
    // Only the four kModes texts are accepted; anything else sets an invalid-value status.
    if (!mode) {
        vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, "Invalid Value.");
        return VEXO_STATUS_FAILURE;
    }
    DCBX_SET_DCBX_MODE_PARAMS req;
    std::memset(&req, 0, sizeof req);
    req.request.dcbx_mode = mode->code;
    VEXO_status_t st = ioctl_set_dcbx_mode(aw_port_number, &req, domain, phba_port, driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Set DCBX mode failed with status %d.\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SET_DCBX_MODE_FAILED);
        return st;
    }
    // After a successful set, the cache takes the new text and the fixed status is set to
    // VEXO_STATUS_DCBX_CHANGED_REBOOT, while the call still returns success.
    std::snprintf(property->u.prop->val, VEXO_VALUE_SIZE, "%.*s", VEXO_VALUE_SIZE - 1, value);
    vexo_set_fixed_status(VEXO_STATUS_DCBX_CHANGED_REBOOT);
    return VEXO_STATUS_SUCCESS;
}
