// The client layer's maintenance operations on simulated adapters: the core
// dump and its kind, the trace log, the transceiver pages and the 10GBASE-T
// readers and actions, checked through what reaches the handlers and the
// firmware commands they send.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "flash/engine_log.h"
#include "mal/mal_core.h"
#include "mal/mal_log_ops.h"
#include "mal/mal_maintenance.h"
#include "mgmt/aw/vexo-backend/adapter/core_dump.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "mal_fixture.h"
#include "sim/command_log.h"

namespace
{
namespace mal_maintenance_test
{

// Serials that adapter() uses to find each simulated adapter of the maintenance machine.
const char kTrelmont[] = "TRLMT0001";
const char kAw3[] = "AW3MT0001";
const char kVarrow[] = "VRWMT0001";
const char kIscsiOnly[] = "AW3MTISCS";

// Little-endian 32-bit word `index` of a logged command's payload.
uint32_t payload_word(const nlohmann::json &entry, size_t index)
{
    // The payload is hex text with two characters per byte, so word index starts at character 8 *
    // index; a missing "payload" key gives "", and the result is then 0.
    std::string hex = entry.value("payload", "");
    uint32_t v = 0;
    // Byte i is shifted left by 8 * i, so the first byte on the wire is the lowest: "50000000" at
    // index 1 gives 0x50, which is 80.
    for (size_t i = 0; i < 4; ++i) {
        size_t at = 8 * index + 2 * i;
        // A payload too short for any byte of the word makes the whole word 0, even if some of its
        // bytes were already read.
        if (hex.size() < at + 2)
            return 0;
        v |= static_cast<uint32_t>(std::stoul(hex.substr(at, 2), nullptr, 16)) << (8 * i);
    }
    return v;
}

// Fixture over the maintenance machine that gives each test an empty output directory and an empty
// firmware command log.
class MalMaintenance : public maltest::MachineTest
{
  protected:
    MalMaintenance() : MachineTest(maltest::maintenance_machine()) {}
    void SetUp() override
    {
        // The directory is created before the base SetUp and must not already exist; dir_ is set
        // at construction from host_.path.
        ASSERT_EQ(0, mkdir(dir_.c_str(), 0755));
        ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
        // Clears the commands logged while the machine started, so fw_sent() sees only what the
        // test's own calls send.
        hlvdsim::log_clear(host_.root());
    }

    // Looks up the adapter by serial and returns its port group; instance 1 gives
    // "PortDiscoveryAndConfiguration1".
    node_tag_t port(const char *serial, int instance = 0)
    {
        return child(adapter(serial), "PortDiscoveryAndConfiguration" + std::to_string(instance));
    }
    // Hides the base plan_status and always passes 75 as its fourth argument.
    void plan_status(int subsystem, int opcode, int status)
    {
        MachineTest::plan_status(subsystem, opcode, status, 75);
    }
    // Only the code is returned; the text buffer just has to be large enough for
    // MAL_get_last_status to write into.
    VEXO_status_t last_code()
    {
        VEXO_status_t code = VEXO_STATUS_SUCCESS;
        char text[MAL_STATUS_TEXT_SIZE] = "";
        MAL_get_last_status(&code, text);
        return code;
    }

