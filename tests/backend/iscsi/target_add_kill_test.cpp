// An AddTarget or AddTargetPortal killed before any one of its writes,
// renames and adapter commands, then met by the next call on that portal: a
// repeat of the add, a delete, or an adapter reboot and a Login of another
// target before the repeat; for a portal of another port of the target's
// address, an AddTarget without a port; for a target whose line another
// road saved without a login, a repeat or a delete. Whatever was left, the adapter's
// persistent logins for each portal end equal to its saved login lines, one
// after a repeat and none after a delete; 0 is answered only then. And the
// road an adapter's fault plan makes: a login the adapter kept while
// answering a failure, whose take-back it refused.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/fault_plan.h"
#include "sim/flash/converged_flash.h"
#include "sim/machine.h"
#include "support/change_killer.h"
#include "support/sim_host.h"

namespace
{
namespace target_add_kill_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3KIL02";
const char kOpen[] = "iqn.2001-04.com.example:open"; // the other target, logged in on one road
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kRecords[] = "/etc/config/TAQ/vexo/pendtgt.txt";

std::string machine()
{
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3KIL02",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:34" } ] } ] })");
    json init;
    init["name"] = kInitiator;
    init["targets"] = json::array({{{"id", 1}, {"name", kOpen}}});
    m["adapters"][0]["functions"][0]["initiator"] = init;
    return m.dump();
}

