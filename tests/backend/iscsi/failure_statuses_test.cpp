// Every failure of the target adds, Login and AddSendTargetPortal says why,
// and none of them answers 0 with a failing last status: a persistent login
// the adapter refuses, an add whose record cannot be removed, a saved
// targets file the start cannot read and a portal line that cannot be
// flushed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mal/mal_core.h"
#include "mal/mal_path.h"
#include "mgmt/aw/vexo-backend/adapter/log_level.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace failure_statuses_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3STS01";
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kRecords[] = "/etc/config/TAQ/vexo/pendtgt.txt";
const char kPortals[] = "/etc/config/TAQ/vexo/savestp.txt";

// The adapter of the tests, and a later one whose start stores a status of
// its own (it has no interface to read).
std::string machine()
{
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3STS01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:35",
          "tcpip": { "if_handle": 7, "addresses": [ { "type": 1, "ip": "10.1.1.5", "mask": "255.255.255.0" } ] } }
      ] },
    { "name": "later", "family": "converged", "generation": "AW3", "serial": "AW3STS02",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 6, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:36" } ] } ] })");
    // The adapter logs in to the added target at any of its portals.
    m["adapters"][0]["functions"][0]["initiator"] = {{"name", kInitiator},
                                                     {"targets", json::array({{{"id", 1}, {"name", kAdded}}})}};
    return m.dump();
}

std::string failure_text(const char *file)
{
    return std::string(file) + ": " + std::strerror(EIO);
}

// The two adds of a portal: a target with its first, and another of the
// target.
struct AddRow {
    const char *action;
    const char *ip;
};
const AddRow kAdds[] = {{"AddTarget", "10.0.0.9"}, {"AddTargetPortal", "10.0.0.10"}};

bool portal_add(const AddRow &r)
{
    return std::strcmp(r.action, "AddTargetPortal") == 0;
}

class FailureStatuses : public IscsiHost
{
protected:
    void SetUp() override { fresh(); }
    // A new host, started, with no target.
    void fresh()
    {
        stop();
        host_.reset(new hlvdtest::SimHost(machine()));
        boot(kSerial, true);
    }
    node *added() { return find_target(lhba_, kAdded); }
    // A new host with the target added whole at 10.0.0.9.
    void with_target()
    {
        fresh();
        ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
    }
    // A new host for the add: with the target when the add is of another
    // portal.
    void ready(const AddRow &r)
    {
        if (portal_add(r))
            with_target();
        else
            fresh();
    }
    Outcome add(const AddRow &r)
    {
        return portal_add(r) ? act(added(), r.action, {r.ip}) : act(lhba_, r.action, {kAdded, r.ip});
    }
    std::string lhba_path() { return adapter_path(kSerial) + "/iSCSIPhysicalHBA0/LogicalHBA0"; }
    std::string file(const char *f) { return hlvdtest::read_file(host_->path(f)); }
    // The adapter's persistent logins of the added target at ip:3260.
    int logins(const char *ip)
    {
        int n = 0;
        for (const json &l : initiator().value("persistent", json::array()))
            n += l.value("target", "") == kAdded && l.value("ip", "") == ip && l.value("port", 0) == 3260;
        return n;
    }
    // The saved lines of the added target at ip:3260.
    int lines(const char *ip)
    {
        const std::string text = file(kSaved), of = std::string(",") + kAdded + "," + ip + ",3260,";
        int n = 0;
        for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1))
            ++n;
        return n;
    }
    // The portal at ip:3260 stands whole: its node, its two lines, one
    // login, and no record of it.
    void expect_whole(const char *ip)
    {
        ASSERT_NE(nullptr, added());
        EXPECT_NE(nullptr, find_target_portal(added(), ip, "3260"));
        EXPECT_EQ(2, lines(ip)) << file(kSaved);
        EXPECT_EQ(1, logins(ip));
        EXPECT_EQ(std::string::npos, file(kRecords).find(kAdded)) << file(kRecords);
    }
};

// The adapter refuses the persistent login of an add or a login: the action
// fails with the code the response mapping gives a plain refusal.
TEST_F(FailureStatuses, RefusedPersistentLoginFailsWithTheMappedStatus)
{
    const auto refused = [](const Outcome &o) {
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(VEXO_STATUS_INTERNAL_ERROR, o.status);
        EXPECT_EQ(vexo_status_message(VEXO_STATUS_INTERNAL_ERROR), o.text);
    };
    for (const AddRow &r : kAdds) {
        SCOPED_TRACE(r.action);
        ready(r);
        plan_status(host_->root(), 6, 27, 1, 0, false);
        refused(add(r));
    }
    SCOPED_TRACE("Login");
    with_target();
    plan_status(host_->root(), 6, 27, 1, 0, false);
    refused(act(added(), "Login"));
}

// Each open of the record file failing in turn during an add: 0 is answered
// only with the portal whole and its record gone; a failure says why, and
// its repeat ends whole.
TEST_F(FailureStatuses, AddAnswersZeroOnlyWithItsRecordGone)
{
    for (const AddRow &r : kAdds) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(r.action) + ", open " + std::to_string(n) + " fails");
            ready(r);
            Outcome o;
            bool fired = false;
            {
                hlvdtest::OpenFault fault(host_->path(kRecords), n, EIO);
                o = add(r);
                fired = fault.fired();
            }
            if (!fired)
                break;
            if (o.result == VEXO_STATUS_SUCCESS) {
                EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
            } else {
                EXPECT_EQ(VEXO_STATUS_FAILURE, o.status);
                EXPECT_EQ(failure_text(kRecords), o.text);
                const Outcome again = add(r);
                EXPECT_EQ(VEXO_STATUS_SUCCESS, again.result);
                EXPECT_EQ(VEXO_STATUS_SUCCESS, again.status) << again.text;
            }
            expect_whole(r.ip);
        }
    }
}