    std::string dir_ = host_.path("/out");
};

// ---------------------------------------------------------------------------
// Core dump

TEST_F(MalMaintenance, CoreDumpKindReachesTheHandlerAsGivenOrAbsent)
{
    // The Varrow keeps the kind it was given in its trailer; an empty text
    // would be refused by the kind's list, so only an absent one gives "".
    const struct {
        // The kind passed to MAL_RetrieveCoreDump, where nullptr means no kind at all.
        const char *kind;
        // The text the trailer's commandline is expected to hold after that kind.
        const char *commandline;
    } rows[] = {
        {"", ""},
        {nullptr, ""},
        {"Test", "Test"},
        {"Test Dead", "Test Dead"},
    };
    node_tag_t varrow = adapter(kVarrow);
    // The file is removed on each row, so the size check sees only what this call wrote.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.kind ? r.kind : "(null)");
        std::string file = dir_ + "/core.bin";
        std::remove(file.c_str());
        EXPECT_EQ(VEXO_STATUS_SUCCESS, MAL_RetrieveCoreDump(varrow, file.c_str(), r.kind));
        std::string bytes = hlvdtest::read_file(file);
        // On this machine the whole file is one RECORD_CORE_DUMP trailer and nothing else.
        ASSERT_EQ(sizeof(RECORD_CORE_DUMP), bytes.size());
        RECORD_CORE_DUMP trailer;
        // Copied out of the string buffer instead of cast, so the struct's alignment does not
        // depend on bytes.data().
        std::memcpy(&trailer, bytes.data(), sizeof trailer);
        // The signature is four raw bytes, compared without a terminator.
        EXPECT_EQ(0, std::memcmp("cOrE", trailer.signature, 4));
        EXPECT_STREQ(r.commandline, trailer.commandline);
    }
}

TEST_F(MalMaintenance, CoreDumpFailuresAreNeverSuccess)
{
    std::string file = dir_ + "/core.bin";
    // A kind outside the list: the library's own refusal, no file.
    int32_t r = MAL_RetrieveCoreDump(adapter(kVarrow), file.c_str(), "Alive");
    // Each failure below must differ from success, whatever code the layer gives it.
    EXPECT_NE(VEXO_STATUS_SUCCESS, r);
    // The refusal is also recorded as the last status, with the same code as the return value.
    EXPECT_EQ(last_code(), r);
    EXPECT_FALSE(hlvdtest::file_exists(file));
    // A handler that fails without leaving a status.
    r = MAL_RetrieveCoreDump(adapter(kIscsiOnly), file.c_str(), nullptr);
    // The handler failed without setting a status, and the call still must not return success.
    EXPECT_NE(VEXO_STATUS_SUCCESS, r);
    EXPECT_FALSE(hlvdtest::file_exists(file));
    // A directory that does not exist: the handler's own code.
    r = MAL_RetrieveCoreDump(adapter(kAw3), (dir_ + "/missing/core.bin").c_str(), "live");
    // A missing directory makes the handler return its own file path code rather than a generic
    // failure.
    EXPECT_EQ(VEXO_STATUS_INVALID_FILE_PATH_NAME, r);
    // A group without the action.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_RetrieveCoreDump(port(kVarrow), file.c_str(), "Test"));
}

// ---------------------------------------------------------------------------
// Trace log

TEST_F(MalMaintenance, ArmLogResults)
{
    // One ArmLog call per row: adapter serial, log mode, file below dir_, expected result, and
    // whether a non-empty file must appear.
    const struct {
        const char *serial;
        const char *mode;
        const char *file; // below the output directory
        RM_STATUS result;
        bool written;
    } rows[] = {
        {kAw3, "RAM", "/trace.bin", RM_STATUS_OK, true},
        {kTrelmont, "RAM", "/trace.bin", RM_STATUS_ERROR_NO_EXTFAT_DATA, false},
        {kAw3, "ROM", "/trace.bin", RM_STATUS_ERROR_RETRIEVE_FAILED, false},
        {kAw3, "DDR", "/missing/trace.bin", RM_STATUS_ERROR_RETRIEVE_FAILED, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.serial) + " " + r.mode + " " + r.file);
        std::string file = dir_ + r.file;
        std::remove(file.c_str());
        EXPECT_EQ(r.result, MAL_RetrieveArmLog(adapter(r.serial), file.c_str(), r.mode));
        // An empty file counts as not written, the same as no file at all.
        EXPECT_EQ(r.written, hlvdtest::file_exists(file) && !hlvdtest::read_file(file).empty());
    }
    // Not an adapter group: no ExtFATData below it.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY,
              MAL_RetrieveArmLog(port(kAw3), (dir_ + "/trace.bin").c_str(), "RAM"));
}

// The 255-character limit is checked against the whole path, so the file name is padded until the
// path is exactly 255 characters.
TEST_F(MalMaintenance, PathsPastTheParameterAreRefusedNotCut)
{
    // The first 255 characters name a writable file: a cut path would be
    // written to.
    std::string fits = dir_ + "/";
    // Pads with 'c' to 255 characters: if dir_ plus the slash were 20 characters, 235 are
    // appended, and longer is 256.
    fits += std::string(255 - fits.size(), 'c');
    const std::string longer = fits + "x";
    EXPECT_EQ(VEXO_STATUS_INVALID_SIZE, MAL_RetrieveCoreDump(adapter(kVarrow), longer.c_str(), "Test"));
    EXPECT_EQ(VEXO_STATUS_INVALID_SIZE, last_code());
    // ArmLog returns its own retrieve code, but the last status still records the size refusal
    // underneath it.
    EXPECT_EQ(RM_STATUS_ERROR_RETRIEVE_FAILED, MAL_RetrieveArmLog(adapter(kAw3), longer.c_str(), "RAM"));
    EXPECT_EQ(VEXO_STATUS_INVALID_SIZE, last_code());
    EXPECT_FALSE(hlvdtest::file_exists(fits));
    // Both refusals happen before any firmware command is sent.
    EXPECT_TRUE(fw_sent().empty());
    // Exactly 255 characters are taken.
    EXPECT_EQ(VEXO_STATUS_SUCCESS, MAL_RetrieveCoreDump(adapter(kVarrow), fits.c_str(), "Test"));
    // Exactly 255 characters are accepted, so the limit includes its bound.
    EXPECT_TRUE(hlvdtest::file_exists(fits));
}

