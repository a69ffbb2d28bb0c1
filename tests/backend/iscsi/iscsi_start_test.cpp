// Back-end start of the iSCSI initiators: each function's LogicalHBA with
// its login options, the targets, portals, sessions and iSNS server read
// from the simulated firmware, and the saved targets and send-target
// portals restored from the persistence files.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"
#include "mgmt/aw/vexo-backend/iscsi/login_option_loaders.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace
{
namespace iscsi_start_test
{

using hlvdtest::SimHost;
using namespace backendtest;

// The AW3 function knows two targets (and one without a name), has a boot
// session that is not persistent, and one iSNS server beside SLP settings.
// Its target c claims more portals in its last group than the record holds.
const char kMachine[] = R"({
  "adapters": [
    { "name": "aw2", "family": "converged", "generation": "AW2", "serial": "AW2STA01",
      "firmware": { "active": "4.2.433.604", "flash": "4.2.433.604", "boot": "4.2.433.1" },
      "functions": [
        { "bus": 3, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0702", "port": 0,
          "mac": "00:00:C9:A2:00:12" } ] },
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3STA01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22",
          "initiator": {
            "name": "iqn.1998-01.com.example:aw3",
            "targets": [
              { "id": 7, "name": "iqn.2001-04.com.example:a", "alias": "disk a",
                "portals": [ { "ip": "10.0.0.1", "port": 3260, "tag": 1 },
                             { "ip": "10.0.0.2", "port": 3261, "tag": 2 } ] },
              { "id": 8, "name": "", "portals": [ { "ip": "10.0.0.9", "port": 3260, "tag": 1 } ] },
              { "id": 9, "name": "iqn.2001-04.com.example:c",
                "portals": [ { "ip": "10.0.0.3", "port": 3260, "tag": 1, "claimed": 3 } ] } ],
            "sessions": [
              { "handle": 5, "target": "iqn.2001-04.com.example:a", "isid": "00023d000001", "tsih": 3,
                "status": 1, "flags": 257, "initiator": "iqn.1998-01.com.example:aw3",
                "connection": { "handle": 50, "cid": 1, "status": 1, "src_ip": "10.0.0.100",
                                "src_port": 40000, "dest_ip": "10.0.0.1", "dest_port": 3260 } } ],
            "discovery": { "slp": "0102030405", "isns_flags": 1, "entity": "old",
                           "srv_count": 1,
                           "servers": [ { "size": 24, "type": 1, "address": "0a000005000000000000000000000000",
                                          "tcp_port": 3205, "udp_port": 3205 } ] } } } ] },
    { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLSTA01",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "functions": [
        { "bus": 5, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0722", "port": 0,
          "mac": "00:00:C9:C4:00:32" } ] }
  ]
})";

