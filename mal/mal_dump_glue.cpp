/*
 * Converts between this interface's numeric codes and records and the client layer's texts and
 * trace-module records, and passes logging, dump and retrieval requests to the client calls.
 * read_modules enumerates the adapter's module tags and then fetches the whole configuration. The
 * event-log getter and setter both use it; the setter finds a module by name and writes it through
 * the tag at the same index. Validation upper-cases mode names in place before a write. The tree
 * report walks groups recursively from the root, and every library call runs inside the client's
 * critical section.
 */
#include "mal/mal_dump_glue.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mal/mal_core.h"
#include "mal/mal_log_ops.h"
#include "mal/mal_maintenance.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"

// Pins the layouts callers depend on: a mode is three 4-byte integers plus an 8-byte name (20),
// and a module is four modes plus a 32-byte name (4 × 20 + 32 = 112). The configuration is five
// 4-byte counts plus a 32-byte type (52), followed by 64 modules.
static_assert(sizeof(ConfigDataMode) == 20, "ConfigDataMode layout");
static_assert(sizeof(ConfigDataModule) == 112, "ConfigDataModule layout");
static_assert(sizeof(EventLogConfigData) == 52 + 64 * 112, "EventLogConfigData layout");

namespace
{

// Indexed by snapshot-mode code 0 to 2. The longest text, "FLASH", needs 6 bytes with its
// terminator.
const char *const kSnapshotModes[] = {"FLASH", "RAM", "DDR"};

// Firmware trace level of each code, by code.
const int32_t kTraceLevels[] = {-1, 255, 0, 1, 4, 5, 8, 16, 32, 48, 64, 128};
// The table holds 12 entries, so the valid codes are 0 to 11.
const int kTraceCodes = sizeof kTraceLevels / sizeof kTraceLevels[0];

// The only mode names known_mode accepts. The match is exact, so names must already be upper case.
const char *const kModeNames[] = {"UART", "RAM", "NVRAM", "TFTP"};

// A mode name field holds up to its width, terminated or not.
bool known_mode(const char *name)
{
    // strnlen stops at the field width, so an unterminated 8-byte name has length 8. No known name
    // is that long, so such a name never matches.
    size_t n = strnlen(name, DMP_MODE_NAME_SIZE);
    for (const char *known : kModeNames)
        if (std::strlen(known) == n && std::memcmp(known, name, n) == 0)
            return true;
    return false;
}

// Width of the report's lines.
const int kLineWidth = 79;

// One entry "  name=value"; a value too long for the line goes on in pieces
// of the same width, each on a line indented past "  name=".
void print_entry(FILE *out, const char *name, const char *value)
{
    int name_len = static_cast<int>(std::strlen(name));
    // For name "speed", width is 79 - 3 - 5 = 71. A 150-character value prints characters 0–70 on
    // the first line. It then prints 71–141 and 142–149 on lines indented 8 spaces, the length of
    // "  speed=".
    int width = kLineWidth - 3 - name_len;
    int len = static_cast<int>(std::strlen(value));
    if (width <= 0 || len <= width) {
        std::fprintf(out, "  %s=%s\n", name, value);
        return;
    }
    std::fprintf(out, "  %s=%.*s\n", name, width, value);
    for (int at = width; at < len; at += width)
        std::fprintf(out, "%*s%.*s\n", name_len + 3, "", width, value + at);
}

// The text that stands in for a value that could not be read.
void read_error_text(VEXO_status_t status, char *text, size_t size)
{
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char message[MAL_STATUS_TEXT_SIZE] = "";
    MAL_EnterCriticalSection();
    // The library's last status is read under the lock and preferred over the call's own status. A
    // message comes first, then a non-success code, then the name of a status from 1 to 14.
    VEXO_get_last_status(&code, message);
    MAL_LeaveCriticalSection();
    // Forces termination in case the library filled the whole buffer.
    message[sizeof message - 1] = '\0';
    if (message[0])
        std::snprintf(text, size, "ERROR: VEXO_get_property_val - get_last_status code=%d, Error msg='%s'", code,
                      message);
    else if (code != VEXO_STATUS_SUCCESS)
        std::snprintf(text, size, "ERROR: VEXO_get_property_val - get_last_status code=%d, no error msg.", code);
    else if (status >= 1 && status <= 14)
        std::snprintf(text, size, "ERROR: VEXO_get_property_val - vexo_status=%d (%s)", status,
                      vexo_error_strings[status]);
    else
        std::snprintf(text, size, "ERROR: VEXO_get_property_val - vexo_status=%d", status);
}

// The group's children of one kind. The library fills the list only up to
// the room it is given; a group with more children is refused (false).
bool child_tags(node_tag_t group, int kind, std::vector<node_tag_t> &tags)
{
    tags.assign(DMP_REPORT_MAX_CHILDREN, 0);
    // In and out: passes the room available and receives the number of children. A count above the
    // room means the list was cut short, so it is refused rather than printed in part.
    unsigned int count = DMP_REPORT_MAX_CHILDREN;
    MAL_EnterCriticalSection();
    VEXO_status_t status = VEXO_get_child_tags(group, tags.data(), &count, kind);
    MAL_LeaveCriticalSection();
    if (status != VEXO_STATUS_SUCCESS || count > DMP_REPORT_MAX_CHILDREN) {
        tags.clear();
        return false;
    }
    // Shrinks the list to the children actually returned.
    tags.resize(count);
    return true;
}

bool node_name(node_tag_t tag, int kind, char name[VEXO_MAX_NAME_SIZE])
{
    MAL_EnterCriticalSection();
    VEXO_status_t status = VEXO_get_node_name(tag, name, kind);
    MAL_LeaveCriticalSection();
    return status == VEXO_STATUS_SUCCESS;
}

// Calls `visit` with the tag and name of each child of one kind; a list the
// library cannot give shows as an error line of the report.
template <typename Visit>
void each_child(FILE *out, node_tag_t group, int kind, int node_kind, const char *what, Visit visit)
{
    std::vector<node_tag_t> tags;
    // After a failure the list is empty, so the loop below visits nothing. Children whose names
    // cannot be read are skipped silently.
    if (!child_tags(group, kind, tags))
        std::fprintf(out, "  ERROR: VEXO_get_child_tags - more than %d %s or no list\n", DMP_REPORT_MAX_CHILDREN,
                     what);
    for (node_tag_t tag : tags) {
        char name[VEXO_MAX_NAME_SIZE];
        if (node_name(tag, node_kind, name))
            visit(tag, name);
    }
}

// Answers 1 for this group, plus 1 per property printed, plus each subgroup's own count.
int report_group(FILE *out, node_tag_t group, const std::string &path, int depth, int limit)
{
    std::fprintf(out, "\n%s :\n", path.c_str());
    // At the limit, the group's heading is printed but not its contents. A limit of 0 means no
    // limit.
    if (limit != 0 && depth >= limit)
        return 1;
    int count = 1;
    each_child(out, group, VEXO_CHILD_PROPERTIES, VEXO_NODE_PROPERTY, "properties",
               [&](node_tag_t tag, const char *name) {
                   char value[VEXO_VALUE_SIZE] = "";
                   MAL_EnterCriticalSection();
                   VEXO_status_t status = VEXO_get_property_val(group, tag, value, VEXO_VALUE_SIZE);
                   MAL_LeaveCriticalSection();
                   char error[MAL_STATUS_TEXT_SIZE + 100];
                   const char *shown = value;
                   if (status != VEXO_STATUS_SUCCESS) {
                       read_error_text(status, error, sizeof error);
                       shown = error;
                   } else {
                       // Terminates a value that filled the whole buffer.
                       value[VEXO_VALUE_SIZE - 1] = '\0';
                   }
                   print_entry(out, name, shown);
                   ++count;
               });
    each_child(out, group, VEXO_CHILD_GROUPS, VEXO_NODE_GROUP, "groups", [&](node_tag_t tag, const char *name) {
        // Keeps the root from producing "//": "/" plus "a" gives "/a", and "/a" plus "b" gives
        // "/a/b".
        std::string child = (path == "/" ? "" : path) + "/" + name;
        count += report_group(out, tag, child, depth + 1, limit);
    });
    return count;
}

// The adapter's trace modules: their tags, then the whole configuration.
struct Modules {
    // The tag list and count are passed to the enumeration together. The count starts at the room
    // in the list and later bounds the slots the setter may write.
    std::vector<uint32_t> tags = std::vector<uint32_t>(MAL_MAX_TAGS);
    int count = MAL_MAX_TAGS;
    // Kept on the heap and value-initialized.
    std::unique_ptr<MAL_ExtFatData> data{new MAL_ExtFatData()};
};

// The first failing call's result, else 0.
RM_STATUS read_modules(node_tag_t adapter, Modules *m)
{
    RM_STATUS r = MAL_EnumerateExtFatModules(adapter, &m->count, m->tags.data());
    if (r != RM_STATUS_OK)
        return r;
    return MAL_GetExtFatData(adapter, m->data.get());
}

} // namespace

