// Node tables of the iSCSI functions: iSCSIPhysicalHBA with its fixed
// subgroups, and the repeated RouteTableEntry, ARPTableEntry and iSNSServer.
// The initiator group LogicalHBA below every function has its own builder.
#include "mgmt/aw/vexo-backend/nodes/nodes_iscsi.h"

#include "mgmt/aw/vexo-backend/iscsi/boot_settings.h"
#include "mgmt/aw/vexo-backend/adapter/config_erase.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_discovery.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_ipv6.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_network_readers.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_routes.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_tcpip.h"
#include "mgmt/aw/vexo-backend/network/mac_addresses.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/adapter/pci_config_dump.h"
#include "mgmt/aw/vexo-backend/adapter/platform_props.h"
#include "mgmt/aw/vexo-backend/network/port_speed.h"
#include "mgmt/aw/vexo-backend/network/virtual_functions.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"

namespace {

// The short aliases keep each table row readable. They sit in the anonymous namespace, so they
// have internal linkage and other node files can declare the same names.
constexpr int32_t RO = VEXO_PROP_READONLY;
constexpr int32_t RW = VEXO_PROP_READWRITE;
// Type tags are char while access flags are int32_t, as the VEXO constants they copy. Every LIST
// row in these tables carries a comma-separated choice string, and every other type leaves that
// slot nullptr.
constexpr char STR = VEXO_TYPE_STRING;
constexpr char INT = VEXO_TYPE_INTEGER;
constexpr char IP = VEXO_TYPE_IP;
constexpr char MASK = VEXO_TYPE_SUBNETMASK;
constexpr char LIST = VEXO_TYPE_LIST;

// MAC rows bound their text to exactly 17 characters: six two-digit hex pairs and five colons, the
// length of this default. Both macros are undefined after the last table, so they cannot reach
// later code in the translation unit.
#define NO_MAC "00:00:00:00:00:00"
// Default of the IPv6 address rows. These are STR rows of 1 to 50 characters rather than the IP
// type.
#define NO_IPV6 "fe80::0"

// Action records, shared by every iSCSI function and never freed.

action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_AddRouteTableEntry_action = {
    do_AddRouteTableEntry, 0, {3, {
    {1, "Destination", "Destination address of the route.", IP, "", 0, 16},
    {1, "SubnetMask", "Subnet mask of the route.", MASK, "", 0, 255},
    {1, "Gateway", "Gateway of the route.", IP, "", 1, 64},
}}};
// In every action record the count before the inner list must equal the number of parameter
// entries that follow, here 1. The bound 0 to 1023 is the instance range of
// ROUTETABLEENTRY_MAX_INSTANCES, 1024.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_DeleteRouteTableEntry_action = {
    do_DeleteRouteTableEntry, 0, {1, {
    {1, "InstanceNumber", "Instance number of the RouteTableEntry to delete.", INT, "", 0, 1023},
}}};
// Refresh actions take no parameters, written as a count of 0 and an empty list.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_RefreshRouteTableEntry_action = {
    do_RefreshRouteTableEntry, 0, {0, {}}};

// MACAddress has both bounds 17, so it allows only the full colon-separated form, as MACAddress in
// ARPTableEntry_rows does. IPAddress repeats that table's IP row bounds 0 and 16.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_AddARPTableEntry_action = {
    do_AddARPTableEntry, 0, {2, {
    {1, "IPAddress", "IP address of the entry.", IP, "", 0, 16},
    {1, "MACAddress", "MAC address of the entry.", STR, "", 17, 17},
}}};
// The bound 0 to 63 is the instance range of ARPTABLEENTRY_MAX_INSTANCES, 64.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_DeleteARPTableEntry_action = {
    do_DeleteARPTableEntry, 0, {1, {
    {1, "InstanceNumber", "Instance number of the ARPTableEntry to delete.", INT, "", 0, 63},
}}};
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_RefreshARPTableEntry_action = {
    do_RefreshARPTableEntry, 0, {0, {}}};