std::string real(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

// What the next call on the portal is.
enum Road { REPEAT, DELETE, REBOOT_LOGIN_REPEAT, PORTLESS_ADD_TARGET };

struct Case {
    const char *name;
    bool portal; // AddTargetPortal of a second portal of kAdded, else AddTarget of kAdded
    Road road;
    bool other_port = false; // the second portal is the first one's address on port 3261
    // kAdded's line saved by another road (the start, for a target the
    // firmware lists) without a login: the AddTarget gives it its login.
    bool saved = false;
};

class AddKill : public IscsiHost, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        host_.reset(new hlvdtest::SimHost(machine()));
        boot(kSerial, true);
    }
    void restart()
    {
        stop();
        boot(kSerial, true);
    }
    const char *ip() const { return GetParam().portal && !GetParam().other_port ? "10.0.0.10" : "10.0.0.9"; }
    int port() const { return GetParam().other_port ? 3261 : 3260; }
    node *added() { return find_target(lhba_, kAdded); }
    node *portal() { return added() ? find_target_portal(added(), ip(), std::to_string(port()).c_str()) : nullptr; }
    Outcome add()
    {
        if (GetParam().portal)
            return act(added(), "AddTargetPortal", {ip(), GetParam().other_port ? "3261" : ""});
        return act(lhba_, "AddTarget", {kAdded, ip()});
    }
    Outcome remove()
    {
        if (GetParam().portal)
            return act(added(), "DeleteTargetPortal", {std::to_string(portal()->u.grp->multi_instance->instance)});
        return act(lhba_, "DeleteTarget", {std::to_string(added()->u.grp->multi_instance->instance)});
    }
    // The other target, with a portal, logged in: a Login takes an ISID
    // qualifier, maybe the one a killed add gave the adapter.
    Outcome login_other()
    {
        node *t = find_target(lhba_, kOpen);
        if (!t) {
            t = setup_target(lhba_, kOpen, nullptr, nullptr, nullptr, 0);
            if (!t)
                return {VEXO_STATUS_FAILURE, VEXO_STATUS_FAILURE, ""};
            setup_portal(t, "10.0.0.1", "3260", "1", nullptr, nullptr, nullptr);
            node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
            set_prop_val(opts, "HeaderParam", "%s", "Prohibited");
            set_prop_val(opts, "DataParam", "%s", "Prohibited");
        }
        return act(t, "Login", {"10.0.0.1"});
    }

    // The ISID qualifiers of the portal's persistent logins: the adapter's,
    // and those of the saved login lines.
    std::vector<long> adapter_logins() { return adapter_logins(ip(), port()); }
    std::vector<long> adapter_logins(const std::string &address, int tcp_port)
    {
        std::vector<long> out;
        for (const json &p : initiator().value("persistent", json::array()))
            if (strcasecmp(p.value("target", "").c_str(), kAdded) == 0 && p.value("ip", "") == address &&
                p.value("port", 0) == tcp_port)
                out.push_back(p.value("isid", -1L));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<long> saved_logins() { return saved_logins(ip(), port()); }
    std::vector<long> saved_logins(const std::string &address, int tcp_port)
    {
        return saved_qualifiers(address, tcp_port, false);
    }
    // Whether the portal's own line, without a qualifier, is saved.
    bool portal_saved(const std::string &address, int tcp_port)
    {
        return !saved_qualifiers(address, tcp_port, true).empty();
    }
    // The qualifiers of the portal's saved login lines, or with `bare` one
    // entry per line without a qualifier.
    std::vector<long> saved_qualifiers(const std::string &address, int tcp_port, bool bare)
    {
        std::vector<long> out;
        const std::string path = host_->path(kSaved);
        if (!hlvdtest::file_exists(path))
            return out;
        const std::string text = hlvdtest::read_file(path);
        const std::string portal = std::string(",") + kAdded + "," + address + "," + std::to_string(tcp_port) + ",";
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            const size_t p = line.find(portal);
            if (p == std::string::npos || (line[p + portal.size()] == ',') != bare)
                continue;
            out.push_back(bare ? 0 : std::strtol(line.c_str() + p + portal.size(), nullptr, 10));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The host's files and the adapter's state as they stand.
    struct Snapshot {
        std::vector<std::pair<std::string, std::string>> files; // path, text ("" and absent alike)
    };
    Snapshot snapshot()
    {
        Snapshot s;
        for (const std::string &p : {host_->path(kSaved), host_->path(kRecords), adapter_state()})
            s.files.push_back({p, hlvdtest::file_exists(p) ? hlvdtest::read_file(p) : std::string()});
        return s;
    }
    void put_back(const Snapshot &s)
    {
        for (const auto &f : s.files)
            hlvdtest::write_file(f.first, f.second);
    }
    std::string adapter_state() { return hlvdsim::state_dir(host_->root()) + "/adapters/0.json"; }
};

TEST_P(AddKill, EveryKillIsSettledByTheNextCallOnThePortal)
{
    if (!hlvdtest::change_killer_available())
        GTEST_SKIP() << "no ptrace here";
    const Case &c = GetParam();
    if (c.portal) {
        ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
    }
    if (c.saved) {
        hlvdtest::write_file(host_->path(kSaved), adapter_path(kSerial) + ",iSCSIPhysicalHBA0,LogicalHBA0," + kAdded +
                                                      ",10.0.0.9,3260,," + kInitiator +
                                                      ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,"
                                                      "Prohibited,\n");
        restart();
        ASSERT_NE(nullptr, portal());
    }
    const Snapshot start = snapshot();
    const std::vector<std::string> dirs = {real(host_->path("/etc/config/TAQ/vexo")),
                                           real(hlvdsim::state_dir(host_->root()) + "/adapters")};
    int ran_through = 0;
    for (int n = 1; !ran_through; ++n) {
        put_back(start);
        restart();
        hlvdtest::KilledRun run;
        ASSERT_TRUE(hlvdtest::run_killed_before_change(n, dirs, [&] { return add().result; }, &run));
        SCOPED_TRACE("killed before change " + std::to_string(n) + ": " + (run.killed ? run.what : "none"));
        if (!run.killed) {
            ASSERT_EQ(0, run.exit_code);
            ran_through = n;
        }

        restart();
        Outcome o;
        size_t want = 1;
        if (c.road == DELETE) {
            want = 0;
            // A portal that never reached the file is not in the tree: no
            // delete to make, and nothing may be left of it.
            if (!portal()) {
                EXPECT_EQ(std::vector<long>{}, adapter_logins());
                EXPECT_EQ(std::vector<long>{}, saved_logins());
                continue;
            }
            o = remove();
        } else if (c.road == PORTLESS_ADD_TARGET) {
            o = act(lhba_, "AddTarget", {kAdded, ip()});
        } else {
            if (c.road == REBOOT_LOGIN_REPEAT) {
                stop();
                ASSERT_TRUE(hlvdsim::reboot_adapters(host_->root(), "", nullptr, nullptr));
                boot(kSerial, true);
                ASSERT_EQ(0, login_other().result);
            }
            o = add();
        }
        // A portal added whole before is found; any other answer is a failure.
        const bool found = c.portal && c.road != DELETE && o.status == VEXO_STATUS_PORTAL_FOUND;
        EXPECT_TRUE(o.result == VEXO_STATUS_SUCCESS || found) << o.result << " status " << o.status << " " << o.text;
        // The port-less add settles the other port's portal either way: whole,
        // or taken back when its line was never written.
        if (c.road == PORTLESS_ADD_TARGET)
            want = portal_saved(ip(), port()) ? 1 : 0;
        EXPECT_EQ(want, adapter_logins().size());
        EXPECT_EQ(adapter_logins(), saved_logins());
        if (c.other_port) {
            EXPECT_EQ(1u, adapter_logins(ip(), 3260).size());
            EXPECT_EQ(adapter_logins(ip(), 3260), saved_logins(ip(), 3260));
        }
    }
    // The add writes its record, its portal's line (unless saved), the
    // adapter's login and its line, and takes its record away: at least that
    // many points.
    EXPECT_GE(ran_through, c.saved ? 5 : 6);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AddKill,
    ::testing::Values(Case{"TargetRepeat", false, REPEAT}, Case{"TargetDelete", false, DELETE},
                      Case{"TargetRebootLoginRepeat", false, REBOOT_LOGIN_REPEAT},
                      Case{"PortalRepeat", true, REPEAT}, Case{"PortalDelete", true, DELETE},
                      Case{"PortalRebootLoginRepeat", true, REBOOT_LOGIN_REPEAT},
                      Case{"OtherPortThenAddTargetWithoutPort", true, PORTLESS_ADD_TARGET, true},
                      Case{"SavedTargetRepeat", false, REPEAT, false, true},
                      Case{"SavedTargetDelete", false, DELETE, false, true}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The adapter keeps the add's login while it answers a failure, and refuses
// its take-back: the add fails and stays unfinished. Met next by a delete,
// or by a repeat after a Login of another target took the next qualifier.
class FaultRoad : public AddKill
{
};

TEST_P(FaultRoad, LoginKeptByTheAdapterIsTakenBackByWhoeverComesNext)
{
    const Case &c = GetParam();
    if (c.portal) {
        ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
    }
    plan_kept_login(host_->root());
    EXPECT_EQ(VEXO_STATUS_FAILURE, add().result);
    hlvdsim::fault_clear(host_->root());
    ASSERT_EQ(1u, adapter_logins().size()) << "the adapter kept the login";

    Outcome o;
    size_t want = 1;
    if (c.road == DELETE) {
        want = 0;
        ASSERT_NE(nullptr, portal());
        o = remove();
    } else if (c.road == PORTLESS_ADD_TARGET) {
        o = act(lhba_, "AddTarget", {kAdded, ip()});
    } else {
        ASSERT_EQ(0, login_other().result);
        o = add();
    }
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    EXPECT_EQ(want, adapter_logins().size());
    EXPECT_EQ(adapter_logins(), saved_logins());
    if (c.other_port) {
        EXPECT_EQ(1u, adapter_logins(ip(), 3260).size());
        EXPECT_EQ(adapter_logins(ip(), 3260), saved_logins(ip(), 3260));
    }
    // Started again, the same.
    restart();
    EXPECT_EQ(want, adapter_logins().size());
    EXPECT_EQ(want == 1, portal() != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Roads, FaultRoad,
                         ::testing::Values(Case{"TargetDelete", false, DELETE},
                                           Case{"TargetLoginRepeat", false, REBOOT_LOGIN_REPEAT},
                                           Case{"PortalDelete", true, DELETE},
                                           Case{"PortalLoginRepeat", true, REBOOT_LOGIN_REPEAT},
                                           Case{"OtherPortThenAddTargetWithoutPort", true, PORTLESS_ADD_TARGET, true}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace target_add_kill_test
} // namespace
