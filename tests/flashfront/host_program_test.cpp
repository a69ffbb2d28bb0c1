// The host program hlvdhost given what a careless or hostile caller gives
// it: numeric arguments that are not numbers, PCI addresses out of range,
// and discovery files the library refuses (a directory, a FIFO, a file
// nested past the bound). It refuses them with a line naming what is wrong,
// and never hangs or dies. Its PCI addresses are hexadecimal, as lspci
// prints them.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "flash/ovnflashlib.h"
#include "flashfront_fixture.h"
#include "sim/flash/converged_flash.h"
#include "support/host_program.h"
#include "tools/pci_address.h"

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
        // ASSERT stops the test if the images directory cannot be made, so make_ufi never writes
        // into a missing directory.
        ASSERT_EQ(0, mkdir(images.c_str(), 0755));
        fronttest::make_ufi(images + "/aw3.ufi", 3, "10.4.100.1");
    }

    // Firmware writes sent since the log was last cleared.
    int writes()
    {
        // Counts command-log entries of kind "fw" with subsystem 1 and opcode 7, which the fixture
        // treats as firmware writes. value("kind", "") gives "" for entries without a kind, and &&
        // short-circuits, so subsystem and opcode are read only from "fw" entries.
        int n = 0;
        for (const fronttest::json &e : fronttest::command_log(host))
            if (e.value("kind", "") == "fw" && e["subsystem"] == 1 && e["opcode"] == 7)
                ++n;
        return n;
    }
};

// Every bad argument must end the run with status 2, print nothing on stdout and write exactly one
// stderr line, "hlvdhost: " followed by the message.
TEST_F(HostProgram, NumericArgumentsAreReadStrictly)
{
    const std::string image = images + "/aw3.ufi";
    // flash-pci takes IMAGE FORCE SEG BUS DEV FN, or IMAGE FORCE and one address; dump-pci takes
    // PATH SEG BUS DEV FN. Fields are read as hexadecimal, so "104" is 0x104 = 260, past ff, and
    // "2147483648" is out of range rather than malformed.
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"flash-pci", image, "0", "", "5", "", ""}, "flash-pci: SEG is not a hexadecimal number: \"\""},
        {{"flash-pci", image, "yes", "0", "4", "0", "0"}, "flash-pci: FORCE is not a number: \"yes\""},
        {{"flash-pci", image, "yes", "0000:04:00.0"}, "flash-pci: FORCE is not a number: \"yes\""},
        {{"flash-pci", image, "0", "0", "4", "0", "0x"}, "flash-pci: FN is not a hexadecimal number: \"0x\""},
        {{"flash-pci", image, "0", "0", " 4", "0", "0"}, "flash-pci: BUS is not a hexadecimal number: \" 4\""},
        {{"flash-pci", image, "0", "0", "4 ", "0", "0"}, "flash-pci: BUS is not a hexadecimal number: \"4 \""},
        {{"flash-pci", image, "0", "0", "4", "2147483648", "0"}, "flash-pci: DEV is out of range 0-1f: \"2147483648\""},
        {{"flash-pci", image, "0", "0000:04:00.8"}, "flash-pci: FN is out of range 0-7: \"0000:04:00.8\""},
        {{"dump-pci", host.path("/dump.bin"), "0", "4", "0", "-99999999999"},
         "dump-pci: FN is not a hexadecimal number: \"-99999999999\""},
        {{"dump-pci", host.path("/dump.bin"), "", "4", "0", "0"}, "dump-pci: SEG is not a hexadecimal number: \"\""},
        {{"dump-pci", host.path("/dump.bin"), "0", "104", "0", "0"}, "dump-pci: BUS is out of range 0-ff: \"104\""},
        {{"dump-pci", host.path("/dump.bin"), "0000:04:00"},
         "dump-pci: not a PCI address SSSS:BB:DD.F or BB:DD.F: \"0000:04:00\""},
        {{"text", ""}, "text: CODE is not a number: \"\""},
        {{"text", "12abc"}, "text: CODE is not a number: \"12abc\""},
        {{"text", "4294967296"}, "text: CODE is out of range: \"4294967296\""},
    };
    // The log is cleared before the refused runs, so the zero expected from writes() below shows
    // that none of them reached the adapter.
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
    // A refused dump-pci must not even create its output file.
    EXPECT_FALSE(hlvdtest::file_exists(host.path("/dump.bin")));

    // The forms that were numbers stay numbers.
    const std::string corrupt = std::string("10010: ") + oem_text_for_error_code(10010) + "\n";
    // CODE takes C-style bases: "0x271A" is 0x271A = 10010 and "023432" is octal 2*4096 + 3*512 +
    // 4*64 + 3*8 + 2 = 10010. Each one must print the same line as the decimal form.
    for (const char *code : {"10010", "0x271A", "023432"}) {
        int status = 0;
        std::string err;
        EXPECT_EQ(corrupt, hlvdtest::run_hlvdhost({"text", code}, status, err, kTimeout)) << code;
        EXPECT_EQ(0, status) << code;
        EXPECT_EQ("", err) << code;
    }
}

