// Login and logout of iSCSI sessions through the Target's actions against a
// simulated initiator: the portal and ISID choice, the CHAP and digest
// attempt plan, the persistent logins kept in the firmware and the saved
// targets file, the logout, and the sessions the firmware restores after a
// reboot.
#include <algorithm>
#include <functional>
#include <set>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/flash/converged_flash.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace iscsi_login_test {

using namespace backendtest;
using iscsitest::act;
using iscsitest::Outcome;
using json = nlohmann::json;

// These names match the targets in machine(): kOpen has a LUN and no login rules, kChap wants
// one-way CHAP, kFar is marked unreachable and kDigest sets its header digest to "none".
// kInitiator is the adapter's own name, which sessions and persistent logins are checked against.
const char kOpen[] = "iqn.2001-04.com.example:open";
const char kChap[] = "iqn.2001-04.com.example:chap";
const char kFar[] = "iqn.2001-04.com.example:far";
const char kDigest[] = "iqn.2001-04.com.example:digest";
const char kInitiator[] = "iqn.1998-01.com.example:host";

// The simulated host has one converged adapter with a single iSCSI function. Its initiator lists
// the four targets with ids 1 to 4. The array order matters: change_initiator code reaches kChap
// as targets[1].
json machine()
{
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3LGN01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22" } ] } ] })");
    json init;
    init["name"] = kInitiator;
    init["targets"] = json::array({
        {{"id", 1}, {"name", kOpen}, {"luns", json::array({{{"number", 0}, {"capacity", 2048}, {"block_size", 512}, {"vendor", "TESTVEND"}, {"product", "VirtualDisk0123"}, {"serial", "SN-0"}}})}},
        {{"id", 2},
         {"name", kChap},
         {"chap", {{"method", "one-way"}, {"target_name", "ini"}, {"target_secret", "secret123456"}}}},
        {{"id", 3}, {"name", kFar}, {"unreachable", true}},
        {{"id", 4}, {"name", kDigest}, {"digest", {{"header", "none"}}}},
    });
    // The initiator is attached to the only function, which is the path that initiator() and
    // change_initiator() read back as adapters[0].functions[0].initiator.
    m["adapters"][0]["functions"][0]["initiator"] = init;
    return m;
}

