// Adding and deleting targets and their portals through the management API:
// the tree, the saved targets file and the adapter's persistent logins.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_targets.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/fault_plan.h"
#include "sim/flash/converged_flash.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace iscsi_targets_test {

using hlvdtest::SimHost;
using namespace backendtest;
using json = nlohmann::json;

const char kDisk[] = "iqn.2001-04.com.example:disk";
const char kOther[] = "iqn.2001-04.com.example:other";
// The initiator name that the simulated firmware reports. Every saved line carries it in the field
// after the qualifier.
const char kInitiator[] = "iqn.1998-01.com.example:host";

// One open session to the disk's first portal when `open` is set; the
// firmware holds the disk's persistent login (qualifier 3) and the other
// target's.
std::string machine(bool open)
{
    // One adapter with serial AW3TGT01 and a single iSCSI function. The fixtures find it through
    // adapter_path("AW3TGT01") and fail at once if that comes back empty.
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3TGT01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22" } ] } ] })");
    json init;
    init["name"] = kInitiator;
    init["targets"] = json::array({{{"id", 1}, {"name", kDisk}}, {{"id", 2}, {"name", kOther}}});
    init["persistent"] = json::array(
        {{{"target", kDisk}, {"ip", "10.0.0.1"}, {"port", 3260}, {"isid", 3}, {"flags", 0x40}, {"initiator", kInitiator}},
         {{"target", kOther}, {"ip", "10.0.0.9"}, {"port", 3260}, {"isid", 4}, {"flags", 0x40},
          {"initiator", kInitiator}}});
    init["sessions"] = json::array();
    if (open)
        init["sessions"].push_back({{"handle", 1}, {"target", kDisk}, {"isid", "00023d000003"}, {"tsih", 5},
                                    {"status", 1}, {"flags", 0}, {"initiator", kInitiator},
                                    {"connection", {{"handle", 101}, {"cid", 1}, {"status", 1},
                                                    {"dest_ip", "10.0.0.1"}, {"dest_port", 3260}}}});
    // The built initiator object replaces the function's whole initiator entry, so targets,
    // persistent logins and sessions all come from here.
    m["adapters"][0]["functions"][0]["initiator"] = init;
    return m.dump();
}