RM_STATUS Dmp_CopyToMal_SnapshotMode(char *out, int size, int mode)
{
    // Sizes of 5 or less cannot hold "FLASH" and its terminator. The code is range-checked before
    // indexing the table.
    if (!out || size <= 5 || mode < DMP_SNAPSHOT_FLASH || mode > DMP_SNAPSHOT_DDR)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    std::snprintf(out, static_cast<size_t>(size), "%s", kSnapshotModes[mode]);
    return RM_STATUS_OK;
}

RM_STATUS Dmp_MapFromMal_TraceLevel(int32_t *code, int32_t level)
{
    if (!code)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Linear search of the table, so a level of 16 gives code 7. On no match, *code is left as it
    // was.
    for (int c = 0; c < kTraceCodes; ++c) {
        if (kTraceLevels[c] == level) {
            *code = c;
            return RM_STATUS_OK;
        }
    }
    return RM_STATUS_ERROR;
}

RM_STATUS Dmp_MapToMal_TraceLevel(int32_t *level, int32_t code)
{
    if (!level)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // -1 passes through unchanged, in addition to code 0, which also maps to -1.
    if (code == -1) {
        *level = -1;
        return RM_STATUS_OK;
    }
    if (code < 0 || code >= kTraceCodes)
        return RM_STATUS_ERROR;
    *level = kTraceLevels[code];
    return RM_STATUS_OK;
}

