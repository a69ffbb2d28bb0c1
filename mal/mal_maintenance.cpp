/*
 * Maintenance operations that each look up a named action, group or property under an adapter or
 * port through the management library, fill an action parameter block or a property descriptor
 * table, then run or read it and map the outcome to an RM_STATUS or a VEXO_status_t. The actions
 * that take a file path share prepare, which finds the action and zeroes the block. The BaseT10G
 * functions share baset_group and run_baset_action. Where an answer comes from
 * MAL_get_last_status, that read comes after the action it reports on, so no other library call
 * may run between them.
 */
#include "mal/mal_maintenance.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::child_group;
using mal_ops::clear;
using mal_ops::find;
using mal_ops::leave_out;
using mal_ops::put_text;
using mal_ops::read_child;
using mal_ops::read_group;
using mal_ops::read_text;
using mal_ops::run_texts;

namespace
{

// Number of VPDData texts read for a function's VPD; the FRU VPD reads twelve FRUVPDData texts.
const int kVpdTexts = 9;
const int kFruVpdTexts = 12;

// The action of an adapter with its one parameter, a file path; false when
// the action is missing.
bool prepare(node_tag_t adapter, const char *action, const char *param, node_tag_t *tag, MAL_ActionParams params)
{
    // On failure the block is left unzeroed, but every caller then returns 114 at once, so it is
    // never sent.
    if (MAL_get_node_tag(adapter, action, tag, MAL_NODE_ACTION) != RM_STATUS_OK)
        return false;
    // The whole block is zeroed so every slot the caller does not fill is empty; a null param
    // leaves slot 0 empty too.
    std::memset(params, 0, sizeof(MAL_ActionParams));
    if (param)
        mal_ops::put_path(params, 0, param);
    return true;
}

} // namespace