// Persistence files named by their host paths; file() and hlvdtest::write_file reach them through
// host_.path, so every test reads and writes the copy under its own simulated root.
const char kLogopts[] = "/etc/config/TAQ/vexo/intr_logopts.txt";
const char kSavetgt[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kSavestp[] = "/etc/config/TAQ/vexo/savestp.txt";

std::string tgt_line(const std::string &key, const std::string &name, const std::string &ip, const std::string &port,
                     const std::string &r2t, const std::string &type)
{
    return key + "," + name + "," + ip + "," + port + ",,iqn.i," + r2t + ",Yes,None,None,None,,,,," + type +
           ",,,,\n";
}

// Splits on '\n' without keeping a final empty piece: "a\nb\n" and "a\nb" both give {"a","b"}, ""
// gives no lines, and "a\n\nb" keeps the empty middle line.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

// A line shorter than the prefix never matches, because compare then sees fewer characters than
// the prefix holds.
int count_prefix(const std::string &text, const std::string &prefix)
{
    int n = 0;
    for (const std::string &l : lines_of(text))
        n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Each test gets a fresh SimHost built from kMachine and a back end started once in SetUp;
// restart() exits and re-inits on the same host, so the persistence files and the firmware state
// of one run are what the next run reads.
class IscsiStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is taken before VEXO_init, so TearDown's comparison requires VEXO_exit to
        // free everything that init and the test allocated.
        start_ = vexo_counter;
        start();
        aw3_ = adapter_path("AW3STA01");
        // key_ is the three leading fields that every persistence line of the AW3 initiator starts
        // with.
        key_ = aw3_ + ",iSCSIPhysicalHBA0,LogicalHBA0";
    }
    void TearDown() override
    {
        // started_ is false when a start failed, so exit is only called on a back end that came
        // up.
        if (started_) {
            EXPECT_EQ(0, VEXO_exit());
        }
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
    }
    void start()
    {
        // An ASSERT here only leaves this helper; started_ stays false, and TearDown then skips
        // VEXO_exit.
        ASSERT_EQ(0, VEXO_init());
        started_ = true;
    }
    void restart()
    {
        // The exit comes first so that the next init loads what this run wrote, the way a real
        // restart of the back end would.
        ASSERT_EQ(0, VEXO_exit());
        started_ = false;
        start();
    }
    std::string lhba(const std::string &adapter) const { return adapter + "/iSCSIPhysicalHBA0/LogicalHBA0"; }
    std::string file(const char *f) const { return hlvdtest::read_file(host_.path(f)); }
    // Instances of a repeated group below `parent`, by path.
    int instances(const std::string &parent, const std::string &group)
    {
        // Counts consecutive instances from index 0 and stops at the first missing one, so Target0
        // and Target2 alone give 1; tag_at is negative for an absent path.
        int n = 0;
        while (tag_at(parent + "/" + group + std::to_string(n), VEXO_NODE_GROUP) >= 0)
            ++n;
        return n;
    }
    // The path of the Target named `name` below the AW3 initiator, or empty.
    std::string target(const std::string &name)
    {
        // Unlike instances(), holes are skipped rather than ending the scan, so a target after a
        // missing index is still found; matching is by the TargetISCSIName value.
        for (int i = 0; i < 256; ++i) {
            std::string t = lhba(aw3_) + "/Target" + std::to_string(i);
            if (tag_at(t, VEXO_NODE_GROUP) < 0)
                continue;
            if (value_at(t + "/TargetISCSIName") == name)
                return t;
        }
        return std::string();
    }
    // A property's cached value, read without its handler.
    std::string cached(const std::string &group, const char *name)
    {
        // Reads the value stored on the node, so no handler refreshes it; "missing" covers both an
        // absent node and a node without a property record.
        node *p = get_node(tag_at(group + "/" + name, VEXO_NODE_PROPERTY));
        return p && p->u.prop ? p->u.prop->val : "missing";
    }
    nlohmann::json initiator_state()
    {
        // Reloads the simulated machine from disk to see what the back end wrote to the firmware;
        // index 1 is aw3 because of the adapter order in kMachine.
        hlvdsim::Machine m;
        std::string err;
        EXPECT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        return m.doc["adapters"][1]["functions"][0]["initiator"];
    }

    // Built as a member before SetUp runs, so VEXO_init already finds the simulated machine.
    SimHost host_{kMachine};
    std::string aw3_, key_;
    int start_ = 0;
    bool started_ = false;
};

TEST_F(IscsiStart, FirstStartGivesEveryInitiatorDefaultOptionsAndOneOwnerOnlyLine)
{
    // Round 0 checks the file written by the first start; round 1 checks that a restart reads that
    // file back without adding or changing lines.
    for (int round = 0; round < 2; ++round) {
        std::string text = file(kLogopts);
        for (const char *serial : {"AW2STA01", "AW3STA01", "TRLSTA01"}) {
            std::string a = adapter_path(serial);
            SCOPED_TRACE(serial);
            std::string opts = lhba(a) + "/InitiatorLoginOptions";
            EXPECT_EQ("True", value_at(lhba(a) + "/Enabled"));
            EXPECT_EQ("Yes", value_at(opts + "/InitialR2T"));
            EXPECT_EQ("None", value_at(opts + "/HeaderDigest"));
            EXPECT_EQ("Prohibited", value_at(opts + "/DataParam"));
            EXPECT_EQ("None", value_at(opts + "/Authentication/AuthenticationMethod"));
            EXPECT_EQ("Prohibited", value_at(opts + "/Authentication/CHAPParam"));
            // Each initiator must have exactly one line, with the default options in the same
            // order as the properties checked above.
            EXPECT_EQ(1, count_prefix(text, a + ",iSCSIPhysicalHBA0,LogicalHBA0,Yes,Yes,None,None,None,,,,,"
                                                "Prohibited,Prohibited,Prohibited"))
                << text;
        }
        // Three lines for the three adapters: nothing but one line per initiator.
        EXPECT_EQ(3u, lines_of(text).size()) << text;
        struct stat st;
        ASSERT_EQ(0, stat(host_.path(kLogopts).c_str(), &st));
        // Only the permission bits are compared: owner read and write, nothing for group or
        // others.
        EXPECT_EQ(0600u, st.st_mode & 0777);
        // The second round's restart only leaves a running back end for TearDown.
        restart();
    }
}