RM_STATUS Dmp_CopyFromMal_ConfigDataModule(int kind, ConfigDataModule *out, const MAL_ExtFatModule *in)
{
    if (!out || !in)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Zeroing first leaves every byte not copied below at 0. The name is copied at full width, so
    // it may stay unterminated.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->ModuleName, in->ModuleString, sizeof out->ModuleName);
    // Kind 2 keeps the low 4 bits of the function mask, so 0x1F3 becomes 0x3. Any other kind keeps
    // 8 bits, giving 0xF3.
    uint32_t function_bits = kind == DMP_KIND_FOUR_FUNCTIONS ? 0xF : 0xFF;
    for (int i = 0; i < DMP_MODES; ++i) {
        const MAL_ExtFatMode &from = in->Modes[i];
        ConfigDataMode &to = out->Modes[i];
        to.FunctionMask = static_cast<int32_t>(from.PCIFunctionMask & function_bits);
        to.PortMask = static_cast<int32_t>(from.PortMask);
        // A level outside the table stops the copy, and `out` is left partly filled.
        if (Dmp_MapFromMal_TraceLevel(&to.TraceLevel, from.TraceLevel) != RM_STATUS_OK)
            return RM_STATUS_ERROR;
        std::memcpy(to.ModeName, from.Mode, sizeof to.ModeName);
    }
    return RM_STATUS_OK;
}

