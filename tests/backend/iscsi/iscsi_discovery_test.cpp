// SendTargets and iSNS discovery: the parsed answer is firmware bytes and is
// taken only as far as the buffer holds whole entries; the send-target
// portal, discovery and iSNS actions through the management API.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_discovery.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace iscsi_discovery_test {

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An entry with `addrs` address entries (the room of one when 0), its name
// filling the whole field when `full_name`.
void add_entry(std::vector<uint8_t> &b, uint32_t addrs, bool full_name = false)
{
    // The entry starts where the buffer ends, so entries sit one after another behind the 4-byte
    // count that the tests put at offset 0.
    size_t at = b.size();
    // An entry is a 4-byte address count, a 224-byte name field and 32 bytes per address. It keeps
    // one address slot even when the count is 0, so two addresses take 228 + 64 = 292 bytes and
    // zero addresses take 260.
    b.resize(at + 228 + 32 * (addrs ? addrs : 1), 0);
    put32(b, at, addrs);
    // The 224 'a' characters leave no zero byte inside the name field; the short name is followed
    // by the zeros that the resize put there.
    std::string name = full_name ? std::string(224, 'a') : "iqn.2001-04.com.example:disk";
    std::memcpy(&b[at + 4], name.data(), name.size());
}

// One row of the bounding table: claimed is the count written at offset 0, entries holds the
// address count of each entry added behind it, and kept is the count expected both as the return
// value and as the count left in the buffer.
struct BoundCase {
    const char *what;
    uint32_t claimed;
    std::vector<uint32_t> entries; // address counts of the entries present
    size_t cut;                    // bytes taken off the end
    uint32_t kept;
};

TEST(SendTargetsAnswer, KeepsOnlyWholeEntriesWithinTheBuffer)
{
    // Worked "last entry cut": 4 + 260 + 324 = 588 bytes, 587 after the cut, so the second entry
    // is incomplete and only one is kept. "empty entry cut" shows that an entry claiming no
    // address still needs its one slot of room.
    const BoundCase cases[] = {
        {"all present", 3, {1, 2, 0}, 0, 3},
        {"count past the entries", 500, {1, 1}, 0, 2},
        {"count below the entries", 1, {1, 1}, 0, 1},
        {"last entry cut", 2, {1, 3}, 1, 1},
        {"empty entry cut", 2, {1, 0}, 1, 1},
        {"zero count", 0, {1}, 0, 0},
    };
    for (const BoundCase &c : cases) {
        std::vector<uint8_t> b;
        put32(b, 0, c.claimed);
        for (uint32_t a : c.entries)
            add_entry(b, a);
        b.resize(b.size() - c.cut);
        EXPECT_EQ(c.kept, vexo_bound_sendtargets_answer(b.data(), b.size())) << c.what;
        // The bounded count is also written back over the claimed one, so a later reader of the
        // buffer sees only whole entries.
        EXPECT_EQ(c.kept, backendtest::le32_of(b, 0)) << c.what;
    }
}

TEST(SendTargetsAnswer, RefusesAnAddressCountLargerThanTheBufferAndEndsNames)
{
    std::vector<uint8_t> b;
    put32(b, 0, 2);
    add_entry(b, 1, true);
    add_entry(b, 1);
    // 4 + 260 is where the second entry begins: the 4-byte count plus the first entry with one
    // address slot (228 + 32).
    put32(b, 4 + 260, 0xFFFFFFFFu); // second entry claims more addresses than exist
    EXPECT_EQ(1u, vexo_bound_sendtargets_answer(b.data(), b.size()));
    // The first entry's name field starts at offset 8, so offset 8 + 223 is its last byte; the
    // bounding is expected to put a zero there so the name ends inside its field.
    EXPECT_EQ(0, b[4 + 4 + 223]) << "a name filling its field ends inside it";

    // Three bytes cannot hold the 4-byte count, so nothing is kept whatever they claim; a null
    // buffer is expected to give 0 as well.
    uint8_t tiny[3] = {5, 0, 0};
    EXPECT_EQ(0u, vexo_bound_sendtargets_answer(tiny, sizeof tiny));
    EXPECT_EQ(0u, vexo_bound_sendtargets_answer(nullptr, 64));
}

