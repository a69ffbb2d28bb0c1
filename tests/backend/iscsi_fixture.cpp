/*
 * Builds simulated machine descriptions for the iSCSI tests and drives the back end on them. The
 * builders return JSON that a SimHost is made from; act fills the action parameter array, runs
 * VEXO_do_action and reads the last status. IscsiHost pairs boot's VEXO_init with stop's VEXO_exit
 * and checks that vexo_counter is back to the value taken at boot; fresh_host and restart always
 * stop first. FoundTargetHost also adds a send-target portal and gives it one-way CHAP.
 */
#include "iscsi_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <tuple>

#include "backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/command_log.h"
#include "sim/machine.h"

using json = nlohmann::json;

namespace iscsitest {

json two_target_machine(const char *serial, const char *generation, const char *device_id)
{
    // The template fixes the bus, function, MAC and static address; the caller's serial,
    // generation and device id are written over it afterwards.
    json m = json::parse(R"({ "adapters": [
  { "name": "a", "family": "converged",
    "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
    "functions": [
      { "bus": 5, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "port": 0, "mac": "00:00:C9:B5:00:02",
        "tcpip": { "if_handle": 7, "addresses": [ { "type": 1, "ip": "10.1.1.5", "mask": "255.255.255.0" } ] } }
    ] } ] })");
    json &a = m["adapters"][0];
    a["serial"] = serial;
    a["generation"] = generation;
    a["functions"][0]["device_id"] = device_id;
    json init;
    init["name"] = kInitiator;
    init["targets"] = json::array({
        {{"id", 1}, {"name", kPlain}},
        {{"id", 2},
         {"name", kMutual},
         {"chap",
          {{"method", "mutual"},
           {"initiator_name", "ini"},
           {"initiator_secret", "inisecret123"},
           {"target_name", "tgt"},
           {"target_secret", "tgtsecret123"}}}},
    });
    a["functions"][0]["initiator"] = init;
    return m;
}

json one_function_aw3(const char *serial, const char *mac, const json &targets)
{
    // Generation and device id stay fixed; `targets` is stored as given, so an empty array leaves
    // the initiator with no targets.
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0 } ] } ] })");
    json &a = m["adapters"][0];
    a["serial"] = serial;
    a["functions"][0]["mac"] = mac;
    a["functions"][0]["initiator"] = {{"name", kInitiator}, {"targets", targets}};
    return m;
}

json one_way_chap(const char *name, const char *secret)
{
    return {{"method", "one-way"}, {"target_name", name}, {"target_secret", secret}};
}

bool offers_one_way_chap(const json &login, const char *name, const char *secret)
{
    // A login without a "chap" key reads as an empty object, so every comparison fails and the
    // result is false.
    const json chap = login.value("chap", json::object());
    // The stored secret is compared with "0x" followed by hlvdsim::to_hex of the secret's bytes,
    // up to its first NUL.
    return chap.value("method", "") == "one-way" && chap.value("target_name", "") == name &&
           chap.value("target_secret", "") ==
               "0x" + hlvdsim::to_hex(reinterpret_cast<const uint8_t *>(secret), std::strlen(secret));
}

json found_target_machine(const char *serial, const char *mac)
{
    json found = {{"name", kFound},
                  {"portals", json::array({{{"ip", "10.0.0.1"}, {"port", 3260}, {"tag", 1}},
                                           {{"ip", "10.0.0.2"}, {"port", 3261}, {"tag", 2}}})}};
    json kept = {{"id", 1},
                 {"name", kKept},
                 {"portals", json::array({{{"ip", "10.0.0.9"}, {"port", 3260}, {"tag", 1}}})}};
    json m = one_function_aw3(serial, mac, json::array({kept}));
    m["adapters"][0]["functions"][0]["initiator"]["sendtargets_portals"] =
        json::array({{{"ip", "10.0.0.1"}, {"port", 3260}, {"targets", json::array({found})}}});
    return m;
}

