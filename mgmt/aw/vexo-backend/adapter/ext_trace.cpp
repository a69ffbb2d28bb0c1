/*
 * Mirrors the firmware's extended trace configuration into the adapter tree and writes changes
 * back to the firmware. Each operation finds the adapter's target function and reads the whole
 * configuration block by ioctl into a zeroed buffer, asking for the default set (parameter type 0)
 * or the current set (type 1). ModuleCursor then walks that block, checking each module and mode
 * record against the block size before copying it out. Writes copy the current block, patch mode
 * records in the copy and send the whole copy back. Tree nodes and block records are matched by
 * position: module and mode instance numbers, or instance order, stand for record indexes.
 */
#include "mgmt/aw/vexo-backend/adapter/ext_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_ncsi_logs.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl_records.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

namespace
{

// Parameter types written into the first bytes of a read request: 0 asks for the firmware's
// default configuration, 1 for the one in force.
const uint32_t kDefaultConfig = 0;
const uint32_t kCurrentConfig = 1;
const uint32_t kModeInstances = 2;     // ExtFATMode instances per module
// Checked only in VEXO_extfat_modules: a module whose num_modes exceeds this gets its node but no
// modes, and no later module is built.
const uint32_t kMaxModesWalked = 4;    // a module claiming more ends the walk
// Trace level that DisableLoggingOnAllModules writes in place of a user-given level.
const uint32_t kTraceDisabled = 255;
// PCIFunctionMask strings this long or longer are taken as all 64 bits set without parsing; only
// strings of up to kCheckedMaskLength characters are range-checked.
const uint32_t kFullMaskLength = 18;   // "0x" and 16 digits: every function
const uint32_t kCheckedMaskLength = 16;
// Indexed by EXT_FAT_MODE::mode; a mode value of 4 or more leaves the Mode property unset.
const char *const kModeNames[] = {"UART", "RAM", "NVRAM", "TFTP"};

// The adapter's first iSCSI function (else its first NIC function) with
// its own domain and physical port.
struct Target {
    int port;
    uint32_t domain;
    uint32_t phba_port;
    int chip;
};

// Fails only when the adapter has no target function; the chip index is the adapter's own instance
// number, not the function's.
bool find_target(node *adapter, Target *t)
{
    node *function = target_function(adapter);
    if (!function)
        return false;
    t->port = get_port_number(function);
    t->domain = get_domain_id(function);
    t->phba_port = get_phba_port_number(function);
    t->chip = instance_number(adapter);
    return true;
}

// Zeroes the block and puts the parameter type at its start as the request; the same block then
// carries the answer, which callers use only on success.
VEXO_status_t read_config(const Target &t, uint32_t parameter_type, uint8_t *block)
{
    std::memset(block, 0, EXT_FAT_BLOCK_SIZE);
    std::memcpy(block, &parameter_type, sizeof parameter_type);
    return ioctl_get_extfat_capabilites(t.port, reinterpret_cast<GET_EXT_FAT_CAPABILITES_PARAMS *>(block),
                                        EXT_FAT_BLOCK_SIZE, t.domain, t.phba_port, t.chip);
}

// Sends the entire block, header and all module records, and every caller passes an edited copy of
// a block filled by read_config.
VEXO_status_t write_config(const Target &t, uint8_t *block)
{
    return ioctl_set_extfat_capabilites(t.port, reinterpret_cast<SET_EXT_FAT_CAPABILITES_PARAMS *>(block),
                                        EXT_FAT_BLOCK_SIZE, t.domain, t.phba_port, t.chip);
}

// Null when allocation fails; each block is EXT_FAT_BLOCK_SIZE bytes and the caller releases it
// with vexo_dfree.
uint8_t *new_block()
{
    uint8_t *b = static_cast<uint8_t *>(vexo_dmalloc(EXT_FAT_BLOCK_SIZE));
    if (b)
        std::memset(b, 0, EXT_FAT_BLOCK_SIZE);
    return b;
}

// Copied out with memcpy, like the module and mode heads below, so no field is read through a cast
// pointer into the byte buffer.
EXT_FAT_CONFIG_PARAMS config_head(const uint8_t *block)
{
    EXT_FAT_CONFIG_PARAMS h;
    std::memcpy(&h, block, sizeof h);
    return h;
}

// Module records by position. `at` is the offset of a module's head; the
// walk ends where the block or the module count ends.
struct ModuleCursor {
    uint8_t *block;
    uint32_t size;
    uint32_t count; // num_modules
    uint32_t index;
    // Kept in 64 bits so that adding module and mode sizes derived from firmware counts cannot
    // wrap before the bound check.
    uint64_t at;
};

ModuleCursor first_module(uint8_t *block, uint32_t size)
{
    // A block shorter than the header yields count 0, so module_valid is false at once.
    uint32_t count = size >= sizeof(EXT_FAT_CONFIG_PARAMS) ? config_head(block).num_modules : 0;
    return ModuleCursor{block, size, count, 0, sizeof(EXT_FAT_CONFIG_PARAMS)};
}

bool module_valid(const ModuleCursor &c)
{
    // Both limits must hold, so a num_modules larger than the block can fit ends the walk at the
    // last whole module head.
    return c.index < c.count && c.at + sizeof(EXT_FAT_MODULE) <= c.size;
}

EXT_FAT_MODULE module_head(const ModuleCursor &c)
{
    EXT_FAT_MODULE m;
    std::memcpy(&m, c.block + c.at, sizeof m);
    return m;
}

void next_module(ModuleCursor *c)
{
    uint32_t modes = module_head(*c).num_modes;
    // A module reporting 0 modes still occupies one mode record. With the header's 40-byte head
    // and 16-byte mode, num_modes 2 advances 72 bytes and num_modes 0 advances 56.
    c->at += modes ? sizeof(EXT_FAT_MODULE) + uint64_t(modes) * sizeof(EXT_FAT_MODE)
                   : sizeof(EXT_FAT_MODULE) + sizeof(EXT_FAT_MODE);
    ++c->index;
}

// The j-th mode record of the module, when the module has it and the block
// holds it.
uint8_t *mode_record(const ModuleCursor &c, uint32_t j)
{
    // An index at or past num_modes is refused even when the block would hold it, so a 1-mode
    // module gives null for j = 1.
    if (j >= module_head(c).num_modes)
        return nullptr;
    uint64_t at = c.at + sizeof(EXT_FAT_MODULE) + uint64_t(j) * sizeof(EXT_FAT_MODE);
    return at + sizeof(EXT_FAT_MODE) <= c.size ? c.block + at : nullptr;
}

EXT_FAT_MODE mode_of(const uint8_t *record)
{
    EXT_FAT_MODE m;
    std::memcpy(&m, record, sizeof m);
    return m;
}

void set_mode_values(node *mode_node, const EXT_FAT_MODE &m)
{
    set_prop_val(mode_node, "TraceLevel", "%u", m.trace_level);
    set_prop_val(mode_node, "PortMask", "0x%x", m.port_mask);
    set_prop_val(mode_node, "PCIFunctionMask", "0x%llx", static_cast<unsigned long long>(m.function_mask));
}

void set_mode_record(node *mode_node, const EXT_FAT_MODE &m)
{
    if (m.mode < sizeof kModeNames / sizeof kModeNames[0])
        set_prop_val(mode_node, "Mode", "%s", kModeNames[m.mode]);
    set_mode_values(mode_node, m);
}

void set_module_record(node *module_node, const EXT_FAT_MODULE &m)
{
    set_prop_val(module_node, "ModuleString", "%.*s", static_cast<int>(sizeof m.module_str), m.module_str);
    set_prop_val(module_node, "ModuleId", "%u", m.module_id);
}

void render_extfat_values(node *extfat, const uint8_t *block)
{
    EXT_FAT_CONFIG_PARAMS h = config_head(block);
    set_prop_val(extfat, "MaxLogEntries", "%u", h.max_log_entries);
    set_prop_val(extfat, "LogEntrySize", "%u", h.log_entry_size);
    set_prop_val(extfat, "MaxLoggingFunctions", "%u", h.max_logging_functions);
    set_prop_val(extfat, "MaxLoggingPorts", "%u", h.max_logging_ports);
    // logging_type 0 shows as synchronous, 1 as asynchronous, anything else as Unknown.
    set_prop_val(extfat, "LoggingType", "%s",
                 h.logging_type == 0 ? "synchronous" : h.logging_type == 1 ? "asynchronous" : "Unknown");
    // Only bit 0 (UART) and bit 1 (RAM) are read: supported_modes 3 gives "UART,RAM", 2 gives
    // "RAM", and 4 or 0 give "Unknown".
    const bool uart = (h.supported_modes & 1u) != 0;
    const bool ram = (h.supported_modes & 2u) != 0;
    set_prop_val(extfat, "SupportedModes", "%s",
                 uart && ram ? "UART,RAM" : uart ? "UART" : ram ? "RAM" : "Unknown");
}

// 2^bits - 1 in 64 bits.
uint64_t mask_limit(unsigned long bits)
{
    // Shifting a 64-bit value by 64 or more is undefined, so such widths return all ones directly.
    // bits 4 gives 15; bits 0 gives 0, which lets only a zero mask pass.
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

void refuse_value(const char *text)
{
    vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, text);
}

} // namespace

