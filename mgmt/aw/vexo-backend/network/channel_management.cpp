/*
 * Reports an adapter's multichannel modes and changes its mode and a channel's bandwidth through
 * the profile configuration. SupportedMCTypes is built by vexo_mc_types_text from the capability
 * word. CurrentManagementType and ConfiguredManagementType come from the mc_type of port
 * descriptors in the active or the configured profile. ConfigureChannelManagement writes one port
 * descriptor carrying the chosen mode code and then rebuilds every port's Channel nodes.
 * ConfigureQoS copies the channel's function descriptor from the configured profile, sets its
 * bandwidth and writes it back. The details handler and ConfigureChannelManagement both read
 * SupportedMCTypes, so its value gates them.
 */
#include "mgmt/aw/vexo-backend/network/channel_management.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/network/multichannel.h"
#include "mgmt/aw/vexo-backend/network/port_discovery.h"
#include "mgmt/aw/vexo-backend/network/profile_config.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/validate.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace {

// Modes in the order the list names them.
const struct {
    // The capability bit and its display name. The array order fixes the order of the list text.
    uint32_t bit;
    const char *text;
} kModes[] = {
    {VEXO_CAP_VNIC2, "vNIC2"}, {VEXO_CAP_ZMR, "ZMR"},     {VEXO_CAP_NPAR, "NPAR"},   {VEXO_CAP_VNIC1, "vNIC1"},
    {VEXO_CAP_UFP, "UFP"},     {VEXO_CAP_HLZMR, "HLZMR"}, {VEXO_CAP_HLFLEX, "HLFlex"}, {VEXO_CAP_HLFLEXQBG, "HLFlexQBG"},
};

