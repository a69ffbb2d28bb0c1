// The flash chip behind an FC function's control registers, driven the way
// the direct-flash path drives it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/flash/cfi_flash.h"
#include "sim/command_log.h"
#include "sim/fc/fc_hba.h"
#include "sim/images/raw_generator.h"
#include "support/sim_host.h"

namespace {
namespace cfi_flash_test {

using json = nlohmann::json;

// The default machine with a chip on the SLI-3 HBA's functions (boards 0
// and 1: channels A and B).
std::string machine(const json &chip)
{
    // Loads the default machine description and gives every function of the adapter named fc-sli3
    // the same chip settings under fc.cfi_flash. Other adapters are left as they are, and the
    // result goes back as text for SimHost.
    json doc = json::parse(hlvdtest::read_file(hlvdtest::source_path("sim/machines/default.json")));
    for (json &a : doc["adapters"])
        if (a["name"] == "fc-sli3")
            for (json &f : a["functions"])
                f["fc"]["cfi_flash"] = chip;
    return doc.dump();
}

// Drives one board's control registers through ReadCtlReg and WriteCtlReg on the simulated host at
// root, and each call must return 0. As the methods below use them, 100 requests and acknowledges
// ownership, 92 and 96 take a command's address and value, and 84 and 80 select and return a read.
struct Regs {
    std::string root;
    int board;
    uint32_t rd(uint32_t reg)
    {
        uint32_t v = 0;
        EXPECT_EQ(0, hlvdsim::fc_simple_call(root, "ReadCtlReg", board, {static_cast<long>(reg)}, &v));
        return v;
    }
    void wr(uint32_t reg, uint32_t v)
    {
        EXPECT_EQ(0, hlvdsim::fc_simple_call(root, "WriteCtlReg", board, {static_cast<long>(reg), static_cast<long>(v)},
                                             nullptr));
    }
    // Reads of 100 until the acknowledge, 0 when none came in 127.
    int own()
    {
        // Requests ownership by writing 1, then polls bit 0x02. The count returned is the read on
        // which the bit appeared, so a chip planned with grant_reads 5 gives 5.
        wr(100, 1);
        for (int i = 1; i <= 127; ++i)
            if (rd(100) & 0x02)
                return i;
        return 0;
    }
    void cmd(uint32_t addr, uint32_t value)
    {
        wr(92, addr);
        wr(96, value);
    }
    // The word at a byte address, -1 when the read never shows valid.
    long read(uint32_t addr)
    {
        // The answer carries a valid flag in bit 0x10 and the 16-bit word in its upper half:
        // 0xFFFF0010 gives 0xFFFF, while 0xFFFF0000 gives -1.
        wr(84, addr);
        uint32_t v = rd(80);
        return (v & 0x10) ? static_cast<long>(v >> 16) : -1;
    }
    long status()
    {
        // Puts the chip in status mode with 0x70 at address 0 and reads the status word back.
        cmd(0, 0x70);
        return read(0);
    }
    void amd(uint32_t addr, uint32_t value)
    {
        // The AMD-style prefix: two unlock writes at 0xAAA and 0x555, then the command itself at
        // addr.
        cmd(0xAAA, 0xAA);
        cmd(0x555, 0x55);
        cmd(addr, value);
    }
    void amd_program(uint32_t addr, uint16_t v)
    {
        // Unlock, then 0xA0 at 0xAAA, then the data word at its own address.
        amd(0xAAA, 0xA0);
        cmd(addr, v);
    }
    void amd_erase(uint32_t sector)
    {
        // Sector erase takes six writes: unlock and 0x80, a second unlock, then 0x30 at an address
        // inside the sector.
        amd(0xAAA, 0x80);
        cmd(0xAAA, 0xAA);
        cmd(0x555, 0x55);
        cmd(sector, 0x30);
    }
};

// kC3 takes every default (manufacturer 0x89, command set 3, size code 0x15, as the identifier
// test expects), and kJ3 switches to command set 1. The AMD kinds use command set 2 with
// manufacturer 0. The size code is the power of two of the chip's bytes: 0x15 is 2 MB and 0x16 is
// 4 MB.
const json kC3 = json::object();
const json kJ3 = {{"command_set", 1}, {"size_code", 0x17}};
const json kAmd2 = {{"manufacturer", 0}, {"command_set", 2}, {"size_code", 0x15}};
const json kAmd4 = {{"manufacturer", 0}, {"command_set", 2}, {"size_code", 0x16}};

json with_faults(json chip, const json &faults)
{
    // Works on a copy, so the shared kinds above stay without faults.
    chip["faults"] = faults;
    return chip;
}

TEST(CfiFlash, OwnershipIsAcknowledgedAfterThePlannedReads)
{
    const struct {
        json faults;
        int granted_at; // 0: never
    } cases[] = {{json::object(), 1}, {{{"grant_reads", 5}}, 5}, {{{"grant_reads", -1}}, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.faults.dump());
        hlvdtest::SimHost host(machine(with_faults(kC3, c.faults)));
        Regs r{host.root(), 0};
        // Before ownership nothing reads valid and commands are ignored.
        EXPECT_EQ(-1, r.read(0));
        // A program of 0x0000 at address 0 sent before ownership; reading 0xFFFF there after the
        // grant shows it was dropped.
        r.cmd(0, 0x40);
        r.cmd(0, 0x0000);
        // grant_reads 5 holds the acknowledge back to the fifth read. With -1 it never comes, so
        // own gives 0 after 127 reads and reads stay invalid.
        EXPECT_EQ(c.granted_at, r.own());
        if (c.granted_at) {
            r.cmd(0, 0xFF);
            EXPECT_EQ(0xFFFF, r.read(0));
        } else {
            EXPECT_EQ(-1, r.read(0));
        }
    }
}

TEST(CfiFlash, CfiQueryAndIdentifierAnswerTheChipKind)
{
    const struct {
        json chip;
        uint16_t manufacturer, set, size;
    } cases[] = {{kC3, 0x89, 3, 0x15},
                 {kJ3, 0x89, 1, 0x17},
                 {kAmd4, 0x00, 2, 0x16},
                 {{{"manufacturer", 0x20}, {"size_code", 0x16}, {"device_code", 0x1234}}, 0x20, 3, 0x16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chip.dump());
        hlvdtest::SimHost host(machine(c.chip));
        Regs r{host.root(), 0};
        ASSERT_NE(0, r.own());
        // 0x98 at byte 0xAA enters CFI query mode. There the sim answers the manufacturer at 0,
        // the primary command set at 0x26 and the size code at 0x4E.
        r.cmd(0xAA, 0x98);
        EXPECT_EQ(c.manufacturer, r.read(0));
        EXPECT_EQ(c.set, r.read(0x26));
        EXPECT_EQ(c.size, r.read(0x4E));
        // AMD chips leave query mode with 0xF0 and reach identifier mode through the unlock
        // prefix; the others take 0x90 directly.
        if (c.set == 2) {
            r.cmd(0, 0xF0);
            r.amd(0xAAA, 0x90);
        } else {
            r.cmd(0, 0x90);
        }
        EXPECT_EQ(c.manufacturer, r.read(0));
        if (c.chip.contains("device_code")) {
            EXPECT_EQ(0x1234, r.read(2));
        }
    }
}

TEST(CfiFlash, SectorSizesFollowKindAndChannel)
{
    // A default-built kind is the C3 kind on channel A with the 2 MB size code; each variable
    // changes only the fields set below.
    hlvdsim::CfiKind c3a, c3b, c3a4, j3, amd2a, amd2b, amd4b;
    c3b.channel = 1;
    c3a4.sizeCode = 0x16;
    j3.commandSet = 1;
    amd2a.commandSet = amd2b.commandSet = amd4b.commandSet = 2;
    amd2b.channel = amd4b.channel = 1;
    amd4b.sizeCode = 0x16;
    const struct {
        const char *what;
        hlvdsim::CfiKind kind;
        uint32_t addr, start, size;
    } cases[] = {
        {"C3 2MB A low", c3a, 0x12345, 0x10000, 0x10000},
        {"C3 2MB A top", c3a, 0x1F3000, 0x1F2000, 0x2000},
        {"C3 2MB B top", c3b, 0x1FFFFE, 0x1FE000, 0x2000},
        {"C3 4MB A top", c3a4, 0x1F3000, 0x1F0000, 0x10000},
        {"J3", j3, 0x1F3000, 0x1E0000, 0x20000},
        {"AMD 2 A", amd2a, 0x1E9000, 0x1E0000, 0x10000},
        {"AMD 2 B sector 30", amd2b, 0x1E1000, 0x1E0000, 0x8000},
        {"AMD 2 B sector 31", amd2b, 0x1E8002, 0x1E8000, 0x2000},
        {"AMD 2 B sector 32", amd2b, 0x1EA000, 0x1EA000, 0x2000},
        {"AMD 2 B sector 33", amd2b, 0x1EFFFE, 0x1EC000, 0x4000},
        {"AMD 2 B sector 34", amd2b, 0x1F8000, 0x1F0000, 0x10000},
        {"AMD 4 B top", amd4b, 0x1F5000, 0x1F4000, 0x2000},
    };
    // cfi_sector maps an address to its sector's start and size. C3 uses 64 KB blocks with 8 KB
    // blocks at the top of a 2 MB part on either channel, while on a 4 MB part 0x1F3000 is still
    // in a 64 KB block. J3 uses 128 KB blocks, and AMD channel B splits 0x1E0000 to 0x200000 into
    // 32, 8, 8, 16 and 64 KB sectors.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t start = 0, size = 0;
        hlvdsim::cfi_sector(c.kind, c.addr, &start, &size);
        EXPECT_EQ(c.start, start);
        EXPECT_EQ(c.size, size);
    }
}

TEST(CfiFlash, ErasingThroughTheRegistersClearsExactlyItsSector)
{
    // Channel B (board 1) of an AMD type-2 chip: sector 31 is 8 KB.
    hlvdtest::SimHost host(machine(kAmd2));
    Regs r{host.root(), 1};
    ASSERT_NE(0, r.own());
    // Zeros the word just before sector 31, its first and last words, and the word just after it,
    // so the erase must stop exactly at 0x1E8000 and 0x1EA000.
    for (uint32_t a : {0x1E7FFEu, 0x1E8000u, 0x1E9FFEu, 0x1EA000u})
        r.amd_program(a, 0x0000);
    r.amd_erase(0x1E8000);
    EXPECT_EQ(0x0000, r.read(0x1E7FFE));
    EXPECT_EQ(0xFFFF, r.read(0x1E8000));
    EXPECT_EQ(0xFFFF, r.read(0x1E9FFE));
    EXPECT_EQ(0x0000, r.read(0x1EA000));
}

TEST(CfiFlash, ProgramOnlyClearsBits)
{
    // Two programs of one word combine by AND: 0x12F4 then 0xFF0F leaves 0x1204, since programming
    // only turns ones into zeros.
    for (const json &chip : {kC3, kAmd4}) {
        SCOPED_TRACE(chip.dump());
        hlvdtest::SimHost host(machine(chip));
        Regs r{host.root(), 0};
        ASSERT_NE(0, r.own());
        bool amd = chip.contains("command_set");
        for (uint16_t v : {0x12F4, 0xFF0F}) {
            if (amd) {
                r.amd_program(0x100, v);
            } else {
                // A C3 program is 0x40 and then the data at its address. The reads that follow
                // give status, where 0x80 is ready and bits 0x20 and 0x10 must stay clear.
                r.cmd(0, 0x40);
                r.cmd(0x100, v);
                EXPECT_EQ(0x80, r.read(0) & 0xB0) << "status after program";
            }
        }
        r.cmd(0, amd ? 0xF0 : 0xFF);
        EXPECT_EQ(0x1204, r.read(0x100));
    }
}

TEST(CfiFlash, J3LockedBlocksRefuseErase)
{
    hlvdtest::SimHost host(machine(kJ3));
    Regs r{host.root(), 0};
    ASSERT_NE(0, r.own());
    // Zeros the block's first word, locks the block with 0x60 and 0x01, then tries to erase it.
    // The status shows the erase error bit and the word is still 0.
    r.cmd(0x20000, 0x40);
    r.cmd(0x20000, 0x0000);
    r.cmd(0x20000, 0x60);
    r.cmd(0x20000, 0x01);
    r.cmd(0x20000, 0x20);
    r.cmd(0x20000, 0xD0);
    EXPECT_EQ(0x20, r.read(0x20000) & 0x20);
    r.cmd(0, 0xFF);
    EXPECT_EQ(0x0000, r.read(0x20000));
    // Clearing all lock bits lets it go.
    r.cmd(0, 0x50);
    r.cmd(0, 0x60);
    r.cmd(0, 0xD0);
    r.cmd(0x20000, 0x20);
    r.cmd(0x20000, 0xD0);
    EXPECT_EQ(0x80, r.read(0x20000) & 0xA0);
    r.cmd(0, 0xFF);
    EXPECT_EQ(0xFFFF, r.read(0x20000));
    // The lock state is part of the release's summary.
    r.cmd(0x40000, 0x60);
    r.cmd(0x40000, 0x01);
    r.wr(100, 0);
    json last = hlvdsim::log_read(host.root()).back();
    EXPECT_EQ(json::array({0x40000}), last["flash"]["locked"]);
}

TEST(CfiFlash, AmdDataPollingShowsTheDataBit)
{
    const struct {
        uint16_t data;
        bool fault;
    } cases[] = {{0x0080, false}, {0x0012, false}, {0x0012, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + (c.fault ? " fault" : ""));
        json faults = c.fault ? json{{"program_error_at", 0x2000}} : json::object();
        hlvdtest::SimHost host(machine(with_faults(kAmd4, faults)));
        Regs r{host.root(), 0};
        ASSERT_NE(0, r.own());
        // After an AMD program, a read of the same address must show bit 7 of the data. 0x0080 and
        // 0x0012 cover both values of that bit, and program_error_at makes the bit disagree.
        r.amd_program(0x2000, c.data);
        long w = r.read(0x2000);
        EXPECT_EQ(!c.fault, (w & 0x80) == (c.data & 0x80));
    }
}

TEST(CfiFlash, PlannedFaultsShowInStatusAndReads)
{
    const struct {
        const char *what;
        json faults;
        int op; // 0 status only, 1 erase at 0x30000, 2 program at 0x30004
        long expect_mask, expect;
    } cases[] = {
        {"ready", json::object(), 0, 0x80, 0x80},
        {"never ready", {{"never_ready", true}}, 0, 0x80, 0},
        {"never valid", {{"never_valid", true}}, 0, -1, -1},
        {"erase error", {{"erase_error_at", 0x30000}}, 1, 0xA0, 0xA0},
        {"erase elsewhere", {{"erase_error_at", 0x50000}}, 1, 0xA0, 0x80},
        {"program error", {{"program_error_at", 0x30004}}, 2, 0x90, 0x90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hlvdtest::SimHost host(machine(with_faults(kC3, c.faults)));
        Regs r{host.root(), 0};
        ASSERT_NE(0, r.own());
        // Erase is 0x20 and 0xD0 at the block, and program is 0x40 then the word. In the status,
        // 0x80 is ready, 0x20 an erase error and 0x10 a program error. never_valid makes the read
        // itself fail, so that case compares the whole -1.
        if (c.op == 1) {
            r.cmd(0x30000, 0x20);
            r.cmd(0x30000, 0xD0);
        } else if (c.op == 2) {
            r.cmd(0, 0x40);
            r.cmd(0x30004, 0x1234);
        }
        long s = r.status();
        EXPECT_EQ(c.expect, c.expect_mask < 0 ? s : (s & c.expect_mask));
    }
}

TEST(CfiFlash, ContentsPersistAfterReleaseWithASummary)
{
    for (uint32_t handBack : {0u, 5u}) {
        SCOPED_TRACE(handBack);
        hlvdtest::SimHost host(machine(kC3));
        Regs r{host.root(), 0};
        ASSERT_NE(0, r.own());
        // Unlocks the block, erases it and programs the four words 0x10000 to 0x10006 with
        // 0xA500|a. The chip keeps the low 16 bits, so the word at 0x10004 reads back as 0xA504.
        r.cmd(0x10000, 0x60);
        r.cmd(0x10000, 0xD0);
        r.cmd(0x10000, 0x20);
        r.cmd(0x10000, 0xD0);
        for (uint32_t a = 0x10000; a < 0x10008; a += 2) {
            r.cmd(0x10000, 0x40);
            r.cmd(a, 0xA500 | a);
        }
        // The summary counts writing 0 as a release and 5 as a hand-back. Either way, the
        // acknowledge bit still reads set just after.
        r.wr(100, handBack);
        json s = hlvdsim::log_read(host.root()).back()["flash"];
        EXPECT_EQ(0x02u, r.rd(100) & 0x02);
        EXPECT_EQ(1, s["requests"]);
        EXPECT_EQ(1, s["grants"]);
        EXPECT_EQ(handBack == 0 ? 1 : 0, s["releases"]);
        EXPECT_EQ(handBack == 5 ? 1 : 0, s["hand_backs"]);
        EXPECT_EQ(json::array({json::array({0x10000, 0x10000})}), s["erased"]);
        // The four programs form one range, 0x10000 up to 0x10008, and each one counted a 0x40
        // command.
        EXPECT_EQ(json::array({json::array({0x10000, 0x10008})}), s["programmed"]);
        EXPECT_EQ(4, s["commands"]["0x40"]);
        EXPECT_TRUE(hlvdtest::file_exists(hlvdsim::cfi_chip_path(host.root(), 4, 0)));
        // Released, the chip is read back from its file.
        EXPECT_EQ(-1, r.read(0x10000));
        ASSERT_NE(0, r.own());
        r.cmd(0, 0xFF);
        EXPECT_EQ(0xA504, r.read(0x10004));
        r.wr(100, 0);
    }
}

TEST(CfiFlash, DumpOfConfigRegionsReadsTheChip)
{
    hlvdtest::SimHost host(machine(kC3));
    uint8_t before[60] = {}, after[60] = {};
    uint32_t n = sizeof before;
    // Dumps 60 bytes of config region 4. Before any flash write, its first byte matches the
    // function's region 4 data.
    ASSERT_EQ(0, hlvdsim::fc_dump_region(host.root(), 0, 2, 4, 0, before, &n));
    ASSERT_EQ(60u, n);
    // Seeded from the function's own wakeup region.
    json st = hlvdsim::fc_state(host.root(), 0);
    std::string hex = st["regions"]["4"]["data"];
    EXPECT_EQ(std::strtoul(hex.substr(0, 2).c_str(), nullptr, 16), before[0]);

    Regs r{host.root(), 0};
    ASSERT_NE(0, r.own());
    // Unlocks and erases the block at 0x1E4000, then programs 0x1234 at its start. The next dump
    // gives 0x12, 0x34, then 0xFF, so region 4 is read from that block with each word's high byte
    // first.
    r.cmd(0x1E4000, 0x60);
    r.cmd(0x1E4000, 0xD0);
    r.cmd(0x1E4000, 0x20);
    r.cmd(0x1E4000, 0xD0);
    r.cmd(0, 0x40);
    r.cmd(0x1E4000, 0x1234);
    r.wr(100, 0);
    n = sizeof after;
    ASSERT_EQ(0, hlvdsim::fc_dump_region(host.root(), 0, 2, 4, 0, after, &n));
    EXPECT_EQ(0x12, after[0]);
    EXPECT_EQ(0x34, after[1]);
    EXPECT_EQ(0xFF, after[2]);
}

// Word w assembled low byte first: bytes F8 F3 9F E5 give 0xE59FF3F8.
uint32_t reversed_word(const std::vector<uint8_t> &b, size_t w)
{
    return static_cast<uint32_t>(b[4 * w]) | static_cast<uint32_t>(b[4 * w + 1]) << 8 |
           static_cast<uint32_t>(b[4 * w + 2]) << 16 | static_cast<uint32_t>(b[4 * w + 3]) << 24;
}

TEST(MakeRaw, LayoutOfVectorsNinthWordAndSize)
{
    const struct {
        std::vector<std::string> args;
        uint32_t size, vector3, ninth;
    } cases[] = {
        {{"--size", "0x1000"}, 0x1000, 0xE59FF3F8, 0},
        {{"--size", "36"}, 36, 0xE59FF3F8, 0},
        {{"--size", "101", "--fault", "odd"}, 101, 0xE59FF3F8, 0},
        {{"--size", "64", "--fault", "bad-vector"}, 64, 0xE59FF3F9, 0},
        {{"--size", "64", "--fault", "bad-ninth"}, 64, 0xE59FF3F8, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "x.bin"});
        hlvdsim::RawRecipe recipe;
        std::string out, err;
        ASSERT_TRUE(hlvdsim::raw_recipe_from_args(args, recipe, out, &err)) << err;
        EXPECT_EQ("x.bin", out);
        std::vector<uint8_t> b;
        ASSERT_TRUE(hlvdsim::build_raw(recipe, b, &err)) << err;
        // build_raw lays out eight vector words of 0xE59FF3F8 (bad-vector makes word 3
        // 0xE59FF3F9), then a ninth word that is 0 unless bad-ninth makes it 1. From byte 36 on,
        // each byte is raw_body_byte of its index.
        ASSERT_EQ(c.size, b.size());
        for (size_t w = 0; w < 8; ++w)
            EXPECT_EQ(w == 3 ? c.vector3 : 0xE59FF3F8u, reversed_word(b, w)) << w;
        EXPECT_EQ(c.ninth, reversed_word(b, 8));
        EXPECT_EQ(0xF8, b[0]); // stored low byte first
        for (uint32_t i = 36; i < b.size(); ++i)
            ASSERT_EQ(hlvdsim::raw_body_byte(i), b[i]) << i;
    }
}

TEST(MakeRaw, RefusesBadArguments)
{
    // Each case must be refused with a message: a missing size or output, a size below the 36
    // bytes of vectors and ninth word, oddness that does not match the odd fault, a negative or
    // too large size, an unknown fault or option, and -o with no file.
    const std::vector<std::string> cases[] = {
        {"-o", "x.bin"},                                   // no size
        {"--size", "0x1000"},                              // no output
        {"--size", "35", "-o", "x.bin"},                   // smaller than the vectors
        {"--size", "101", "-o", "x.bin"},                  // odd without the fault
        {"--size", "100", "--fault", "odd", "-o", "x.bin"}, // even with it
        {"--size", "-4", "-o", "x.bin"},
        {"--size", "0x2000000", "-o", "x.bin"},
        {"--size", "100", "--fault", "short", "-o", "x.bin"},
        {"--size", "100", "--bogus", "1", "-o", "x.bin"},
        {"--size", "100", "-o"},
    };
    for (const auto &args : cases) {
        std::string joined;
        for (const std::string &a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        hlvdsim::RawRecipe recipe;
        std::string out, err;
        EXPECT_FALSE(hlvdsim::raw_recipe_from_args(args, recipe, out, &err));
        EXPECT_FALSE(err.empty());
    }
}

} // namespace cfi_flash_test
} // namespace
