// The dump and event-log interface: its code conversions, the module check,
// the trace-log and core dumps on simulated adapters, and the tree report on
// a small tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_dump_glue.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "mal_fixture.h"
#include "mal_tree.h"
#include "sim/fault_plan.h"

namespace {
namespace mal_dump_glue_test {

// The size is checked before the mode: a size of 5 is refused even for the three-letter "RAM". A
// size of 6 fits "FLASH" plus its terminator.
TEST(DumpGlue, SnapshotModeTexts)
{
    struct Case {
        int size, mode;
        RM_STATUS result;
        const char *text;
    } cases[] = {
        {5, DMP_SNAPSHOT_RAM, RM_STATUS_ERROR_INVALID_ARGUMENT, nullptr}, // even a short text
        {6, DMP_SNAPSHOT_FLASH, RM_STATUS_OK, "FLASH"},
        {8, DMP_SNAPSHOT_RAM, RM_STATUS_OK, "RAM"},
        {8, DMP_SNAPSHOT_DDR, RM_STATUS_OK, "DDR"},
        {8, 3, RM_STATUS_ERROR_INVALID_ARGUMENT, nullptr},
        {8, -1, RM_STATUS_ERROR_INVALID_ARGUMENT, nullptr},
    };
    for (const Case &c : cases) {
        // The "x" shows whether a failing call wrote into the buffer.
        char out[8] = "x";
        EXPECT_EQ(c.result, Dmp_CopyToMal_SnapshotMode(out, c.size, c.mode)) << c.size << "/" << c.mode;
        EXPECT_STREQ(c.text ? c.text : "x", out);
    }
}

TEST(DumpGlue, TraceLevelCodesBothWays)
{
    // Index i is code i. Each code maps to levels[i] and back to i, so the two mappings are
    // inverse over these twelve pairs.
    const int32_t levels[] = {-1, 255, 0, 1, 4, 5, 8, 16, 32, 48, 64, 128};
    for (int32_t code = 0; code < 12; ++code) {
        int32_t level = 77, back = 77;
        EXPECT_EQ(RM_STATUS_OK, Dmp_MapToMal_TraceLevel(&level, code));
        EXPECT_EQ(levels[code], level) << code;
        EXPECT_EQ(RM_STATUS_OK, Dmp_MapFromMal_TraceLevel(&back, level));
        EXPECT_EQ(code, back);
    }
    int32_t out = 77;
    // The code -1 also maps to level -1, the same level that code 0 gives.
    EXPECT_EQ(RM_STATUS_OK, Dmp_MapToMal_TraceLevel(&out, -1));
    EXPECT_EQ(-1, out);
    out = 77;
    // Codes outside -1 to 11 return an error and leave the output at 77.
    for (int32_t code : {12, -2}) {
        EXPECT_EQ(RM_STATUS_ERROR, Dmp_MapToMal_TraceLevel(&out, code));
        EXPECT_EQ(77, out);
    }
    // Levels missing from the table fail in the reverse direction, again without writing.
    for (int32_t level : {2, 256, -5}) {
        EXPECT_EQ(RM_STATUS_ERROR, Dmp_MapFromMal_TraceLevel(&out, level));
        EXPECT_EQ(77, out);
    }
}

// With kind 2, function masks up to 15 pass and 16 fails. With kind 1, masks up to 255 pass and
// 256 fails. -1 passes for both masks and -2 fails, and a port mask of 15 passes where 16 fails.
TEST(DumpGlue, ModuleCheck)
{
    struct Case {
        const char *what;
        const char *module;
        const char *mode0;
        const char *mode1;
        int32_t function_mask, port_mask;
        int kind;
        RM_STATUS result;
    } cases[] = {
        {"lower-case name", "Common", "uart", "", 15, 15, 2, RM_STATUS_OK},
        {"second mode ends the list", "Common", "RAM", "bogus", -1, -1, 2, RM_STATUS_OK},
        {"no module name", "", "UART", "", 0, 0, 2, RM_STATUS_ERROR_INVALID_VALUE},
        {"unknown first mode", "Common", "SERIAL", "", 0, 0, 2, RM_STATUS_ERROR_INVALID_VALUE},
        {"empty first mode", "Common", "", "UART", 0, 0, 2, RM_STATUS_ERROR_INVALID_VALUE},
        {"four functions", "Common", "NVRAM", "", 16, 0, 2, RM_STATUS_ERROR_INVALID_VALUE},
        {"eight functions", "Common", "NVRAM", "", 255, 0, 1, RM_STATUS_OK},
        {"function mask too big", "Common", "TFTP", "", 256, 0, 1, RM_STATUS_ERROR_INVALID_VALUE},
        {"function mask below -1", "Common", "TFTP", "", -2, 0, 1, RM_STATUS_ERROR_INVALID_VALUE},
        {"port mask", "Common", "UART", "", 0, 16, 1, RM_STATUS_ERROR_INVALID_VALUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigDataModule m;
        std::memset(&m, 0, sizeof m);
        std::strncpy(m.ModuleName, c.module, sizeof m.ModuleName - 1);
        std::strncpy(m.Modes[0].ModeName, c.mode0, sizeof m.Modes[0].ModeName - 1);
        std::strncpy(m.Modes[1].ModeName, c.mode1, sizeof m.Modes[1].ModeName - 1);
        m.Modes[0].FunctionMask = c.function_mask;
        m.Modes[0].PortMask = c.port_mask;
        // 7 proves the output is always written: 1 on OK and 0 on any failure.
        int32_t valid = 7;
        EXPECT_EQ(c.result, ValidateConfigDataModule(0, &m, &valid, c.kind));
        EXPECT_EQ(c.result == RM_STATUS_OK ? 1 : 0, valid);
    }
    ConfigDataModule m;
    std::memset(&m, 0, sizeof m);
    std::strcpy(m.ModuleName, "Common");
    std::strcpy(m.Modes[0].ModeName, "uart");
    std::strcpy(m.Modes[1].ModeName, "Ram");
    int32_t valid = 0;
    // Mode names are checked case-blind and rewritten in upper case inside the caller's record.
    EXPECT_EQ(RM_STATUS_OK, ValidateConfigDataModule(0, &m, &valid, 2));
    EXPECT_STREQ("UART", m.Modes[0].ModeName);
    EXPECT_STREQ("RAM", m.Modes[1].ModeName);
}

class DumpMachine : public maltest::MachineTest {
protected:
    DumpMachine() : MachineTest(maltest::dump_machine()) {}
    void SetUp() override
    {
        // mkdir must create the directory, so no dumps from an earlier run can already be there.
        ASSERT_EQ(0, mkdir(dir_.c_str(), 0755));
        ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
    }
    bool exists(const std::string &file)
    {
        struct stat st;
        return stat(file.c_str(), &st) == 0;
    }

    // It lies under the simulated host's root. host_ belongs to the base, which is built first, so
    // host_ is ready when this initialiser runs.
    std::string dir_ = host_.root() + "/dumps";
};

TEST_F(DumpMachine, TraceLogDump)
{
    struct Case {
        const char *serial;
        int mode;
        bool path;
        RM_STATUS result;
    } cases[] = {
        {"AW3DG0001", DMP_SNAPSHOT_RAM, true, RM_STATUS_OK},
        {"TRLDG0001", DMP_SNAPSHOT_RAM, true, RM_STATUS_ERROR_NO_EXTFAT_DATA},
        {"AW3DG0001", 3, true, RM_STATUS_ERROR_INVALID_ARGUMENT},
        {"AW3DG0001", DMP_SNAPSHOT_RAM, false, RM_STATUS_ERROR_INVALID_ARGUMENT},
    };
    // Each case gets its own file, so a file left by one case cannot satisfy another case's check.
    int n = 0;
    for (const Case &c : cases) {
        std::string file = dir_ + "/trace" + std::to_string(n++) + ".efd";
        EXPECT_EQ(c.result, GenerateEfdDump(adapter(c.serial), c.mode, c.path ? file.c_str() : nullptr, 0))
            << c.serial << " " << c.mode;
        // A file must exist exactly when the dump reports OK. Every failure, whatever its kind,
        // leaves no file.
        EXPECT_EQ(c.result == RM_STATUS_OK, exists(file));
    }
}

TEST_F(DumpMachine, CoreDumpResults)
{
    node_tag_t a = adapter("AW3DG0001");
    std::string file = dir_ + "/core.bin";
    // A missing output path fails first, whatever dump kind is given.
    EXPECT_EQ(RM_STATUS_ERROR_NO_OUTPUT_FILE, GenerateCoreDump(a, "live", nullptr));
    // The dump kind is checked against the action's list: an invalid value.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, GenerateCoreDump(a, "Bogus", file.c_str()));
    // A null dump kind is accepted and produces the file.
    EXPECT_EQ(RM_STATUS_OK, GenerateCoreDump(a, nullptr, file.c_str()));
    EXPECT_TRUE(exists(file));

    // A segment piece that fails leaves a complete file and status 269,
    // still reported as a failure.
    std::string err;
    // fault_add_json returns a positive value when the fault is added and describes any failure in
    // err. The fault applies to every matching request.
    ASSERT_GT(hlvdsim::fault_add_json(host_.root(),
                                      {{"match", {{"subsystem", 11}, {"opcode", 24}}},
                                       {"kind", "status"},
                                       {"status", 2},
                                       {"when", "always"}},
                                      &err),
              0)
        << err;
    std::string second = dir_ + "/core2.bin";
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, GenerateCoreDump(a, nullptr, second.c_str()));
    EXPECT_TRUE(exists(second));
    // After the failed dump, the last recorded status is the segment-read failure rather than
    // success.
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    EXPECT_EQ(VEXO_STATUS_SUCCESS, MAL_get_last_status(&code, text));
    EXPECT_EQ(VEXO_STATUS_GET_SEGMENT_FAILED, code);
}

// A Trelmont whose trace configuration has the modules Common and NIC in
// the modes UART and RAM.
class EventLogConfig : public maltest::MachineTest {
protected:
    EventLogConfig() : MachineTest(maltest::trace_config_machine()) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(only_adapter(&a_));
    }
    // The record is heap-allocated and the read is expected to succeed. kind picks the
    // function-mask width used in the conversion.
    std::unique_ptr<EventLogConfigData> read(int kind = 1)
    {
        std::unique_ptr<EventLogConfigData> d(new EventLogConfigData());
        EXPECT_EQ(RM_STATUS_OK, GetAwEventLogConfigDataAll(a_, d.get(), kind));
        return d;
    }

