/*
 * Turns the adapter library's per-board queries and requests into the status codes the tool
 * reports. Board temperature comes from a dump mailbox. The persistent link-down setting and the
 * link state are read, and together they decide whether re-enabling a port needs a reset and a
 * clear. Factory defaults are requested through an embedded SLI configuration mailbox. A dump file
 * is named from the working directory, the encoded host name and serial, and the time, and dotted
 * four-field versions are compared by number; tracing goes to LogFp only while the engine trace is
 * on.
 */
#include "hba/adapter_state.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/utsname.h>
#include <unistd.h>

#include "adapters/adapter_table.h"
#include "adapters/converged_discovery.h"
#include "flash/debug_log.h"
#include "flash/engine_log.h"
#include "flash/rm_status.h"
#include "hba/adapter_family.h"
#include "hba/config_regions.h"
#include "hba/download_entry.h"
#include "hba/mbox_commands.h"
#include "hba/mbox_transport.h"
#include "hba/sli_config.h"
#include "kpl.h"
#include "mal/mal_dump_glue.h"
#include "mal/mal_records.h"
#include "mgmt/aw/vexo-backend/transport/ioctl_header.h"
#include "os/host_env.h"
#include "os/name_text.h"

// The do-while wrapper makes the macro a single statement, so it nests under an unbraced if, and
// its arguments are evaluated only while tracing is on.
#define STATE_TRACE(...)                                                                                               \
    do {                                                                                                               \
        if (EngineTraceOn())                                                                                           \
            rm_fprintf(LogFp, __VA_ARGS__);                                                                            \
    } while (0)

namespace {

// Families whose adapters report a board temperature.
const uint32_t kTemperatureFamilies[] = {0xE100, 0xE10A, 0xE10C, 0xE131, 0xE200, 0xF011, 0xF015, 0xF100, 0xF104,
                                         0xF10A, 0xF10B, 0xF111, 0xF112, 0xF180, 0xFC40, 0xFC50, 0x338F};
// Either the library result kLibraryNoTemperature or the adapter status kTemperatureStatusNone
// makes CLU_GetBoardTemp report BOARD_TEMP_NOT_AVAILABLE instead of a reading.
const uint16_t kTemperatureRegion = 0x1040;
const uint32_t kTemperatureWords = 5;
const uint16_t kTemperatureStatusNone = 0xFA;
const int kLibraryNoTemperature = 3;

// CLU_EnableAdapterPort refuses to clear the setting unless this bit is set in the driver's
// features word.
const uint64_t kFeaturePersistLinkDown = 0x400;

// The factory-defaults request.
const uint8_t kOpcodeSetFactoryDefaults = 169;
// Only the low four bits of the operation reach the request. The done status counts as success
// only together with a zero additional status.
const uint8_t kFactoryDefaultsVersion = 1;
const uint8_t kFactoryDefaultsOperation = 1;
const uint8_t kFactoryDefaultsDoneStatus = 0x2C;

// The directory part of a dump path has room for 127 characters.
const size_t kDumpDirectorySize = 128;
// Room for the whole dump path; a formatted name that does not fit is refused rather than cut.
const size_t kDumpPathSize = 256;
// Where a dump goes when the working directory cannot be read.
const char kDumpFallbackDirectory[] = "/tmp/";

// Library results 2 and 3 pass through unchanged, 4 becomes PERSIST_LINK_DOWN_UNSUPPORTED, and
// every other value becomes 1.
int map_link_down_status(int r)
{
    switch (r) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return PERSIST_LINK_DOWN_UNSUPPORTED;
    default:
        return 1;
    }
}

// Reads the first four dot-separated fields into out with strtoul; fewer than four fields fail,
// and fields after the fourth are ignored. strtok_r skips empty fields, so "1..2.3.4" reads as 1,
// 2, 3, 4, and a field without digits reads as 0.
bool split_version(const char *text, unsigned long out[4])
{
    // A copy is needed because strtok_r writes terminators into the text it splits.
    std::string copy(text);
    char *save = nullptr;
    char *field = strtok_r(&copy[0], ".", &save);
    for (int i = 0; i < 4; ++i) {
        if (!field)
            return false;
        out[i] = std::strtoul(field, nullptr, 10);
        field = strtok_r(nullptr, ".", &save);
    }
    return true;
}

} // namespace

