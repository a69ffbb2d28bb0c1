// Client operations on a NIC function's network boot settings, MAC
// addresses and SR-IOV and VEPA states, a port's transmit throttle, and the
// VNTag state and provisioning. Each addresses its group by name and answers
// RM_STATUS codes: 0, 64 busy, 114 a missing node or a failed call, and the
// codes each operation names.
#ifndef HLVD_MAL_MAL_NETWORK_OPS_H
#define HLVD_MAL_MAL_NETWORK_OPS_H

#include <cstdint>

#include "flash/rm_status.h"
#include "mgmt/vexo/core/hm_types.h"

struct MAL_NicPhysicalSettings {
    uint32_t reserved;         // not read
    uint32_t MaxBitsPerSecond; // not written
    uint8_t MacAddress[6];     // written when new
    int32_t SRIOVState;        // 1 enable, 0 disable, -1 leave
    int32_t VEPAState;         // likewise
};
static_assert(sizeof(MAL_NicPhysicalSettings) == 24, "NIC settings record");

extern "C" {

// Enables or disables network boot; a null `method` leaves it unchanged.
RM_STATUS MAL_SetNetbootParams(node_tag_t nic, const char *method, int enable);
RM_STATUS MAL_SetVLANProps(node_tag_t nic, uint32_t vlan_id, uint32_t priority);
// 106 for an all-zero or all-0xFF address, before anything is looked up.
RM_STATUS MAL_SetVolatileMACAddress(node_tag_t nic, const uint8_t mac[6]);
RM_STATUS MAL_SetNonVolatileMACAddress(node_tag_t nic, const uint8_t mac[6]);
RM_STATUS MAL_GetTxThrottle(node_tag_t port, int32_t *value);
RM_STATUS MAL_SetTxThrottle(node_tag_t port, int32_t value);
// 251 when the state cannot be read.
RM_STATUS MAL_GetVNTagState(node_tag_t group, int32_t *enabled);
// 247 when the write was accepted and the state changed.
RM_STATUS MAL_SetVNTagState(node_tag_t group, int32_t enable);
// 251 when the group has no profiles; 114 when none is for `function`.
RM_STATUS MAL_VNTagConfigProvisionInfo(node_tag_t group, int32_t function, const char *text);
// Both states are checked (1, 0 or -1, else 21) before anything is written;
// then SR-IOV, VEPA and a new MAC address are written in that order.
RM_STATUS MAL_SetNicPhysicalProperties(node_tag_t nic, const MAL_NicPhysicalSettings *settings);

} // extern "C"

#endif
