/*
 * Drives the adapter's event log, FAT data and extended-FAT logging through the management tree.
 * Readers fill caller records from groups such as EventLog, FATData and ExtFATData and their mode
 * children; the other calls look up an action or property and run or write it with a parameter
 * array. Action parameters are zeroed before use and filled by slot, with flags sent as Yes or No
 * text. Event log entries should be read from index 0 upward, since only that read refreshes the
 * log. Setting a module's modes looks up every mode group before writing anything.
 */
#include "mal/mal_log_ops.h"

#include <cstdio>
#include <cstring>

#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::child_group;
using mal_ops::find;
using mal_ops::put_text;
using mal_ops::read_child;
using mal_ops::read_group;
using mal_ops::run_traced_in;
using mal_ops::write_text;

namespace
{

// Flags are sent as the text Yes for any non-zero value and No for zero.
const char *yes_no(int32_t flag) { return flag ? "Yes" : "No"; }

// The number of comma-separated entries of a mode list.
int32_t mode_count(const char *modes, size_t width)
{
    // Only the first width bytes are scanned, so an unterminated list stops at the array end.
    // "A,B,C" gives 3 and an empty list gives 0.
    size_t n = strnlen(modes, width);
    if (n == 0)
        return 0;
    int32_t count = 1;
    for (size_t i = 0; i < n; ++i)
        count += modes[i] == ',';
    return count;
}

RM_STATUS read_mode(node_tag_t module, int index, MAL_ExtFatMode *mode)
{
    char name[MAL_INSTANCE_NAME_SIZE];
    // Mode children are named by index: ExtFATMode0, ExtFATMode1 and so on.
    std::snprintf(name, sizeof name, "ExtFATMode%d", index);
    const MAL_PropertyDesc text[] = {MAL_FIELD(mode, Mode)};
    const MAL_PropertyDesc level[] = {MAL_FIELD(mode, TraceLevel)};
    const MAL_PropertyDesc masks[] = {MAL_FIELD(mode, PortMask), MAL_FIELD(mode, PCIFunctionMask)};
    RM_STATUS r = read_child(
        module, name, {{MAL_GetStringProperties, text}, {MAL_GetIntProperties, level}, {MAL_GetHexProperties, masks}});
    if (r != RM_STATUS_OK)
        return r;
    // The port mask keeps four bits and the function mask eight, so a read of 0x1F3 leaves
    // PortMask 0x3 and PCIFunctionMask 0xF3.
    mode->PortMask &= 0xFu;
    mode->PCIFunctionMask &= 0xFFu;
    return RM_STATUS_OK;
}

// The module's mode group (ExtFATMode0 or ExtFATMode1) whose Mode is `mode`
// exactly: 0 with its tag, 21 when neither is, 64 when the adapter is busy.
RM_STATUS find_mode_group(node_tag_t module, const char *mode, node_tag_t *out)
{
    static const char *const names[] = {"ExtFATMode0", "ExtFATMode1"};
    for (const char *name : names) {
        node_tag_t group;
        // A missing group or Mode property moves the search to the next name; only a busy read
        // aborts it.
        if (find(module, name, MAL_NODE_GROUP, &group) != RM_STATUS_OK)
            continue;
        char value[MAL_VALUE_SIZE] = "";
        node_tag_t prop;
        if (find(group, "Mode", MAL_NODE_PROPERTY, &prop) != RM_STATUS_OK)
            continue;
        RM_STATUS r = MAL_get_property_val(group, prop, value, MAL_VALUE_SIZE);
        if (r == RM_STATUS_ERROR_ADAPTER_BUSY)
            return r;
        // The match is exact and case-sensitive; a failed non-busy read just moves on to the next
        // group.
        if (r == RM_STATUS_OK && std::strcmp(value, mode) == 0) {
            *out = group;
            return RM_STATUS_OK;
        }
    }
    return RM_STATUS_ERROR_INVALID_VALUE;
}

} // namespace