// The parameter says whether an open session exists. host_ is built from machine(GetParam())
// before SetUp runs, and SetUp adds the matching session to the tree, so the firmware and the tree
// agree in both cases.
class TargetDeletes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // vexo_counter is recorded before init so that TearDown can compare it after VEXO_exit.
        // Any counted allocation the back end never released shows up as a difference.
        start_ = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        adapter_ = adapter_path("AW3TGT01");
        ASSERT_FALSE(adapter_.empty());
        lhba_path_ = adapter_ + "/iSCSIPhysicalHBA0/LogicalHBA0";
        lhba_ = initiator_at(adapter_ + "/iSCSIPhysicalHBA0");
        ASSERT_NE(nullptr, lhba_);
        // The targets are built straight into the tree, so no line is saved and no command reaches
        // the firmware; SetUp writes the file by hand to match. They are created disk first, then
        // other, because the tests address the disk as Target0 and the other target as Target1.
        disk_ = setup_target(lhba_, kDisk, nullptr, nullptr, nullptr, 0);
        node *other = setup_target(lhba_, kOther, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(nullptr, disk_);
        ASSERT_NE(nullptr, other);
        ASSERT_NE(nullptr, setup_portal(disk_, "10.0.0.1", "3260", "0", nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, setup_portal(disk_, "10.0.0.2", "3260", "0", nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, setup_portal(other, "10.0.0.9", "3260", "0", nullptr, nullptr, nullptr));
        if (GetParam()) {
            // The tree's session mirrors the one in machine(true). The connection handle 101
            // matches the firmware's connection handle.
            node *s = setup_session(disk_, get_port_number(lhba_), 1, 0, nullptr, nullptr, nullptr, nullptr, "0");
            ASSERT_NE(nullptr, s);
            ASSERT_NE(nullptr, setup_connection(s, 101, nullptr, nullptr, nullptr, nullptr));
        }
        // The file is written only after the tree is complete, so both describe the same targets.
        // Clearing the log afterwards means the checks on sent commands see only what each test
        // does.
        hlvdtest::write_file(file(), saved_text());
        clear_log(host_.root());
    }
    void TearDown() override
    {
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
    }

    // The first three comma fields of every saved line: the adapter path, then the physical and
    // logical HBA names.
    std::string key() { return adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0"; }
    std::string line(const char *name, const char *ip, const char *isid)
    {
        return key() + "," + name + "," + ip + ",3260," + isid + "," + kInitiator +
               ",Yes,Yes,None,None,None,,,,,Static,,,,True\n";
    }
    std::string disk_lines(const char *ip)
    {
        // The first portal has both a portal line and a login line, whose qualifier 3 matches the
        // firmware's persistent login. The second portal has only its portal line.
        return std::strcmp(ip, "10.0.0.1") == 0 ? line(kDisk, "10.0.0.1", "") + line(kDisk, "10.0.0.1", "3")
                                                 : line(kDisk, "10.0.0.2", "");
    }
    std::string saved_text(bool first = true, bool second = true)
    {
        return (first ? disk_lines("10.0.0.1") : "") + line(kOther, "10.0.0.9", "") + line(kOther, "10.0.0.9", "4") +
               (second ? disk_lines("10.0.0.2") : "");
    }
    std::string file() { return host_.path("/etc/config/TAQ/vexo/savetgt.txt"); }

    // Passes a single instance parameter to act_at. A null instance goes through unchanged, which
    // the unknown-instance cases use for a portal delete given no instance.
    Outcome action(const std::string &group, const char *name, const char *instance)
    {
        return act_at(group, name, {instance});
    }
    // The firmware's persistent logins as "target@ip/qualifier".
    std::vector<std::string> persistent()
    {
        // Loads the adapter state from the host each time, so the result shows what the back end's
        // commands left behind, not the starting JSON. A login without an isid shows as qualifier
        // -1.
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        std::vector<std::string> out;
        for (const json &p : m.doc["adapters"][0]["functions"][0]["initiator"].value("persistent", json::array()))
            out.push_back(p.value("target", "") + "@" + p.value("ip", "") + "/" + std::to_string(p.value("isid", -1)));
        return out;
    }
    // A path counts as present when tag_at finds a group there, that is, when it returns zero or
    // more.
    bool exists(const std::string &path) { return tag_at(path, VEXO_NODE_GROUP) >= 0; }

    // Members are initialised before SetUp, and GetParam is already usable here, so the simulated
    // host is created with or without the session.
    SimHost host_{machine(GetParam())};
    std::string adapter_, lhba_path_;
    node *lhba_ = nullptr, *disk_ = nullptr;
    int start_ = 0;
};

// None of these instances exists. Only targets 0 and 1 exist, so 7 and 256 name nothing. The
// portal cases are a delete given no instance and instance 9, while Target0 has portals 0 and 1.
TEST_P(TargetDeletes, UnknownInstanceGivesTwenty)
{
    const struct {
        const char *group, *action, *instance;
    } cases[] = {
        {"", "DeleteTarget", "7"},
        {"", "DeleteTarget", "256"},
        {"/Target0", "DeleteTargetPortal", nullptr},
        {"/Target0", "DeleteTargetPortal", "9"},
    };
    for (const auto &c : cases) {
        // The trace names the case, so a failing expectation shows which action and instance
        // caused it.
        SCOPED_TRACE(std::string(c.action) + " " + (c.instance ? c.instance : "(none)"));
        Outcome o = action(lhba_path_ + c.group, c.action, c.instance);
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(VEXO_STATUS_INVALID_INSTANCE_NUM, o.status);
    }
    // This check runs after all four attempts, so no failed delete may have rewritten the saved
    // file, even with identical content in a different order.
    EXPECT_EQ(saved_text(), hlvdtest::read_file(file()));
}

TEST_P(TargetDeletes, TargetGoesWithItsLinesAndPersistentLogins)
{
    const bool open = GetParam();
    // With a session open, the delete must be refused and the target, the file and both persistent
    // logins must stay as they were. Without one, the target, its four lines and its qualifier-3
    // login all go, while Target1 and its login remain.
    Outcome o = action(lhba_path_, "DeleteTarget", "0");
    if (open) {
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(VEXO_STATUS_ACTIVE_SESSIONS_PRESENT, o.status);
        EXPECT_TRUE(exists(lhba_path_ + "/Target0"));
        EXPECT_EQ(saved_text(), hlvdtest::read_file(file()));
        EXPECT_EQ((std::vector<std::string>{std::string(kDisk) + "@10.0.0.1/3", std::string(kOther) + "@10.0.0.9/4"}),
                  persistent());
        return;
    }
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
    EXPECT_FALSE(exists(lhba_path_ + "/Target0"));
    EXPECT_TRUE(exists(lhba_path_ + "/Target1"));
    // saved_text(false, false) leaves only the other target's two lines, in their original order.
    EXPECT_EQ(saved_text(false, false), hlvdtest::read_file(file()));
    // The adapter would log in to the deleted target again after a reboot.
    EXPECT_EQ(std::vector<std::string>{std::string(kOther) + "@10.0.0.9/4"}, persistent());
}

// Deletes portals one by one. The free portal goes first; then the first portal's delete depends
// on the session.
TEST_P(TargetDeletes, PortalGoesWithItsLinesAndPersistentLogins)
{
    const bool open = GetParam();
    // The second portal has no session in either case.
    Outcome o = action(lhba_path_ + "/Target0", "DeleteTargetPortal", "1");
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
    EXPECT_FALSE(exists(lhba_path_ + "/Target0/TargetPortal1"));
    EXPECT_EQ(saved_text(true, false), hlvdtest::read_file(file()));

    o = action(lhba_path_ + "/Target0", "DeleteTargetPortal", "0");
    // With the session open the first portal is refused with ACTIVE_SESSIONS_PRESENT. Otherwise it
    // goes, taking its lines with it, but the target itself stays.
    EXPECT_EQ(open ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS, o.result);
    EXPECT_EQ(open ? VEXO_STATUS_ACTIVE_SESSIONS_PRESENT : VEXO_STATUS_SUCCESS, o.status);
    EXPECT_EQ(open, exists(lhba_path_ + "/Target0/TargetPortal0"));
    EXPECT_TRUE(exists(lhba_path_ + "/Target0"));
    EXPECT_EQ(saved_text(open, false), hlvdtest::read_file(file()));
    // Open keeps both firmware logins. Without a session, the disk's qualifier-3 login is removed
    // and only the other target's remains.
    EXPECT_EQ(open ? 2u : 1u, persistent().size());
}

// Kills a portal delete at varying moments and checks that the saved file is always exactly the
// old text or the new text, never a mix or a truncated file.
TEST_P(TargetDeletes, KilledDeleteLeavesTheOldOrTheNewFile)
{
    std::string padding;
    // 300 padding lines make the file large enough that writing it takes measurable time, so some
    // kills land while the delete is still at work.
    for (int i = 0; i < 300; ++i)
        padding += line(("iqn.2001-04.com.example:pad" + std::to_string(i)).c_str(), "10.0.1.1", "");
    const std::string before = saved_text() + padding, after = saved_text(true, false) + padding;
    for (int round = 0; round < 12; ++round) {
        hlvdtest::write_file(file(), before);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child runs the delete on its own forked copy of the back end. _exit skips atexit
        // handlers and static destructors, so the child does not run the parent's test teardown.
        if (child == 0) {
            action(lhba_path_ + "/Target0", "DeleteTargetPortal", "1");
            _exit(0);
        }
        // The delay grows from 0 to 22 ms over the 12 rounds, spreading the kill across the
        // delete's steps.
        usleep(static_cast<useconds_t>(round * 2000));
        kill(child, SIGKILL);
        // Reaping the child before reading ensures it can no longer write the file.
        waitpid(child, nullptr, 0);
        std::string now = hlvdtest::read_file(file());
        ASSERT_TRUE(now == before || now == after) << "round " << round;
    }
}

// The suffixes None and Open name the two cases in test output.
INSTANTIATE_TEST_SUITE_P(Session, TargetDeletes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Open" : "None"; });

// ---- adding ----

class TargetAdds : public ::testing::Test {
protected:
    // Unlike TargetDeletes, nothing is built here: no target in the tree, no saved file and,
    // through host_, no persistent login.
    void SetUp() override
    {
        start_ = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        adapter_ = adapter_path("AW3TGT01");
        lhba_path_ = adapter_ + "/iSCSIPhysicalHBA0/LogicalHBA0";
        lhba_ = get_node(tag_at(lhba_path_, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, lhba_);
    }
    void TearDown() override
    {
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
    }
    // Returns an empty string when the file is absent, so "never written" and "written empty"
    // compare the same.
    std::string saved()
    {
        const std::string path = host_.path("/etc/config/TAQ/vexo/savetgt.txt");
        return hlvdtest::file_exists(path) ? hlvdtest::read_file(path) : "";
    }
    std::vector<std::string> persistent()
    {
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        std::vector<std::string> out;
        for (const json &p : m.doc["adapters"][0]["functions"][0]["initiator"].value("persistent", json::array()))
            out.push_back(p.value("target", "") + "@" + p.value("ip", "") + ":" +
                          std::to_string(p.value("port", -1)));
        return out;
    }
    // The back end started again on the files and adapter as they stand.
    void restart()
    {
        // Exit then init rebuilds the tree from the files and the adapter as they stand. lhba_ has
        // to be fetched again because the old node belonged to the discarded tree.
        ASSERT_EQ(0, VEXO_exit());
        ASSERT_EQ(0, VEXO_init());
        lhba_ = get_node(tag_at(lhba_path_, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, lhba_);
    }
    std::string records()
    {
        // The file of records that the back end keeps for unfinished adds. An empty result means
        // none is pending or the file is absent.
        const std::string path = host_.path("/etc/config/TAQ/vexo/pendtgt.txt");
        return hlvdtest::file_exists(path) ? hlvdtest::read_file(path) : "";
    }
    std::string target_path(const char *name)
    {
        // Returns an empty string when the tree has no target of that name; the callers assert on
        // this.
        node *t = find_target(lhba_, name);
        return t ? lhba_path_ + "/Target" + std::to_string(t->u.grp->multi_instance->instance) : "";
    }
    // The saved login lines of a portal.
    int login_lines(const std::string &ip, const std::string &port)
    {
        const std::string text = saved(), portal = std::string(",") + kDisk + "," + ip + "," + port + ",";
        int n = 0;
        for (size_t at = text.find(portal); at != std::string::npos; at = text.find(portal, at + 1))
            n += text[at + portal.size()] != ',';
        return n;
    }
    int targets()
    {
        int n = 0;
        // Walks the chain of Target instances from the first one and stops at the first node that
        // is not an instance.
        for (node *t = get_first_instance(lhba_, "Target"); t && vexo_is_instance(t);
             t = t->u.grp->multi_instance->next_instance)
            ++n;
        return n;
    }

    // No saved persistent login to start from.
    SimHost host_{[] {
        json m = json::parse(machine(false));
        m["adapters"][0]["functions"][0]["initiator"]["persistent"] = json::array();
        return m.dump();
    }()};
    std::string adapter_, lhba_path_;
    node *lhba_ = nullptr;
    int start_ = 0;
};

TEST_F(TargetAdds, TargetsAndPortalsAreAddedOnceInTreeFileAndFirmware)
{
    const std::string disk = kDisk, t0 = lhba_path_ + "/Target0";
    // Each step records the expected result and status, the number of targets, the number of saved
    // lines and the firmware logins afterwards. State carries over from one step to the next.
    const struct {
        const char *group, *action;
        std::vector<const char *> params;
        int result, status;
        int targets, lines;
        std::vector<std::string> persistent;
    } steps[] = {
        // Without a port the portal is made on 3260.
        {"", "AddTarget", {kDisk, "10.0.0.1"}, 0, 0, 1, 2, {disk + "@10.0.0.1:3260"}},
        // Saved already: nothing more.
        {"", "AddTarget", {kDisk, "10.0.0.1", "3260"}, 0, 0, 1, 2, {disk + "@10.0.0.1:3260"}},
        {"", "AddTarget", {kDisk, "10.0.0.2", "3260"}, 1, VEXO_STATUS_DUPLICATE_TARGET_ENTRY, 1, 2,
         {disk + "@10.0.0.1:3260"}},
        {"/Target0", "AddTargetPortal", {"10.0.0.1"}, 1, VEXO_STATUS_PORTAL_FOUND, 1, 2, {disk + "@10.0.0.1:3260"}},
        {"/Target0", "AddTargetPortal", {"10.0.0.1", "3261"}, 0, 0, 1, 4,
         {disk + "@10.0.0.1:3260", disk + "@10.0.0.1:3261"}},
        {"", "AddTarget", {kDisk, "fe80::1"}, 1, VEXO_STATUS_IPV6_NOT_SUPPORTED, 1, 4,
         {disk + "@10.0.0.1:3260", disk + "@10.0.0.1:3261"}},
        // The adapter must not log in to a deleted target after a reboot.
        {"", "DeleteTarget", {"0"}, 0, 0, 0, 0, {}},
    };
    // The steps run in order. A port-less add makes a portal line plus a login line. Repeating it
    // with 3260 changes nothing. The same name at another address is a duplicate. A portal that
    // already exists is found. Port 3261 adds two lines and a second login. IPv6 is refused. The
    // delete empties everything.
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.action) + " " + s.params[0] + " " + (s.params.size() > 1 ? s.params[1] : ""));
        Outcome o = act_at(lhba_path_ + s.group, s.action, s.params);
        EXPECT_EQ(s.result, o.result);
        EXPECT_EQ(s.status, o.status);
        EXPECT_EQ(s.targets, targets());
        std::string text = saved();
        // Counts lines by their newline characters, so a missing final newline would show up as
        // one line fewer.
        EXPECT_EQ(s.lines, static_cast<int>(std::count(text.begin(), text.end(), '\n'))) << text;
        EXPECT_EQ(s.persistent, persistent());
    }
}

// An add whose persistent login the adapter refuses takes the target back
// from tree and file; when the adapter's login cannot be taken back either,
// the target stays saved without it. Either way the next add, which the
// adapter accepts, ends with the target, both its lines and one login.
TEST_F(TargetAdds, FailedAddIsTakenBackOrCompletedByTheNext)
{
    // The key ends in the port and a trailing comma. target_line has an empty qualifier and
    // login_line has qualifier 0, the first free one, since the case starts with no logins.
    const std::string key = adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0," + kDisk + ",10.0.0.1,3260,";
    const std::string tail =
        std::string(",") + kInitiator + ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n";
    const std::string target_line = key + tail, login_line = key + "0" + tail;
    const struct {
        const char *name;
        bool delete_refused; // the take-back of the adapter's login fails too
    } cases[] = {{"add refused", false}, {"add and take-back refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no saved line, so any line found afterwards comes from that case's
        // add.
        std::remove(host_.path("/etc/config/TAQ/vexo/savetgt.txt").c_str());
        // Plans a refusal of the (6, 27) command for the add. When delete_refused is set, the (6,
        // 28) command that takes the login back is refused as well.
        plan_status(host_.root(), 6, 27, 1, 0, false);
        if (c.delete_refused)
            plan_status(host_.root(), 6, 28, 1, 0, false);
        Outcome o = act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"});
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_TRUE(persistent().empty());
        // Taken back, the target does not look saved; kept, it is complete
        // after the next add.
        EXPECT_EQ(c.delete_refused ? 1 : 0, targets());
        // Taken back, the target leaves neither tree nor file. Kept, only its portal line is
        // saved, without a login line.
        EXPECT_EQ(c.delete_refused ? target_line : "", saved());

        // Clearing the log means the fw_sent counts below cover the second add alone.
        clear_log(host_.root());
        o = act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status);
        EXPECT_EQ(1, targets());
        node *t = find_target(lhba_, kDisk);
        ASSERT_NE(nullptr, t);
        EXPECT_NE(nullptr, find_target_portal(t, "10.0.0.1", "3260"));
        EXPECT_EQ(target_line + login_line, saved());
        EXPECT_EQ(std::vector<std::string>{std::string(kDisk) + "@10.0.0.1:3260"}, persistent());
        // A first add sends the login once; completing a saved target first
        // takes back a login a killed add may have left.
        EXPECT_EQ(1u, fw_sent(host_.root(), 6, 27).size());
        EXPECT_EQ(c.delete_refused ? 1u : 0u, fw_sent(host_.root(), 6, 28).size());

        const std::string instance = std::to_string(t->u.grp->multi_instance->instance);
        // Deleting the target brings the host back to no line and no login, so the next case
        // starts the same way.
        ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba_path_, "DeleteTarget", {instance.c_str()}).result);
        ASSERT_EQ("", saved());
        ASSERT_TRUE(persistent().empty());
    }
}