using namespace backendtest;
using json = nlohmann::json;

const char kInitiator[] = "iqn.1998-01.com.example:host";
// The file of saved send-target portals: one comma-separated line per portal holding its address,
// port and MAC, as the portal tests read it back.
const char kSavestp[] = "/etc/config/TAQ/vexo/savestp.txt";

// Builds a target with `portals` portals on ip, the ports counting up from 3260 and the tags from
// 1.
json target(const std::string &name, const char *ip, int portals = 1)
{
    json t = {{"name", name}, {"portals", json::array()}};
    for (int i = 0; i < portals; ++i)
        t["portals"].push_back({{"ip", ip}, {"port", 3260 + i}, {"tag", i + 1}});
    return t;
}

// Per function: portal 10.0.0.1 reports the disk and the tape, 10.0.0.2 a
// third target, 10.0.0.3 is down, and 10.0.0.4 reports 200 targets of three
// portals each, more than one answer holds. Two iSNS servers are known.
json iscsi_function(int bus, const char *device, const char *mac, bool trelmont)
{
    json many = json::array();
    for (int i = 0; i < 200; ++i)
        many.push_back(target("iqn.2001-04.com.example:many" + std::to_string(i), "10.0.0.4", 3));
    json f = {{"bus", bus}, {"function", 2}, {"kind", "iscsi"}, {"vendor", "0x19A2"}, {"device_id", device},
              {"port", 0}, {"mac", mac}};
    // Only the Trelmont function gets send-queue counts; their sum, 150 + 50 = 200, is the total
    // that the continued request is expected to reach.
    if (trelmont)
        f["sq_count"] = json::array({150, 50});
    f["initiator"] = {
        {"name", kInitiator},
        {"sendtargets_portals",
         json::array({{{"ip", "10.0.0.1"}, {"port", 3260},
                       {"targets", json::array({target("iqn.2001-04.com.example:disk", "10.0.0.1"),
                                                target("iqn.2001-04.com.example:tape", "10.0.0.1")})}},
                      {{"ip", "10.0.0.2"}, {"port", 3260},
                       {"targets", json::array({target("iqn.2001-04.com.example:third", "10.0.0.2")})}},
                      {{"ip", "10.0.0.3"}, {"port", 3260}, {"down", true}},
                      {{"ip", "10.0.0.4"}, {"port", 3260}, {"targets", many}}})},
        {"discovery",
         {{"slp", "0102030405"},
          {"isns_flags", 0x11},
          {"entity", kInitiator},
          {"srv_count", 2},
          {"servers", json::array({{{"size", 24}, {"type", 1}, {"address", "0a000005000000000000000000000000"},
                                    {"tcp_port", 3205}},
                                   {{"size", 24}, {"type", 1}, {"address", "0a000006000000000000000000000000"},
                                    {"tcp_port", 3206}}})}}},
        {"isns_dhcp_server", {{"ip", "10.0.0.50"}, {"port", 3205}}}};
    return f;
}