// ---------------------------------------------------------------------------
// Transceiver pages

TEST_F(MalMaintenance, TransceiverPagesFillSixtyFourWords)
{
    // Port 1's pages: each word holds the page, the port and its index,
    // except the A2 words the machine gives.
    const struct {
        // Expected values of words 0 and 1 for each page; the words after them follow a formula.
        const char *page;
        uint32_t first, second;
    } rows[] = {
        {"A0", 0xA0010000u, 0xA0010001u},
        {"A2", 0xFEDCBA98u, 0x0u},
    };
    // Port instance 1, so the port field inside each word is 1.
    node_tag_t p = port(kTrelmont, 1);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.page);
        // One extra word, and a 0x5A fill in all of them, so a word left unwritten or a write past
        // the array both show up.
        uint32_t words[MAL_TRANSCEIVER_WORDS + 1];
        for (uint32_t &w : words)
            w = 0x5A5A5A5Au;
        // Cleared for each page so exactly one (1, 73) command is expected per dump.
        hlvdsim::log_clear(host_.root());
        ASSERT_EQ(RM_STATUS_OK, MAL_Dump_Transceiver(p, r.page, words));
        ASSERT_EQ(1u, fw_sent(1, 73).size());
        EXPECT_EQ(r.first, words[0]);
        EXPECT_EQ(r.second, words[1]);
        // The page is taken from the second character: "A0" gives 0xA0, anything else gives 0xA2.
        const uint32_t page = r.page[1] == '0' ? 0xA0u : 0xA2u;
        for (uint32_t i = 2; i < MAL_TRANSCEIVER_WORDS; ++i)
            EXPECT_EQ((page << 24) | (1u << 16) | i, words[i]) << i;
        EXPECT_EQ(0x5A5A5A5Au, words[MAL_TRANSCEIVER_WORDS]) << "nothing past the array";
    }
}

TEST_F(MalMaintenance, TransceiverFailuresLeaveTheWords)
{
    // The 0x5A fill shows that no failing call below writes any word.
    uint32_t words[MAL_TRANSCEIVER_WORDS];
    for (uint32_t &w : words)
        w = 0x5A5A5A5Au;
    node_tag_t a = adapter(kTrelmont);
    // -1 stays in missing when the lookup fails, and that value is then passed on as a tag that
    // names nothing.
    node_tag_t missing = -1;
    EXPECT_NE(RM_STATUS_OK, MAL_get_node_tag(a, "PortDiscoveryAndConfiguration7", &missing, MAL_NODE_GROUP));
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_Dump_Transceiver(missing, "A0", words));
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_Dump_Transceiver(a, "A0", words)) << "not a port";
    // "B0" is not a page the reader knows, so it is refused before anything is sent.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_Dump_Transceiver(port(kTrelmont), "B0", words));
    // None of the three refusals reached the firmware.
    EXPECT_TRUE(fw_sent(1, 73).empty());
    // With a planned failure the command is sent once, yet the words remain untouched.
    plan_status(1, 73, 2);
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_Dump_Transceiver(port(kTrelmont), "A0", words));
    EXPECT_EQ(1u, fw_sent(1, 73).size());
    for (uint32_t w : words)
        EXPECT_EQ(0x5A5A5A5Au, w);
    // A null array is refused as an invalid argument rather than as a tree failure.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_Dump_Transceiver(port(kTrelmont), "A0", nullptr));
}

// ---------------------------------------------------------------------------
// 10GBASE-T

