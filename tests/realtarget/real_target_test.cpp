// The iSCSI sessions of the simulated firmware to a real target (tgtd),
// through the client layer: what the product makes of a real target's
// answers, compared with what libiscsi's tools report of the same target;
// the library's logins with CHAP and digests meeting the target's, its
// logouts, a target that stops or hangs, commands under signals, the
// bridge's connection kept to its own session and process; SendTargets
// discovery at a real portal (and at a scripted one, for answers tgtd does
// not give), the answer's order and portals kept, the reason of a failed
// exchange or of a refused or closed discovery connection kept, found
// targets that could not be saved saved by the repeat, and logins of what
// it found; the simulated target model
// answering as the real one does; and the test's own tgtd and simulated
// host, which are its own and go however it ends.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mal/mal_core.h"
#include "mal/mal_iscsi_ops.h"
#include "mal/mal_iscsi_readers.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "realtarget/scripted_portal.h"
#include "realtarget/tgt_target.h"
#include "sim/command_log.h"
#include "sim/fault_plan.h"
#include "sim/flash/converged_flash.h"
#include "sim/machine.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace {
namespace real_target_test {

using json = nlohmann::json;
using realtarget::Chap;
using realtarget::ScriptedPortal;
using realtarget::TgtTarget;
using realtarget::ToolLun;

const char kTargetName[] = "iqn.2026-12.test.hlvd:disks";
const char kInitiator[] = "iqn.1998-01.com.example:hlvdreal";
const uint64_t kMiB = 1ULL << 20;
// The bridge's bound on a command or a login, with room for a loaded machine.
const double kBoundSeconds = 3 + 2.5;
// "At once": no wait on the target, with room for a loaded machine.
const double kAtOnceSeconds = 1.5;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An AW3 whose iSCSI function has `target` in its list and, with `session`,
// one session open to it: the real one when `real` is given, else a
// simulated target with `luns`.
std::string machine(const std::string &target, const TgtTarget *real, const json &luns = json::array(),
                    bool session = true)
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
    json init = {{"name", kInitiator}, {"targets", json::array({t})}, {"sessions", json::array()}};
    if (session)
        init["sessions"].push_back({{"handle", 1},
                                    {"target", target},
                                    {"isid", "00023d000001"},
                                    {"tsih", 1},
                                    {"status", 1},
                                    {"initiator", kInitiator},
                                    {"connection",
                                     {{"handle", 101}, {"cid", 1}, {"status", 1}, {"src_ip", "127.0.0.1"},
                                      {"src_port", 49152}, {"dest_ip", "127.0.0.1"}, {"dest_port", port}}}});
    m["adapters"][0]["functions"][0]["initiator"] = init;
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

bool set_property(node_tag_t group, const char *name, const char *value)
{
    node_tag_t tag = -1;
    return MAL_get_node_tag(group, name, &tag, MAL_NODE_PROPERTY) == RM_STATUS_OK &&
           MAL_set_property_val(group, tag, value, static_cast<int>(std::strlen(value))) == RM_STATUS_OK;
}

node_tag_t group(node_tag_t parent, const char *name)
{
    node_tag_t tag = -1;
    return MAL_get_node_tag(parent, name, &tag, MAL_NODE_GROUP) == RM_STATUS_OK ? tag : -1;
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

// A socket of this process bound to 127.0.0.1 on a free port, given in
// *port; -1 when it cannot be made.
int loopback_socket(int *port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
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

    // The first start of the library on a host whose function lists the
    // target: the target and its LUNs are read there.
    void start_library(const std::string &description, size_t targets = 1)
    {
        host_.reset(new hlvdtest::SimHost(description, hlvdtest::SimHost::Cleanup::keeper));
        ASSERT_NO_FATAL_FAILURE(open_library(targets));
    }
    // A start of the library on the host as it is.
    void open_library(size_t targets = 1)
    {
        char service[MAL_VALUE_SIZE] = "", hierarchy[MAL_VALUE_SIZE] = "";
        ASSERT_EQ(RM_STATUS_OK, MAL_VEXO_Init(service, hierarchy));
        started_ = true;
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateArcwrights(&count, tags));
        ASSERT_EQ(1, count);
        node_tag_t iscsi = -1;
        count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateHbas(static_cast<node_tag_t>(tags[0]), MAL_HBA_ISCSI, &count, tags));
        ASSERT_EQ(1, count);
        iscsi = static_cast<node_tag_t>(tags[0]);
        lhba_ = group(iscsi, "LogicalHBA0");
        ASSERT_NE(-1, lhba_);
        count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateTargets(lhba_, &count, tags));
        ASSERT_EQ(targets, static_cast<size_t>(count));
        target_ = targets ? static_cast<node_tag_t>(tags[0]) : -1;
    }
    // The Target group of `name`, or -1.
    node_tag_t target_named(const std::string &name)
    {
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        if (MAL_EnumerateTargets(lhba_, &count, tags) != RM_STATUS_OK)
            return -1;
        for (int i = 0; i < count; ++i)
            if (property(static_cast<node_tag_t>(tags[i]), "TargetISCSIName") == name)
                return static_cast<node_tag_t>(tags[i]);
        return -1;
    }
    void exit_library()
    {
        if (started_) {
            EXPECT_EQ(RM_STATUS_OK, MAL_VEXO_Exit());
        }
        started_ = false;
    }

    std::vector<node_tag_t> members(int kind)
    {
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        if (MAL_EnumerateTargetSubGroup(target_, kind, &count, tags) != RM_STATUS_OK)
            return {};
        return std::vector<node_tag_t>(tags, tags + count);
    }

    std::vector<ProductLun> product_luns()
    {
        std::vector<ProductLun> out;
        for (node_tag_t tag : members(MAL_TARGET_LUN))
            out.push_back(product_lun(tag));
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

    std::vector<ToolLun> tool_luns(const Chap &chap = Chap())
    {
        std::vector<ToolLun> luns;
        std::string why;
        EXPECT_TRUE(realtarget::tool_luns(*tgt_, &luns, &why, chap)) << why;
        return luns;
    }

    // The product's LUNs are the tools' LUNs, each with every field the
    // product shows as the tools report it.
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
                EXPECT_EQ(r.vendor, l.vendor) << "LUN " << l.number;
                EXPECT_EQ(r.product, l.model) << "LUN " << l.number;
                // A LUN without a capacity (a controller) has no size to read.
                EXPECT_EQ(r.capacity ? size_text(r.total_bytes) : "error", l.size) << "LUN " << l.number;
                EXPECT_EQ(r.capacity ? std::to_string(r.block_length) : "error", l.block_size) << "LUN " << l.number;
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

    // The login, add and delete persistent-login commands of the log in
    // order, each with its answer: "login 2/44".
    std::vector<std::string> login_road()
    {
        std::vector<std::string> out;
        for (const json &e : hlvdsim::log_read(host_->root())) {
            const int op = e.value("opcode", -1);
            const char *what = op == 23 ? "login" : op == 27 ? "add" : op == 28 ? "del" : nullptr;
            if (e.value("subsystem", -1) == 6 && what)
                out.push_back(std::string(what) + " " + std::to_string(e.value("status", -1)) + "/" +
                              std::to_string(e.value("additional_status", -1)));
        }
        return out;
    }

    json initiator()
    {
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_machine(host_->root(), m, nullptr));
        return m.doc["adapters"][0]["functions"][0]["initiator"];
    }

    VEXO_status_t last_status(std::string *text = nullptr)
    {
        VEXO_status_t code = VEXO_STATUS_SUCCESS;
        char t[VEXO_VALUE_SIZE * 4] = "";
        VEXO_get_last_status(&code, t);
        if (text)
            *text = t;
        return code;
    }

    // The initiators with a session at tgtd.
    std::vector<std::string> at_target()
    {
        std::vector<std::string> names;
        std::string why;
        EXPECT_TRUE(tgt_->session_initiators(&names, &why)) << why;
        return names;
    }

    // The Target's CHAP through its ConfigureCHAP action, with a level.
    void configure_chap(const char *method, const char *iname, const char *isecret, const char *tname,
                        const char *tsecret, const char *level)
    {
        node_tag_t auth = group(group(target_, "TargetLoginOptions"), "Authentication");
        node_tag_t action = -1;
        ASSERT_EQ(RM_STATUS_OK, MAL_get_node_tag(auth, "ConfigureCHAP", &action, MAL_NODE_ACTION));
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0xFF, sizeof params);
        const char *values[] = {method, iname, isecret, tname, tsecret, level};
        for (int i = 0; i < 6; ++i)
            if (*values[i])
                std::snprintf(params[i], VEXO_VALUE_SIZE, "%s", values[i]);
        node_tag_t tags[VEXO_MAX_NEW_TAGS];
        ASSERT_EQ(0, VEXO_do_action(auth, action, params, tags)) << method << " " << level;
    }

    // The Login of target_ at its first portal, or at the IPv4 `address`
    // and `port` given.
    RM_STATUS login() { return login_of(kTargetName); }
    RM_STATUS login_of(const std::string &name, const std::string &address = std::string(), int port = -1)
    {
        MAL_TargetLoginParams p;
        std::memset(&p, 0, sizeof p);
        p.PortNumber = port;
        p.ISIDQualifier = -1;
        if (!address.empty() && inet_pton(AF_INET, address.c_str(), p.IPAddress) != 1)
            ADD_FAILURE() << address;
        MAL_TargetEntry e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.TargetName, sizeof e.TargetName, "%s", name.c_str());
        return MAL_TargetLogin(target_, &p, &e);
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
    node_tag_t lhba_ = -1;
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
            EXPECT_EQ("0000000000000000", l.lun_number);
            EXPECT_EQ("0xc", l.type);
            break;
        case 1:
            EXPECT_EQ("0000000000000100", l.lun_number);
            EXPECT_EQ("64.00 MB", l.size);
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
    // The session stands at the target, as the library's initiator.
    EXPECT_EQ(std::vector<std::string>{kInitiator}, at_target());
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

    // A LUN deleted at the target: the target reports REPORTED LUNS DATA
    // HAS CHANGED to the next command for each of its other LUNs (a REPORT
    // LUNS clears it): the retry carries it, and reading the LUN again has
    // none to carry.
    std::string why;
    ASSERT_TRUE(tgt_->delete_lun(1, &why)) << why;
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