    node_tag_t a_ = -1;
};

TEST_F(EventLogConfig, ReadsTheWholeConfiguration)
{
    auto d = read();
    EXPECT_EQ(4096u, d->MaxLogEntries);
    EXPECT_EQ(64u, d->LogEntrySize);
    EXPECT_EQ(2u, d->ModeCount);
    ASSERT_EQ(2u, d->ModuleCount);
    EXPECT_EQ(unsigned(DMP_MODE_UART | DMP_MODE_RAM), d->SupportedModes);
    EXPECT_STREQ("asynchronous", d->LoggingType);
    EXPECT_STREQ("Common", d->Modules[0].ModuleName);
    const ConfigDataMode &uart = d->Modules[0].Modes[0];
    EXPECT_STREQ("UART", uart.ModeName);
    EXPECT_EQ(0xFF, uart.FunctionMask);
    EXPECT_EQ(15, uart.PortMask);
    EXPECT_EQ(9, uart.TraceLevel); // level 48
    EXPECT_EQ(8, d->Modules[0].Modes[1].TraceLevel); // level 32
    EXPECT_STREQ("NIC", d->Modules[1].ModuleName);
    // Kind 2 keeps four function bits.
    EXPECT_EQ(0xF, read(DMP_KIND_FOUR_FUNCTIONS)->Modules[0].Modes[0].FunctionMask);
    // A null output record is refused as an invalid argument.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, GetAwEventLogConfigDataAll(a_, nullptr, 1));
}

TEST_F(EventLogConfig, WritesOneModuleByName)
{
    ConfigDataModule m;
    std::memset(&m, 0, sizeof m);
    std::strcpy(m.ModuleName, "NIC");
    std::strcpy(m.Modes[0].ModeName, "uart");
    m.Modes[0].FunctionMask = 3;
    m.Modes[0].PortMask = -1;
    m.Modes[0].TraceLevel = 7; // level 16
    // The second mode has no name: only the first is written.
    EXPECT_EQ(RM_STATUS_OK, SetAwEventLogConfigDataModule(a_, &m, 1));
    auto d = read();
    EXPECT_EQ(3, d->Modules[1].Modes[0].FunctionMask);
    EXPECT_EQ(1, d->Modules[1].Modes[0].PortMask);
    EXPECT_EQ(7, d->Modules[1].Modes[0].TraceLevel);
    EXPECT_EQ(5, d->Modules[1].Modes[1].TraceLevel); // level 5 unchanged
    EXPECT_EQ(9, d->Modules[0].Modes[0].TraceLevel); // the other module too

    std::strcpy(m.ModuleName, "Bogus");
    // An unknown module name is rejected as an invalid value.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, SetAwEventLogConfigDataModule(a_, &m, 1));
    std::strcpy(m.ModuleName, "NIC");
    m.Modes[0].TraceLevel = 12;
    // Code 12 has no level, the same error the code mapper returns.
    EXPECT_EQ(RM_STATUS_ERROR, SetAwEventLogConfigDataModule(a_, &m, 1));
    m.Modes[0].TraceLevel = 7;
    m.Modes[0].FunctionMask = 16;
    // A function mask of 16 exceeds the four bits this kind allows.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, SetAwEventLogConfigDataModule(a_, &m, DMP_KIND_FOUR_FUNCTIONS));
}

TEST_F(EventLogConfig, TraceLevelForAllModules)
{
    // With none of the mode selectors set, the call is refused as an invalid value.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, SetAwEventLogTraceLevel(a_, 7, 0, 0, 0, 0));
    EXPECT_EQ(RM_STATUS_ERROR, SetAwEventLogTraceLevel(a_, 12, 1, 0, 0, 0));
    // Code 0 asks for level -1, which the action refuses.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, SetAwEventLogTraceLevel(a_, 0, 1, 0, 0, 0));
    // The second argument selects the first mode and the third selects the second. Each call
    // changes only the mode it selects, across every module.
    EXPECT_EQ(RM_STATUS_OK, SetAwEventLogTraceLevel(a_, 7, 1, 0, 0, 0));
    EXPECT_EQ(RM_STATUS_OK, SetAwEventLogTraceLevel(a_, DMP_TRACE_DISABLED, 0, 1, 0, 0));
    auto d = read();
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(7, d->Modules[m].Modes[0].TraceLevel);
        EXPECT_EQ(DMP_TRACE_DISABLED, d->Modules[m].Modes[1].TraceLevel);
    }
    // Resetting to the default configuration is expected to succeed on this adapter.
    EXPECT_EQ(RM_STATUS_OK, SetAwDefaultLoggingConfig(a_));
}