// Serialises three adapters, AW2, AW3 and Trelmont, each with one iSCSI function on its own bus
// counting up from 3, for the fixture to load.
std::string machine()
{
    json m = {{"adapters", json::array()}};
    const struct {
        const char *name, *generation, *serial, *fw, *device, *mac;
    } kAdapters[] = {
        {"aw2", "AW2", "AW2DSC01", "4.2.433.604", "0x0702", "00:00:C9:A2:00:12"},
        {"aw3", "AW3", "AW3DSC01", "10.2.370.15", "0x0712", "00:00:C9:B3:00:22"},
        {"trelmont", "Trelmont", "TRLDSC01", "11.1.183.23", "0x0722", "00:00:C9:C4:00:32"},
    };
    int bus = 3;
    for (const auto &a : kAdapters)
        m["adapters"].push_back({{"name", a.name},
                                 {"family", "converged"},
                                 {"generation", a.generation},
                                 {"serial", a.serial},
                                 {"firmware", {{"active", a.fw}, {"flash", a.fw}, {"boot", a.fw}}},
                                 {"functions", json::array({iscsi_function(bus++, a.device, a.mac,
                                                                           std::string(a.generation) == "Trelmont")})}});
    return m.dump();
}

class IscsiDiscovery : public BackendTest {
protected:
    IscsiDiscovery() : BackendTest(machine()) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendTest::SetUp());
        // This order fixes the indexes that the tests pass around: 0 is AW2, 1 is AW3 and 2 is
        // Trelmont.
        for (const char *serial : {"AW2DSC01", "AW3DSC01", "TRLDSC01"}) {
            std::string a = adapter_path(serial);
            ASSERT_FALSE(a.empty()) << serial;
            adapters_.push_back(a + "/iSCSIPhysicalHBA0");
        }
        // The log is emptied after setup so that the firmware commands a test inspects are only
        // those its own actions sent.
        clear_log(host_.root());
    }

    std::string discovery(int a) const { return adapters_[a] + "/LogicalHBA0/Discovery"; }
    std::string isns(int a) const { return adapters_[a] + "/iSNS"; }

    // Runs the named action on group with its arguments in order. An empty string stands for an
    // argument not given, so DiscoverTargets with {""} runs with no target name.
    Outcome action(const std::string &group, const char *name, const std::vector<std::string> &values = {})
    {
        // A value given empty is left out.
        std::vector<const char *> given;
        for (const std::string &v : values)
            given.push_back(v.empty() ? nullptr : v.c_str());
        return act_at(group, name, given);
    }
    // Counts the instances of group under parent by probing indexes 0 to 255; gaps are skipped, so
    // the count is not the highest index.
    int instances(const std::string &parent, const std::string &group)
    {
        int n = 0;
        for (int i = 0; i < 256; ++i)
            n += tag_at(parent + "/" + group + std::to_string(i), VEXO_NODE_GROUP) >= 0;
        return n;
    }
    // Names of the Targets of adapter `a`'s initiator.
    std::vector<std::string> targets(int a)
    {
        std::vector<std::string> out;
        for (int i = 0; i < 256; ++i) {
            std::string t = adapters_[a] + "/LogicalHBA0/Target" + std::to_string(i);
            if (tag_at(t, VEXO_NODE_GROUP) >= 0)
                out.push_back(value_at(t + "/TargetISCSIName"));
        }
        return out;
    }
    // The instance path of the portal added for `ip`.
    std::string add_portal(int a, const char *ip)
    {
        Outcome o = action(discovery(a), "AddSendTargetPortal", {ip, "3260"});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << ip << " " << o.status;
        for (int i = 0; i < 128; ++i) {
            std::string p = discovery(a) + "/SendTargetPortal" + std::to_string(i);
            if (tag_at(p, VEXO_NODE_GROUP) >= 0 && value_at(p + "/IPAddress") == ip)
                return p;
        }
        ADD_FAILURE() << "no portal " << ip;
        return std::string();
    }
    // Reloads the machine state from the host root, so the result shows what the actions wrote to
    // the simulated firmware rather than the starting document.
    json initiator(int a)
    {
        hlvdsim::Machine m;
        std::string err;
        EXPECT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        return m.doc["adapters"][a]["functions"][0]["initiator"];
    }
    // Requests of one firmware command in the log, as bytes (the first 64).
    std::vector<std::vector<uint8_t>> sent(int subsystem, int opcode)
    {
        std::vector<std::vector<uint8_t>> out;
        for (const json &e : fw_entries(host_.root()))
            if (e.value("subsystem", -1) == subsystem && e.value("opcode", -1) == opcode)
                out.push_back(hex_bytes(e.value("payload", "")));
        return out;
    }

    std::vector<std::string> adapters_;
};