// A target that hangs (no answer) or ends (its connection closed) fails
// the session within seconds: the session reads "Login failed", a rescan
// answers as for a failed session, and later commands fail at once; a new
// login through the library opens the session again once the target is
// back, and fails as a login while it is gone.
TEST_F(RealTarget, TargetThatEndsOrHangsFailsTheSessionWithinSeconds)
{
    add_lun(1, 8 * kMiB);
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    ASSERT_EQ(2u, product_luns().size());
    std::vector<node_tag_t> sessions = members(MAL_TARGET_SESSION);
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ("Open", property(sessions[0], "SessionStatus"));

    // Hung: the rescan's REPORT LUNS waits its bound and fails (90), the
    // LUNs it had stay; the session has failed.
    ASSERT_TRUE(tgt_->pause());
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(RM_STATUS_OK, MAL_RescanLuns(target_));
    EXPECT_LT(seconds_since(start), kBoundSeconds);
    std::string text;
    EXPECT_EQ(90, static_cast<int>(last_status(&text)));
    EXPECT_EQ("Failed to get LUN info for some sessions. Please check vexo2d.log for the actual sessions failed.",
              text);
    std::vector<node_tag_t> luns = members(MAL_TARGET_LUN);
    ASSERT_EQ(2u, luns.size());
    EXPECT_EQ("Login failed", property(sessions[0], "SessionStatus"));
    const json session = initiator()["sessions"][0];
    EXPECT_EQ(0x100, session.value("status", 0));
    EXPECT_NE(std::string::npos, session.value("real_error", "").find("no answer within 3 s"))
        << session.value("real_error", "");
    // Nothing more goes to the target: a LUN's size fails at once.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ("error", property(luns[1], "LUNSize"));
    EXPECT_LT(seconds_since(start), kAtOnceSeconds);
    // A rescan passes over a failed session: the target shows no LUN.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(RM_STATUS_OK, MAL_RescanLuns(target_));
    EXPECT_LT(seconds_since(start), kAtOnceSeconds);
    EXPECT_TRUE(members(MAL_TARGET_LUN).empty());

    // Back: the library's login reuses the failed session and opens it.
    ASSERT_TRUE(tgt_->resume());
    ASSERT_EQ(RM_STATUS_OK, login());
    sessions = members(MAL_TARGET_SESSION);
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ("Open", property(sessions[0], "SessionStatus"));
    expect_same_luns(product_luns(), tool_luns());

    // Ended: the closed connection shows at the next look at the session,
    // without a command sent.
    ASSERT_TRUE(tgt_->stop());
    hlvdsim::log_clear(host_->root());
    start = std::chrono::steady_clock::now();
    EXPECT_EQ("Login failed", property(sessions[0], "SessionStatus"));
    EXPECT_EQ(RM_STATUS_OK, MAL_RescanLuns(target_));
    EXPECT_LT(seconds_since(start), kAtOnceSeconds);
    EXPECT_TRUE(members(MAL_TARGET_LUN).empty());
    EXPECT_TRUE(passthrus().empty());
    const std::string error = initiator()["sessions"][0].value("real_error", "");
    EXPECT_NE(std::string::npos, error.find("127.0.0.1:" + std::to_string(tgt_->port()))) << error;

    // Gone: a login again cannot reach it, which the library reports as a
    // failed login (the failed session reused, so nothing persistent to
    // add or delete).
    hlvdsim::log_clear(host_->root());
    EXPECT_EQ(RM_STATUS_ERROR_LOGIN_FAILED, login());
    EXPECT_EQ(237, static_cast<int>(last_status()));
    EXPECT_EQ(std::vector<std::string>{"login 2/19"}, login_road());
    const std::string refusal = initiator()["targets"][0].value("real_error", "");
    EXPECT_NE(std::string::npos, refusal.find("cannot reach 127.0.0.1:" + std::to_string(tgt_->port()))) << refusal;
}

// The library's logins meet tgtd's CHAP: with the right credentials one-way
// and mutual CHAP log in and show the LUNs iscsi-ls sees with the same
// credentials, and a logout ends the session at the target; a wrong secret
// is refused as an authentication failure, after the attempts and deletes
// of the library's login road.
TEST_F(RealTarget, LoginsMeetTheTargetsChapAndLogoutsEndTheSessionThere)
{
    const Chap one_way = {"hlvdchap", "chapsecret12", "", ""};
    const Chap mutual = {"hlvdchap", "chapsecret12", "hlvdtarget", "targetsecret"};
    add_lun(1, 8 * kMiB);
    std::string why;
    ASSERT_TRUE(tgt_->add_account(one_way.user, one_way.secret, false, &why)) << why;
    ASSERT_TRUE(tgt_->add_account(mutual.target_user, mutual.target_secret, true, &why)) << why;
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get(), json::array(), false)));
    ASSERT_TRUE(members(MAL_TARGET_SESSION).empty());

    const struct {
        const char *method, *iname, *isecret, *tname, *tsecret, *level;
        const char *refusal; // in the target's "real_error"
        std::vector<std::string> road;
    } refused[] = {
        // One attempt; its persistent login is deleted (no session was found).
        {"One-Way CHAP", "", "", "hlvdchap", "wrongsecret1", "Required", "Authentication failure",
         {"add 0/0", "login 2/44", "del 0/0"}},
        // With CHAP, then without: each failed attempt deletes its
        // persistent login for the level and again for the new session,
        // and the next attempt is made persistent right after the refusal
        // and again before it is sent.
        {"One-Way CHAP", "", "", "hlvdchap", "wrongsecret1", "Preferred", "Authentication failure",
         {"add 0/0", "login 2/44", "del 0/0", "del 2/46", "add 0/0", "add 0/0", "login 2/44", "del 0/0",
          "del 2/46"}},
        // The target's proof does not hold: the initiator refuses it.
        {"Mutual CHAP", "hlvdtarget", "wrongtarget1", "hlvdchap", "chapsecret12", "Required", "CHAP",
         {"add 0/0", "login 2/44", "del 0/0"}},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(std::string(r.method) + " " + r.level);
        ASSERT_NO_FATAL_FAILURE(configure_chap(r.method, r.iname, r.isecret, r.tname, r.tsecret, r.level));
        hlvdsim::log_clear(host_->root());
        EXPECT_EQ(RM_STATUS_ERROR_LOGIN_AUTHENTICATION, login());
        EXPECT_EQ(25, static_cast<int>(last_status()));
        EXPECT_EQ(r.road, login_road());
        EXPECT_TRUE(members(MAL_TARGET_SESSION).empty());
        EXPECT_TRUE(initiator().value("sessions", json::array()).empty());
        EXPECT_TRUE(initiator().value("persistent", json::array()).empty());
        EXPECT_TRUE(at_target().empty());
        const std::string error = initiator()["targets"][0].value("real_error", "");
        EXPECT_NE(std::string::npos, error.find(r.refusal)) << error;
    }

    const struct {
        const char *method, *iname, *isecret;
        Chap chap;
    } accepted[] = {
        {"One-Way CHAP", "", "", one_way},
        {"Mutual CHAP", "hlvdtarget", "targetsecret", mutual},
    };
    for (const auto &a : accepted) {
        SCOPED_TRACE(a.method);
        ASSERT_NO_FATAL_FAILURE(
            configure_chap(a.method, a.iname, a.isecret, a.chap.user.c_str(), a.chap.secret.c_str(), "Required"));
        ASSERT_EQ(RM_STATUS_OK, login());
        std::vector<node_tag_t> sessions = members(MAL_TARGET_SESSION);
        ASSERT_EQ(1u, sessions.size());
        EXPECT_EQ("Open", property(sessions[0], "SessionStatus"));
        EXPECT_EQ(std::vector<std::string>{kInitiator}, at_target());
        expect_same_luns(product_luns(), tool_luns(a.chap));

        ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogout(target_, sessions[0]));
        EXPECT_TRUE(members(MAL_TARGET_SESSION).empty());
        EXPECT_TRUE(at_target().empty());
    }
}