int32_t MAL_UpgradeFlash(node_tag_t adapter, const char *file)
{
    node_tag_t action = 0;
    MAL_ActionParams params;
    if (!prepare(adapter, "UpgradeFlashROM", file, &action, params))
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    // run_with_status answers the run's outcome and stores, through code, the status the action
    // left.
    int32_t result = mal_ops::run_with_status(adapter, action, params, &code);
    // Case by case: a run that succeeded with code -1 answers 55; a run that failed with code 0
    // answers the flash-failed status; every other pair answers code as it is, so a failed run
    // whose status is -1 answers -1.
    if (result == RM_STATUS_OK && code == static_cast<VEXO_status_t>(-1))
        return VEXO_STATUS_REBOOT_REQUIRED;
    // A handler that failed without a status must not read as a flash done.
    if (result != RM_STATUS_OK && code == VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILED_FLASH;
    return code;
}

int32_t MAL_RetrievePCIDump(node_tag_t adapter, const char *file)
{
    node_tag_t action = 0;
    MAL_ActionParams params;
    if (!prepare(adapter, "RetrieveStratolinkPCIDump", file, &action, params))
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    // A successful action answers 0 whatever status it left.
    if (MAL_do_action_with_status(adapter, action, params, nullptr, &code, text) == RM_STATUS_OK)
        return RM_STATUS_OK;
    // After a failure the status is read again; an unreadable status or a 0 one answers 114, so a
    // failed dump never answers 0.
    if (MAL_get_last_status(&code, text) != VEXO_STATUS_SUCCESS || code == VEXO_STATUS_SUCCESS)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    return code;
}

RM_STATUS MAL_GetVPD(node_tag_t function, uint8_t *buffer, uint32_t *length)
{
    if (!buffer || !length)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Below 1024 the answer is 7 before any lookup, and *length is left as it was.
    if (*length < MAL_VPD_MIN_LENGTH)
        return RM_STATUS_ERROR_BUFFER_TOO_SMALL;
    node_tag_t vpd = 0;
    // A function without a VPD group answers 114, while a missing FRU VPD answers
    // RM_STATUS_ERROR_NOT_AVAILABLE.
    if (MAL_get_node_tag(function, "VPD", &vpd, MAL_NODE_GROUP) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // A room over what one text may be converted into is refused.
    return mal_ops::read_byte_texts(vpd, "VPDData", kVpdTexts, UINT32_MAX, buffer, length);
}

RM_STATUS MAL_GetFRUVPD(node_tag_t adapter, uint8_t *buffer, uint32_t *length)
{
    if (!buffer || !length)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    if (*length < MAL_FRU_VPD_MIN_LENGTH)
        return RM_STATUS_ERROR_BUFFER_TOO_SMALL;
    node_tag_t fru = 0;
    if (find(adapter, "FRUVPD", MAL_NODE_GROUP, &fru) != RM_STATUS_OK)
        return RM_STATUS_ERROR_NOT_AVAILABLE;
    // All twelve segments: the last one carries the end of the second block.
    return mal_ops::read_byte_texts(fru, "FRUVPDData", kFruVpdTexts, MAL_MAX_BYTE_ARRAY, buffer, length);
}

RM_STATUS MAL_SetFFVName(node_tag_t adapter, const char *name)
{
    node_tag_t tag = 0;
    // A null name answers 114 like a missing property, without any lookup.
    if (!name || MAL_get_node_tag(adapter, "FFVName", &tag, MAL_NODE_PROPERTY) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // A name too long for a value is refused by the library, never cut.
    return MAL_set_property_val(adapter, tag, name, static_cast<int>(strnlen(name, MAL_VALUE_SIZE)));
}

int32_t MAL_Run_FwCli(node_tag_t adapter, const char *command, const char *file)
{
    if (!command || !command[0] || !file || !file[0])
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    MAL_ActionParams params;
    clear(params);
    // The file goes in slot 0 and the command in slot 1; swapping them would send the command as
    // the output path.
    put_text(params, 0, file);
    put_text(params, 1, command);
    return mal_ops::run_named(adapter, "RetrieveFwCliData", params, 1);
}

int32_t MAL_ResetFactoryDefaults(node_tag_t adapter)
{
    node_tag_t action = 0;
    // A missing action answers find's own status, not a fixed 114.
    RM_STATUS st = find(adapter, "ResetFactoryDefaults", MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    MAL_ActionParams params;
    clear(params);
    // The action's one parameter is marked as left out rather than sent as an empty text.
    leave_out(params, 0);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    int32_t result = mal_ops::run_with_status(adapter, action, params, &code);
    // Both the run's result and the status it left go to passed_status, which picks the single
    // answer.
    return mal_ops::passed_status(result, code);
}

namespace
{

// The port's BaseT10G group.
RM_STATUS baset_group(node_tag_t port, node_tag_t *group)
{
    return MAL_get_node_tag(port, "BaseT10G", group, MAL_NODE_GROUP);
}

// Runs an action of the BaseT10G group with `params`, without pass-through.
RM_STATUS run_baset_action(node_tag_t port, const char *name, MAL_ActionParams params)
{
    node_tag_t group = 0;
    node_tag_t action = 0;
    // Either lookup failing answers 114; the action then runs on the group, not on the port.
    if (baset_group(port, &group) != RM_STATUS_OK ||
        MAL_get_node_tag(group, name, &action, MAL_NODE_ACTION) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    return static_cast<RM_STATUS>(MAL_do_action(group, action, params, nullptr, 0));
}

// One word of a page dump: up to eight hexadecimal digits at the start of
// a word; a word that begins with no digit reads as 0.
uint32_t page_word(const char *word)
{
    uint32_t v = 0;
    // Each digit shifts in four bits, so eight digits fill the 32-bit word exactly: "1A2B" gives
    // 0x1A2B, and "123456789" gives 0x12345678, with the ninth digit skipped later by the caller.
    for (int i = 0; i < 8; ++i) {
        int d = hex_value(word[i]);
        if (d < 0)
            break;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

bool is_space(char c)
{
    // Only these four characters separate words; any other character counts as part of a word.
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace

int32_t MAL_RetrieveCoreDump(node_tag_t adapter, const char *file, const char *kind)
{
    node_tag_t action = 0;
    MAL_ActionParams params;
    if (!prepare(adapter, "RetrieveStratolinkCoreDump", file, &action, params))
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // Slot 1 carries the dump kind; an empty or null kind marks it as left out.
    if (kind && kind[0])
        put_text(params, 1, kind);
    else
        leave_out(params, 1);
    int32_t result = MAL_do_action(adapter, action, params, nullptr, 1);
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    // The status is read straight after the action so it is the one the action left; a failed read
    // answers the read's own status, before the action's result is looked at.
    VEXO_status_t read = MAL_get_last_status(&code, text);
    if (read != VEXO_STATUS_SUCCESS)
        return read;
    // A handler that failed without a status must not read as a dump done.
    if (result != RM_STATUS_OK && code == VEXO_STATUS_SUCCESS)
        return result;
    return code;
}

RM_STATUS MAL_Dump_Transceiver(node_tag_t port, const char *page, uint32_t words[MAL_TRANSCEIVER_WORDS])
{
    if (!page || !words)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t action = 0;
    // The action belongs to the port itself, not to a child group.
    RM_STATUS st = MAL_get_node_tag(port, "DumpTransceiverData", &action, MAL_NODE_ACTION);
    if (st != RM_STATUS_OK)
        return st;
    MAL_ActionParams params;
    std::memset(params, 0, sizeof(MAL_ActionParams));
    put_text(params, 0, page);
    st = static_cast<RM_STATUS>(MAL_do_action(port, action, params, nullptr, 0));
    if (st != RM_STATUS_OK)
        return st;
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    if (MAL_get_last_status(&code, text) != VEXO_STATUS_SUCCESS)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // The text is terminated by hand, so the scan below stops inside the buffer even if the
    // library filled all of it.
    text[MAL_STATUS_TEXT_SIZE - 1] = '\0';
    const char *at = text;
    // Each pass skips spaces, parses one word and then skips to its end; "0000A0FF 12" fills
    // words[0] with 0xA0FF and words[1] with 0x12, and leaves words[2] onward untouched.
    for (int i = 0; i < MAL_TRANSCEIVER_WORDS; ++i) {
        while (is_space(*at))
            ++at;
        if (!*at)
            break;
        words[i] = page_word(at);
        // A word longer than eight digits still takes only one slot, because its extra characters
        // are skipped here.
        while (*at && !is_space(*at))
            ++at;
    }
    return RM_STATUS_OK;
}

RM_STATUS MAL_10GBaseT_GetAttributes(node_tag_t port, MAL_10GBaseTAttributes *attributes)
{
    if (!attributes)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group = 0;
    RM_STATUS st = baset_group(port, &group);
    if (st != RM_STATUS_OK)
        return st;
    MAL_10GBaseTAttributes &a = *attributes;
    const MAL_PropertyDesc numbers[] = {
        {"TimeSinceLinkHigh", &a.TimeSinceLinkHigh, 0}, {"TimeSinceLinkLow", &a.TimeSinceLinkLow, 0},
        {"AverageMSEPairA", &a.AverageMSEPairA, 0},     {"AverageMSEPairB", &a.AverageMSEPairB, 0},
        {"AverageMSEPairC", &a.AverageMSEPairC, 0},     {"AverageMSEPairD", &a.AverageMSEPairD, 0},
        {"LDPCFrameHigh", &a.LDPCFrameHigh, 0},         {"LDPCFrameLow", &a.LDPCFrameLow, 0},
        {"PHYCRC8High", &a.PHYCRC8High, 0},             {"PHYCRC8Low", &a.PHYCRC8Low, 0},
        {"Temperature", &a.Temperature, 0},
    };
    const MAL_PropertyDesc hex[] = {
        {"10GBaseTDiagStatus", &a.BaseT10GDiagStatus, 0},
        {"PairASNR", &a.PairASNR, 0},
        {"PairBSNR", &a.PairBSNR, 0},
        {"PairCSNR", &a.PairCSNR, 0},
        {"PairDSNR", &a.PairDSNR, 0},
    };
    // The decimal table is read first; the hexadecimal one is read only if it succeeds, and the
    // first failure is returned.
    st = read_group(group, {{MAL_GetIntProperties, numbers}, {MAL_GetHexProperties, hex}});
    if (st != RM_STATUS_OK)
        return st;
    const MAL_PropertyDesc nvp[] = {{"NVPValue", &a.NVPValue, 0}};
    // The result of this read is dropped, so a port without NVPValue still reaches the
    // PhyLinkDownReason read.
    MAL_GetIntProperties(group, 1, nvp); // a port without the value still has its attributes
    const MAL_PropertyDesc reason[] = {{"PhyLinkDownReason", &a.PhyLinkDownReason, 0}};
    return MAL_GetIntProperties(group, 1, reason);
}

RM_STATUS MAL_10GBaseT_GetStatistics(node_tag_t port, MAL_10GBaseTCounters *counters)
{
    if (!counters)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t group = 0;
    RM_STATUS st = baset_group(port, &group);
    if (st != RM_STATUS_OK)
        return st;
    const MAL_PropertyDesc events[] = {
        {"MDIPLLEventCounter", &counters->MDIPLLEventCounter, 0},
        {"10GEMIEventCounter", &counters->EMI10GEventCounter, 0},
    };
    // The result of this 32-bit read is kept and returned even though the 64-bit read follows.
    st = MAL_GetIntProperties(group, 2, events);
    const MAL_PropertyDesc frames[] = {{"PHYFrameCounter", &counters->PHYFrameCounter, 0}};
    MAL_GetInt64Properties(group, 1, frames); // reported through the record only
    return st;
}

RM_STATUS MAL_10GBaseT_GetSelfTestResult(node_tag_t port, int32_t *result)
{
    if (!result)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc table[] = {{"SelfTestResult", result, 0}};
    // The BaseT10G lookup and the single SelfTestResult read both happen inside read_child.
    return read_child(port, "BaseT10G", {{MAL_GetIntProperties, table}});
}

RM_STATUS MAL_10GBaseT_GetTDRResult(node_tag_t port, MAL_10GBaseTTDRResult *result)
{
    if (!result)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    MAL_10GBaseTTDRResult &r = *result;
    const MAL_PropertyDesc table[] = {
        {"PairAResult", &r.PairAResult, 0},
        {"PairBResult", &r.PairBResult, 0},
        {"PairCResult", &r.PairCResult, 0},
        {"PairDResult", &r.PairDResult, 0},
        {"PairALengthEstimation", &r.PairALengthEstimation, 0},
        {"PairBLengthEstimation", &r.PairBLengthEstimation, 0},
        {"PairCLengthEstimation", &r.PairCLengthEstimation, 0},
        {"PairDLengthEstimation", &r.PairDLengthEstimation, 0},
        {"NVPUsed", &r.NVPUsed, 0},
    };
    return read_child(port, "BaseT10G", {{MAL_GetIntProperties, table}});
}

RM_STATUS MAL_10GBaseT_SetCableNVP(node_tag_t port, int32_t value)
{
    node_tag_t group = 0;
    node_tag_t prop = 0;
    if (baset_group(port, &group) != RM_STATUS_OK ||
        MAL_get_node_tag(group, "NVPValue", &prop, MAL_NODE_PROPERTY) != RM_STATUS_OK)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // Sixteen bytes hold any int32 in decimal; "-2147483648" takes eleven characters plus the
    // terminator.
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    // n, the length snprintf wrote, is passed as the value's length.
    return MAL_set_property_val(group, prop, text, n);
}

RM_STATUS MAL_10GBaseT_SelfTest(node_tag_t port)
{
    // The action needs a test type and a source pair: the noise test on
    // pair A, which needs no target pair.
    MAL_ActionParams params;
    std::memset(params, 0, sizeof(MAL_ActionParams));
    put_text(params, 0, "Noise");
    put_text(params, 1, "PairA");
    // Slot 2, the target pair, is marked as left out.
    leave_out(params, 2);
    return run_baset_action(port, "SelfTest", params);
}

RM_STATUS MAL_10GBaseT_RunTDR(node_tag_t port)
{
    MAL_ActionParams params;
    std::memset(params, 0, sizeof(MAL_ActionParams));
    // The cable test takes no parameters, so the block is sent all zero.
    return run_baset_action(port, "RunTDR", params);
}

RM_STATUS MAL_10GBaseT_ClearCounters(node_tag_t port)
{
    node_tag_t group = 0;
    RM_STATUS st = baset_group(port, &group);
    if (st != RM_STATUS_OK)
        return st;
    // Starting at 2, not 0, means a read that fails without writing leaves it nonzero, so the
    // clear still runs; only an explicit 0 refuses.
    int32_t supported = 2;
    const MAL_PropertyDesc table[] = {{"IsClearCountersSupported", &supported, 0}};
    // Only a busy adapter stops here; any other failure of this read is ignored.
    if (MAL_GetBoolProperties(group, 1, table) == RM_STATUS_ERROR_ADAPTER_BUSY)
        return RM_STATUS_ERROR_ADAPTER_BUSY;
    if (supported == 0)
        return RM_STATUS_ERROR_FEATURE_NOT_SUPPORTED;
    MAL_ActionParams params;
    std::memset(params, 0, sizeof(MAL_ActionParams));
    return run_baset_action(port, "ClearCounters", params);
}

RM_STATUS MAL_EnterLoopbackMode(node_tag_t adapter, int32_t source, int32_t destination, int32_t kind)
{
    static const char *const kinds[] = {"MacLoopBack", "PhyLoopBack", "OnePortLoopBack"};
    // The kind is checked before any lookup; kind 2 selects kinds[1], "PhyLoopBack".
    if (kind < 1 || kind > 3)
        return RM_STATUS_ERROR_INVALID_VALUE;
    node_tag_t diag = 0;
    RM_STATUS r = MAL_get_node_tag(adapter, "Diagnostics", &diag, MAL_NODE_GROUP);
    if (r != RM_STATUS_OK)
        return r;
    char src[16], dst[16];
    std::snprintf(src, sizeof src, "%d", source);
    std::snprintf(dst, sizeof dst, "%d", destination);
    // The texts go in order: source port, destination port, loopback kind.
    return static_cast<RM_STATUS>(run_texts(diag, "EnterLoopBackMode", {src, dst, kinds[kind - 1]}, 0));
}

RM_STATUS MAL_ExitLoopbackMode(node_tag_t adapter, int32_t source, int32_t destination)
{
    node_tag_t diag = 0;
    RM_STATUS r = MAL_get_node_tag(adapter, "Diagnostics", &diag, MAL_NODE_GROUP);
    if (r != RM_STATUS_OK)
        return r;
    char src[16], dst[16];
    std::snprintf(src, sizeof src, "%d", source);
    std::snprintf(dst, sizeof dst, "%d", destination);
    // Leaving loopback sends only the port pair, with no kind.
    return static_cast<RM_STATUS>(run_texts(diag, "ExitLoopBackMode", {src, dst}, 0));
}

RM_STATUS MAL_GetDiagnosticsProperties(node_tag_t adapter, int32_t *supported)
{
    if (!supported)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t diag;
    RM_STATUS r = child_group(adapter, "Diagnostics", &diag);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc t[] = {{"IsLoopbackSupported", supported, sizeof *supported}};
    // The result of this read is not passed on; once the group is found the answer is always 0.
    MAL_GetBoolProperties(diag, 1, t);
    return RM_STATUS_OK;
}

int32_t MAL_isControllerAlive(node_tag_t adapter)
{
    char text[MAL_VALUE_SIZE] = "";
    // A ControllerStatus that cannot be read counts as alive.
    if (read_text(adapter, "ControllerStatus", text) != RM_STATUS_OK)
        return 1;
    // The comparison ignores case, so "dead" and "DEAD" also answer 0.
    return strcasecmp(text, "Dead") == 0 ? 0 : 1;
}