int CLU_GetBoardTemp(int board, uint32_t *temperature)
{
    if (!temperature)
        return 1;
    // The board number is cut to eight bits for the family lookup.
    const uint32_t family = AdapterFamily(static_cast<uint8_t>(board));
    bool asked = false;
    for (uint32_t f : kTemperatureFamilies)
        asked = asked || f == family;
    // Families outside the list report 0 with success, and no command is sent.
    if (!asked) {
        *temperature = 0;
        return 0;
    }

    MBOX_CMD mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.mbxCommand = MBX_DUMP;
    uint8_t *b = reinterpret_cast<uint8_t *>(&mbox);
    b[4] = DUMP_TYPE_TEMPERATURE;
    mbox_put_u16(b, 8, kTemperatureRegion);
    int r;
    // Adapters with the extended mailbox take the V2 call. The others get bit 0x10 in byte 4 and
    // kTemperatureWords at byte 16 before the older call.
    if (IsIssueMboxV2ExtSupported(board)) {
        r = KPL_IssueMboxWithRetryV2(board, &mbox, 64, 3, MBOX_WAIT_TEMPERATURE);
    } else {
        b[4] |= 0x10;
        mbox_put_u32(b, 16, kTemperatureWords);
        r = KPL_IssueMboxWithRetry(board, &mbox, 32, 32, 3, MBOX_WAIT_TEMPERATURE);
    }
    // Both "no reading" answers are reported apart from other failures, with the command and
    // status kept in gErrorData.
    if (r == kLibraryNoTemperature || mbox.mbxStatus == kTemperatureStatusNone) {
        gErrorData.command = mbox.mbxCommand;
        gErrorData.status = mbox.mbxStatus;
        *temperature = BOARD_TEMP_NONE;
        return BOARD_TEMP_NOT_AVAILABLE;
    }
    if (r != 0) {
        // Other failures read as no temperature so that the VPD read goes on.
        gErrorData.command = mbox.mbxCommand;
        gErrorData.status = mbox.mbxStatus;
        *temperature = 0;
        return 0;
    }
    *temperature = static_cast<uint32_t>(b[20]) | static_cast<uint32_t>(b[24]) << 8 |
                   static_cast<uint32_t>(b[28]) << 16;
    return 0;
}

int CLU_GetPersistLinkDownCfg(int board, uint8_t *configured)
{
    if (!configured)
        return 1;
    uint16_t value = 0;
    int r = KPL_GetPersistLinkDown(board, &value);
    // The value is traced before the result is checked, so a failed read traces the initial 0.
    STATE_TRACE("[CLU_GetPersistLinkDownCfg] - kplStatus = %d, linkDown = %d\n", r, value);
    if (r != 0)
        return map_link_down_status(r);
    *configured = value != 0 ? 1 : 0;
    return 0;
}

int CLU_GetLinkInfo(int board, uint8_t *linkState)
{
    STATE_TRACE("\n[CLU_GetLinkInfo]\n");
    KPL_LINK_INFO info;
    std::memset(&info, 0, sizeof info);
    int r = KPL_GetLinkInfo(board, &info);
    STATE_TRACE("\n[CLU_GetLinkInfo] - kplStatus = %d, linkInfo.a_linkState = %d\n", r, info.linkState);
    // A null linkState is checked only after the query, so the library is still called; either
    // failure returns 1.
    if (r != 0 || !linkState)
        return 1;
    *linkState = info.linkState;
    return 0;
}

int CLU_EnableAdapterPort(int board)
{
    STATE_TRACE("\n[CLU_EnableAdapterPort]\n");
    uint8_t configured = 0;
    // The configuration is read before the link state; if either read fails, the enable stops with
    // ADAPTER_STATE_FAILED before anything changes.
    if (CLU_GetPersistLinkDownCfg(board, &configured) != 0) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Unable to Retrieve Persistent LinkDown configuration\n");
        return ADAPTER_STATE_FAILED;
    }
    uint8_t state = 0;
    if (CLU_GetLinkInfo(board, &state) != 0) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Unable to Retrieve current Link state\n");
        return ADAPTER_STATE_FAILED;
    }
    // Only states 1 through LNK_DOWN_PERSIST are known; 0 and anything above are refused.
    if (state == 0 || state > LNK_DOWN_PERSIST) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Unknown link state\n");
        return ADAPTER_STATE_FAILED;
    }
    // Nothing is configured, so the port counts as enabled and is left as it is.
    if (!configured) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Adapter port is already enabled. persistLinkDown %d\n", configured);
        return 0;
    }
    // When the setting is configured but the link is not yet persistently down, the adapter is
    // reset first; a failed reset is only logged, and the enable goes on.
    if (state == LNK_DOWN_PERSIST) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Persistent LinkDown feature is enabled\n");
        logDebugOutput("CLU_EnableAdapterPort: Persistent LinkDown feature is enabled\n");
    } else {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Persistent LinkDown feature is configured, but not yet enabled\n");
        int reset = ResetAdapter(static_cast<uint8_t>(board));
        if (reset != 0) {
            STATE_TRACE("\n[CLU_EnableAdapterPort] - Adapter reset failed %d\n", reset);
            logDebugOutput("CLU_EnableAdapterPort: Adapter reset failed %d\n", reset);
        }
    }

    KPL_DRV_INFO drv;
    std::memset(&drv, 0, sizeof drv);
    // version is set to 4 before the call; the features word that comes back must carry
    // kFeaturePersistLinkDown.
    drv.version = 4;
    int r = KPL_GetDrvInfo(board, &drv);
    if (r != 0) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - KPL_GetDrvInfo error kplStatus %d\n", r);
        return ADAPTER_STATE_FAILED;
    }
    if ((drv.features & kFeaturePersistLinkDown) == 0) {
        STATE_TRACE("\n[CLU_EnableAdapterPort] - Feature not supported status %d\n", r);
        logDebugOutput("CLU_EnableAdapterPort: Feature not supported status %d\n", r);
        return ADAPTER_STATE_FAILED;
    }

    // A successful clear is followed by a reset, and a failed reset returns 1 even though the
    // setting was cleared. Results 2 to 4 map as for the configuration read, and any other result
    // becomes ENABLE_PORT_SET_FAILED.
    r = KPL_SetPersistLinkDown(board, 0);
    switch (r) {
    case 0: {
        int reset = ResetAdapter(static_cast<uint8_t>(board));
        if (reset != 0) {
            STATE_TRACE("\n[CLU_EnableAdapterPort] - Adapter reset failed kplStatus %d\n", reset);
            return 1;
        }
        return 0;
    }
    case 2:
    case 3:
    case 4:
        return map_link_down_status(r);
    default:
        return ENABLE_PORT_SET_FAILED;
    }
}