// A boot login the library replaces, as the adapter meets the target. The
// adapter holds a boot login of the target, saved, without a session. A
// Login that takes it over, whose new login and put-back the adapter both
// refuse, answers a failure and leaves no session at the target. A CHAP
// change then completes that replacement with the CHAP the target now asks
// for, and after a reboot the adapter's session shows the LUNs the tools
// report with that CHAP.
TEST_F(RealTarget, ReplacedBootLoginLeavesNoSessionAndBootsWithTheNewChap)
{
    add_lun(1, 8 * kMiB);
    const int port = tgt_->port();
    json description = json::parse(machine(kTargetName, tgt_.get(), json::array(), false));
    description["adapters"][0]["functions"][0]["initiator"]["persistent"] =
        json::array({{{"target", kTargetName}, {"ip", "127.0.0.1"}, {"port", port}, {"isid", 0}, {"flags", 0x40},
                      {"eto", 0xFFFFFFFFu}, {"initiator", kInitiator}, {"chap", {{"method", "none"}}}}});
    host_.reset(new hlvdtest::SimHost(description.dump(), hlvdtest::SimHost::Cleanup::keeper));
    const std::string line = std::string("Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,") + kTargetName + ",127.0.0.1," +
                             std::to_string(port) + ",%s," + kInitiator +
                             ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n";
    char lines[2048];
    std::snprintf(lines, sizeof lines, (line + line).c_str(), "", "0");
    hlvdtest::write_file(host_->path("/etc/config/TAQ/vexo/savetgt.txt"), lines);
    ASSERT_NO_FATAL_FAILURE(open_library());
    ASSERT_TRUE(members(MAL_TARGET_SESSION).empty());

    hlvdsim::FaultSpec refused;
    refused.subsystem = 6;
    refused.opcode = 27;
    refused.kind = "status";
    refused.status = 1;
    refused.additional_status = 4;
    refused.always = true;
    std::string why;
    ASSERT_GT(hlvdsim::fault_add(host_->root(), refused, &why), 0) << why;
    EXPECT_NE(RM_STATUS_OK, login());
    hlvdsim::fault_clear(host_->root());
    EXPECT_TRUE(at_target().empty()) << "the failed Login left a session at the target";
    EXPECT_TRUE(initiator().value("sessions", json::array()).empty());
    EXPECT_TRUE(initiator().value("persistent", json::array()).empty());

    const Chap one_way = {"hlvdchap", "chapsecret12", "", ""};
    ASSERT_TRUE(tgt_->add_account(one_way.user, one_way.secret, false, &why)) << why;
    ASSERT_NO_FATAL_FAILURE(
        configure_chap("One-Way CHAP", "", "", one_way.user.c_str(), one_way.secret.c_str(), "Required"));
    const json logins = initiator().value("persistent", json::array());
    ASSERT_EQ(1u, logins.size());
    EXPECT_EQ("one-way", logins[0].value("chap", json::object()).value("method", ""));

    exit_library();
    ASSERT_TRUE(hlvdsim::reboot_adapters(host_->root(), "", nullptr, &why)) << why;
    ASSERT_NO_FATAL_FAILURE(open_library());
    ASSERT_EQ(1u, members(MAL_TARGET_SESSION).size());
    expect_same_luns(product_luns(), tool_luns(one_way));
    EXPECT_EQ(std::vector<std::string>{kInitiator}, at_target());
}

// libiscsi offers "CHAP,None" where the firmware offers the CHAP its login
// carries alone: a target that asks for no CHAP refuses a login with CHAP,
// one-way or mutual (where libiscsi misses the target's proof), as an
// authentication failure, and at "Preferred" the library's next attempt,
// without CHAP, logs in. The real target's roads and statuses are the
// simulated target's.
TEST_F(RealTarget, TargetThatAsksNoChapRefusesALoginWithChapAsTheSimulatedOneDoes)
{
    add_lun(1, 8 * kMiB);
    const std::vector<std::string> refused = {"add 0/0", "login 2/44", "del 0/0"};
    const std::string which = std::string("login to ") + kTargetName + " at 127.0.0.1:" + std::to_string(tgt_->port());
    const struct {
        const char *method, *iname, *isecret, *level;
        RM_STATUS status;
        int last;
        std::vector<std::string> road;
        std::string refusal; // the real target's "real_error"
    } cases[] = {
        {"One-Way CHAP", "", "", "Required", RM_STATUS_ERROR_LOGIN_AUTHENTICATION, 25, refused,
         which + ": the target answered AuthMethod=None to CHAP"},
        {"Mutual CHAP", "hlvdtarget", "targetsecret", "Required", RM_STATUS_ERROR_LOGIN_AUTHENTICATION, 25, refused,
         which + " refused: Failed to log in to target. It did not return CHAP_N during SECNEG."},
        {"One-Way CHAP", "", "", "Preferred", RM_STATUS_OK, 0,
         {"add 0/0", "login 2/44", "del 0/0", "del 2/46", "add 0/0", "add 0/0", "login 0/0"}, ""},
    };
    for (const bool real : {true, false}) {
        SCOPED_TRACE(real ? "real target" : "simulated target");
        exit_library();
        ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, real ? tgt_.get() : nullptr, json::array(), false)));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.method) + " " + c.level);
            ASSERT_NO_FATAL_FAILURE(configure_chap(c.method, c.iname, c.isecret, "hlvdchap", "chapsecret12", c.level));
            hlvdsim::log_clear(host_->root());
            EXPECT_EQ(c.status, login());
            EXPECT_EQ(c.last, static_cast<int>(last_status()));
            EXPECT_EQ(c.road, login_road());
            const std::vector<node_tag_t> sessions = members(MAL_TARGET_SESSION);
            if (c.status != RM_STATUS_OK) {
                EXPECT_TRUE(sessions.empty());
                EXPECT_TRUE(initiator().value("sessions", json::array()).empty());
                EXPECT_TRUE(initiator().value("persistent", json::array()).empty());
                if (real) {
                    EXPECT_TRUE(at_target().empty());
                    EXPECT_EQ(c.refusal, initiator()["targets"][0].value("real_error", ""));
                }
                continue;
            }
            ASSERT_EQ(1u, sessions.size());
            EXPECT_EQ("Open", property(sessions[0], "SessionStatus"));
            if (real) {
                EXPECT_EQ(std::vector<std::string>{kInitiator}, at_target());
                expect_same_luns(product_luns(), tool_luns());
            }
            ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogout(target_, sessions[0]));
        }
    }
}

// Digests as negotiated. libiscsi takes whatever header digest the target
// answers, so one asked for and not agreed is refused as a digest mismatch,
// as the firmware refuses it; libiscsi has no data digest at all. Either
// way the library's next attempt goes without.
TEST_F(RealTarget, DigestsAreTheOnesTheTargetAgreed)
{
    add_lun(1, 8 * kMiB);
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get(), json::array(), false)));
    node_tag_t options = group(target_, "TargetLoginOptions");
    for (const char *name : {"HeaderDigest", "DataDigest"})
        ASSERT_TRUE(set_property(options, name, "CRC32C")) << name;
    for (const char *name : {"HeaderParam", "DataParam"})
        ASSERT_TRUE(set_property(options, name, "Preferred")) << name;
    const struct {
        const char *target_header; // tgtd's HeaderDigest
        std::vector<std::string> road;
        const char *header;
    } cases[] = {
        // tgtd's default: both digests, the header digest, the data digest
        // refused; none at all taken.
        {"None",
         {"add 0/0", "login 2/100", "del 0/0", "add 0/0", "add 0/0", "login 2/100", "del 0/0", "add 0/0",
          "add 0/0", "login 2/100", "del 0/0", "add 0/0", "add 0/0", "login 0/0"},
         "None"},
        // Both digests refused, the header digest alone taken.
        {"CRC32C,None", {"add 0/0", "login 2/100", "del 0/0", "add 0/0", "add 0/0", "login 0/0"}, "CRC32C"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target_header);
        std::string why;
        ASSERT_TRUE(tgt_->set_param("HeaderDigest", c.target_header, &why)) << why;
        hlvdsim::log_clear(host_->root());
        ASSERT_EQ(RM_STATUS_OK, login());
        EXPECT_EQ(c.road, login_road());
        std::vector<node_tag_t> sessions = members(MAL_TARGET_SESSION);
        ASSERT_EQ(1u, sessions.size());
        node_tag_t negotiated = group(group(sessions[0], "Connection0"), "ConnectionNegotiatedLoginOptions");
        EXPECT_EQ(c.header, property(negotiated, "HeaderDigest"));
        EXPECT_EQ("None", property(negotiated, "DataDigest"));
        expect_same_luns(product_luns(), tool_luns());
        ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogout(target_, sessions[0]));
    }
}

