// The LUNs of an iSCSI session whose target is a real one (tgtd), through
// the client layer: what the product makes of a real target's answers to its
// SCSI commands, compared with what libiscsi's tools report of the same
// target; and the simulated target model answering as the real one does.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mal/mal_core.h"
#include "mal/mal_iscsi_ops.h"
#include "mal/mal_iscsi_readers.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "realtarget/tgt_target.h"
#include "sim/command_log.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace real_target_test {

using json = nlohmann::json;
using realtarget::TgtTarget;
using realtarget::ToolLun;

const char kTargetName[] = "iqn.2026-12.test.hlvd:disks";
const uint64_t kMiB = 1ULL << 20;

// An AW3 whose iSCSI function has one session open to `target`: the real
// one when `real` is given, else a simulated target with `luns`.
std::string machine(const std::string &target, const TgtTarget *real, const json &luns = json::array())
{
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3REAL01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22",
          "tcpip": { "addresses": [ { "type": 1, "ip": "127.0.0.1", "mask": "255.0.0.0" } ] } } ] } ] })");
    const int port = real ? real->port() : 3260;
    json t = {{"id", 1},
              {"name", target},
              {"portals", json::array({{{"ip", "127.0.0.1"}, {"port", port}, {"tag", 1}}})},
              {"luns", luns}};
    if (real)
        t["real"] = {{"address", "127.0.0.1"}, {"port", port}, {"name", real->name()}};
    m["adapters"][0]["functions"][0]["initiator"] = {
        {"name", "iqn.1998-01.com.example:hlvdreal"},
        {"targets", json::array({t})},
        {"sessions",
         json::array({{{"handle", 1},
                       {"target", target},
                       {"isid", "00023d000001"},
                       {"tsih", 1},
                       {"status", 1},
                       {"initiator", "iqn.1998-01.com.example:hlvdreal"},
                       {"connection",
                        {{"handle", 101}, {"cid", 1}, {"status", 1}, {"src_ip", "127.0.0.1"},
                         {"src_port", 49152}, {"dest_ip", "127.0.0.1"}, {"dest_port", port}}}}})}};
    return m.dump();
}

// What the product shows of one LUN.
struct ProductLun {
    node_tag_t tag = -1;
    int number = -1; // from LUNNumber
    std::string lun_number, size, block_size, type, serial, vendor, model;
};

std::string property(node_tag_t group, const char *name)
{
    node_tag_t tag = -1;
    char text[MAL_VALUE_SIZE] = "";
    if (MAL_get_node_tag(group, name, &tag, MAL_NODE_PROPERTY) != RM_STATUS_OK ||
        MAL_get_property_val(group, tag, text, MAL_VALUE_SIZE) != RM_STATUS_OK)
        return "error";
    return text;
}

// The LUN's number from its key "00000000E3E2E1E0": the single-level
// address in E0 and E1.
int lun_number(const std::string &key)
{
    if (key.size() != 16)
        return -1;
    const unsigned e0 = std::stoul(key.substr(14, 2), nullptr, 16), e1 = std::stoul(key.substr(12, 2), nullptr, 16);
    return static_cast<int>((e0 & 0x3F) << 8 | e1);
}

// "%0.2f" of the capacity in the largest unit it reaches, after rounding it
// to single precision; below 1 KiB "%d Bytes".
std::string size_text(uint64_t bytes)
{
    const struct {
        uint64_t from;
        double unit;
        const char *name;
    } units[] = {{1ULL << 40, 1099511627776.0, "TB"}, {0x40000000ULL, 1073741824.0, "GB"},
                 {0x100000ULL, 1048576.0, "MB"},      {0x400ULL, 1024.0, "KB"}};
    char text[64];
    for (const auto &u : units)
        if (bytes >= u.from) {
            std::snprintf(text, sizeof text, "%0.2f %s", static_cast<double>(static_cast<float>(bytes)) / u.unit,
                          u.name);
            return text;
        }
    std::snprintf(text, sizeof text, "%d Bytes", static_cast<int>(bytes));
    return text;
}

class RealTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string skip = realtarget::skip_reason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        tgt_.reset(new TgtTarget(kTargetName));
        std::string why;
        ASSERT_TRUE(tgt_->start(&why)) << "the real target cannot run: " << why;
    }
    void TearDown() override
    {
        exit_library();
        if (tgt_) {
            EXPECT_TRUE(tgt_->stop()) << "tgtd did not end";
        }
    }

    void add_lun(int lun, uint64_t bytes)
    {
        std::string why;
        ASSERT_TRUE(tgt_->add_lun(lun, bytes, &why)) << why;
    }

    // The first start of the library on a host whose session reaches the
    // target: the target and its LUNs are read there.
    void start_library(const std::string &description)
    {
        host_.reset(new hlvdtest::SimHost(description));
        char service[MAL_VALUE_SIZE] = "", hierarchy[MAL_VALUE_SIZE] = "";
        ASSERT_EQ(RM_STATUS_OK, MAL_VEXO_Init(service, hierarchy));
        started_ = true;
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateArcwrights(&count, tags));
        ASSERT_EQ(1, count);
        node_tag_t lhba = -1, iscsi = -1;
        count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateHbas(static_cast<node_tag_t>(tags[0]), MAL_HBA_ISCSI, &count, tags));
        ASSERT_EQ(1, count);
        iscsi = static_cast<node_tag_t>(tags[0]);
        ASSERT_EQ(RM_STATUS_OK, MAL_get_node_tag(iscsi, "LogicalHBA0", &lhba, MAL_NODE_GROUP));
        count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateTargets(lhba, &count, tags));
        ASSERT_EQ(1, count);
        target_ = static_cast<node_tag_t>(tags[0]);
    }
    void exit_library()
    {
        if (started_) {
            EXPECT_EQ(RM_STATUS_OK, MAL_VEXO_Exit());
        }
        started_ = false;
    }

    std::vector<ProductLun> product_luns()
    {
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        std::vector<ProductLun> out;
        EXPECT_EQ(RM_STATUS_OK, MAL_EnumerateTargetSubGroup(target_, MAL_TARGET_LUN, &count, tags));
        for (int i = 0; i < count; ++i)
            out.push_back(product_lun(static_cast<node_tag_t>(tags[i])));
        return out;
    }

    // One LUN's properties, each read through its handler.
    ProductLun product_lun(node_tag_t tag)
    {
        ProductLun l;
        l.tag = tag;
        l.lun_number = property(tag, "LUNNumber");
        l.number = lun_number(l.lun_number);
        l.size = property(tag, "LUNSize");
        l.block_size = property(tag, "BlockSize");
        l.type = property(tag, "LUNType");
        l.serial = property(tag, "LUNSerialNumber");
        l.vendor = property(tag, "DeviceVendorName");
        l.model = property(tag, "DeviceModelNumber");
        return l;
    }

    std::vector<ToolLun> tool_luns()
    {
        std::vector<ToolLun> luns;
        std::string why;
        EXPECT_TRUE(realtarget::tool_luns(*tgt_, &luns, &why)) << why;
        return luns;
    }

    // The product's LUNs are the tools' LUNs, each as the tools report it.
    void expect_same_luns(const std::vector<ProductLun> &product, const std::vector<ToolLun> &tools)
    {
        std::set<int> p, t;
        for (const ProductLun &l : product)
            p.insert(l.number);
        for (const ToolLun &l : tools)
            t.insert(l.number);
        EXPECT_EQ(t, p);
        for (const ProductLun &l : product)
            for (const ToolLun &r : tools) {
                if (r.number != l.number)
                    continue;
                char type[16];
                std::snprintf(type, sizeof type, "0x%x", realtarget::peripheral_type(r.type));
                EXPECT_EQ(type, l.type) << "LUN " << l.number << " " << r.type;
                EXPECT_EQ(r.serial, l.serial) << "LUN " << l.number;
                if (r.total_bytes) {
                    EXPECT_EQ(size_text(r.total_bytes), l.size) << "LUN " << l.number;
                    EXPECT_EQ(std::to_string(r.block_length), l.block_size) << "LUN " << l.number;
                }
            }
    }

    std::vector<json> passthrus()
    {
        std::vector<json> out;
        for (const json &e : hlvdsim::log_read(host_->root()))
            if (e.value("subsystem", 0) == 6 && e.value("opcode", 0) == 59)
                out.push_back(e);
        return out;
    }

    // The SCSIWrite action of a LUN.
    int32_t scsi_write(node_tag_t lun, const char *first, const char *count)
    {
        node_tag_t action = -1;
        EXPECT_EQ(RM_STATUS_OK, MAL_get_node_tag(lun, "SCSIWrite", &action, MAL_NODE_ACTION));
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0xFF, sizeof params);
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", first);
        std::snprintf(params[1], VEXO_VALUE_SIZE, "%s", count);
        node_tag_t tags[VEXO_MAX_NEW_TAGS];
        return VEXO_do_action(lun, action, params, tags);
    }

    std::unique_ptr<TgtTarget> tgt_;
    std::unique_ptr<hlvdtest::SimHost> host_;
    node_tag_t target_ = -1;
    bool started_ = false;
};