// Each test starts from a fresh machine(). All helpers read and change the adapter's state through
// files under host_.root(), so the Target nodes and the simulated firmware only meet through the
// backend calls under test.
class IscsiLogin : public BackendTest {
protected:
    IscsiLogin() : BackendTest(machine().dump()) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendTest::SetUp());
        // Every Target in these tests is made under this logical HBA. A test that restarts the
        // backend has to fetch the pointer again.
        lhba_ = initiator_at("Arcwright0/iSCSIPhysicalHBA0");
        ASSERT_NE(nullptr, lhba_);
    }

    // A Target with portals 10.0.0.1:3260 (tag 1) and 10.0.0.2:3261 (tag 2)
    // and the given login levels.
    node *target(const char *name, const char *chap = "Prohibited", const char *header = "Prohibited",
                 const char *data = "Prohibited")
    {
        // Creates the Target under lhba_ with no optional fields, then the two portals.
        // HeaderDigest is fixed to CRC32C, so only the HeaderParam and DataParam levels decide
        // whether an attempt offers a digest. A null Target returns before the portals, and a
        // failed portal setup is only an EXPECT, so the caller still gets the Target.
        node *t = setup_target(lhba_, name, nullptr, nullptr, nullptr, 0);
        EXPECT_NE(nullptr, t);
        if (!t)
            return nullptr;
        EXPECT_NE(nullptr, setup_portal(t, "10.0.0.1", "3260", "1", nullptr, nullptr, nullptr));
        EXPECT_NE(nullptr, setup_portal(t, "10.0.0.2", "3261", "2", nullptr, nullptr, nullptr));
        node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
        node *auth = internal_get_node(opts, "Authentication", VEXO_NODE_GROUP);
        set_prop_val(auth, "CHAPParam", "%s", chap);
        set_prop_val(opts, "HeaderParam", "%s", header);
        set_prop_val(opts, "DataParam", "%s", data);
        set_prop_val(opts, "HeaderDigest", "%s", "CRC32C");
        return t;
    }
    // The given strings are passed to the action in order. As the tests use them, they are the
    // address, the port, an entry left empty, and the ISID qualifier.
    Outcome login(node *t, const std::vector<std::string> &given = {}) { return act(t, "Login", given); }

    json initiator()
    {
        // The adapter is loaded from disk on each call, so every reading sees what the firmware
        // holds at that moment. Edits to the returned copy are lost.
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        return m.doc["adapters"][0]["functions"][0]["initiator"];
    }
    void change_initiator(const std::function<void(json &)> &edit)
    {
        // Load, edit and save happen in one step. An ASSERT failure here returns only from this
        // helper, not from the calling test.
        hlvdsim::Machine m;
        ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        edit(m.doc["adapters"][0]["functions"][0]["initiator"]);
        ASSERT_TRUE(hlvdsim::save_adapter(host_.root(), 0, m, nullptr));
    }
    std::string savetgt() { return hlvdtest::read_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt")); }
    // The qualifiers of the adapter's persistent logins to the target `name`.
    std::vector<int> persistent_isids(const char *name)
    {
        // A missing "persistent" array gives an empty result, and an entry without an isid counts
        // as -1. Sorting makes the comparison independent of firmware order.
        std::vector<int> out;
        for (const json &p : initiator().value("persistent", json::array()))
            if (p.value("target", "") == name)
                out.push_back(p.value("isid", -1));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The qualifiers of the persistent-login lines of savetgt.txt to `name`.
    std::vector<int> saved_isids(const char *name)
    {
        // Each line is split on commas. Field 3 is the target name and field 6 the qualifier, as
        // in the lines written by UnknownDigestLevelGivesOneAttemptWithoutThatDigest: adapter,
        // HBA, logical HBA, target, address, port, qualifier. An empty qualifier field reads as 0
        // through atoi.
        std::vector<int> out;
        std::string file = savetgt();
        for (size_t at = 0; at < file.size();) {
            size_t nl = file.find('\n', at);
            std::string line = file.substr(at, nl - at);
            // A last line without a newline is still read. A trailing newline ends the loop
            // without producing an empty line, because at then equals the size.
            at = nl == std::string::npos ? file.size() : nl + 1;
            std::vector<std::string> f;
            for (size_t from = 0;;) {
                size_t comma = line.find(',', from);
                f.push_back(line.substr(from, comma - from));
                // When no comma is left, substr with npos takes the rest of the line as the final
                // field.
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
            // Lines with six or fewer fields carry no qualifier and are skipped.
            if (f.size() > 6 && f[3] == name)
                out.push_back(std::atoi(f[6].c_str()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // One-way CHAP with the secret the CHAP target wants.
    void right_chap(node *t, const char *level)
    {
        // Sets the credentials the kChap target in machine() accepts. The CHAP level is left to
        // the caller, so a level that tries without CHAP first still sees a refusal.
        node *auth = internal_get_node(internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP), "Authentication",
                                       VEXO_NODE_GROUP);
        set_prop_val(auth, "CHAPParam", "%s", level);
        set_prop_val(auth, "AuthenticationMethod", "%s", "One-Way CHAP");
        set_prop_val(auth, "TargetCHAPName", "%s", "ini");
        set_prop_val(auth, "TargetSecret", "%s", "secret123456");
    }
    std::string prop(node *group, const char *name)
    {
        char v[VEXO_VALUE_SIZE] = "";
        // A failed read returns "error" rather than the empty buffer, so an equality check against
        // an expected value fails visibly.
        return internal_get_property(group, name, v) == VEXO_STATUS_SUCCESS ? v : "error";
    }

    node *lhba_ = nullptr;
};

int count_commands(const std::string &root, int subsystem, int opcode)
{
    int n = 0;
    // Each logged firmware command adds 1 when both its subsystem and its opcode match.
    for (const auto &c : fw_commands(root))
        n += c.first == subsystem && c.second == opcode;
    return n;
}

// The login, add and delete persistent-login commands of the log in order,
// each with its answer: "login 2/44".
std::vector<std::string> login_steps(const std::string &root)
{
    // Only subsystem 6 entries with opcode 23, 27 or 28 are kept. They are formatted as
    // status/additional status, and a missing field shows as -1.
    std::vector<std::string> out;
    for (const json &e : fw_entries(root)) {
        int op = e.value("opcode", -1);
        const char *what = op == 23 ? "login" : op == 27 ? "add" : op == 28 ? "del" : nullptr;
        if (e.value("subsystem", -1) != 6 || !what)
            continue;
        out.push_back(std::string(what) + " " + std::to_string(e.value("status", -1)) + "/" +
                      std::to_string(e.value("additional_status", -1)));
    }
    return out;
}

TEST_F(IscsiLogin, AddAndDeletePersistentLoginsKeepFirmwareAndFileInStep)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // The trailing 0 stands for no ETO and is stored in the firmware as 0xFFFFFFFF. With "True"
    // the flags read 0x140, while the "False" login below reads 0x40.
    ASSERT_EQ(0, make_session_persistent(t, "10.0.0.1", "3260", 5, nullptr, "True", kInitiator, 0));
    // Again: the firmware keeps one login of that portal and qualifier, the
    // file one line.
    ASSERT_EQ(0, make_session_persistent(t, "10.0.0.1", "3260", 5, nullptr, "True", kInitiator, 0));
    json p = initiator()["persistent"];
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0x140, p[0]["flags"]);
    EXPECT_EQ(5, p[0]["isid"]);
    EXPECT_EQ(0xFFFFFFFFu, p[0]["eto"].get<uint32_t>());
    std::string file = savetgt();
    // The saved line names the target, the portal, the qualifier 5 and the initiator, in that
    // order.
    EXPECT_NE(std::string::npos, file.find(std::string(kOpen) + ",10.0.0.1,3260,5," + kInitiator + ","));
    EXPECT_EQ(1, std::count(file.begin(), file.end(), '\n'));
    // The last field of the line is the boot argument as it was given.
    EXPECT_EQ(",True\n", file.substr(file.size() - 6));

    // A second portal and qualifier make a second entry, and the ETO of 30 is stored as given.
    ASSERT_EQ(0, make_session_persistent(t, "10.0.0.2", "3261", 6, nullptr, "False", kInitiator, 30));
    EXPECT_EQ(0x40, initiator()["persistent"][1]["flags"]);
    EXPECT_EQ(30, initiator()["persistent"][1]["eto"]);

    // Deleting by target, portal and qualifier removes both the firmware entry and only its own
    // line from the file.
    EXPECT_EQ(0, delete_persistent(get_port_number(t), 0, 0, t, kOpen, "10.0.0.1", "3260", 5, kInitiator, 0));
    EXPECT_EQ(1u, initiator()["persistent"].size());
    EXPECT_EQ(std::string::npos, savetgt().find(",3260,5,"));
    EXPECT_NE(std::string::npos, savetgt().find(",3261,6,"));

    // Any refusal but "no such login" is status 127 and the line stays.
    plan_status(host_.root(), 6, 28, 2, 21, false);
    // plan_status has the next subsystem 6, opcode 28 delete refused. The call fails with
    // DEL_PERSIST_FAILED, and the file and firmware both keep the 3261 login.
    EXPECT_NE(0, delete_persistent(get_port_number(t), 0, 0, t, kOpen, "10.0.0.2", "3261", 6, kInitiator, 0));
    EXPECT_EQ(VEXO_STATUS_DEL_PERSIST_FAILED, last_status().first);
    EXPECT_NE(std::string::npos, savetgt().find(",3261,6,"));
    EXPECT_EQ(1u, initiator()["persistent"].size());

    // A login the firmware no longer holds counts as deleted: its line goes,
    // and the refusal is not left as the last status.
    change_initiator([](json &ini) { ini["persistent"] = json::array(); });
    // With the firmware's list emptied, the delete is refused as a missing login. Clearing the
    // last status first shows whether the delete leaves that refusal behind.
    vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
    EXPECT_EQ(0, delete_persistent(get_port_number(t), 0, 0, t, kOpen, "10.0.0.2", "3261", 6, kInitiator, 0));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, last_status().first);
    EXPECT_EQ("", savetgt());
    // The three deletes are the accepted one, the planned refusal and the one for a login already
    // gone.
    EXPECT_EQ(3, count_commands(host_.root(), 6, 28));
}

node *newest_session(node *t)
{
    node *last = nullptr;
    // Session instances are followed through next_instance until an instance number of -1 ends the
    // list. The last real one is returned, or null when the Target has none. Tests rely on a new
    // Session being appended at the end.
    for (node *s = get_first_instance(t, "Session"); s && vexo_is_instance(s) && s->u.grp->multi_instance->instance != -1;
         s = s->u.grp->multi_instance->next_instance)
        last = s;
    return last;
}

TEST_F(IscsiLogin, PortalIsPortalZeroOrTheOneOfTheGivenAddress)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    const struct {
        std::vector<std::string> params;
        int result;
        VEXO_status_t status;
        const char *dest_ip, *dest_port;
    } cases[] = {
        {{}, 0, VEXO_STATUS_SUCCESS, "10.0.0.1", "3260"},
        {{"", "3261"}, 1, VEXO_STATUS_PORTAL_NOT_FOUND, nullptr, nullptr},
        {{"10.0.0.2", ""}, 0, VEXO_STATUS_SUCCESS, "10.0.0.2", "3261"},
        {{"10.0.0.2", "3260"}, 1, VEXO_STATUS_PORTAL_NOT_FOUND, nullptr, nullptr},
        {{"10.0.0.9", "3260"}, 1, VEXO_STATUS_PORTAL_NOT_FOUND, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        std::string what = c.params.empty() ? "none" : c.params[0] + ":" + c.params[1];
        Outcome o = login(t, c.params);
        EXPECT_EQ(c.result, static_cast<int>(o.result)) << what;
        EXPECT_EQ(c.status, o.status) << what;
        if (!c.dest_ip)
            continue;
        // The newest Session holds the Connection of the login just made, and its destination
        // shows which portal was picked.
        node *conn = get_first_instance(newest_session(t), "Connection");
        EXPECT_EQ(c.dest_ip, prop(conn, "DestinationIPAddress")) << what;
        EXPECT_EQ(c.dest_port, prop(conn, "DestinationPortNumber")) << what;
    }
    // A Target with no portal at all cannot pick portal zero and is refused the same way.
    node *bare = setup_target(lhba_, "iqn.2001-04.com.example:bare", nullptr, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(VEXO_STATUS_PORTAL_NOT_FOUND, login(bare).status);
}

TEST_F(IscsiLogin, SuccessfulLoginBuildsSessionLunsAndPersistentLogin)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // A login on an empty Target builds a Session, a Connection and the LUN the simulated target
    // reports, and it also adds a persistent login.
    Outcome o = login(t);
    ASSERT_EQ(0, o.result);
    node *s = get_first_instance(t, "Session");
    ASSERT_NE(nullptr, s);
    ASSERT_NE(nullptr, get_first_instance(s, "Connection"));
    EXPECT_EQ("Open", prop(s, "SessionStatus"));
    // The qualifier is shown as four hex digits, and the first free one is 0.
    EXPECT_EQ("0000", prop(s, "ISIDQualifier"));
    EXPECT_EQ(kInitiator, prop(s, "SessionInitiatorName"));
    EXPECT_EQ("True", prop(s, "Persistent"));
    EXPECT_NE(nullptr, get_first_instance(t, "LUN"));
    EXPECT_EQ("N/A", prop(t, "ETO")); // served through the driver's callback
    json p = initiator()["persistent"];
    ASSERT_EQ(1u, p.size());
    // The login's own persistent entry carries flags 0x40 and qualifier 0, and the saved line
    // holds the same portal and qualifier.
    EXPECT_EQ(0x40, p[0]["flags"]);
    EXPECT_EQ(0, p[0]["isid"]);
    EXPECT_NE(std::string::npos, savetgt().find(std::string(kOpen) + ",10.0.0.1,3260,0,"));
}

TEST_F(IscsiLogin, IsidQualifierRules)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // No session yet: the given qualifier is not used.
    ASSERT_EQ(0, login(t, {"10.0.0.1", "3260", "", "5"}).result);
    // Without any Session, the given qualifier 5 is ignored and the lowest free one is used.
    EXPECT_EQ("0000", prop(newest_session(t), "ISIDQualifier"));
    const struct {
        const char *isid;
        int result;
        VEXO_status_t status;
        const char *qualifier;
    } cases[] = {
        {"5", 0, VEXO_STATUS_SUCCESS, "0005"},
        {"5", 1, VEXO_STATUS_ISID_ALREADY_IN_USE, nullptr},
        {"0x1f", 0, VEXO_STATUS_SUCCESS, "001f"},
        {"", 0, VEXO_STATUS_SUCCESS, "0001"},
    };
    for (const auto &c : cases) {
        Outcome o = login(t, {"10.0.0.2", "3261", "", c.isid});
        EXPECT_EQ(c.result, static_cast<int>(o.result)) << c.isid;
        EXPECT_EQ(c.status, o.status) << c.isid;
        if (c.qualifier) {
            EXPECT_EQ(c.qualifier, prop(newest_session(t), "ISIDQualifier")) << c.isid;
        }
    }
}

TEST_F(IscsiLogin, ClosedSessionToThePortalIsReused)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // The first login takes qualifier 0 at portal zero, and the second asks for 7 at the same
    // portal, which becomes sessions[1] in the firmware.
    ASSERT_EQ(0, login(t, {"10.0.0.1", "3260", "", "", "", ""}).result);
    ASSERT_EQ(0, login(t, {"10.0.0.1", "3260", "", "7", "", ""}).result);
    node *closed = newest_session(t);
    // Firmware status 0x20 makes the Session property read Closed.
    change_initiator([](json &ini) { ini["sessions"][1]["status"] = 0x20; });
    ASSERT_EQ("Closed", prop(closed, "SessionStatus"));
    // Logging in again to portal zero reuses the closed Session: no node is added, qualifier 7 is
    // kept, and the firmware still lists two sessions.
    ASSERT_EQ(0, login(t).result);
    EXPECT_EQ(closed, newest_session(t)) << "no new Session node";
    EXPECT_EQ("0007", prop(closed, "ISIDQualifier"));
    EXPECT_EQ("Open", prop(closed, "SessionStatus"));
    EXPECT_EQ(2u, initiator()["sessions"].size());
}

