/*
 * Loopback and diagnostic actions of an adapter: entering and leaving a loopback mode on a pair of
 * ports, a network loopback test, a host-to-DDR DMA test and a transceiver data dump. The three
 * loopback actions share open_loopback. It checks the VM flag, loopback support, the adapter
 * family, both port numbers and the port bitmap. It then finds the PortDiscoveryAndConfiguration
 * instance whose PortNumber equals the source port; that instance supplies the function index,
 * domain and physical port for the ioctls. Each failure records a status before returning failure.
 * Test counts go to seven Diagnostics properties through set_results, and reset_results zeroes
 * them when a test ioctl fails.
 */
#include "mgmt/aw/vexo-backend/adapter/loopback_diag.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/time.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

namespace
{

// A name's index is what loopback_type returns, and it is both compared with the LOOPBACK_MODE_
// constants and sent as the mode, so reordering the list changes the mode requested.
const char *const kLoopbackTypes[] = {"MacLoopBack", "PhyLoopBack", "OnePortLoopBack", "TwoPortLoopBack"};
// What get_port_bitmap answers for a port that no function serves.
const int kNoDriver = 4;
// Largest byte count a MacLoopBack test accepts.
const long kMacMaxByteCount = 4056;
// Bit of the controller attributes' functionalities word for PHY loopback,
// and where that word sits in the answer.
const uint32_t kPhyLoopbackFunctionality = 0x100;
const size_t kFunctionalitiesAt = 448;

// Byte layouts of the test records.
const size_t kTestSize = 28;
// DMA record layout: 8-byte pattern at 0, 4-byte count at 8, send-error word at 12, then the
// 4096-byte send buffer at 16, so the receive buffer starts at 16 + 4096 = 4112.
const size_t kDmaPatternAt = 0;
const size_t kDmaCountAt = 8;
const size_t kDmaSendErrorAt = 12;
const size_t kDmaSendAt = 16;
const size_t kDmaRecvAt = 4112;
const size_t kDmaBuffer = 4096;

// Must name the same seven properties that set_results writes, so a failed test leaves none of
// them stale.
const char *const kResultProperties[] = {"TotalTestCycles",   "TotalCompleteCycles", "TotalErrorCycles",
                                         "SendErrorCount",    "ReceiveErrorCount",   "DataMiscompareCount",
                                         "TotalCompleteCount"};

// Little-endian: 0x0102030405060708 is stored as the bytes 08 07 06 05 04 03 02 01.
void put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// An integer with base detection; false for trailing characters, a negative
// value or one beyond an int.
bool parse_count(const char *text, long *out)
{
    // Rejected here because strtol on an empty string returns 0 with end at the terminator, which
    // the checks below would accept.
    if (!text || !text[0])
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 reads "0x10" as 16 and "010" as 8. A long can be wider than an int, hence the INT_MAX
    // bound.
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < 0 || v > INT_MAX)
        return false;
    *out = v;
    return true;
}

// The 64-bit hexadecimal pattern: 0, or 1 with status 78 or 7.
int parse_pattern(const char *text, uint64_t *out)
{
    char *end = nullptr;
    errno = 0;
    // A null text is parsed as an empty string, so end == text and it gets the invalid-pattern
    // status. Base 16 also accepts a leading 0x.
    unsigned long long v = std::strtoull(text ? text : "", &end, 16);
    // No digits or trailing characters are reported before the range check, so "12zz" gets
    // INVALID_PATTERN, not out of range.
    if (!text || end == text || *end != '\0') {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_PATTERN);
        return 1;
    }
    if (errno == ERANGE) {
        vexo_set_last_status(VEXO_STATUS_VALUE_OUT_OF_RANGE, "Value out of range.");
        return 1;
    }
    *out = static_cast<uint64_t>(v);
    return 0;
}

// Code of a loopback type name; -1 when it is none.
int loopback_type(const char *text)
{
    // Case-insensitive, so "macloopback" gives 0. A null text matches nothing and gives -1.
    for (int i = 0; i < 4; ++i)
        if (text && strcasecmp(text, kLoopbackTypes[i]) == 0)
            return i;
    return -1;
}