// The DefaultGateway row is writable, but a manually set gateway is cleared through this separate
// action rather than by a row write.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DeleteDefaultGateway_action = {
    do_DeleteDefaultGateway, 0, {0, {}}};
// DHCPEnabled is a read-only row, so DHCP is switched by this action and DHCPDisable rather than
// by writing that row.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPEnable_action = {do_DHCPEnable, 0, {0, {}}};
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPDisable_action = {do_DHCPDisable, 0, {0, {}}};
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureIPAddress_action = {
    do_ConfigureIPAddress, 0, {2, {
    {1, "IPAddress", "Static IPv4 address of the port.", STR, "", 0, 16},
    {1, "SubnetMask", "Subnet mask of the port.", STR, "", 0, 16},
}}};
// VLANId 0 to 4094 stays inside the 12-bit IEEE 802.1Q id, whose value 4095 is reserved, and
// Priority 0 to 7 is its 3-bit priority field. A leading 0 in a parameter entry marks it optional
// and 1 required, as PortNum of ConfigureiSNSServer shows by naming its value when not given.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureVLAN_action = {do_ConfigureVLAN, 0, {2, {
    {1, "VLANId", "VLAN id of the port.", INT, "", 0, 4094},
    {0, "Priority", "VLAN priority of the port.", INT, "", 0, 7},
}}};
// VLANId, Priority and VLANEnabled are read-only rows that are handled by
// handle_internal_property. VLAN state therefore changes through ConfigureVLAN and this action,
// not through row writes.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_VLANDisable_action = {do_VLANDisable, 0, {0, {}}};
// Takes exactly one parameter, the IPv4 target of the IP type; there is no count or time-out
// parameter.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_Ping_action = {do_Ping, 0, {1, {
    {1, "IPAddress", "IPv4 address to send the echo request to.", IP, "", 0, 0},
}}};

// Record names follow the path of the group holding the action, ROOT_Arcwright_ and then each
// group name. A new action's record can therefore be found from its place in
// iSCSIPhysicalHBA_rows.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_DeleteDefaultIPv6Gateway_action =
    {do_DeleteDefaultIPv6Gateway, 0, {0, {}}};
// Type is one of the two choices "Auto" and "DHCP". IPv6State itself is read-only, so automatic
// assignment is switched only through this action and AutoAssignDisable.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignEnable_action = {
    do_AutoAssignEnable, 0, {1, {
    {1, "Type", "Kind of automatic assignment.", LIST, "Auto,DHCP", 1, 4},
}}};
// Takes no parameters; it is the counterpart of AutoAssignEnable for the read-only IPv6State row.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignDisable_action = {
    do_AutoAssignDisable, 0, {0, {}}};
// AddressType is one character from "0,1,2", so both its bounds are 1, and it picks the address to
// set. InitiatorRoutableAddress1 and InitiatorRoutableAddress2 share
// handle_InitiatorRoutableAddress, so only the row name tells the two rows apart.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_ConfigureIPv6Address_action = {
    do_ConfigureIPv6Address, 0, {2, {
    {1, "AddressType", "0 link-local, 1 routable address 1, 2 routable address 2.", LIST, "0,1,2", 1, 1},
    {1, "IPAddress", "IPv6 address.", STR, "", 1, 50},
}}};

// Counterpart of the writable PermanentMACAddress row: that row sets an override, and this action
// returns to the controller's default for the function. FactoryDefaultMACAddress stays read-only.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress_action = {
    do_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress, 0, {0, {}}};
// Re-reads the NICConfiguration rows, nearly all read-only. MinBandwidth and MaxBandwidth count
// units of 10 Mb/s, so their upper bound 1000 stands for 10000 Mb/s.
action ROOT_Arcwright_iSCSIPhysicalHBA_Network_NICConfiguration_RefreshNICConfig_action = {
    do_RefreshNICConfig, 0, {0, {}}};

