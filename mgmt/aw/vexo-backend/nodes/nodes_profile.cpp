// Node tables of the repeated link-configuration and profile groups.
#include "mgmt/aw/vexo-backend/nodes/nodes_profile.h"

#include "mgmt/aw/vexo-backend/network/configured_profile.h"
#include "mgmt/aw/vexo-backend/network/mac_addresses.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/network/profile_tree.h"
#include "mgmt/aw/vexo-backend/network/sriov_state.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"

namespace {

// Short aliases for the access modes and value types that fill the row tables below. Each row
// takes one of RO or RW and one of STR, INT or LIST.
constexpr int32_t RO = VEXO_PROP_READONLY;
constexpr int32_t RW = VEXO_PROP_READWRITE;
constexpr char STR = VEXO_TYPE_STRING;
constexpr char INT = VEXO_TYPE_INTEGER;
constexpr char LIST = VEXO_TYPE_LIST;

// Default for every MACAddress property: six zero octets in 17 characters, matching the 17 and 17
// those rows give as their bounds. It is undefined right after the tables, so the name stays local
// to them.
#define NO_MAC "00:00:00:00:00:00"

// Rows of one LinkConfig instance. Both are read-only and served by handle_internal_property, so
// neither can be set through the tree.
const hm_node_row LinkConfig_rows[] = {
    HM_PROPERTY("LinkConfigID", "Id of the link configuration; the value SetLinkConfigID takes.", RO, INT, 0, 32,
                "0", nullptr, handle_internal_property),
    HM_PROPERTY("LinkConfigDescription", "The ports of the link configuration, in words.", RO, STR, 1, 32,
                nullptr, nullptr, handle_internal_property),
};

// Rows of one Profile instance. ProfileId defaults to "0", while ProfileDescription has no
// default.
const hm_node_row Profile_rows[] = {
    HM_PROPERTY("ProfileId", "Firmware id of the profile.", RO, INT, 0, 256, "0", nullptr,
                handle_internal_property),
    HM_PROPERTY("ProfileDescription", "Description of the profile.", RO, STR, 1, 128, nullptr, nullptr,
                handle_internal_property),
};

// Rows of one protocol below a profile. ProtocolName defaults to "NIC", and FunctionCount counts
// over every port of the profile, not one port.
const hm_node_row Profile_Protocol_rows[] = {
    HM_PROPERTY("ProtocolName", "Protocol for which the profile offers functions.", RO, STR, 0, 8, "NIC",
                nullptr, handle_internal_property),
    HM_PROPERTY("FunctionCount", "Functions of this protocol over all ports of the profile.", RO, INT, 1, 64,
                nullptr, nullptr, handle_internal_property),
};

// The two multichannel lists differ in the order of HLFlex and HLZMR; each
// is kept as the firmware tools show it.
const hm_node_row ActiveProfile_Port_rows[] = {
    HM_PROPERTY("MCType", "Multichannel type of the port.", RO, LIST, 3, 7, "None",
                "ZMR,vNIC1,vNIC2,UFP,NPAR,HLFlex,HLZMR,HLFlexQBG,None", handle_internal_property),
    HM_PROPERTY("MaxStoragePFCount", "Most storage physical functions on the port.", RO, INT, 0, 8, "0", nullptr,
                handle_internal_property),
    HM_PROPERTY("MaxNICPFCount", "Most NIC physical functions on the port.", RO, INT, 1, 64, "1", nullptr,
                handle_internal_property),
    HM_PROPERTY("MaxRoCEPFCount", "Most RoCE physical functions on the port.", RO, INT, 0, 64, "0", nullptr,
                handle_internal_property),
    HM_PROPERTY("MaxiSCSIPFCount", "Most iSCSI physical functions on the port.", RO, INT, 0, 64, "0", nullptr,
                handle_internal_property),
    HM_PROPERTY("MaxFCoEPFCount", "Most FCoE physical functions on the port.", RO, INT, 0, 64, "0", nullptr,
                handle_internal_property),
};

// Rows of one function below an active-profile port. All are read-only, yet SRIOVState goes
// through handle_AProf_SRIOVState instead of the shared handler. For SRIOVState the two numbers
// match its shortest and longest choice: Enabled has 7 letters, Disabled 8.
const hm_node_row ActiveProfile_Port_Function_rows[] = {
    HM_PROPERTY("Protocol", "Protocol of the function.", RO, STR, 0, 8, "NIC", nullptr, handle_internal_property),
    HM_PROPERTY("FunctionNumber", "PCI function number.", RO, INT, 0, 64, "0", nullptr, handle_internal_property),
    HM_PROPERTY("MACAddress", "MAC address of the function.", RO, STR, 17, 17, NO_MAC, nullptr,
                handle_internal_property),
    HM_PROPERTY("SRIOVState", "Whether SR-IOV is on for the function.", RO, LIST, 7, 8, "Disabled",
                "Enabled,Disabled", handle_AProf_SRIOVState),
};

// The configured port holds only MCType, writable and with its own handler. Its active counterpart
// also reports the per-protocol physical-function maxima.
const hm_node_row ConfiguredProfile_Port_rows[] = {
    HM_PROPERTY("MCType", "Multichannel type configured for the port; staged until SaveProfile.", RW, LIST, 3, 7,
                "None", "ZMR,vNIC1,vNIC2,UFP,NPAR,HLZMR,HLFlex,HLFlexQBG,None",
                handle_ConfiguredProfile_Port_MCType),
};

// Rows of one function of a configured port. Protocol and SRIOVState are the writable rows, each
// with its own handler. AvailableProtocols offers NIC, RoCE, FCoE, iSCSI and None. Protocol is a
// STR row, not a LIST, so those choices are not carried by the Protocol row itself.
const hm_node_row ConfiguredProfile_Port_Function_rows[] = {
    HM_PROPERTY("Protocol", "Protocol configured for the function; staged until SaveProfile.", RW, STR, 0, 8,
                "NIC", nullptr, handle_ConfiguredProfile_Port_Function_Protocol),
    HM_PROPERTY("State", "Whether the function is enabled in the configured profile.", RO, LIST, 0, 8,
                "Disabled", "Enabled,Disabled", handle_internal_property),
    HM_PROPERTY("FunctionNumber", "PCI function number.", RO, INT, 0, 64, "0", nullptr, handle_internal_property),
    HM_PROPERTY("MACAddress", "MAC address of the function.", RO, STR, 17, 17, NO_MAC, nullptr,
                handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress),
    HM_PROPERTY("SRIOVState", "SR-IOV state configured for the function; staged until SaveProfile.", RW, LIST, 7,
                8, "Disabled", "Enabled,Disabled", handle_CProf_SRIOVState),
    HM_PROPERTY("AvailableProtocols", "Protocols the function can be given; None where it can be switched off.",
                RO, LIST, 3, 5, "NIC", "NIC,RoCE,FCoE,iSCSI,None", handle_AvailableProtocols),
};

#undef NO_MAC

// One slice per adapter for the groups right below its fixed subgroups; one
// per profile, or per port, of every adapter for the groups below those.
uint8_t LinkConfig_bits[HM_BIT_FIELD_BYTES(LINKCONFIG_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// Sized like LinkConfig_bits, with PROFILE_MAX_INSTANCES bits in each adapter's slice.
uint8_t Profile_bits[HM_BIT_FIELD_BYTES(PROFILE_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// The slice count is ARCWRIGHT_MAX_INSTANCES times PROFILE_MAX_INSTANCES, one slice per profile of
// every adapter, so protocols under different profiles are counted apart. With 2 adapters and 3
// profiles there would be 6 slices of PROFILE_PROTOCOL_MAX_INSTANCES bits each.
uint8_t Profile_Protocol_bits[HM_BIT_FIELD_BYTES(PROFILE_PROTOCOL_MAX_INSTANCES,
                                                 ARCWRIGHT_MAX_INSTANCES * PROFILE_MAX_INSTANCES)];
// Active and configured ports keep separate bit fields even though both groups are named Port.
// Instances built in one profile tree are therefore counted apart from the other.
uint8_t ActiveProfile_Port_bits[HM_BIT_FIELD_BYTES(PROFILE_PORT_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// Like Profile_Protocol_bits, but sliced per port: each port of each adapter gets
// PROFILE_PORT_FUNCTION_MAX_INSTANCES bits for its functions.
uint8_t ActiveProfile_Port_Function_bits[HM_BIT_FIELD_BYTES(PROFILE_PORT_FUNCTION_MAX_INSTANCES,
                                                            ARCWRIGHT_MAX_INSTANCES * PROFILE_PORT_MAX_INSTANCES)];
uint8_t ConfiguredProfile_Port_bits[HM_BIT_FIELD_BYTES(PROFILE_PORT_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
uint8_t ConfiguredProfile_Port_Function_bits[HM_BIT_FIELD_BYTES(
    PROFILE_PORT_FUNCTION_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES * PROFILE_PORT_MAX_INSTANCES)];

// Each group type ties together a name, a description, an instance limit, a bit field with its
// byte size, and the row table with its row count. Using sizeof and HM_ROW_COUNT keeps those sizes
// in step when rows or limits change.
const hm_group_type LinkConfig_type = {
    "LinkConfig", "One link configuration that the firmware offers.", LINKCONFIG_MAX_INSTANCES, 0, nullptr,
    LinkConfig_bits, sizeof LinkConfig_bits, LinkConfig_rows, HM_ROW_COUNT(LinkConfig_rows)};

const hm_group_type Profile_type = {
    "Profile", "One profile that the firmware offers.", PROFILE_MAX_INSTANCES, 0, nullptr, Profile_bits,
    sizeof Profile_bits, Profile_rows, HM_ROW_COUNT(Profile_rows)};

const hm_group_type Profile_Protocol_type = {
    "Protocol", "One protocol for which the profile offers functions.", PROFILE_PROTOCOL_MAX_INSTANCES, 0,
    nullptr, Profile_Protocol_bits, sizeof Profile_Protocol_bits, Profile_Protocol_rows,
    HM_ROW_COUNT(Profile_Protocol_rows)};

// ActiveProfile_Port_type and ConfiguredProfile_Port_type share the name Port, and the two
// Function types share Function. Their descriptions, rows and bit fields tell them apart.
const hm_group_type ActiveProfile_Port_type = {
    "Port", "One port of the profile in force.", PROFILE_PORT_MAX_INSTANCES, 0, nullptr, ActiveProfile_Port_bits,
    sizeof ActiveProfile_Port_bits, ActiveProfile_Port_rows, HM_ROW_COUNT(ActiveProfile_Port_rows)};

const hm_group_type ActiveProfile_Port_Function_type = {
    "Function", "One function of the port in the profile in force.", PROFILE_PORT_FUNCTION_MAX_INSTANCES, 0,
    nullptr, ActiveProfile_Port_Function_bits, sizeof ActiveProfile_Port_Function_bits,
    ActiveProfile_Port_Function_rows, HM_ROW_COUNT(ActiveProfile_Port_Function_rows)};

const hm_group_type ConfiguredProfile_Port_type = {
    "Port", "One port of the configured profile.", PROFILE_PORT_MAX_INSTANCES, 0, nullptr,
    ConfiguredProfile_Port_bits, sizeof ConfiguredProfile_Port_bits, ConfiguredProfile_Port_rows,
    HM_ROW_COUNT(ConfiguredProfile_Port_rows)};

const hm_group_type ConfiguredProfile_Port_Function_type = {
    "Function", "One function of the port in the configured profile.", PROFILE_PORT_FUNCTION_MAX_INSTANCES, 0,
    nullptr, ConfiguredProfile_Port_Function_bits, sizeof ConfiguredProfile_Port_Function_bits,
    ConfiguredProfile_Port_Function_rows, HM_ROW_COUNT(ConfiguredProfile_Port_Function_rows)};

} // namespace

// Builds one LinkConfig group by passing LinkConfig_type and the caller's arguments to
// hm_build_group. Everything specific to the group sits in LinkConfig_type, so a new property
// belongs in LinkConfig_rows, not here.
node *initialize_LinkConfig(node *parent_node, node *context, node *action,
                            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&LinkConfig_type, parent_node, context, action, params);
}

// Same pattern with Profile_type; the protocols of the profile are built separately through
// initialize_Profile_Protocol.
node *initialize_Profile(node *parent_node, node *context, node *action,
                         char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&Profile_type, parent_node, context, action, params);
}

// Builds one protocol group under a profile from Profile_Protocol_type, whose bit field has one
// slice per profile of every adapter.
node *initialize_Profile_Protocol(node *parent_node, node *context, node *action,
                                  char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&Profile_Protocol_type, parent_node, context, action, params);
}

// Builds one port of the profile in force from ActiveProfile_Port_type; every row of that type is
// read-only.
node *initialize_ActiveProfile_Port(node *parent_node, node *context, node *action,
                                    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ActiveProfile_Port_type, parent_node, context, action, params);
}

// Builds one function under an active-profile port. SRIOVState reads go to
// handle_AProf_SRIOVState, and the other rows go to handle_internal_property.
node *initialize_ActiveProfile_Port_Function(node *parent_node, node *context, node *action,
                                             char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ActiveProfile_Port_Function_type, parent_node, context, action, params);
}

// Builds one configured-profile port. Writes to its MCType go to
// handle_ConfiguredProfile_Port_MCType, and its description says they stay staged until
// SaveProfile.
node *initialize_ConfiguredProfile_Port(node *parent_node, node *context, node *action,
                                        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ConfiguredProfile_Port_type, parent_node, context, action, params);
}

// Builds one function under a configured-profile port from ConfiguredProfile_Port_Function_type.
// Four of its six rows have their own handlers: Protocol, MACAddress, SRIOVState and
// AvailableProtocols.
node *initialize_ConfiguredProfile_Port_Function(node *parent_node, node *context, node *action,
                                                 char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ConfiguredProfile_Port_Function_type, parent_node, context, action, params);
}