TEST_F(IscsiLogin, ChapAndDigestAttemptPlan)
{
    // A new session's login is added before each attempt, and a retry's
    // once more right after the refusal; a refused one is deleted once for
    // the CHAP level (Discouraged or Preferred) and once for the new session.
    const struct {
        const char *name, *chap, *header, *data;
        int result;
        VEXO_status_t status;
        int attempts, adds, deletes;
    } cases[] = {
        // Wrong secret: CHAP with and without the header digest, then no CHAP twice.
        {kChap, "Preferred", "Preferred", "Prohibited", 1, VEXO_STATUS_AUTHENTICATION_FAILURE, 4, 7, 8},
        // A refusal other than authentication or digest ends the plan at once.
        {kFar, "Preferred", "Preferred", "Prohibited", 1, VEXO_STATUS_LOGIN_FAILED, 1, 1, 1},
        // The digest is refused, the login without it is accepted.
        {kDigest, "Prohibited", "Preferred", "Prohibited", 0, VEXO_STATUS_SUCCESS, 2, 3, 1},
        {kDigest, "Prohibited", "Prohibited", "Prohibited", 0, VEXO_STATUS_SUCCESS, 1, 1, 0},
        {kOpen, "Sometimes", "Prohibited", "Prohibited", 1, VEXO_STATUS_SUCCESS, 0, 0, 0},
    };
    // The adapter's persistent logins by target and qualifier.
    auto held = [this]() {
        // A set keyed on target and qualifier counts the distinct persistent logins. The count
        // check against the raw list size then shows that none is duplicated.
        std::set<std::pair<std::string, int>> keys;
        for (const json &p : initiator().value("persistent", json::array()))
            keys.emplace(p.value("target", ""), p.value("isid", -1));
        return keys.size();
    };
    for (const auto &c : cases) {
        std::string what = std::string(c.name) + " " + c.chap + "/" + c.header;
        // Targets are reused across cases, so the second kDigest case logs in again on the Target
        // the first case made.
        node *t = find_target(lhba_, c.name);
        if (!t)
            t = target(c.name);
        node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
        node *auth = internal_get_node(opts, "Authentication", VEXO_NODE_GROUP);
        set_prop_val(auth, "CHAPParam", "%s", c.chap);
        set_prop_val(opts, "HeaderParam", "%s", c.header);
        set_prop_val(opts, "DataParam", "%s", c.data);
        set_prop_val(auth, "AuthenticationMethod", "%s", "One-Way CHAP");
        set_prop_val(auth, "TargetCHAPName", "%s", "ini");
        // Every case uses a wrong secret, so kChap refuses each CHAP attempt and the plan runs to
        // its end.
        set_prop_val(auth, "TargetSecret", "%s", "wrongsecret12");
        size_t persistent = held();
        // The persistent count is taken and the log cleared before the login, so the counts cover
        // only this action.
        clear_log(host_.root());
        Outcome o = login(t);
        EXPECT_EQ(c.result, static_cast<int>(o.result)) << what;
        EXPECT_EQ(c.status, o.status) << what;
        EXPECT_EQ(c.attempts, count_commands(host_.root(), 6, 23)) << what;
        EXPECT_EQ(c.adds, count_commands(host_.root(), 6, 27)) << what;
        EXPECT_EQ(c.deletes, count_commands(host_.root(), 6, 28)) << what;
        // Only the successful attempt's persistent login remains, and once.
        EXPECT_EQ(persistent + (c.result == 0 ? 1 : 0), held()) << what;
        EXPECT_EQ(held(), initiator().value("persistent", json::array()).size()) << what;
    }
    // The retry's qualifier is generated again: the refused attempt left no
    // Session holding its qualifier, so the lowest free one serves again.
    EXPECT_EQ("0000", prop(get_first_instance(find_target(lhba_, kDigest), "Session"), "ISIDQualifier"));
}