// In the 256-byte conventional PCI configuration space, 252 is the last offset of a four-byte
// register, and 64 four-byte registers fill the space. The two bounds are stated separately here.
action ROOT_Arcwright_iSCSIPhysicalHBA_PCI_DumpiSCSIPCIConfigRegion_action = {do_DumpiSCSIPCIConfigRegion, 0, {2, {
    {1, "RegisterOffset", "Offset of the first register in configuration space.", INT, "", 0, 252},
    {1, "Count", "Number of registers.", INT, "", 1, 64},
}}};

// Takes no parameters; the servers come from DHCP rather than from the caller. The iSNS group
// using these actions is the only group in iSCSIPhysicalHBA_rows given a group handler,
// group_iSNS, instead of nullptr.
action ROOT_Arcwright_iSCSIPhysicalHBA_iSNS_DiscoveryiSNSThruDHCP_action = {do_DiscoveryiSNSThruDHCP, 0, {0, {}}};
// PortNum 1024 to 65535 leaves out the ports below 1024. Its fallback 3205 is the registered iSNS
// port and matches the PortNumber default in iSNSServer_rows.
action ROOT_Arcwright_iSCSIPhysicalHBA_iSNS_ConfigureiSNSServer_action = {do_ConfigureiSNSServer, 0, {2, {
    {1, "IPAddress", "Address of the iSNS server.", IP, "", 0, 0},
    {0, "PortNum", "TCP port of the iSNS server; 3205 when not given.", INT, "", 1024, 65535},
}}};
// The bound 0 to 3 is the instance range of ISNSSERVER_MAX_INSTANCES, 4.
action ROOT_Arcwright_iSCSIPhysicalHBA_iSNS_DeleteiSNSServer_action = {do_DeleteiSNSServer, 0, {1, {
    {1, "InstanceNumber", "Instance number of the iSNSServer to delete.", INT, "", 0, 3},
}}};

// The parameter may be omitted, and its bounds 0 to 0 leave 0 as the only value it can take.
action ROOT_Arcwright_iSCSIPhysicalHBA_EraseConfiguration_action = {do_EraseConfiguration, 0, {1, {
    {0, "LogicalHBAInstanceNumber", "The LogicalHBA instance; 0 is the only one.", INT, "", 0, 0},
}}};

// The macro stringizes its argument. VPD_SEGMENT(3) yields the name "VPDData3" and the description
// "Segment 3 of the function's vital product data as hex text": a read-only string of up to 256
// characters with no default and no choices. It is undefined right after the table.
#define VPD_SEGMENT(n)                                                                                         \
    HM_PROPERTY("VPDData" #n, "Segment " #n " of the function's vital product data as hex text.", RO, STR, 0,  \
                256, nullptr, nullptr, handle_internal_property)

