// The host program hlvdhost given what a careless or hostile caller gives
// it: numeric arguments that are not numbers, and discovery files the
// library refuses (a directory, a FIFO, a file nested past the bound). It
// refuses them with a line naming what is wrong, and never hangs or dies.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "flash/ovnflashlib.h"
#include "flashfront_fixture.h"
#include "support/host_program.h"

namespace {
namespace host_program_test {

// Long enough for a sanitized run under the emulator; a hang fails the test.
const int kTimeout = 120;

class HostProgram : public ::testing::Test {
protected:
    hlvdtest::SimHost host;
    std::string images = host.path("/images");
    std::string xml = host.path("/discovery.xml");

    void SetUp() override
    {
        ASSERT_EQ(0, mkdir(images.c_str(), 0755));
        fronttest::make_ufi(images + "/aw3.ufi", 3, "10.4.100.1");
    }

    // Firmware writes sent since the log was last cleared.
    int writes()
    {
        int n = 0;
        for (const fronttest::json &e : fronttest::command_log(host))
            if (e.value("kind", "") == "fw" && e["subsystem"] == 1 && e["opcode"] == 7)
                ++n;
        return n;
    }
};

TEST_F(HostProgram, NumericArgumentsAreReadStrictly)
{
    const std::string image = images + "/aw3.ufi";
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"flash-pci", image, "0", "", "5", "", ""}, "flash-pci: SEG is not a number: \"\""},
        {{"flash-pci", image, "yes", "0", "4", "0", "0"}, "flash-pci: FORCE is not a number: \"yes\""},
        {{"flash-pci", image, "0", "0", "4", "0", "0x"}, "flash-pci: FN is not a number: \"0x\""},
        {{"flash-pci", image, "0", "0", " 4", "0", "0"}, "flash-pci: BUS is not a number: \" 4\""},
        {{"flash-pci", image, "0", "0", "4 ", "0", "0"}, "flash-pci: BUS is not a number: \"4 \""},
        {{"flash-pci", image, "0", "0", "4", "2147483648", "0"}, "flash-pci: DEV is out of range: \"2147483648\""},
        {{"dump-pci", host.path("/dump.bin"), "0", "4", "0", "-99999999999"},
         "dump-pci: FN is out of range: \"-99999999999\""},
        {{"dump-pci", host.path("/dump.bin"), "", "4", "0", "0"}, "dump-pci: SEG is not a number: \"\""},
        {{"text", ""}, "text: CODE is not a number: \"\""},
        {{"text", "12abc"}, "text: CODE is not a number: \"12abc\""},
        {{"text", "4294967296"}, "text: CODE is out of range: \"4294967296\""},
    };
    hlvdsim::log_clear(host.root());
    for (const auto &c : cases) {
        int status = 0;
        std::string err;
        std::string out = hlvdtest::run_hlvdhost(c.args, status, err, kTimeout);
        EXPECT_EQ(2, status) << c.message;
        EXPECT_EQ("", out) << c.message;
        EXPECT_EQ(std::string("hlvdhost: ") + c.message + "\n", err);
    }
    EXPECT_EQ(0, writes());
    EXPECT_FALSE(hlvdtest::file_exists(host.path("/dump.bin")));

    // The forms that were numbers stay numbers.
    const std::string corrupt = std::string("10010: ") + oem_text_for_error_code(10010) + "\n";
    for (const char *code : {"10010", "0x271A", "023432"}) {
        int status = 0;
        std::string err;
        EXPECT_EQ(corrupt, hlvdtest::run_hlvdhost({"text", code}, status, err, kTimeout)) << code;
        EXPECT_EQ(0, status) << code;
        EXPECT_EQ("", err) << code;
    }
}

// After the library has answered, the summary reads the file back: only a
// regular file, within the library's bounds.
TEST_F(HostProgram, FlashSummaryReadsOnlyWhatTheLibraryWouldRead)
{
    std::string dir = host.path("/discovery.d");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    std::string fifo = host.path("/discovery.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::string deep = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    hlvdtest::write_file(xml, deep + "\n");

    const struct {
        std::string file;
        int code;
        const char *why;
    } cases[] = {
        {dir, 11, "it is a directory"},
        {fifo, 10010, "it is not a regular file"},
        {xml, 10010, "it is nested deeper than 256 levels"},
    };
    for (const auto &c : cases) {
        int status = 0;
        std::string err;
        std::string out = hlvdtest::run_hlvdhost({"flash", c.file, images}, status, err, kTimeout);
        EXPECT_EQ(1, status) << c.why;
        EXPECT_EQ("flash with file: " + std::to_string(c.code) + " (" + oem_text_for_error_code(c.code) + ")\n", out)
            << c.why;
        EXPECT_EQ("hlvdhost: cannot read the discovery file " + c.file + ": " + c.why + "\n", err);
    }
}

// A file the library accepts, host additions included, is summed up.
TEST_F(HostProgram, FlashSummaryOfAFileWithHostElements)
{
    int status = 0;
    std::string err;
    std::string out = hlvdtest::run_hlvdhost({"discover", xml, images}, status, err, kTimeout);
    ASSERT_EQ(0, status) << out << err;
    std::string text = hlvdtest::read_file(xml);
    text.insert(text.find("<fw_item>") + 9, "<vendor_note><text value=\"x\"/></vendor_note>");
    text.insert(text.find("<hl_rom_discovery"), "<!DOCTYPE hl_rom_discovery>\n");
    hlvdtest::write_file(xml, text);
    out = hlvdtest::run_hlvdhost({"flash", xml, images}, status, err, kTimeout);
    EXPECT_EQ(0, status) << out << err;
    EXPECT_EQ(0u, out.find("flash with file: 1 (Reboot required)\n7 devices in " + xml + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("upgrade aw3.ufi (10.4.100.1) => result 1\n")) << out;
    EXPECT_EQ("", err);
}

} // namespace host_program_test
} // namespace
