// Configuration region reads and the region commands, on the boards of a
// small simulated host; the command log shows the pieces that were sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "fc_fixture.h"
#include "hba/config_regions.h"
#include "hba/mbox_transport.h"

namespace {
namespace config_regions_test {

using fctest::json;

// Builds the eight bytes expected for the address of the function at `bus`/`fn`. The first six
// bytes are fixed, then come the bus and function numbers, each cut to a byte. For example, bus
// 0x20 and fn 1 end in 0x20, 0x01.
std::vector<uint8_t> wwpn_bytes(unsigned bus, unsigned fn)
{
    return {0x10, 0x00, 0x00, 0x00, 0xC9, 0xA5, static_cast<uint8_t>(bus), static_cast<uint8_t>(fn)};
}

// A VPD region of 300 patterned bytes, long enough for three pieces.
std::vector<uint8_t> vpd_bytes()
{
    // Byte i is (i*5+1) mod 256: byte 0 is 1 and byte 52 is 5. No byte equals its neighbour, so a
    // copy from the wrong offset shows up in the compare.
    std::vector<uint8_t> v(300);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 5 + 1);
    return v;
}

// Builds one SLI-3 HBA at bus 0x10 whose first function carries region 14 as the hex of vpd_bytes
// and region 16 as a fixed address, both with recreate false.
std::string machine_with_vpd()
{
    // Each byte becomes two lowercase hex digits, high nibble first, so 0x1F is written "1f".
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : vpd_bytes()) {
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    json hba = fctest::sli3_hba("a", 0x10);
    hba["functions"][0]["fc"] = {{"regions",
                                  {{"14", {{"data", hex}, {"recreate", false}}},
                                   {"16", {{"data", "10000000c9a51000"}, {"recreate", false}}}}}};
    return fctest::machine({hba});
}

// Keeps only the logged IssueMboxWithRetry entries whose mbox field is 0x17, in log order. The
// region tests count these as the pieces sent.
std::vector<json> dumps(const fctest::FcHost &host)
{
    std::vector<json> out;
    for (const json &e : host.calls("IssueMboxWithRetry"))
        if (e.value("mbox", 0) == 0x17)
            out.push_back(e);
    return out;
}

TEST(FcRegions, IeeeAddressOnBothMailboxPaths)
{
    // Two boards: the SLI-3 one at bus 0x10 and a second one at bus 0x20. Which mailbox path each
    // takes is decided below by isSLI4, not by the bus.
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10), fctest::varrow_fc_hba("b", 0x20)}));
    ASSERT_TRUE(host.built());
    for (unsigned bus : {0x10u, 0x20u}) {
        SCOPED_TRACE(bus);
        const int b = host.board(bus);
        // Clearing the log per board makes the call counts below cover only this board's reads.
        host.clear_log();
        uint8_t buf[8] = {};
        uint32_t count = sizeof buf;
        ASSERT_EQ(0, DumpConfigRegion(b, CONFIG_REGION_IEEE, 0, &count, buf));
        EXPECT_EQ(8u, count);
        EXPECT_EQ(wwpn_bytes(bus, 0), std::vector<uint8_t>(buf, buf + 8));
        // The two paths leave different traces. The SLI-4 path makes exactly one library dump and
        // no 0x17 mailbox. The other path sends exactly one 0x17 mailbox for region 16, sub 2.
        if (isSLI4(b)) {
            // One library dump of region 32, no mailbox.
            auto calls = host.calls("IssueDumpMBox");
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(32, calls[0]["args"][1].get<int>()) << calls[0].dump();
            EXPECT_TRUE(dumps(host).empty());
        } else {
            auto sent = dumps(host);
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ(16, sent[0].value("region", 0));
            EXPECT_EQ(2, sent[0].value("sub", 0));
        }

        // `read` starts at 99 so a call that left it alone would fail the check. The 2 asks for
        // two words, and the returned count is in bytes, so 8.
        uint32_t read = 99;
        uint8_t again[8] = {};
        ASSERT_EQ(0, DumpConfigurationData(b, again, CONFIG_REGION_IEEE, 2, 0, &read));
        EXPECT_EQ(8u, read);
        EXPECT_EQ(0, std::memcmp(buf, again, 8));
    }
}