// The report on the root with one group of our own.
VEXO_status_t unreadable(node *, char *, int)
{
    // Makes Broken unreadable, so the report prints an error text in place of its value.
    return VEXO_STATUS_FAILURE;
}

const char kLong[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*";
// The wrapping expectation relies on exactly 70 characters.
static_assert(sizeof kLong - 1 == 70, "a 70-character value");

// Gives the report one wrapped value, one unreadable value and one nested group.
const hm_node_row report_rows[] = {
    maltest::P("PCIFunctionMask", kLong),
    HM_PROPERTY("Broken", "unreadable", VEXO_PROP_READONLY, VEXO_TYPE_STRING, 0, 255, "x", nullptr, unreadable),
    HM_GROUP("Inner", "a subgroup", nullptr),
        maltest::P("Depth", "2"),
    HM_END(),
};
uint8_t report_bits[HM_BIT_FIELD_BYTES(1, 1)];
MALTEST_TYPE(report_type, "Report", 1, report_bits, report_rows);

class DumpReport : public maltest::TreeTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TreeTest::SetUp());
        ASSERT_TRUE(maltest::build_group(&report_type, get_node(0)));
    }
    // The report's text and count.
    std::string report(int depth, int *count)
    {
        // open_memstream collects the report in a heap buffer. buf and len become final only at
        // fclose, and the buffer is then freed with free.
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        *count = Dmp_VexoReport(depth, f);
        std::fclose(f);
        std::string text(buf, len);
        std::free(buf);
        return text;
    }
    // Groups and entries as the text shows them.
    static int shown(const std::string &text)
    {
        // Counts heading lines that end in " :" and entry lines indented by exactly two blanks.
        // Continuation lines start with 18 blanks, so they are not counted.
        int n = 0;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if ((line.size() > 2 && line.compare(line.size() - 2, 2, " :") == 0) ||
                (line.size() > 2 && line[0] == ' ' && line[1] == ' ' && line[2] != ' '))
                ++n;
            at = end + 1;
        }
        return n;
    }
};

