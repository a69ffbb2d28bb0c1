// A discovery whose saved files cannot be read or written never answers 0
// over what it lost. Each open of the send-target portals file, of the
// saved targets file and of the records of unfinished discoveries failing
// in turn during a DiscoverTargets and a RefreshAvailableTargets through a
// portal with CHAP, which finds a target at two portals: the action
// answers 0 only with the target saved as a
// clean run saves it (Discovered, with the portal's CHAP) and no failing
// last status; otherwise it fails with the file's status (the refresh with
// its count of failed portals), keeps no line but a clean one and no portal
// without its line, and a repeat saves the target as a clean run does.
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace unsaved_discovery_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3DSF01";
const char kFolder[] = "/etc/config/TAQ/vexo/";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char *const kFiles[] = {"savestp.txt", "savetgt.txt", "pendstp.txt"};

// The line a clean discovery saves for the found target at a portal.
std::string clean_line(const char *ip, const char *port)
{
    return discovered_line(kFound, ip, port);
}

enum Road { DISCOVER, REFRESH };

struct Case {
    const char *name;
    Road road;
};

class UnsavedDiscovery : public FoundTargetHost, public ::testing::WithParamInterface<Case>
{
protected:
    // One host for every case: the portal added and given CHAP, and the
    // saved targets kept to be put back before each case.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_with_portal(found_target_machine(kSerial, "00:00:C9:B3:00:37").dump(), kSerial));
        saved_ = hlvdtest::read_file(host_->path(kSaved));
        ASSERT_NE(std::string::npos, saved_.find(kKept));
        ASSERT_EQ(std::string::npos, saved_.find(kFound));
    }
    // The found target gone again, from the file and the tree: a start per
    // case would cost most of the test's time.
    void fresh()
    {
        hlvdtest::write_file(host_->path(kSaved), saved_);
        node *t = find_target(lhba_, kFound);
        ASSERT_TRUE(!t || delete_target_node(t) == VEXO_STATUS_SUCCESS);
    }
    Outcome run(Road road)
    {
        if (road == DISCOVER)
            return act(portal(), "DiscoverTargets", {kFound});
        return act(internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP), "RefreshAvailableTargets");
    }
    // The saved lines of the found target; the others stay as they were.
    std::vector<std::string> found_lines()
    {
        std::vector<std::string> found, others;
        for (const std::string &l : lines_of(hlvdtest::read_file(host_->path(kSaved))))
            (l.find(std::string(",") + kFound + ",") != std::string::npos ? found : others).push_back(l);
        EXPECT_EQ(lines_of(saved_), others) << "another target's line changed";
        return found;
    }
    // The found target's portals in the tree ("10.0.0.1,3260"), and its type
    // and CHAP as it reads them; none when it is not in the tree.
    std::set<std::string> found_portals()
    {
        std::set<std::string> out;
        node *t = find_target(lhba_, kFound);
        if (!t)
            return out;
        for (node *p = get_first_instance(t, "TargetPortal"); p; p = next_group_instance(p))
            out.insert(prop(p, "TargetIPAddress") + "," + prop(p, "TargetPortNumber"));
        EXPECT_FALSE(out.empty()) << "a found target without a portal stays";
        EXPECT_EQ("Discovered", prop(t, "TargetType"));
        EXPECT_EQ("One-Way CHAP", prop(auth_of(t), "AuthenticationMethod"));
        EXPECT_EQ(kChapName, prop(auth_of(t), "TargetCHAPName"));
        return out;
    }
    // Every saved line of the found target is a clean one, and the tree
    // shows exactly the portals saved; all of them after a clean run.
    void expect_saved_whole(bool all)
    {
        const std::vector<std::string> clean = {clean_line("10.0.0.1", "3260"), clean_line("10.0.0.2", "3261")};
        const std::vector<std::string> saved = found_lines();
        std::set<std::string> portals;
        for (const std::string &l : saved) {
            if (l == clean[0])
                portals.insert("10.0.0.1,3260");
            else if (l == clean[1])
                portals.insert("10.0.0.2,3261");
            else
                ADD_FAILURE() << "a line no clean run saves: " << l;
        }
        EXPECT_EQ(saved.size(), portals.size()) << "a line saved twice";
        EXPECT_EQ(portals, found_portals()) << "the tree's portals are not the saved ones";
        if (all) {
            EXPECT_EQ(clean, saved);
        }
    }

    std::string saved_;
};

TEST_P(UnsavedDiscovery, EachFailedOpenKeepsOnlyWhatWasSavedWholeAndTheRepeatCompletesIt)
{
    const Road road = GetParam().road;
    int counted = 0;
    for (const char *file : kFiles) {
        const std::string path = std::string(kFolder) + file;
        int failed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string("open ") + std::to_string(n) + " of " + file + " fails");
            ASSERT_NO_FATAL_FAILURE(fresh());
            Outcome o;
            bool fired = false;
            {
                hlvdtest::OpenFault fault(host_->path(path), n, EIO);
                o = run(road);
                fired = fault.fired();
            }
            if (!fired) {
                EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
                expect_saved_whole(true);
                break;
            }
            if (o.result == VEXO_STATUS_SUCCESS) {
                EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << "0 with a failing last status: " << o.text;
                expect_saved_whole(true);
                continue;
            }
            ++failed;
            // A discovery that fails says why: the file's failure, with the
            // path as the product knows it; a refresh counts its portal.
            if (road == DISCOVER || o.status != VEXO_STATUS_REFRESH_TARGET_FAILURE) {
                EXPECT_EQ(VEXO_STATUS_FAILURE, o.status) << o.text;
                EXPECT_EQ(path + ": " + std::strerror(EIO), o.text);
            } else {
                ++counted;
                EXPECT_EQ("1 out of 1 SendTargetsPortals are failed to discover targets.", o.text);
            }
            expect_saved_whole(false);

            const Outcome again = run(road);
            EXPECT_EQ(VEXO_STATUS_SUCCESS, again.result) << again.status << " " << again.text;
            EXPECT_EQ(VEXO_STATUS_SUCCESS, again.status) << again.text;
            expect_saved_whole(true);
        }
        EXPECT_LT(0, failed) << "no failed open of " << file << " failed the action";
    }
    if (road == REFRESH) {
        EXPECT_LT(0, counted) << "no portal's failed discovery was counted";
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, UnsavedDiscovery,
                         ::testing::Values(Case{"DiscoverTargets", DISCOVER}, Case{"RefreshAvailableTargets", REFRESH}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace unsaved_discovery_test
} // namespace