RM_STATUS MAL_GetEventLogEntry(node_tag_t adapter, int index, MAL_EventLogEntry *entry)
{
    if (!entry)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t log;
    RM_STATUS r = child_group(adapter, "EventLog", &log);
    if (r != RM_STATUS_OK)
        return r;
    // Only the read of entry 0 runs RefreshEventLog; reads of higher indexes use the log as last
    // refreshed.
    if (index == 0) {
        node_tag_t refresh = VEXO_NO_TAG;
        if ((r = MAL_get_node_tag(log, "RefreshEventLog", &refresh, MAL_NODE_ACTION)) != RM_STATUS_OK)
            return r;
        MAL_ActionParams params;
        std::memset(params, 0, sizeof params);
        int32_t done = MAL_do_action(log, refresh, params, nullptr, 0);
        if (done != RM_STATUS_OK)
            return static_cast<RM_STATUS>(done);
    }
    char name[MAL_INSTANCE_NAME_SIZE];
    // Entries are children named EventLogEntry followed by the index, for example EventLogEntry3.
    std::snprintf(name, sizeof name, "EventLogEntry%d", index);
    const MAL_PropertyDesc texts[] = {MAL_FIELD(entry, Severity), MAL_FIELD(entry, Description)};
    const MAL_PropertyDesc ints[] = {MAL_FIELD(entry, SequenceNumber), MAL_FIELD(entry, TimeStamp),
                                     MAL_FIELD(entry, ErrorCode)};
    return read_child(log, name, {{MAL_GetStringProperties, texts}, {MAL_GetIntProperties, ints}});
}

RM_STATUS MAL_ClearEventLog(node_tag_t adapter)
{
    node_tag_t log = 0;
    RM_STATUS st = find(adapter, "EventLog", MAL_NODE_GROUP, &log);
    // The log is refreshed before it is cleared; a failed lookup or refresh returns without
    // clearing.
    if (st == RM_STATUS_OK)
        st = static_cast<RM_STATUS>(mal_ops::run_texts(log, "RefreshEventLog", {}, 0));
    if (st != RM_STATUS_OK)
        return st;
    return static_cast<RM_STATUS>(mal_ops::run_texts(log, "ClearEventLog", {}, 0));
}

int32_t MAL_GetFatData(node_tag_t adapter, const char *path)
{
    if (!path)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t fat;
    RM_STATUS r = child_group(adapter, "FATData", &fat);
    if (r != RM_STATUS_OK)
        return r;
    // The starting value 2 means the flag was not read. Only a successful read of false reports no
    // FAT data; an unreadable FATDataValid lets the retrieval go ahead.
    int32_t valid = 2;
    const MAL_PropertyDesc t[] = {{"FATDataValid", &valid, sizeof valid}};
    if (MAL_GetBoolProperties(fat, 1, t) == RM_STATUS_OK && valid == 0)
        return RM_STATUS_ERROR_NO_FAT_DATA;
    node_tag_t action = VEXO_NO_TAG;
    if ((r = MAL_get_node_tag(fat, "RetrieveFATData", &action, MAL_NODE_ACTION)) != RM_STATUS_OK)
        return r;
    MAL_ActionParams params;
    std::memset(params, 0, sizeof params);
    // The destination path goes in parameter slot 0.
    mal_ops::put_path(params, 0, path);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    int32_t done = MAL_do_action_with_status(fat, action, params, nullptr, &code, text);
    // Success and busy pass through unchanged; other failures report the action's own status code,
    // which is why the result type is int32_t rather than RM_STATUS.
    if (done == RM_STATUS_OK || done == RM_STATUS_ERROR_ADAPTER_BUSY)
        return done;
    // A failure without a status of its own must not read as success.
    if (code == VEXO_STATUS_SUCCESS || code == static_cast<VEXO_status_t>(-1))
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    return code;
}

RM_STATUS MAL_ClearFatData(node_tag_t adapter)
{
    node_tag_t fat = 0;
    RM_STATUS st = find(adapter, "FATData", MAL_NODE_GROUP, &fat);
    if (st != RM_STATUS_OK)
        return st;
    return static_cast<RM_STATUS>(mal_ops::run_texts(fat, "ClearFATData", {}, 0));
}