// Commands while a signal with a handler arrives every 200 µs: against a
// live target every answer is whole; against a stopped one the command
// fails within its bound with a clear reason, and nothing is used after it
// is freed (the sanitizers watch).
volatile sig_atomic_t alarms = 0;

void count_alarm(int)
{
    alarms = alarms + 1;
}

TEST_F(RealTarget, SignalsInterruptNoCommand)
{
    add_lun(1, 8 * kMiB);
    add_lun(2, 16 * kMiB);
    const std::vector<ToolLun> tools = tool_luns();
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));

    struct sigaction on = {}, before = {};
    on.sa_handler = count_alarm;
    on.sa_flags = SA_RESTART;
    sigemptyset(&on.sa_mask);
    ASSERT_EQ(0, sigaction(SIGALRM, &on, &before));
    const itimerval every = {{0, 200}, {0, 200}}, off = {{0, 0}, {0, 0}};
    alarms = 0;
    ASSERT_EQ(0, setitimer(ITIMER_REAL, &every, nullptr));
    for (int round = 0; round < 10; ++round)
        expect_same_luns(product_luns(), tools);
    const int live_alarms = alarms;

    ASSERT_TRUE(tgt_->pause());
    std::vector<node_tag_t> luns = members(MAL_TARGET_LUN);
    ASSERT_EQ(3u, luns.size());
    const auto start = std::chrono::steady_clock::now();
    const std::string size = property(luns[1], "LUNSize");
    const double took = seconds_since(start);
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    ASSERT_TRUE(tgt_->resume());

    EXPECT_GT(live_alarms, 100);
    EXPECT_EQ("error", size);
    EXPECT_LT(took, kBoundSeconds);
    const std::string error = initiator()["sessions"][0].value("real_error", "");
    EXPECT_NE(std::string::npos, error.find("no answer within 3 s")) << error;
}