// Statuses 67 and 68 of a pair of ports for a loopback type.
int check_port_pair(int type, long src, long dest)
{
    // Every type except two-port wants one port. For example, OnePortLoopBack with ports 1 and 2
    // gets PORT_NOT_SAME, and TwoPortLoopBack with 1 and 1 gets PORT_SAME.
    if (type != LOOPBACK_MODE_TWO_PORT && src != dest) {
        vexo_set_fixed_status(VEXO_STATUS_PORT_NOT_SAME);
        return 1;
    }
    if (type == LOOPBACK_MODE_TWO_PORT && src == dest) {
        vexo_set_fixed_status(VEXO_STATUS_PORT_SAME);
        return 1;
    }
    return 0;
}

// What the opening of the loopback actions finds.
struct LoopbackPort {
    // The parent of the action's context node. Its Diagnostics group receives test results.
    node *adapter;
    node *diagnostics;
    int family;
    long src;
    long dest;
    int port_number; // function index that carries the commands
    unsigned int domain;
    unsigned int phba_port;
    // Driver kind of the source port from get_port_bitmap; passed with every ioctl of the action.
    int driver;
};

// The opening shared by the loopback actions: 0 with `lp` filled, or 1 with
// the status recorded. `dest_text` is the action's message for a missing
// destination port.
int open_loopback(node *context, const char *src_text, const char *dest_text, const char *missing_dest,
                  LoopbackPort *lp, const char *caller)
{
    // Refused on a VM before any node is looked at.
    if (vm_flag) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
        return 1;
    }
    lp->adapter = context ? context->parent : nullptr;
    lp->diagnostics = lp->adapter ? internal_get_node(lp->adapter, "Diagnostics", VEXO_NODE_GROUP) : nullptr;
    char supported[VEXO_VALUE_SIZE] = "";
    // A missing Diagnostics group or unreadable IsLoopbackSupported fails without recording a
    // status here.
    if (!lp->diagnostics || internal_get_property(lp->diagnostics, "IsLoopbackSupported", supported) != 0)
        return 1;
    // A substring test, so any value containing "False" refuses loopback.
    if (std::strstr(supported, "False")) {
        vexo_set_fixed_status(VEXO_STATUS_LOOPBACK_NOT_SUPPORTED);
        return 1;
    }
    lp->family = get_aw_type(lp->adapter);
    if (lp->family == AW_TYPE_UNREADABLE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get be_type\n", caller);
        return 1;
    }
    if (!parse_count(src_text, &lp->src)) {
        vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, "SourcePortNumber: Invalid Value.");
        return 1;
    }
    if (!parse_count(dest_text, &lp->dest)) {
        vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, "DestinationPortNumber: Invalid Value.");
        return 1;
    }
    // The adapter's instance number indexes the port bitmap.
    int chip = instance_number(lp->adapter);
    // get_port_bitmap answers "no driver" for a port beyond its table too.
    lp->driver = get_port_bitmap(chip, static_cast<int>(lp->src));
    if (lp->driver == kNoDriver) {
        vexo_set_last_status(VEXO_STATUS_NO_PORT_FOUND, "There is no PhysicalHBA for the given SourcePortNumber.");
        return 1;
    }
    // The destination port is only checked for a driver; the commands still go through the source
    // port's function.
    if (get_port_bitmap(chip, static_cast<int>(lp->dest)) == kNoDriver) {
        vexo_set_last_status(VEXO_STATUS_NO_PORT_FOUND, missing_dest);
        return 1;
    }
    // No port instance at all fails without a status of its own.
    node *port = get_first_instance(lp->adapter, "PortDiscoveryAndConfiguration");
    if (!port)
        return 1;
    // Walks the instance chain to the first PortNumber that parses and equals the source port. A
    // PortNumber that does not parse is passed over, but one that cannot be read ends the action.
    for (; port && vexo_is_instance(port); port = port->u.grp->multi_instance->next_instance) {
        char number[VEXO_VALUE_SIZE] = "";
        if (internal_get_property(port, "PortNumber", number) != 0)
            return 1;
        long n = 0;
        if (parse_count(number, &n) && n == lp->src)
            break;
    }
    // The walk ran past the last instance without a match.
    if (!port || !vexo_is_instance(port)) {
        vexo_set_fixed_status(VEXO_STATUS_NO_PHBA_FOUND);
        return 1;
    }
    // Taken from the matched port instance, not from the context node.
    lp->port_number = get_port_number(port);
    lp->domain = get_domain_id(port);
    lp->phba_port = get_phba_port_number(port);
    return 0;
}