TEST_F(IscsiStart, FirmwareTargetsSessionsAndSavedLinesAreBuiltOnceAcrossStarts)
{
    std::string a = target("iqn.2001-04.com.example:a");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ("Static", value_at(a + "/TargetType"));
    // Both firmware portals of target a become TargetPortal0 and TargetPortal1, the second keeping
    // its port and group tag.
    EXPECT_EQ(2, instances(a, "TargetPortal"));
    EXPECT_EQ("10.0.0.2", value_at(a + "/TargetPortal1/TargetIPAddress"));
    EXPECT_EQ("2", value_at(a + "/TargetPortal1/PortalGroupTag"));
    // The record claims three portals in the group that holds one.
    std::string c = target("iqn.2001-04.com.example:c");
    ASSERT_FALSE(c.empty());
    // Only the one portal present in the record is built, whatever count the group claims.
    EXPECT_EQ(1, instances(c, "TargetPortal"));
    // Targets a and c; the record with an empty name yields no Target.
    EXPECT_EQ(2, instances(lhba(aw3_), "Target")) << "the nameless target builds nothing";

    // The firmware session with handle 5 lies under target a, the target it names.
    ASSERT_EQ(1, instances(a, "Session"));
    EXPECT_EQ("True", value_at(a + "/Session0/iSCSIBoot"));
    EXPECT_EQ("False", value_at(a + "/Session0/Persistent"));
    EXPECT_EQ("Open", value_at(a + "/Session0/SessionStatus"));
    // The qualifier is the last four hex digits of the session's isid "00023d000001".
    EXPECT_EQ("0001", value_at(a + "/Session0/ISIDQualifier"));
    EXPECT_EQ("10.0.0.1", value_at(a + "/Session0/Connection0/DestinationIPAddress"));

    // Portal lines with the persistence of the target's session; target c
    // has none, so its field stays empty.
    std::string saved = file(kSavetgt);
    EXPECT_EQ(1, count_prefix(saved, key_ + ",iqn.2001-04.com.example:a,10.0.0.1,3260,")) << saved;
    EXPECT_EQ(1, count_prefix(saved, key_ + ",iqn.2001-04.com.example:a,10.0.0.2,3261,")) << saved;
    for (const std::string &l : lines_of(saved)) {
        if (l.find(":a,") != std::string::npos) {
            // The last six characters of each line for a are ",False", the persistence of a's
            // session; c's lines end in an empty field because c has no session.
            EXPECT_EQ(",False", l.substr(l.size() - 6)) << l;
        }
        if (l.find(":c,") != std::string::npos) {
            EXPECT_EQ(',', l.back()) << l;
        }
    }

    // Lines of an earlier run: a target the firmware does not know, one of
    // port 0 and one of another initiator.
    std::string other = tgt_line("Arcwright9,iSCSIPhysicalHBA0,LogicalHBA0", "iqn.x:other", "10.9.9.9", "3260",
                                 "Yes", "Static");
    // Appended after the lines this run wrote: b, which the firmware does not know, with r2t "No"
    // and an empty type, and z, whose port is 0.
    hlvdtest::write_file(host_.path(kSavetgt),
                         saved + tgt_line(key_, "iqn.2001-04.com.example:b", "10.0.0.7", "3262", "No", "") +
                             tgt_line(key_, "iqn.2001-04.com.example:z", "10.0.0.8", "0", "Yes", "Static") + other);
    restart();

    // The saved lines for a must not add portals, sessions or connections to those built from the
    // firmware.
    a = target("iqn.2001-04.com.example:a");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(2, instances(a, "TargetPortal"));
    EXPECT_EQ(1, instances(a, "Session"));
    EXPECT_EQ(1, instances(a + "/Session0", "Connection"));
    std::string b = target("iqn.2001-04.com.example:b");
    ASSERT_FALSE(b.empty());
    // The empty type field of b's line still gives a Static target, read from the stored value
    // rather than through a handler.
    EXPECT_EQ("Static", cached(b, "TargetType"));
    EXPECT_EQ("10.0.0.7", value_at(b + "/TargetPortal0/TargetIPAddress"));
    EXPECT_EQ("No", value_at(b + "/TargetLoginOptions/InitialR2T"));
    // The port-0 line builds no target.
    EXPECT_TRUE(target("iqn.2001-04.com.example:z").empty());
    // a and c from the firmware plus b from the file.
    EXPECT_EQ(3, instances(lhba(aw3_), "Target"));

    std::string now = file(kSavetgt);
    EXPECT_EQ(std::string::npos, now.find(":z,")) << now;
    EXPECT_NE(std::string::npos, now.find(other)) << now;
    EXPECT_EQ(1, count_prefix(now, key_ + ",iqn.2001-04.com.example:a,10.0.0.1,3260,")) << now;
    // Two more lines than the first run wrote: b's and the other initiator's; z's line is removed
    // from the file.
    EXPECT_EQ(lines_of(saved).size() + 2, lines_of(now).size()) << now;
}

