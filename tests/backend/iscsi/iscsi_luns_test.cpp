// The LUNs of an iSCSI target through the management API: the rescan that
// rebuilds them from REPORT LUNS, their number, size and inquiry properties
// read from the simulated target, and the INQUIRY and WRITE actions.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_luns.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace iscsi_luns_test {

using hlvdtest::SimHost;
using namespace backendtest;
using json = nlohmann::json;

// The one target the single-target start builds; machine() gives the simulated firmware the same
// name, so the tree's Target0 and the firmware's target match by name.
const char kTargetName[] = "iqn.2026-01.test.storage:disk1";
// Keeping the low 16 bits turns 0x30005 into 0x0005, which is why each pass-through's first two
// payload bytes are expected to read 5.
const int kSessionHandle = 0x30005; // the firmware keeps the low 16 bits

// The targets of the simulated initiator: a name, its LUNs, and the
// sessions open to it (handle and SessionStatus text).
struct TargetShape {
    std::string name;
    json luns;
    // A session whose text is exactly "Open" gets firmware status 1; any other text, such as
    // "Login Failed", gets 0x100.
    std::vector<std::pair<int, const char *>> sessions;
};

// One AW3 adapter whose iSCSI function is logged in to the targets.
json machine(const std::vector<TargetShape> &targets, bool attention)
{
    // The adapter without its initiator; the initiator object built below goes into its first
    // function, so its targets and sessions follow the shapes given.
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3LUN01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22" } ] } ] })");
    json init;
    init["targets"] = json::array();
    init["sessions"] = json::array();
    // Target ids start at 1 and follow the order of `targets`.
    int id = 1;
    for (const TargetShape &t : targets) {
        init["targets"].push_back({{"id", id++}, {"name", t.name}, {"luns", t.luns}});
        // Each session's connection takes the session handle plus one, the same handle
        // build_target gives setup_connection, and every session carries the same unit_attention
        // flag.
        for (const auto &s : t.sessions)
            init["sessions"].push_back({{"handle", s.first},
                                        {"target", t.name},
                                        {"status", std::string(s.second) == "Open" ? 1 : 0x100},
                                        {"unit_attention", attention},
                                        {"connection", {{"handle", s.first + 1}, {"dest_ip", "10.0.0.9"},
                                                        {"dest_port", 3260}}}});
    }
    m["adapters"][0]["functions"][0]["initiator"] = init;
    return m;
}

// Vendor and product are fixed; the serial is "SN-" and the number, so lun(7, ...) reads back
// "SN-7" as LUNSerialNumber.
json lun(int number, unsigned long long capacity, int block_size = 512)
{
    return {{"number", number},    {"capacity", capacity}, {"block_size", block_size},
            {"vendor", "TESTVEND"}, {"product", "VirtualDisk0123"}, {"serial", "SN-" + std::to_string(number)}};
}

const char kFunction[] = "Arcwright0/iSCSIPhysicalHBA0";
// The path of the first target built; rescan and lun_count default to it.
const std::string kTarget = std::string(kFunction) + "/LogicalHBA0/Target0";

// Each start makes a new simulated host and calls VEXO_init; stop pairs it with VEXO_exit and
// checks that vexo_counter is back at its value from before the init.
class IscsiLuns : public ::testing::Test {
protected:
    // One target named kTargetName; by default one open session with kSessionHandle, and
    // `attention` marks every session with a pending unit attention.
    void start(const json &luns, const std::vector<std::pair<int, const char *>> &sessions = {{kSessionHandle, "Open"}},
               bool attention = false)
    {
        start(std::vector<TargetShape>{{kTargetName, luns, sessions}}, attention);
    }
    void start(const std::vector<TargetShape> &targets, bool attention = false)
    {
        // Resetting host_ drops any earlier host, so a test that starts again in a loop calls stop
        // first.
        host_.reset(new SimHost(machine(targets, attention).dump()));
        // Read before VEXO_init, so stop's check covers everything counted from the init on.
        start_ = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        started_ = true;
        // Targets are built in the order given, so the tests find targets[t] at
        // LogicalHBA0/Target<t>.
        for (const TargetShape &t : targets)
            build_target(t);
        // Clearing the log leaves passthrus with only the commands the test body causes.
        clear_log(host_->root());
    }
    void TearDown() override { stop(); }
    void stop()
    {
        // A second stop, such as TearDown after a test's own stop, does nothing.
        if (!started_)
            return;
        started_ = false;
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
    }