// Discovery reads region 16 for every FC-side entry: the WWPN as it stands on
// SLI-2/3 functions, each word's bytes reversed on SLI-4 ones.
TEST(FcRegions, AdapterListHoldsTheWwpns)
{
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10, 2), fctest::varrow_fc_hba("b", 0x20)}));
    ASSERT_TRUE(host.built());
    struct Case {
        unsigned bus, fn;
        bool swapped;
    } cases[] = {{0x10, 0, false}, {0x10, 1, false}, {0x20, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bus << "/" << c.fn);
        std::vector<uint8_t> want = wwpn_bytes(c.bus, c.fn);
        // Reverses each 4-byte word on its own: {a,b,c,d,e,f,g,h} becomes {d,c,b,a,h,g,f,e}.
        if (c.swapped)
            want = {want[3], want[2], want[1], want[0], want[7], want[6], want[5], want[4]};
        uint8_t have[8];
        // gAdapters is indexed by board number, which host.board looks up from bus and function.
        std::memcpy(have, gAdapters[host.board(c.bus, c.fn)].ieeeAddress, sizeof have);
        EXPECT_EQ(want, std::vector<uint8_t>(have, have + 8));
    }
}

// Pieces of at most 108 bytes; a short piece ends the read; a misaligned
// offset asks for a word more and copies from inside it.
TEST(FcRegions, PiecesOfTheVpdRegion)
{
    fctest::FcHost host(machine_with_vpd());
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    const std::vector<uint8_t> whole = vpd_bytes();
    const uint32_t size = static_cast<uint32_t>(whole.size());

    // Each piece: the aligned offset it asks from and the bytes that came back.
    struct Piece {
        uint32_t offset, bytes;
    };
    struct Case {
        uint32_t offset, wanted, expected;
        std::vector<Piece> pieces;
    } cases[] = {
        {0, 0, 0, {}},
        {0, 108, 108, {{0, 108}}},
        {0, 216, 216, {{0, 108}, {108, 108}}},
        {0, 1024, size, {{0, 108}, {108, 108}, {216, 84}}},
        {8, 100, 100, {{8, 100}}},
        {6, 8, 8, {{4, 12}}},
        {size - 8, 104, 8, {{size - 8, 8}}},
        // Misaligned at the end: only what the adapter returned past the
        // misalignment is region data.
        {size - 6, 8, 6, {{size - 8, 8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " wanted " << c.wanted);
        host.clear_log();
        // Four spare 0xEE bytes past `wanted` let buf[n] show that nothing was written beyond the
        // count returned.
        std::vector<uint8_t> buf(c.wanted + 4, 0xEE);
        uint32_t n = c.wanted;
        ASSERT_EQ(0, DumpConfigRegion(b, CONFIG_REGION_VPD, c.offset, &n, buf.data()));
        EXPECT_EQ(c.expected, n);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, whole.begin() + c.offset));
        EXPECT_EQ(0xEE, buf[n]);
        auto sent = dumps(host);
        ASSERT_EQ(c.pieces.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(c.pieces[i].offset, sent[i].value("offset", 0u));
            EXPECT_EQ(c.pieces[i].bytes, sent[i].value("bytes", 0u));
        }
    }
}

TEST(FcRegions, FailedPieceKeepsTheCount)
{
    fctest::FcHost host(machine_with_vpd());
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    // Once the planned status 0x1234 hits a piece, it is returned as the result. `count` keeps the
    // 216 asked for, not the bytes that arrived before the failure.
    host.plan({{"match", {{"board", b}, {"mbox", 0x17}}}, {"kind", "kpl"}, {"mbox_status", 0x1234}, {"from", 2}});
    std::vector<uint8_t> buf(216);
    uint32_t count = 216;
    EXPECT_EQ(0x1234, DumpConfigRegion(b, CONFIG_REGION_VPD, 0, &count, buf.data()));
    EXPECT_EQ(216u, count);

    host.clear_faults();
    host.plan({{"match", {{"board", b}, {"mbox", 0x17}}}, {"kind", "kpl"}, {"mbox_status", 0x1234}});
    uint32_t read = 99;
    // DumpConfigurationData behaves the other way: on failure it sets its byte count to 0, which
    // the 99 start value makes visible.
    EXPECT_EQ(0x1234, DumpConfigurationData(b, buf.data(), CONFIG_REGION_VPD, 2, 0, &read));
    EXPECT_EQ(0u, read);

    // A library failure that leaves the status word 0 is still a failure.
    host.clear_faults();
    // Result -1 with no mbox_status plans a library failure whose status word stays 0. The IEEE
    // read must still report non-zero.
    host.plan({{"match", {{"board", b}, {"mbox", 0x17}}}, {"kind", "kpl"}, {"result", -1}});
    count = 8;
    EXPECT_NE(0, DumpConfigRegion(b, CONFIG_REGION_IEEE, 0, &count, buf.data()));
    EXPECT_EQ(8u, count);
}