// The simulated target model, given the LUNs the real target has, answers
// the product's commands as the real one does: the same LUN addresses,
// sizes, types, serial numbers, vendors and products.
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
        json l = {{"number", t.number}, {"serial", t.serial}, {"vendor", t.vendor}, {"product", t.product},
                  {"type", realtarget::peripheral_type(t.type)}};
        if (t.capacity) {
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

// The bridge's connection to the target is not handed to the programs the
// process starts, as the library starts host tools (fork and exec): a
// program started while the session stands holds no socket to the target.
TEST_F(RealTarget, ProgramsTheProcessStartsHoldNoConnectionToTheTarget)
{
    add_lun(1, 8 * kMiB);
    ASSERT_NO_FATAL_FAILURE(start_library(machine(kTargetName, tgt_.get())));
    ASSERT_EQ(std::vector<std::string>{kInitiator}, at_target());
    std::vector<unsigned long> connections;
    std::string why;
    ASSERT_TRUE(realtarget::tcp_connections_to(tgt_->port(), &connections, &why)) << why;
    const std::vector<unsigned long> own = realtarget::sockets_of(getpid());
    ASSERT_TRUE(std::any_of(own.begin(), own.end(), [&](unsigned long i) {
        return std::count(connections.begin(), connections.end(), i) > 0;
    })) << "the session's connection is this process's";

    const pid_t program = fork();
    ASSERT_LE(0, program);
    if (program == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execlp("sleep", "sleep", "10", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Until it runs the program.
    std::string comm;
    const auto start = std::chrono::steady_clock::now();
    while (comm != "sleep\n" && seconds_since(start) < 5) {
        usleep(5000);
        try {
            comm = hlvdtest::read_file("/proc/" + std::to_string(program) + "/comm");
        } catch (const std::exception &) {
        }
    }
    const std::vector<unsigned long> held = realtarget::sockets_of(program);
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    ASSERT_EQ("sleep\n", comm);
    for (unsigned long inode : held)
        EXPECT_EQ(0, std::count(connections.begin(), connections.end(), inode)) << "socket " << inode;
}

// A session's login in this process is the login of its target name and
// portal: when the session's handle and TSIH come back for another target
// (another process logged out and in elsewhere), its commands go to that
// target, not through the connection the handle had.
TEST_F(RealTarget, LoginIsTiedToItsTargetNameAndPortal)
{
    const char kOther[] = "iqn.2026-12.test.hlvd:other", kMoved[] = "iqn.2026-12.test.hlvd:moved";
    add_lun(1, 8 * kMiB);
    std::string why;
    const int other_tid = tgt_->add_target(kOther, &why);
    ASSERT_LT(0, other_tid) << why;
    ASSERT_TRUE(tgt_->add_lun(other_tid, 1, 16 * kMiB, &why)) << why;
    // The same target name at another portal.
    TgtTarget moved(kTargetName);
    ASSERT_TRUE(moved.start(&why)) << why;
    ASSERT_TRUE(moved.add_lun(1, 32 * kMiB, &why)) << why;

    json m = json::parse(machine(kTargetName, tgt_.get()));
    json &targets = m["adapters"][0]["functions"][0]["initiator"]["targets"];
    const struct {
        const char *name;
        const TgtTarget *at;
        const char *real_name;
    } others[] = {{kOther, tgt_.get(), kOther}, {kMoved, &moved, kTargetName}};
    for (const auto &o : others)
        targets.push_back({{"id", targets.size() + 1},
                           {"name", o.name},
                           {"portals", json::array({{{"ip", "127.0.0.1"}, {"port", o.at->port()}, {"tag", 1}}})},
                           {"real", {{"address", "127.0.0.1"}, {"port", o.at->port()}, {"name", o.real_name}}}});
    ASSERT_NO_FATAL_FAILURE(start_library(m.dump(), 3));
    target_ = target_named(kTargetName);
    expect_same_luns(product_luns(), tool_luns());

    for (const auto &o : others) {
        SCOPED_TRACE(o.name);
        exit_library();
        hlvdsim::Machine state;
        ASSERT_TRUE(hlvdsim::load_machine(host_->root(), state, &why)) << why;
        json &session = state.doc["adapters"][0]["functions"][0]["initiator"]["sessions"][0];
        ASSERT_EQ(1, session.value("handle", 0));
        ASSERT_EQ(1, session.value("tsih", 0));
        session["target"] = o.name;
        session["connection"]["dest_port"] = o.at->port();
        ASSERT_TRUE(hlvdsim::save_machine(host_->root(), state, &why)) << why;
        ASSERT_NO_FATAL_FAILURE(open_library(3));
        target_ = target_named(o.name);
        ASSERT_NE(-1, target_);
        std::vector<ToolLun> tools;
        ASSERT_TRUE(realtarget::tool_luns(*o.at, &tools, &why, Chap(), o.real_name)) << why;
        expect_same_luns(product_luns(), tools);
    }
}

// SendTargets discovery at a real portal: tgtd holds three targets, the
// second behind CHAP, and asks CHAP of discovery sessions; it has a second
// portal. (tgtd's SendTargets answer names each target at the portal asked
// only, so the first target is found at both portals by asking the second
// portal for it by name.)
class RealDiscovery : public RealTarget {
protected:
    const Chap kChap = {"hlvdchap", "chapsecret12", "", ""};
    const std::string kSecure = "iqn.2026-12.test.hlvd:secure", kThird = "iqn.2026-12.test.hlvd:third";
    // The port the library knows the second tgtd portal by: neither a port
    // tgtd has nor the default one.
    const int kSecondDescribedPort = 3270;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealTarget::SetUp());
        // A skip in the base only ends its SetUp.
        if (IsSkipped())
            return;
        std::string why;
        add_lun(1, 8 * kMiB);
        add_lun(2, 16 * kMiB);
        secure_ = tgt_->add_target(kSecure, &why);
        ASSERT_LT(0, secure_) << why;
        third_ = tgt_->add_target(kThird, &why);
        ASSERT_LT(0, third_) << why;
        ASSERT_TRUE(tgt_->add_lun(secure_, 1, 4 * kMiB, &why)) << why;
        ASSERT_TRUE(tgt_->add_lun(third_, 1, 2 * kMiB, &why)) << why;
        ASSERT_TRUE(tgt_->add_account(secure_, kChap.user, kChap.secret, false, &why)) << why;
        ASSERT_TRUE(tgt_->add_account(TgtTarget::kDiscovery, kChap.user, kChap.secret, false, &why)) << why;
        ASSERT_NE(0, tgt_->add_portal(&why)) << why;

        // The function knows no target; it can reach both portals, which
        // the library knows by addresses of its own (it takes no loopback
        // address for a portal), the second by a port of its own too.
        for (int port : tgt_->ports())
            ASSERT_NE(kSecondDescribedPort, port);
        json m = json::parse(machine(kTargetName, nullptr, json::array(), false));
        json &init = m["adapters"][0]["functions"][0]["initiator"];
        init["targets"] = json::array();
        for (size_t i = 0; i < tgt_->ports().size(); ++i)
            init["sendtargets_portals"].push_back({{"ip", "10.0.0." + std::to_string(i + 1)},
                                                   {"port", described_port(i)},
                                                   {"real", {{"address", "127.0.0.1"}, {"port", tgt_->ports()[i]}}}});
        ASSERT_NO_FATAL_FAILURE(start_library(m.dump(), 0));
        for (size_t i = 0; i < tgt_->ports().size(); ++i) {
            MAL_PortalEntry e;
            std::memset(&e, 0, sizeof e);
            const uint8_t address[4] = {10, 0, 0, static_cast<uint8_t>(i + 1)};
            std::memcpy(e.IPAddress, address, sizeof address);
            e.PortNumber = described_port(i);
            ASSERT_EQ(RM_STATUS_OK, MAL_AddSendTargetPortal(lhba_, &e)) << e.PortNumber;
        }
        ASSERT_NO_FATAL_FAILURE(find_portals());
    }

    // The two send-target portals as the library shows them now.
    void find_portals()
    {
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateSendTargetPortals(lhba_, &count, tags));
        ASSERT_EQ(2, count);
        for (int i = 0; i < count; ++i) {
            MAL_SendTargetPortalProperties p;
            std::memset(&p, 0, sizeof p);
            ASSERT_EQ(RM_STATUS_OK, MAL_GetGroup_SendTargetPortal(static_cast<node_tag_t>(tags[i]), &p));
            stp_[p.PortNumber == described_port(0) ? 0 : 1] = static_cast<node_tag_t>(tags[i]);
        }
        ASSERT_NE(stp_[0], stp_[1]);
    }

    // The port the library knows the i-th tgtd portal by.
    int described_port(size_t i) const { return i == 1 ? kSecondDescribedPort : tgt_->ports()[i]; }

    void unsaved_then_repeated(bool new_start);

    RM_STATUS set_chap(node_tag_t stp_or_target, bool target, const std::string &secret,
                       const char *method = "One-Way CHAP")
    {
        MAL_AuthenticationProperties a;
        std::memset(&a, 0, sizeof a);
        std::snprintf(a.AuthenticationMethod, sizeof a.AuthenticationMethod, "%s", method);
        std::snprintf(a.TargetCHAPName, sizeof a.TargetCHAPName, "%s", kChap.user.c_str());
        std::snprintf(a.TargetSecret, sizeof a.TargetSecret, "%s", secret.c_str());
        return target ? MAL_SetTargetAuthOptions(stp_or_target, &a) : MAL_SetSendTargetPortalAuthOptions(stp_or_target, &a);
    }

    // DiscoverTargets of a send-target portal, for one target when `name`.
    int32_t discover(node_tag_t stp, const std::string &name)
    {
        node_tag_t action = -1;
        EXPECT_EQ(RM_STATUS_OK, MAL_get_node_tag(stp, "DiscoverTargets", &action, MAL_NODE_ACTION));
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0xFF, sizeof params);
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", name.c_str());
        node_tag_t tags[VEXO_MAX_NEW_TAGS];
        return VEXO_do_action(stp, action, params, tags);
    }

    // Every Target the library shows in its order, with its portals in
    // theirs ("10.0.0.1:3260,1").
    std::vector<std::pair<std::string, std::vector<std::string>>> listed_targets()
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        EXPECT_EQ(RM_STATUS_OK, MAL_EnumerateTargets(lhba_, &count, tags));
        for (int i = 0; i < count; ++i) {
            const node_tag_t t = static_cast<node_tag_t>(tags[i]);
            out.emplace_back(property(t, "TargetISCSIName"), std::vector<std::string>());
            std::vector<std::string> &portals = out.back().second;
            uint32_t ptags[MAL_MAX_TAGS];
            int pcount = MAL_MAX_TAGS;
            EXPECT_EQ(RM_STATUS_OK, MAL_EnumerateTargetSubGroup(t, MAL_TARGET_PORTAL, &pcount, ptags));
            for (int j = 0; j < pcount; ++j) {
                MAL_TargetPortalProperties p;
                std::memset(&p, 0, sizeof p);
                EXPECT_EQ(RM_STATUS_OK, MAL_GetGroup_TargetPortal(static_cast<node_tag_t>(ptags[j]), &p));
                char text[64];
                const uint8_t *ip = p.TargetIPAddress.ipv4;
                std::snprintf(text, sizeof text, "%u.%u.%u.%u:%d,%d", ip[0], ip[1], ip[2], ip[3], p.TargetPortNumber,
                              p.PortalGroupTag);
                portals.push_back(text);
            }
        }
        return out;
    }
    std::map<std::string, std::set<std::string>> product_targets()
    {
        std::map<std::string, std::set<std::string>> out;
        for (const auto &t : listed_targets())
            out[t.first].insert(t.second.begin(), t.second.end());
        return out;
    }

    // A tgtd portal as the description has the library know it:
    // "127.0.0.1:PORT,1" of the i-th tgtd portal is
    // "10.0.0.<i+1>:<described_port(i)>,1".
    std::string described(const std::string &tool_portal)
    {
        for (size_t i = 0; i < tgt_->ports().size(); ++i) {
            const std::string real = "127.0.0.1:" + std::to_string(tgt_->ports()[i]) + ",";
            if (tool_portal.compare(0, real.size(), real) == 0)
                return "10.0.0." + std::to_string(i + 1) + ":" + std::to_string(described_port(i)) +
                       tool_portal.substr(real.size() - 1);
        }
        return tool_portal;
    }

    // A further SendTargets portal, 10.0.0.<n> (10.0.0.3 for the first),
    // standing for a portal at 127.0.0.1:`port`, a scripted one or none:
    // made in the description and added through the library; its group.
    node_tag_t add_real_portal(int port)
    {
        std::string why;
        hlvdsim::Machine state;
        EXPECT_TRUE(hlvdsim::load_machine(host_->root(), state, &why)) << why;
        json &portals = state.doc["adapters"][0]["functions"][0]["initiator"]["sendtargets_portals"];
        const uint8_t last = static_cast<uint8_t>(portals.size() + 1);
        portals.push_back({{"ip", "10.0.0." + std::to_string(last)},
                           {"port", port},
                           {"real", {{"address", "127.0.0.1"}, {"port", port}}}});
        EXPECT_TRUE(hlvdsim::save_machine(host_->root(), state, &why)) << why;
        MAL_PortalEntry e;
        std::memset(&e, 0, sizeof e);
        const uint8_t address[4] = {10, 0, 0, last};
        std::memcpy(e.IPAddress, address, sizeof address);
        e.PortNumber = port;
        EXPECT_EQ(RM_STATUS_OK, MAL_AddSendTargetPortal(lhba_, &e));
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        EXPECT_EQ(RM_STATUS_OK, MAL_EnumerateSendTargetPortals(lhba_, &count, tags));
        for (int i = 0; i < count; ++i) {
            MAL_SendTargetPortalProperties p;
            std::memset(&p, 0, sizeof p);
            if (MAL_GetGroup_SendTargetPortal(static_cast<node_tag_t>(tags[i]), &p) == RM_STATUS_OK &&
                p.PortNumber == port)
                return static_cast<node_tag_t>(tags[i]);
        }
        ADD_FAILURE() << "no SendTargetPortal for port " << port;
        return -1;
    }

    // A Login of `name`, at `address` and `port` when given, reaches it at
    // tgtd's `tgtd_port` (and no other portal), where the library then shows
    // its LUNs as the tools report them; the session is logged out again.
    void expect_login_reaches(const std::string &name, const std::string &address, int port, int tid,
                              int tgtd_port)
    {
        target_ = target_named(name);
        ASSERT_NE(-1, target_);
        ASSERT_EQ(RM_STATUS_OK, login_of(name, address, port));
        std::vector<node_tag_t> sessions = members(MAL_TARGET_SESSION);
        ASSERT_EQ(1u, sessions.size());
        EXPECT_EQ("Open", property(sessions[0], "SessionStatus"));
        std::vector<std::string> names;
        std::string why;
        ASSERT_TRUE(tgt_->session_initiators(tid, &names, &why)) << why;
        EXPECT_EQ(std::vector<std::string>{kInitiator}, names);
        for (int p : tgt_->ports())
            EXPECT_EQ(p == tgtd_port, connected_to(p)) << p;
        std::vector<ToolLun> luns;
        ASSERT_TRUE(realtarget::tool_luns(*tgt_, &luns, &why, kChap, name)) << why;
        expect_same_luns(product_luns(), luns);
        ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogout(target_, sessions[0]));
    }

    // Whether this process holds a connection to tgtd's `port`.
    bool connected_to(int port)
    {
        std::vector<unsigned long> connections;
        std::string why;
        EXPECT_TRUE(realtarget::tcp_connections_to(port, &connections, &why)) << why;
        for (unsigned long inode : realtarget::sockets_of(getpid()))
            if (std::count(connections.begin(), connections.end(), inode))
                return true;
        return false;
    }

    int secure_ = -1, third_ = -1;
    node_tag_t stp_[2] = {-1, -1};
};