    // The Target and Session nodes the first load would build from the
    // simulated firmware.
    void build_target(const TargetShape &shape)
    {
        // Every target goes under the one LogicalHBA of kFunction.
        node *lhba = initiator_at(kFunction);
        ASSERT_NE(nullptr, lhba);
        node *target = setup_target(lhba, shape.name.c_str(), nullptr, nullptr, nullptr, 0);
        ASSERT_NE(nullptr, target);
        for (const auto &p : shape.sessions) {
            // The session node takes the handle the simulated firmware lists, so commands sent
            // through it reach that firmware session.
            node *s = setup_session(target, get_port_number(lhba), p.first, 0, nullptr, nullptr, nullptr, nullptr, "1");
            ASSERT_NE(nullptr, s);
            ASSERT_NE(nullptr, setup_connection(s, p.first + 1, nullptr, nullptr, nullptr, nullptr));
        }
    }

    Outcome rescan(const std::string &target = kTarget) { return act_at(target, "ReScanLUNS"); }

    // Probes LUN0 to LUN299 by tag and counts those that exist; a gap in the numbering does not
    // stop the count.
    int lun_count(const std::string &target = kTarget)
    {
        int n = 0;
        for (int i = 0; i < 300; ++i)
            if (tag_at(target + "/LUN" + std::to_string(i), VEXO_NODE_GROUP) >= 0)
                ++n;
        return n;
    }

    // The pass-through commands sent, as their first 64 payload bytes.
    std::vector<std::vector<uint8_t>> passthrus()
    {
        std::vector<std::vector<uint8_t>> out;
        for (const json &e : fw_entries(host_->root())) {
            // Only entries of subsystem 6, opcode 59, the pass-through these tests look at, are
            // kept; every other firmware command in the log is skipped.
            if (e.value("subsystem", 0) != 6 || e.value("opcode", 0) != 59)
                continue;
            std::string hex = e.value("payload", "");
            std::vector<uint8_t> b;
            // Two hex digits make one byte; a lone trailing digit is dropped because i + 1 must
            // stay below the length.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            out.push_back(b);
        }
        return out;
    }
    // The same filter as passthrus, but whole log entries, for fields such as request_length.
    std::vector<json> passthru_entries()
    {
        std::vector<json> out;
        for (const json &e : fw_entries(host_->root()))
            if (e.value("subsystem", 0) == 6 && e.value("opcode", 0) == 59)
                out.push_back(e);
        return out;
    }

    // The function's "initiator" object of the simulated machine, changed by `f`.
    json initiator(const std::function<void(json &)> &f = nullptr)
    {
        // The lock is held across load, change and save, so the change lands on one whole read of
        // the simulated machine.
        hlvdsim::StateLock lock(host_->root());
        hlvdsim::Machine m;
        std::string err;
        EXPECT_TRUE(hlvdsim::load_machine(host_->root(), m, &err)) << err;
        json &init = m.doc["adapters"][0]["functions"][0]["initiator"];
        // Without `f` nothing is saved and the call only reads the current state.
        if (f) {
            f(init);
            EXPECT_TRUE(hlvdsim::save_machine(host_->root(), m, &err)) << err;
        }
        return init;
    }

    std::unique_ptr<SimHost> host_;
    // vexo_counter as it was before VEXO_init, compared by stop.
    int start_ = 0;
    // Set only after VEXO_init succeeded; a failed assert returns first, so stop then skips
    // VEXO_exit.
    bool started_ = false;
};

// Offsets in a pass-through request.
const size_t kLun = 4, kDir = 12, kCdb = 16, kTransfer = 34;