TEST_F(IscsiLogin, ChapTargetWantsTheRightSecret)
{
    // The Target starts with CHAP Prohibited and the right CHAP name. Each case then sets the
    // level and the secret.
    node *t = target(kChap, "Prohibited");
    ASSERT_NE(nullptr, t);
    node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    node *auth = internal_get_node(opts, "Authentication", VEXO_NODE_GROUP);
    set_prop_val(auth, "AuthenticationMethod", "%s", "One-Way CHAP");
    set_prop_val(auth, "TargetCHAPName", "%s", "ini");
    const struct {
        const char *chap, *secret;
        int result;
        VEXO_status_t status;
    } cases[] = {
        {"Prohibited", "secret123456", 1, VEXO_STATUS_AUTHENTICATION_FAILURE},
        {"Required", "secret123457", 1, VEXO_STATUS_AUTHENTICATION_FAILURE},
        {"Required", "secret123456", 0, VEXO_STATUS_SUCCESS},
    };
    for (const auto &c : cases) {
        set_prop_val(auth, "CHAPParam", "%s", c.chap);
        set_prop_val(auth, "TargetSecret", "%s", c.secret);
        Outcome o = login(t);
        EXPECT_EQ(c.result, static_cast<int>(o.result)) << c.chap << " " << c.secret;
        EXPECT_EQ(c.status, o.status) << c.chap << " " << c.secret;
    }
    // The refused attempts leave no session, no persistent login and no saved line behind, so
    // exactly one of each remains.
    EXPECT_EQ(1u, initiator()["sessions"].size());
    EXPECT_EQ(1u, initiator()["persistent"].size());
    std::string file = savetgt();
    EXPECT_EQ(1, std::count(file.begin(), file.end(), '\n')) << file;
}

