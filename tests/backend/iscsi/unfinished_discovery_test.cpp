// A discovery whose found targets could not be saved, met by a new start
// before its repeat. The firmware keeps what a SendTargets exchange answered
// in its target list (the portal here asks the simulated firmware to, as it
// does at a real portal), and a start saves a listed target without a line
// as a static one with the initiator's options. While the discovery's record
// stands, the start leaves such a target out and says why; the repeat
// (DiscoverTargets for the same or every target, or RefreshAvailableTargets)
// then saves it as a clean run does, a Discovered target with the portal's
// CHAP, and takes the record away. A narrower repeat leaves the wider
// record, a delete of the portal takes its records, a refused login leaves
// none of its own, records that cannot be read leave every such target out,
// and a discovery killed anywhere between its record and its last save
// leaves nothing that the next start saves otherwise.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/machine.h"
#include "support/change_killer.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace unfinished_discovery_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3UDR01";
const char kOther[] = "iqn.2001-04.com.example:other";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kRecords[] = "/etc/config/TAQ/vexo/pendstp.txt";

// The portal 10.0.0.1 answers `other` at its own portal too, and the
// firmware keeps what it answers.
std::string machine()
{
    json m = found_target_machine(kSerial, "00:00:C9:B3:00:38");
    json &portal = m["adapters"][0]["functions"][0]["initiator"]["sendtargets_portals"][0];
    portal["learn"] = true;
    portal["targets"].push_back(
        {{"name", kOther}, {"portals", json::array({{{"ip", "10.0.0.1"}, {"port", 3260}, {"tag", 1}}})}});
    return m.dump();
}

// The lines a clean discovery saves, in order: the found target's, and with
// `other` the other target's.
std::vector<std::string> clean_lines(bool other)
{
    std::vector<std::string> out = {discovered_line(kFound, "10.0.0.1", "3260"),
                                    discovered_line(kFound, "10.0.0.2", "3261")};
    if (other)
        out.push_back(discovered_line(kOther, "10.0.0.1", "3260"));
    return out;
}

std::string real(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

enum Road { DISCOVER_FOUND, DISCOVER_ALL, REFRESH };

class UnfinishedDiscovery : public FoundTargetHost
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_with_portal(machine(), kSerial));
        kept_ = hlvdtest::read_file(host_->path(kSaved));
        ASSERT_NE(std::string::npos, kept_.find(kKept));
    }
    void restart()
    {
        stop();
        ASSERT_NO_FATAL_FAILURE(boot(kSerial, true));
    }
    Outcome run(Road road)
    {
        if (road == REFRESH)
            return act(internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP), "RefreshAvailableTargets");
        return act(portal(), "DiscoverTargets", {road == DISCOVER_FOUND ? kFound : ""});
    }
    // The targets the firmware lists.
    std::set<std::string> listed()
    {
        std::set<std::string> out;
        for (const json &t : initiator().value("targets", json::array()))
            out.insert(t.value("name", ""));
        return out;
    }
    // Every saved line of the found targets is one a clean run saves, and
    // the tree shows exactly the portals saved, as a Discovered target with
    // the portal's CHAP. The lines of the firmware's own target stay.
    // `whole`: the saved lines of those targets, in order.
    void expect_clean(const std::vector<std::string> &whole = {})
    {
        std::vector<std::string> found, others;
        for (const std::string &l : lines_of(hlvdtest::read_file(host_->path(kSaved))))
            (l.find(kKept) == std::string::npos ? found : others).push_back(l);
        EXPECT_EQ(lines_of(kept_), others) << "the firmware's own target's lines changed";
        const std::vector<std::string> clean = clean_lines(true);
        std::set<std::string> saved;
        for (const std::string &l : found) {
            bool known = false;
            for (const std::string &c : clean)
                known = known || l == c;
            EXPECT_TRUE(known) << "a line no clean run saves: " << l;
            const size_t name = l.find(",iqn.") + 1;
            const size_t ip = l.find(',', name) + 1;
            const size_t port = l.find(',', ip) + 1;
            saved.insert(l.substr(name, l.find(',', port) - name));
        }
        EXPECT_EQ(found.size(), saved.size()) << "a line saved twice";
        std::set<std::string> shown;
        for (const char *name : {kFound, kOther}) {
            node *t = find_target(lhba_, name);
            if (!t)
                continue;
            EXPECT_EQ("Discovered", prop(t, "TargetType")) << name;
            EXPECT_EQ("One-Way CHAP", prop(auth_of(t), "AuthenticationMethod")) << name;
            EXPECT_EQ(kChapName, prop(auth_of(t), "TargetCHAPName")) << name;
            for (node *p = get_first_instance(t, "TargetPortal"); p; p = next_group_instance(p))
                shown.insert(std::string(name) + "," + prop(p, "TargetIPAddress") + "," +
                             prop(p, "TargetPortNumber"));
        }
        EXPECT_EQ(saved, shown) << "the tree's portals are not the saved ones";
        if (!whole.empty()) {
            EXPECT_EQ(whole, found);
        }
    }
    // The records the file holds, one per line.
    std::vector<std::string> records()
    {
        const std::string path = host_->path(kRecords);
        return hlvdtest::file_exists(path) ? lines_of(hlvdtest::read_file(path)) : std::vector<std::string>();
    }

    std::string kept_;
};