// DiscoverTargets builds the targets and portals libiscsi's discovery finds,
// in the order tgtd answers them (by tid), each portal with its tag and as
// the description knows it (by the address and port of the SendTargets
// portal that stands for it, the second one's port not tgtd's), and logs
// out; a login of a found target, with its CHAP, reaches that target at
// tgtd at the first portal listed, or at the described portal it names,
// and the library then shows its LUNs as the tools report them.
TEST_F(RealDiscovery, FindsWhatTheToolsFindAndALoginReachesIt)
{
    for (node_tag_t stp : stp_)
        ASSERT_EQ(RM_STATUS_OK, set_chap(stp, false, kChap.secret));
    // The second portal first: the first target's first portal is then the
    // second portal, where its login without an address goes.
    ASSERT_EQ(0, discover(stp_[1], kTargetName));
    ASSERT_EQ(RM_STATUS_OK, MAL_DiscoverTargets(stp_[0]));
    EXPECT_TRUE(initiator().value("discovery_sessions", json::array()).empty());
    for (int port : tgt_->ports())
        EXPECT_FALSE(connected_to(port)) << "a discovery session still stands at " << port;

    std::map<std::string, std::set<std::string>> tools;
    std::string why;
    for (size_t i = 0; i < tgt_->ports().size(); ++i) {
        std::vector<realtarget::ToolTarget> found;
        ASSERT_TRUE(realtarget::tool_discovery(tgt_->ports()[i], &found, &why, kChap)) << why;
        for (const realtarget::ToolTarget &t : found)
            if (i == 0 || t.name == kTargetName)
                for (const std::string &p : t.portals)
                    tools[t.name].insert(described(p));
    }
    ASSERT_EQ(3u, tools.size());
    ASSERT_EQ(2u, tools[kTargetName].size());
    EXPECT_EQ(tools, product_targets());
    std::vector<std::string> order;
    for (const auto &t : listed_targets())
        order.push_back(t.first);
    EXPECT_EQ((std::vector<std::string>{kTargetName, kSecure, kThird}), order);

    const int first = tgt_->ports()[0], second = tgt_->ports()[1];
    ASSERT_EQ(RM_STATUS_OK, set_chap(target_named(kSecure), true, kChap.secret));
    // The found targets carry the portal's CHAP, which the firmware offers
    // alone: the targets that asked for none ask for it now.
    for (int tid : {TgtTarget::kFirstTid, third_})
        ASSERT_TRUE(tgt_->add_account(tid, kChap.user, kChap.secret, false, &why)) << why;
    const struct {
        std::string name, address;
        int port, tid, at;
    } logins[] = {{kTargetName, "", -1, TgtTarget::kFirstTid, second},
                  {kTargetName, "10.0.0.2", kSecondDescribedPort, TgtTarget::kFirstTid, second},
                  {kTargetName, "10.0.0.1", first, TgtTarget::kFirstTid, first},
                  {kSecure, "", -1, secure_, first},
                  {kThird, "", -1, third_, first}};
    for (const auto &l : logins) {
        SCOPED_TRACE(l.name + " at " + (l.address.empty() ? "its first portal" : l.address));
        ASSERT_NO_FATAL_FAILURE(expect_login_reaches(l.name, l.address, l.port, l.tid, l.at));
    }
}

// A SendTargets answer keeps its order: the targets, and each target's
// portals, as the portal answered them (tgtd names one portal a target, so
// a scripted portal answers here), a portal the description stands for by
// its described address and port, one at another address as answered even
// with a port that a described portal stands for; a Login without an
// address goes to the first portal listed, at tgtd.
TEST_F(RealDiscovery, AnswerKeepsItsOrderAndTheDescribedPortals)
{
    const std::string first = "127.0.0.1:" + std::to_string(tgt_->ports()[0]),
                      second = "127.0.0.1:" + std::to_string(tgt_->ports()[1]);
    const std::string elsewhere = "192.0.2.10:" + std::to_string(tgt_->ports()[1]) + ",4";
    ScriptedPortal scripted({"TargetName=" + kThird, "TargetAddress=" + second + ",2", "TargetAddress=" + first + ",1",
                             "TargetAddress=" + elsewhere, "TargetName=" + std::string(kTargetName),
                             "TargetAddress=" + second + ",2", "TargetAddress=" + first + ",1",
                             "TargetAddress=192.0.2.9:3260,3"});
    std::string why;
    ASSERT_TRUE(scripted.start(&why)) << why;
    const node_tag_t stp = add_real_portal(scripted.port());
    ASSERT_NE(-1, stp);
    ASSERT_EQ(RM_STATUS_OK, MAL_DiscoverTargets(stp));

    const std::string one = "10.0.0.1:" + std::to_string(tgt_->ports()[0]) + ",1",
                      two = "10.0.0.2:" + std::to_string(kSecondDescribedPort) + ",2";
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {kThird, {two, one, elsewhere}}, {kTargetName, {two, one, "192.0.2.9:3260,3"}}};
    EXPECT_EQ(expected, listed_targets());
    ASSERT_NO_FATAL_FAILURE(expect_login_reaches(kTargetName, "", -1, TgtTarget::kFirstTid, tgt_->ports()[1]));
    ASSERT_NO_FATAL_FAILURE(expect_login_reaches(kThird, "", -1, third_, tgt_->ports()[1]));
}

// A SendTargets exchange that breaks fails DiscoverTargets, and the portal
// keeps why after the discovery session's logout: a portal that closed the
// connection, which libiscsi reports without a text, is said to have.
TEST_F(RealDiscovery, BrokenSendTargetsKeepsItsReason)
{
    ScriptedPortal scripted({});
    std::string why;
    ASSERT_TRUE(scripted.start(&why)) << why;
    const node_tag_t stp = add_real_portal(scripted.port());
    ASSERT_NE(-1, stp);
    EXPECT_NE(RM_STATUS_OK, MAL_DiscoverTargets(stp));
    EXPECT_TRUE(product_targets().empty());
    const json init = initiator();
    EXPECT_TRUE(init.value("discovery_sessions", json::array()).empty());
    ASSERT_EQ(3u, init["sendtargets_portals"].size());
    const std::string error = init["sendtargets_portals"][2].value("real_error", "");
    EXPECT_EQ("SendTargets at 127.0.0.1:" + std::to_string(scripted.port()) +
                  " failed: the portal closed the connection",
              error);
    EXPECT_FALSE(connected_to(scripted.port()));
}