// The value goes into the property's cache first, and value is then filled from that cache.
VEXO_status_t answer(node *property, char *value, const char *text)
{
    SET_CACHE_PROP_VAL(property, "%s", text);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// Mode codes of a port descriptor's mc_type that ConfigureChannelManagement
// writes and the mode properties read back.
const uint8_t kMcDisabled = 1;
// Used in both directions: code to text when reading a port descriptor, and text to code when
// writing one.
const struct {
    uint8_t code;
    const char *text;
} kMcCodes[] = {{2, "ZMR"}, {4, "vNIC1"}, {5, "NPAR"}, {6, "UFP"}, {7, "vNIC2"}};
const uint8_t kMcHighest = 7;

// Text of a port descriptor's mc_type; null for a code above the known ones.
const char *mc_code_text(uint32_t code)
{
    // Codes above 7 give null, so the caller keeps the value already cached. Code 6 gives "UFP"
    // and code 9 gives null.
    if (code > kMcHighest)
        return nullptr;
    for (const auto &m : kMcCodes)
        if (m.code == code)
            return m.text;
    // Codes 0, 1 and 3 match no entry and give "N/A".
    return "N/A"; // 0, 1, 3: no multichannel mode
}

// Sets both mode properties of `group` and answers the asked one.
VEXO_status_t both_modes(node *group, node *property, char *value, const char *text)
{
    // Both properties are set whichever one was asked, so the two never disagree while
    // multichannel is absent.
    set_prop_val(group, "CurrentManagementType", "%s", text);
    set_prop_val(group, "ConfiguredManagementType", "%s", text);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// Rebuilds the channels of every port of the adapter.
int rebuild_all_channels(node *adapter)
{
    // Each port's Channel nodes are purged and then queried again. The first failure returns 1,
    // which leaves earlier ports rebuilt and later ones untouched.
    node *port = get_first_instance(adapter, "PortDiscoveryAndConfiguration");
    if (!port)
        return 1;
    for (; port && vexo_is_instance(port); port = port->u.grp->multi_instance->next_instance) {
        char number[VEXO_VALUE_SIZE] = "";
        if (internal_get_property(port, "PortNumber", number) != VEXO_STATUS_SUCCESS)
            return 1;
        node *cm = internal_get_node(port, "ChannelManagement", VEXO_NODE_GROUP);
        if (!cm || purge_nodes_within(cm, "Channel") != VEXO_STATUS_SUCCESS)
            return 1;
        // The PortNumber text is read as a decimal number.
        if (VEXO_get_multi_channels_info(std::atoi(number), port) != 0)
            return 1;
    }
    return 0;
}

} // namespace

// out must hold VEXO_VALUE_SIZE bytes; a longer list is cut off. Capabilities vNIC2, ZMR and NPAR
// give "vNIC2,NPAR", and no bits give "N/A".
void vexo_mc_types_text(uint32_t capabilities, char *out)
{
    std::string list;
    for (const auto &m : kModes) {
        if (!(capabilities & m.bit))
            continue;
        // vNIC2 includes ZMR.
        if (m.bit == VEXO_CAP_ZMR && (capabilities & VEXO_CAP_VNIC2))
            continue;
        if (!list.empty())
            list += ',';
        list += m.text;
    }
    std::snprintf(out, VEXO_VALUE_SIZE, "%s", list.empty() ? "N/A" : list.c_str());
}

VEXO_status_t handle_SupportedMCTypes(node *property, char *value, int)
{
    node *group = property ? property->parent : nullptr;
    node *adapter = group ? group->parent : nullptr;
    if (!adapter || property->node_type != VEXO_NODE_PROPERTY || !property->u.prop || !value)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get aw_type.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // Trelmont is not in this check, so it goes on to the firmware and capability queries.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW)
        return answer(property, value, "N/A");
    // The function node whose port, domain and PHBA port the firmware queries go through.
    node *carrier = target_function(adapter);
    if (!carrier) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get NIC/iSCSI nodes.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    int port = get_port_number(carrier);
    unsigned int domain = get_domain_id(carrier);
    unsigned int phba_port = get_phba_port_number(carrier);
    AW_FW_CFG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    // A failed firmware query is read as all zeros, so the no-multichannel bit is clear and the
    // capability query still runs.
    if (ioctl_get_fw_config(port, &cfg, domain, phba_port, adapter_driver(adapter)) != VEXO_STATUS_SUCCESS)
        std::memset(&cfg, 0, sizeof cfg); // read as no capability set
    // Checked before the VF test, so a VF on a function without multichannel still answers "N/A".
    if (cfg.function_caps & VEXO_FUNC_CAP_NO_MULTICHANNEL)
        return answer(property, value, "N/A");
    if (vexo_on_vf(adapter))
        return refuse_on_vf(value);
    IOCTL_COMMON_GET_CAPABILITY_PARAMS caps;
    std::memset(&caps, 0, sizeof caps);
    VEXO_status_t st = ioctl_get_capabilities(port, &caps, domain, phba_port, instance_number(adapter));
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_capabilities failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_GET_CAPABILITIES_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    char list[VEXO_VALUE_SIZE];
    // The first capability word is read little-endian.
    vexo_mc_types_text(le32_at(caps.data), list);
    return answer(property, value, list);
}

VEXO_status_t handle_ChannelManagement_details(node *property, char *value, int)
{
    node *group = property ? property->parent : nullptr;
    node *adapter = group ? group->parent : nullptr;
    if (!adapter || property->node_type != VEXO_NODE_PROPERTY || !property->u.prop || !property->node_name ||
        !value)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // Trelmont is included here, unlike in handle_SupportedMCTypes.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW || family == AW_TYPE_TRELMONT)
        return both_modes(group, property, value, "N/A");
    if (vexo_on_vf(adapter))
        return refuse_on_vf(value);
    char supported[VEXO_VALUE_SIZE] = "";
    // "N/A" in the group's SupportedMCTypes answers "N/A" for both modes without reading a
    // profile.
    if (internal_get_property(group, "SupportedMCTypes", supported) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (std::strcmp(supported, "N/A") == 0)
        return both_modes(group, property, value, "N/A");
    node *carrier = target_function(adapter);
    if (!carrier) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get NIC/iSCSI nodes.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    AW_FW_CFG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    if (ioctl_get_fw_config(get_port_number(carrier), &cfg, get_domain_id(carrier), get_phba_port_number(carrier),
                            adapter_driver(adapter)) != VEXO_STATUS_SUCCESS)
        std::memset(&cfg, 0, sizeof cfg); // read as no capability set
    if (cfg.function_caps & VEXO_FUNC_CAP_NO_MULTICHANNEL)
        return both_modes(group, property, value, "N/A");
    // Any name other than CurrentManagementType reads the configured profile.
    bool current = strcasecmp(property->node_name, "CurrentManagementType") == 0;
    GET_PROFILE_CONFIG_PARAMS *profile =
        VEXO_get_profile(adapter, current ? PROFILE_CONFIG_ACTIVE : PROFILE_CONFIG_CONFIGURED, 0, 0);
    if (!profile)
        return VEXO_STATUS_FAILURE;
    profile_walk w;
    profile_walk_start(&w, profile, VEXO_PROFILE_CONFIG_SIZE);
    // mc_type is bits 8-15 of word 4. A word 4 of 0x00000500 gives 5, which is "NPAR". With no
    // port descriptor, or only unknown codes, the answer is whatever the cache held before.
    for (const uint8_t *d = profile_walk_next(&w); d; d = profile_walk_next(&w)) {
        if (resc_desc_type(d) != RESC_DESC_PORT)
            continue;
        // The last port that reports wins.
        if (const char *text = mc_code_text((resc_desc_word(d, 4) >> 8) & 0xFF))
            SET_CACHE_PROP_VAL(property, "%s", text);
    }
    vexo_dfree(profile);
    if (w.malformed) {
        // A list cut short may have lost the port that decides.
        vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_ConfigureChannelManagement(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *adapter = context ? context->parent : nullptr;
    if (!adapter || !params)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW || family == AW_TYPE_TRELMONT) {
        vexo_set_fixed_status(VEXO_STATUS_MULTI_CHANNEL_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    // params[0] is the state and params[1] the mode. The mode is only looked at when the state is
    // "Enabled", without case.
    const char *state = params[0];
    const char *type = params[1];
    uint8_t code = kMcDisabled;
    if (strcasecmp(state, "Enabled") == 0) {
        if (type[0] == '\0') {
            vexo_set_fixed_status(VEXO_STATUS_CHANNEL_TYPE_REQURIED);
            return VEXO_STATUS_FAILURE;
        }
        char supported[VEXO_VALUE_SIZE] = "";
        if (internal_get_property(context, "SupportedMCTypes", supported) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        // A whole entry, case-sensitive: "ZMR" is not found inside "HLZMR".
        code = 0;
        // A mode that is supported but not in kMcCodes still leaves code 0 and is refused.
        // "HLFlex" is an example.
        if (vexo_internal_list_search(supported, type, 0))
            for (const auto &m : kMcCodes)
                if (strcasecmp(m.text, type) == 0)
                    code = m.code;
        if (code == 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s is not one of %s.\n", __func__, type, supported);
            vexo_set_fixed_status(VEXO_STATUS_MCTYPES_NOT_SUPPORTED);
            return VEXO_STATUS_FAILURE;
        }
    }
    node *carrier = target_function(adapter);
    if (!carrier) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get NIC/iSCSI nodes.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // Zeroed, so every field of the one descriptor other than the type, size and mode code is
    // written as 0.
    SET_PROFILE_CONFIG_PARAMS *req = static_cast<SET_PROFILE_CONFIG_PARAMS *>(vexo_dmalloc(sizeof *req));
    if (!req) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    std::memset(req, 0, sizeof *req);
    req->resource_descriptor_count = 1;
    SLI4_RESC_DESC_PORT *port = reinterpret_cast<SLI4_RESC_DESC_PORT *>(req->resources);
    // The type goes in bits 0-7 and the descriptor size in bits 8-15 of word0.
    port->word0 = RESC_DESC_PORT | static_cast<uint32_t>(RESC_DESC_SIZE) << 8;
    // The mode code goes in bits 8-15. Code 5 gives 0x00000500.
    port->link_word = static_cast<uint32_t>(code) << 8;
    // The request is freed before its result is looked at, so no path leaks it.
    int sent = profile_send_write(adapter, req, VEXO_SET_PROFILE_ONE_DESC_SIZE);
    vexo_dfree(req);
    if (sent != 0)
        return VEXO_STATUS_FAILURE;
    GET_RESET_NEEDED_PARAMS reset;
    std::memset(&reset, 0, sizeof reset);
    VEXO_status_t st = ioctl_get_reset_needed(get_port_number(carrier), &reset, get_domain_id(carrier),
                                              get_phba_port_number(carrier), instance_number(adapter));
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_reset_needed failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_GET_RESET_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    // A pending change only sets an informational status. The channels are still rebuilt, and
    // success can be returned.
    if (reset.response.change_status != 0)
        vexo_set_fixed_status(VEXO_STATUS_MULTI_CHANNEL_STATE_CHANGE);
    return rebuild_all_channels(adapter) == 0 ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}

VEXO_status_t do_ConfigureQoS(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // The path is channel, then ChannelManagement, port and adapter. The minimum and maximum are
    // params 0 and 1.
    node *cm = context ? context->parent : nullptr;
    node *port = cm ? cm->parent : nullptr;
    node *adapter = port ? port->parent : nullptr;
    int32_t min = 0, max = 0;
    if (!action || !params || !adapter || vexo_param_number(action, params, 0, &min) != VEXO_STATUS_SUCCESS ||
        vexo_param_number(action, params, 1, &max) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // The channel's own port, not the carrier's.
    unsigned int phba_port = get_phba_port_number(context);
    node *carrier = target_function(adapter);
    if (!carrier) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get NIC/iSCSI nodes.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    channel_modes modes;
    // Both modes are needed: the configured one to refuse the request, and both to decide the
    // immediate flag.
    if (channel_read_modes(adapter, port, CHANNEL_MODE_CURRENT | CHANNEL_MODE_CONFIGURED, &modes) != 0)
        return VEXO_STATUS_FAILURE;
    if (channel_mode_is(modes.configured, "N/A") || channel_mode_is(modes.configured, "None")) {
        vexo_set_fixed_status(VEXO_STATUS_SETTING_CHANNEL_PARAM_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    // This refusal returns its own status code instead of VEXO_STATUS_FAILURE.
    if (channel_mode_is(modes.configured, "vNIC1") || channel_mode_is(modes.configured, "UFP")) {
        vexo_set_fixed_status(VEXO_STATUS_CONF_CHANNEL_PARAM_NOT_SUPPORTTED);
        return VEXO_STATUS_CONF_CHANNEL_PARAM_NOT_SUPPORTTED;
    }
    // An equal minimum and maximum are accepted.
    if (max < min) {
        vexo_set_fixed_status(VEXO_STATUS_MIN_BW_GRT_THAN_MAX_BW);
        return VEXO_STATUS_FAILURE;
    }
    char number[VEXO_VALUE_SIZE] = "", lpvid[VEXO_VALUE_SIZE] = "", type[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(context, "FunctionNumber", number) != VEXO_STATUS_SUCCESS ||
        internal_get_property(context, "LPVID", lpvid) != VEXO_STATUS_SUCCESS ||
        internal_get_property(context, "Type", type) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    int ftype = channel_function_type(type);
    GET_PROFILE_CONFIG_PARAMS *profile = VEXO_get_profile(adapter, PROFILE_CONFIG_CONFIGURED, 0, 0);
    if (!profile)
        return VEXO_STATUS_FAILURE;
    // FunctionNumber is parsed as hex, so "0x1a" and "1a" both give 26.
    uint32_t pf = static_cast<uint32_t>(std::strtoul(number, nullptr, 16));
    const uint8_t *desc = channel_find_descriptor(profile, ftype, pf, nullptr);
    if (!desc) {
        // Never a write built from a descriptor that is not there.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:No descriptor for function %s.\n", __func__, number);
        vexo_dfree(profile);
        vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    SET_PROFILE_CONFIG_PARAMS *req = static_cast<SET_PROFILE_CONFIG_PARAMS *>(vexo_dmalloc(sizeof *req));
    if (!req) {
        vexo_dfree(profile);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    // desc points into the profile, so the profile can only be freed after the copy.
    profile_one_desc_prepare(req, desc, pf, true);
    vexo_dfree(profile);
    uint32_t *word0 = reinterpret_cast<uint32_t *>(req->resources);
    *word0 &= ~(RESC_DESC_MAC_ADDR_VALID | RESC_DESC_QOS_UNITS | RESC_DESC_IMMEDIATE);
    if (channel_write_immediate(&modes))
        *word0 |= RESC_DESC_IMMEDIATE;
    uint32_t bw_min = static_cast<uint32_t>(min), bw_max = static_cast<uint32_t>(max);
    if (ftype == RESC_DESC_NIC) {
        SLI4_RESC_DESC_NIC *d = reinterpret_cast<SLI4_RESC_DESC_NIC *>(req->resources);
        // Only the low 6 bits, link_number, are replaced by the channel's port. A link_word of
        // 0x2C1 with port 2 becomes 0x2C2.
        d->link_word = (d->link_word & ~0x3Fu) | (phba_port & 0x3F);
        *word0 |= RESC_DESC_VLAN_VALID;
        // The LPVID text is read as decimal, and the VLAN-valid flag set just above makes the
        // firmware use it.
        d->vlan_id = static_cast<uint16_t>(std::strtol(lpvid, nullptr, 10));
        d->bw_min = bw_min;
        d->bw_max = bw_max;
    } else if (ftype == RESC_DESC_ISCSI) {
        SLI4_RESC_DESC_ISCSI *d = reinterpret_cast<SLI4_RESC_DESC_ISCSI *>(req->resources);
        d->bw_min = bw_min;
        d->bw_max = bw_max;
    } else {
        VEXO_SLI4_RESC_DESC_FCOE *d = reinterpret_cast<VEXO_SLI4_RESC_DESC_FCOE *>(req->resources);
        d->bw_min = bw_min;
        d->bw_max = bw_max;
    }
    // The write names the channel's own PHBA port.
    int sent = profile_send_write(adapter, req, VEXO_SET_PROFILE_ONE_DESC_SIZE, static_cast<int>(phba_port));
    vexo_dfree(req);
    if (sent != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:status of ioctl_set_profile_config = %d\n", __func__, sent);
        return VEXO_STATUS_FAILURE;
    }
    // The channel's bandwidth properties are updated only after the write succeeded.
    set_prop_val(context, "MinBandWidth", "%d", static_cast<int>(min));
    set_prop_val(context, "MaxBandWidth", "%d", static_cast<int>(max));
    return VEXO_STATUS_SUCCESS;
}
