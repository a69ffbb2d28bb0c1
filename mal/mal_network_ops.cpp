/*
 * Client operations that change a NIC function's network boot, VLAN, MAC address, SR-IOV and VEPA
 * settings, a port's transmit throttle and the VNTag state and provisioning. Settings go in one of
 * two ways. Some are written as property texts through write_text. Others are run as named actions
 * with a parameter block through run_traced or run_traced_in. MAL_SetVNTagState reads the state
 * through MAL_GetVNTagState before writing, so it can report whether the value changed.
 */
#include "mal/mal_network_ops.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::find;
using mal_ops::put_text;
using mal_ops::run_traced;
using mal_ops::run_traced_in;
using mal_ops::write_text;

namespace
{

RM_STATUS write_state(node_tag_t group, const char *name, int32_t state)
{
    // A state of -1 skips the write and makes no lookup at all. Only 1 writes "Enabled"; 0 writes
    // "Disabled".
    if (state == -1)
        return RM_STATUS_OK;
    return write_text(group, name, state == 1 ? "Enabled" : "Disabled");
}

RM_STATUS write_mac(node_tag_t group, const char *name, const uint8_t mac[6])
{
    // "aa-bb-cc-dd-ee-ff" is 17 characters plus the terminator.
    char text[18];
    mal_ops::mac_text(mac, text);
    return write_text(group, name, text);
}

} // namespace

RM_STATUS MAL_SetNetbootParams(node_tag_t nic, const char *method, int enable)
{
    MAL_ActionParams params;
    // Zeroing the block leaves every slot the action does not use empty.
    std::memset(params, 0, sizeof params);
    put_text(params, 0, enable ? "Enabled" : "Disabled");
    // A null method puts the single byte 0xFF in slot 1 instead of a text. Slot 0 still carries
    // the enable state.
    if (method)
        put_text(params, 1, method);
    else
        params[1][0] = static_cast<char>(0xFF);
    return run_traced_in(nic, "NetworkBootConfiguration", "SetNetworkBoot", params);
}

RM_STATUS MAL_SetVLANProps(node_tag_t nic, uint32_t vlan_id, uint32_t priority)
{
    MAL_ActionParams params;
    std::memset(params, 0, sizeof params);
    // The IDs travel as unsigned decimal text, so 4095 becomes "4095".
    std::snprintf(params[0], VEXO_VALUE_SIZE, "%u", vlan_id);
    std::snprintf(params[1], VEXO_VALUE_SIZE, "%u", priority);
    return run_traced_in(nic, "NetworkBootConfiguration", "ConfigureVLAN", params);
}

RM_STATUS MAL_SetVolatileMACAddress(node_tag_t nic, const uint8_t mac[6])
{
    if (!mac)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The address is checked before any lookup, so a rejected address never reaches the node tree.
    if (!isNewMacAddress(mac))
        return RM_STATUS_ERROR_INVALID_MAC_ADDRESS;
    node_tag_t group;
    // The volatile address lives in the NetworkBootConfiguration child group, while the permanent
    // one is a property of the NIC node itself.
    RM_STATUS r = find(nic, "NetworkBootConfiguration", MAL_NODE_GROUP, &group);
    if (r != RM_STATUS_OK)
        return r;
    return write_mac(group, "VolatileMACAddress", mac);
}

RM_STATUS MAL_SetNonVolatileMACAddress(node_tag_t nic, const uint8_t mac[6])
{
    if (!mac)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    if (!isNewMacAddress(mac))
        return RM_STATUS_ERROR_INVALID_MAC_ADDRESS;
    return write_mac(nic, "PermanentMacAddress", mac);
}

RM_STATUS MAL_GetTxThrottle(node_tag_t port, int32_t *value)
{
    if (!value)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The entry's size is sizeof(int32_t), 4 bytes, read into the caller's value.
    const MAL_PropertyDesc t[] = {{"TxThrottle", value, sizeof *value}};
    return MAL_GetIntProperties(port, 1, t);
}