uint8_t *ext_trace_mode_record(uint8_t *block, uint32_t size, int module_index, int mode_index)
{
    // Negative indexes are refused before the cast to unsigned below.
    if (module_index < 0 || mode_index < 0)
        return nullptr;
    ModuleCursor c = first_module(block, size);
    // Skips module_index modules, each hop sized by that module's own num_modes; if the count or
    // the block ends first, the cursor turns invalid and the result is null.
    for (int i = 0; i < module_index && module_valid(c); ++i)
        next_module(&c);
    return module_valid(c) ? mode_record(c, static_cast<uint32_t>(mode_index)) : nullptr;
}

extern "C" int VEXO_extfat_modules(node *adapter)
{
    int family = adapter ? get_aw_type(adapter) : AW_TYPE_UNREADABLE;
    if (family == AW_TYPE_UNREADABLE)
        return 1;
    if (family == AW_TYPE_VARROW) {
        vexo_set_fixed_status(VEXO_STATUS_NOT_SUPPORTED_FOR_VARROW);
        return 1;
    }
    Target t;
    node *extfat = internal_get_node(adapter, "ExtFATData", VEXO_NODE_GROUP);
    // Fails without setting a status when the adapter has no target function or no ExtFATData
    // group.
    if (!find_target(adapter, &t) || !extfat)
        return 1;
    uint8_t *block = new_block();
    if (!block)
        return 1;
    // The tree is built from the default configuration; current values are fetched later, on each
    // read, by get_extfat_data.
    if (read_config(t, kDefaultConfig, block) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_EXTFAT_CAPABILTES);
        vexo_dfree(block);
        return 1;
    }
    render_extfat_values(extfat, block);
    // This is the header's count, which can exceed the number of modules actually built when the
    // walk stops early.
    set_prop_val(extfat, "NumberOfModules", "%u", config_head(block).num_modules);

    int result = 0;
    for (ModuleCursor c = first_module(block, EXT_FAT_BLOCK_SIZE); module_valid(c); next_module(&c)) {
        node *module = initialize_ExtFATModule(extfat, nullptr, nullptr, nullptr);
        if (!module) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:initialize EXTFATModule failed\n", __func__);
            // Modules built before this failure stay in the tree.
            result = 1;
            break;
        }
        EXT_FAT_MODULE head = module_head(c);
        set_module_record(module, head);
        // The module node is already created and named; it just gets no mode instances.
        if (head.num_modes > kMaxModesWalked)
            break;
        // Always exactly two ExtFATMode nodes per module, whatever num_modes says, so any records
        // past the second are never shown.
        for (uint32_t j = 0; j < kModeInstances; ++j) {
            node *mode = initialize_ExtFATMode(module, nullptr, nullptr, nullptr);
            if (!mode) {
                // Returns at once, leaving this module and the earlier ones partly built.
                vexo_dfree(block);
                return 1;
            }
            // A module with fewer records keeps the defaults of the rest.
            const uint8_t *record = mode_record(c, j);
            if (record)
                set_mode_record(mode, mode_of(record));
        }
        // A module with no modes is the last one built, even when num_modules names more.
        if (head.num_modes == 0)
            break;
    }
    vexo_dfree(block);
    return result;
}