TEST_F(IscsiStart, StartKeepsTheFirmwareIsnsServersAndMirrorsTheFirst)
{
    std::string isns = aw3_ + "/iSCSIPhysicalHBA0/iSNS";
    // The single firmware server becomes iSNSServer0 with its address and TCP port.
    EXPECT_EQ(1, instances(isns, "iSNSServer"));
    EXPECT_EQ("10.0.0.5", value_at(isns + "/iSNSServer0/IPAddress"));
    EXPECT_EQ("3205", value_at(isns + "/iSNSServer0/PortNumber"));

    // After the start, the firmware discovery record carries the initiator's name as its entity
    // instead of "old", still one server with TCP port 3205, and keeps its iSNS flags and SLP
    // field.
    nlohmann::json d = initiator_state()["discovery"];
    EXPECT_EQ("iqn.1998-01.com.example:aw3", d.value("entity", "")) << d.dump();
    EXPECT_EQ(1, d.value("srv_count", 0)) << d.dump();
    ASSERT_EQ(1u, d["servers"].size()) << d.dump();
    EXPECT_EQ(3205, d["servers"][0].value("tcp_port", 0));
    EXPECT_EQ(1, d.value("isns_flags", 0));
    EXPECT_TRUE(d.contains("slp")) << d.dump();

    restart();
    // A restart reads the server again but does not add a second instance.
    EXPECT_EQ(1, instances(isns, "iSNSServer"));
}