TEST_F(IscsiLogin, RefusedAttemptOfANewSessionIsDeletedAgainAndTheLoginGoesOn)
{
    const struct {
        const char *name, *chap;
        int result;
        VEXO_status_t status;
        std::vector<std::string> steps;
    } cases[] = {
        // Refused without CHAP: deleted for the level, then again for the new
        // session, which the adapter no longer holds (2/46); the retry's
        // login is added after the refusal, and again before it is sent.
        {kChap, "Discouraged", 0, VEXO_STATUS_SUCCESS,
         {"add 0/0", "login 2/44", "del 0/0", "del 2/46", "add 0/0", "add 0/0", "login 0/0"}},
        // An unreachable target: only the new session's delete.
        {kFar, "Preferred", 1, VEXO_STATUS_LOGIN_FAILED, {"add 0/0", "login 2/19", "del 0/0"}},
    };
    for (const auto &c : cases) {
        node *t = target(c.name);
        ASSERT_NE(nullptr, t);
        // The secret is right, so with Discouraged the retry that adds CHAP is accepted.
        right_chap(t, c.chap);
        clear_log(host_.root());
        Outcome o = login(t);
        EXPECT_EQ(c.result, static_cast<int>(o.result)) << c.name;
        EXPECT_EQ(c.status, o.status) << c.name;
        EXPECT_EQ(c.steps, login_steps(host_.root())) << c.name;
    }
    // Only the accepted attempt's qualifier is held, by the adapter and the file.
    node *s = get_first_instance(find_target(lhba_, kChap), "Session");
    // Qualifier 0 was freed by the refused attempt and given again to the accepted one, so adapter
    // and file each hold only 0.
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("0000", prop(s, "ISIDQualifier"));
    EXPECT_EQ(std::vector<int>{0}, persistent_isids(kChap));
    EXPECT_EQ(std::vector<int>{0}, saved_isids(kChap));
    EXPECT_TRUE(persistent_isids(kFar).empty());
    EXPECT_TRUE(saved_isids(kFar).empty());
}