VEXO_status_t get_extfat_data(node *extfatdata, node *mode)
{
    // The mode's parent is its ExtFATModule and the group's parent is the adapter; the module and
    // mode instance numbers pick the records.
    node *module = mode ? mode->parent : nullptr;
    node *adapter = extfatdata ? extfatdata->parent : nullptr;
    Target t;
    if (!module || !find_target(adapter, &t))
        return VEXO_STATUS_FAILURE;
    uint8_t *block = new_block();
    if (!block)
        return VEXO_STATUS_FAILURE;
    VEXO_status_t result = VEXO_STATUS_SUCCESS;
    // Reads the configuration in force, not the default that built the tree.
    if (read_config(t, kCurrentConfig, block) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_EXTFAT_CAPABILTES);
        result = VEXO_STATUS_FAILURE;
    } else {
        const uint8_t *record =
            ext_trace_mode_record(block, EXT_FAT_BLOCK_SIZE, instance_number(module), instance_number(mode));
        // Only the three values are refreshed; Mode and the module properties keep what they had.
        if (record)
            set_mode_values(mode, mode_of(record));
        else
            result = VEXO_STATUS_FAILURE;
    }
    vexo_dfree(block);
    return result;
}

VEXO_status_t set_extfat_data(node *extfatdata, node *mode, const char *property_name, const char *value)
{
    node *module = mode ? mode->parent : nullptr;
    node *adapter = extfatdata ? extfatdata->parent : nullptr;
    if (!module || !property_name || !value)
        return VEXO_STATUS_FAILURE;
    char functions_text[VEXO_VALUE_SIZE] = "";
    char ports_text[VEXO_VALUE_SIZE] = "";
    // The limits come from ExtFATData properties as last rendered from the default configuration,
    // not from a fresh read.
    if (internal_get_property(extfatdata, "MaxLoggingFunctions", functions_text) != VEXO_STATUS_SUCCESS ||
        internal_get_property(extfatdata, "MaxLoggingPorts", ports_text) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    const unsigned long max_functions = std::strtoul(functions_text, nullptr, 10);
    const unsigned long max_ports = std::strtoul(ports_text, nullptr, 10);

    // Only the two masks are validated; TraceLevel is parsed below as decimal with no range check,
    // and any other name leaves the record as it was read.
    const bool port_mask = strcasecmp(property_name, "PortMask") == 0;
    const bool function_mask = strcasecmp(property_name, "PCIFunctionMask") == 0;
    uint16_t port_value = 0;
    uint64_t function_value = 0;
    if (port_mask || function_mask) {
        if (std::strncmp(value, "0x", 2) != 0 && std::strncmp(value, "0X", 2) != 0) {
            refuse_value("Invalid value. Value should be in hex-decimal format.");
            return VEXO_STATUS_FAILURE;
        }
        const size_t len = std::strlen(value);
        // Every character after the prefix must be a hex digit; strtoul with base 0 then consumes
        // the prefix itself.
        if (!is_hex(value + 2, static_cast<int>(len - 2))) {
            refuse_value("Invalid value. The valid values are 0-9, a-f and A-F.");
            return VEXO_STATUS_FAILURE;
        }
        if (port_mask) {
            port_value = static_cast<uint16_t>(std::strtoul(value, nullptr, 0));
            // With MaxLoggingPorts 4 the limit is 15, so 0xf passes and 0x1f is refused.
            if (port_value > mask_limit(max_ports)) {
                refuse_value("Invalid value. Please check MaxLoggingPorts property for valid PortMask.");
                return VEXO_STATUS_FAILURE;
            }
        } else {
            // With MaxLoggingFunctions 8, "0x1ff" (5 characters) parses to 511, which exceeds 255
            // and is refused. A string of 18 or more characters becomes all ones and skips the
            // check.
            function_value = len < kFullMaskLength ? std::strtoull(value, nullptr, 16) : ~uint64_t(0);
            if (len <= kCheckedMaskLength && function_value > mask_limit(max_functions)) {
                refuse_value(
                    "Invalid value. Please check MaxLoggingFunctions property for valid PCIFunctionMask.");
                return VEXO_STATUS_FAILURE;
            }
        }
    }

    Target t;
    if (!find_target(adapter, &t))
        return VEXO_STATUS_FAILURE;
    uint8_t *current = new_block();
    uint8_t *changed = current ? new_block() : nullptr;
    if (!changed) {
        vexo_dfree(current);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t st = read_config(t, kCurrentConfig, current);
    if (st != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_EXTFAT_CAPABILTES);
    } else {
        // The copy keeps every field as read, so only one field of one record differs in what goes
        // back.
        std::memcpy(changed, current, EXT_FAT_BLOCK_SIZE);
        uint8_t *record =
            ext_trace_mode_record(changed, EXT_FAT_BLOCK_SIZE, instance_number(module), instance_number(mode));
        if (record) {
            EXT_FAT_MODE m = mode_of(record);
            if (port_mask)
                m.port_mask = port_value;
            else if (function_mask)
                m.function_mask = function_value;
            else if (strcasecmp(property_name, "TraceLevel") == 0)
                m.trace_level = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
            std::memcpy(record, &m, sizeof m);
        }
        // Written even when no record matched the instance numbers, in which case the
        // configuration goes back unchanged.
        st = write_config(t, changed);
        if (st != VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_SET_EXTFAT_CAPABILTES);
    }
    vexo_dfree(current);
    vexo_dfree(changed);
    return st;
}

VEXO_status_t handle_current_mode_properties(node *property, char *value, int type)
{
    // The property sits below an ExtFATMode, whose parent is the module and whose grandparent is
    // the ExtFATData group.
    node *mode = property ? property->parent : nullptr;
    node *module = mode ? mode->parent : nullptr;
    node *extfat = module ? module->parent : nullptr;
    if (!extfat)
        return VEXO_STATUS_FAILURE;
    if (type == 0) {
        VEXO_status_t st = get_extfat_data(extfat, mode);
        // The cached value is answered even when the refresh failed; the refresh's status is what
        // gets returned.
        answer_cached(property, value);
        return st;
    }
    if (type == 1)
        return set_extfat_data(extfat, mode, property->node_name, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t update_trace_level_for_mode(node *extfatdata, const char *mode, uint8_t *block, uint32_t size,
                                          uint32_t trace_level)
{
    // Mode names are compared case-sensitively here, unlike the Yes/No answers in
    // set_extfat_modes.
    const bool all = std::strcmp(mode, "ALL") == 0;
    if (!all && std::strcmp(mode, "UART") != 0 && std::strcmp(mode, "RAM") != 0)
        return VEXO_STATUS_FAILURE;
    ModuleCursor c = first_module(block, size);
    // Module instances in the tree and module records in the block advance together; the walk ends
    // when either runs out.
    for (node *module = get_first_instance(extfatdata, "ExtFATModule"); module && module_valid(c);
         module = next_group_instance(module), next_module(&c)) {
        uint32_t j = 0;
        // The j-th ExtFATMode is paired with the j-th record, and the Mode name comes from the
        // node, not from the record.
        for (node *m = get_first_instance(module, "ExtFATMode"); m; m = next_group_instance(m), ++j) {
            uint8_t *record = mode_record(c, j);
            if (!record)
                break;
            char name[VEXO_VALUE_SIZE] = "";
            // An unreadable Mode aborts with some records possibly already changed in the block;
            // set_extfat_modes then skips the write.
            if (internal_get_property(m, "Mode", name) != VEXO_STATUS_SUCCESS)
                return VEXO_STATUS_FAILURE;
            if (all || std::strcmp(name, mode) == 0) {
                EXT_FAT_MODE rec = mode_of(record);
                rec.trace_level = trace_level;
                std::memcpy(record, &rec, sizeof rec);
            }
        }
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t set_extfat_modes(node *extfatdata, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], int flag)
{
    node *adapter = extfatdata ? extfatdata->parent : nullptr;
    Target t;
    if (!adapter || !find_target(adapter, &t))
        return VEXO_STATUS_FAILURE;
    // Enable reads a decimal level from params[0], which moves the mode answers one slot right;
    // disable uses level 255.
    const uint32_t level = flag ? static_cast<uint32_t>(std::strtoul(params[0], nullptr, 10)) : kTraceDisabled;
    const char *uart = flag ? params[1] : params[0];
    const char *ram = flag ? params[2] : params[1];
    const bool uart_given = uart[0] != '\0';
    const bool ram_given = ram[0] != '\0';
    // Both answered "No" means nothing to change, so the firmware is not contacted.
    if (uart_given && ram_given && strcasecmp(uart, "No") == 0 && strcasecmp(ram, "No") == 0)
        return VEXO_STATUS_SUCCESS;

    uint8_t *current = new_block();
    uint8_t *changed = current ? new_block() : nullptr;
    if (!changed) {
        vexo_dfree(current);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t st = read_config(t, kCurrentConfig, current);
    if (st == VEXO_STATUS_SUCCESS) {
        std::memcpy(changed, current, EXT_FAT_BLOCK_SIZE);
        const char *chosen = nullptr;
        // No answers at all, or "Yes" for both, select every mode. UART "Yes" with RAM "No"
        // selects UART; UART "No" with RAM empty selects nothing, and the block goes back
        // unchanged.
        if ((!uart_given && !ram_given) || (strcasecmp(uart, "Yes") == 0 && strcasecmp(ram, "Yes") == 0))
            chosen = "ALL";
        else if (uart_given && strcasecmp(uart, "Yes") == 0)
            chosen = "UART";
        else if (ram_given && strcasecmp(ram, "Yes") == 0)
            chosen = "RAM";
        if (chosen)
            st = update_trace_level_for_mode(extfatdata, chosen, changed, EXT_FAT_BLOCK_SIZE, level);
        if (st == VEXO_STATUS_SUCCESS) {
            st = write_config(t, changed);
            if (st != VEXO_STATUS_SUCCESS) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:Failed\n", __func__);
                vexo_set_fixed_status(VEXO_STATUS_SET_EXTFAT_CAPABILTES);
            }
        }
    }
    vexo_dfree(current);
    vexo_dfree(changed);
    return st;
}

VEXO_status_t do_EnableLoggingOnAllModules(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // Any failure of set_extfat_modes is reported with the enable-logging status.
    if (set_extfat_modes(context, params, 1) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_ENABLELOGGING);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_DisableLoggingOnAllModules(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (set_extfat_modes(context, params, 0) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_DISABLELOGGING);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_SetDefaultLoggingConfiguration(node *context, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // The context's parent is the adapter; ExtFATData is looked up from that adapter.
    node *adapter = context ? context->parent : nullptr;
    node *extfat = adapter ? internal_get_node(adapter, "ExtFATData", VEXO_NODE_GROUP) : nullptr;
    Target t;
    if (!extfat || !find_target(adapter, &t))
        return VEXO_STATUS_FAILURE;
    uint8_t *defaults = new_block();
    // defaults is kept for redrawing the tree; written is the copy handed to the set command.
    uint8_t *written = defaults ? new_block() : nullptr;
    if (!written) {
        vexo_dfree(defaults);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t result = VEXO_STATUS_SUCCESS;
    // Reading the defaults and writing them back makes them the current configuration.
    if (read_config(t, kDefaultConfig, defaults) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_EXTFAT_CAPABILTES);
        result = VEXO_STATUS_FAILURE;
    } else {
        std::memcpy(written, defaults, EXT_FAT_BLOCK_SIZE);
        if (write_config(t, written) != VEXO_STATUS_SUCCESS) {
            vexo_set_fixed_status(VEXO_STATUS_SET_EXTFAT_CAPABILTES);
            result = VEXO_STATUS_FAILURE;
        }
    }
    // The tree is redrawn only after a successful write, from the default block, including module
    // strings and Mode names.
    if (result == VEXO_STATUS_SUCCESS) {
        render_extfat_values(extfat, defaults);
        ModuleCursor c = first_module(defaults, EXT_FAT_BLOCK_SIZE);
        node *module = get_first_instance(extfat, "ExtFATModule");
        // A tree with no module instances counts as failure even though the firmware write
        // succeeded.
        if (!module)
            result = VEXO_STATUS_FAILURE;
        for (; module && module_valid(c); module = next_group_instance(module), next_module(&c)) {
            set_module_record(module, module_head(c));
            node *m = get_first_instance(module, "ExtFATMode");
            if (!m) {
                result = VEXO_STATUS_FAILURE;
                break;
            }
            // Mode nodes past the module's records keep their earlier values.
            for (uint32_t j = 0; m; m = next_group_instance(m), ++j) {
                const uint8_t *record = mode_record(c, j);
                if (!record)
                    break;
                set_mode_record(m, mode_of(record));
            }
        }
    }
    vexo_dfree(defaults);
    vexo_dfree(written);
    return result;
}