// A discovery login that the portal refuses (a wrong CHAP secret, or CHAP
// at a portal that asks for none, which the firmware offers alone) is the
// firmware's login failure, as a target login's refusal is: nothing is
// found and no discovery session stays. Without CHAP the portal that asks
// for none answers.
TEST_F(RealDiscovery, RefusedDiscoveryLoginIsALoginFailure)
{
    const std::string kOpen = "iqn.2026-12.test.hlvd:open";
    TgtTarget open(kOpen);
    std::string why;
    ASSERT_TRUE(open.start(&why)) << why;
    const node_tag_t open_stp = add_real_portal(open.port());
    ASSERT_NE(-1, open_stp);
    const struct {
        node_tag_t stp;
        size_t index; // in the description's sendtargets_portals
        int port;
        const char *secret;
        std::string refusal; // in the portal's "real_error"
    } cases[] = {
        {stp_[0], 0, tgt_->ports()[0], "wrongsecret1", "Authentication failure"},
        {open_stp, 2, open.port(), kChap.secret.c_str(),
         "discovery login at 127.0.0.1:" + std::to_string(open.port()) +
             ": the portal answered AuthMethod=None to CHAP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        ASSERT_EQ(RM_STATUS_OK, set_chap(c.stp, false, c.secret));
        hlvdsim::log_clear(host_->root());
        EXPECT_NE(RM_STATUS_OK, MAL_DiscoverTargets(c.stp));
        std::string text;
        EXPECT_EQ(25, static_cast<int>(last_status(&text))) << text;
        const std::vector<std::string> road = login_road();
        ASSERT_FALSE(road.empty());
        for (const std::string &step : road)
            EXPECT_EQ("login 2/44", step);
        EXPECT_TRUE(product_targets().empty());
        const json init = initiator();
        EXPECT_TRUE(init.value("discovery_sessions", json::array()).empty());
        EXPECT_TRUE(init.value("targets", json::array()).empty());
        const std::string error = init["sendtargets_portals"][c.index].value("real_error", "");
        EXPECT_NE(std::string::npos, error.find(c.refusal)) << error;
        EXPECT_FALSE(connected_to(c.port));
    }

    ASSERT_EQ(RM_STATUS_OK, set_chap(open_stp, false, "", "None"));
    ASSERT_EQ(RM_STATUS_OK, MAL_DiscoverTargets(open_stp));
    const std::vector<std::pair<std::string, std::vector<std::string>>> found = {
        {kOpen, {"10.0.0.3:" + std::to_string(open.port()) + ",1"}}};
    EXPECT_EQ(found, listed_targets());
    EXPECT_FALSE(connected_to(open.port()));
}

// A discovery connection that the portal refuses (nothing listens on its
// port) or closes at the login request fails DiscoverTargets as a login
// that cannot reach the portal, or whose connection failed, and the
// portal's reason says so of this connection in plain words, as a closed
// SendTargets exchange's does.
TEST_F(RealDiscovery, RefusedOrClosedDiscoveryConnectionIsSaidSo)
{
    // A port held without a listener: a connection to it is refused.
    int refusing = 0;
    const int held = loopback_socket(&refusing);
    ASSERT_LE(0, held);
    ScriptedPortal closing({}, true);
    std::string why;
    ASSERT_TRUE(closing.start(&why)) << why;

    const struct {
        int port;
        int status;
        std::string error;
    } kCases[] = {
        {refusing, 32, "cannot reach 127.0.0.1:" + std::to_string(refusing) + ": the portal refused the connection"},
        {closing.port(), 23,
         "discovery login at 127.0.0.1:" + std::to_string(closing.port()) +
             ": the connection failed: the portal closed the connection"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.port);
        const node_tag_t stp = add_real_portal(c.port);
        ASSERT_NE(-1, stp);
        EXPECT_NE(RM_STATUS_OK, MAL_DiscoverTargets(stp));
        std::string text;
        EXPECT_EQ(c.status, static_cast<int>(last_status(&text))) << text;
        EXPECT_TRUE(product_targets().empty());
        const json init = initiator();
        EXPECT_TRUE(init.value("discovery_sessions", json::array()).empty());
        EXPECT_EQ(c.error, init["sendtargets_portals"].back().value("real_error", ""));
    }
    close(held);
}

// A discovery at a real portal whose found targets cannot all be saved
// (the saved targets file refuses its second line) fails with the file's
// status and keeps only the target it saved, as the tree and the file
// show it; its repeat saves the others as a first discovery does, each a
// Discovered target with the portal's CHAP, although the firmware already
// knows them from the failed exchange. With a new start of the library
// between the two, the start leaves the targets the firmware learnt to the
// repeat instead of saving them as static ones.
void RealDiscovery::unsaved_then_repeated(bool new_start)
{
    ASSERT_EQ(RM_STATUS_OK, set_chap(stp_[0], false, kChap.secret));
    const std::string saved = host_->path("/etc/config/TAQ/vexo/savetgt.txt");
    {
        hlvdtest::OpenFault fault(saved, 2, EIO, true);
        EXPECT_NE(0, discover(stp_[0], ""));
        EXPECT_TRUE(fault.fired());
    }
    std::string text;
    EXPECT_EQ(VEXO_STATUS_FAILURE, last_status(&text));
    EXPECT_EQ(std::string("/etc/config/TAQ/vexo/savetgt.txt: ") + std::strerror(EIO), text);
    EXPECT_EQ(3u, initiator()["targets"].size()) << "the firmware keeps what the portal answered";
    const auto lines = [&]() {
        std::vector<std::string> out;
        std::istringstream in(hlvdtest::read_file(saved));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    };
    const auto expect_saved = [&](const std::vector<std::string> &names) {
        const std::vector<std::string> kept = lines();
        ASSERT_EQ(names.size(), kept.size());
        std::vector<std::string> listed;
        for (const auto &t : listed_targets())
            listed.push_back(t.first);
        EXPECT_EQ(names, listed);
        const std::string portal = "10.0.0.1," + std::to_string(tgt_->ports()[0]) + ",,";
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(0u, kept[i].find("Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0," + names[i] + "," + portal))
                << kept[i];
            EXPECT_NE(std::string::npos, kept[i].find(",One-Way CHAP,,," + kChap.user + "," + kChap.secret +
                                                      ",Discovered,"))
                << kept[i];
            EXPECT_EQ("Discovered", property(target_named(names[i]), "TargetType"));
        }
    };
    ASSERT_NO_FATAL_FAILURE(expect_saved({kTargetName}));

    if (new_start) {
        exit_library();
        ASSERT_NO_FATAL_FAILURE(open_library(1));
        ASSERT_NO_FATAL_FAILURE(expect_saved({kTargetName}));
        ASSERT_NO_FATAL_FAILURE(find_portals());
    }
    ASSERT_EQ(0, discover(stp_[0], ""));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, last_status());
    ASSERT_NO_FATAL_FAILURE(expect_saved({kTargetName, kSecure, kThird}));
    if (new_start) {
        exit_library();
        ASSERT_NO_FATAL_FAILURE(open_library(3));
        ASSERT_NO_FATAL_FAILURE(expect_saved({kTargetName, kSecure, kThird}));
    }
}

TEST_F(RealDiscovery, UnsavedFoundTargetsAreSavedByTheRepeat)
{
    unsaved_then_repeated(false);
}

TEST_F(RealDiscovery, UnsavedFoundTargetsAreSavedByTheRepeatAfterANewStart)
{
    unsaved_then_repeated(true);
}