// The host program's own reader of PCI addresses: every field hexadecimal,
// whatever its leading zeros, within the bounds of a PCI address.
TEST(PciAddressText, FieldsAndWholeAddressesAreHexadecimal)
{
    using namespace pci_address;
    // Each field is read on its own. The expected value matters only for OK rows.
    const struct {
        const char *text;
        Field field;
        Result result;
        int value;
    } fields[] = {
        {"10", BUS, OK, 0x10},
        {"0x10", BUS, OK, 0x10},
        {"0X1f", DEV, OK, 0x1f},
        {"010", BUS, OK, 0x10}, // not octal
        {"0000000000000010", BUS, OK, 0x10},
        {"FFFF", SEG, OK, 0xffff},
        {"7", FN, OK, 7},
        {"", SEG, MALFORMED, 0},
        {"0x", FN, MALFORMED, 0},
        {"+4", BUS, MALFORMED, 0},
        {"-0", BUS, MALFORMED, 0},
        {" 4", BUS, MALFORMED, 0},
        {"4 ", BUS, MALFORMED, 0},
        {"4g", BUS, MALFORMED, 0},
        {"0x0x4", BUS, MALFORMED, 0},
        {"04:00.0", BUS, MALFORMED, 0},
        {"10000", SEG, OUT_OF_RANGE, 0},
        {"100", BUS, OUT_OF_RANGE, 0},
        {"20", DEV, OUT_OF_RANGE, 0},
        {"8", FN, OUT_OF_RANGE, 0},
        {"100000004", BUS, OUT_OF_RANGE, 0}, // would wrap round to 4 in 32 bits
    };
    for (const auto &c : fields) {
        // v starts at -1, so a failed read must leave it untouched. read_field may write its
        // output only on success.
        int v = -1;
        EXPECT_EQ(c.result, read_field(c.text, c.field, v)) << c.text;
        EXPECT_EQ(c.result == OK ? c.value : -1, v) << c.text;
    }

    // bad names the first field out of bounds. It stays FIELDS for OK and MALFORMED results.
    const struct {
        const char *text;
        Result result;
        int seg, bus, dev, fn;
        Field bad; // the field out of range
    } addresses[] = {
        {"0000:10:00.0", OK, 0, 0x10, 0, 0, FIELDS},
        {"10:1f.7", OK, 0, 0x10, 0x1f, 7, FIELDS},
        {"abCD:Ef:0a.3", OK, 0xabcd, 0xef, 0xa, 3, FIELDS},
        {"ffff:ff:1f.7", OK, 0xffff, 0xff, 0x1f, 7, FIELDS},
        {"", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"10", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0000:10:00", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0000:10:00.", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"10:00.0.0", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0:0000:10:00.0", MALFORMED, 0, 0, 0, 0, FIELDS},
        {":10:00.0", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0000:10.00:0", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0x0000:10:00.0", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0000:10:00.0 ", MALFORMED, 0, 0, 0, 0, FIELDS},
        {"0000:100:zz.0", MALFORMED, 0, 0, 0, 0, FIELDS}, // no address, whatever its bus
        {"10000:00:00.0", OUT_OF_RANGE, 0, 0, 0, 0, SEG},
        {"0000:100:00.0", OUT_OF_RANGE, 0, 0, 0, 0, BUS},
        {"00:20.0", OUT_OF_RANGE, 0, 0, 0, 0, DEV},
        {"0000:10:00.8", OUT_OF_RANGE, 0, 0, 0, 0, FN},
    };
    for (const auto &c : addresses) {
        // All four slots start at -1 and bad starts at FIELDS, so a failed read that writes any
        // part of the address would show up.
        int v[FIELDS] = {-1, -1, -1, -1};
        Field bad = FIELDS;
        EXPECT_EQ(c.result, read_address(c.text, v, bad)) << c.text;
        EXPECT_EQ(c.bad, bad) << c.text;
        if (c.result == OK) {
            EXPECT_EQ(c.seg, v[SEG]) << c.text;
            EXPECT_EQ(c.bus, v[BUS]) << c.text;
            EXPECT_EQ(c.dev, v[DEV]) << c.text;
            EXPECT_EQ(c.fn, v[FN]) << c.text;
        } else {
            EXPECT_EQ(-1, v[SEG]) << c.text << ": nothing is given back";
        }
    }
}

// A function on bus 0x10 (an AW2 sits on bus 0x0a, the bus a decimal reading
// of "10" names) is dumped when given as lspci prints it, in both forms.
TEST(PciAddressText, DumpOfAFunctionOnBusTen)
{
    // The machine description is edited before the host is built. aw3 is moved to bus 0x10 and aw2
    // to 0x0a, so a decimal reading of "10" would dump aw2 and fail the comparison.
    fronttest::json m = fronttest::json::parse(hlvdtest::read_file(hlvdtest::source_path("sim/machines/default.json")));
    for (fronttest::json &a : m["adapters"])
        for (fronttest::json &f : a["functions"])
            if (a["name"] == "aw3")
                f["bus"] = 0x10;
            else if (a["name"] == "aw2")
                f["bus"] = 0x0a;
    hlvdtest::SimHost host(m.dump());
    // The bytes run i*7+1 truncated to 8 bits. Programmed 10 bytes before offset 64000, the 5000
    // bytes cross that offset.
    std::vector<uint8_t> seed(5000);
    for (size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_TRUE(hlvdsim::flash_program(host.root(), "aw3", 64000 - 10, seed));
    std::vector<uint8_t> aw3;
    // The expected dump is aw3's whole flash, 0 to kFlashSize, read after programming.
    ASSERT_TRUE(hlvdsim::flash_contents(host.root(), "aw3", 0, hlvdsim::kFlashSize, aw3));

    // Both forms name segment 0, bus 0x10, device 0, function 1: four separate fields, then the
    // lspci text.
    const std::vector<std::vector<std::string>> forms = {{"0", "10", "0", "1"}, {"0000:10:00.1"}};
    for (const std::vector<std::string> &form : forms) {
        std::string dump = host.path("/dump.bin");
        std::vector<std::string> args = {"dump-pci", dump};
        args.insert(args.end(), form.begin(), form.end());
        int status = 0;
        std::string err;
        EXPECT_EQ("PCI dump: 0 (Success)\n", hlvdtest::run_hlvdhost(args, status, err, kTimeout)) << form[0];
        EXPECT_EQ(0, status) << err;
        std::string bytes = hlvdtest::read_file(dump);
        EXPECT_TRUE(std::vector<uint8_t>(bytes.begin(), bytes.end()) == aw3) << form[0];
        // Removing the dump means the next form must write its own file, so a stale one cannot
        // pass the comparison.
        std::remove(dump.c_str());
    }
}

// After the library has answered, the summary reads the file back: only a
// regular file, within the library's bounds.
TEST_F(HostProgram, FlashSummaryReadsOnlyWhatTheLibraryWouldRead)
{
    std::string dir = host.path("/discovery.d");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    std::string fifo = host.path("/discovery.fifo");
    // Reading a FIFO with no writer would block. The summary must refuse it instead, and kTimeout
    // turns a hang into a failure.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // 100000 opening and 100000 closing elements, far past the 256-level bound named in the
    // expected message.
    std::string deep = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    hlvdtest::write_file(xml, deep + "\n");

    // The library answers 11 for the directory and 10010 for the other two. The run exits 1 either
    // way, and stderr gives the summary's own reason.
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
        // The expected stdout is built from oem_text_for_error_code, so it follows the library's
        // wording for each code.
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
    // A real discovery run writes the file, so the only foreign content is what the next two
    // inserts add.
    std::string out = hlvdtest::run_hlvdhost({"discover", xml, images}, status, err, kTimeout);
    ASSERT_EQ(0, status) << out << err;
    std::string text = hlvdtest::read_file(xml);
    // The offset 9 is the length of "<fw_item>", so the host element lands just inside the first
    // item's opening tag. The DOCTYPE goes right before the root element.
    text.insert(text.find("<fw_item>") + 9, "<vendor_note><text value=\"x\"/></vendor_note>");
    text.insert(text.find("<hl_rom_discovery"), "<!DOCTYPE hl_rom_discovery>\n");
    hlvdtest::write_file(xml, text);
    out = hlvdtest::run_hlvdhost({"flash", xml, images}, status, err, kTimeout);
    EXPECT_EQ(0, status) << out << err;
    // Comparing find with 0 requires stdout to begin with the call's result, code 1, followed by
    // the count of 7 devices.
    EXPECT_EQ(0u, out.find("flash with file: 1 (Reboot required)\n7 devices in " + xml + "\n")) << out;
    // The aw3 item shows the action, the image with its version, and the per-item result 1.
    EXPECT_NE(std::string::npos, out.find("upgrade aw3.ufi (10.4.100.1) => result 1\n")) << out;
    EXPECT_EQ("", err);
}

} // namespace host_program_test
} // namespace