// Each byte becomes two lowercase hex digits, e.g. 0x0c gives "0c"; reading through unsigned char
// keeps bytes of 0x80 and up from printing as negative values.
std::string hex_of(const std::string &bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// Little-endian at kTransfer: bytes 0x00 0x10 give 4096.
uint16_t transfer_of(const std::vector<uint8_t> &p)
{
    return static_cast<uint16_t>(p[kTransfer] | p[kTransfer + 1] << 8);
}

TEST_F(IscsiLuns, EachLunShowsItsNumberSizeAndBlockSize)
{
    const struct {
        int number;
        unsigned long long capacity;
        int block_size;
        const char *lun_number;
        const char *size;
        const char *block;
    } rows[] = {
        {0, 1023, 1, "0000000000000000", "1023 Bytes", "1"},
        {1, 1ULL << 30, 512, "0000000000000100", "1.00 GB", "512"},
        {2, 4096, 512, "0000000000000200", "4.00 KB", "512"},
        {3, 5ULL << 20, 4096, "0000000000000300", "5.00 MB", "4096"},
        {4, 1ULL << 40, 512, "0000000000000400", "1024.00 GB", "512"},
        {5, 1ULL << 41, 512, "0000000000000500", "2.00 TB", "512"}, // last block 0xFFFFFFFF exactly
        {6, 3ULL << 40, 512, "0000000000000600", "3.00 TB", "512"},
        {300, 1ULL << 20, 512, "0000000000002c41", "1.00 MB", "512"}, // flat address 41 2C
    };
    // One target holds every row's LUN, so LUN<i> after the rescan is row i.
    json luns = json::array();
    for (const auto &r : rows)
        luns.push_back(lun(r.number, r.capacity, r.block_size));
    start(luns);
    ASSERT_EQ(0, rescan().result);
    ASSERT_EQ(static_cast<int>(sizeof rows / sizeof rows[0]), lun_count());
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const std::string l = kTarget + "/LUN" + std::to_string(i);
        SCOPED_TRACE(l);
        EXPECT_EQ(rows[i].lun_number, value_at(l + "/LUNNumber"));
        // Cleared after LUNNumber is read, so sent[0] is the first command the size reads send.
        clear_log(host_->root());
        EXPECT_EQ(rows[i].size, value_at(l + "/LUNSize"));
        EXPECT_EQ(rows[i].block, value_at(l + "/BlockSize"));
        // The reversed key addresses the LUN: E[0..3], then zeros.
        auto sent = passthrus();
        ASSERT_FALSE(sent.empty());
        // A number of 256 or more takes the flat form: 300 gives 0x40 | 1 = 0x41 and 300 & 0xFF =
        // 0x2C, the bytes 41 2C; a number below 256 gives 0 and the number.
        const uint8_t e0 = rows[i].number < 256 ? 0 : static_cast<uint8_t>(0x40 | rows[i].number >> 8);
        const uint8_t e1 = static_cast<uint8_t>(rows[i].number);
        const std::vector<uint8_t> want = {e0, e1, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(want, std::vector<uint8_t>(sent[0].begin() + kLun, sent[0].begin() + kLun + 8));
        // READ CAPACITY (10), with room for its 8 bytes of answer.
        EXPECT_EQ(0x25, sent[0][kCdb]);
        EXPECT_EQ(8, transfer_of(sent[0]));
        EXPECT_EQ(5u, sent[0][0] | sent[0][1] << 8) << "low 16 bits of the session handle";
        // Only a last block address of 0xFFFFFFFF asks READ CAPACITY (16).
        const bool long_form = rows[i].capacity / rows[i].block_size > 0xFFFFFFFFULL;
        if (long_form) {
            ASSERT_GE(sent.size(), 2u);
            // READ CAPACITY (16): opcode 0x9E with service action 0x10 and an allocation length of
            // 12 in CDB byte 13.
            EXPECT_EQ(0x9E, sent[1][kCdb]);
            EXPECT_EQ(0x10, sent[1][kCdb + 1]);
            EXPECT_EQ(12, sent[1][kCdb + 13]);
            EXPECT_EQ(12, transfer_of(sent[1]));
        } else {
            for (const auto &p : sent)
                EXPECT_NE(0x9E, p[kCdb]);
        }
    }
}

TEST_F(IscsiLuns, ReportLunsAsksAgainWithRoomForTheWholeList)
{
    const struct {
        int luns;
        std::vector<uint32_t> allocations;
        int instances;
    } rows[] = {
        {0, {16}, 0},
        {1, {16, 16}, 1},
        {3, {16, 32}, 3},
        {300, {16, 2048}, 255}, // a list of 2048 bytes or more: 255 LUNs
    };
    std::vector<TargetShape> targets;
    for (const auto &r : rows) {
        json luns = json::array();
        for (int i = 0; i < r.luns; ++i)
            luns.push_back(lun(i, 1ULL << 30));
        // A distinct handle per target, from 0x100 up, so each target's commands go through its
        // own session.
        const int handle = 0x100 + static_cast<int>(targets.size());
        targets.push_back({"iqn.2026-01.test.storage:t" + std::to_string(r.luns), luns, {{handle, "Open"}}});
    }
    start(targets);
    for (size_t t = 0; t < targets.size(); ++t) {
        const auto &r = rows[t];
        SCOPED_TRACE(r.luns);
        const std::string target = std::string(kFunction) + "/LogicalHBA0/Target" + std::to_string(t);
        // Cleared per target, so sent holds only this target's REPORT LUNS commands.
        clear_log(host_->root());
        ASSERT_EQ(0, rescan(target).result);
        EXPECT_EQ(r.instances, lun_count(target));
        auto sent = passthrus();
        ASSERT_EQ(r.allocations.size(), sent.size());
        for (size_t k = 0; k < sent.size(); ++k) {
            // REPORT LUNS (0xA0), direction 1, addressed with an all-zero LUN key.
            EXPECT_EQ(0xA0, sent[k][kCdb]);
            EXPECT_EQ(1, sent[k][kDir]);
            EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(sent[k].begin() + kLun, sent[k].begin() + kLun + 8));
            // The allocation length sits big-endian in CDB bytes 6 to 9 and must equal the
            // request's transfer length: after the first ask of 16, three LUNs give 8 + 3 × 8 =
            // 32, and 300 LUNs stop at 2048, which holds 8 + 255 × 8.
            const uint32_t alloc = static_cast<uint32_t>(sent[k][kCdb + 6]) << 24 | sent[k][kCdb + 7] << 16 |
                                   sent[k][kCdb + 8] << 8 | sent[k][kCdb + 9];
            EXPECT_EQ(r.allocations[k], alloc);
            EXPECT_EQ(r.allocations[k], transfer_of(sent[k]));
        }
    }
}