struct ReuseCase {
    const char *chap, *header;
    // With digest_refused set, kChap's entry in the firmware sets its header digest to "none".
    bool digest_refused; // the target refuses a header digest
    std::vector<std::string> steps;
    std::vector<int> kept; // qualifiers of the persistent logins left
};

// Runs the reuse test once for each ReuseCase in the instantiation below.
class IscsiLoginReuse : public IscsiLogin, public ::testing::WithParamInterface<ReuseCase> {};

// A closed session to the portal is logged in again and its first attempt is
// refused: whatever the CHAP level, the session's boot login stays as it was
// and the next attempt keeps its qualifier; the accepted attempt's options
// then replace the boot login's under that qualifier, so the portal keeps one.
TEST_P(IscsiLoginReuse, RefusedFirstAttemptKeepsTheBootLoginUntilOneIsAccepted)
{
    const ReuseCase &c = GetParam();
    node *t = target(kChap);
    ASSERT_NE(nullptr, t);
    // Required CHAP with the right secret makes the first login accepted, giving a Session with
    // qualifier 0 and one persistent login.
    right_chap(t, "Required");
    ASSERT_EQ(0, login(t).result);
    ASSERT_EQ(std::vector<int>{0}, persistent_isids(kChap));
    node *s = get_first_instance(t, "Session");
    bool digest_refused = c.digest_refused;
    // Closing sessions[0] makes the next login reuse that Session. targets[1] is kChap, so only
    // that target refuses the header digest.
    change_initiator([digest_refused](json &ini) {
        ini["sessions"][0]["status"] = 0x20;
        if (digest_refused)
            ini["targets"][1]["digest"] = {{"header", "none"}};
    });
    ASSERT_EQ("Closed", prop(s, "SessionStatus"));
    node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    // Only the CHAP and header levels change for the second login. The right secret set by
    // right_chap stays in place.
    set_prop_val(internal_get_node(opts, "Authentication", VEXO_NODE_GROUP), "CHAPParam", "%s", c.chap);
    set_prop_val(opts, "HeaderParam", "%s", c.header);
    clear_log(host_.root());
    Outcome o = login(t);
    EXPECT_EQ(0, o.result);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status);
    EXPECT_EQ(s, newest_session(t)) << "the closed session is reused";
    // No add precedes the attempts of a reused session. After the accepted login, a del and an add
    // replace the persistent login under the same qualifier.
    EXPECT_EQ(c.steps, login_steps(host_.root()));
    EXPECT_EQ(c.kept, persistent_isids(kChap));
    EXPECT_EQ(c.kept, saved_isids(kChap));
    // Each login the adapter keeps offers CHAP, as the accepted attempt did,
    // so the firmware's own login after a reboot is accepted.
    const json kept = initiator()["persistent"];
    // Each kept persistent login must carry one-way CHAP. The reboot that follows has the firmware
    // log in by itself with those options, and the sessions list must come back non-empty.
    for (const json &p : kept)
        EXPECT_EQ("one-way", p["chap"].value("method", "")) << "isid " << p.value("isid", -1);
    ASSERT_TRUE(hlvdsim::reboot_adapters(host_.root(), "", nullptr, nullptr));
    EXPECT_FALSE(initiator()["sessions"].empty());
}