TEST_F(DumpReport, WholeTreeWithWrappingAndErrors)
{
    int count = 0;
    std::string text = report(0, &count);
    // The report starts with a newline before the root heading "/ :".
    EXPECT_EQ(0u, text.find("\n/ :\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n/Report0 :\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n/Report0/Inner :\n  Depth=2\n")) << text;
    // 15 characters of name: 61 on the first line, 9 on the next behind 18 blanks.
    std::string wrapped = "  PCIFunctionMask=" + std::string(kLong, 61) + "\n" + std::string(18, ' ') +
                          std::string(kLong + 61) + "\n";
    EXPECT_NE(std::string::npos, text.find(wrapped)) << text;
    // A failed read prints the error text in place of the value and does not stop the report.
    EXPECT_NE(std::string::npos, text.find("  Broken=ERROR: VEXO_get_property_val - vexo_status=1 (Failed)\n"))
        << text;
    // The returned count must equal the number of heading and entry lines in the text.
    EXPECT_EQ(shown(text), count);
}

TEST_F(DumpReport, DepthOneShowsOnlyTheRootsProperties)
{
    int count = 0;
    // At depth 1, the root's own entries and the heading of its child group appear. The entries of
    // Report0 and its Inner group do not.
    std::string text = report(1, &count);
    EXPECT_EQ(0u, text.find("\n/ :\n  ")) << text;
    EXPECT_NE(std::string::npos, text.find("\n/Report0 :\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("PCIFunctionMask")) << text;
    EXPECT_EQ(std::string::npos, text.find("Inner")) << text;
    EXPECT_EQ(shown(text), count);
}

} // namespace mal_dump_glue_test
} // namespace