// The reply never brings more into the caller's buffer than the piece asks.
TEST(FcRegions, ShortReplyEndsTheRead)
{
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10)}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    // The reply is cut to 60 bytes. With 104 asked, the first piece comes back short, so the read
    // ends at 60, and byte 104 must still be the fill value.
    host.plan({{"match", {{"board", b}, {"mbox", 0x17}}}, {"kind", "kpl-short"}, {"length", 60}});
    std::vector<uint8_t> buf(216, 0xEE);
    uint32_t count = 104;
    ASSERT_EQ(0, DumpConfigRegion(b, CONFIG_REGION_VPD, 0, &count, buf.data()));
    EXPECT_EQ(60u, count);
    EXPECT_EQ(0xEE, buf[104]);
}

// The rebuild takes the region base from the first flash load-list entry.
TEST(FcRegions, ReconstructRegionBase)
{
    struct Case {
        uint32_t layout;
        uint32_t result;
        // loadAddress is the region base plus 14 * 4096 for the VPD region. Layout 0x20000 gives
        // 0x70000 + 0xE000 = 0x7E000, and 0xA40004 gives 0x1EE000.
        uint32_t loadAddress; // 0: no LOAD_SM sent
    } cases[] = {
        {0x20000, 0, 0x70000 + 14 * 4096},
        {0xA40004, 0, 0x1E0000 + 14 * 4096},
        {0x30000, RECONSTRUCT_UNKNOWN_LAYOUT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.layout);
        json hba = fctest::sli3_hba("a", 0x10);
        // Simulated memory: word 1948 holds 0x1000, and the six-word read at 0x1000 covers 4096
        // (which holds 1948) and 4104 (which holds the layout value).
        hba["functions"][0]["fc"] = {{"memory", {{"1948", 0x1000}, {"4096", 1948}, {"4104", c.layout}}}};
        fctest::FcHost host(fctest::machine({hba}));
        ASSERT_TRUE(host.built());
        const int b = host.board(0x10);
        host.clear_log();
        EXPECT_EQ(c.result, ReconstructRegion(b, CONFIG_REGION_VPD, 256));
        auto sent = host.calls("IssueMboxWithRetry");
        ASSERT_GE(sent.size(), 2u);
        // Every case first reads one word at 1948, then six words at the address found there. An
        // unknown layout stops after these two reads with RECONSTRUCT_UNKNOWN_LAYOUT.
        EXPECT_EQ(1948u, sent[0].value("address", 0u));
        EXPECT_EQ(1u, sent[0].value("words", 0u));
        EXPECT_EQ(0x1000u, sent[1].value("address", 0u));
        EXPECT_EQ(6u, sent[1].value("words", 0u));
        if (!c.loadAddress) {
            EXPECT_EQ(2u, sent.size());
            continue;
        }
        // A known layout adds three mailboxes in order: 0x01 with the load address, 0x1B type 3,
        // then 0x1B type 1 for the region and its 256-byte length.
        ASSERT_EQ(5u, sent.size());
        EXPECT_EQ(0x01, sent[2].value("mbox", 0));
        EXPECT_EQ(c.loadAddress, sent[2].value("address", 0u));
        EXPECT_EQ(0x1B, sent[3].value("mbox", 0));
        EXPECT_EQ(3, sent[3].value("type", 0));
        EXPECT_EQ(0x1B, sent[4].value("mbox", 0));
        EXPECT_EQ(1, sent[4].value("type", 0));
        EXPECT_EQ(CONFIG_REGION_VPD, sent[4].value("region", 0));
        EXPECT_EQ(256, sent[4].value("length", 0));
    }
}

TEST(FcRegions, ReconstructRegionStopsAtTheFailingStep)
{
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10)}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    host.clear_log();
    // Failing the 0x1B sub-3 step leaves four mailboxes sent and no fifth. Its command and status
    // are recorded in gErrorData.
    host.plan({{"match", {{"board", b}, {"mbox", 0x1B}, {"sub", 3}}}, {"kind", "kpl"}, {"mbox_status", 0x33}});
    EXPECT_EQ(0x33u, ReconstructRegion(b, CONFIG_REGION_VPD, 256));
    auto sent = host.calls("IssueMboxWithRetry");
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(0x1B, gErrorData.command);
    EXPECT_EQ(0x33, gErrorData.status);
}