// The rows form one flat list. Each HM_GROUP opens a group whose children are the rows up to its
// matching HM_END, so moving a row across a marker changes its group, and an unbalanced pair
// shifts every later row. For iSCSIBIOSEnable, the bounds 2 and 3 are the lengths of "No" and
// "Yes". InitiatorIPAddress, InitiatorSubnetMask and DHCPEnabled share handle_tcpip_properties.
// The writable rows are iSCSIBIOSEnable, MPIOEnabled, DefaultGateway, DefaultIPv6Gateway,
// PermanentMACAddress and iSNSEnabled, each with a handler other than handle_internal_property.
const hm_node_row iSCSIPhysicalHBA_rows[] = {
    HM_PROPERTY("iSCSIBIOSEnable", "iSCSI BIOS boot of this function.", RW, LIST, 2, 3, "Yes", "Yes,No",
                handle_iSCSIBIOSEnable),
    HM_PROPERTY("PortNumber", "Physical port of this PCI function.", RO, INT, 0, 3, "0", nullptr,
                handle_internal_property),
    HM_PROPERTY("iSCSIVersionMin", "iSCSIVersionMin; 1 means RFC 3720.", RO, STR, 1, 3, "1", nullptr,
                handle_internal_property),
    HM_PROPERTY("iSCSIVersionMax", "iSCSIVersionMax; 1 means RFC 3720.", RO, STR, 1, 3, "1", nullptr,
                handle_internal_property),
    HM_PROPERTY("MaxCDBLength", "Longest SCSI CDB the function supports.", RO, INT, 6, 16, "16", nullptr,
                handle_internal_property),
    HM_PROPERTY("MPIOEnabled", "MPIO state of the function.", RW, LIST, 4, 5, "False", "True,False",
                handle_MPIOEnabled),
    HM_PROPERTY("LDTO", "Link down time-out in seconds.", RO, INT, 0, 3600, "20", nullptr, handle_internal_property),
    HM_PROPERTY("DefaultETO", "Default extended time-out.", RO, INT, 0, 3600, "30", nullptr,
                handle_internal_property),

    HM_GROUP("Driver", "Host iSCSI driver.", nullptr),
        HM_PROPERTY("DriverName", "Name of the host iSCSI driver.", RO, STR, 2, 10, "AW2ISCSI", nullptr,
                    handle_internal_property),
        HM_PROPERTY("DriverVersion", "Version of the host iSCSI driver.", RO, STR, 2, 6, "2", nullptr,
                    handle_internal_property),
    HM_END(),

    HM_GROUP("Network", "Network settings of the function.", nullptr),
        HM_GROUP("TCPIPConfiguration", "TCP/IP settings of the port.", nullptr),
            HM_GROUP("RouteTable", "The firmware route table.", nullptr),
                HM_ACTION("AddRouteTableEntry", "Adds a static route, then re-reads the table.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_AddRouteTableEntry_action),
                HM_ACTION("DeleteRouteTableEntry", "Deletes a route, then re-reads the table.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_DeleteRouteTableEntry_action),
                HM_ACTION("RefreshRouteTableEntry", "Re-reads the route table from firmware.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_RouteTable_RefreshRouteTableEntry_action),
            HM_END(),
            HM_GROUP("ARPTable", "The firmware ARP table.", nullptr),
                HM_ACTION("AddARPTableEntry", "Adds an ARP entry, then rebuilds the entries.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_AddARPTableEntry_action),
                HM_ACTION("DeleteARPTableEntry", "Deletes an ARP entry, then rebuilds the entries.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_DeleteARPTableEntry_action),
                HM_ACTION("RefreshARPTableEntry", "Re-reads the ARP table from firmware.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ARPTable_RefreshARPTableEntry_action),
            HM_END(),
            HM_PROPERTY("VLANId", "VLAN id of the port; empty when VLAN is disabled.", RO, INT, 0, 4094, "0",
                        nullptr, handle_internal_property),
            HM_PROPERTY("Priority", "VLAN priority of the port; empty when VLAN is disabled.", RO, INT, 0, 7, "0",
                        nullptr, handle_internal_property),
            HM_PROPERTY("VLANEnabled", "Whether VLAN is enabled.", RO, LIST, 4, 5, "False", "True,False",
                        handle_internal_property),
            HM_PROPERTY("InitiatorIPAddress", "IPv4 address of the port.", RO, IP, 0, 16, "0.0.0.0", nullptr,
                        handle_tcpip_properties),
            // Stored as an address, not as a mask.
            HM_PROPERTY("InitiatorSubnetMask", "Subnet mask of the port.", RO, IP, 0, 255, "0.0.0.0", nullptr,
                        handle_tcpip_properties),
            HM_PROPERTY("DefaultGateway", "Default gateway of the port, in the subnet of its address.", RW, IP, 1,
                        64, "0.0.0.0", nullptr, handle_DefaultGateway),
            HM_PROPERTY("DHCPEnabled", "Whether DHCP is enabled.", RO, LIST, 4, 5, "False", "True,False",
                        handle_tcpip_properties),
            HM_ACTION("DeleteDefaultGateway", "Clears a manually set default gateway.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DeleteDefaultGateway_action),
            HM_ACTION("DHCPEnable", "Enables DHCP on the port.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPEnable_action),
            HM_ACTION("DHCPDisable", "Disables DHCP on the port.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_DHCPDisable_action),
            HM_ACTION("ConfigureIPAddress", "Sets a static IPv4 address and mask on the port.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureIPAddress_action),
            HM_ACTION("ConfigureVLAN", "Enables VLAN on the port.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_ConfigureVLAN_action),
            HM_ACTION("VLANDisable", "Disables VLAN on the port.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_VLANDisable_action),
            HM_ACTION("Ping", "Sends an ICMP echo request.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_Ping_action),
            HM_GROUP("IPv6Configuration", "IPv6 settings of the port.", nullptr),
                HM_PROPERTY("IPv6State", "How IPv6 addresses are assigned.", RO, LIST, 3, 10, "N/A",
                            "N/A,AutoAssign,Static", handle_IPv6State),
                HM_PROPERTY("InitiatorLinkLocalAddress", "IPv6 link-local address of the port.", RO, STR, 1, 50,
                            NO_IPV6, nullptr, handle_InitiatorLinkLocalAddress),
                HM_PROPERTY("InitiatorRoutableAddress1", "First routable IPv6 address of the port.", RO, STR, 1, 50,
                            NO_IPV6, nullptr, handle_InitiatorRoutableAddress),
                HM_PROPERTY("InitiatorRoutableAddress2", "Second routable IPv6 address of the port.", RO, STR, 1,
                            50, NO_IPV6, nullptr, handle_InitiatorRoutableAddress),
                HM_PROPERTY("DefaultIPv6Gateway", "IPv6 default gateway of the port.", RW, STR, 1, 50, NO_IPV6,
                            nullptr, handle_DefaultIPv6Gateway),
                HM_ACTION("DeleteDefaultIPv6Gateway", "Clears a manually set IPv6 default gateway.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_DeleteDefaultIPv6Gateway_action),
                HM_ACTION("AutoAssignEnable", "Turns automatic IPv6 address assignment on.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignEnable_action),
                HM_ACTION("AutoAssignDisable", "Turns automatic IPv6 address assignment off.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_AutoAssignDisable_action),
                HM_ACTION("ConfigureIPv6Address", "Sets one IPv6 address of the port.",
                          &ROOT_Arcwright_iSCSIPhysicalHBA_Network_TCPIPConfiguration_IPv6Configuration_ConfigureIPv6Address_action),
            HM_END(),
        HM_END(),
        HM_GROUP("NICConfiguration", "NIC settings of the iSCSI port.", nullptr),
            HM_GROUP("vNIC", "The function as a vNIC.", nullptr),
                HM_PROPERTY("vNICEnabled", "Whether this vNIC is enabled.", RO, LIST, 4, 5, "False", "True,False",
                            handle_iscsi_vnic_name_props),
                HM_PROPERTY("vNICName", "Name of this vNIC.", RO, STR, 1, 32, "1", nullptr,
                            handle_iscsi_vnic_name_props),
                HM_PROPERTY("OuterVLANID", "Outer VLAN id of this vNIC.", RO, INT, 0, 4094, "0", nullptr,
                            handle_iscsi_vnic_stats),
                HM_PROPERTY("MinBandwidth", "Minimum bandwidth in units of 10 Mb/s.", RO, INT, 0, 1000, "0",
                            nullptr, handle_iscsi_vnic_stats),
                HM_PROPERTY("MaxBandwidth", "Maximum bandwidth in units of 10 Mb/s.", RO, INT, 10, 1000, "0",
                            nullptr, handle_iscsi_vnic_stats),
            HM_END(),
            HM_PROPERTY("PortSpeed", "Current speed of the port.", RO, LIST, 3, 13, "0 (Link Down)",
                        "0 (Link Down),less than 1Mb,less than 1Gb,1Gb,10Gb,20Gb,25Gb,40Gb,100Gb", handle_portspeed),
            HM_PROPERTY("PortMaxSpeed", "Highest speed of the port.", RO, LIST, 3, 13, "Unknown",
                        "Unknown,less than 1Mb,less than 1Gb,1Gb,10Gb", handle_NICprop),
            HM_PROPERTY("MaxMTUSize", "Largest MTU of iSCSI traffic.", RO, INT, 64, 9200, "8342", nullptr,
                        handle_NICprop),
            HM_PROPERTY("LogicalLinkStatus", "Logical link up or down.", RO, LIST, 2, 7, "Unknown",
                        "Up,Down,Unknown", handle_logical_link_status),
            HM_PROPERTY("ActivePort", "The adapter port active for this function.", RO, LIST, 0, 26, "Port 0",
                        "Port 0,Port 1,None", handle_activeport),
            HM_PROPERTY("MACAddress", "Current MAC address of the iSCSI port.", RO, STR, 17, 17, NO_MAC, nullptr,
                        handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress),
            HM_PROPERTY("PermanentMACAddress", "Permanent override MAC address of the iSCSI port.", RW, STR, 17, 17,
                        NO_MAC, nullptr, handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress),
            HM_PROPERTY("FactoryDefaultMACAddress", "Factory-set MAC address of the iSCSI port.", RO, STR, 17, 17,
                        NO_MAC, nullptr, handle_internal_property),
            HM_ACTION("ResetMACAddress", "Sets the MAC address back to the controller's default for the function.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress_action),
            HM_ACTION("RefreshNICConfig", "Refreshes the NICConfiguration properties from the device.",
                      &ROOT_Arcwright_iSCSIPhysicalHBA_Network_NICConfiguration_RefreshNICConfig_action),
        HM_END(),
    HM_END(),

    HM_GROUP("VPD", "Vital product data of the function.", nullptr),
        VPD_SEGMENT(0), VPD_SEGMENT(1), VPD_SEGMENT(2), VPD_SEGMENT(3), VPD_SEGMENT(4),
        VPD_SEGMENT(5), VPD_SEGMENT(6), VPD_SEGMENT(7), VPD_SEGMENT(8),
    HM_END(),

    HM_GROUP("PCI", "PCI identity and location of the function.", nullptr),
        HM_PROPERTY("VendorID", "PCI vendor id of the iSCSI function.", RO, INT, 0, 65535, "0", nullptr,
                    handle_internal_property),
        HM_PROPERTY("DeviceID", "PCI device id.", RO, INT, 0, 65535, "0", nullptr, handle_internal_property),
        HM_PROPERTY("SubsysDeviceID", "PCI subsystem device id.", RO, INT, 0, 65535, "0", nullptr,
                    handle_internal_property),
        HM_PROPERTY("SubsysVendorID", "PCI subsystem vendor id.", RO, INT, 0, 65535, "0", nullptr,
                    handle_internal_property),
        HM_PROPERTY("DomainNumber", "PCI domain number.", RO, INT, 0, 255, "0000", nullptr, handle_DomainNumber),
        HM_PROPERTY("BusNumber", "PCI bus number.", RO, INT, 0, 255, "0", nullptr, handle_internal_property),
        HM_PROPERTY("DeviceNumber", "PCI device number.", RO, INT, 0, 32, "0", nullptr, handle_internal_property),
        HM_PROPERTY("FunctionNumber", "PCI function number.", RO, INT, 0, 8, "0", nullptr,
                    handle_internal_property),
        HM_ACTION("DumpiSCSIPCIConfigRegion", "Registers of the function's PCI configuration space as hex values.",
                  &ROOT_Arcwright_iSCSIPhysicalHBA_PCI_DumpiSCSIPCIConfigRegion_action),
    HM_END(),

    HM_GROUP("iSNS", "iSNS discovery and the iSNS servers known to the function.", group_iSNS),
        HM_PROPERTY("iSNSEnabled", "iSNS discovery of the function.", RW, LIST, 1, 3, "No", "Yes,No",
                    handle_discoveryparams),
        HM_ACTION("DiscoveryiSNSThruDHCP", "Looks for iSNS servers through DHCP.",
                  &ROOT_Arcwright_iSCSIPhysicalHBA_iSNS_DiscoveryiSNSThruDHCP_action),
        HM_ACTION("ConfigureiSNSServer", "Configures the iSNS server of the function.",
                  &ROOT_Arcwright_iSCSIPhysicalHBA_iSNS_ConfigureiSNSServer_action),
        HM_ACTION("DeleteiSNSServer", "Deletes an iSNS server.",
                  &ROOT_Arcwright_iSCSIPhysicalHBA_iSNS_DeleteiSNSServer_action),
    HM_END(),

    HM_ACTION("EraseConfiguration", "Resets the iSCSI configuration of the adapter to factory defaults.",
              &ROOT_Arcwright_iSCSIPhysicalHBA_EraseConfiguration_action),
};

#undef VPD_SEGMENT

// All rows are read-only and repeat the types and bounds of the AddRouteTableEntry parameters:
// Destination IP 0 to 16, SubnetMask MASK 0 to 255, Gateway IP 1 to 64. A change to one of the two
// should be made in the other. Entries change only through that group's Add and Delete actions.
const hm_node_row RouteTableEntry_rows[] = {
    HM_PROPERTY("Destination", "Destination address of the route.", RO, IP, 0, 16, "0.0.0.0", nullptr,
                handle_internal_property),
    HM_PROPERTY("SubnetMask", "Subnet mask of the route.", RO, MASK, 0, 255, "255.255.255.0", nullptr,
                handle_internal_property),
    HM_PROPERTY("Gateway", "Gateway of the route.", RO, IP, 1, 64, "0.0.0.0", nullptr, handle_internal_property),
};

// Read-only copy of the AddARPTableEntry parameters, IP 0 to 16 and a MAC of exactly 17
// characters. New or removed entries come through the ARPTable actions.
const hm_node_row ARPTableEntry_rows[] = {
    HM_PROPERTY("IPAddress", "IP address of the entry.", RO, IP, 0, 16, "0.0.0.0", nullptr,
                handle_internal_property),
    HM_PROPERTY("MACAddress", "MAC address of the entry.", RO, STR, 17, 17, NO_MAC, nullptr,
                handle_internal_property),
};

// Matches ConfigureiSNSServer: an IP address with bounds 0 and 0, and a port of 1024 to 65535
// whose default 3205 is the same fallback that action describes.
const hm_node_row iSNSServer_rows[] = {
    HM_PROPERTY("IPAddress", "Address of the iSNS server.", RO, IP, 0, 0, "0.0.0.0", nullptr,
                handle_internal_property),
    HM_PROPERTY("PortNumber", "TCP port of the iSNS server.", RO, INT, 1024, 65535, "3205", nullptr,
                handle_internal_property),
};

#undef NO_MAC
#undef NO_IPV6

// One slice per adapter for the functions, and one per function of every
// adapter for the groups inside a function.
constexpr size_t kFunctionBuckets = ARCWRIGHT_MAX_INSTANCES * ISCSIPHYSICALHBA_MAX_INSTANCES;
// The occupancy arrays are mutable storage passed by pointer, with their sizeof, in the type
// records below. Functions hang directly under an adapter, so this one holds up to 8 instances in
// each of ARCWRIGHT_MAX_INSTANCES slices.
uint8_t iSCSIPhysicalHBA_bits[HM_BIT_FIELD_BYTES(ISCSIPHYSICALHBA_MAX_INSTANCES, ARCWRIGHT_MAX_INSTANCES)];
// Routes sit under a function under an adapter, so each of the 8 functions of every adapter gets
// its own slice of 1024 instances. If the nesting changes, the bucket count must follow it.
uint8_t RouteTableEntry_bits[HM_BIT_FIELD_BYTES(ROUTETABLEENTRY_MAX_INSTANCES, kFunctionBuckets)];
// Same two-level slicing as routes, with 64 instances per function slice.
uint8_t ARPTableEntry_bits[HM_BIT_FIELD_BYTES(ARPTABLEENTRY_MAX_INSTANCES, kFunctionBuckets)];
// Same slicing again, with only 4 instances per function slice.
uint8_t iSNSServer_bits[HM_BIT_FIELD_BYTES(ISNSSERVER_MAX_INSTANCES, kFunctionBuckets)];

// Binds the group name, description, instance limit, occupancy bytes and row table. HM_ROW_COUNT
// reads the row array itself, so adding or removing a row needs no count edit.
const hm_group_type iSCSIPhysicalHBA_type = {
    "iSCSIPhysicalHBA", "One iSCSI PCI function of the adapter.", ISCSIPHYSICALHBA_MAX_INSTANCES, 0, nullptr,
    iSCSIPhysicalHBA_bits, sizeof iSCSIPhysicalHBA_bits, iSCSIPhysicalHBA_rows,
    HM_ROW_COUNT(iSCSIPhysicalHBA_rows)};

// Route entry record; its limit and occupancy array both derive from
// ROUTETABLEENTRY_MAX_INSTANCES, so raising that constant resizes both.
const hm_group_type RouteTableEntry_type = {
    "RouteTableEntry", "One route of the function's firmware route table.", ROUTETABLEENTRY_MAX_INSTANCES, 0,
    nullptr, RouteTableEntry_bits, sizeof RouteTableEntry_bits, RouteTableEntry_rows,
    HM_ROW_COUNT(RouteTableEntry_rows)};

// ARP entry record, built the same way from ARPTABLEENTRY_MAX_INSTANCES.
const hm_group_type ARPTableEntry_type = {
    "ARPTableEntry", "One entry of the function's firmware ARP table.", ARPTABLEENTRY_MAX_INSTANCES, 0, nullptr,
    ARPTableEntry_bits, sizeof ARPTableEntry_bits, ARPTableEntry_rows, HM_ROW_COUNT(ARPTableEntry_rows)};

// iSNS server record, built the same way from ISNSSERVER_MAX_INSTANCES.
const hm_group_type iSNSServer_type = {
    "iSNSServer", "One iSNS server known to the function.", ISNSSERVER_MAX_INSTANCES, 0, nullptr, iSNSServer_bits,
    sizeof iSNSServer_bits, iSNSServer_rows, HM_ROW_COUNT(iSNSServer_rows)};

} // namespace

// Forwards all four arguments unchanged together with the static type record. The params array
// parameter decays to a pointer to rows of VEXO_VALUE_SIZE chars, so no copy is made here.
node *initialize_iSCSIPhysicalHBA(node *parent_node, node *context, node *action,
                                  char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&iSCSIPhysicalHBA_type, parent_node, context, action, params);
}

// Differs from the other builders only in the type record it passes, here the route entry one.
node *initialize_RouteTableEntry(node *parent_node, node *context, node *action,
                                 char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&RouteTableEntry_type, parent_node, context, action, params);
}

// Same forwarding, with the ARP entry record.
node *initialize_ARPTableEntry(node *parent_node, node *context, node *action,
                               char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&ARPTableEntry_type, parent_node, context, action, params);
}

// Same forwarding, with the iSNS server record.
node *initialize_iSNSServer(node *parent_node, node *context, node *action,
                            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    return hm_build_group(&iSNSServer_type, parent_node, context, action, params);
}
