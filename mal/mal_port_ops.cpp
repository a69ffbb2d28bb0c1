/*
 * Carries out adapter and port operations by finding named groups and actions below a tag with
 * find. It then either reads properties in batches through the typed readers (string, int, MAC) or
 * fills a MAL_ActionParams block and runs an action. When a run fails, last_code() is read
 * straight after it and mapped to an RM_STATUS answer, so no other library call may come between
 * the failed call and that read. The SR-IOV functions share one pattern: list the valid
 * NICLogicalHBA instance numbers, build each child's name from its number, find the child and read
 * its MAC. Texts and counts from the tree are copied into the caller's fixed-size records and
 * bounded by their arrays.
 */
#include "mal/mal_port_ops.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "flash/image_record.h"
#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::clear;
using mal_ops::find;
using mal_ops::last_code;
using mal_ops::leave_out;
using mal_ops::put_text;
using mal_ops::run;
using mal_ops::run_texts;
using mal_ops::write_text;

namespace
{

// Every text put into a caller's record passes through here with that field's own width, so a long
// value from the tree cannot be written past the field.
void copy_text(char *field, size_t width, const char *text)
{
    copyBoundedText(field, width, text);
}

RM_STATUS read_mac(node_tag_t group, uint8_t mac[6])
{
    // A one-entry table for the MAC reader; its width is left 0, as for the other fixed-size
    // readers (int, hex, bool) used in these files.
    MAL_PropertyDesc table[] = {{"MACAddress", mac, 0}};
    return MAL_GetMacAddrProperties(group, 1, table);
}

} // namespace

// Reads the three texts of the adapter's Personality group in one batch, then splits
// AvailablePersonalities on '/'. For example, "NIC/iSCSI/FCoE" gives AvailableCount 3 with entries
// "NIC", "iSCSI" and "FCoE". strtok_r skips empty pieces, so "NIC//FCoE" gives 2. Names past
// MAL_MAX_PERSONALITIES are dropped.
RM_STATUS MAL_GetAdapterPersonalityInfo(node_tag_t adapter, MAL_PersonalityInfo *info)
{
    if (!info)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group = 0;
    RM_STATUS st = find(adapter, "Personality", MAL_NODE_GROUP, &group);
    if (st != RM_STATUS_OK)
        return st;
    char current[MAL_VALUE_SIZE] = "";
    char available[MAL_VALUE_SIZE] = "";
    char configured[MAL_VALUE_SIZE] = "";
    MAL_PropertyDesc table[] = {{"CurrentPersonality", current, MAL_VALUE_SIZE},
                                {"AvailablePersonalities", available, MAL_VALUE_SIZE},
                                {"ConfiguredPersonality", configured, MAL_VALUE_SIZE}};
    // The batch only reports that it failed; the library's last code decides whether one of the
    // two personality-specific answers is given.
    if (MAL_GetStringProperties(group, 3, table) != RM_STATUS_OK) {
        switch (last_code()) {
        case VEXO_STATUS_GET_AVAIL_PERSONALITIES_FAILED:
            return RM_STATUS_ERROR_GET_AVAILABLE_PERSONALITIES;
        case VEXO_STATUS_GET_CONF_PERSONALITY_FAILED:
            return RM_STATUS_ERROR_GET_CONFIGURED_PERSONALITY;
        default:
            return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
        }
    }
    // Nothing is written to `info` before this point, so a failed read leaves the caller's record
    // as it was.
    copy_text(info->CurrentPersonality, sizeof info->CurrentPersonality, current);
    copy_text(info->ConfiguredPersonality, sizeof info->ConfiguredPersonality, configured);
    int count = 0;
    // strtok_r changes only the local `available` copy; `save` holds its place between calls.
    char *save = nullptr;
    for (char *name = strtok_r(available, "/", &save); name && count < MAL_MAX_PERSONALITIES;
         name = strtok_r(nullptr, "/", &save))
        copy_text(info->AvailablePersonalities[count++], MAL_PERSONALITY_NAME_SIZE, name);
    info->AvailableCount = count;
    return RM_STATUS_OK;
}