// The entries taken from a REPORT LUNS answer lie within it whatever its
// list length says.
TEST(IscsiLunAnswers, EntriesTakenNeverPassTheAnswer)
{
    // Rows: {24, 32, 3} fits 8 + 24 = 32 bytes; {40, 24, 2} is cut to (24 − 8) / 8 = 2 by the
    // answer; {4096, 4104, 255} would fit 512 entries but stays at 255; {8, 4, 0} has no room even
    // for the header.
    const struct {
        uint32_t list_length;
        uint32_t size;
        uint32_t count;
    } rows[] = {
        {0, 16, 0}, {8, 16, 1}, {24, 32, 3}, {40, 24, 2}, {0xFFFFFFF8u, 16, 1},
        {2040, 2048, 255}, {2048, 2048, 255}, {4096, 4104, 255}, {8, 4, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.list_length);
        // At least 4 bytes, so the header written below stays inside the vector when size is 4.
        std::vector<uint8_t> a(std::max<uint32_t>(r.size, 4), 0);
        a[0] = static_cast<uint8_t>(r.list_length >> 24);
        a[1] = static_cast<uint8_t>(r.list_length >> 16);
        a[2] = static_cast<uint8_t>(r.list_length >> 8);
        a[3] = static_cast<uint8_t>(r.list_length);
        EXPECT_EQ(r.count, report_luns_entry_count(a.data(), r.size));
    }
    // A serial length past the kept page stops at its end.
    uint8_t page[255];
    std::memset(page, 'x', sizeof page);
    // A stated length of 255 on a 255-byte page: after the 4-byte header only 251 bytes remain, so
    // 251 characters are copied and serial[251] ends the text.
    page[3] = 255;
    char serial[255];
    EXPECT_EQ(251u, lsn_serial_text(page, serial));
    EXPECT_EQ('\0', serial[251]);
}

TEST_F(IscsiLuns, SessionsThatAreNotOpenReportNothingAndOpenOnesEachTheirOwn)
{
    start(json::array({lun(0, 1ULL << 30), lun(1, 1ULL << 30)}),
          {{0x101, "Open"}, {0x102, "Login Failed"}, {0x103, "Open"}});
    ASSERT_EQ(0, rescan().result);
    // Two LUNs through each open session, none through the failed one.
    EXPECT_EQ(4, lun_count());
    // Each open session sends REPORT LUNS twice (16 bytes, then 8 + 2 × 8 = 24), so sent[0..1] go
    // through 0x101 and sent[2..3] through 0x103, whose low handle bytes are 0x01 and 0x03.
    auto sent = passthrus();
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(0x01, sent[0][0]);
    EXPECT_EQ(0x03, sent[2][0]);
    // LUN2 and LUN3 are the second open session's LUN 0 and LUN 1, so LUN3 shows number 1's
    // reversed key.
    EXPECT_EQ("0000000000000100", value_at(kTarget + "/LUN3/LUNNumber"));
}

TEST_F(IscsiLuns, InquiryPropertiesComeFromTheStandardAndSerialPages)
{
    // LUN1 of the tree is the LUN numbered 7.
    start(json::array({lun(0, 1ULL << 30), lun(7, 1ULL << 30)}));
    ASSERT_EQ(0, rescan().result);
    const std::string l = kTarget + "/LUN1";
    clear_log(host_->root());
    EXPECT_EQ("TESTVEND", value_at(l + "/DeviceVendorName"));
    EXPECT_EQ("VirtualDisk0123 ", value_at(l + "/DeviceModelNumber")); // the field's space padding stays
    EXPECT_EQ("0x0", value_at(l + "/LUNType"));
    EXPECT_EQ("SN-7", value_at(l + "/LUNSerialNumber"));
    auto sent = passthrus();
    ASSERT_GE(sent.size(), 2u);
    // Standard INQUIRY asks for 36 bytes; the serial page (EVPD 1, page 0x80) asks for 255 in the
    // CDB while the request's transfer is 256.
    EXPECT_EQ((std::vector<uint8_t>{0x12, 0, 0, 0, 36}), std::vector<uint8_t>(sent[0].begin() + kCdb, sent[0].begin() + kCdb + 5));
    EXPECT_EQ(36, transfer_of(sent[0]));
    EXPECT_EQ((std::vector<uint8_t>{0x12, 1, 0x80, 0, 255}), std::vector<uint8_t>(sent[1].begin() + kCdb, sent[1].begin() + kCdb + 5));
    EXPECT_EQ(256, transfer_of(sent[1]));
    // 7 is below 256, so the key's second byte is the number itself.
    EXPECT_EQ(7, sent[1][kLun + 1]);
}