int setFactoryDefaultsSLI4(int board)
{
    STATE_TRACE("\n[setFactoryDefaultsSLI4]\n");
    // The embedded request needs the extended mailbox; without it nothing is sent.
    if (!IsIssueMboxV2ExtSupported(board)) {
        STATE_TRACE("\n[setFactoryDefaultsSLI4] - Extended mode not supported!\n");
        return ADAPTER_STATE_FAILED;
    }
    uint8_t buffer[MBOX_CMD_SIZE];
    std::memset(buffer, 0, sizeof buffer);
    // Byte 1 carries the command and byte 8 the embedded length; the request header and its
    // four-byte body are placed at SLI_CONFIG_PAYLOAD_OFFSET.
    buffer[1] = MBX_SLI_CONFIG;
    buffer[4] = 0x01; // embedded
    mbox_put_u32(buffer, 8, SLI_CONFIG_EMBEDDED_SIZE);
    uint8_t *cmd = buffer + SLI_CONFIG_PAYLOAD_OFFSET;
    IOCTL_REQUEST_HEADER request;
    std::memset(&request, 0, sizeof request);
    request.opcode = kOpcodeSetFactoryDefaults;
    request.subsystem = SUBSYSTEM_COMMON;
    request.request_length = 4;
    request.version = kFactoryDefaultsVersion;
    std::memcpy(cmd, &request, sizeof request);
    cmd[16] = 0; // profile id
    cmd[17] = kFactoryDefaultsOperation & 0x0F;

    STATE_TRACE("\n[setFactoryDefaultsSLI4] - Command - KPL_IssueMboxWithRetryV2\n");
    STATE_TRACE("opCode = %u\n", request.opcode);
    STATE_TRACE("subSystem = %u\n", request.subsystem);
    STATE_TRACE("timeout = %u\n", request.timeout);
    STATE_TRACE("requestLength = %u\n", request.request_length);
    STATE_TRACE("version = %u\n", request.version);
    STATE_TRACE("profileID = %u\n", cmd[16]);
    STATE_TRACE("operation = %u\n", cmd[17] & 0x0Fu);
    int r = KPL_IssueMboxWithRetryV2(board, buffer, 64, 1, MBOX_WAIT);
    IOCTL_RESPONSE_HEADER response;
    // The response is read back from the same bytes the request was written to, with the status
    // and additional status at offsets 4 and 5.
    std::memcpy(&response, cmd, sizeof response);
    const uint8_t status = cmd[4];
    const uint8_t additional = cmd[5];
    STATE_TRACE("\n[setFactoryDefaultsSLI4] - Response - KPL_IssueMboxWithRetryV2\n");
    STATE_TRACE("kplStatus = %d\n", r);
    STATE_TRACE("status = %u\n", status);
    STATE_TRACE("additionalStatus = %u\n", additional);
    STATE_TRACE("responseLength = %u\n", response.response_length);
    STATE_TRACE("actualLength = %u\n", response.actual_response_length);
    // The adapter answers this request with a non-zero status, so the library
    // reports 2 for the one good outcome.
    if (r != 2) {
        STATE_TRACE("\n[setFactoryDefaultsSLI4] - kplStatus (%X)\n", static_cast<unsigned>(r));
        return ADAPTER_STATE_FAILED;
    }
    // An actual length greater than the stated response length is refused.
    if (response.actual_response_length > response.response_length) {
        STATE_TRACE("\n[setFactoryDefaultsSLI4] - actualLength (%d) > responseLength (%d)\n",
                    static_cast<int>(response.actual_response_length), static_cast<int>(response.response_length));
        return ADAPTER_STATE_FAILED;
    }
    // Success requires exactly the done status with a zero additional status; any other pair
    // fails, a zero status included.
    if (status == kFactoryDefaultsDoneStatus && additional == 0) {
        STATE_TRACE("\n[setFactoryDefaultsSLI4] - Success exit status (%d)\n", FACTORY_DEFAULTS_DONE);
        return FACTORY_DEFAULTS_DONE;
    }
    STATE_TRACE("\n[setFactoryDefaultsSLI4] - Unknown exit status (%d)\n", ADAPTER_STATE_FAILED);
    return ADAPTER_STATE_FAILED;
}