// The same for a portal added to a target: a refused login takes the portal
// back, or leaves it saved without its login, and unfinished, when the
// adapter's cannot be taken back. The next add completes it; one more finds
// it whole.
TEST_F(TargetAdds, FailedPortalAddIsTakenBackOrCompletedByTheNext)
{
    const std::string key = adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0," + kDisk + ",";
    const std::string tail =
        std::string(",") + kInitiator + ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n";
    // The target's two lines from its port-less add: the portal line, then the login line under
    // qualifier 0.
    const std::string target_lines = key + "10.0.0.1,3260," + tail + key + "10.0.0.1,3260,0" + tail;
    // The second portal's login has a qualifier of its own.
    const std::string portal_line = key + "10.0.0.2,3260," + tail, login_line = key + "10.0.0.2,3260,1" + tail;
    const std::vector<std::string> target_login = {std::string(kDisk) + "@10.0.0.1:3260"};
    // The target is added once, outside the loop. Each case ends by deleting the new portal, which
    // restores target_lines and the single login.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"}).result);
    ASSERT_EQ(target_lines, saved());
    node *t = find_target(lhba_, kDisk);
    ASSERT_NE(nullptr, t);
    const std::string t_path = lhba_path_ + "/Target" + std::to_string(t->u.grp->multi_instance->instance);
    const struct {
        const char *name;
        bool delete_refused; // the take-back of the adapter's login fails too
    } cases[] = {{"add refused", false}, {"add and take-back refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plan_status(host_.root(), 6, 27, 1, 0, false);
        if (c.delete_refused)
            plan_status(host_.root(), 6, 28, 1, 0, false);
        Outcome o = act_at(t_path, "AddTargetPortal", {"10.0.0.2"});
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(target_login, persistent());
        // The portal stays in the tree only when the take-back was refused. In that case its
        // portal line is saved without a login line.
        EXPECT_EQ(c.delete_refused, find_target_portal(t, "10.0.0.2", "3260") != nullptr);
        EXPECT_EQ(target_lines + (c.delete_refused ? portal_line : ""), saved());

        clear_log(host_.root());
        o = act_at(t_path, "AddTargetPortal", {"10.0.0.2"});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status);
        node *portal = find_target_portal(t, "10.0.0.2", "3260");
        ASSERT_NE(nullptr, portal);
        EXPECT_EQ(target_lines + portal_line + login_line, saved());
        EXPECT_EQ((std::vector<std::string>{target_login[0], std::string(kDisk) + "@10.0.0.2:3260"}), persistent());
        EXPECT_EQ(1u, fw_sent(host_.root(), 6, 27).size());
        // Only the unfinished add's login is taken back first.
        EXPECT_EQ(c.delete_refused ? 1u : 0u, fw_sent(host_.root(), 6, 28).size());

        // Whole now: found, and nothing sent.
        clear_log(host_.root());
        // A third add finds the portal whole. It reports PORTAL_FOUND, sends no login and leaves
        // the file unchanged.
        o = act_at(t_path, "AddTargetPortal", {"10.0.0.2"});
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(VEXO_STATUS_PORTAL_FOUND, o.status);
        EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
        EXPECT_EQ(target_lines + portal_line + login_line, saved());

        // The portal's instance is read from the node itself and not assumed to be 1.
        const std::string instance = std::to_string(portal->u.grp->multi_instance->instance);
        ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(t_path, "DeleteTargetPortal", {instance.c_str()}).result);
        ASSERT_EQ(target_lines, saved());
        ASSERT_EQ(target_login, persistent());
    }
}