TEST_F(IscsiLuns, AUnitAttentionSendsTheSameCommandAgain)
{
    // The session's first command after the login meets the unit attention:
    // the same REPORT LUNS goes again and the first rescan finds the LUN.
    start(json::array({lun(0, 1ULL << 30)}), {{kSessionHandle, "Open"}}, true);
    ASSERT_EQ(0, rescan().result);
    EXPECT_EQ(1, lun_count());
    auto sent = passthrus();
    // REPORT LUNS, its repeat after the unit attention, then the second ask for 8 + 8 = 16 bytes
    // for the one LUN.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(sent[0], sent[1]) << "the command sent again is the same";
    EXPECT_EQ(16, transfer_of(sent[2]));

    // Every command through the pass-through does the same: the readers and
    // the actions send theirs once more and succeed.
    const struct {
        const char *what;
        size_t commands; // the unit attention included
    } rows[] = {{"LUNSize", 2}, {"LUNSerialNumber", 3}, {"StdInquiry", 2}, {"SCSIWrite", 2}};
    const std::string l = kTarget + "/LUN0";
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row raises the attention again on the first session, so that row's first command
        // meets it.
        initiator([](json &i) { i["sessions"][0]["unit_attention"] = true; });
        clear_log(host_->root());
        if (std::string(r.what) == "StdInquiry")
            EXPECT_EQ(0, act_at(l, "StdInquiry").result);
        else if (std::string(r.what) == "SCSIWrite")
            EXPECT_EQ(0, act_at(l, "SCSIWrite", {"0", "1"}).result);
        else
            EXPECT_NE(0u, value_at(l + "/" + r.what).rfind("error", 0));
        sent = passthrus();
        ASSERT_EQ(r.commands, sent.size());
        EXPECT_EQ(sent[0], sent[1]);
    }
    // Across the two WRITE sends of the SCSIWrite row, the simulated LUN counts one write.
    EXPECT_EQ(1, initiator()["targets"][0]["luns"][0].value("writes", 0));
}