// The adapter does not list its sessions after an add that is whole, or
// describe the session of a login: the action answers 0 with its own
// status, not the refresh's.
TEST_F(FailureStatuses, SuccessKeepsItsStatusWhenTheSessionsCannotBeReadAgain)
{
    for (const AddRow &r : kAdds) {
        SCOPED_TRACE(r.action);
        ready(r);
        plan_status(host_->root(), 6, 29, 1);
        const Outcome o = add(r);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
        expect_whole(r.ip);
    }
    // A login the adapter does not describe afterwards is a login all the same.
    with_target();
    plan_status(host_->root(), 6, 14, 1);
    const Outcome o = act(added(), "Login");
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
}

// The start cannot read a saved file (the targets, the send-target portals)
// at one open or another. Where that leaves a saved line's node out of the
// tree, the start says why in its log and as its last status, whatever the
// later adapter stored, and a path to that node answers with it.
TEST_F(FailureStatuses, UnreadSavedLinesAreToldByTheStartAndTheirPaths)
{
    struct Row {
        const char *file;
        std::string line; // after the adapter's key
        const char *path; // below the LogicalHBA, to what the line builds
    };
    const std::string adapter = adapter_path(kSerial);
    const Row rows[] = {
        {kSaved,
         std::string(",iSCSIPhysicalHBA0,LogicalHBA0,") + kAdded + ",10.0.0.9,3260,," + kInitiator +
             ",Yes,Yes,None,None,None,,,,,Static,Prohibited,Prohibited,Prohibited,True\n",
         "/Target0/AddTargetPortal"},
        {kPortals,
         ",iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.30,3260,00-00-c9-b3-00-35,Yes,Yes,None,None,None,,,,,Prohibited,"
         "Prohibited,Prohibited\n",
         "/Discovery/SendTargetPortal0/DiscoverTargets"},
    };
    // Logged from the first start on: the level file the start reads is
    // written anew with this level.
    vexo_debug_level = VEXO_LOG_ERROR;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const std::string why = failure_text(row.file);
        const bool targets = row.file == kSaved;
        bool left_out = false;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("open " + std::to_string(n) + " fails");
            stop();
            std::remove(host_->path(VEXO_LOG_LEVEL_FILE).c_str());
            hlvdtest::write_file(host_->path(row.file), adapter + row.line);
            std::remove(host_->path(VEXO_LOG_FILE).c_str());
            bool fired = false;
            std::pair<VEXO_status_t, std::string> started;
            {
                hlvdtest::OpenFault fault(host_->path(row.file), n, EIO);
                count_ = vexo_counter;
                ASSERT_EQ(0, VEXO_init());
                started_ = true;
                started = last_status();
                fired = fault.fired();
            }
            if (!fired)
                break;
            lhba_ = get_node(tag_at(lhba_path(), VEXO_NODE_GROUP));
            ASSERT_NE(nullptr, lhba_);
            if (targets ? added() != nullptr
                        : check_for_stp_in_VEXO(internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP), "10.0.0.30",
                                                "3260") != 0)
                continue;
            left_out = true;
            EXPECT_EQ(std::make_pair(VEXO_STATUS_FAILURE, why), started);
            EXPECT_NE(std::string::npos, file(VEXO_LOG_FILE).find(why));
            const std::string path = "/" + lhba_path() + row.path;
            const char *params[] = {"IPAddress=10.0.0.10"};
            VEXO_status_t status = VEXO_STATUS_SUCCESS;
            EXPECT_EQ(RM_STATUS_ERROR_PATH_NOT_FOUND, MAL_DoActionFromPath(path.c_str(), 1, params, &status));
            EXPECT_EQ(std::make_pair(VEXO_STATUS_FAILURE, why), last_status());
        }
        EXPECT_TRUE(left_out) << "no open left the saved line out";
        stop();
        std::remove(host_->path(row.file).c_str());
    }
}

// The portal line of an AddSendTargetPortal is written but cannot be
// flushed: the action fails with the file's failure and leaves the file as
// it was, and its repeat adds the portal.
TEST_F(FailureStatuses, UnflushedPortalLineIsTakenBackAndTheRepeatAddsIt)
{
    node *discovery = internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, discovery);
    ASSERT_EQ(0, act(discovery, "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    const std::string before = file(kPortals);
    Outcome o;
    {
        hlvdtest::SyncFault fault(host_->path(kPortals), 1, EIO);
        o = act(discovery, "AddSendTargetPortal", {"10.0.0.21", "3260"});
        EXPECT_TRUE(fault.fired());
    }
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.status);
    EXPECT_EQ(failure_text(kPortals), o.text);
    EXPECT_EQ(before, file(kPortals));

    o = act(discovery, "AddSendTargetPortal", {"10.0.0.21", "3260"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
    const std::string after = file(kPortals);
    EXPECT_EQ(0u, after.find(before));
    EXPECT_NE(std::string::npos, after.find(",10.0.0.21,3260,", before.size())) << after;
}

} // namespace failure_statuses_test
} // namespace