// An empty name asks for all targets. A name in mixed case is expected to be sent lowercased in
// the text key and to build only that target.
TEST_F(IscsiDiscovery, DiscoverTargetsSendsTheTextKeyBuildsTheTargetsAndLogsOut)
{
    const struct {
        const char *name;
        const char *key;
        std::vector<std::string> built;
    } kCases[] = {
        {"", "SendTargets=All", {"iqn.2001-04.com.example:disk", "iqn.2001-04.com.example:tape"}},
        {"IQN.2001-04.com.Example:TAPE", "SendTargets=iqn.2001-04.com.example:tape", {"iqn.2001-04.com.example:tape"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.key);
        // Restarting the API between cases gives the second case a freshly initialised tree rather
        // than the one the first case changed.
        ASSERT_EQ(0, VEXO_exit());
        ASSERT_EQ(0, VEXO_init());
        std::string stp = add_portal(1, "10.0.0.1");
        // No target may exist before discovery, so the later comparison cannot pass on targets
        // left over from an earlier case.
        for (const std::string &t : targets(1))
            ADD_FAILURE() << "target before discovery: " << t;
        clear_log(host_.root());
        Outcome o = action(stp, "DiscoverTargets", {c.name});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status;
        // Subsystem 6 opcode 33 carries the text key as a zero-ended string at offset 8 of its
        // payload.
        std::vector<std::vector<uint8_t>> st = sent(6, 33);
        ASSERT_EQ(1u, st.size());
        EXPECT_EQ(std::string(c.key), std::string(reinterpret_cast<const char *>(st[0].data() + 8)));
        EXPECT_EQ(c.built, targets(1));
        // Opcodes 23 and 24 are each expected once: the login and the logout of the discovery
        // session, which the logout-failure and saved-line tests also rely on.
        EXPECT_EQ(1u, sent(6, 23).size());
        EXPECT_EQ(1u, sent(6, 24).size());
        EXPECT_TRUE(initiator(1)["discovery_sessions"].empty()) << "the discovery session is logged out";
        // Deleting instance 0 removes this case's portal, so the next case's add_portal does not
        // meet a duplicate.
        ASSERT_EQ(0, action(discovery(1), "DeleteSendTargetPortal", {"0"}).result);
        // Targets of the first case stay; the second one starts afresh.
        hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), "");
    }
}

TEST_F(IscsiDiscovery, DiscoverTargetsRefusesABadNameAndAPortalWithoutItsLine)
{
    std::string stp = add_portal(1, "10.0.0.1");
    // The space makes the name invalid, which fails the action with the iSCSI-name status.
    Outcome bad = action(stp, "DiscoverTargets", {"iqn.bad name"});
    EXPECT_EQ(1, bad.result);
    EXPECT_EQ(VEXO_STATUS_INVALID_ISCSI_NAME, bad.status);

    // Emptying the saved file leaves the portal node in the tree without its line. Discovery
    // through it is then expected to fail without sending a login.
    hlvdtest::write_file(host_.path(kSavestp), "");
    clear_log(host_.root());
    EXPECT_EQ(1, action(stp, "DiscoverTargets").result);
    EXPECT_TRUE(sent(6, 23).empty()) << "no login through a portal that is not saved";
}