TEST_F(MalMaintenance, BaseTReadersFillTheirRecordsFromThePhy)
{
    node_tag_t p = port(kTrelmont);
    MAL_10GBaseTAttributes a;
    // 0xEE bytes show any field the reader left unwritten, which zeroes could hide.
    std::memset(&a, 0xEE, sizeof a);
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_GetAttributes(p, &a));
    EXPECT_EQ(0x8001u, a.BaseT10GDiagStatus);
    EXPECT_EQ(3, a.TimeSinceLinkHigh);
    EXPECT_EQ(9, a.TimeSinceLinkLow);
    EXPECT_EQ(0, a.AverageMSEPairA);
    EXPECT_EQ(0, a.AverageMSEPairB);
    // MSE values are signed, so a negative reading such as -7 comes through intact.
    EXPECT_EQ(-7, a.AverageMSEPairC);
    EXPECT_EQ(0, a.AverageMSEPairD);
    EXPECT_EQ(4, a.LDPCFrameHigh);
    EXPECT_EQ(17, a.LDPCFrameLow);
    EXPECT_EQ(0, a.PHYCRC8High);
    EXPECT_EQ(5, a.PHYCRC8Low);
    EXPECT_EQ(61, a.Temperature);
    EXPECT_EQ(0x1a2bu, a.PairASNR);
    EXPECT_EQ(0u, a.PairBSNR);
    EXPECT_EQ(0u, a.PairCSNR);
    // SNR fields are unsigned, so 0xfffffff0 is kept as a large value rather than as -16.
    EXPECT_EQ(0xfffffff0u, a.PairDSNR);
    EXPECT_EQ(72, a.NVPValue);
    EXPECT_EQ(4, a.PhyLinkDownReason);

    MAL_10GBaseTCounters c;
    std::memset(&c, 0xEE, sizeof c);
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_GetStatistics(p, &c));
    EXPECT_EQ(2, c.MDIPLLEventCounter);
    EXPECT_EQ(6, c.EMI10GEventCounter);
    // The counter joins a high half of 1 and a low half of 2: (1 << 32) | 2 = 0x100000002.
    EXPECT_EQ(INT64_C(0x100000002), c.PHYFrameCounter) << "both halves of the frame counter";

    // A port without the PHY: the first failing read is the result.
    std::memset(&a, 0, sizeof a);
    // The AW3 port has no 10GBASE-T PHY, so the reader fails on its first read.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_GetAttributes(port(kAw3), &a));
    // Not a port: no BaseT10G group.
    node_tag_t adapter_group = adapter(kTrelmont);
    // An adapter group has no BaseT10G group, so all three readers fail on it.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_GetAttributes(adapter_group, &a));
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_GetStatistics(adapter_group, &c));
    int32_t result = 0;
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_GetSelfTestResult(adapter_group, &result));
}

TEST_F(MalMaintenance, CableTestThenItsResult)
{
    // Pair status 0x2131: A 1, B 3, C 1, D 2; pairs with result 1 keep their
    // earlier estimate.
    node_tag_t p = port(kTrelmont, 1);
    // Reading the status 0x2131 from the lowest nibble up gives pairs A to D; pairs A and C, with
    // result 1, keep their earlier length estimate of 0.
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_RunTDR(p));
    auto q = fw_sent(18, 11);
    ASSERT_EQ(1u, q.size());
    // The first payload word is port 1, the instance the test ran on.
    EXPECT_EQ(1u, payload_word(q[0], 0)) << "the port's own PHY";
    MAL_10GBaseTTDRResult r;
    // The 0xEE fill shows any result field the reader leaves unwritten.
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_GetTDRResult(p, &r));
    // Listed in the same order as got below, so a mismatch reports the position that failed.
    const int32_t want[] = {1, 3, 1, 2, 0, 120, 0, 300, 72};
    const int32_t got[] = {r.PairAResult,           r.PairBResult,           r.PairCResult,
                           r.PairDResult,           r.PairALengthEstimation, r.PairBLengthEstimation,
                           r.PairCLengthEstimation, r.PairDLengthEstimation, r.NVPUsed};
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i)
        EXPECT_EQ(want[i], got[i]) << i;

    // After a planned failure of the TDR command the call returns the generic library code, and
    // the detail is left in the last status.
    plan_status(18, 11, 2);
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_RunTDR(p));
    EXPECT_EQ(VEXO_STATUS_RUN_TDR_TEST_FAILED, last_code());
}