TEST_F(IscsiStart, ForeignConfigurationDropsOnlyThatAdaptersInitiatorLines)
{
    // In both cases the logopts file holds a non-default AW3 line and another initiator's line,
    // and AW3's firmware state carries a configuration signature; the cases differ only in whether
    // reading it fails.
    const struct {
        const char *what;
        bool read_fails;
        bool dropped;
    } kCases[] = {
        {"changed by another tool", false, true},
        {"signature unreadable", true, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        // The back end is stopped before the files and firmware state are changed, so the
        // following start() reads them.
        ASSERT_EQ(0, VEXO_exit());
        started_ = false;
        // Differs from the defaults, so InitialR2T shows whether this line was used ("No") or
        // dropped ("Yes").
        std::string mine = key_ + ",No,No,CRC32C,CRC32C,None,,,,,Prohibited,Preferred,Preferred";
        std::string other = "Arcwright9,iSCSIPhysicalHBA0,LogicalHBA0,No,Yes,None,None,None,,,,,,,";
        hlvdtest::write_file(host_.path(kLogopts), mine + "\n" + other + "\n");
        hlvdsim::Machine m;
        std::string err;
        ASSERT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        // value() with an empty object as default keeps any other fw_state fields and adds only
        // the signature.
        nlohmann::json fw = m.doc["adapters"][1].value("fw_state", nlohmann::json::object());
        fw["config_signature"] = {{"source", 1}};
        set_adapter_field(host_.root(), 1, "fw_state", fw);
        // Index 1 is the AW3 adapter, as in kMachine.
        if (c.read_fails)
            plan_status(host_.root(), 1, 78, 1);
        start();
        std::string text = file(kLogopts);
        // The other initiator's line is kept in both cases.
        EXPECT_NE(std::string::npos, text.find(other)) << text;
        EXPECT_EQ(c.dropped ? 0 : 1, count_prefix(text, mine)) << text;
        EXPECT_EQ(c.dropped ? "Yes" : "No", value_at(lhba(aw3_) + "/InitiatorLoginOptions/InitialR2T"));
        // Cleared so that the planned fault cannot reach the next case or TearDown.
        hlvdsim::fault_clear(host_.root());
    }
}

TEST_F(IscsiStart, KilledTargetLoaderLeavesOldOrNewSavedTargets)
{
    // The loader is called directly on the AW3 initiator's node, without a restart.
    node *lhba_node = get_node(tag_at(lhba(aw3_), VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, lhba_node);
    // z's line comes first and has port 0, so the loader drops it; the 3000 lines of another
    // initiator make the rewrite long enough for a kill to land inside it.
    std::string old_text = tgt_line(key_, "iqn.2001-04.com.example:z", "10.0.0.8", "0", "Yes", "Static");
    for (int i = 0; i < 3000; ++i)
        old_text += tgt_line("Arcwright9,iSCSIPhysicalHBA0,LogicalHBA0", "iqn.x:" + std::to_string(i), "10.9.0.1",
                             "3260", "Yes", "Static");
    // The expected result of a finished load: the same text minus z's line.
    std::string new_text = old_text.substr(old_text.find('\n') + 1);
    // The key as three separate fields, the same fields that make up key_.
    char key[VEXO_LHBA_KEY_TEXTS][VEXO_FIELD_SIZE] = {};
    std::snprintf(key[0], VEXO_FIELD_SIZE, "%s", aw3_.c_str());
    std::snprintf(key[1], VEXO_FIELD_SIZE, "iSCSIPhysicalHBA0");
    std::snprintf(key[2], VEXO_FIELD_SIZE, "LogicalHBA0");
    bool saw_new = false;
    for (int round = 0; round < 20; ++round) {
        // Every round starts from the old text, so each result is judged against the same pair of
        // files.
        hlvdtest::write_file(host_.path(kSavetgt), old_text);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // _exit skips atexit handlers and the test framework's teardown in the child, leaving
            // the parent the only one to clean up.
            VEXO_set_target_loginopts_prop(key, lhba_node);
            _exit(0);
        }
        // The last round lets the loader finish: on a loaded machine no
        // earlier kill may come late enough to see the new file.
        if (round < 19) {
            // The delay grows from 2 ms in round 0 to 182 ms in round 18, so kills fall at
            // different points of the load.
            usleep(static_cast<useconds_t>(2000 + round * 10000));
            kill(child, SIGKILL);
        }
        // Reaps the child whether it was killed or ran to its end.
        waitpid(child, nullptr, 0);
        std::string now = file(kSavetgt);
        // A kill at any point must leave either the whole old file or the whole new one, never a
        // partial text.
        ASSERT_TRUE(now == old_text || now == new_text) << "round " << round;
        saw_new = saw_new || now == new_text;
    }
    // Round 19 is never killed, so at least that round must show the rewritten file.
    EXPECT_TRUE(saw_new) << "the loader never rewrote the file";
}

TEST_F(IscsiStart, SendTargetsAnswerStopsAtTheFirstZeroAddressAndAtItsEnd)
{
    // The send-target portal whose discovery answered.
    hlvdtest::write_file(host_.path(kSavestp), key_ + ",10.1.0.100,3260,,Yes,Yes,None,None,None,,,,,,,\n");
    restart();
    node *lhba_node = get_node(tag_at(lhba(aw3_), VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, lhba_node);
    // Appends v as four bytes, lowest first.
    auto put32 = [](std::vector<uint8_t> &b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // One answer entry: a 32-bit address count, a name padded with zeros to 224 bytes, then one
    // 32-byte record per address; an empty ip gives an all-zero address with byte 3 cleared.
    auto entry = [&](std::vector<uint8_t> &b, const std::string &name, std::vector<std::vector<uint8_t>> ips) {
        put32(b, static_cast<uint32_t>(ips.size()));
        std::vector<uint8_t> n(224, 0);
        std::memcpy(n.data(), name.data(), name.size());
        b.insert(b.end(), n.begin(), n.end());
        for (const auto &ip : ips) {
            std::vector<uint8_t> e(32, 0);
            e[0] = 24;
            e[3] = ip.empty() ? 0 : 1;
            std::copy(ip.begin(), ip.end(), e.begin() + 4);
            e[24] = 0xBC, e[25] = 0x0C; // 3260
            e[28] = 1;
            b.insert(b.end(), e.begin(), e.end());
        }
    };
    std::vector<uint8_t> data;
    // The answer starts with its entry count, here 2.
    put32(data, 2);
    entry(data, "iqn.2001-04.com.example:st1", {{10, 1, 0, 1}, {}, {10, 1, 0, 3}});
    entry(data, "iqn.2001-04.com.example:st2", {{10, 1, 0, 4}, {10, 1, 0, 5}});
    data.resize(data.size() - 32); // the second entry's last address is cut off
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    node *stp = get_node(tag_at(lhba(aw3_) + "/Discovery/SendTargetPortal0", VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, stp);
    // The result must be 0 even though both entries end early.
    EXPECT_EQ(0, BuildTargetInfoList(data.data(), data.size(), lhba_node, stp, nullptr, params));
    std::string st1 = target("iqn.2001-04.com.example:st1"), st2 = target("iqn.2001-04.com.example:st2");
    ASSERT_FALSE(st1.empty());
    ASSERT_FALSE(st2.empty());
    EXPECT_EQ("Discovered", value_at(st1 + "/TargetType"));
    EXPECT_EQ(1, instances(st1, "TargetPortal"));
    EXPECT_EQ(1, instances(st2, "TargetPortal"));
    // The discovered portal is also saved, under the AW3 key.
    EXPECT_EQ(1, count_prefix(file(kSavetgt), key_ + ",iqn.2001-04.com.example:st1,10.1.0.1,3260,"));
}

TEST_F(IscsiStart, SavedSendTargetPortalsAreRestored)
{
    // The first line belongs to the AW3 initiator; the second, of another initiator, must not add
    // a portal to it.
    hlvdtest::write_file(host_.path(kSavestp),
                         key_ + ",10.2.0.1,3260,00:00:C9:B3:00:22,No,Yes,CRC32C,None,None,,,,,,,\n" +
                             "Arcwright9,iSCSIPhysicalHBA0,LogicalHBA0,10.2.0.9,3260,,Yes,Yes,None,None,None,,,,,,,\n");
    restart();
    std::string disc = lhba(aw3_) + "/Discovery";
    // Exactly one portal: the other initiator's line gives AW3 nothing.
    ASSERT_EQ(1, instances(disc, "SendTargetPortal"));
    EXPECT_EQ("10.2.0.1", value_at(disc + "/SendTargetPortal0/IPAddress"));
    EXPECT_EQ("3260", value_at(disc + "/SendTargetPortal0/PortNumber"));
    EXPECT_EQ("Prohibited", value_at(disc + "/SendTargetPortal0/SendTargetPortalLoginOptions/HeaderParam"));
}

} // namespace iscsi_start_test
} // namespace