RM_STATUS Dmp_CopyToMal_ConfigDataModule(MAL_ExtFatModule *out, const ConfigDataModule *in)
{
    if (!out || !in)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->ModuleString, in->ModuleName, sizeof in->ModuleName);
    for (int i = 0; i < DMP_MODES; ++i) {
        const ConfigDataMode &from = in->Modes[i];
        MAL_ExtFatMode &to = out->Modes[i];
        // The first mode without a name ends the list. That slot is marked to leave masks and
        // level unchanged, and later slots stay zeroed.
        if (from.ModeName[0] == '\0') {
            if (i == 0)
                return RM_STATUS_ERROR_INVALID_VALUE;
            to.PortMask = MAL_EXTFAT_UNCHANGED;
            to.PCIFunctionMask = MAL_EXTFAT_UNCHANGED;
            to.TraceLevel = -1;
            break;
        }
        std::memcpy(to.Mode, from.ModeName, sizeof to.Mode);
        to.PCIFunctionMask = static_cast<uint32_t>(from.FunctionMask);
        to.PortMask = static_cast<uint32_t>(from.PortMask);
        if (Dmp_MapToMal_TraceLevel(&to.TraceLevel, from.TraceLevel) != RM_STATUS_OK)
            return RM_STATUS_ERROR;
    }
    return RM_STATUS_OK;
}

RM_STATUS GetAwEventLogConfigDataAll(node_tag_t adapter, EventLogConfigData *out, int kind)
{
    if (!out)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    Modules m;
    RM_STATUS r = read_modules(adapter, &m);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_ExtFatData *data = m.data.get();
    out->MaxLogEntries = static_cast<uint32_t>(data->MaxLogEntries);
    out->LogEntrySize = static_cast<uint32_t>(data->LogEntrySize);
    out->ModeCount = static_cast<uint32_t>(data->ModeCount);
    out->ModuleCount = static_cast<uint32_t>(data->ModuleCount);
    out->SupportedModes = 0;
    // One byte longer than the field, so strtok_r always finds a terminator.
    char modes[sizeof data->SupportedModes + 1];
    std::memcpy(modes, data->SupportedModes, sizeof data->SupportedModes);
    modes[sizeof data->SupportedModes] = '\0';
    char *save = nullptr;
    // Tokens are split on spaces or commas and upper-cased. Only UART and RAM set bits, so "uart,
    // ram,nvram" gives 3.
    for (char *part = strtok_r(modes, " ,", &save); part; part = strtok_r(nullptr, " ,", &save)) {
        for (char *c = part; *c; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (std::strcmp(part, "UART") == 0)
            out->SupportedModes |= DMP_MODE_UART;
        else if (std::strcmp(part, "RAM") == 0)
            out->SupportedModes |= DMP_MODE_RAM;
    }
    std::memcpy(out->LoggingType, data->LoggingType, sizeof out->LoggingType);
    // The type is cut to 31 characters to keep it terminated.
    out->LoggingType[sizeof out->LoggingType - 1] = '\0';
    // The record holds at most 64 modules, as the caller's does.
    int modules = m.count < data->ModuleCount ? m.count : data->ModuleCount;
    // Uses the smaller of the enumerated tag count and the configuration's module count, capped at
    // 64. A copy failure returns with the earlier modules already filled in.
    for (int i = 0; i < modules && i < DMP_MAX_MODULES; ++i) {
        r = Dmp_CopyFromMal_ConfigDataModule(kind, &out->Modules[i], &data->Modules[i]);
        if (r != RM_STATUS_OK)
            return r;
    }
    return RM_STATUS_OK;
}

RM_STATUS SetAwEventLogConfigDataModule(node_tag_t adapter, ConfigDataModule *module, int kind)
{
    int32_t valid = 0;
    // Validation also upper-cases the caller's mode names, so the module is written with
    // upper-case names.
    RM_STATUS r = ValidateConfigDataModule(0, module, &valid, kind);
    if (r != RM_STATUS_OK)
        return r;
    Modules m;
    if ((r = read_modules(adapter, &m)) != RM_STATUS_OK)
        return r;
    // Only slots that have a module tag can be written.
    int slots = m.count < DMP_MAX_MODULES ? m.count : DMP_MAX_MODULES;
    for (int i = 0; i < slots; ++i) {
        // Names are compared across the full field width, whether or not they are terminated. The
        // first match is written and nothing after it is examined.
        if (std::strncmp(m.data->Modules[i].ModuleString, module->ModuleName, sizeof module->ModuleName) != 0)
            continue;
        MAL_ExtFatModule rec;
        r = Dmp_CopyToMal_ConfigDataModule(&rec, module);
        if (r != RM_STATUS_OK)
            return r;
        // The tag at the matching index addresses that module.
        return MAL_SetExtFatModule(static_cast<node_tag_t>(m.tags[static_cast<size_t>(i)]), &rec);
    }
    return RM_STATUS_ERROR_INVALID_VALUE;
}

RM_STATUS SetAwEventLogTraceLevel(node_tag_t adapter, int32_t code, int32_t uart, int32_t ram, int32_t third,
                                  int32_t fourth)
{
    // At least one mode flag must be non-zero.
    if (!uart && !ram && !third && !fourth)
        return RM_STATUS_ERROR_INVALID_VALUE;
    if (code == DMP_TRACE_DISABLED)
        return MAL_DisableLoggingOnAllModules(adapter, uart, ram, third, fourth);
    int32_t level = 0;
    // Code 0 maps to level -1 and is passed on as such.
    if (Dmp_MapToMal_TraceLevel(&level, code) != RM_STATUS_OK)
        return RM_STATUS_ERROR;
    return MAL_EnableLoggingOnAllModules(adapter, level, uart, ram, third, fourth);
}

RM_STATUS SetAwDefaultLoggingConfig(node_tag_t adapter)
{
    return MAL_SetDefaultLoggingConfig(adapter, 0, 0, 0, 0, 0, 0, 0);
}

RM_STATUS ValidateConfigDataModule(int unused, ConfigDataModule *module, int32_t *valid, int kind)
{
    (void)unused;
    if (!module || !valid)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    *valid = 1;
    // A module needs a name before anything else is checked.
    if (module->ModuleName[0] == '\0') {
        *valid = 0;
        return RM_STATUS_ERROR_INVALID_VALUE;
    }
    int32_t max_function = kind == DMP_KIND_FOUR_FUNCTIONS ? 15 : 255;
    for (int i = 0; i < DMP_MODES; ++i) {
        ConfigDataMode &m = module->Modes[i];
        // Upper-cases all 8 bytes of the field. Bytes after the terminator stay 0.
        for (char &c : m.ModeName)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!known_mode(m.ModeName)) {
            if (i == 0) {
                *valid = 0;
                return RM_STATUS_ERROR_INVALID_VALUE;
            }
            // An unknown name after the first mode ends the list. The remaining modes are not
            // checked.
            return RM_STATUS_OK;
        }
        // Each mask is either -1 or in range. With kind 2, a function mask of 16 is refused; with
        // any other kind, it passes. Port masks go up to 15 for every kind.
        if (m.FunctionMask < -1 || m.FunctionMask > max_function || m.PortMask < -1 || m.PortMask > 15) {
            *valid = 0;
            return RM_STATUS_ERROR_INVALID_VALUE;
        }
    }
    return RM_STATUS_OK;
}