TEST_F(MalMaintenance, SelfTestRunsNoiseOnPairA)
{
    node_tag_t p = port(kTrelmont, 1);
    // The self test sends one (18, 9) command whose four payload words are checked below.
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_SelfTest(p));
    auto q = fw_sent(18, 9);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(1u, payload_word(q[0], 0)) << "port";
    EXPECT_EQ(1u, payload_word(q[0], 1)) << "the noise test";
    EXPECT_EQ(0u, payload_word(q[0], 2)) << "pair A";
    EXPECT_EQ(0u, payload_word(q[0], 3)) << "no target pair";
    int32_t result = -1;
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_GetSelfTestResult(p, &result));
    // The result is read back separately from the run, with the simulated value 3.
    EXPECT_EQ(3, result);

    plan_status(18, 9, 2);
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_SelfTest(p));
    EXPECT_EQ(VEXO_STATUS_SELF_TEST_FAILED, last_code());
}

TEST_F(MalMaintenance, ClearCountersOnlyWhereSupported)
{
    node_tag_t p = port(kTrelmont, 1);
    // Clear counters sends one (18, 8) command with bit 0 of its second payload word set.
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_ClearCounters(p));
    auto q = fw_sent(18, 8);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(1u, payload_word(q[0], 1) & 1) << "the clear bit";

    // "False" refuses before the action runs; an undetermined value ("N/A"
    // of a port without the PHY) leaves the refusal to the action. Neither
    // sends anything.
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              set_prop_val(get_node(child(p, "BaseT10G")), "IsClearCountersSupported", "False"));
    // Two refusals: the first is made by the client layer because support reads "False", the
    // second by the action because the PHY's support is undetermined.
    const struct {
        const char *what;
        node_tag_t port;
        RM_STATUS result;
        VEXO_status_t status;
    } rows[] = {
        {"support cleared", p, RM_STATUS_ERROR_FEATURE_NOT_SUPPORTED, VEXO_STATUS_SUCCESS},
        {"no 10GBASE-T PHY", port(kAw3), RM_STATUS_ERROR_MANAGEMENT_LIBRARY, VEXO_STATUS_CLR_COUNTERS_NOT_SUPPORTED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        hlvdsim::log_clear(host_.root());
        // Resets the last status, so after the call SUCCESS means the action never ran and any
        // other code means it did.
        vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
        EXPECT_EQ(r.result, MAL_10GBaseT_ClearCounters(r.port));
        EXPECT_EQ(r.status, last_code()) << "whether the action ran";
        // Neither refusal sends a firmware command.
        EXPECT_TRUE(fw_sent().empty());
    }
}

TEST_F(MalMaintenance, CableNvpIsWrittenInDecimal)
{
    // Points binDIR at the host root and creates an empty ovndbg.log there, so the client trace
    // written below can be read back.
    std::string log = host_.root() + "/";
    std::snprintf(binDIR, sizeof binDIR, "%s", log.c_str());
    log += "ovndbg.log";
    hlvdtest::write_file(log, "");
    // Turns on client tracing, so each value sent is written to the log.
    Options.LOG_MODE = LOG_MODE_CLIENT_TRACE;

    node_tag_t p = port(kTrelmont);
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_SetCableNVP(p, 80));
    auto w = fw_sent(18, 10);
    ASSERT_EQ(1u, w.size());
    // The second payload word is the NVP value, sent as the decimal 80.
    EXPECT_EQ(80u, payload_word(w[0], 1));
    MAL_10GBaseTAttributes a;
    std::memset(&a, 0, sizeof a);
    ASSERT_EQ(RM_STATUS_OK, MAL_10GBaseT_GetAttributes(p, &a));
    // Reading the attributes back returns the value that was written.
    EXPECT_EQ(80, a.NVPValue);

    // -5 goes out as its text; the PHY takes no negative value, so the
    // handler refuses it and nothing is written.
    hlvdsim::log_clear(host_.root());
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_SetCableNVP(p, -5));
    EXPECT_EQ(VEXO_STATUS_SET_BASET_NVPVALUE, last_code());
    EXPECT_TRUE(fw_sent(18, 10).empty());
    std::string trace = hlvdtest::read_file(log);
    // Both values are traced as text, and "-5" and "80" each have length 2.
    EXPECT_NE(std::string::npos, trace.find("val=-5, len=2:")) << trace;
    EXPECT_NE(std::string::npos, trace.find("val=80, len=2:")) << trace;

    // The adapter group is refused; only a port has the action.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_10GBaseT_SetCableNVP(adapter(kTrelmont), 70));
}

} // namespace mal_maintenance_test
} // namespace
