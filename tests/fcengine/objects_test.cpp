// Adapter objects of SLI-4 FC functions and the grouped-image header: the
// header check of image files, and the object commands on the simulated
// Varrow FC HBA (refusals that send nothing, loops bounded by the caller's
// room and by replies that bring nothing).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fc_fixture.h"
#include "hba/sli4_objects.h"
#include "support/sim_host.h"

namespace {
namespace objects_test {

using fctest::FcHost;
using fctest::json;

// Writes v most significant byte first, the order in which the grouped-image head is stored.
void put_be32(std::string &s, size_t at, uint32_t v)
{
    s[at] = static_cast<char>(v >> 24);
    s[at + 1] = static_cast<char>(v >> 16);
    s[at + 2] = static_cast<char>(v >> 8);
    s[at + 3] = static_cast<char>(v);
}

// A grouped-image head of `length` bytes: magic, signature word, build text.
std::string grp_bytes(uint32_t magic, uint32_t signatureWord, size_t length)
{
    // Builds at least 140 bytes so that the three words and the 16-byte build text at offset 12
    // always fit, then cuts to length; 139 drops the last byte and 0 leaves an empty file.
    std::string s(length < 140 ? 140 : length, '\0');
    put_be32(s, 0, 0x01020304);
    put_be32(s, 4, magic);
    put_be32(s, 8, signatureWord);
    std::memcpy(&s[12], "11.4.210.8 build", 16);
    s.resize(length);
    return s;
}

TEST(GroupedHeader, ChecksMagicSignatureAndLength)
{
    std::string dir = hlvdtest::make_temp_dir("grp");
    struct Case {
        const char *what;
        bool exists;
        std::string bytes;
        int plain, gen6; // VerifyGRP_InitHeader, VerifyGRP_G6_InitHeader
    } cases[] = {
        {"exactly a header", true, grp_bytes(0xFEAA0001, 0xF7A21234, 140), 0, 1},
        {"gen-6 image", true, grp_bytes(0xFEAA0003, 0xF70C0000, 4096), 1, 0},
        {"one byte short", true, grp_bytes(0xFEAA0001, 0xF7A20000, 139), 197, 197},
        {"empty file", true, "", 197, 197},
        {"wrong magic", true, grp_bytes(0xFEAA0002, 0xF7A20000, 200), 1, 1},
        {"gen-6 signature, plain magic", true, grp_bytes(0xFEAA0001, 0xF70C0000, 200), 1, 1},
        {"signature in the low half", true, grp_bytes(0xFEAA0001, 0x0000F7A2, 200), 1, 1},
        {"no file", false, "", 199, 199},
    };
    // Each case gets its own file name, and the no-file case is never written, so its path does
    // not exist.
    int n = 0;
    for (const Case &c : cases) {
        std::string path = dir + "/img" + std::to_string(n++) + ".grp";
        if (c.exists)
            hlvdtest::write_file(path, c.bytes);
        _GRP_HEADER h;
        std::memset(&h, 0x5A, sizeof h);
        // Worked results: a 140-byte plain head with magic 0xFEAA0001 and 0xF7A2 in the high half
        // of the signature passes the plain check and fails the gen-6 one with 1. A 139-byte or
        // empty file gives 197 from both checks, and a missing file gives 199. A wrong magic, or
        // 0xF7A2 only in the low half, gives 1.
        EXPECT_EQ(c.plain, VerifyGRP_InitHeader(&h, path.c_str())) << c.what;
        EXPECT_EQ(c.gen6, VerifyGRP_G6_InitHeader(&h, path.c_str())) << c.what;
        // The FFS verify calls turn any header failure into 194; FFS_VerifyFirmware and its V2
        // follow the plain check, and FFS_VerifyFirmwareG6 follows the gen-6 one.
        EXPECT_EQ(c.plain == 0 ? 0 : 194, FFS_VerifyFirmwareV2(path.c_str())) << c.what;
        EXPECT_EQ(c.plain == 0 ? 0 : 194, FFS_VerifyFirmware(0, 0, path.c_str())) << c.what;
        EXPECT_EQ(c.gen6 == 0 ? 0 : 194, FFS_VerifyFirmwareG6(path.c_str())) << c.what;
    }
    // The header comes back in host order, the build text as stored.
    std::string path = dir + "/good.grp";
    hlvdtest::write_file(path, grp_bytes(0xFEAA0001, 0xF7A21234, 300));
    _GRP_HEADER h;
    ASSERT_EQ(0, VerifyGRP_InitHeader(&h, path.c_str()));
    EXPECT_EQ(0x01020304u, h.word0);
    EXPECT_EQ(0xFEAA0001u, h.magic);
    EXPECT_EQ(0xF7A21234u, h.signature);
    EXPECT_STREQ("11.4.210.8 build", h.buildText);
    // A null path gives 199, the same code as a missing file.
    EXPECT_EQ(199, VerifyGRP_InitHeader(&h, nullptr));
    hlvdtest::remove_tree(dir);
}

// A Varrow FC function at bus 0x20 beside an SLI-3 HBA at 0x10.
std::string two_hbas()
{
    return fctest::machine({fctest::sli3_hba("sli3", 0x10), fctest::varrow_fc_hba("varrow", 0x20)});
}

// Keeps only V2 calls with mailbox 0x9B and the given opcode; a log entry without those fields
// reads as -1 and never matches.
std::vector<json> object_commands(const FcHost &host, int opcode)
{
    std::vector<json> out;
    for (const json &e : host.calls("IssueMboxWithRetryV2"))
        if (e.value("mbox", -1) == 0x9B && e.value("opcode", -1) == opcode)
            out.push_back(e);
    return out;
}

TEST(Objects, RefusalsSendNothing)
{
    FcHost host(two_hbas());
    int varrow = host.board(0x20), sli3 = host.board(0x10);
    // The cases below make every call while the array is initialised, so clearing the log here
    // lets the two checks at the end cover all of them.
    host.clear_log();
    // longest is exactly OBJECT_NAME_MAX characters and tooLong is one more; only the list count
    // is tried with longest, and it still refuses it with 4.
    std::string longest(OBJECT_NAME_MAX, 'n'), tooLong(OBJECT_NAME_MAX + 1, 'n');
    std::vector<uint8_t> buf(2048, 0);
    uint32_t n = 99;
    struct Case {
        const char *what;
        int code;
        // Codes seen here: 4 for a bad argument, 2 on the SLI-3 board that has no SLI_CONFIG, and
        // 194 for a 1026-byte write, while 8, 1028 and 2048 bytes are accepted in the other tests.
        // A zero-length write returns 0 and sends nothing, and a download whose file does not
        // exist returns 1.
        int expected;
    } cases[] = {
        {"size: name too long", SLI_CFG_GetObjectSize(varrow, tooLong.c_str(), &n), 4},
        {"size: empty name", SLI_CFG_GetObjectSize(varrow, "", &n), 4},
        {"size: no name", SLI_CFG_GetObjectSize(varrow, nullptr, &n), 4},
        {"size: no SLI_CONFIG", SLI_CFG_GetObjectSize(sli3, "/prg", &n), 2},
        {"read: name too long", SLI_CFG_ReadObject(varrow, tooLong.c_str(), buf.data(), 2048, &n), 4},
        {"read: no count", SLI_CFG_ReadObject(varrow, "/prg", buf.data(), 2048, nullptr), 4},
        {"write: name too long", SLI_CFG_WriteObject(varrow, tooLong.c_str(), buf.data(), 8, &n, 1), 4},
        {"write: odd length", SLI_CFG_WriteObject(varrow, "/prg", buf.data(), 1026, &n, 1), 194},
        {"write: nothing", SLI_CFG_WriteObject(varrow, "/prg", buf.data(), 0, &n, 1), 0},
        {"write: no data", SLI_CFG_WriteObject(varrow, "/prg", nullptr, 8, &n, 1), 4},
        {"write: no SLI_CONFIG", SLI_CFG_WriteObject(sli3, "/prg", buf.data(), 8, &n, 1), 2},
        {"delete: name too long", SLI_CFG_DeleteObject(varrow, tooLong.c_str()), 4},
        {"list count: 103 characters", SLI_CFG_GetObjectListCount(varrow, longest.c_str(), &n), 4},
        {"list: no count", SLI_CFG_ListObjects(varrow, buf.data(), 4, "/", nullptr), 4},
        {"vpd: no room", FFS_ReadVPD(varrow, VPD_OBJECT_NAME, buf.data(), 0, &n), 4},
        {"vpd: empty name", FFS_ReadVPD(varrow, "", buf.data(), 1024, &n), 4},
        {"download: empty path", FFS_DownloadFirmware(varrow, ""), 4},
        {"download: missing file", FFS_DownloadFirmware(varrow, "/nonexistent/x.grp"), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.code) << c.what;
    EXPECT_TRUE(host.calls("IssueMboxWithRetryV2").empty());
    EXPECT_TRUE(host.calls("IssueMboxWithRetry").empty());
}

TEST(Objects, WrittenInWholeRequestsAndReadBack)
{
    FcHost host(two_hbas());
    int varrow = host.board(0x20);
    std::vector<uint8_t> data(1028);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 1);
    host.clear_log();
    uint32_t written = 0;
    ASSERT_EQ(0, SLI_CFG_WriteObject(varrow, "/test/obj", data.data(), 1028, &written, 1));
    EXPECT_EQ(1028u, written);
    std::vector<json> writes = object_commands(host, OPCODE_COMMON_WRITE_OBJECT);
    // The 1028 bytes take two write requests, 1024 bytes and then 4.
    ASSERT_EQ(2u, writes.size());

    uint32_t size = 0;
    ASSERT_EQ(0, SLI_CFG_GetObjectSize(varrow, "/test/obj", &size));
    EXPECT_EQ(1028u, size);
    // The buffer is four bytes longer than the object and filled with 0xEE, so back[1028] shows
    // whether anything was written past the object.
    std::vector<uint8_t> back(1032, 0xEE);
    uint32_t got = 0;
    host.clear_log();
    ASSERT_EQ(0, SLI_CFG_ReadObject(varrow, "/test/obj", back.data(), 1032, &got));
    EXPECT_EQ(1028u, got);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(0xEE, back[1028]);
    // The size query, then 1024 bytes and the 4 behind them.
    EXPECT_EQ(3u, object_commands(host, OPCODE_COMMON_READ_OBJECT).size());

    // Room for less than the object: its size, nothing read.
    got = 0;
    // Room for 1024 of the 1028 bytes returns 7 with got set to the object's size, and a null
    // buffer with no room does the same.
    EXPECT_EQ(7, SLI_CFG_ReadObject(varrow, "/test/obj", back.data(), 1024, &got));
    EXPECT_EQ(1028u, got);
    got = 0;
    EXPECT_EQ(7, SLI_CFG_ReadObject(varrow, "/test/obj", nullptr, 0, &got));
    EXPECT_EQ(1028u, got);
    // Room of 1030 bytes is refused with 4, although 1032 succeeds and 1024 reports the size.
    EXPECT_EQ(4, SLI_CFG_ReadObject(varrow, "/test/obj", back.data(), 1030, &got));

    // A reply that brings nothing before the end fails instead of looping.
    host.plan({{"match", {{"board", varrow}, {"mbox", 0x9B}, {"opcode", OPCODE_COMMON_READ_OBJECT}}},
               {"kind", "kpl-short"},
               {"length", 0},
               {"from", 2}});
    // The plan empties replies from the second request on; the first request is the size query, so
    // the first data read brings nothing and the read returns 1.
    EXPECT_EQ(1, SLI_CFG_ReadObject(varrow, "/test/obj", back.data(), 1032, &got));

    // Deleted, it is no longer there.
    host.clear_faults();
    ASSERT_EQ(0, SLI_CFG_DeleteObject(varrow, "/test/obj"));
    // A missing object gives 3 and sets the size to 0.
    EXPECT_EQ(3, SLI_CFG_GetObjectSize(varrow, "/test/obj", &size)) << "no such object";
    EXPECT_EQ(0u, size);
}

TEST(Objects, WriteRefusalsOfTheAdapter)
{
    FcHost host(two_hbas());
    int varrow = host.board(0x20);
    std::vector<uint8_t> data(2048, 0x42);
    struct Case {
        const char *what;
        int status, additional;
        int from; // the request that fails
        int code;
        uint32_t written;
    } cases[] = {
        {"invalid signature", 0x17, 0x56, 2, 203, 1024},
        {"missing signature", 0x17, 0x57, 1, 209, 0},
        {"no such object", 1, 0xA0, 1, 3, 0},
        {"other", 2, 0x10, 2, 1, 1024},
    };
    for (const Case &c : cases) {
        host.clear_faults();
        // Each write is 2048 bytes, sent as two 1024-byte requests, so a refusal from request 2
        // leaves 1024 written and one from request 1 leaves 0. The status pairs map 0x17/0x56 to
        // 203, 0x17/0x57 to 209, 1/0xA0 to 3, and anything else to 1.
        host.plan({{"match", {{"board", varrow}, {"mbox", 0x9B}, {"opcode", OPCODE_COMMON_WRITE_OBJECT}}},
                   {"kind", "kpl"},
                   {"status", c.status},
                   {"additional_status", c.additional},
                   {"from", c.from}});
        // Preset to 77 so the check proves that written is set on failure too.
        uint32_t written = 77;
        EXPECT_EQ(c.code, SLI_CFG_WriteObject(varrow, "/w", data.data(), 2048, &written, 1)) << c.what;
        EXPECT_EQ(c.written, written) << c.what;
    }
    // An adapter that takes nothing before the end fails the write instead
    // of being sent the same bytes again and again.
    host.clear_faults();
    host.plan({{"match", {{"board", varrow}, {"mbox", 0x9B}, {"opcode", OPCODE_COMMON_WRITE_OBJECT}}},
               {"kind", "kpl-short"},
               {"length", 0},
               {"when", "always"}});
    uint32_t written = 77;
    // When every reply takes nothing, the write returns 1 and reports 0 bytes written.
    EXPECT_EQ(1, SLI_CFG_WriteObject(varrow, "/w", data.data(), 2048, &written, 1));
    EXPECT_EQ(0u, written);
}

TEST(Objects, VpdObjectWithoutItsHeadAndTail)
{
    FcHost host(two_hbas());
    int varrow = host.board(0x20);
    struct Case {
        const char *what;
        size_t objectSize;
        uint32_t room;
        int code;
        uint32_t len;
    } cases[] = {
        {"a VPD body", 144 + 40, 1024, 0, 40},
        {"head and tail only", 144, 1024, 0, 0},
        {"too short for head and tail", 140, 1024, 1, 99},
        {"room too small", 144 + 40, 39, 7, 99},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> object(c.objectSize, 0xCC);
        // Bytes from 140 up to the last four carry their index, for example 140 to 179 for a
        // 184-byte object; the first 140 and the last four stay 0xCC.
        for (size_t i = 140; i + 4 < object.size(); ++i)
            object[i] = static_cast<uint8_t>(i);
        uint32_t written = 0;
        // Clears the object left by the previous case; the result is ignored because the first
        // case may have nothing to delete.
        SLI_CFG_DeleteObject(varrow, VPD_OBJECT_NAME);
        ASSERT_EQ(0, SLI_CFG_WriteObject(varrow, VPD_OBJECT_NAME, object.data(),
                                         static_cast<uint32_t>(object.size()), &written, 1))
            << c.what;
        std::vector<uint8_t> dst(1024, 0xEE);
        uint32_t len = 99;
        // FFS_ReadVPD returns the object without its 140-byte head and 4-byte tail, so 184 bytes
        // give 40 and 144 give 0. A 140-byte object fails with 1, and room of 39 for 40 bytes
        // gives 7; both leave len at 99.
        EXPECT_EQ(c.code, FFS_ReadVPD(varrow, VPD_OBJECT_NAME, dst.data(), c.room, &len)) << c.what;
        EXPECT_EQ(c.len, len) << c.what;
        if (c.code == 0 && c.len > 0) {
            // The first byte, the last byte and the one after it show that exactly bytes 140 to
            // 140 + len - 1 were copied.
            EXPECT_EQ(140, dst[0]) << c.what;
            EXPECT_EQ(static_cast<uint8_t>(140 + c.len - 1), dst[c.len - 1]) << c.what;
            EXPECT_EQ(0xEE, dst[c.len]) << c.what;
        }
    }
}

TEST(Objects, ListedOneEntryAtATime)
{
    FcHost host(two_hbas());
    int varrow = host.board(0x20);
    std::vector<uint8_t> data(8, 1);
    uint32_t written = 0;
    // Three 8-byte objects under /dir give the list count of 3 checked next.
    for (const char *name : {"/dir/a", "/dir/b", "/dir/c"})
        ASSERT_EQ(0, SLI_CFG_WriteObject(varrow, name, data.data(), 8, &written, 1)) << name;
    uint32_t count = 0;
    ASSERT_EQ(0, SLI_CFG_GetObjectListCount(varrow, "/dir", &count));
    ASSERT_EQ(3u, count);

    std::vector<uint8_t> entries(4 * OBJECT_LIST_ENTRY_SIZE, 0xEE);
    count = 0;
    // Room for 2 of the 3 entries returns 7 with the count filled in, and nothing is copied.
    EXPECT_EQ(7, SLI_CFG_ListObjects(varrow, entries.data(), 2, "/dir", &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0xEE, entries[0]) << "nothing copied into too little room";

    host.clear_log();
    ASSERT_EQ(0, SLI_CFG_ListObjects(varrow, entries.data(), 4, "/dir", &count));
    EXPECT_EQ(3u, count);
    // The count query, then one request per entry.
    EXPECT_EQ(4u, object_commands(host, OPCODE_COMMON_READ_OBJECT_LIST).size());
    // The fourth slot keeps its 0xEE fill, so only three entries were written.
    EXPECT_EQ(0xEE, entries[3 * OBJECT_LIST_ENTRY_SIZE]);

    // A reply without an entry before the list is complete fails.
    host.plan({{"match", {{"board", varrow}, {"mbox", 0x9B}, {"opcode", OPCODE_COMMON_READ_OBJECT_LIST}}},
               {"kind", "kpl-short"},
               {"length", 0},
               {"from", 2}});
    // Replies from the second list request on are empty; the first request is the count query, so
    // the first entry request brings nothing and the listing fails with 1.
    EXPECT_EQ(1, SLI_CFG_ListObjects(varrow, entries.data(), 4, "/dir", &count));
}

} // namespace objects_test
} // namespace