// A portal saved by another road while this tree does not show it (another
// process's add, discovery, a logout that left the target's line alone) is
// there: an AddTargetPortal of it finds it and sends nothing. An AddTarget
// of it answers 0, so the portal gets the boot login that no saved line
// names, and only then.
TEST_F(TargetAdds, PortalSavedByAnotherRoadIsFoundAndGetsOnlyTheBootLoginItLacks)
{
    const std::string key = adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0,";
    const std::string tail =
        std::string(",") + kInitiator + ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n";
    // The disk's own two lines and login come from a real add before the loop. Each case then
    // writes other lines after them, as another process would.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"}).result);
    node *t = find_target(lhba_, kDisk);
    ASSERT_NE(nullptr, t);
    const std::string t_path = lhba_path_ + "/Target" + std::to_string(t->u.grp->multi_instance->instance);
    const std::string other = key + kOther + ",10.0.0.9,3260,";
    const std::string disk_login = std::string(kDisk) + "@10.0.0.1:3260", other_login = std::string(kOther) + "@10.0.0.9:3260";
    const struct {
        const char *name, *group, *action;
        std::vector<const char *> params;
        // Each case's lines are written after the disk's two lines and before anything the action
        // appends.
        std::string lines; // written by the other road, behind the disk's two
        VEXO_status_t status;
        std::string added; // the login line the action adds
    } cases[] = {
        {"portal line alone", "/Target0", "AddTargetPortal", {"10.0.0.2"},
         key + kDisk + ",10.0.0.2,3260," + tail, VEXO_STATUS_PORTAL_FOUND, ""},
        {"portal and login lines", "/Target0", "AddTargetPortal", {"10.0.0.2"},
         key + kDisk + ",10.0.0.2,3260," + tail + key + kDisk + ",10.0.0.2,3260,7" + tail, VEXO_STATUS_PORTAL_FOUND,
         ""},
        {"target and login lines", "", "AddTarget", {kOther, "10.0.0.9", "3260"}, other + tail + other + "4" + tail,
         VEXO_STATUS_SUCCESS, ""},
        {"target line alone", "", "AddTarget", {kOther, "10.0.0.9", "3260"}, other + tail, VEXO_STATUS_SUCCESS,
         other + "0" + tail},
        {"target without port", "", "AddTarget", {kOther, "10.0.0.9"}, other + tail, VEXO_STATUS_SUCCESS,
         other + "0" + tail},
        {"name in other letters", "", "AddTarget", {"IQN.2001-04.COM.EXAMPLE:OTHER", "10.0.0.9"}, other + tail,
         VEXO_STATUS_SUCCESS, other + "0" + tail},
    };
    // first holds the disk's two lines. The adapter snapshot taken here, holding only the disk's
    // login, is saved back before every case so that no case inherits another's login.
    const std::string first = saved();
    hlvdsim::Machine adapter;
    ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, adapter, nullptr));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), first + c.lines);
        ASSERT_TRUE(hlvdsim::save_adapter(host_.root(), 0, adapter, nullptr));
        clear_log(host_.root());
        // An empty group selects the logical HBA path for AddTarget. Otherwise the disk's target
        // path is used for AddTargetPortal.
        Outcome o = act_at(c.group[0] ? t_path : lhba_path_, c.action, c.params);
        EXPECT_EQ(c.status ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(c.status, o.status) << o.text;
        // A portal line, with or without a login line, is found and nothing is sent. A saved
        // target without a login gets exactly one login under qualifier 0. Note that the added
        // line uses the saved lowercase name even when the request spelled it in upper case.
        EXPECT_EQ(c.added.empty() ? 0u : 1u, fw_sent(host_.root(), 6, 27).size());
        EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
        EXPECT_EQ(first + c.lines + c.added, saved());
        EXPECT_EQ(c.added.empty() ? std::vector<std::string>{disk_login}
                                  : (std::vector<std::string>{disk_login, other_login}),
                  persistent());
        // No case leaves a record of an unfinished add behind.
        EXPECT_EQ("", records());
    }
}