struct Case {
    const char *name;
    Road road;
    int failing_save; // the write open of the saved targets file that fails
};

class RestartBeforeTheRepeat : public UnfinishedDiscovery, public ::testing::WithParamInterface<Case>
{
};

TEST_P(RestartBeforeTheRepeat, TheStartLeavesTheFoundTargetsToTheRepeat)
{
    const Case &c = GetParam();
    {
        hlvdtest::OpenFault fault(host_->path(kSaved), c.failing_save, EIO, true);
        const Outcome o = run(c.road);
        ASSERT_TRUE(fault.fired());
        EXPECT_NE(VEXO_STATUS_SUCCESS, o.result);
    }
    ASSERT_EQ(1u, listed().count(kFound)) << "the firmware keeps what the portal answered";
    EXPECT_EQ(1u, records().size());

    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(expect_clean());
    EXPECT_EQ(VEXO_STATUS_FAILURE, start_status_.first);
    EXPECT_EQ("The discovery through 10.0.0.1:3260 did not finish: the targets it found are saved when it is "
              "repeated.",
              start_status_.second);
    // The client layer's start tells it again after its own reads.
    vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
    EXPECT_TRUE(backend_tell_left_out());
    EXPECT_EQ(start_status_, backendtest::last_status());

    const Outcome again = run(c.road);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, again.result) << again.status << " " << again.text;
    EXPECT_EQ(VEXO_STATUS_SUCCESS, again.status) << again.text;
    const std::vector<std::string> whole = clean_lines(c.road != DISCOVER_FOUND);
    ASSERT_NO_FATAL_FAILURE(expect_clean(whole));
    EXPECT_EQ(std::vector<std::string>{}, records());

    // What was saved is what the next start shows, with nothing to say.
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(expect_clean(whole));
    EXPECT_EQ(std::string::npos, start_status_.second.find("did not finish")) << start_status_.second;
    EXPECT_FALSE(backend_tell_left_out());
}