// A test's tgtd answers only on a portal that is its own: a port that
// another process listens on (a foreign socket, another test's tgtd with
// the same target name) is given up for another one, and when no port
// tried is free the start fails and says why.
TEST(TgtTarget, RefusesAForeignListenerOnItsPort)
{
    const std::string skip = realtarget::skip_reason();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // A listening socket of this process.
    int socket_port = 0;
    const int foreign = loopback_socket(&socket_port);
    ASSERT_LE(0, foreign);
    ASSERT_EQ(0, listen(foreign, 4));
    TgtTarget other(kTargetName);
    std::string why;
    ASSERT_TRUE(other.start(&why)) << why;

    const struct {
        const char *what;
        std::vector<int> ports;
        bool starts;
    } cases[] = {
        {"a socket", {socket_port}, true},
        {"another tgtd", {other.port()}, true},
        {"every port tried", {socket_port, other.port(), socket_port}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TgtTarget t(kTargetName);
        t.try_ports_first(c.ports);
        why.clear();
        ASSERT_EQ(c.starts, t.start(&why)) << why;
        if (!c.starts) {
            EXPECT_NE(std::string::npos, why.find("is not its own")) << why;
            continue;
        }
        EXPECT_EQ(std::count(c.ports.begin(), c.ports.end(), t.port()), 0) << t.port();
        std::vector<unsigned long> listeners;
        ASSERT_TRUE(realtarget::tcp_listeners(t.port(), &listeners, &why)) << why;
        const std::vector<unsigned long> own = realtarget::sockets_of(t.pid());
        for (unsigned long inode : listeners)
            EXPECT_EQ(1, std::count(own.begin(), own.end(), inode));
        // The tools meet this test's target: the LUN only it has.
        ASSERT_TRUE(t.add_lun(1, 8 * kMiB, &why)) << why;
        std::vector<ToolLun> luns;
        ASSERT_TRUE(realtarget::tool_luns(t, &luns, &why)) << why;
        EXPECT_EQ(2u, luns.size());
    }
    close(foreign);
}

// The simulated host's folder, which holds the sessions' CHAP secrets, goes
// however its test ends: returned, killed at any moment of the host's
// making or after it (alone or with its process group), interrupted or
// terminated.
TEST(SimHost, KeptFolderGoesHoweverTheTestEnds)
{
    const std::string tmp = hlvdtest::make_temp_dir("hlvdkeep");
    const std::string description = machine(kTargetName, nullptr);
    const struct {
        const char *how;
        int signal;   // 0: the test returns
        int delay_us; // after the start; -1: once the host is made
    } ends[] = {{"returns", 0, -1},           {"killed at once", SIGKILL, 0}, {"killed at 1 ms", SIGKILL, 1000},
                {"killed at 2 ms", SIGKILL, 2000}, {"killed at 4 ms", SIGKILL, 4000}, {"killed at 8 ms", SIGKILL, 8000},
                {"killed at 16 ms", SIGKILL, 16000}, {"killed when made", SIGKILL, -1}, {"interrupted", SIGINT, -1},
                {"terminated", SIGTERM, -1}};
    for (const auto &e : ends) {
        SCOPED_TRACE(e.how);
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        const pid_t test = fork();
        ASSERT_LE(0, test);
        if (test == 0) {
            setpgid(0, 0);
            close(ready[0]);
            setenv("TMPDIR", tmp.c_str(), 1);
            {
                hlvdtest::SimHost host(description, hlvdtest::SimHost::Cleanup::keeper);
                if (write(ready[1], "1", 1) != 1)
                    _exit(1);
                if (e.signal)
                    pause();
            }
            _exit(0);
        }
        setpgid(test, test);
        close(ready[1]);
        if (e.delay_us >= 0) {
            usleep(static_cast<useconds_t>(e.delay_us));
        } else {
            char b;
            ASSERT_EQ(1, read(ready[0], &b, 1)) << "the host was not made";
        }
        close(ready[0]);
        if (e.signal)
            kill(-test, e.signal);
        int status = 0;
        ASSERT_EQ(test, waitpid(test, &status, 0));
        if (e.signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> left;
        do {
            left.clear();
            if (DIR *d = opendir(tmp.c_str())) {
                while (dirent *f = readdir(d))
                    if (std::strcmp(f->d_name, ".") != 0 && std::strcmp(f->d_name, "..") != 0)
                        left.push_back(f->d_name);
                closedir(d);
            }
            if (!left.empty())
                usleep(10000);
        } while (!left.empty() && seconds_since(start) < 5);
        for (const std::string &f : left)
            ADD_FAILURE() << f << " outlived the test";
        if (!left.empty()) {
            hlvdtest::remove_tree(tmp);
            mkdir(tmp.c_str(), 0700);
        }
    }
    hlvdtest::remove_tree(tmp);
}

// The tgtd a test starts ends with the test, however the test ends, and
// what it made goes with it; its control port is in tgtd's range whatever
// the test's process id.
TEST(TgtTarget, EndsWithItsTestHoweverItEnds)
{
    const std::string skip = realtarget::skip_reason();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    const struct {
        const char *how;
        int signal; // the test process's end; 0 a normal one
    } ends[] = {{"returns", 0}, {"crashes", SIGABRT}, {"is killed", SIGKILL}};
    for (const auto &e : ends) {
        SCOPED_TRACE(e.how);
        int report[2];
        ASSERT_EQ(0, pipe(report));
        const pid_t test = fork();
        ASSERT_LE(0, test);
        if (test == 0) {
            close(report[0]);
            {
                TgtTarget t(kTargetName);
                std::string why;
                char line[512] = "";
                if (t.start(&why))
                    std::snprintf(line, sizeof line, "%d %d %s\n", static_cast<int>(t.pid()), t.control(),
                                  t.scratch().c_str());
                if (write(report[1], line, std::strlen(line)) < 0 || !line[0])
                    _exit(1);
                if (e.signal) {
                    signal(e.signal, SIG_DFL);
                    raise(e.signal);
                }
            }
            _exit(0);
        }
        close(report[1]);
        char line[512] = "";
        ssize_t n = read(report[0], line, sizeof line - 1);
        close(report[0]);
        int status = 0;
        ASSERT_EQ(test, waitpid(test, &status, 0));
        ASSERT_GT(n, 0) << "tgtd did not start";
        int pid = 0, control = 0;
        char scratch[400] = "";
        ASSERT_EQ(3, std::sscanf(line, "%d %d %399s", &pid, &control, scratch)) << line;
        EXPECT_TRUE(control >= 1 && control <= 32767) << control;
        if (e.signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.signal) << status;
        }
        const auto start = std::chrono::steady_clock::now();
        bool gone = false;
        while (!gone && seconds_since(start) < 5) {
            gone = kill(pid, 0) != 0 && !hlvdtest::file_exists(scratch);
            for (const std::string &f : realtarget::tgtd_socket_files(control))
                gone = gone && !hlvdtest::file_exists(f);
            if (!gone)
                usleep(20000);
        }
        EXPECT_TRUE(gone) << "tgtd " << pid << ", its socket files or " << scratch << " outlived the test";
    }
}

// The processes running `program` with `argument` among its arguments, but
// those that have ended (a zombie no one reaped yet).
std::vector<pid_t> running(const std::string &program, const std::string &argument)
{
    std::vector<pid_t> out;
    DIR *d = opendir("/proc");
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0)
            continue;
        std::string cmdline, stat;
        try {
            cmdline = hlvdtest::read_file("/proc/" + std::to_string(pid) + "/cmdline");
            stat = hlvdtest::read_file("/proc/" + std::to_string(pid) + "/stat");
        } catch (const std::exception &) {
            continue;
        }
        std::vector<std::string> args;
        for (size_t at = 0; at < cmdline.size();) {
            const size_t end = cmdline.find('\0', at);
            args.push_back(cmdline.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? cmdline.size() : end + 1;
        }
        const size_t state = stat.rfind(") ");
        if (args.empty() || args[0].find(program) == std::string::npos ||
            std::find(args.begin(), args.end(), argument) == args.end() ||
            (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0))
            continue;
        out.push_back(pid);
    }
    closedir(d);
    return out;
}

// A libiscsi tool a test runs ends with the test, killed alone or with its
// process group while the tool waits on its target; and a tool that hangs
// fails its run at the run's bound. The target here takes connections and
// never answers, and outlives the test, as a tool caught mid-command by the
// end of its tgtd spins on.
TEST(TgtTarget, ToolsEndWithTheirTest)
{
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_LE(0, silent);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a));
    ASSERT_EQ(0, listen(silent, 8));
    ASSERT_EQ(0, getsockname(silent, reinterpret_cast<sockaddr *>(&a), &len));
    const std::string url = "iscsi://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/" + kTargetName + "/0";

    const auto start = std::chrono::steady_clock::now();
    const realtarget::Run r = realtarget::run({"iscsi-inq", url}, 1);
    EXPECT_LT(seconds_since(start), 1 + kBoundSeconds);
    EXPECT_EQ(-1, r.status);
    EXPECT_NE(std::string::npos, r.output.find("did not exit by itself within 1 s")) << r.output;
    EXPECT_TRUE(running("iscsi-inq", url).empty());

    const struct {
        const char *how;
        bool group;
    } kills[] = {{"killed alone", false}, {"killed with its process group", true}};
    for (const auto &k : kills) {
        SCOPED_TRACE(k.how);
        const pid_t test = fork();
        ASSERT_LE(0, test);
        if (test == 0) {
            setpgid(0, 0);
            close(silent);
            realtarget::run({"iscsi-inq", url}, 120);
            _exit(0);
        }
        setpgid(test, test);
        std::vector<pid_t> tools;
        const auto started = std::chrono::steady_clock::now();
        while (tools.empty() && seconds_since(started) < 5) {
            usleep(10000);
            tools = running("iscsi-inq", url);
        }
        kill(k.group ? -test : test, SIGKILL);
        int status = 0;
        ASSERT_EQ(test, waitpid(test, &status, 0));
        ASSERT_EQ(1u, tools.size()) << "iscsi-inq did not start";
        const auto killed = std::chrono::steady_clock::now();
        std::vector<pid_t> left = tools;
        while (!left.empty() && seconds_since(killed) < 5) {
            usleep(20000);
            left = running("iscsi-inq", url);
        }
        EXPECT_TRUE(left.empty()) << "iscsi-inq " << tools[0] << " outlived its test";
        for (pid_t pid : left)
            kill(pid, SIGKILL);
    }
    close(silent);
}

} // namespace real_target_test
} // namespace