// An add killed after the adapter took its login, in another process that
// this tree never saw: its record names the login. The repeat, with the name
// in other letters, takes that login back as the adapter knows it, then
// builds the target with its saved values and completes it.
TEST_F(TargetAdds, UnfinishedAddMissingFromTheTreeIsSettledThenCompleted)
{
    const std::string key = adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0,";
    const std::string line_key = key + kDisk + ",10.0.0.1,3260,";
    // This tail differs from the defaults (No, CRC32C, Preferred), so the completed login line can
    // be seen to copy the saved target's values and not new defaults.
    const std::string tail =
        std::string(",") + kInitiator + ",No,Yes,CRC32C,None,None,,,,,Static,Prohibited,Preferred,Prohibited,True\n";
    hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), line_key + tail);
    const std::string records = host_.path("/etc/config/TAQ/vexo/pendtgt.txt");
    // The record names the target, the portal, qualifier 5 and the initiator, and the firmware is
    // given a matching persistent login under 5. The tree holds no target, so only the files and
    // the adapter know of the add.
    hlvdtest::write_file(records, key + kDisk + ",10.0.0.1,3260,5," + kInitiator + "\n");
    {
        hlvdsim::Machine m;
        ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        m.doc["adapters"][0]["functions"][0]["initiator"]["persistent"] = json::array(
            {{{"target", kDisk}, {"ip", "10.0.0.1"}, {"port", 3260}, {"isid", 5}, {"flags", 0x40},
              {"initiator", kInitiator}}});
        ASSERT_TRUE(hlvdsim::save_adapter(host_.root(), 0, m, nullptr));
    }
    clear_log(host_.root());
    // Calls the action handler directly on a zero-initialised parameter array, with only the
    // upper-case name and the address filled in.
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    std::snprintf(params[0], VEXO_VALUE_SIZE, "%s", "IQN.2001-04.COM.EXAMPLE:DISK");
    std::snprintf(params[1], VEXO_VALUE_SIZE, "10.0.0.1");
    ASSERT_EQ(0, targets());
    node *add = internal_get_node(lhba_, "AddTarget", VEXO_NODE_ACTION);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, do_AddTarget(lhba_, add, params));
    EXPECT_EQ(1, targets());
    EXPECT_NE(nullptr, find_target(lhba_, kDisk));
    // After the upper-case repeat: the saved portal line unchanged, then a login line under
    // qualifier 0 with the same saved values.
    EXPECT_EQ(line_key + tail + line_key + "0" + tail, saved());
    EXPECT_EQ(std::vector<std::string>{std::string(kDisk) + "@10.0.0.1:3260"}, persistent());
    // Exactly one take-back of the recorded login is sent, and the record file is left present but
    // empty.
    ASSERT_EQ(1u, fw_sent(host_.root(), 6, 28).size());
    EXPECT_EQ("", hlvdtest::read_file(records));
}