// Test names come from the CHAP level, so no two cases may share one, since gtest requires
// distinct names.
INSTANTIATE_TEST_SUITE_P(
    Levels, IscsiLoginReuse,
    ::testing::Values(
        // Refused without CHAP, accepted with it.
        ReuseCase{"Discouraged", "Prohibited", false, {"login 2/44", "login 0/0", "del 0/0", "add 0/0"}, {0}},
        // Refused with the header digest, accepted without it.
        ReuseCase{"Preferred", "Preferred", true, {"login 2/100", "login 0/0", "del 0/0", "add 0/0"}, {0}},
        ReuseCase{"Required", "Preferred", true, {"login 2/100", "login 0/0", "del 0/0", "add 0/0"}, {0}}),
    [](const ::testing::TestParamInfo<ReuseCase> &i) { return std::string(i.param.chap); });

TEST_F(IscsiLogin, UnknownDigestLevelGivesOneAttemptWithoutThatDigest)
{
    // Targets that refuse a header digest, and a data digest; the levels come
    // from a hand-edited savetgt.txt, which the start stores as it stands.
    const char kDataless[] = "iqn.2001-04.com.example:dataless";
    // The extra target is given id 5 and refuses a data digest in the same way kDigest refuses a
    // header one.
    change_initiator([&](json &ini) {
        ini["targets"].push_back({{"id", 5}, {"name", kDataless}, {"digest", {{"data", "none"}}}});
    });
    const struct {
        const char *name, *header, *data;
    } cases[] = {
        {kDigest, "Sometimes", "Prohibited"},
        {kDataless, "Prohibited", "crc32c please"},
    };
    std::string lines;
    // Each line follows the saved layout with the qualifier field left empty, and the last two
    // named fields carry the hand-edited header and data levels.
    for (const auto &c : cases)
        lines += std::string("Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,") + c.name + ",10.0.0.1,3260,," + kInitiator +
                 ",Yes,Yes,CRC32C,CRC32C,None,,,,,Static,Prohibited," + c.header + "," + c.data + ",\n";
    hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/savetgt.txt"), lines);
    // Restarting the backend reads the file again and rebuilds the node tree. lhba_ must then be
    // fetched anew, and each Target is found by name.
    ASSERT_EQ(0, VEXO_exit());
    ASSERT_EQ(0, VEXO_init());
    lhba_ = initiator_at("Arcwright0/iSCSIPhysicalHBA0");
    ASSERT_NE(nullptr, lhba_);
    for (const auto &c : cases) {
        node *t = find_target(lhba_, c.name);
        ASSERT_NE(nullptr, t) << c.name;
        node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
        // The unknown levels read back unchanged, which shows the start stored them as written.
        ASSERT_EQ(c.header, prop(opts, "HeaderParam"));
        ASSERT_EQ(c.data, prop(opts, "DataParam"));
        clear_log(host_.root());
        Outcome o = login(t);
        EXPECT_EQ(0, o.result) << c.name;
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << c.name;
        // The target accepts only a login without the digest.
        EXPECT_EQ((std::vector<std::string>{"add 0/0", "login 0/0"}), login_steps(host_.root())) << c.name;
        // The single accepted attempt leaves exactly one persistent login for the target.
        EXPECT_EQ(1u, persistent_isids(c.name).size()) << c.name;
    }
}

TEST_F(IscsiLogin, IsidQualifierWithCharactersAfterTheNumberIsRefused)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(0, login(t).result); // with a Session the given text is read
    // The action's parameter check refuses such a text before the login reads it.
    Outcome o = login(t, {"10.0.0.1", "3260", "", "5x"});
    // Through the action, "5x" is refused with INVALID_VALUE before VEXO_get_isid sees it.
    EXPECT_EQ(1, static_cast<int>(o.result));
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, o.status);
    // Called directly, VEXO_get_isid returns 1 for trailing characters, a bare "0x" or "-", and
    // sets INVALID_SIZE with the range message. "0x1f" instead reads as hex 31.
    for (const char *isid : {"5x", "0x1fz", "7 ", "0x", "-"}) {
        int found = -1, qualifier = -1;
        node *session = nullptr;
        vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
        EXPECT_EQ(1, VEXO_get_isid(t, isid, kOpen, kInitiator, "10.0.0.1", "3260", &found, &qualifier, &session))
            << isid;
        EXPECT_EQ(VEXO_STATUS_INVALID_SIZE, last_status().first) << isid;
        EXPECT_EQ("ISIDQualifier: Value out of range. Valid range is from 0 to 65535", last_status().second) << isid;
    }
    int found = -1, qualifier = -1;
    node *session = nullptr;
    EXPECT_EQ(0, VEXO_get_isid(t, "0x1f", kOpen, kInitiator, "10.0.0.1", "3260", &found, &qualifier, &session));
    EXPECT_EQ(31, qualifier);
}