// Finds the Personality group and its SetPersonality action, then passes the name as the first
// action parameter.
RM_STATUS MAL_ChangeAdapterPersonality(node_tag_t adapter, const char *personality)
{
    if (!personality)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group = 0;
    node_tag_t action = 0;
    RM_STATUS st = find(adapter, "Personality", MAL_NODE_GROUP, &group);
    if (st == RM_STATUS_OK)
        st = find(group, "SetPersonality", MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    MAL_ActionParams params;
    clear(params);
    put_text(params, 0, personality);
    // A failed run whose last code still reads VEXO_STATUS_SUCCESS is counted as success by the
    // switch below.
    if (run(group, action, params, 0) == RM_STATUS_OK)
        return RM_STATUS_OK;
    switch (last_code()) {
    case VEXO_STATUS_SUCCESS:
        return RM_STATUS_OK;
    case VEXO_STATUS_INVALID_VALUE:
    case VEXO_STATUS_PERSONALITY_NOT_SUPPORTED:
        return RM_STATUS_ERROR_PERSONALITY_NOT_SUPPORTED;
    default:
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    }
}

// Lists the LinkConfig members first, then reads the active and configured ids, then each member's
// id and description. Entries with id 0 are still filled, so Configs holds `listed` entries while
// ConfigCount may be smaller. For example, ids 1, 0 and 2 give ConfigCount 2, with Configs[1]
// holding id 0.
RM_STATUS MAL_GetPortLinkReconfigInfo(node_tag_t adapter, MAL_LinkReconfigInfo *info)
{
    if (!info)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group = 0;
    RM_STATUS st = find(adapter, "LinkReconfiguration", MAL_NODE_GROUP, &group);
    if (st != RM_STATUS_OK)
        return st;
    node_tag_t tags[MAL_MAX_LINK_CONFIGS];
    int listed = 0;
    // Looked up before the reads: the caller's array bounds what is used.
    if ((st = mal_ops::member_tags(group, "LinkConfig", MAL_MAX_LINK_CONFIGS, tags, &listed)) != RM_STATUS_OK)
        return st;
    MAL_PropertyDesc ids[] = {{"ActiveLinkConfigID", &info->ActiveLinkConfigID, 0},
                              {"ConfiguredLinkConfigID", &info->ConfiguredLinkConfigID, 0}};
    if ((st = MAL_GetIntProperties(group, 2, ids)) != RM_STATUS_OK)
        return st;
    // Reset here because the loop only increments it; a failure partway through leaves the count
    // of the entries read so far.
    info->ConfigCount = 0;
    for (int i = 0; i < listed; ++i) {
        MAL_LinkConfigEntry &e = info->Configs[i];
        MAL_PropertyDesc id[] = {{"linkConfigID", &e.LinkConfigID, 0}};
        if ((st = MAL_GetIntProperties(tags[i], 1, id)) != RM_STATUS_OK)
            return st;
        if (e.LinkConfigID != 0)
            info->ConfigCount++;
        MAL_PropertyDesc desc[] = {{"LinkConfigDescription", e.LinkConfigDescription, sizeof e.LinkConfigDescription}};
        if ((st = MAL_GetStringProperties(tags[i], 1, desc)) != RM_STATUS_OK)
            return st;
    }
    return RM_STATUS_OK;
}

// `factory` picks which action runs. Only SetLinkConfigID gets a parameter: config_id 3 becomes
// the text "3", and the factory action gets the block just as clear leaves it. The run's result is
// cast and returned unmapped.
RM_STATUS MAL_SetPortLinkReConfigInfo(node_tag_t adapter, int32_t config_id, int32_t factory)
{
    node_tag_t group = 0;
    node_tag_t action = 0;
    RM_STATUS st = find(adapter, "LinkReconfiguration", MAL_NODE_GROUP, &group);
    if (st == RM_STATUS_OK)
        st = find(group, factory ? "SetLinkConfigFactoryDefaults" : "SetLinkConfigID", MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    MAL_ActionParams params;
    clear(params);
    if (!factory)
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%d", config_id);
    return static_cast<RM_STATUS>(run(group, action, params, 0));
}

// PortState values other than 0 and 1 leave the state alone. A failed state write stops before the
// beacon is touched.
RM_STATUS MAL_SetPortPhysicalProperties(node_tag_t port, const MAL_PortPhysicalSettings *s)
{
    if (!s)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    RM_STATUS st = RM_STATUS_OK;
    if (s->PortState == 1 || s->PortState == 0)
        st = write_text(port, "PortState", s->PortState == 1 ? "Enabled" : "Disabled");
    if (st != RM_STATUS_OK)
        return st;
    if (s->Beacon == 1) {
        node_tag_t action = 0;
        // The action is looked up first so that a port without Beacon answers find's code instead
        // of the beacon mapping below.
        if ((st = find(port, "Beacon", MAL_NODE_ACTION, &action)) != RM_STATUS_OK)
            return st;
        if (run_texts(port, "Beacon", {"60", "0", "Enabled"}, 0) != RM_STATUS_OK)
            return last_code() == VEXO_STATUS_BEACON_OPERATION_ALREADY_ACTIVE ? RM_STATUS_ERROR_BEACON_ACTIVE
                                                                              : RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    } else if (s->Beacon == 0) {
        // Stopping returns the run's own result unmapped. Any Beacon value other than 1 or 0 sends
        // nothing.
        return static_cast<RM_STATUS>(run_texts(port, "Beacon", {"0", "0", "Disabled"}, 0));
    }
    return RM_STATUS_OK;
}

// Reads the three speed texts into the record and the mode into a local. An "n/a" configured
// speed, in any case, returns before Mode and DACCableLength are touched. A mode text not among
// the three leaves Mode as the caller had it. The cable-length read gives the final answer.
RM_STATUS MAL_GetPhyPortSpeedSettings(node_tag_t port, MAL_PhyPortSpeedSettings *s)
{
    if (!s)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char mode[MAL_VALUE_SIZE] = "";
    MAL_PropertyDesc texts[] = {{"ANSpeedsSupported", s->ANSpeedsSupported, sizeof s->ANSpeedsSupported},
                                {"ForceSpeedsSupported", s->ForceSpeedsSupported, sizeof s->ForceSpeedsSupported},
                                {"ConfiguredSpeed", s->ConfiguredSpeed, sizeof s->ConfiguredSpeed},
                                {"Mode", mode, sizeof mode}};
    RM_STATUS st = MAL_GetStringProperties(port, 4, texts);
    if (st != RM_STATUS_OK)
        return st;
    if (strcasecmp(s->ConfiguredSpeed, "n/a") == 0)
        return RM_STATUS_ERROR_NOT_AVAILABLE;
    if (strcasecmp(mode, "default") == 0)
        s->Mode = MAL_SPEED_MODE_DEFAULT;
    else if (strcasecmp(mode, "auto-negotiate") == 0)
        s->Mode = MAL_SPEED_MODE_AUTO;
    else if (strcasecmp(mode, "force") == 0)
        s->Mode = MAL_SPEED_MODE_FORCE;
    MAL_PropertyDesc cable[] = {{"DACCableLength", &s->DACCableLength, 0}};
    return MAL_GetIntProperties(port, 1, cable);
}

RM_STATUS MAL_SetPhyPortSpeedSettings(node_tag_t port, const char *speed, int32_t mode, int32_t cable_length)
{
    // Worked out before anything else, but checked only after the action lookup, so a port lacking
    // SetPortSpeed answers find's code even when the mode is bad.
    const char *mode_text = mode == MAL_SPEED_MODE_AUTO    ? "Auto-Negotiate"
                            : mode == MAL_SPEED_MODE_FORCE ? "Force"
                            : mode == MAL_SPEED_MODE_DEFAULT ? "Default"
                                                             : nullptr;
    node_tag_t action = 0;
    RM_STATUS st = find(port, "SetPortSpeed", MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    if (!mode_text)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    MAL_ActionParams params;
    clear(params);
    // Parameters 0 and 2 are marked left out; they are replaced only when a speed text or a
    // non-negative length is given. For example, speed "10G", mode FORCE and length -1 send "10G",
    // "Force" and a left-out third parameter.
    leave_out(params, 0);
    leave_out(params, 2);
    if (speed && speed[0])
        put_text(params, 0, speed);
    put_text(params, 1, mode_text);
    if (cable_length >= 0)
        std::snprintf(params[2], VEXO_VALUE_SIZE, "%d", cable_length);
    int32_t result = run(port, action, params, 0);
    if (result == RM_STATUS_OK)
        return RM_STATUS_OK;
    VEXO_status_t code = last_code();
    // When the last code reads -1, the run's own result is answered without mapping.
    if (code == static_cast<VEXO_status_t>(-1))
        return static_cast<RM_STATUS>(result);
    switch (code) {
    case VEXO_STATUS_INVALID_VALUE:
    case VEXO_STATUS_VALUE_OUT_OF_RANGE:
    case VEXO_STATUS_SPEED_FORCE:
        return RM_STATUS_ERROR_SPEED_INVALID;
    case VEXO_STATUS_SET_LINK_SPEED_FAILED:
        return RM_STATUS_ERROR_SET_LINK_SPEED;
    case VEXO_STATUS_SPEED_DAC_CABLE:
        return RM_STATUS_ERROR_SPEED_DAC_CABLE;
    case VEXO_STATUS_SPEED_REQURIED:
        return RM_STATUS_ERROR_SPEED_REQUIRED;
    case VEXO_STATUS_SETSPEED_NOT_SUPPORTED_ON_AW2:
    case VEXO_STATUS_SET_PORTSPEED_NOT_SUPPORTED:
        return RM_STATUS_ERROR_SPEED_NOT_SUPPORTED;
    // A speed that is already set counts as success.
    case VEXO_STATUS_SPEED_ALREADY_CONFIGURED:
        return RM_STATUS_OK;
    case VEXO_STATUS_1GBSPEED_NOT_SUPPORTED:
        return RM_STATUS_ERROR_1G_SPEED_NOT_SUPPORTED;
    default:
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    }
}

// Refreshes the NIC's group, then lists its valid NICLogicalHBA instances; `count` goes in as the
// local array's capacity and comes back as the number found.
RM_STATUS MAL_EnumNIC_SRIOV_VFs(node_tag_t nic, MAL_SRIOV_VFList *list)
{
    if (!list)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    RM_STATUS st = MAL_refresh_group(nic);
    if (st != RM_STATUS_OK)
        return st;
    int instances[MAL_MAX_TAGS];
    int count = MAL_MAX_TAGS;
    if ((st = MAL_get_valid_instances(nic, "NICLogicalHBA", instances, &count)) != RM_STATUS_OK) {
        list->count = 0;
        return st;
    }
    // The capacity is checked before anything is written. For example, capacity 2 with 3 instances
    // sets count to 3 and answers buffer too small.
    if (list->count < static_cast<uint32_t>(count)) {
        list->count = static_cast<uint32_t>(count);
        return RM_STATUS_ERROR_BUFFER_TOO_SMALL;
    }
    // The addresses follow the count packed; the array is as long as the
    // caller's capacity, not as the declared one.
    uint8_t *macs = reinterpret_cast<uint8_t *>(list) + offsetof(MAL_SRIOV_VFList, MACAddresses);
    for (int i = 0; i < count; ++i) {
        char name[MAL_INSTANCE_NAME_SIZE];
        // Instance numbers need not be consecutive: instance 4 gives "NICLogicalHBA4".
        std::snprintf(name, sizeof name, "NICLogicalHBA%d", instances[i]);
        node_tag_t vf = 0;
        uint8_t mac[6] = {};
        st = find(nic, name, MAL_NODE_GROUP, &vf);
        if (st == RM_STATUS_OK)
            st = read_mac(vf, mac);
        // Any failure sets count to 0, so the caller never sees a partly filled list as valid.
        if (st != RM_STATUS_OK) {
            list->count = 0;
            return st;
        }
        std::memcpy(macs + 6 * i, mac, 6);
    }
    // Set only after every address has been written.
    list->count = static_cast<uint32_t>(count);
    return RM_STATUS_OK;
}

// *tag is cleared first, so a failed search leaves 0. A child that cannot be found or read is
// skipped rather than ending the search, and the first one whose MAC matches all 6 bytes is
// answered.
RM_STATUS MAL_GetNICLogicalHbaTag(node_tag_t nic, const uint8_t mac[6], node_tag_t *tag)
{
    if (!mac || !tag)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    *tag = 0;
    int instances[MAL_MAX_TAGS];
    int count = MAL_MAX_TAGS;
    RM_STATUS st = MAL_get_valid_instances(nic, "NICLogicalHBA", instances, &count);
    if (st != RM_STATUS_OK)
        return st;
    for (int i = 0; i < count; ++i) {
        char name[MAL_INSTANCE_NAME_SIZE];
        std::snprintf(name, sizeof name, "NICLogicalHBA%d", instances[i]);
        node_tag_t vf = 0;
        uint8_t found[6] = {};
        if (find(nic, name, MAL_NODE_GROUP, &vf) == RM_STATUS_OK && read_mac(vf, found) == RM_STATUS_OK &&
            std::memcmp(found, mac, 6) == 0) {
            *tag = vf;
            return RM_STATUS_OK;
        }
    }
    return MAL_STATUS_NO_MATCHING_VF;
}

// Looks up the virtual function by MAC after a refresh. A failed link-status read gives "Unknown"
// and is not an error. A failed numbers read sets VLANID -1 and TxRate 0, and its status is still
// returned, so the record is filled even when the answer is nonzero.
RM_STATUS MAL_GetNIC_SRIOV_VFProps(node_tag_t nic, const uint8_t mac[6], MAL_SRIOV_VFProps *props)
{
    if (!props)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    RM_STATUS st = MAL_refresh_group(nic);
    if (st != RM_STATUS_OK)
        return st;
    node_tag_t vf = 0;
    if ((st = MAL_GetNICLogicalHbaTag(nic, mac, &vf)) != RM_STATUS_OK)
        return st;
    MAL_PropertyDesc link[] = {{"LinkStatus", props->LinkStatus, sizeof props->LinkStatus}};
    if (MAL_GetStringProperties(vf, 1, link) != RM_STATUS_OK)
        copy_text(props->LinkStatus, sizeof props->LinkStatus, "Unknown");
    MAL_PropertyDesc numbers[] = {{"VLANID", &props->VLANID, 0}, {"TxRate", &props->TxRate, 0}};
    st = MAL_GetIntProperties(vf, 2, numbers);
    if (st != RM_STATUS_OK) {
        props->VLANID = -1;
        props->TxRate = 0;
    }
    props->reserved1 = 0;
    props->reserved2 = 0;
    props->reserved3 = 0;
    return st;
}

// Always answers not supported.
RM_STATUS MAL_SetNIC_SRIOV_VFProps(node_tag_t, const uint8_t *, const MAL_SRIOV_VFProps *)
{
    return RM_STATUS_ERROR_NOT_SUPPORTED;
}

RM_STATUS MAL_EraseConfig(node_tag_t group, const char *action_name, uint8_t value)
{
    if (!action_name)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t action = 0;
    // A missing action is answered as a library failure, not with find's own code.
    if (find(group, action_name, MAL_NODE_ACTION, &action) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    MAL_ActionParams params;
    clear(params);
    // Only the first byte of the first parameter is set; the rest of the block stays as clear left
    // it.
    params[0][0] = static_cast<char>(value);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    int32_t result = mal_ops::run_with_status(group, action, params, &code);
    // Checked before the result, so a run that fails while reporting that a reboot is required
    // still answers RM_STATUS_REBOOT_REQUIRED.
    if (code == VEXO_STATUS_REBOOT_REQUIRED)
        return RM_STATUS_REBOOT_REQUIRED;
    return result == RM_STATUS_OK ? RM_STATUS_OK : RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
}