// A port-less AddTarget meets an unfinished add of another port of its
// address: the adapter kept that add's login while it answered a failure,
// and refused its take-back. The record is settled on its own portal, which
// ends whole with one login; port 3260, the add's own, keeps the login it
// had when added whole, and gets one when saved by another road without.
TEST_F(TargetAdds, PortlessAddSettlesAnotherPortsRecordOnItsOwnPortal)
{
    const std::string key = adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0,";
    const std::string tail =
        std::string(",") + kInitiator + ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n";
    // A snapshot of the adapter with no logins, saved back at the start of each round along with
    // removing both files.
    hlvdsim::Machine fresh;
    ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, fresh, nullptr));
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "3260 added whole" : "3260 saved by another road");
        std::remove(host_.path("/etc/config/TAQ/vexo/savetgt.txt").c_str());
        std::remove(host_.path("/etc/config/TAQ/vexo/pendtgt.txt").c_str());
        ASSERT_TRUE(hlvdsim::save_adapter(host_.root(), 0, fresh, nullptr));
        // In the round where 3260 was not added whole, it gets only a portal line, as if saved by
        // another road, and no login.
        if (!whole)
            hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), key + kDisk + ",10.0.0.1,3260," + tail);
        restart();
        if (whole) {
            ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"}).result);
        }
        const std::string t_path = target_path(kDisk);
        ASSERT_FALSE(t_path.empty());

        // Makes the adapter keep the 3261 login while answering a failure, and refuse the
        // take-back, so the failed AddTargetPortal leaves a record behind.
        plan_kept_login(host_.root());
        ASSERT_EQ(VEXO_STATUS_FAILURE, act_at(t_path, "AddTargetPortal", {"10.0.0.1", "3261"}).result);
        hlvdsim::fault_clear(host_.root());
        ASSERT_NE("", records());

        clear_log(host_.root());
        Outcome o = act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
        // Order of the logins: when 3260 was added whole, its login predates 3261's. Otherwise
        // 3260 gets its login only after the record's 3261 is settled, so it comes last.
        std::vector<std::string> logins = {std::string(kDisk) + "@10.0.0.1:3261"};
        if (whole)
            logins.insert(logins.begin(), std::string(kDisk) + "@10.0.0.1:3260");
        else
            logins.push_back(std::string(kDisk) + "@10.0.0.1:3260");
        EXPECT_EQ(logins, persistent());
        EXPECT_EQ(1, login_lines("10.0.0.1", "3260"));
        EXPECT_EQ(1, login_lines("10.0.0.1", "3261"));
        // Added whole, only 3261 needs a login. Saved by another road, 3260 needs one as well, so
        // two (6, 27) commands are sent.
        EXPECT_EQ(whole ? 1u : 2u, fw_sent(host_.root(), 6, 27).size())
            << "the record's portal gets its login, 3260 one where it has none";
        EXPECT_EQ("", records());

        // Whole: found, and nothing sent.
        clear_log(host_.root());
        // Repeating the 3261 portal add must now find the portal and send neither command.
        o = act_at(t_path, "AddTargetPortal", {"10.0.0.1", "3261"});
        EXPECT_EQ(VEXO_STATUS_PORTAL_FOUND, o.status);
        EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
        EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
    }
}

// A port or address the parameter check accepts has one meaning in the
// comparisons, the saved lines and the command; a port the check and the
// command would read as two numbers is refused before anything is written.
TEST_F(TargetAdds, PortIsOneNumberInTheCheckTheFileAndTheCommand)
{
    // The add leaves the disk with its two lines and its login. Every case below must keep these,
    // and the single target, exactly as they are.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"}).result);
    const std::string t_path = target_path(kDisk);
    ASSERT_FALSE(t_path.empty());
    const std::string lines = saved();
    const std::vector<std::string> logins = persistent();
    const struct {
        const char *name, *action;
        std::vector<const char *> params;
        VEXO_status_t result, status;
    } cases[] = {
        {"hexadecimal port", "AddTargetPortal", {"10.0.0.1", "0x0cbc"}, VEXO_STATUS_FAILURE,
         VEXO_STATUS_INVALID_VALUE},
        {"port with a leading zero", "AddTargetPortal", {"10.0.0.1", "03260"}, VEXO_STATUS_FAILURE,
         VEXO_STATUS_INVALID_VALUE},
        {"port after a space", "AddTargetPortal", {"10.0.0.1", " 3260"}, VEXO_STATUS_FAILURE,
         VEXO_STATUS_PORTAL_FOUND},
        {"port with a sign", "AddTargetPortal", {"10.0.0.1", "+3260"}, VEXO_STATUS_FAILURE, VEXO_STATUS_PORTAL_FOUND},
        {"address with leading zeros", "AddTargetPortal", {"010.0.0.001", "3260"}, VEXO_STATUS_FAILURE,
         VEXO_STATUS_PORTAL_FOUND},
        {"new target, hexadecimal port", "AddTarget", {kOther, "10.0.0.9", "0x0cbc"}, VEXO_STATUS_FAILURE,
         VEXO_STATUS_INVALID_VALUE},
        {"saved target, port with a sign", "AddTarget", {kDisk, "010.0.0.1", "+3260"}, VEXO_STATUS_SUCCESS,
         VEXO_STATUS_SUCCESS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clear_log(host_.root());
        const bool portal = std::strcmp(c.action, "AddTargetPortal") == 0;
        Outcome o = act_at(portal ? t_path : lhba_path_, c.action, c.params);
        EXPECT_EQ(c.result, o.result);
        EXPECT_EQ(c.status, o.status) << o.text;
        // An invalid value reports this exact text, naming the port field.
        if (c.status == VEXO_STATUS_INVALID_VALUE) {
            EXPECT_EQ("PortNumber: Invalid value.", o.text);
        }
        EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
        EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
        EXPECT_EQ(lines, saved());
        EXPECT_EQ("", records());
        EXPECT_EQ(logins, persistent());
        EXPECT_EQ(1, targets());
    }
    // A new portal is saved and sent in the one form.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(t_path, "AddTargetPortal", {"010.0.0.002", "+3262"}).result);
    EXPECT_EQ(1, login_lines("10.0.0.2", "3262"));
    EXPECT_EQ(std::string(kDisk) + "@10.0.0.2:3262", persistent().back());
    EXPECT_NE(nullptr, find_target_portal(find_target(lhba_, kDisk), "10.0.0.2", "3262"));
}

// A record that an earlier version left for a portal the commands cannot
// carry: its login was never sent, so it blocks no delete.
TEST_F(TargetAdds, RecordOfALoginNeverSentBlocksNoDelete)
{
    const std::string key = adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0,";
    const std::string tail =
        std::string(",") + kInitiator + ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n";
    const struct {
        const char *name, *ip, *port;
    } cases[] = {{"hexadecimal port", "10.0.0.1", "0x0cbc"}, {"address with a leading zero", "10.0.0.01", "3260"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes a portal line and a record in forms the commands refuse, then restarts
        // so the tree is built from them.
        const std::string portal = std::string(kDisk) + "," + c.ip + "," + c.port + ",";
        hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), key + portal + tail);
        hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/pendtgt.txt"), key + portal + "5," + kInitiator + "\n");
        restart();
        const std::string t_path = target_path(kDisk);
        ASSERT_FALSE(t_path.empty());
        clear_log(host_.root());
        // The instance is the text after the last "Target" in the path; for example
        // ".../LogicalHBA0/Target0" gives "0".
        Outcome o = act_at(lhba_path_, "DeleteTarget", {t_path.substr(t_path.rfind("Target") + 6).c_str()});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
        // The delete succeeds without any take-back, and it removes the record, the saved line and
        // the target.
        EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
        EXPECT_EQ("", records());
        EXPECT_EQ("", saved());
        EXPECT_EQ(0, targets());
    }
}