TEST_F(IscsiLogin, SixtyFifthSessionIsRefused)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // Setting up 64 sessions numbered 500 to 563 fills the Target, so the next login has no room.
    for (int i = 0; i < 64; ++i) {
        node *s = setup_session(t, get_port_number(t), 500 + i, 0, nullptr, nullptr, nullptr, nullptr, "1");
        ASSERT_NE(nullptr, s) << i;
    }
    clear_log(host_.root());
    Outcome o = login(t);
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(VEXO_STATUS_SESSION_COUNT_EXCEEDED, o.status);
    // The count is checked before any login command is sent, so the firmware log holds no opcode
    // 23.
    EXPECT_EQ(0, count_commands(host_.root(), 6, 23));
}

TEST_F(IscsiLogin, LogoutRemovesSessionAndItsPersistentLogin)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // Logging out with no Session fails with NO_ACTIVE_SESSIONS.
    EXPECT_EQ(VEXO_STATUS_NO_ACTIVE_SESSIONS, act(t, "Logout").status);
    ASSERT_EQ(0, login(t).result);
    // Two sessions, one per portal, each with its own persistent login, so both counts start at 2.
    ASSERT_EQ(0, login(t, {"10.0.0.2", "3261"}).result);
    const struct {
        const char *instance;
        int refusals;
        int result;
        VEXO_status_t status;
        size_t sessions_left;
    } cases[] = {
        {"7", 0, 1, VEXO_STATUS_INVALID_INSTANCE_NUM, 2},
        {"", 3, 1, VEXO_STATUS_CONNECTION_FAILED, 2}, // refused three times: nodes stay
        {"", 2, 0, VEXO_STATUS_SUCCESS, 1},           // accepted at the third try
        {"1", 0, 0, VEXO_STATUS_SUCCESS, 0},
    };
    for (const auto &c : cases) {
        int n = c.refusals;
        // logout_refusals tells the simulated firmware how many logout commands to refuse before
        // it accepts one.
        change_initiator([n](json &ini) { ini["logout_refusals"] = n; });
        clear_log(host_.root());
        Outcome o = act(t, "Logout", {c.instance});
        EXPECT_EQ(c.result != 0, o.result != 0) << c.instance << "/" << c.refusals;
        EXPECT_EQ(c.status, o.status) << c.instance << "/" << c.refusals;
        EXPECT_EQ(c.sessions_left, initiator()["sessions"].size());
        EXPECT_EQ(c.sessions_left, initiator()["persistent"].size());
        // Opcode 24 is counted. Three refusals give min(4, 3) = 3 tries, all refused. Two give
        // min(3, 3) = 3, with the third accepted. No refusal gives 1 try on success and 0 when the
        // instance is rejected first.
        EXPECT_EQ(c.refusals ? std::min(c.refusals + 1, 3) : (c.result ? 0 : 1), count_commands(host_.root(), 6, 24));
    }
    // Removing the last Session also removes its persistent login and its line, leaving the file
    // empty.
    EXPECT_EQ(nullptr, get_first_instance(t, "Session"));
    EXPECT_EQ("", savetgt());
}

TEST_F(IscsiLogin, OpenBootSessionCannotBeLoggedOut)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(0, login(t).result);
    // The firmware's session flags say it boots; the property reads them.
    change_initiator([](json &ini) { ini["sessions"][0]["flags"] = 0x100; });
    // With the boot flag set, the open session is refused logout and stays in the firmware.
    Outcome o = act(t, "Logout");
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(VEXO_STATUS_CANNOT_LOGOUT, o.status);
    EXPECT_EQ(1u, initiator()["sessions"].size());
}

TEST_F(IscsiLogin, PersistentLoginComesBackAfterReboot)
{
    node *t = target(kOpen);
    ASSERT_NE(nullptr, t);
    // The persistent login is made through the second portal, so the restored session shows which
    // portal it recorded.
    ASSERT_EQ(0, login(t, {"10.0.0.2", "3261"}).result);
    // Emptying the sessions leaves only the persistent login, so any session after the reboot
    // comes from it.
    change_initiator([](json &ini) { ini["sessions"] = json::array(); });
    ASSERT_TRUE(hlvdsim::reboot_adapters(host_.root(), "", nullptr, nullptr));
    json s = initiator()["sessions"];
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ(kOpen, s[0]["target"]);
    EXPECT_EQ("00023d000000", s[0]["isid"]);
    EXPECT_EQ("10.0.0.2", s[0]["connection"]["dest_ip"]);
    EXPECT_EQ(3261, s[0]["connection"]["dest_port"]);
    EXPECT_EQ(1, s[0]["status"]);
}

} // namespace iscsi_login_test
} // namespace