std::string discovered_line(const std::string &name, const char *ip, const char *port)
{
    // The CHAP secret appears here as plain text, not in the "0x" form that offers_one_way_chap
    // expects in the simulator's logins.
    return "Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0," + name + "," + ip + "," + port + ",," + kInitiator +
           ",Yes,Yes,None,None,One-Way CHAP,,," + kChapName + "," + kSecret +
           ",Discovered,Required,Prohibited,Prohibited,True";
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops each newline: "a\n" gives one line, "a\n\nb" gives an empty middle line, and
    // empty text gives none.
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

Outcome act(node *group, const char *name, const std::vector<std::string> &given)
{
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    // Every one of the VEXO_MAX_PARAMS slots is set: a missing or empty value becomes
    // VEXO_PARAM_ABSENT, a long one is cut to VEXO_VALUE_SIZE-1 chars, and values beyond the slot
    // count are ignored.
    for (size_t i = 0; i < VEXO_MAX_PARAMS; ++i)
        if (i < given.size() && !given[i].empty())
            std::snprintf(params[i], VEXO_VALUE_SIZE, "%s", given[i].c_str());
        else
            params[i][0] = static_cast<char>(VEXO_PARAM_ABSENT);
    node *a = group ? internal_get_node(group, name, VEXO_NODE_ACTION) : nullptr;
    EXPECT_NE(nullptr, a) << name;
    // A missing action fails the expectation and answers FAILURE as both result and status,
    // without calling the back end.
    if (!a)
        return {VEXO_STATUS_FAILURE, VEXO_STATUS_FAILURE, ""};
    // The reset means the status read afterwards comes only from this action; an action that sets
    // none reads as success.
    vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
    std::vector<node_tag_t> tags(VEXO_MAX_NEW_TAGS);
    Outcome o;
    o.result = VEXO_do_action(group->node_tag, a->node_tag, params, tags.data());
    std::tie(o.status, o.text) = backendtest::last_status();
    return o;
}

void IscsiHost::boot(const std::string &serial, bool make_lhba)
{
    // The snapshot is taken before init, so any memory counted during the run must be freed by
    // VEXO_exit for stop's check to pass.
    count_ = vexo_counter;
    ASSERT_EQ(0, VEXO_init());
    // started_ is set as soon as init succeeds, so TearDown still calls VEXO_exit when a later
    // assertion here returns early.
    started_ = true;
    start_status_ = backendtest::last_status();
    const std::string fn = backendtest::adapter_path(serial) + "/iSCSIPhysicalHBA0";
    node *phba = get_node(backendtest::tag_at(fn, VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, phba);
    lhba_ = get_first_instance(phba, "LogicalHBA");
    // With make_lhba false and no LogicalHBA found, the assertion below fails.
    if (!lhba_ && make_lhba)
        lhba_ = initialize_LogicalHBA(phba, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, lhba_);
}

void IscsiHost::stop()
{
    // A second call, or a call without boot, does nothing.
    if (!started_)
        return;
    started_ = false;
    // lhba_ is cleared before exit because the node belongs to the running back end.
    lhba_ = nullptr;
    EXPECT_EQ(0, VEXO_exit());
    EXPECT_EQ(count_, vexo_counter) << "counted memory left behind";
}

void IscsiHost::fresh_host(const std::string &machine, const std::string &serial)
{
    stop();
    host_.reset(new hlvdtest::SimHost(machine));
    boot(serial, true);
}

void IscsiHost::restart(const std::string &serial)
{
    stop();
    boot(serial, true);
}

json IscsiHost::initiator()
{
    hlvdsim::Machine m;
    EXPECT_TRUE(hlvdsim::load_adapter(host_->root(), 0, m, nullptr));
    return m.doc["adapters"][0]["functions"][0]["initiator"];
}

node *IscsiHost::auth_of(node *t)
{
    return internal_get_node(internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP), "Authentication",
                             VEXO_NODE_GROUP);
}

std::string IscsiHost::prop(node *group, const char *name)
{
    char v[VEXO_VALUE_SIZE] = "";
    // "error" stands for a null group or a failed read, so a comparison with the expected value
    // fails instead of crashing.
    return group && internal_get_property(group, name, v) == VEXO_STATUS_SUCCESS ? v : "error";
}

void FoundTargetHost::start_with_portal(const std::string &machine, const char *serial)
{
    host_.reset(new hlvdtest::SimHost(machine));
    ASSERT_NO_FATAL_FAILURE(boot(serial, true));
    node *discovery = internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP);
    // portal() and auth_of_portal() take the first SendTargetPortal, so they rely on this one
    // being the only portal.
    ASSERT_EQ(0, act(discovery, "AddSendTargetPortal", {"10.0.0.1", "3260"}).result);
    const Outcome o = act(auth_of_portal(), "ConfigureCHAP", {"One-Way CHAP", "", "", kChapName, kSecret, "Required"});
    ASSERT_EQ(0, o.result) << o.status << " " << o.text;
}

node *FoundTargetHost::portal()
{
    return get_first_instance(internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP), "SendTargetPortal");
}

node *FoundTargetHost::auth_of_portal()
{
    return internal_get_node(internal_get_node(portal(), "SendTargetPortalLoginOptions", VEXO_NODE_GROUP),
                             "Authentication", VEXO_NODE_GROUP);
}

} // namespace iscsitest