// The roads that save a portal without a login of its own: the start saves
// the targets the firmware lists, SendTargets discovery the targets it
// finds, and a logout leaves the target's line. An add of such a portal is
// not an unfinished add. AddTarget answers 0, so it gives the portal its
// boot login, under a free qualifier and with its line, once: the adapter
// logs in there at a reboot. AddTargetPortal answers 214 and sends nothing.
class TargetsOfOtherRoads : public BackendTest {
protected:
    TargetsOfOtherRoads()
        : BackendTest([] {
              json m = json::parse(machine(false));
              json &ini = m["adapters"][0]["functions"][0]["initiator"];
              ini["persistent"] = json::array();
              ini["targets"] = json::array(
                  {{{"id", 1}, {"name", kDisk}, {"portals", json::array({{{"ip", "10.0.0.1"}, {"port", 3260}}})}},
                   {{"id", 2}, {"name", kOther}, {"portals", json::array({{{"ip", "10.0.0.9"}, {"port", 3260}}})}},
                   // Reachable, but known to the firmware at no portal: the
                   // start lists it nowhere, a login to it logs in.
                   {{"id", 3}, {"name", kFound}}});
              ini["sendtargets_portals"] = json::array(
                  {{{"ip", "10.0.0.20"}, {"port", 3260},
                    {"targets", json::array({{{"name", kFound},
                                              {"portals", json::array({{{"ip", "10.0.0.21"}, {"port", 3260},
                                                                        {"tag", 1}}})}}})}}});
              return m.dump();
          }())
    {
    }
    static constexpr const char *kFound = "iqn.2001-04.com.example:found";
    std::string saved() { return hlvdtest::read_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt")); }
    json persistent()
    {
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        return m.doc["adapters"][0]["functions"][0]["initiator"].value("persistent", json::array());
    }
    std::string target_path(const char *name)
    {
        const std::string lhba = adapter_path("AW3TGT01") + "/iSCSIPhysicalHBA0/LogicalHBA0";
        // Searches instances 0 to 15 for a group whose TargetISCSIName matches, and returns an
        // empty string when none does.
        for (int i = 0; i < 16; ++i) {
            const std::string t = lhba + "/Target" + std::to_string(i);
            if (tag_at(t, VEXO_NODE_GROUP) >= 0 && value_at(t + "/TargetISCSIName") == name)
                return t;
        }
        return "";
    }
};

TEST_F(TargetsOfOtherRoads, AddOfASavedPortalGivesItItsBootLogin)
{
    const std::string lhba = adapter_path("AW3TGT01") + "/iSCSIPhysicalHBA0/LogicalHBA0";
    // Found by SendTargets discovery.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba + "/Discovery/SendTargetPortal0", "DiscoverTargets").result);
    ASSERT_FALSE(target_path(kFound).empty());
    // Logged in, then out: the login and its line go, the target's stays.
    const std::string other = target_path(kOther);
    ASSERT_FALSE(other.empty());
    // The login adds one persistent login and the logout removes it again, while the target's
    // saved line stays.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(other, "Login", {"10.0.0.9"}).result);
    ASSERT_EQ(1u, persistent().size());
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(other, "Logout").result);
    ASSERT_TRUE(persistent().empty());

    // The snapshot holds all three targets' lines. Each case writes it back together with the
    // adapter taken after the logout, so every case starts from no logins.
    const std::string lines = saved();
    for (const char *name : {kDisk, kOther, kFound})
        ASSERT_NE(std::string::npos, lines.find(std::string(",") + name + ",")) << name << " saved";
    hlvdsim::Machine adapter;
    ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, adapter, nullptr));
    const struct {
        const char *road, *group, *action;
        std::vector<const char *> params;
        VEXO_status_t status;
        // The name and address of the boot login an AddTarget is expected to leave. Both are null
        // for AddTargetPortal cases, which only find the portal.
        const char *name, *ip; // of the boot login an AddTarget leaves
    } cases[] = {
        {"listed by the firmware", "", "AddTarget", {kDisk, "10.0.0.1", "3260"}, VEXO_STATUS_SUCCESS, kDisk,
         "10.0.0.1"},
        {"listed by the firmware, no port", "", "AddTarget", {kDisk, "10.0.0.1"}, VEXO_STATUS_SUCCESS, kDisk,
         "10.0.0.1"},
        {"found by SendTargets", "", "AddTarget", {kFound, "10.0.0.21", "3260"}, VEXO_STATUS_SUCCESS, kFound,
         "10.0.0.21"},
        {"logged out", "", "AddTarget", {kOther, "10.0.0.9", "3260"}, VEXO_STATUS_SUCCESS, kOther, "10.0.0.9"},
        {"its portal again", kDisk, "AddTargetPortal", {"10.0.0.1", "3260"}, VEXO_STATUS_PORTAL_FOUND, nullptr,
         nullptr},
        {"a logged-out portal again", kOther, "AddTargetPortal", {"10.0.0.9"}, VEXO_STATUS_PORTAL_FOUND, nullptr,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), lines);
        ASSERT_TRUE(hlvdsim::save_adapter(host_.root(), 0, adapter, nullptr));
        clear_log(host_.root());
        // For AddTargetPortal the group names the target to look up. An empty group uses the
        // logical HBA.
        const std::string group = c.group[0] ? target_path(c.group) : lhba;
        Outcome o = act_at(group, c.action, c.params);
        EXPECT_EQ(c.status ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(c.status, o.status) << o.text;
        EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
        // Found portals send nothing and leave the logins and the saved lines unchanged.
        if (!c.name) {
            EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
            EXPECT_TRUE(persistent().empty());
            EXPECT_EQ(lines, saved());
            continue;
        }
        EXPECT_EQ(1u, fw_sent(host_.root(), 6, 27).size());
        const json held = persistent();
        ASSERT_EQ(1u, held.size());
        EXPECT_EQ(c.name, held[0].value("target", ""));
        EXPECT_EQ(c.ip, held[0].value("ip", ""));
        EXPECT_EQ(3260, held[0].value("port", 0));
        // Qualifier 0 is free because each case starts without logins. The appended line uses it
        // and is marked Discovered only for the target found by SendTargets.
        EXPECT_EQ(0, held[0].value("isid", -1));
        EXPECT_EQ(lines + adapter_path("AW3TGT01") + ",iSCSIPhysicalHBA0,LogicalHBA0," + c.name + "," + c.ip +
                      ",3260,0," + kInitiator + ",Yes,Yes,None,None,None,,,,," +
                      (std::strcmp(c.name, kFound) == 0 ? "Discovered" : "Static") +
                      ",Prohibited,Prohibited,Prohibited,True\n",
                  saved());
        // Whole now: a repeat sends nothing.
        clear_log(host_.root());
        // The same add repeated now succeeds without sending anything, and the portal keeps a
        // single login.
        o = act_at(group, c.action, c.params);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
        EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
        EXPECT_EQ(1u, persistent().size());

        std::string err;
        // After a reboot the adapter's sessions must consist of one session at the added portal,
        // opened from the persistent login.
        ASSERT_TRUE(hlvdsim::reboot_adapters(host_.root(), "", nullptr, &err)) << err;
        hlvdsim::Machine rebooted;
        ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, rebooted, nullptr));
        std::vector<std::string> sessions;
        for (const json &s :
             rebooted.doc["adapters"][0]["functions"][0]["initiator"].value("sessions", json::array()))
            sessions.push_back(s.value("target", "") + "@" + s["connection"].value("dest_ip", "") + " " +
                               s.value("isid", ""));
        EXPECT_EQ(std::vector<std::string>{std::string(c.name) + "@" + c.ip + " 00023d000000"}, sessions)
            << "the adapter logs in at the portal after a reboot";
    }
}

