/*
 * Property handlers and actions for a NIC function's network boot, VLAN, VEPA, RoCE and MTU
 * settings. Each handler walks up from its property to the function and the adapter, then reads
 * the adapter family with get_aw_type. It either gives "N/A" or refuses where the family or a
 * virtual function lacks the feature, or it sends a firmware command addressed by the function's
 * port number, domain and physical port. Results are stored with set_prop_val and returned through
 * answer_cached. do_SetNetworkBoot and the VEPA write check the cached property before sending
 * anything. The boot write copies the firmware's own record and changes only two fields of it.
 */
#include "mgmt/aw/vexo-backend/network/nic_boot.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/adapter/function_attribs.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/network/profile_config.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/validate.h"

namespace
{

// The text of an unsupported setting; do_SetNetworkBoot refuses a function whose cached
// NetworkBootState equals it.
const char kNotAvailable[] = "N/A";
const char kBootState[] = "NetworkBootState";
const char kBootMethod[] = "NetworkBootMethod";
const char kVlanId[] = "VLANId";
const char kVlanPriority[] = "VLANPriority";
const char kVepa[] = "VEPAState";

// Boot configuration codes.
const uint8_t BOOT_METHOD_PXE = 1;
// handle_networkboot_config reads every boot_method below this code, including 0, as PXE, and
// every other code as iBFT.
const uint8_t BOOT_METHOD_IBFT = 2;

// OEM execution configuration: request word bits and field offsets.
const uint32_t OEM_CFG_SET = 0x80000000u;
// Bit 1 of word 0 marks the VLAN fields as valid.
const uint32_t OEM_CFG_VLV = 0x2u;
// The VLAN id is a little-endian 16-bit value at bytes 12 and 13; the priority is byte 14; the
// enable flag is the top bit of byte 15.
const size_t OEM_CFG_VLAN_ID = 12;
const size_t OEM_CFG_VLAN_PRIO = 14;
const size_t OEM_CFG_VLE = 15;
const uint8_t OEM_CFG_VLE_BIT = 0x80;
// The largest value a 12-bit VLAN id can hold.
const unsigned VLAN_ID_MAX = 4095;
const unsigned VLAN_PRIO_MAX = 7;

// Hardware-switch configuration: request word 0 and the forwarding type.
const uint32_t HSW_PPORT = 0x80000000u;
// Word 0 of a switch request holds the low 16 bits of the physical port, with bit 31 set.
const uint32_t HSW_PPORT_ID_MASK = 0xFFFFu;
// The forwarding type is bits 6 to 8 of a configuration word; a write puts it in the word at byte
// offset 4.
const unsigned HSW_FWD_SHIFT = 6;
const uint32_t HSW_FWD_MASK = 0x7u;
const uint32_t HSW_FWD_VEPA = 3;
const uint32_t HSW_FWD_VEB = 2;
const size_t HSW_SET_CONFIG_WORD = 4;

// A whole decimal number from 0 to `max`; false for anything else.
bool parse_bounded(const char *text, unsigned max, unsigned *out)
{
    // Requiring a leading digit rejects empty text, signs and leading spaces, all of which strtoul
    // would accept. For example, "007" gives 7, "4096" fails against 4095, and "12a" fails on the
    // trailing character.
    if (!text || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    *out = static_cast<unsigned>(v);
    return true;
}

// NetworkBootState of a function other than Varrow's: the boot state when
// the function's option ROM is enabled, else "N/A".
bool rom_boot_state(node *function, int family, const IOCTL_COMMON_GET_BOOT_CONFIG_PARAMS &boot, const char **text,
                    const char *caller)
{
    char fn_text[VEXO_VALUE_SIZE];
    if (!function_number_text(function, fn_text, caller))
        return false;
    errno = 0;
    char *end = nullptr;
    // Base 0, so "0x3" is read as 3 and "010" is read as 8.
    long fn = std::strtol(fn_text, &end, 0);
    if (end == fn_text || *end != '\0' || errno != 0 || fn < 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: pf_num is invalid\n", caller);
        return false;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:func_num = %d\n", caller, static_cast<int>(fn));
    IOCTL_COMMON_GET_PCI_FUNCTION_MAPPING_PARAMS map;
    std::memset(&map, 0, sizeof map);
    if (ioctl_get_pci_func_mapping(get_port_number(function), &map, get_domain_id(function),
                                   get_phba_port_number(function), VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_BOOT_CONFIG);
        return false;
    }
    // The word at byte 32 of the mapping answer is a bitmask with one bit per function whose
    // option ROM is enabled.
    const uint32_t rom_bits = le32_at(map.data + 32);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:expansion_ROM_enabled = %d\n", caller, static_cast<int>(rom_bits));
    // The function number picks the bit: on AW2 and AW3 only its low three bits count, so function
    // 10 reads bit 2. Other families use the low eight bits.
    const uint32_t bit = static_cast<uint32_t>(fn) & ((family == AW_TYPE_AW2 || family == AW_TYPE_AW3) ? 7u : 255u);
    // A clear bit means the option ROM is off, so the answer is "N/A" whatever the boot status
    // says.
    if ((ULShr(rom_bits, bit) & 1u) == 0) {
        *text = kNotAvailable;
        return true;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:boot_status = %d\n", caller, boot.response.boot_status);
    *text = boot.response.boot_status == 1 ? "Enabled" : "Disabled";
    return true;
}

// Function, domain and physical port of a function's commands, logged.
struct nic_target {
    int port;
    unsigned int domain;
    unsigned int phba_port;
};

nic_target target_of(node *function, const char *caller)
{
    nic_target t = {get_port_number(function), get_domain_id(function), get_phba_port_number(function)};
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:be_port_number = %d domainid = %d phba_port = %d\n", caller, t.port,
           t.domain, t.phba_port);
    return t;
}

} // namespace

// Varrow offers iBFT as well as PXE. The status of the store is not checked.
VEXO_status_t handle_AvailableNetworkBootMethods(node *property, char *value, int)
{
    node *group = property ? property->parent : nullptr;
    node *function = group ? group->parent : nullptr;
    node *adapter = function ? function->parent : nullptr;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    set_prop_val(group, "AvailableNetworkBootMethods", "%s", family == AW_TYPE_VARROW ? "PXE,iBFT" : "PXE");
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_networkboot_config(node *property, char *value, int)
{
    node *group = property ? property->parent : nullptr;
    node *function = group ? group->parent : nullptr;
    node *adapter = function ? function->parent : nullptr;
    // Logged only when a function exists but has no adapter above it.
    if (function && !adapter)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Invalid AW Node.\n", __func__);
    if (!adapter || !value)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(function))
        return refuse_on_vf(value);
    IOCTL_COMMON_GET_BOOT_CONFIG_PARAMS boot;
    std::memset(&boot, 0, sizeof boot);
    // The boot record is read for both properties; any property name other than the two below
    // fails after the command has been sent.
    if (ioctl_get_boot_config(get_port_number(function), &boot, get_domain_id(function),
                              get_phba_port_number(function), VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_BOOT_CONFIG);
        return VEXO_STATUS_FAILURE;
    }
    const char *name;
    const char *text;
    if (node_named(property, kBootMethod)) {
        name = kBootMethod;
        text = boot.response.boot_method < BOOT_METHOD_IBFT ? "PXE" : "iBFT";
    } else if (node_named(property, kBootState)) {
        name = kBootState;
        // Varrow's state comes from the boot status alone; other families must also pass the
        // option-ROM check.
        if (family == AW_TYPE_VARROW)
            text = boot.response.boot_status == 1 ? "Enabled" : "Disabled";
        else if (!rom_boot_state(function, family, boot, &text, __func__))
            return VEXO_STATUS_FAILURE;
    } else {
        return VEXO_STATUS_FAILURE;
    }
    set_prop_val(group, name, "%s", text);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_SetNetworkBoot(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *function = context ? context->parent : nullptr;
    node *adapter = function ? function->parent : nullptr;
    if (!adapter || !params)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNKNOWN)
        return VEXO_STATUS_FAILURE;
    // params[0] is the state and params[1] the method. Any state text other than "Enabled"
    // disables boot.
    const char *state = params[0];
    const char *method = params[1];
    const bool enable = strcasecmp(state, "Enabled") == 0;
    if (enable && method[0] == '\0') {
        vexo_set_fixed_status(VEXO_STATUS_NTWK_BOOT_METHOD_NEEDED);
        return VEXO_STATUS_FAILURE;
    }
    // Only a Varrow may boot by iBFT.
    if (enable && strcasecmp(method, "iBFT") == 0 && family != AW_TYPE_VARROW) {
        vexo_set_fixed_status(VEXO_STATUS_NTWK_BOOT_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    // A function whose state cannot be read is not written either.
    char current[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(context, kBootState, current) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // "N/A" is what rom_boot_state gives when the function's option ROM is off.
    if (strcasecmp(current, kNotAvailable) == 0) {
        vexo_set_fixed_status(VEXO_STATUS_NTWK_BOOT_NOT_SUPPORTED_ON_FUNC);
        return VEXO_STATUS_FAILURE;
    }
    const int port = get_port_number(function);
    const unsigned int domain = get_domain_id(function);
    const unsigned int phba_port = get_phba_port_number(function);
    IOCTL_COMMON_GET_BOOT_CONFIG_PARAMS boot;
    std::memset(&boot, 0, sizeof boot);
    if (ioctl_get_boot_config(port, &boot, domain, phba_port, VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_BOOT_CONFIG);
        return VEXO_STATUS_FAILURE;
    }
    IOCTL_COMMON_SET_BOOT_CONFIG_PARAMS set;
    static_assert(sizeof set == sizeof boot, "boot configuration records");
    // The firmware's own record is sent back, so every field other than the two set below keeps
    // its value.
    std::memcpy(&set, &boot, sizeof set);
    if (enable) {
        set.request.boot_status = 1;
        // "PXE" gives code 1, and any other method text gives code 2.
        set.request.boot_method = strcasecmp(method, "PXE") == 0 ? BOOT_METHOD_PXE : BOOT_METHOD_IBFT;
    } else {
        // Disabling also clears the method.
        set.request.boot_status = 0;
        set.request.boot_method = 0;
    }
    if (ioctl_set_boot_config(port, &set, domain, phba_port, VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_SET_BOOT_CONFIG);
        return VEXO_STATUS_FAILURE;
    }
    // The cache takes the state text exactly as the caller gave it.
    set_prop_val(context, kBootState, "%s", state);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_vlan_properties(node *property, char *value, int)
{
    node *group = property ? property->parent : nullptr;
    node *function = group ? group->parent : nullptr;
    if (value && function && vexo_on_vf(function))
        std::snprintf(value, VEXO_VALUE_SIZE, "%s", kNotAvailable);
    node *adapter = function ? function->parent : nullptr;
    if (!adapter || !value)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    // AW2 returns success without sending a command or touching the cache.
    if (family == AW_TYPE_AW2)
        return VEXO_STATUS_SUCCESS;
    const nic_target t = target_of(function, __func__);
    OEM_EXEC_CFG_CMD_PARAMS cfg;
    std::memset(&cfg, 0, sizeof cfg);
    VEXO_status_t st = ioctl_get_oem_exec_cfg(t.port, &cfg, t.domain, t.phba_port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_oem_exec_cfg failed with status = %d\n", __func__, st);
        return VEXO_STATUS_FAILURE;
    }
    // Little-endian: bytes 0x64 and 0x00 give VLAN id 100.
    const unsigned vlan_id = cfg.data[OEM_CFG_VLAN_ID] | cfg.data[OEM_CFG_VLAN_ID + 1] << 8;
    const unsigned prio = cfg.data[OEM_CFG_VLAN_PRIO];
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:VLANId = %d,VLANPriority = %d\n", __func__, static_cast<int>(vlan_id),
           static_cast<int>(prio));
    // The two statuses are ORed, so the result is nonzero when either store fails.
    const int stored = set_prop_val(group, kVlanId, "%u", vlan_id) | set_prop_val(group, kVlanPriority, "%u", prio);
    answer_cached(property, value);
    return static_cast<VEXO_status_t>(stored);
}

VEXO_status_t do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN(node *context, node *action,
                                                                       char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // Both parameters, the VLAN id in params[0] and the priority in params[1], must pass
    // vexo_param_number before anything else is checked.
    if (!context || !action || !params || vexo_param_number(action, params, 0, nullptr) != VEXO_STATUS_SUCCESS ||
        vexo_param_number(action, params, 1, nullptr) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    node *group = action->parent;
    node *function = group ? group->parent : nullptr;
    node *adapter = function ? function->parent : nullptr;
    // The context is checked when no function is found above the action.
    if (vexo_on_vf(function ? function : context)) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
        return VEXO_STATUS_FAILURE;
    }
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    if (get_aw_type(adapter) == AW_TYPE_AW2) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    const nic_target t = target_of(function, __func__);
    const char *priority = params[1];
    // An empty priority keeps the cached VLANPriority of the group.
    if (priority[0] == '\0') {
        node *cached = internal_get_node(group, kVlanPriority, VEXO_NODE_PROPERTY);
        if (!cached || cached->node_type != VEXO_NODE_PROPERTY || !cached->u.prop)
            return VEXO_STATUS_FAILURE;
        priority = cached->u.prop->val;
    }
    // The cached priority may hold "N/A" or a firmware value beyond the
    // field: such a value is refused rather than written as some number.
    unsigned vlan_id = 0, prio = 0;
    if (!parse_bounded(params[0], VLAN_ID_MAX, &vlan_id) || !parse_bounded(priority, VLAN_PRIO_MAX, &prio)) {
        vexo_set_fixed_status(VEXO_STATUS_CANNOT_SET_VLAN);
        return VEXO_STATUS_FAILURE;
    }
    OEM_EXEC_CFG_CMD_PARAMS cfg;
    std::memset(&cfg, 0, sizeof cfg);
    // The record is built fresh: the set and valid bits, the VLAN fields and the enable bit, with
    // every other byte zero. For id 100 and priority 3, bytes 12 to 15 are 0x64, 0x00, 0x03 and
    // 0x80.
    put_le32(cfg.data, OEM_CFG_SET | OEM_CFG_VLV);
    cfg.data[OEM_CFG_VLAN_ID] = static_cast<uint8_t>(vlan_id);
    cfg.data[OEM_CFG_VLAN_ID + 1] = static_cast<uint8_t>(vlan_id >> 8);
    cfg.data[OEM_CFG_VLAN_PRIO] = static_cast<uint8_t>(prio);
    cfg.data[OEM_CFG_VLE] = OEM_CFG_VLE_BIT;
    if (ioctl_set_oem_exec_cfg(t.port, &cfg, t.domain, t.phba_port) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_CANNOT_SET_VLAN);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_VEPAState(node *property, char *value, int type)
{
    node *function = property ? property->parent : nullptr;
    if (!function || !value)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(function))
        return refuse_on_vf(value);
    node *adapter = function->parent;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3 || family == AW_TYPE_VARROW) {
        // Type 1 is a write, with the new text in `value`; any other type is a read. These
        // families have no switch setting: a read gives "N/A" and a write is refused.
        if (type == 1) {
            vexo_set_fixed_status(VEXO_STATUS_VEPA_NOT_SUPPORTED);
            return VEXO_STATUS_FAILURE;
        }
        set_prop_val(function, kVepa, "%s", kNotAvailable);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    const int port = get_port_number(function);
    const unsigned int domain = get_domain_id(function);
    const unsigned int phba_port = get_phba_port_number(function);
    // For example, physical port 1 gives word 0x80000001.
    const uint32_t word0 = (phba_port & HSW_PPORT_ID_MASK) | HSW_PPORT;
    if (type != 1) {
        GET_HSW_CONFIG_PARAMS hsw;
        std::memset(&hsw, 0, sizeof hsw);
        put_le32(hsw.data, word0);
        VEXO_status_t st = ioctl_get_hsw_config(port, &hsw, domain, phba_port);
        // The cache is set to "N/A", but the call still returns failure.
        if (st == VEXO_STATUS_NOT_SUPPORTED) {
            set_prop_val(function, kVepa, "%s", kNotAvailable);
            answer_cached(property, value);
            return VEXO_STATUS_FAILURE;
        }
        if (st != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        // A word of 0xC0 gives (0xC0 >> 6) & 7 = 3, which is VEPA and shown as "Enabled". Any
        // other type is shown as "Disabled".
        const uint32_t fwd = (le32_at(hsw.data) >> HSW_FWD_SHIFT) & HSW_FWD_MASK;
        set_prop_val(function, kVepa, "%s", fwd == HSW_FWD_VEPA ? "Enabled" : "Disabled");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    char text[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(function, "SRIOVState", text) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // A VEPA write needs SR-IOV to be enabled on the function.
    if (strcasecmp(text, "Enabled") != 0) {
        vexo_set_fixed_status(VEXO_STATUS_VEPA_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    text[0] = '\0';
    if (internal_get_property(function, kVepa, text) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // When the new text matches the cached one (ignoring case), no command is sent.
    if (strcasecmp(text, value) == 0)
        return VEXO_STATUS_SUCCESS;
    SET_HSW_CONFIG_PARAMS hsw;
    std::memset(&hsw, 0, sizeof hsw);
    put_le32(hsw.data, word0);
    // Any text other than "Enabled" selects VEB forwarding, so 3 << 6 or 2 << 6 goes into the
    // configuration word.
    const uint32_t fwd = strcasecmp(value, "Enabled") == 0 ? HSW_FWD_VEPA : HSW_FWD_VEB;
    put_le32(hsw.data + HSW_SET_CONFIG_WORD, fwd << HSW_FWD_SHIFT);
    // The command's status is returned as it is, and the cached VEPAState is not updated here.
    return ioctl_set_hsw_config(port, &hsw, domain, phba_port);
}

VEXO_status_t handle_IsRoCEEnabled(node *property, char *value, int)
{
    node *function = property ? property->parent : nullptr;
    if (value && function && vexo_on_vf(function))
        std::snprintf(value, VEXO_VALUE_SIZE, "%s", kNotAvailable);
    node *adapter = function ? function->parent : nullptr;
    if (!adapter || !value)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    // An adapter whose family cannot be read gets no profile command.
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3 || family == AW_TYPE_VARROW) {
        set_prop_val(function, "IsRoCEEnabled", "%s", kNotAvailable);
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // "False" is stored first, so it stays when the function number is unreadable, when no
    // matching descriptor is found, or when a later step fails.
    set_prop_val(function, "IsRoCEEnabled", "False");
    char fn_text[VEXO_VALUE_SIZE];
    if (!function_number_text(function, fn_text, __func__))
        return VEXO_STATUS_FAILURE;
    GET_PROFILE_CONFIG_PARAMS *profile = static_cast<GET_PROFILE_CONFIG_PARAMS *>(vexo_dmalloc(sizeof *profile));
    if (!profile) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    std::memset(profile, 0, sizeof *profile);
    profile->word0 = static_cast<uint32_t>(PROFILE_CONFIG_ACTIVE) << 8; // profile 0, no census
    if (ioctl_get_profile_config(get_port_number(function), profile, VEXO_PROFILE_CONFIG_SIZE, get_domain_id(function),
                                 get_phba_port_number(function), VEXO_DRIVER_NIC) != VEXO_STATUS_SUCCESS) {
        vexo_dfree(profile);
        vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    char *end = nullptr;
    errno = 0;
    // Here the function number is parsed as hex, so "10" means function 16. When it cannot be
    // parsed, the walk below ends at once.
    const unsigned long pf = std::strtoul(fn_text, &end, 16);
    const bool pf_valid = end != fn_text && *end == '\0' && errno == 0;
    profile_walk w;
    profile_walk_start(&w, profile, VEXO_PROFILE_CONFIG_SIZE);
    for (const uint8_t *d = profile_walk_next(&w); d && pf_valid; d = profile_walk_next(&w)) {
        // The function counts as RoCE-enabled when the active profile holds an RDMA descriptor for
        // its PCI function.
        if (resc_desc_type(d) == RESC_DESC_RDMA && resc_desc_pf_number(d) == pf) {
            set_prop_val(function, "IsRoCEEnabled", "True");
            break;
        }
    }
    // The profile buffer is freed on both the failure path and the success path.
    vexo_dfree(profile);
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_nic_MTUSize(node *property, char *value, int)
{
    node *function = property ? property->parent : nullptr;
    if (!function || !value)
        return VEXO_STATUS_FAILURE;
    // Any nonzero result from VEXO_get_nic_mtusize fails without giving an answer.
    if (VEXO_get_nic_mtusize(function, get_port_number(function)) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "Failed to get th MTUSize for this nic interface\n");
        return VEXO_STATUS_FAILURE;
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}