INSTANTIATE_TEST_SUITE_P(Roads, RestartBeforeTheRepeat,
                         ::testing::Values(Case{"DiscoverOneNothingSaved", DISCOVER_FOUND, 1},
                                           Case{"DiscoverOneSecondPortalUnsaved", DISCOVER_FOUND, 2},
                                           Case{"DiscoverAllLastTargetUnsaved", DISCOVER_ALL, 3},
                                           Case{"RefreshNothingSaved", REFRESH, 1}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// A repeat for one target settles only its own record: the wider one
// stands and keeps the other target out of the next start until a
// discovery of every target saves it. A delete of the portal takes every
// record of it, and the firmware's targets are then the start's, once it
// can read that no record stands.
TEST_F(UnfinishedDiscovery, ANarrowerRepeatLeavesTheWiderRecordAndADeleteTakesThemAll)
{
    {
        hlvdtest::OpenFault fault(host_->path(kSaved), 1, EIO, true);
        EXPECT_NE(VEXO_STATUS_SUCCESS, run(DISCOVER_ALL).result);
        EXPECT_TRUE(fault.fired());
    }
    ASSERT_EQ(0, run(DISCOVER_FOUND).result);
    const std::vector<std::string> left = records();
    ASSERT_EQ(1u, left.size());
    EXPECT_NE(std::string::npos, left[0].find(",10.0.0.1,3260,All,AW3UDR01")) << left[0];
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(nullptr, find_target(lhba_, kOther));
    ASSERT_NO_FATAL_FAILURE(expect_clean(clean_lines(false)));

    ASSERT_EQ(0, act(internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP), "DeleteSendTargetPortal", {"0"}).result);
    EXPECT_EQ(std::vector<std::string>{}, records());
    // Records that cannot be read leave every listed target without a line
    // out, and the start says why.
    {
        hlvdtest::OpenFault fault(host_->path(kRecords), 1, EIO);
        ASSERT_NO_FATAL_FAILURE(restart());
        EXPECT_TRUE(fault.fired());
    }
    EXPECT_EQ(nullptr, find_target(lhba_, kOther));
    EXPECT_EQ(VEXO_STATUS_FAILURE, start_status_.first);
    EXPECT_EQ(std::string(kRecords) + ": " + std::strerror(EIO), start_status_.second);
    ASSERT_NO_FATAL_FAILURE(restart());
    node *other = find_target(lhba_, kOther);
    ASSERT_NE(nullptr, other) << "a listed target without a record is the start's";
    EXPECT_EQ("Static", prop(other, "TargetType"));
}

// A discovery whose login the portal refuses made no exchange: it leaves no
// record of its own, and one that stood before it stays.
TEST_F(UnfinishedDiscovery, ARefusedLoginLeavesNoRecordOfItsOwn)
{
    const auto portal_down = [&](bool down) {
        hlvdsim::Machine m;
        ASSERT_TRUE(hlvdsim::load_adapter(host_->root(), 0, m, nullptr));
        m.doc["adapters"][0]["functions"][0]["initiator"]["sendtargets_portals"][0]["down"] = down;
        ASSERT_TRUE(hlvdsim::save_adapter(host_->root(), 0, m, nullptr));
    };
    ASSERT_NO_FATAL_FAILURE(portal_down(true));
    for (Road road : {DISCOVER_FOUND, DISCOVER_ALL})
        EXPECT_NE(VEXO_STATUS_SUCCESS, run(road).result);
    EXPECT_EQ(std::vector<std::string>{}, records());

    ASSERT_NO_FATAL_FAILURE(portal_down(false));
    {
        hlvdtest::OpenFault fault(host_->path(kSaved), 1, EIO, true);
        EXPECT_NE(VEXO_STATUS_SUCCESS, run(DISCOVER_FOUND).result);
    }
    const std::vector<std::string> left = records();
    ASSERT_EQ(1u, left.size());
    ASSERT_NO_FATAL_FAILURE(portal_down(true));
    for (Road road : {DISCOVER_FOUND, DISCOVER_ALL})
        EXPECT_NE(VEXO_STATUS_SUCCESS, run(road).result);
    EXPECT_EQ(left, records());
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(nullptr, find_target(lhba_, kFound));
}

// A discovery killed before any one of its writes, renames and adapter
// commands, then a new start and the repeat: the start saves nothing that a
// clean run would not, and the repeat saves every found target whole.
TEST_F(UnfinishedDiscovery, AKilledDiscoveryIsCompletedByItsRepeatAfterANewStart)
{
    if (!hlvdtest::change_killer_available())
        GTEST_SKIP() << "no ptrace here";
    const std::string state = hlvdsim::state_dir(host_->root()) + "/adapters/0.json";
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string &p : {host_->path(kSaved), host_->path(kRecords), state})
        before.push_back({p, hlvdtest::file_exists(p) ? hlvdtest::read_file(p) : std::string()});
    const std::vector<std::string> dirs = {real(host_->path("/etc/config/TAQ/vexo")),
                                           real(hlvdsim::state_dir(host_->root()) + "/adapters")};
    const std::vector<std::string> whole = clean_lines(true);
    int ran_through = 0, learnt = 0;
    for (int n = 1; !ran_through; ++n) {
        for (const auto &f : before)
            hlvdtest::write_file(f.first, f.second);
        ASSERT_NO_FATAL_FAILURE(restart());
        hlvdtest::KilledRun killed;
        ASSERT_TRUE(hlvdtest::run_killed_before_change(n, dirs, [&] { return run(DISCOVER_ALL).result; }, &killed));
        SCOPED_TRACE("killed before change " + std::to_string(n) + ": " + (killed.killed ? killed.what : "none"));
        if (!killed.killed) {
            ASSERT_EQ(0, killed.exit_code);
            ran_through = n;
        }
        learnt += listed().count(kFound) ? 1 : 0;

        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_NO_FATAL_FAILURE(expect_clean());
        const Outcome again = run(DISCOVER_ALL);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, again.result) << again.status << " " << again.text;
        ASSERT_NO_FATAL_FAILURE(expect_clean(whole));
        EXPECT_EQ(std::vector<std::string>{}, records());
    }
    // The record, the login, the exchange, three lines, the logout and the
    // record's removal; the firmware learnt the targets before some kills.
    EXPECT_GE(ran_through, 8);
    EXPECT_LT(1, learnt);
}

} // namespace unfinished_discovery_test
} // namespace