// Two adapters with an iSCSI function each. When the first fails at a
// start, the second takes its numbers: it must not meet the first one's
// unfinished add, which stays for the first adapter to settle.
class RenumberedAdapters : public BackendTest {
protected:
    RenumberedAdapters()
        : BackendTest([] {
              // Two copies of one adapter that differ in name, serial, bus and MAC, both starting
              // without persistent logins.
              json one = json::parse(machine(false))["adapters"][0];
              one["functions"][0]["initiator"]["persistent"] = json::array();
              json two = one;
              one["name"] = "first";
              two["name"] = "second";
              two["serial"] = "AW3TGT02";
              two["functions"][0]["bus"] = 5;
              two["functions"][0]["mac"] = "00:00:C9:B3:00:32";
              return json{{"adapters", json::array({one, two})}}.dump();
          }())
    {
    }
    void restart()
    {
        ASSERT_EQ(0, VEXO_exit());
        ASSERT_EQ(0, VEXO_init());
    }
    std::vector<std::string> persistent(size_t adapter)
    {
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_adapter(host_.root(), adapter, m, nullptr));
        std::vector<std::string> out;
        for (const json &p : m.doc["adapters"][adapter]["functions"][0]["initiator"].value("persistent", json::array()))
            out.push_back(p.value("target", "") + "@" + p.value("ip", "") + ":" + std::to_string(p.value("port", -1)));
        return out;
    }
    std::string records() { return hlvdtest::read_file(host_.path("/etc/config/TAQ/vexo/pendtgt.txt")); }
    // Counts the logged commands whose "adapter" field names the given adapter.
    static size_t sent_to(const std::vector<json> &entries, const char *adapter)
    {
        return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const json &e) {
            return e.value("adapter", "") == adapter;
        }));
    }
};

TEST_F(RenumberedAdapters, RecordIsSettledOnlyOnItsOwnAdapter)
{
    const std::string first = adapter_path("AW3TGT01");
    ASSERT_FALSE(first.empty());
    const std::string lhba = first + "/iSCSIPhysicalHBA0/LogicalHBA0";
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba, "AddTarget", {kDisk, "10.0.0.1"}).result);
    const std::string t_path = lhba + "/Target0";
    ASSERT_EQ(kDisk, value_at(t_path + "/TargetISCSIName"));
    // The first adapter keeps the portal's login and refuses its take-back.
    plan_kept_login(host_.root());
    // The first adapter keeps the 3261 login while failing the add and refuses its take-back, so
    // both logins stay and a record remains.
    ASSERT_EQ(VEXO_STATUS_FAILURE, act_at(t_path, "AddTargetPortal", {"10.0.0.1", "3261"}).result);
    hlvdsim::fault_clear(host_.root());
    const std::vector<std::string> kept_logins = {std::string(kDisk) + "@10.0.0.1:3260",
                                                  std::string(kDisk) + "@10.0.0.1:3261"};
    ASSERT_EQ(kept_logins, persistent(0));
    const std::string record = records();
    ASSERT_NE("", record);

    // The first adapter's driver fails: the second is numbered as it was.
    plan_adapter_gone(host_.root(), "first");
    restart();
    ASSERT_EQ(first, adapter_path("AW3TGT02"));
    clear_log(host_.root());
    // The result is not checked. What matters is that the second adapter is sent no take-back and
    // the record is left unchanged.
    act_at(lhba, "AddTarget", {kDisk, "10.0.0.1", "3261"});
    EXPECT_EQ(0u, sent_to(fw_sent(host_.root(), 6, 28), "second")) << "the second adapter took the record";
    EXPECT_EQ(record, records());

    // Back in its place, the first adapter settles its record.
    hlvdsim::fault_clear(host_.root());
    restart();
    ASSERT_EQ(first, adapter_path("AW3TGT01"));
    clear_log(host_.root());
    // Back under its own path, the first adapter sends one take-back for the record, then finds
    // itself with the same two logins and no record left.
    Outcome o = act_at(t_path, "AddTargetPortal", {"10.0.0.1", "3261"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    EXPECT_EQ(1u, sent_to(fw_sent(host_.root(), 6, 28), "first"));
    EXPECT_EQ(kept_logins, persistent(0));
    EXPECT_EQ("", records());
}

TEST_F(TargetAdds, BootTargetWhileDhcpDiscoversThemAddsNothing)
{
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(lhba_path_ + "/Discovery/DiscoverBootTargetThruDHCP", "Enabled"));
    ASSERT_EQ("Enabled", value_at(lhba_path_ + "/Discovery/DiscoverBootTargetThruDHCP"));
    // The fourth parameter is "True"; with DHCP boot-target discovery enabled, the add fails
    // before any target, file or login is made.
    Outcome o = act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1", "3260", "True"});
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(VEXO_STATUS_DISCOVER_BOOT_TARGET_FAILED, o.status);
    EXPECT_EQ(0, targets());
    EXPECT_FALSE(hlvdtest::file_exists(host_.path("/etc/config/TAQ/vexo/savetgt.txt")));
    EXPECT_TRUE(persistent().empty());
}

TEST_F(TargetAdds, TableHoldsAHundredAndTwentyEightTargets)
{
    // 127 targets are built straight into the tree. The add then makes the 128th, and one more is
    // refused with TGTTBL_FULL, leaving the count at 128.
    for (int i = 0; i < 127; ++i)
        ASSERT_NE(nullptr, setup_target(lhba_, ("iqn.2001-04.com.example:t" + std::to_string(i)).c_str(), nullptr,
                                        nullptr, nullptr, 0));
    Outcome o = act_at(lhba_path_, "AddTarget", {kDisk, "10.0.0.1"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
    o = act_at(lhba_path_, "AddTarget", {kOther, "10.0.0.1"});
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(VEXO_STATUS_TGTTBL_FULL, o.status);
    EXPECT_EQ(128, targets());
}

} // namespace iscsi_targets_test
} // namespace