RM_STATUS GenerateEfdDump(node_tag_t adapter, int mode, const char *path, int unused)
{
    (void)unused;
    if (!path)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Eight bytes hold "FLASH" and its terminator, and exceed the 5-byte minimum the copy demands.
    char text[8];
    RM_STATUS r = Dmp_CopyToMal_SnapshotMode(text, sizeof text, mode);
    if (r != RM_STATUS_OK)
        return r;
    return MAL_RetrieveArmLog(adapter, path, text);
}

RM_STATUS GenerateCoreDump(node_tag_t adapter, const char *kind, const char *path)
{
    if (!path)
        return RM_STATUS_ERROR_NO_OUTPUT_FILE;
    switch (MAL_RetrieveCoreDump(adapter, path, kind)) {
    case VEXO_STATUS_SUCCESS:
        return RM_STATUS_OK;
    case VEXO_STATUS_INVALID_VALUE:
    case VEXO_STATUS_API_INVALID_VALUE:
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    case VEXO_STATUS_IMMEDIATE_REBOOT_REQUIRED:
        return RM_STATUS_REBOOT_REQUIRED;
    case VEXO_STATUS_FILE_WR_OP_NOT_SUPPORTED:
        return RM_STATUS_ERROR_RETRIEVE_FAILED;
    default:
        // A segment failure (269) lands here too, although the file exists.
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    }
}

int Dmp_VexoReport(int depth_limit, FILE *stream)
{
    // The report starts from tag 0 as the root, with path "/" and depth 0.
    return report_group(stream ? stream : stdout, 0, "/", 0, depth_limit);
}