// A library failure that leaves the status word 0 fails every region command.
TEST(FcRegions, LibraryFailureWithStatusZeroFailsEachCommand)
{
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10)}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    // "when": "always" fails every mailbox on the board, so each command below meets the failure
    // on its first mailbox.
    host.plan({{"match", {{"board", b}}}, {"kind", "kpl"}, {"result", -1}, {"when", "always"}});
    MBOX_CMD mbox;
    uint8_t buf[8];
    uint32_t read = 5;
    EXPECT_NE(0u, ReadNvramParams(b, &mbox));
    // InitializeRegion reports this failure as exactly 0xFFFF0000, where the others are only
    // checked to be non-zero. CLU_ReadConfigRegion returns 1.
    EXPECT_EQ(0xFFFF0000u, InitializeRegion(b, CONFIG_REGION_VPD, 256));
    EXPECT_NE(0u, CleanupRegionConfig(b));
    EXPECT_NE(0u, ReconstructRegion(b, CONFIG_REGION_VPD, 256));
    EXPECT_NE(0, DumpConfigurationData(b, buf, CONFIG_REGION_IEEE, 2, 0, &read));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(1, CLU_ReadConfigRegion(b, CONFIG_REGION_IEEE, 8, &read, buf));
}

TEST(FcRegions, GenericDumpBoundsAndCodes)
{
    fctest::FcHost host(fctest::machine({fctest::sli3_hba("a", 0x10)}));
    ASSERT_TRUE(host.built());
    const int b = host.board(0x10);
    // 1100 bytes of 0xEE leave room to ask 1096 and still check the byte after an 8-byte read.
    std::vector<uint8_t> buf(1100, 0xEE);
    uint32_t read = 0;
    ASSERT_EQ(0, CLU_ReadConfigRegion(b, CONFIG_REGION_IEEE, 8, &read, buf.data()));
    EXPECT_EQ(8u, read);
    EXPECT_EQ(wwpn_bytes(0x10, 0), std::vector<uint8_t>(buf.begin(), buf.begin() + 8));
    EXPECT_EQ(0xEE, buf[8]);

    // More than the 1000-byte data buffer is never asked for.
    host.clear_log();
    read = 0;
    ASSERT_EQ(0, CLU_ReadConfigRegion(b, CONFIG_REGION_VPD, 1096, &read, buf.data()));
    EXPECT_LE(read, 1000u);
    auto sent = host.calls("IssueMboxWithRetryEx");
    ASSERT_EQ(1u, sent.size());
    // Asking 1096 bytes sends one IssueMboxWithRetryEx whose second argument is 250. In 4-byte
    // words that is 1000 bytes, which matches the bound on `read`.
    EXPECT_EQ(250, sent[0]["args"][1].get<int>());

    struct Case {
        int result, status, expected;
    } cases[] = {{2, 0xFFF7, 217}, {-1, 0xFFFD, 217}, {2, 0xE0, 2}, {2, 0x10, 1}, {-1, 0, 1}, {254, 0xFFF7, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " 0x" << std::hex << c.status);
        host.clear_faults();
        host.plan({{"match", {{"board", b}, {"call", "IssueMboxWithRetryEx"}}},
                   {"kind", "kpl"},
                   {"result", c.result},
                   {"mbox_status", c.status}});
        EXPECT_EQ(c.expected, CLU_GenericDumpV2(b, DUMP_TYPE_REGION, CONFIG_REGION_VPD, 8, &read, buf.data()));
    }
}

TEST(FcRegions, ByteOrderAndChecksum)
{
    const uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t dst[11];
    std::memset(dst, 0xEE, sizeof dst);
    // The ten bytes hold two whole words, each reversed. The last two bytes are copied unchanged,
    // and dst[10] keeps 0xEE.
    SwapBytes(src, dst, sizeof src);
    const uint8_t want[] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 0xEE};
    EXPECT_EQ(0, std::memcmp(want, dst, sizeof want)) << "a partial last word stays in place, nothing beyond";

    uint8_t in_place[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes0(in_place, sizeof in_place);
    EXPECT_EQ(0, std::memcmp(want, in_place, 8));

    // One word folds as rotl(rotl(0xAAAAAAAA) ^ w); a header whose last word
    // is chosen to cancel the fold gives 0.
    uint32_t one = 0x12345678;
    // The seed 0xAAAAAAAA rotated left by one, xored with the word. ValidateChecksum should return
    // that value rotated left once more.
    uint32_t c = ((0xAAAAAAAAu << 1) | (0xAAAAAAAAu >> 31)) ^ one;
    EXPECT_EQ((c << 1) | (c >> 31), ValidateChecksum(&one, &one));
    // The fold runs over words[0..9]. Setting words[10] to the rotated fold makes the last xor 0,
    // and 0 rotated stays 0.
    uint32_t words[11] = {0x01000000, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0};
    uint32_t fold = 0xAAAAAAAAu;
    for (int i = 0; i < 10; ++i)
        fold = ((fold << 1) | (fold >> 31)) ^ words[i];
    words[10] = (fold << 1) | (fold >> 31);
    EXPECT_EQ(0u, ValidateChecksum(&words[0], &words[10]));
}

} // namespace config_regions_test
} // namespace