int GetHostName(char *buffer, size_t size)
{
    // size must lie between 1 and HOST_NAME_SIZE, and buffer must not be null.
    if (size > HOST_NAME_SIZE || !buffer || size == 0)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    struct utsname u;
    const char *name = uname(&u) == 0 ? u.nodename : "DEFAULTHostName";
    // At most size - 1 bytes are copied, which leaves room for the terminator; with size 8 and a
    // 20-character node name, 7 characters and a zero are written.
    const size_t n = strnlen(name, size - 1);
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    return 0;
}

int Dump(int board, int ignored, int mode, int passedOn)
{
    (void)ignored;
    // When gVEXO is 0, the status is also stored in WIN_Error and printed.
    if (gVEXO == 0) {
        WIN_Error = DUMP_VEXO_NOT_AVAILABLE;
        QBprintf("VEXO not available\n");
        return DUMP_VEXO_NOT_AVAILABLE;
    }
    // The board must exist and its controllerIndex must lie below gAwCount before that index is
    // used in the controller table.
    if (!gAdapters || !AdapterExists4(static_cast<uint32_t>(board)) || !gCB_Arcwright ||
        gAdapters[board].controllerIndex >= gAwCount)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const node_tag_t tag = gCB_Arcwright[gAdapters[board].controllerIndex].tag;
    MAL_AWProperties properties;
    std::memset(&properties, 0, sizeof properties);
    int r = MAL_GetAWProperties(tag, &properties);
    if (r != 0)
        return r;

    // A working directory too long for the path's directory part is refused,
    // never cut.
    char directory[kDumpDirectorySize];
    char cwd[PATH_MAX + 1];
    // A working directory of n characters needs n + 2 bytes with its slash and terminator, so n up
    // to 126 fits and 127 is refused.
    if (getcwd(cwd, sizeof cwd)) {
        const size_t n = std::strlen(cwd);
        if (n + 1 >= sizeof directory)
            return RM_STATUS_ERROR_INVALID_ARGUMENT;
        std::memcpy(directory, cwd, n);
        directory[n] = '/';
        directory[n + 1] = '\0';
    } else if (errno == ERANGE || host_path(kDumpFallbackDirectory, directory, sizeof directory) != 0) {
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    }

    char host[HOST_NAME_SIZE];
    // The result is not checked, because sizeof host is within the range GetHostName accepts and
    // it then always writes a terminated name.
    GetHostName(host, sizeof host);
    // stamp stays empty if localtime_r fails, which leaves the last field of the file name empty.
    char stamp[32] = "";
    time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", &local);

    // Neither the host name nor the adapter's serial is ours: what a file
    // name cannot carry is encoded, so the dump lands in its directory.
    char hostName[HOST_NAME_SIZE * NAME_TEXT_GROWTH + 1];
    // Each encode buffer holds NAME_TEXT_GROWTH bytes per source byte plus one.
    char serial[sizeof properties.SerialNumber * NAME_TEXT_GROWTH + 1];
    if (name_text_encode(host, sizeof host, hostName, sizeof hostName) < 0 ||
        name_text_encode(properties.SerialNumber, sizeof properties.SerialNumber, serial, sizeof serial) < 0)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char path[kDumpPathSize];
    // The name has the form <directory><host>_<serial>_<stamp>.efd. snprintf returns the length it
    // needed, so a result of 256 or more means the path was cut, and it is refused.
    int n = std::snprintf(path, sizeof path, "%s%s_%s_%s.efd", directory, hostName, serial, stamp);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;

    // mode and passedOn go to GenerateEfdDump unchanged; the path is printed only on success.
    r = GenerateEfdDump(tag, mode, path, passedOn);
    if (r == 0)
        QBprintf("Successfully created %s.\n", path);
    return r;
}

int isActiveFwEqualToFwOnFlash(const char *first, const char *second)
{
    unsigned long a[4], b[4];
    if (!first || !second || !split_version(first, a) || !split_version(second, b))
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}