TEST_F(RealTarget, FirstStartShowsTheTargetsLunsAsTheToolsReportThem)
{
    add_lun(1, 64 * kMiB);
    add_lun(2, 3ULL << 40); // beyond READ CAPACITY (10)
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    const std::vector<ProductLun> product = product_luns();
    const std::vector<ToolLun> tools = tool_luns();
    ASSERT_EQ(3u, tools.size()) << "the controller LUN 0 and two disks";
    expect_same_luns(product, tools);
    for (const ProductLun &l : product) {
        switch (l.number) {
        case 0:
            // The controller answers no READ CAPACITY: its size cannot be read.
            EXPECT_EQ("0000000000000000", l.lun_number);
            EXPECT_EQ("0xc", l.type);
            EXPECT_EQ("error", l.size);
            EXPECT_EQ("Controller", l.model.substr(0, 10));
            break;
        case 1:
            EXPECT_EQ("0000000000000100", l.lun_number);
            EXPECT_EQ("64.00 MB", l.size);
            EXPECT_EQ("512", l.block_size);
            EXPECT_EQ("VIRTUAL-DISK", l.model.substr(0, 12));
            break;
        case 2:
            EXPECT_EQ("3.00 TB", l.size);
            break;
        default:
            ADD_FAILURE() << "unexpected LUN " << l.lun_number;
        }
    }
    // The whole record of each LUN reads; the controller's size words say
    // they are not available.
    for (const ProductLun &l : product) {
        MAL_LUNProperties rec;
        std::memset(&rec, 0, sizeof rec);
        EXPECT_EQ(RM_STATUS_OK, MAL_GetLunProperties(l.tag, &rec)) << l.number;
        EXPECT_EQ(l.serial, rec.LUNSerialNumber);
        EXPECT_EQ(l.number == 0 ? "Not Available" : l.size, std::string(rec.LUNSize)) << l.number;
    }
}

TEST_F(RealTarget, RescanFollowsLunsAddedAndDeletedAtTheTarget)
{
    add_lun(1, 8 * kMiB);
    add_lun(2, 16 * kMiB);
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    expect_same_luns(product_luns(), tool_luns());

    add_lun(3, 32 * kMiB);
    ASSERT_EQ(RM_STATUS_OK, MAL_RescanLuns(target_));
    std::vector<ProductLun> now = product_luns();
    ASSERT_EQ(4u, now.size());
    expect_same_luns(now, tool_luns());

    // A LUN deleted at the target: the others report REPORTED LUNS DATA HAS
    // CHANGED once, which the retry of each command carries.
    std::string why;
    ASSERT_TRUE(tgt_->delete_lun(1, &why)) << why;
    // The target reports REPORTED LUNS DATA HAS CHANGED to the next command
    // for each of its other LUNs (a REPORT LUNS clears it): the retry
    // carries it, and reading the LUN again has none to carry.
    node_tag_t two = -1;
    for (const ProductLun &l : now)
        if (l.number == 2)
            two = l.tag;
    ASSERT_NE(-1, two);
    hlvdsim::log_clear(host_->root());
    const ProductLun first = product_lun(two);
    const size_t first_sent = passthrus().size();
    hlvdsim::log_clear(host_->root());
    const ProductLun again = product_lun(two);
    EXPECT_EQ(1u, first_sent - passthrus().size());
    EXPECT_EQ("16.00 MB", first.size);
    EXPECT_EQ(again.serial, first.serial);

    ASSERT_EQ(RM_STATUS_OK, MAL_RescanLuns(target_));
    now = product_luns();
    ASSERT_EQ(3u, now.size());
    for (const ProductLun &l : now)
        EXPECT_NE(1, l.number);
    expect_same_luns(now, tool_luns());
}

