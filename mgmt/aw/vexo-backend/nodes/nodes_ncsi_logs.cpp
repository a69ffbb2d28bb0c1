// Node tables of the NC-SI configurations, the firmware trace modules and
// modes, and the event-log entries.
#include "mgmt/aw/vexo-backend/nodes/nodes_ncsi_logs.h"

#include "mgmt/aw/vexo-backend/network/adapter_network_props.h"
#include "mgmt/aw/vexo-backend/adapter/ext_trace.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"

namespace {

// Local aliases like those in the iSCSI node file; internal linkage lets each file declare its
// own.
constexpr int32_t RO = VEXO_PROP_READONLY;
constexpr int32_t RW = VEXO_PROP_READWRITE;
constexpr char STR = VEXO_TYPE_STRING;
constexpr char INT = VEXO_TYPE_INTEGER;
constexpr char LIST = VEXO_TYPE_LIST;

// Default of the port MAC rows, whose bounds 17 and 17 fit six hex pairs and five colons. It is
// undefined after the second NC-SI table.
#define NO_MAC "00:00:00:00:00:00"

// Every row is read-only and shares handle_ncsi_static_configuration, so the row name is what
// tells the handler which value to give. MgmtVLANId 0 to 4095 covers the whole 12-bit VLAN field.
const hm_node_row NCSIStaticConfiguration_rows[] = {
    HM_PROPERTY("PortSwap", "Whether the controller's ports are swapped; shown for diagnosis.", RO, LIST, 2, 3,
                "No", "Yes,No", handle_ncsi_static_configuration),
    HM_PROPERTY("EnableWOLPort0", "Whether wake on LAN is on for port 0.", RO, LIST, 2, 3, "No", "Yes,No",
                handle_ncsi_static_configuration),
    HM_PROPERTY("Port0MAC", "MAC address of port 0 in the wake-on-LAN magic packet.", RO, STR, 17, 17, NO_MAC,
                nullptr, handle_ncsi_static_configuration),
    HM_PROPERTY("EnableWOLPort1", "Whether wake on LAN is on for port 1.", RO, LIST, 2, 3, "No", "Yes,No",
                handle_ncsi_static_configuration),
    HM_PROPERTY("Port1MAC", "MAC address of port 1 in the wake-on-LAN magic packet.", RO, STR, 17, 17, NO_MAC,
                nullptr, handle_ncsi_static_configuration),
    HM_PROPERTY("MgmtVLANId", "VLAN id of the NC-SI traffic.", RO, INT, 0, 4095, "0", nullptr,
                handle_ncsi_static_configuration),
};

// Repeats the static rows except PortSwap, now writable and handled by
// handle_ncsi_dynamic_configuration. The names stay identical, so each override lines up with the
// static value it replaces.
const hm_node_row NCSIDynamicConfiguration_rows[] = {
    HM_PROPERTY("EnableWOLPort0", "Whether wake on LAN is on for port 0.", RW, LIST, 2, 3, "No", "Yes,No",
                handle_ncsi_dynamic_configuration),
    HM_PROPERTY("Port0MAC", "MAC address of port 0 in the wake-on-LAN magic packet.", RW, STR, 17, 17, NO_MAC,
                nullptr, handle_ncsi_dynamic_configuration),
    HM_PROPERTY("EnableWOLPort1", "Whether wake on LAN is on for port 1.", RW, LIST, 2, 3, "No", "Yes,No",
                handle_ncsi_dynamic_configuration),
    HM_PROPERTY("Port1MAC", "MAC address of port 1 in the wake-on-LAN magic packet.", RW, STR, 17, 17, NO_MAC,
                nullptr, handle_ncsi_dynamic_configuration),
    HM_PROPERTY("MgmtVLANId", "VLAN id of the NC-SI traffic.", RW, INT, 0, 4095, "0", nullptr,
                handle_ncsi_dynamic_configuration),
};

#undef NO_MAC

// Both rows are read-only. ModuleId runs from 1 to 32, and its default 1 is the low end of that
// range.
const hm_node_row ExtFATModule_rows[] = {
    HM_PROPERTY("ModuleString", "Name of the firmware trace module.", RO, STR, 1, 32, "N/A", nullptr,
                handle_internal_property),
    HM_PROPERTY("ModuleId", "Id by which a trace record names the module.", RO, INT, 1, 32, "1", nullptr,
                handle_internal_property),
};

// Mode is read-only; the three writable rows go through handle_current_mode_properties. PortMask
// allows 3 or 4 characters, "0x" plus one or two hex digits, so "0xFF" sets eight port bits.
// PCIFunctionMask allows up to 18 characters, "0x" plus 16 hex digits, which is 64 bits, and its
// all-ones default uses all 18.
const hm_node_row ExtFATMode_rows[] = {
    HM_PROPERTY("Mode", "Logging mode these settings apply to.", RO, LIST, 7, 8, "UART", "UART,RAM",
                handle_internal_property),
    HM_PROPERTY("PortMask", "Ports whose logging is on, as a hexadecimal mask with the prefix 0x.", RW, STR, 3, 4,
                "0xFF", nullptr, handle_current_mode_properties),
    HM_PROPERTY("PCIFunctionMask", "PCI functions whose logging is on, as a hexadecimal mask with the prefix 0x.",
                RW, STR, 3, 18, "0xFFFFFFFFFFFFFFFF", nullptr, handle_current_mode_properties),
    HM_PROPERTY("TraceLevel", "Trace level of the module in this mode; 255 turns tracing off.", RW, LIST, 0, 255,
                "0", "0,1,4,5,8,16,32,48,64,128,255", handle_current_mode_properties),
};

// The back end writes sequence numbers and time stamps beyond these limits
// directly; the properties are read-only, so the limits never refuse them.
const hm_node_row EventLogEntry_rows[] = {
    HM_PROPERTY("SequenceNumber", "Sequence number of the entry.", RO, INT, 1, 255, "1", nullptr,
                handle_internal_property),
    HM_PROPERTY("TimeStamp", "Seconds since the adapter's processor started.", RO, INT, 1, 255, "1", nullptr,
                handle_internal_property),
    HM_PROPERTY("Severity", "How serious the event is.", RO, LIST, 1, 255, "Unknown",
                "Fatal,Error,Warning,Informational,Unknown", handle_internal_property),
    HM_PROPERTY("Description", "Text of the event.", RO, STR, 1, 255, "0", nullptr, handle_internal_property),
    HM_PROPERTY("ErrorCode", "Numeric code of the event.", RO, INT, 1, 255, "1", nullptr,
                handle_internal_property),
};

// One slice per adapter; the modes have one per module of every adapter.
uint8_t NCSIStaticConfiguration_bits[HM_BIT_FIELD_BYTES(NCSICONFIGURATION_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// Sized exactly like the static configuration array from the shared
// NCSICONFIGURATION_MAX_INSTANCES, one slice per adapter.
uint8_t NCSIDynamicConfiguration_bits[HM_BIT_FIELD_BYTES(NCSICONFIGURATION_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// Trace modules hang directly under an adapter, so they get one slice per adapter.
uint8_t ExtFATModule_bits[HM_BIT_FIELD_BYTES(EXTFATMODULE_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// Modes sit under a module under an adapter, so each module of every adapter gets its own slice of
// EXTFATMODE_MAX_INSTANCES.
uint8_t ExtFATMode_bits[HM_BIT_FIELD_BYTES(EXTFATMODE_MAX_INSTANCES,
                                           ARCWRIGHT_MAX_INSTANCES * EXTFATMODULE_MAX_INSTANCES)];
// Log entries hang directly under an adapter, so they get one slice per adapter.
uint8_t EventLogEntry_bits[HM_BIT_FIELD_BYTES(EVENTLOGENTRY_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];

// Uses the same limit constant as the dynamic record below; HM_ROW_COUNT follows the static row
// table.
const hm_group_type NCSIStaticConfiguration_type = {
    "NCSIStaticConfiguration", "NC-SI settings written at manufacturing for the out-of-box configuration.",
    NCSICONFIGURATION_MAX_INSTANCES, 0, nullptr, NCSIStaticConfiguration_bits, sizeof NCSIStaticConfiguration_bits,
    NCSIStaticConfiguration_rows, HM_ROW_COUNT(NCSIStaticConfiguration_rows)};

// Shares its instance limit with the static record but has its own occupancy array and rows.
const hm_group_type NCSIDynamicConfiguration_type = {
    "NCSIDynamicConfiguration", "NC-SI settings that override the static ones.", NCSICONFIGURATION_MAX_INSTANCES, 0,
    nullptr, NCSIDynamicConfiguration_bits, sizeof NCSIDynamicConfiguration_bits, NCSIDynamicConfiguration_rows,
    HM_ROW_COUNT(NCSIDynamicConfiguration_rows)};

// Module record; its limit and occupancy array both derive from EXTFATMODULE_MAX_INSTANCES.
const hm_group_type ExtFATModule_type = {
    "ExtFATModule", "One trace module of the adapter firmware.", EXTFATMODULE_MAX_INSTANCES, 0, nullptr,
    ExtFATModule_bits, sizeof ExtFATModule_bits, ExtFATModule_rows, HM_ROW_COUNT(ExtFATModule_rows)};

// Mode record, sized per module through the occupancy array above.
const hm_group_type ExtFATMode_type = {
    "ExtFATMode", "Trace settings of the module for one logging mode.", EXTFATMODE_MAX_INSTANCES, 0, nullptr,
    ExtFATMode_bits, sizeof ExtFATMode_bits, ExtFATMode_rows, HM_ROW_COUNT(ExtFATMode_rows)};

// Event log record; its limit and occupancy array both derive from EVENTLOGENTRY_MAX_INSTANCES.
const hm_group_type EventLogEntry_type = {
    "EventLogEntry", "One entry of the firmware's event log.", EVENTLOGENTRY_MAX_INSTANCES, 0, nullptr,
    EventLogEntry_bits, sizeof EventLogEntry_bits, EventLogEntry_rows, HM_ROW_COUNT(EventLogEntry_rows)};

} // namespace

// Forwards its arguments unchanged together with the static configuration record.
node *initialize_NCSIStaticConfiguration(node *parent_node, node *context, node *action,
                                         char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&NCSIStaticConfiguration_type, parent_node, context, action, params);
}

// Same forwarding, with the dynamic configuration record.
node *initialize_NCSIDynamicConfiguration(node *parent_node, node *context, node *action,
                                          char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&NCSIDynamicConfiguration_type, parent_node, context, action, params);
}

// Same forwarding, with the trace module record.
node *initialize_ExtFATModule(node *parent_node, node *context, node *action,
                              char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ExtFATModule_type, parent_node, context, action, params);
}

// Same forwarding, with the trace mode record.
node *initialize_ExtFATMode(node *parent_node, node *context, node *action,
                            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ExtFATMode_type, parent_node, context, action, params);
}

// Same forwarding, with the event log entry record.
node *initialize_EventLogEntry(node *parent_node, node *context, node *action,
                               char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&EventLogEntry_type, parent_node, context, action, params);
}
