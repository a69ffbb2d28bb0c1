// The client layer's readers of the network side of an iSCSI function (TCP/IP
// and IPv6 settings, ARP and route tables) and of the link states of ports
// and functions. Records are zero-filled by the caller; results are
// RM_STATUS codes (0, 64 busy, 114 a missing group or failed read, and the
// codes each reader names).
#ifndef HLVD_MAL_MAL_NETWORK_READERS_H
#define HLVD_MAL_MAL_NETWORK_READERS_H

#include <cstdint>

#include "flash/rm_status.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/hm_types.h"

// Entries of the caller arrays.
#define MAL_ARP_TABLE_ENTRIES 64
#define MAL_ROUTE_TABLE_ENTRIES 64

struct MAL_TcpIpProperties {
    uint8_t InitiatorIPAddress[4];
    uint8_t InitiatorSubnetMask[4];
    uint8_t DefaultGateway[4];
    MAL_IPv6Address InitiatorLinkLocalAddress;
    MAL_IPv6Address InitiatorRoutableAddress1;
    MAL_IPv6Address InitiatorRoutableAddress2;
    MAL_IPv6Address DefaultIPv6Gateway;
    int32_t IPv6Enabled;    // 1 or 0
    int32_t IPv6AutoAssign; // 1 or 0
    int32_t VLANEnabled;    // Bool
    int32_t VLANId;
    int32_t Priority;
    int32_t DHCPEnabled;    // Bool
};
static_assert(sizeof(MAL_TcpIpProperties) == 356, "TCP/IP record");

struct MAL_ArpTableEntry {
    uint8_t IPAddress[4];
    uint8_t MACAddress[6];
    uint32_t Tag; // of the ARPTableEntry<n> group
};
static_assert(sizeof(MAL_ArpTableEntry) == 16, "ARP entry record");

struct MAL_RouteTableEntry {
    uint8_t Destination[4];
    uint8_t SubnetMask[4];
    uint8_t Gateway[4];
    uint32_t Tag; // of the RouteTableEntry<n> group
};
static_assert(sizeof(MAL_RouteTableEntry) == 16, "route entry record");

extern "C" {

RM_STATUS MAL_GetGroup_Network(node_tag_t iscsi, MAL_TcpIpProperties *rec);
RM_STATUS MAL_GetTcpIpConfig(node_tag_t iscsi, MAL_TcpIpProperties *rec);
// `entries` holds 64 entries; at most 64 are read, *count the entries read.
RM_STATUS MAL_GetArpTable(node_tag_t iscsi, int *count, MAL_ArpTableEntry *entries);
RM_STATUS MAL_GetRouteTable(node_tag_t iscsi, int *count, MAL_RouteTableEntry *entries);
// `text` holds 256 characters; *state 0 disabled, 1 enabled, 2 not given.
RM_STATUS MAL_GetPhysicalLinkStatus(node_tag_t port, char *text, int32_t *state);
// `text` holds 256 characters; "n/a" when the read failed.
RM_STATUS MAL_GetLogicalLinkStatus(node_tag_t nic, char *text);
RM_STATUS MAL_GetiSCSILogicalLinkStatus(node_tag_t iscsi, char *text);

} // extern "C"

#endif