// Unit attentions planned in a row: up to one less than the bound the
// command gets through; at the bound it fails as any check condition does,
// and a check condition of another kind is not sent again.
TEST_F(IscsiLuns, UnitAttentionsInARowAreBoundedAndOtherCheckConditionsNotRetried)
{
    // Row 1: bound − 1 attentions, then the REPORT LUNS that runs and the second ask, bound + 1
    // sends, and the LUN found; row 2: every answer an attention, so bound sends and no LUN; row
    // 3: sense key 2 stops after the first send.
    const struct {
        const char *what;
        int sense_key;
        int planned; // answers with that sense key before the target runs the command
        bool always;
        int luns;
        size_t commands;
    } rows[] = {
        {"one less than the bound", 6, SCSI_MAX_UNIT_ATTENTIONS - 1, false, 1, SCSI_MAX_UNIT_ATTENTIONS + 1},
        {"for ever", 6, 0, true, 0, SCSI_MAX_UNIT_ATTENTIONS},
        {"not ready", 2, 1, false, 0, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        start(json::array({lun(0, 1ULL << 30)}));
        std::string err;
        // An "always" plan needs one fault; a counted plan adds one "once" fault per planned
        // answer, each with its own `from`.
        for (int k = 1; k <= (r.always ? 1 : r.planned); ++k)
            ASSERT_GT(hlvdsim::fault_add_json(host_->root(),
                                              {{"match", {{"subsystem", 6}, {"opcode", 59}}},
                                               {"kind", "check-condition"},
                                               {"sense_key", r.sense_key},
                                               {"asc", r.sense_key == 6 ? 0x29 : 0x04},
                                               {"when", r.always ? "always" : "once"},
                                               {"from", k}},
                                              &err),
                      0)
                << err;
        // A session whose REPORT LUNS fails this way is skipped.
        EXPECT_EQ(0, rescan().result);
        EXPECT_EQ(r.luns, lun_count());
        auto sent = passthrus();
        ASSERT_EQ(r.commands, sent.size());
        // Only sends below the bound are compared with the first; in row 1 the last send is the
        // second ask.
        for (size_t k = 1; k < std::min<size_t>(sent.size(), SCSI_MAX_UNIT_ATTENTIONS); ++k)
            EXPECT_EQ(sent[0], sent[k]);
        // The faults and the host go before the next row's start replaces the host.
        hlvdsim::fault_clear(host_->root());
        stop();
    }
}

// The LUNs of every target of the tree, as "path=LUNNumber".
std::vector<std::string> tree_luns()
{
    // Probes Arcwright0-7, functions 0-1, Target0-7 and LUN0-7; a LUN outside those ranges is not
    // listed.
    std::vector<std::string> out;
    for (int a = 0; a < 8; ++a)
        for (int f = 0; f < 2; ++f)
            for (int t = 0; t < 8; ++t)
                for (int l = 0; l < 8; ++l) {
                    const std::string p = "Arcwright" + std::to_string(a) + "/iSCSIPhysicalHBA" + std::to_string(f) +
                                          "/LogicalHBA0/Target" + std::to_string(t) + "/LUN" + std::to_string(l);
                    if (tag_at(p, VEXO_NODE_GROUP) >= 0)
                        out.push_back(p + "=" + value_at(p + "/LUNNumber"));
                }
    return out;
}

TEST(IscsiLunsDefaultHost, FirstStartListsTheLunsOfTheSecond)
{
    // A host with its default machine, started twice in turn.
    SimHost host;
    std::vector<std::string> starts[2];
    for (auto &luns : starts) {
        // Each start checks its own counted memory.
        const int counter = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        luns = tree_luns();
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(counter, vexo_counter);
    }
    // Not empty, so the equality below compares LUNs and not two empty lists.
    EXPECT_FALSE(starts[0].empty());
    EXPECT_EQ(starts[1], starts[0]);
}

TEST_F(IscsiLuns, LunNameJoinsIfNameTargetAndLunNumber)
{
    start(std::vector<TargetShape>{
        {kTargetName, json::array({lun(0, 1ULL << 30), lun(300, 1ULL << 30)}), {{0x101, "Open"}}},
        {"iqn.2026-01.test.storage:disk2", json::array({lun(1, 1ULL << 30)}), {{0x102, "Open"}}}});
    const std::string target1 = std::string(kFunction) + "/LogicalHBA0/Target1";
    ASSERT_EQ(0, rescan().result);
    ASSERT_EQ(0, rescan(target1).result);
    clear_log(host_->root());
    const struct {
        std::string lun;
        const char *name;
    } rows[] = {
        {kTarget + "/LUN0", "vmhba32:0:0"},
        {kTarget + "/LUN1", "vmhba32:0:300"}, // flat address 41 2C
        {target1 + "/LUN0", "vmhba32:1:1"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.lun);
        // The tree binds no handler to LUNName: it shows the stored value.
        EXPECT_EQ("0", value_at(r.lun + "/LUNName"));
        node *property = get_node(tag_at(r.lun + "/LUNName", VEXO_NODE_PROPERTY));
        ASSERT_NE(nullptr, property);
        char value[VEXO_VALUE_SIZE] = "";
        // The handler joins "vmhba32", the target's index and the LUN number: LUN 300 under
        // Target0 gives "vmhba32:0:300", LUN 1 under Target1 gives "vmhba32:1:1".
        ASSERT_EQ(0, handle_LUNName(property, value, 0));
        EXPECT_STREQ(r.name, value);
        // The handler stores its result, so the property read back now shows the name.
        EXPECT_EQ(r.name, value_at(r.lun + "/LUNName"));
    }
    EXPECT_TRUE(passthrus().empty()) << "the name needs no command";

    // Neither a property outside a LUN nor a group that is no LUN has one.
    char value[VEXO_VALUE_SIZE] = "";
    // A property whose parent is no LUN gets 1.
    EXPECT_EQ(1, handle_LUNName(get_node(tag_at(kTarget + "/TargetISCSIName", VEXO_NODE_PROPERTY)), value, 0));
    EXPECT_EQ(1, get_lunname_prop(get_node(tag_at(kTarget, VEXO_NODE_GROUP))));
    EXPECT_EQ(1, get_lunname_prop(nullptr));

    // A name shorter than the property admits is refused, the old one kept.
    node *lhba = get_node(tag_at(std::string(kFunction) + "/LogicalHBA0", VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, lhba);
    // The LogicalHBA's IfName, made empty in the cache.
    ASSERT_GE(SET_CACHE_PROP_VAL(internal_get_node(lhba, "IfName", VEXO_NODE_PROPERTY), "%s", ""), 0);
    node *lun0 = get_node(tag_at(kTarget + "/LUN0", VEXO_NODE_GROUP));
    EXPECT_EQ(1, get_lunname_prop(lun0));
    EXPECT_EQ("vmhba32:0:0", value_at(kTarget + "/LUN0/LUNName"));
}

TEST_F(IscsiLuns, ScsiWriteSendsZeroBlocksAndRefusesWhatDoesNotFit)
{
    // LUN1 has 8 blocks of 512, LBAs 0 to 7.
    start(json::array({lun(0, 1ULL << 30), lun(1, 8 * 512)}));
    ASSERT_EQ(0, rescan().result);
    clear_log(host_->root());
    // 8 blocks: 4096 zero bytes after the fixed part.
    ASSERT_EQ(0, act_at(kTarget + "/LUN0", "SCSIWrite", {"100", "8"}).result);
    auto e = passthru_entries();
    ASSERT_EQ(1u, e.size());
    // 292 bytes of fixed request plus 8 × 512 = 4096 bytes of data.
    EXPECT_EQ(292u + 4096u, e[0].value("request_length", 0u));
    auto sent = passthrus();
    // WRITE (10): LBA 100 big-endian in bytes 2 to 5, block count 8 in bytes 7 and 8.
    EXPECT_EQ((std::vector<uint8_t>{0x2A, 0, 0, 0, 0, 100, 0, 0, 8, 0}),
              std::vector<uint8_t>(sent[0].begin() + kCdb, sent[0].begin() + kCdb + 10));
    // Direction 2, toward the target, where REPORT LUNS uses 1.
    EXPECT_EQ(2, sent[0][kDir]);
    EXPECT_EQ(4096, transfer_of(sent[0]));
    EXPECT_EQ(8, initiator()["targets"][0]["luns"][0].value("blocks_written", 0));

    // 127 blocks is the most one command carries; 128 is refused unsent.
    clear_log(host_->root());
    // 127 × 512 = 65024 fits the 16-bit transfer field; 128 × 512 = 65536 does not.
    EXPECT_EQ(0, act_at(kTarget + "/LUN0", "SCSIWrite", {"0", "127"}).result);
    Outcome big = act_at(kTarget + "/LUN0", "SCSIWrite", {"0", "128"});
    EXPECT_EQ(1, big.result);
    EXPECT_EQ(VEXO_STATUS_VALUE_OUT_OF_RANGE, big.status);
    // Only the 127-block write reached the firmware.
    EXPECT_EQ(1u, passthrus().size());

    // A write the target answers with CHECK CONDITION (past the LUN's end)
    // fails after one retry.
    clear_log(host_->root());
    // LBA 4 plus 8 blocks reaches past LBA 7, the LUN's last.
    EXPECT_EQ(1, act_at(kTarget + "/LUN1", "SCSIWrite", {"4", "8"}).result);
    EXPECT_EQ(2u, passthrus().size());
    EXPECT_EQ(0, initiator()["targets"][0]["luns"][1].value("writes", 0));
}

TEST_F(IscsiLuns, AFailedRescanKeepsTheLunsAndReportsTheFailure)
{
    start(json::array({lun(0, 1ULL << 30), lun(1, 1ULL << 30)}));
    ASSERT_EQ(0, rescan().result);
    ASSERT_EQ(2, lun_count());

    // The firmware command fails: status 90 with its text, LUNs kept.
    plan_status(host_->root(), 6, 59, 2, 0, true);
    Outcome o = rescan();
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(VEXO_STATUS_PASS_THRU_FAILED, o.status);
    EXPECT_EQ("Failed to get LUN info for some sessions. Please check vexo2d.log for the actual sessions failed.",
              o.text);
    EXPECT_EQ(2, lun_count());
    EXPECT_EQ("0000000000000100", value_at(kTarget + "/LUN1/LUNNumber"));
    // A reader of a kept LUN shows the failure as "error 90".
    EXPECT_EQ("error 90", value_at(kTarget + "/LUN1/LUNSize"));
}

TEST_F(IscsiLuns, ARescanWithoutSessionsFailsWithSessionNotFound)
{
    // No sessions at all.
    start(json::array({lun(0, 1ULL << 30)}), {});
    Outcome o = rescan();
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(VEXO_STATUS_SESSION_NOT_FOUND, o.status);
    // The rescan fails before any pass-through is sent.
    EXPECT_TRUE(passthrus().empty());
    EXPECT_EQ(0, lun_count());
}

// The simulated target, given the LUNs of a real target (tgtd 1.0.85 with a
// 64 MiB, a 3 TiB and a 1 MiB LUN, the last as number 300, beside its
// controller LUN 0), answers the product's commands with the bytes the real
// one answered. Standard INQUIRY: the bytes the product reads (0 and 8-35).
TEST_F(IscsiLuns, SimulatedTargetAnswersWhatARealTargetAnswered)
{
    // Right-aligns the serial in 36 characters with leading spaces.
    auto spaced = [](const std::string &serial) { return std::string(36 - serial.size(), ' ') + serial; };
    json luns = json::array();
    // LUN 0 is the controller, type 12, with no capacity.
    luns.push_back({{"number", 0}, {"type", 12}, {"vendor", "IET"}, {"product", "Controller"},
                    {"serial", spaced("beaf10")}});
    for (const auto &l : std::vector<std::pair<int, unsigned long long>>{{1, 64ULL << 20}, {2, 3ULL << 40}, {300, 1ULL << 20}})
        luns.push_back({{"number", l.first}, {"capacity", l.second}, {"block_size", 512}, {"vendor", "IET"},
                        {"product", "VIRTUAL-DISK"}, {"serial", spaced("beaf1" + std::to_string(l.first))}});
    start(luns);
    node *session = get_node(tag_at(kTarget + "/Session0", VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, session);
    // The adapter port, domain and physical port of the session, the addressing
    // ConstructSCSIParams takes.
    const int aw = group_handle(session)->aw_port_number;
    const unsigned int domain = get_domain_id(session), port = get_phba_port_number(session);

    const std::string ident = "49455420202020205649525455414c2d4449534b20202020" "30303031";
    const struct {
        uint8_t lun0, lun1; // the address, as REPORT LUNS lists it
        std::vector<uint8_t> cdb;
        uint16_t transfer;
        int result;
        std::string data; // hex; what the real target answered
        size_t compare_from; // the bytes before are not compared, but byte 0
    } rows[] = {
        {0, 0, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, 16, 0, "00000020000000000000000000000000", 0},
        {0, 0, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 40}, 40, 0,
         "0000002000000000" "0000000000000000" "0001000000000000" "0002000000000000" "412c000000000000", 0},
        {0, 0, {0x25}, 8, 1, "", 0}, // the controller has no blocks
        {0, 0, {0x12, 0, 0, 0, 36}, 36, 0,
         "0c000512" "3d000002" "4945542020202020" "436f6e74726f6c6c657220202020202030303031", 8},
        {0, 0, {0x12, 1, 0x80, 0, 255}, 256, 0, "0c800024" + hex_of(spaced("beaf10")), 0},
        {0, 1, {0x25}, 8, 0, "0001ffff00000200", 0},
        {0, 1, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}, 12, 0, "000000000001ffff00000200", 0},
        {0, 1, {0x12, 0, 0, 0, 36}, 36, 0, "00000512" "3d000002" + ident, 8},
        {0, 1, {0x12, 1, 0x80, 0, 255}, 256, 0, "00800024" + hex_of(spaced("beaf11")), 0},
        {0, 2, {0x25}, 8, 0, "ffffffff00000200", 0},
        {0, 2, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}, 12, 0, "000000017fffffff00000200", 0},
        {0x41, 0x2c, {0x25}, 8, 0, "000007ff00000200", 0},
        {0x41, 0x2c, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}, 12, 0, "0000000000000" "7ff00000200", 0},
        {0x41, 0x2c, {0x12, 1, 0x80, 0, 255}, 256, 0, "00800024" + hex_of(spaced("beaf1300")), 0},
    };
    // The 40-byte REPORT LUNS has room for the header and the four entries of LUNs 0, 1, 2 and
    // 300; READ CAPACITY to the controller is expected to fail.
    for (const auto &r : rows) {
        SCOPED_TRACE(hex_of(std::string(r.cdb.begin(), r.cdb.end())) + " to " + std::to_string(r.lun0) + "/" +
                     std::to_string(r.lun1));
        // The key is the address reversed, as LUNNumber shows it: 41 2C ends the key as 2C 41.
        const uint8_t key[8] = {0, 0, 0, 0, 0, 0, r.lun1, r.lun0};
        uint8_t cdb[16] = {};
        std::copy(r.cdb.begin(), r.cdb.end(), cdb);
        uint8_t *data = nullptr;
        // data is checked below before use and freed with vexo_dfree.
        ASSERT_EQ(r.result, static_cast<int>(ConstructSCSIParams(aw, domain, port, kSessionHandle, key, SCSI_DIR_FROM_TARGET, cdb,
                                                r.transfer, &data)));
        // A failed command leaves no data to compare.
        if (!data)
            continue;
        const std::vector<uint8_t> real = hex_bytes(r.data);
        // At most the transfer and at most the real answer: the serial page is asked with 256 but
        // the real answer is shorter, so only its bytes are compared.
        std::vector<uint8_t> got(data, data + std::min<size_t>(r.transfer, real.size()));
        vexo_dfree(data);
        ASSERT_EQ(real.size(), got.size());
        // Byte 0 is compared even when compare_from skips the bytes after it.
        EXPECT_EQ(real[0], got[0]);
        EXPECT_EQ(std::vector<uint8_t>(real.begin() + r.compare_from, real.end()),
                  std::vector<uint8_t>(got.begin() + r.compare_from, got.end()));
    }
}

} // namespace iscsi_luns_test
} // namespace