TEST_F(IscsiDiscovery, CutAnswerIsContinuedOnlyOnTrelmont)
{
    // Adapter 1 is AW3 and adapter 2 is Trelmont; only Trelmont has send-queue counts.
    for (int a : {1, 2}) {
        SCOPED_TRACE(adapters_[a]);
        std::string stp = add_portal(a, "10.0.0.4");
        clear_log(host_.root());
        Outcome o = action(stp, "DiscoverTargets");
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status;
        std::vector<std::vector<uint8_t>> more = sent(6, 34);
        if (a == 2) {
            ASSERT_EQ(1u, more.size());
            // The continuation request holds a 16-bit little-endian index in bytes 0 and 1 and a
            // count in bytes 2 and 3, which together must reach 200.
            uint16_t index = static_cast<uint16_t>(more[0][0] | more[0][1] << 8);
            uint16_t count = static_cast<uint16_t>(more[0][2] | more[0][3] << 8);
            EXPECT_EQ(200, index + count) << "the rest up to the send-queue total";
            EXPECT_EQ(2u, more[0][4]);
            EXPECT_EQ(200u, targets(a).size());
            EXPECT_EQ("iqn.2001-04.com.example:many199", targets(a).back());
        } else {
            EXPECT_TRUE(more.empty());
            // Without continuation, AW3 keeps only the targets that fit in the first answer: some,
            // but fewer than 200.
            EXPECT_LT(targets(a).size(), 200u);
            EXPECT_FALSE(targets(a).empty());
        }
        EXPECT_TRUE(initiator(a)["discovery_sessions"].empty());
    }
}

TEST_F(IscsiDiscovery, RefreshCountsTheFailedPortalsAndBuildsTheOthers)
{
    for (const char *ip : {"10.0.0.1", "10.0.0.3", "10.0.0.2"})
        add_portal(1, ip);
    Outcome o = action(discovery(1), "RefreshAvailableTargets");
    // The refresh returns result 1 with the failure status even though targets were built, and its
    // text counts the failed portals out of all portals.
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(VEXO_STATUS_REFRESH_TARGET_FAILURE, o.status);
    EXPECT_EQ("1 out of 3 SendTargetsPortals are failed to discover targets.", o.text);
    std::vector<std::string> names = targets(1);
    for (const char *t : {"iqn.2001-04.com.example:disk", "iqn.2001-04.com.example:tape",
                          "iqn.2001-04.com.example:third"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), t)) << t;
    EXPECT_TRUE(initiator(1)["discovery_sessions"].empty());
}

TEST_F(IscsiDiscovery, DiscoveryLogoutFailureIsReportedWithItsStatus)
{
    std::string stp = add_portal(1, "10.0.0.1");
    // Plans a failure of the logout command, subsystem 6 opcode 24, so that discovery succeeds up
    // to the logout.
    plan_status(host_.root(), 6, 24, 1, 21);
    Outcome o = action(stp, "DiscoverTargets");
    EXPECT_EQ(1, o.result);
    EXPECT_NE(VEXO_STATUS_SUCCESS, o.status);
}