RM_STATUS MAL_GetExtFatData(node_tag_t adapter, MAL_ExtFatData *out)
{
    if (!out)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc ints[] = {MAL_FIELD(out, MaxLogEntries), MAL_FIELD(out, LogEntrySize),
                                     MAL_FIELD(out, MaxLoggingFunctions), MAL_FIELD(out, MaxLoggingPorts)};
    const MAL_PropertyDesc texts[] = {MAL_FIELD(out, LoggingType), MAL_FIELD(out, SupportedModes)};
    RM_STATUS r = read_child(adapter, "ExtFATData", {{MAL_GetIntProperties, ints}, {MAL_GetStringProperties, texts}});
    if (r != RM_STATUS_OK)
        return r;
    uint32_t tags[MAL_MAX_TAGS];
    int modules = MAL_MAX_TAGS;
    if ((r = MAL_EnumerateExtFatModules(adapter, &modules, tags)) != RM_STATUS_OK)
        return r;
    // Module and mode counts are clamped to the record's arrays, and the same mode count applies
    // to every module.
    out->ModuleCount = modules > MAL_EXTFAT_MODULES ? MAL_EXTFAT_MODULES : modules;
    // Each module record has room for four modes.
    int32_t modes = mode_count(out->SupportedModes, sizeof out->SupportedModes);
    out->ModeCount = modes > MAL_EXTFAT_MODES ? MAL_EXTFAT_MODES : modes;
    // Example: two modules with SupportedModes "A,B" read each module's ModuleString, then
    // ExtFATMode0 and ExtFATMode1 under it. Any failure returns with the earlier modules already
    // filled.
    for (int m = 0; m < out->ModuleCount; ++m) {
        MAL_ExtFatModule *module = &out->Modules[m];
        node_tag_t tag = static_cast<node_tag_t>(tags[m]);
        const MAL_PropertyDesc name[] = {MAL_FIELD(module, ModuleString)};
        if ((r = read_group(tag, {{MAL_GetStringProperties, name}})) != RM_STATUS_OK)
            return r;
        for (int i = 0; i < out->ModeCount; ++i)
            if ((r = read_mode(tag, i, &module->Modes[i])) != RM_STATUS_OK)
                return r;
    }
    return RM_STATUS_OK;
}

RM_STATUS MAL_SetExtFatModule(node_tag_t module, const MAL_ExtFatModule *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Every mode is found before anything is written, so a record naming a
    // mode the adapter lacks changes nothing.
    node_tag_t groups[2];
    int used = 0;
    for (; used < 2; ++used) {
        const MAL_ExtFatMode &m = rec->Modes[used];
        // Mode may fill its array without a terminator, so it is copied into a buffer one byte
        // longer and terminated before it is compared.
        char mode[sizeof m.Mode + 1];
        std::memcpy(mode, m.Mode, sizeof m.Mode);
        mode[sizeof m.Mode] = '\0';
        // An empty mode ends the list, so at most two modes are set, and a record whose first mode
        // is empty writes nothing.
        if (mode[0] == '\0')
            break;
        RM_STATUS r = find_mode_group(module, mode, &groups[used]);
        if (r != RM_STATUS_OK)
            return r;
    }
    // For each mode, writes go in the order PCIFunctionMask, PortMask, TraceLevel. A failed write
    // returns at once, leaving earlier writes in place; MAL_EXTFAT_UNCHANGED or a TraceLevel of -1
    // leaves that value as it is.
    for (int i = 0; i < used; ++i) {
        const MAL_ExtFatMode &m = rec->Modes[i];
        char text[16];
        RM_STATUS r;
        if (m.PCIFunctionMask != MAL_EXTFAT_UNCHANGED) {
            // Masks are written as hex text, for example 0xf3.
            std::snprintf(text, sizeof text, "0x%x", m.PCIFunctionMask);
            if ((r = write_text(groups[i], "PCIFunctionMask", text)) != RM_STATUS_OK)
                return r;
        }
        if (m.PortMask != MAL_EXTFAT_UNCHANGED) {
            std::snprintf(text, sizeof text, "0x%x", m.PortMask);
            if ((r = write_text(groups[i], "PortMask", text)) != RM_STATUS_OK)
                return r;
        }
        if (m.TraceLevel != -1) {
            std::snprintf(text, sizeof text, "%d", m.TraceLevel);
            if ((r = write_text(groups[i], "TraceLevel", text)) != RM_STATUS_OK)
                return r;
        }
    }
    return RM_STATUS_OK;
}