TEST_F(RealTarget, ScsiWriteLandsExactlyOnItsBlocks)
{
    const uint64_t blocks = 4096;
    add_lun(1, blocks * 512);
    // A pattern in every block, so that a write anywhere shows.
    {
        std::vector<uint8_t> pattern(blocks * 512);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<uint8_t>(0xA5 ^ (i / 512));
        hlvdtest::write_file(tgt_->backing_file(1), std::string(pattern.begin(), pattern.end()));
    }
    const std::string before = hlvdtest::read_file(tgt_->backing_file(1));
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    node_tag_t lun = -1;
    for (const ProductLun &l : product_luns())
        if (l.number == 1)
            lun = l.tag;
    ASSERT_NE(-1, lun);

    const struct {
        const char *first, *count;
        int32_t result;
    } writes[] = {
        {"5", "3", 0},
        {"3969", "127", 0}, // the most one command carries, up to the last block
        {"4095", "2", 1},   // past the end: the target refuses it
        {"0", "128", 1},    // more than one command carries: not sent
    };
    std::string expected = before;
    for (const auto &w : writes) {
        EXPECT_EQ(w.result, scsi_write(lun, w.first, w.count)) << w.first << "+" << w.count;
        if (w.result == 0)
            std::fill(expected.begin() + std::stoul(w.first) * 512,
                      expected.begin() + (std::stoul(w.first) + std::stoul(w.count)) * 512, '\0');
        const std::string after = hlvdtest::read_file(tgt_->backing_file(1));
        ASSERT_EQ(expected.size(), after.size());
        size_t differ = 0;
        while (differ < after.size() && after[differ] == expected[differ])
            ++differ;
        EXPECT_EQ(after.size(), differ) << w.first << "+" << w.count << ": first wrong byte at block " << differ / 512;
    }
}

TEST_F(RealTarget, StoppedTargetFailsTheRescanAndKeepsItsLuns)
{
    add_lun(1, 8 * kMiB);
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    const std::vector<ProductLun> before = product_luns();
    ASSERT_EQ(2u, before.size());
    ASSERT_TRUE(tgt_->stop());

    EXPECT_NE(RM_STATUS_OK, MAL_RescanLuns(target_));
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[VEXO_VALUE_SIZE] = "";
    VEXO_get_last_status(&code, text);
    EXPECT_EQ(90, static_cast<int>(code));
    EXPECT_STREQ("Failed to get LUN info for some sessions. Please check vexo2d.log for the actual sessions failed.",
                 text);
    // No session answered: the LUNs it had stay.
    uint32_t tags[MAL_MAX_TAGS];
    int count = MAL_MAX_TAGS;
    ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateTargetSubGroup(target_, MAL_TARGET_LUN, &count, tags));
    EXPECT_EQ(2, count);
    // The simulated firmware answered the pass-through as failed, and the
    // session says why.
    std::vector<json> sent = passthrus();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(2, sent.back().value("status", 0));
    hlvdsim::Machine m;
    ASSERT_TRUE(hlvdsim::load_machine(host_->root(), m, nullptr));
    const std::string error =
        m.doc["adapters"][0]["functions"][0]["initiator"]["sessions"][0].value("real_error", "");
    EXPECT_NE(std::string::npos, error.find("127.0.0.1:" + std::to_string(tgt_->port()))) << error;
}

// The simulated target model, given the LUNs the real target has, answers
// the product's commands as the real one does: the same LUN addresses,
// sizes, types and serial numbers.
TEST_F(RealTarget, SimulatedTargetAnswersAsTheRealOne)
{
    add_lun(1, 64 * kMiB);
    add_lun(2, 3ULL << 40);
    add_lun(300, 1 * kMiB); // a LUN number of the flat address form
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    const std::vector<ProductLun> real = product_luns();
    exit_library();

    json luns = json::array();
    for (const ToolLun &t : tool_luns()) {
        json l = {{"number", t.number}, {"serial", t.serial}, {"vendor", "IET"},
                  {"type", realtarget::peripheral_type(t.type)}};
        l["product"] = t.number == 0 ? "Controller" : "VIRTUAL-DISK";
        if (t.total_bytes) {
            l["capacity"] = t.total_bytes;
            l["block_size"] = t.block_length;
        }
        luns.push_back(l);
    }
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, nullptr, luns)));
    const std::vector<ProductLun> simulated = product_luns();
    ASSERT_EQ(4u, real.size());
    ASSERT_EQ(real.size(), simulated.size());
    for (size_t i = 0; i < real.size(); ++i) {
        const ProductLun &r = real[i], &s = simulated[i];
        EXPECT_TRUE(r.number == 0 || r.size != "error") << r.lun_number << " has a size to read";
        EXPECT_EQ(r.lun_number, s.lun_number);
        EXPECT_EQ(r.size, s.size) << r.lun_number;
        EXPECT_EQ(r.block_size, s.block_size) << r.lun_number;
        EXPECT_EQ(r.type, s.type) << r.lun_number;
        EXPECT_EQ(r.serial, s.serial) << r.lun_number;
        EXPECT_EQ(r.vendor, s.vendor) << r.lun_number;
        EXPECT_EQ(r.model, s.model) << r.lun_number;
    }
}

} // namespace real_target_test
} // namespace