TEST_F(IscsiDiscovery, AddSendTargetPortalSavesTheLineAndRefusesDuplicatesAndIpv6OnOlderAsics)
{
    std::string stp = add_portal(1, "10.0.0.1");
    // The AW3 function's MAC is shown lowercase with dashes, the same form that is written into
    // the saved line.
    EXPECT_EQ("00-00-c9-b3-00-22", value_at(stp + "/PortMacAddress"));
    std::string saved = hlvdtest::read_file(host_.path(kSavestp));
    EXPECT_NE(std::string::npos, saved.find(",10.0.0.1,3260,00-00-c9-b3-00-22,")) << saved;

    // Adding the same address and port again returns success with the duplicate status. It adds no
    // instance and leaves the saved file byte for byte as it was.
    Outcome dup = action(discovery(1), "AddSendTargetPortal", {"10.0.0.1", "3260"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, dup.result) << "a portal already present is told, not refused";
    EXPECT_EQ(VEXO_STATUS_DUPLICATE_STP, dup.status);
    EXPECT_EQ(1, instances(discovery(1), "SendTargetPortal"));
    EXPECT_EQ(saved, hlvdtest::read_file(host_.path(kSavestp)));

    // AW2 and AW3 refuse an IPv6 portal address; Trelmont, adapter 2, accepts it.
    for (int a : {0, 1}) {
        Outcome v6 = action(discovery(a), "AddSendTargetPortal", {"fe80::1", "3260"});
        EXPECT_EQ(1, v6.result) << a;
        EXPECT_EQ(VEXO_STATUS_IPV6_NOT_SUPPORTED, v6.status) << a;
    }
    Outcome v6 = action(discovery(2), "AddSendTargetPortal", {"fe80::1", "3260"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, v6.result) << v6.status;
}

TEST_F(IscsiDiscovery, AddSendTargetPortalThatCannotBeSavedFails)
{
    // A directory where the file goes: the line cannot be appended.
    hlvdtest::write_file(host_.path(kSavestp), "");
    // Removing the file and making a directory of the same name makes the append of the portal
    // line fail.
    std::remove(host_.path(kSavestp).c_str());
    ASSERT_EQ(0, mkdir(host_.path(kSavestp).c_str(), 0755));
    Outcome o = action(discovery(1), "AddSendTargetPortal", {"10.0.0.1", "3260"});
    EXPECT_EQ(1, o.result);
    EXPECT_NE(VEXO_STATUS_SUCCESS, o.status);
    // A portal whose line could not be saved must not appear in the tree either.
    EXPECT_EQ(0, instances(discovery(1), "SendTargetPortal"));
}

TEST_F(IscsiDiscovery, DeleteSendTargetPortalRemovesNodeAndLine)
{
    add_portal(1, "10.0.0.1");
    add_portal(1, "10.0.0.2");
    // Instance 7 does not exist, so the delete fails with the instance-number status and changes
    // nothing.
    Outcome none = action(discovery(1), "DeleteSendTargetPortal", {"7"});
    EXPECT_EQ(1, none.result);
    EXPECT_EQ(VEXO_STATUS_INVALID_INSTANCE_NUM, none.status);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, action(discovery(1), "DeleteSendTargetPortal", {"0"}).result);
    std::string saved = hlvdtest::read_file(host_.path(kSavestp));
    EXPECT_EQ(std::string::npos, saved.find(",10.0.0.1,")) << saved;
    EXPECT_NE(std::string::npos, saved.find(",10.0.0.2,")) << saved;
    EXPECT_EQ(1, instances(discovery(1), "SendTargetPortal"));
}

TEST_F(IscsiDiscovery, ConfigureIsnsServerDefaultsThePortAndReplacesTheFirstServer)
{
    // With no port given, 3205 is expected. The new server replaces entry 0 while srv_count stays
    // 2 and the flags stay 0x11.
    Outcome first = action(isns(2), "ConfigureiSNSServer", {"10.0.0.7"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, first.result) << first.status;
    json d = initiator(2)["discovery"];
    EXPECT_EQ(2, d.value("srv_count", 0)) << d.dump();
    EXPECT_EQ("0a000007000000000000000000000000", d["servers"][0].value("address", ""));
    EXPECT_EQ(3205, d["servers"][0].value("tcp_port", 0));
    EXPECT_EQ("0a000006000000000000000000000000", d["servers"][1].value("address", "")) << "the second stays";
    EXPECT_EQ(0x11, d.value("isns_flags", 0));

    EXPECT_EQ(VEXO_STATUS_SUCCESS, action(isns(2), "ConfigureiSNSServer", {"10.0.0.8", "4000"}).result);
    d = initiator(2)["discovery"];
    EXPECT_EQ(2, d.value("srv_count", 0));
    EXPECT_EQ("0a000008000000000000000000000000", d["servers"][0].value("address", ""));
    EXPECT_EQ(4000, d["servers"][0].value("tcp_port", 0));
    EXPECT_EQ("10.0.0.8", value_at(isns(2) + "/iSNSServer0/IPAddress"));
    // The tree shows a single iSNSServer instance, the first server, so after the replacement that
    // one instance carries the new address.
    EXPECT_EQ(1, instances(isns(2), "iSNSServer")) << "the replaced server leaves the tree";

    Outcome aw3 = action(isns(1), "ConfigureiSNSServer", {"10.0.0.7"});
    // On the AW3 adapter, configuring a server is refused with the set-discovery status.
    EXPECT_EQ(1, aw3.result);
    EXPECT_EQ(VEXO_STATUS_SET_DISCOVERY_FAILED, aw3.status) << "one server only on AW3";
}

TEST_F(IscsiDiscovery, DeleteIsnsServerRemovesOnlyTheNamedServer)
{
    ASSERT_EQ(1, instances(isns(2), "iSNSServer")) << "the tree shows the first server";
    // Deleting instance 0 moves the second server into the first entry with its port 3206 and
    // drops srv_count to 1, leaving the entity and SLP fields in place.
    EXPECT_EQ(VEXO_STATUS_SUCCESS, action(isns(2), "DeleteiSNSServer", {"0"}).result);
    EXPECT_EQ(0, instances(isns(2), "iSNSServer"));
    json d = initiator(2)["discovery"];
    EXPECT_EQ(1, d.value("srv_count", 0)) << d.dump();
    EXPECT_EQ("0a000006000000000000000000000000", d["servers"][0].value("address", ""));
    EXPECT_EQ(3206, d["servers"][0].value("tcp_port", 0));
    EXPECT_EQ(kInitiator, d.value("entity", ""));
    EXPECT_TRUE(d.contains("slp")) << "the SLP settings stay";
    // Index 3 names no server, so the delete fails with the instance-number status.
    Outcome none = action(isns(2), "DeleteiSNSServer", {"3"});
    EXPECT_EQ(1, none.result);
    EXPECT_EQ(VEXO_STATUS_INVALID_INSTANCE_NUM, none.status);
}

TEST_F(IscsiDiscovery, IsnsEnabledChangesOnlyTheEnableBit)
{
    EXPECT_EQ("Yes", value_at(isns(2) + "/iSNSEnabled"));
    clear_log(host_.root());
    // "yes" matches the shown "Yes" regardless of case, and when the bit already holds the value
    // nothing is written: no subsystem 2 opcode 29 command appears.
    EXPECT_EQ(VEXO_STATUS_SUCCESS, set_at(isns(2) + "/iSNSEnabled", "yes"));
    EXPECT_TRUE(sent(2, 29).empty()) << "already on: nothing written";

    EXPECT_EQ(VEXO_STATUS_SUCCESS, set_at(isns(2) + "/iSNSEnabled", "No"));
    EXPECT_EQ("No", value_at(isns(2) + "/iSNSEnabled"));
    json d = initiator(2)["discovery"];
    // Turning iSNS off clears only the low bit, so 0x11 becomes 0x10 and the servers and SLP
    // fields are kept.
    EXPECT_EQ(0x10, d.value("isns_flags", 0));
    EXPECT_EQ(2, d.value("srv_count", 0)) << "the servers stay";
    EXPECT_TRUE(d.contains("slp"));
}

TEST_F(IscsiDiscovery, IsnsThroughDhcpLearnsTheServer)
{
    EXPECT_EQ(VEXO_STATUS_SUCCESS, action(isns(2), "DiscoveryiSNSThruDHCP").result);
    json d = initiator(2)["discovery"];
    EXPECT_EQ(0x41, d.value("isns_flags", 0));
    EXPECT_EQ(1, instances(isns(2), "iSNSServer"));
    EXPECT_EQ("10.0.0.50", value_at(isns(2) + "/iSNSServer0/IPAddress"));
}

} // namespace iscsi_discovery_test
} // namespace