// The current mode of the source port: 0 with `mode`, or 1 with status 234
// unless the firmware's answer recorded 153.
int query_mode(const LoopbackPort &lp, uint8_t *mode, const char *caller)
{
    IOCTL_LOWLEVEL_GET_LOOPBACK_MODE_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    // Only the source port's mode is asked for.
    rec.request.port_num = static_cast<uint8_t>(lp.src);
    // Cleared so that after a failure the check below sees only a status the call itself recorded;
    // LOOPBACK_MODE_NOT_SUPPORTED is then kept rather than replaced.
    vexo_last_status_code = VEXO_STATUS_SUCCESS;
    VEXO_status_t status = ioctl_get_loopbackmode(lp.port_number, &rec, lp.domain, lp.phba_port, lp.driver);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_loopbackmode failed with status = %d\n", caller,
               status);
        if (vexo_last_status_code != VEXO_STATUS_LOOPBACK_MODE_NOT_SUPPORTED)
            vexo_set_fixed_status(VEXO_STATUS_GET_LOOPBACK_FAILED);
        return 1;
    }
    *mode = rec.response.loopback_mode;
    return 0;
}

// PHY loopback needs the controller's support: 0, or the failure's result
// with status 109 or 168.
VEXO_status_t check_phy_loopback(const LoopbackPort &lp)
{
    // The Varrow family needs no controller check for PHY loopback.
    if (lp.family == AW_TYPE_VARROW)
        return VEXO_STATUS_SUCCESS;
    MGMT_CONTROLLER_ATTRIBUTES attrs;
    std::memset(&attrs, 0, sizeof attrs);
    // Asks with the source port number, not the physical port of the instance.
    VEXO_status_t status = ioctl_fetch_controller_attribs(lp.port_number, &attrs, lp.domain,
                                                          static_cast<uint32_t>(lp.src), lp.driver);
    if (status != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_CNTR_ATTRIBS_FAILED);
        return status;
    }
    // The functionalities word is read little-endian at byte 448 of the answer; bit 0x100 marks
    // PHY loopback.
    uint32_t functionalities = le32_at(reinterpret_cast<const uint8_t *>(&attrs) + kFunctionalitiesAt);
    if (!(functionalities & kPhyLoopbackFunctionality)) {
        vexo_set_fixed_status(VEXO_STATUS_PHYLOOPBACK_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

// The mode change of the pair of ports.
VEXO_status_t set_mode(const LoopbackPort &lp, uint8_t mode, uint8_t state)
{
    IOCTL_LOWLEVEL_SET_LOOPBACK_MODE_PARAMS rec;
    // Four bytes: source port, destination port, mode, and state (1 when entering, 0 when
    // leaving).
    rec.data[0] = static_cast<uint8_t>(lp.src);
    rec.data[1] = static_cast<uint8_t>(lp.dest);
    rec.data[2] = mode;
    rec.data[3] = state;
    // Cleared so callers can tell a status recorded by this call.
    vexo_last_status_code = VEXO_STATUS_SUCCESS;
    return ioctl_set_loopbackmode(lp.port_number, &rec, lp.domain, lp.phba_port, lp.driver);
}

// The seven result properties from loops, send and receive errors and the
// test time; the OR of the setters' results.
int set_results(node *diagnostics, int loops, int send_errors, int receive_errors, int ticks)
{
    // A zero time becomes 1, so TotalTestCycles is never 0 and the cycle shares below still have a
    // base.
    if (ticks == 0)
        ticks = 1;
    // Example: loops 10, send errors 1, receive errors 2, ticks 50 give complete 7, complete
    // cycles 7*50/10 = 35 and error cycles 3*50/10 = 15.
    int complete = loops - receive_errors - send_errors;
    // Signed 32-bit arithmetic of the firmware tools, done wide so that it
    // cannot overflow, then cut back.
    int complete_cycles = loops ? static_cast<int>(static_cast<int64_t>(complete) * ticks / loops) : 0;
    int error_cycles =
        loops ? static_cast<int>(static_cast<int64_t>(receive_errors + send_errors) * ticks / loops) : 0;
    // Results are ORed, so each setter still runs and any failure makes the sum nonzero.
    int r = 0;
    r |= set_prop_val(diagnostics, "TotalTestCycles", "%d", ticks);
    r |= set_prop_val(diagnostics, "TotalCompleteCycles", "%d", complete_cycles);
    r |= set_prop_val(diagnostics, "TotalErrorCycles", "%d", error_cycles);
    r |= set_prop_val(diagnostics, "SendErrorCount", "%d", send_errors);
    r |= set_prop_val(diagnostics, "ReceiveErrorCount", "%d", receive_errors);
    // Every receive error is counted as a data miscompare.
    r |= set_prop_val(diagnostics, "DataMiscompareCount", "%d", receive_errors);
    r |= set_prop_val(diagnostics, "TotalCompleteCount", "%d", complete);
    return r;
}

void reset_results(node *diagnostics)
{
    // Setter failures are ignored here; the caller is already returning failure.
    for (const char *name : kResultProperties)
        set_prop_val(diagnostics, name, "0");
}

} // namespace

// Firmware test status 0 passes. Codes 1 to 5 map in order to transmit failure, receive failure,
// data mismatch, timeout and link down, so 3 records DATA_MISMATCH. Any larger code records
// LOOP_BACK_TEST. Every nonzero status returns 1.
int VEXO_check_loop_back_status(uint32_t loopback_status)
{
    static const VEXO_status_t kByStatus[] = {VEXO_STATUS_LOOPBACK_TRANSMIT_FAILURE,
                                              VEXO_STATUS_LOOPBACK_RECEIVE_FAILURE,
                                              VEXO_STATUS_LOOPBACK_DATA_MISMATCH, VEXO_STATUS_LOOPBACK_TIMEOUT,
                                              VEXO_STATUS_LINK_DOWN};
    if (loopback_status == 0)
        return 0;
    if (loopback_status <= 5)
        vexo_set_fixed_status(kByStatus[loopback_status - 1]);
    else
        vexo_set_fixed_status(VEXO_STATUS_LOOP_BACK_TEST);
    return 1;
}

// Each word becomes eight hex digits and a space, with a line break before words 16, 32 and 48,
// giving four lines of 16. A piece is at most 10 characters, within the 16-byte buffer.
void transceiver_dump_text(const uint32_t words[64], char *out, size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    size_t len = 0;
    for (int i = 0; i < 64; ++i) {
        char piece[16];
        int n = std::snprintf(piece, sizeof piece, "%s%08x ", (i != 0 && i % 16 == 0) ? "\n" : "",
                              static_cast<unsigned>(words[i]));
        // Stops before a word that would not fit with the terminator, leaving only whole words in
        // the text.
        if (n < 0 || len + static_cast<size_t>(n) + 1 > size)
            return;
        std::memcpy(out + len, piece, static_cast<size_t>(n) + 1);
        len += static_cast<size_t>(n);
    }
}

// Params: 0 source port, 1 destination port, 2 loopback type name. The current mode is read before
// any change so that asking for the active mode is reported instead of sent.
VEXO_status_t do_EnterLoopBackMode(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    LoopbackPort lp;
    if (!params ||
        open_loopback(context, params[0], params[1], "There is no PhysicalHBA for the given DestinationPortNumber.",
                      &lp, __func__) != 0)
        return VEXO_STATUS_FAILURE;
    int type = loopback_type(params[2]);
    if (type < 0) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    if (check_port_pair(type, lp.src, lp.dest) != 0)
        return VEXO_STATUS_FAILURE;
    uint8_t mode = 0;
    if (query_mode(lp, &mode, __func__) != 0)
        return VEXO_STATUS_FAILURE;
    // Only the same mode is refused; a different active mode is not checked here and goes to the
    // firmware.
    if (mode == type) {
        vexo_set_fixed_status(VEXO_STATUS_MODE_ALREADY_SET);
        return VEXO_STATUS_FAILURE;
    }
    if (type == LOOPBACK_MODE_PHY) {
        VEXO_status_t r = check_phy_loopback(lp);
        if (r != VEXO_STATUS_SUCCESS)
            return r;
    }
    VEXO_status_t status = set_mode(lp, static_cast<uint8_t>(type), 1);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_loopbackmode failed with status = %d\n", __func__,
               status);
        // These two statuses, recorded by the call, are kept as they stand.
        if (vexo_last_status_code != VEXO_STATUS_LOOPBACK_MODE_NOT_SUPPORTED &&
            vexo_last_status_code != VEXO_STATUS_LOOPBACK_MODE_ALREADY_IN_LOOPBACK)
            vexo_set_fixed_status(VEXO_STATUS_ENTER_LOOPBACK_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

// Params: 0 source port, 1 destination port. No type is given; the firmware's current mode decides
// which port rule applies.
VEXO_status_t do_ExitLoopBackMode(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    LoopbackPort lp;
    if (!params ||
        open_loopback(context, params[0], params[1], "There is no PhysicalHBA for thie given DestinationPortNumber.",
                      &lp, __func__) != 0)
        return VEXO_STATUS_FAILURE;
    uint8_t mode = 0;
    if (query_mode(lp, &mode, __func__) != 0)
        return VEXO_STATUS_FAILURE;
    if (mode == LOOPBACK_MODE_NONE) {
        vexo_set_fixed_status(VEXO_STATUS_NO_LOOPBACK_SET);
        return VEXO_STATUS_FAILURE;
    }
    // A mode code beyond two-port skips the port rule.
    if (mode <= LOOPBACK_MODE_TWO_PORT && check_port_pair(mode, lp.src, lp.dest) != 0)
        return VEXO_STATUS_FAILURE;
    VEXO_status_t status = set_mode(lp, LOOPBACK_MODE_NONE, 0);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_loopbackmode failed with status = %d\n", __func__,
               status);
        if (vexo_last_status_code != VEXO_STATUS_LOOPBACK_MODE_NOT_SUPPORTED)
            vexo_set_fixed_status(VEXO_STATUS_EXIT_LOOPBACK_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

// Params: 0 hex pattern, 1 byte count, 2 loop count, 3 source port, 4 destination port, 5 type
// name. The PHY check runs before the pattern is parsed, so that failure is reported first.
VEXO_status_t do_NetworkLoopBackTest(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    LoopbackPort lp;
    if (!params ||
        open_loopback(context, params[3], params[4], "There is no PhysicalHBA for thie given DestinationPortNumber.",
                      &lp, __func__) != 0)
        return VEXO_STATUS_FAILURE;
    int type = loopback_type(params[5]);
    if (type < 0) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    if (type == LOOPBACK_MODE_PHY) {
        VEXO_status_t r = check_phy_loopback(lp);
        if (r != VEXO_STATUS_SUCCESS)
            return r;
    }
    uint64_t pattern = 0;
    if (parse_pattern(params[0], &pattern) != 0)
        return VEXO_STATUS_FAILURE;
    if (check_port_pair(type, lp.src, lp.dest) != 0)
        return VEXO_STATUS_FAILURE;
    long bytes = 0, loops = 0;
    // A zero loop count is refused; a zero byte count is accepted.
    if (!parse_count(params[1], &bytes) || !parse_count(params[2], &loops) || loops == 0) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    // The limit applies to MacLoopBack only.
    if (bytes > kMacMaxByteCount && type == LOOPBACK_MODE_MAC) {
        vexo_set_fixed_status(VEXO_STATUS_MAC_MAX_BYTECOUNT);
        return VEXO_STATUS_FAILURE;
    }
    IOCTL_LOWLEVEL_LOOPBACK_TEST_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    // Request layout: type at 0, loops at 4, pattern at 8 to 15, source at 16, destination at 20,
    // byte count at 24, which is 28 bytes in all.
    put_le32(rec.data + 0, static_cast<uint32_t>(type));
    put_le32(rec.data + 4, static_cast<uint32_t>(loops));
    put64(rec.data + 8, pattern);
    put_le32(rec.data + 16, static_cast<uint32_t>(lp.src));
    put_le32(rec.data + 20, static_cast<uint32_t>(lp.dest));
    put_le32(rec.data + 24, static_cast<uint32_t>(bytes));
    static_assert(sizeof rec.data == kTestSize, "loopback test record");
    vexo_last_status_code = VEXO_STATUS_SUCCESS;
    // The answer comes back in the same record: test status at 0, sent count at 4, received count
    // at 8, time at 16.
    VEXO_status_t status = ioctl_loop_back_test(lp.port_number, &rec, lp.domain, lp.phba_port, lp.driver);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_loop_back_test failed with status = %d\n", __func__,
               status);
        // This status from the call is returned as it stands, and the results are not reset.
        if (vexo_last_status_code == VEXO_STATUS_LOOPBACK_MODE_NOT_SUPPORTED)
            return VEXO_STATUS_FAILURE;
        // Mode-not-set and no-module pass through as the recorded status.
        if (status == VEXO_STATUS_LOOPBACK_MODE_NOT_SET || status == VEXO_STATUS_LOOPBACK_MODE_NO_MODULE)
            vexo_set_fixed_status(status);
        else
            vexo_set_fixed_status(VEXO_STATUS_LOOP_BACK_TEST);
        reset_results(lp.diagnostics);
        return VEXO_STATUS_FAILURE;
    }
    uint32_t test_status = le32_at(rec.data + 0);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s: loopback test status = %u\n", __func__, test_status);
    // A failed test status leaves the result properties untouched.
    if (VEXO_check_loop_back_status(test_status) != 0)
        return VEXO_STATUS_FAILURE;
    int l = static_cast<int>(loops);
    // Errors are loops less the counts: 100 loops with 98 sent and 95 received give 2 send and 5
    // receive errors.
    int send_errors = l - static_cast<int>(le32_at(rec.data + 4));
    int receive_errors = l - static_cast<int>(le32_at(rec.data + 8));
    int ticks = static_cast<int>(le32_at(rec.data + 16));
    return set_results(lp.diagnostics, l, send_errors, receive_errors, ticks) != 0 ? VEXO_STATUS_FAILURE
                                                                                  : VEXO_STATUS_SUCCESS;
}

// Here the context node is the Diagnostics group itself. Params: 0 hex pattern, 1 byte count, 2
// loop count. The Varrow family is refused.
VEXO_status_t do_HostToDDRDMATest(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *diagnostics = context;
    node *adapter = context ? context->parent : nullptr;
    if (!adapter || !params)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_VARROW) {
        vexo_set_fixed_status(VEXO_STATUS_NOT_SUPPORTED_FOR_VARROW);
        return VEXO_STATUS_FAILURE;
    }
    node *function = target_function(adapter);
    if (!function)
        return VEXO_STATUS_FAILURE;
    uint64_t pattern = 0;
    if (parse_pattern(params[0], &pattern) != 0)
        return VEXO_STATUS_FAILURE;
    long bytes = 0, loops = 0;
    if (!parse_count(params[1], &bytes) || !parse_count(params[2], &loops) || loops == 0) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    // Whole 8-byte patterns only, and never past the send buffer.
    size_t count = static_cast<size_t>(bytes) - static_cast<size_t>(bytes) % 8;
    if (count > kDmaBuffer)
        count = kDmaBuffer;
    IOCTL_LOWLEVEL_HOST_DDR_DMA_PARAMS *rec =
        static_cast<IOCTL_LOWLEVEL_HOST_DDR_DMA_PARAMS *>(vexo_dcalloc(sizeof(IOCTL_LOWLEVEL_HOST_DDR_DMA_PARAMS)));
    if (!rec) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    uint8_t *b = rec->data;
    // Fills the send buffer with the pattern repeated, count bytes in all.
    for (size_t i = 0; i < count; i += 8)
        put64(b + kDmaSendAt + i, pattern);
    put64(b + kDmaPatternAt, pattern);
    put_le32(b + kDmaCountAt, static_cast<uint32_t>(count));
    int port = get_port_number(function);
    int chip = instance_number(adapter);
    int send_errors = 0, receive_errors = 0;
    struct timeval start, end;
    gettimeofday(&start, nullptr);
    for (long i = 0; i < loops; ++i) {
        // The same record is sent on every loop, with zero domain and port and the adapter
        // instance as the last argument.
        VEXO_status_t status = ioctl_ddr_dma_test(port, rec, 0, 0, chip);
        if (status != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_ddr_dma_test failed with status = %d\n", __func__,
                   status);
            // The first failing call frees the record, zeroes the results and ends the test.
            vexo_dfree(rec);
            reset_results(diagnostics);
            vexo_set_fixed_status(VEXO_STATUS_DDR_DMA_TEST);
            return VEXO_STATUS_FAILURE;
        }
        // A receive error is a mismatch over count bytes. A zero count never mismatches.
        if (std::memcmp(b + kDmaRecvAt, b + kDmaSendAt, count) != 0)
            ++receive_errors;
        if (le32_at(b + kDmaSendErrorAt) != 0)
            ++send_errors;
    }
    gettimeofday(&end, nullptr);
    vexo_dfree(rec);
    // Microseconds converted to milliseconds. Whole milliseconds become the ticks, so a run under
    // 1 ms gives 0, which set_results raises to 1.
    float elapsed = static_cast<float>((end.tv_sec - start.tv_sec) * 1000000L + (end.tv_usec - start.tv_usec));
    float ms = elapsed / 1000;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "Time elapsed - gettimeofday() is %f milliseconds\n",
           static_cast<double>(ms));
    return set_results(diagnostics, static_cast<int>(loops), send_errors, receive_errors, static_cast<int>(ms)) != 0
               ? VEXO_STATUS_FAILURE
               : VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_DumpTransceiverData(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *adapter = context ? context->parent : nullptr;
    if (!adapter || !params)
        return VEXO_STATUS_FAILURE;
    // The context node here is a port node; its physical port selects the driver and goes into the
    // request.
    unsigned int phba_port = get_phba_port_number(context);
    VEXO_IOCTL_COMMON_READ_TRANSRECEIVER_DATA_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    // "A0" in any case selects page 0xA0; every other value selects 0xA2.
    put_le32(rec.data + 0, strcasecmp(params[0], "A0") == 0 ? 0xA0 : 0xA2);
    // Only the low six bits of the port are sent.
    put_le32(rec.data + 4, phba_port & 0x3F);
    int driver = get_port_bitmap(instance_number(adapter), static_cast<int>(phba_port));
    VEXO_status_t status =
        ioctl_varrow_read_trans_recv(get_port_number(context), &rec, get_domain_id(context), phba_port, driver);
    if (status == VEXO_STATUS_NOT_SUPPORTED) {
        vexo_set_fixed_status(VEXO_STATUS_DUMPDATA_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_varrow_read_trans_recv failed with status = %d\n",
               __func__, status);
        vexo_set_fixed_status(VEXO_STATUS_DUMP_DATA);
        return VEXO_STATUS_FAILURE;
    }
    uint32_t words[64];
    for (int i = 0; i < 64; ++i)
        words[i] = le32_at(rec.data + 8 + 4 * i);
    char text[VEXO_LAST_STATUS_SIZE];
    transceiver_dump_text(words, text, sizeof text);
    // The dump is returned as the message of the last status, truncated to whole words that fit in
    // VEXO_LAST_STATUS_SIZE.
    vexo_set_last_status(VEXO_STATUS_DUMP_TRANS_RECV_DATA, text);
    return VEXO_STATUS_SUCCESS;
}