RM_STATUS MAL_EnableLoggingOnAllModules(node_tag_t adapter, int32_t level, int32_t uart, int32_t ram,
                                        int32_t third, int32_t fourth)
{
    MAL_ActionParams params;
    std::memset(params, 0, sizeof params);
    // Slot 0 carries the level as decimal text, and slots 1 to 4 carry the four flags as Yes or
    // No.
    std::snprintf(params[0], VEXO_VALUE_SIZE, "%d", level);
    put_text(params, 1, yes_no(uart));
    put_text(params, 2, yes_no(ram));
    put_text(params, 3, yes_no(third));
    put_text(params, 4, yes_no(fourth));
    return run_traced_in(adapter, "ExtFATData", "EnableLoggingOnAllModules", params);
}

RM_STATUS MAL_DisableLoggingOnAllModules(node_tag_t adapter, int32_t uart, int32_t ram, int32_t third,
                                         int32_t fourth)
{
    MAL_ActionParams params;
    std::memset(params, 0, sizeof params);
    // With no level to send, the four flags start at slot 0.
    put_text(params, 0, yes_no(uart));
    put_text(params, 1, yes_no(ram));
    put_text(params, 2, yes_no(third));
    put_text(params, 3, yes_no(fourth));
    return run_traced_in(adapter, "ExtFATData", "DisableLoggingOnAllModules", params);
}

RM_STATUS MAL_SetDefaultLoggingConfig(node_tag_t adapter, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                      int32_t f, int32_t g)
{
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g;
    // The seven arguments are not passed on: the action runs with every parameter slot empty.
    MAL_ActionParams params;
    std::memset(params, 0, sizeof params);
    return run_traced_in(adapter, "ExtFATData", "SetDefaultLoggingConfiguration", params);
}

RM_STATUS MAL_RetrieveArmLog(node_tag_t adapter, const char *file, const char *mode)
{
    node_tag_t group = 0;
    // A failed lookup of either the group or the action returns
    // RM_STATUS_ERROR_MANAGEMENT_LIBRARY.
    if (MAL_get_node_tag(adapter, "ExtFATData", &group, MAL_NODE_GROUP) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    node_tag_t action = 0;
    if (MAL_get_node_tag(group, "RetrieveARMLog", &action, MAL_NODE_ACTION) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    MAL_ActionParams params;
    mal_ops::clear(params);
    // Without a file, slot 0 stays cleared; the mode always goes in slot 1.
    if (file)
        mal_ops::put_path(params, 0, file);
    put_text(params, 1, mode);
    if (MAL_do_action(group, action, params, nullptr, 0) == RM_STATUS_OK)
        return RM_STATUS_OK;
    // On failure, the library's last status tells a missing extended-FAT log apart from other
    // failures, which all become RM_STATUS_ERROR_RETRIEVE_FAILED.
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    if (MAL_get_last_status(&code, text) == VEXO_STATUS_SUCCESS && code == VEXO_STATUS_NO_EXTFAT_DATA)
        return RM_STATUS_ERROR_NO_EXTFAT_DATA;
    return RM_STATUS_ERROR_RETRIEVE_FAILED;
}

RM_STATUS MAL_SetVexoDebugLevel(int32_t level)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", level);
    // The level is written as decimal text to the VEXODebugLevel property under node tag 0.
    return write_text(0, "VEXODebugLevel", text);
}