RM_STATUS MAL_SetTxThrottle(node_tag_t port, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return write_text(port, "TxThrottle", text);
}

RM_STATUS MAL_GetVNTagState(node_tag_t group, int32_t *enabled)
{
    if (!enabled)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The comparison ignores case, so "ENABLED" gives 1. Any other text, such as "Disabled" or
    // "N/A", gives 0.
    char text[MAL_VALUE_SIZE] = "";
    const MAL_PropertyDesc t[] = {{"VNTagState", text, sizeof text}};
    if (MAL_GetStringProperties(group, 1, t) != RM_STATUS_OK)
        return RM_STATUS_ERROR_NOT_AVAILABLE;
    *enabled = strcasecmp(text, "enabled") == 0 ? 1 : 0;
    return RM_STATUS_OK;
}

RM_STATUS MAL_SetVNTagState(node_tag_t group, int32_t enable)
{
    // The read comes first; if it fails, nothing is written and the read's status is returned.
    int32_t before = 0;
    RM_STATUS r = MAL_GetVNTagState(group, &before);
    if (r != RM_STATUS_OK)
        return r;
    if ((r = write_text(group, "VNTagState", enable ? "Enabled" : "Disabled")) != RM_STATUS_OK)
        return r;
    // Any nonzero enable counts as 1. For example, before 0 and enable 5 gives 1 != 0, so the
    // answer is reboot-required.
    return before != (enable ? 1 : 0) ? RM_STATUS_REBOOT_REQUIRED : RM_STATUS_OK;
}

RM_STATUS MAL_VNTagConfigProvisionInfo(node_tag_t group, int32_t function, const char *text)
{
    int instances[MAL_MAX_TAGS];
    // count enters as the array's capacity and comes back as the number of instances listed. It is
    // clamped in case the library reports more.
    int count = MAL_MAX_TAGS;
    if (MAL_get_valid_instances(group, "VNTagProfile", instances, &count) != RM_STATUS_OK || count <= 0)
        return RM_STATUS_ERROR_NOT_AVAILABLE;
    if (count > MAL_MAX_TAGS)
        count = MAL_MAX_TAGS;
    for (int i = 0; i < count; ++i) {
        char name[MAL_INSTANCE_NAME_SIZE];
        std::snprintf(name, sizeof name, "VNTagProfile%d", instances[i]);
        node_tag_t profile;
        // A profile that cannot be found, or whose FunctionNumber cannot be read or differs, is
        // skipped.
        if (find(group, name, MAL_NODE_GROUP, &profile) != RM_STATUS_OK)
            continue;
        int32_t number = 0;
        if (mal_ops::read_int(profile, "FunctionNumber", &number) != RM_STATUS_OK || number != function)
            continue;
        MAL_ActionParams params;
        std::memset(params, 0, sizeof params);
        put_text(params, 0, text);
        // The first matching profile gets the action and its result is returned; later profiles
        // with the same number are not tried.
        return run_traced(profile, "ConfigureProvisionInfo", params);
    }
    // Profiles exist but none matched `function`.
    return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
}

RM_STATUS MAL_SetNicPhysicalProperties(node_tag_t nic, const MAL_NicPhysicalSettings *s)
{
    if (!s)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Both states are checked first, so a bad VEPA value leaves SR-IOV alone.
    for (int32_t state : {s->SRIOVState, s->VEPAState})
        if (state != -1 && state != 0 && state != 1)
            return RM_STATUS_ERROR_INVALID_VALUE;
    RM_STATUS r = write_state(nic, "SRIOVState", s->SRIOVState);
    if (r == RM_STATUS_OK)
        r = write_state(nic, "VEPAState", s->VEPAState);
    // An address that isNewMacAddress refuses is not an error here. The states' result is returned
    // and no MAC is written.
    if (r != RM_STATUS_OK || !isNewMacAddress(s->MacAddress))
        return r;
    return write_mac(nic, "MacAddress", s->MacAddress);
}
