// The TCP/IP configuration of an iSCSI function through the client layer:
// its addresses, VLAN, DHCP and IPv6 settings, its ARP and route tables, and
// ping.
//
// Each operation finds its groups, properties and actions by name below the
// tag it is given; a missing one ends it with 114. Actions run without
// pass-through, so a failed one answers 64 (busy) or 114. A request the
// operation refuses (4 for an address that is not new, 21 for a value
// outside its set) is refused before anything is sent. A failing step ends
// the operation; what earlier steps changed stays.
#ifndef HLVD_MAL_MAL_TCPIP_OPS_H
#define HLVD_MAL_MAL_TCPIP_OPS_H

#include <cstdint>

#include "flash/rm_status.h"
#include "mal/mal_network_readers.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/hm_types.h"

// The TCP/IP record and the ARP and route entries are the network readers'.
// As a change request, an address that is not new (all 0xFF, and for the
// gateways also all zero) is left alone; -1 in VLANId, Priority and
// DHCPEnabled keeps the current value, and IPv6Enabled 0 leaves IPv6 alone.

extern "C" {

// 0 when something was changed, 215 when the request changed nothing; 21
// for a DHCP value outside 1, 0, -1 or a gateway outside the address's
// subnet; 121 when the firmware reports a DHCP error; 64 or 114.
RM_STATUS MAL_SetTcpIpConfig(node_tag_t iscsi, const MAL_TcpIpProperties *request);
// 4 unless both addresses are new.
RM_STATUS MAL_AddArpTableEntry(node_tag_t iscsi, const MAL_ArpTableEntry *entry);
// 21 when no ARP entry has the tag.
RM_STATUS MAL_DeleteArpTableEntry(node_tag_t iscsi, node_tag_t entry);
// 4 unless destination and gateway are new.
RM_STATUS MAL_AddRouteTableEntry(node_tag_t iscsi, const MAL_RouteTableEntry *entry);
RM_STATUS MAL_DeleteRouteTableEntry(node_tag_t iscsi, node_tag_t entry);
// Not offered: always 2.
RM_STATUS MAL_RefreshArpTable(void);
RM_STATUS MAL_RefreshRouteTable(void);
// 4 unless the address is new.
RM_STATUS MAL_Ping(node_tag_t iscsi, const uint8_t address[4]);
RM_STATUS MAL_PingIPv6(node_tag_t iscsi, const uint8_t address[16]);

} // extern "C"

#endif
