// An add or a login whose login options cannot be read from their saved
// file never gives the adapter a login without them. Each open of the saved
// targets file failing in turn during an AddTargetPortal of a target with
// CHAP, an AddTarget of an initiator with CHAP, and a Login of a target with
// CHAP: the action answers 0 only with the adapter's new persistent login
// carrying the CHAP the user set and no failing last status; otherwise it
// fails with the file's status, the adapter holds no new login without that
// CHAP, and a repeat of the action completes it with the CHAP.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace unread_login_options_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3OPT01";
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kChapName[] = "tc";
const char kSecret[] = "secret123456";

// The target takes a login only with the CHAP the tests configure.
std::string machine()
{
    return one_function_aw3(kSerial, "00:00:C9:B3:00:36",
                            json::array({{{"id", 1}, {"name", kAdded}, {"chap", one_way_chap(kChapName, kSecret)}}}))
        .dump();
}

// The action that meets the fault. An AddTarget's CHAP is the initiator's;
// the others' the target's, added before.
enum Road { ADD_TARGET_PORTAL, ADD_TARGET, LOGIN };

struct Case {
    const char *name;
    Road road;
    const char *ip;
    const char *port;
    // A Login's own initiator name: its login is then told from the one the
    // target's add left at that portal, renewed with the same CHAP.
    const char *initiator;
};

class UnreadLoginOptions : public IscsiHost, public ::testing::WithParamInterface<Case>
{
protected:
    // A new host: the initiator given CHAP for a target add, else the
    // target added and given CHAP. The logins the adapter holds then are
    // not the action's.
    void fresh(const Case &c)
    {
        stop();
        host_.reset(new hlvdtest::SimHost(machine()));
        boot(kSerial, true);
        node *auth = nullptr;
        if (c.road != ADD_TARGET) {
            ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
            ASSERT_NE(nullptr, find_target(lhba_, kAdded));
            auth = auth_of(find_target(lhba_, kAdded));
        } else {
            auth = internal_get_node(internal_get_node(lhba_, "InitiatorLoginOptions", VEXO_NODE_GROUP),
                                     "Authentication", VEXO_NODE_GROUP);
        }
        const Outcome o = act(auth, "ConfigureCHAP", {"One-Way CHAP", "", "", kChapName, kSecret, "Required"});
        ASSERT_EQ(0, o.result) << o.status << " " << o.text;
        before_ = initiator().value("persistent", json::array()).get<std::vector<json>>();
    }
    Outcome run(const Case &c)
    {
        if (c.road == ADD_TARGET_PORTAL)
            return act(find_target(lhba_, kAdded), "AddTargetPortal", {c.ip, c.port});
        if (c.road == LOGIN)
            return act(find_target(lhba_, kAdded), "Login", {c.ip, c.port, c.initiator});
        return act(lhba_, "AddTarget", {kAdded, c.ip, c.port});
    }
    // The adapter's persistent logins of the portal that the action made:
    // each one held before is passed over once, as a login the action made
    // may look the same.
    std::vector<json> logins(const Case &c)
    {
        std::vector<json> out, old = before_;
        for (const json &p : initiator().value("persistent", json::array())) {
            bool held = false;
            for (size_t i = 0; i < old.size() && !held; ++i)
                if (old[i] == p) {
                    old.erase(old.begin() + static_cast<long>(i));
                    held = true;
                }
            if (!held && p.value("target", "") == kAdded && p.value("ip", "") == c.ip &&
                p.value("port", 0L) == std::stol(c.port))
                out.push_back(p);
        }
        return out;
    }
    static bool has_chap(const json &login) { return offers_one_way_chap(login, kChapName, kSecret); }

    std::vector<json> before_;
};

TEST_P(UnreadLoginOptions, EachFailedOpenLeavesNoLoginWithoutTheSavedChap)
{
    const Case &c = GetParam();
    int failed = 0, append_failed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("open " + std::to_string(n) + " fails");
        fresh(c);
        if (HasFatalFailure())
            return;
        Outcome o;
        bool fired = false;
        {
            hlvdtest::OpenFault fault(host_->path(kSaved), n, EIO);
            o = run(c);
            fired = fault.fired();
        }
        if (!fired) {
            EXPECT_EQ(0, o.result);
            break;
        }
        if (o.result == VEXO_STATUS_SUCCESS) {
            EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << "0 with a failing last status: " << o.text;
            const std::vector<json> l = logins(c);
            ASSERT_EQ(1u, l.size());
            EXPECT_TRUE(has_chap(l[0])) << l[0].dump();
            continue;
        }
        ++failed;
        // The append of the login's line answers its own status, as it
        // always has; every read answers the file's failure, with the path
        // as the product knows it, never the sysroot.
        if (o.status == VEXO_STATUS_ADD_PERSIST_FAILED) {
            ++append_failed;
        } else {
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.status);
            EXPECT_EQ(std::string(kSaved) + ": " + std::strerror(EIO), o.text);
        }
        for (const json &l : logins(c))
            EXPECT_TRUE(has_chap(l)) << "a login without the CHAP stays: " << l.dump();

        const Outcome again = run(c);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, again.result) << again.status << " " << again.text;
        EXPECT_EQ(VEXO_STATUS_SUCCESS, again.status) << again.text;
        const std::vector<json> l = logins(c);
        ASSERT_EQ(1u, l.size());
        EXPECT_TRUE(has_chap(l[0])) << l[0].dump();
    }
    EXPECT_LT(1, failed) << "no failed read failed the action";
    EXPECT_GE(1, append_failed) << "more than the login line's append answered its own status";
}

INSTANTIATE_TEST_SUITE_P(Actions, UnreadLoginOptions,
                         ::testing::Values(Case{"AddTargetPortalWithTheTargetsChap", ADD_TARGET_PORTAL, "10.0.0.11",
                                                "3262", ""},
                                           Case{"AddTargetWithTheInitiatorsChap", ADD_TARGET, "10.0.0.9", "3260", ""},
                                           Case{"LoginWithTheTargetsChap", LOGIN, "10.0.0.9", "3260",
                                                "iqn.1998-01.com.example:login"}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace unread_login_options_test
} // namespace
