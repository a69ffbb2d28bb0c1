// The adapter personality: what the storage functions run now (read at
// back-end start from the profile configuration, or from the legacy records
// of older firmware), what they run after the next reboot, and the change.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/backend_fixture.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/fault_plan.h"
#include "sim/flash/converged_flash.h"
#include "support/sim_host.h"

namespace {
namespace personality_test {

using hlvdtest::SimHost;
using json = nlohmann::json;
using namespace backendtest;

// Builds one PCI function entry of the simulated machine. The port alternates with the function
// number (fn % 2), and the MAC is made from bus and function, so bus 0x11, function 2 gives
// "00:00:C9:11:00:02". Keys in `extra` are merged last and replace any default of the same name.
json function(int bus, int fn, const char *kind, const char *vendor, const char *device, json extra = json::object())
{
    // 24 bytes hold the 17-character MAC text and its terminator with room to spare.
    char mac[24];
    std::snprintf(mac, sizeof mac, "00:00:C9:%02X:00:%02X", bus, fn);
    json f = {{"bus", bus}, {"function", fn}, {"kind", kind}, {"vendor", vendor}, {"device_id", device},
              {"port", fn % 2}, {"mac", mac}};
    // json::update overwrites top-level keys. So {{"mission_roles", 6}} adds a field, while a
    // "port" key in `extra` would replace fn % 2.
    f.update(extra);
    return f;
}

json trelmont(int bus, int fn, const char *kind, json extra = json::object())
{
    // The vendor is 0x19A2 throughout. Only the kind "iscsi" selects device 0x0722; every other
    // kind, "nic" included, gets 0x0720.
    return function(bus, fn, kind, "0x19A2", std::string(kind) == "iscsi" ? "0x0722" : "0x0720", extra);
}

json aw(const char *gen, int bus, int fn, const char *kind)
{
    bool aw2 = std::string(gen) == "AW2";
    // AW2 gives 0x0702 for iSCSI and 0x0700 otherwise. Any other generation string, "AW3" here,
    // gives 0x0712 and 0x0710.
    const char *device = std::string(kind) == "iscsi" ? (aw2 ? "0x0702" : "0x0712") : (aw2 ? "0x0700" : "0x0710");
    return function(bus, fn, kind, "0x19A2", device);
}

json varrow(int bus, int fn)
{
    return function(bus, fn, "nic", "0x10DF", "0xE228");
}

// A converged-family adapter with one fixed firmware set. `extra` is merged at the top level:
// passing "fw_state" or "profile_commands" adds that key, but an extra "firmware" would replace
// the whole firmware object, not single versions.
json adapter(const char *name, const char *gen, const char *serial, json functions, json extra = json::object())
{
    json a = {{"name", name},
              {"family", "converged"},
              {"generation", gen},
              {"serial", serial},
              {"firmware", {{"active", "11.1.183.23"}, {"flash", "11.1.183.23"}, {"boot", "11.1.183.1"}}},
              {"functions", functions}};
    a.update(extra);
    return a;
}

// Functions 2 and 3 of a Varrow adapter running FCoE.
json varrow_fcoe()
{
    // pf_type is keyed by the function number as a string. TRLILL01 uses 8 on function 2 and
    // expects "Illegal"; this value 4 goes with the rows that expect "FCoE".
    return {{"pcie_active", {{"2", {{"pf_type", 4}}}, {"3", {{"pf_type", 4}}}}}};
}

// Ten storage-capable functions running NIC, the last two FCoE: more than
// the storage-function list holds.
json many_storage_functions()
{
    json fns = json::array();
    // Functions 0 to 9 on bus 0x14 all carry mission_roles 6, the value TRLSET01 uses for its
    // storage-capable NIC function. The fw_state of TRLMANY1 then sets pf_type 4 on functions 8
    // and 9 only.
    for (int f = 0; f < 10; ++f)
        fns.push_back(trelmont(0x14, f, "nic", {{"mission_roles", 6}}));
    return fns;
}

std::string machine()
{
    // Adapters given this key refuse the profile commands, which sends the back end to the legacy
    // record reader (opcode 81 in the tests).
    json no_profiles = {{"profile_commands", false}};
    // The order of this array is the adapter index used by set_adapter_field. kTrlSet = 3 is
    // "trlset", so inserting or moving entries before it makes the configured-personality test
    // change the wrong adapter.
    json adapters = json::array({
        // NIC functions only: no storage function.
        adapter("trlnic", "Trelmont", "TRLNIC01", {trelmont(0x10, 0, "nic"), trelmont(0x10, 1, "nic")}),
        // iSCSI 0x2, FCoE 0x3, then a disabled storage function.
        adapter("trllast", "Trelmont", "TRLLAST1",
                {trelmont(0x11, 0, "nic"), trelmont(0x11, 2, "iscsi"), trelmont(0x11, 3, "nic", {{"mission_roles", 4}}),
                 trelmont(0x11, 4, "nic", {{"mission_roles", 2}, {"pf_state", 0}})},
                {{"fw_state", {{"pcie_active", {{"3", {{"pf_type", 4}}}}}}}}),
        adapter("trlill", "Trelmont", "TRLILL01", {trelmont(0x12, 0, "nic"), trelmont(0x12, 2, "iscsi")},
                {{"fw_state", {{"pcie_active", {{"2", {{"pf_type", 8}}}}}}}}),
        // A storage-capable function running NIC.
        adapter("trlset", "Trelmont", "TRLSET01",
                {trelmont(0x13, 0, "nic"), trelmont(0x13, 2, "nic", {{"mission_roles", 6}})}),
        adapter("trlmany", "Trelmont", "TRLMANY1", many_storage_functions(),
                {{"fw_state", {{"pcie_active", {{"8", {{"pf_type", 4}}}, {"9", {{"pf_type", 4}}}}}}}}),
        adapter("aw2isc", "AW2", "AW2ISC01", {aw("AW2", 0x20, 0, "nic"), aw("AW2", 0x20, 2, "iscsi"),
                                              aw("AW2", 0x20, 3, "iscsi")}),
        adapter("aw2mix", "AW2", "AW2MIX01", {aw("AW2", 0x21, 0, "nic"), aw("AW2", 0x21, 2, "iscsi"),
                                              aw("AW2", 0x21, 3, "nic")}),
        adapter("aw3old", "AW3", "AW3OLD01",
                {aw("AW3", 0x30, 0, "nic"), aw("AW3", 0x30, 2, "iscsi"), aw("AW3", 0x30, 3, "iscsi")}, no_profiles),
        adapter("vrwfcoe", "Varrow", "VRWFCOE1", {varrow(0x40, 0), varrow(0x40, 2), varrow(0x40, 3)},
                {{"profile_commands", false}, {"fw_state", varrow_fcoe()}}),
        // More records than the buffer holds, but not past the limit.
        adapter("vrwmid", "Varrow", "VRWMID01", {varrow(0x41, 0), varrow(0x41, 2), varrow(0x41, 3)},
                {{"profile_commands", false}, {"fw_state", varrow_fcoe()}, {"common_profile_count", 300}}),
        adapter("vrwbig", "Varrow", "VRWBIG01", {varrow(0x42, 0), varrow(0x42, 2), varrow(0x42, 3)},
                {{"profile_commands", false}, {"fw_state", varrow_fcoe()}, {"common_profile_count", 600}}),
    });
    // The simulated host takes the machine description as serialized JSON text.
    return json{{"adapters", adapters}}.dump();
}

// Adapter indexes of the machine description.
const int kTrlSet = 3;

// Each test builds its own SimHost from machine(), then brings the back end up with start() and
// down with stop(). A test may repeat the pair, as ChangeWaitsForTheReboot does around a simulated
// reboot.
class Personality : public ::testing::Test {
protected:
    void start()
    {
        // vexo_counter is sampled before VEXO_init, so stop() can require that everything counted
        // from here on is released by VEXO_exit.
        start_ = vexo_counter;
        // If init fails, the ASSERT returns before started_ is set, so TearDown will not call
        // VEXO_exit on a back end that never came up.
        ASSERT_EQ(0, VEXO_init());
        started_ = true;
    }
    void stop()
    {
        ASSERT_TRUE(started_);
        // Cleared before VEXO_exit, so a failing exit is not followed by a second exit from
        // TearDown.
        started_ = false;
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
    }
    // A failed ASSERT leaves the test body early with the back end still running. This closes it
    // and still runs the leak check.
    void TearDown() override
    {
        if (started_)
            stop();
    }
    // Path of the adapter's Personality group. An unknown serial records a failure but still
    // returns "/Personality", so the lookup that follows fails rather than crashing.
    std::string group(const std::string &serial)
    {
        std::string a = adapter_path(serial);
        EXPECT_FALSE(a.empty()) << serial;
        return a + "/Personality";
    }
    std::string value(const std::string &serial, const char *property)
    {
        return value_at(group(serial) + "/" + property);
    }
    Outcome set_personality(const std::string &serial, const char *personality)
    {
        return act_at(group(serial), "SetPersonality", {personality});
    }
    // Firmware commands the simulated adapter `name` received.
    std::vector<json> commands_of(const std::string &name, int opcode)
    {
        // The log holds every firmware command since the last clear_log, from all adapters. Only
        // subsystem-1 entries with this adapter name and opcode are kept, in log order, so callers
        // clear the log first when they count.
        std::vector<json> out;
        for (const json &e : fw_entries(host_.root()))
            if (e.value("adapter", "") == name && e.value("subsystem", -1) == 1 && e.value("opcode", -1) == opcode)
                out.push_back(e);
        return out;
    }

    // Constructed with the fixture, so the simulated machine exists before any test calls start().
    SimHost host_{machine()};
    int start_ = 0;
    bool started_ = false;
};

// Reads CurrentPersonality of every adapter once the back end has started, then checks which
// adapters were asked for the legacy record.
TEST_F(Personality, CurrentPersonalityAtStartPerFamily)
{
    start();
    struct Row {
        const char *serial, *expected, *why;
    } rows[] = {
        {"TRLNIC01", "NIC", "no storage function"},
        {"TRLLAST1", "FCoE", "the last enabled storage function decides"},
        {"TRLILL01", "Illegal", "pf_type 8"},
        {"TRLSET01", "NIC", "storage-capable function running NIC"},
        {"TRLMANY1", "NIC", "storage functions past the eighth are not listed"},
        {"AW2ISC01", "iSCSI", "legacy record, functions 2 and 3 iSCSI"},
        {"AW2MIX01", "Unknown", "legacy record, functions 2 and 3 differ"},
        {"AW3OLD01", "iSCSI", "profile commands refused: legacy record"},
        {"VRWFCOE1", "FCoE", "common profile configuration"},
        {"VRWMID01", "FCoE", "count above the buffer reads the records it holds"},
        {"VRWBIG01", "N/A", "count above 512"},
    };
    // Each row's `why` is printed with a failing comparison. The rows cover: NIC only, the last
    // enabled storage function, pf_type 8, the eight-entry list limit, the legacy record of AW2
    // and AW3, and a common-profile record count below the buffer, above it and above 512.
    for (const Row &r : rows)
        EXPECT_EQ(r.expected, value(r.serial, "CurrentPersonality")) << r.serial << ": " << r.why;
    // The legacy reader asks the version-1 record.
    std::vector<json> legacy = commands_of("aw3old", 81);
    // AW3OLD01 refuses profile commands, so reading its personality must have sent opcode 81, and
    // the first such command carries version 1.
    ASSERT_FALSE(legacy.empty());
    EXPECT_EQ(1, legacy.front().value("version", -1));
    // A profile-capable adapter is never sent the legacy read.
    EXPECT_TRUE(commands_of("trlset", 81).empty());
}

TEST_F(Personality, ConfiguredPersonalityIsReadOnEveryGet)
{
    start();
    // The Varrow adapter answers "N/A" without any opcode 114 being sent to it.
    EXPECT_EQ("N/A", value("VRWFCOE1", "ConfiguredPersonality"));
    EXPECT_TRUE(commands_of("vrwfcoe", 114).empty());
    EXPECT_EQ("NIC", value("TRLSET01", "ConfiguredPersonality"));
    EXPECT_EQ("iSCSI", value("AW2ISC01", "ConfiguredPersonality"));

    // A longer answer than the command's 8 bytes gives only those 8.
    set_adapter_field(host_.root(), kTrlSet, "configured_personality", "iSCSI+FCoE+NIC+RoCE!");
    // Cleared so that `sent` below counts only the command of the next get; exactly one there
    // shows the value is fetched on that get, not served from an earlier one.
    clear_log(host_.root());
    // "iSCSI+FCoE+NIC+RoCE!" is 20 characters. The logged response_length is 20 and the request
    // carries 8, so the property shows the first 8, "iSCSI+FC".
    EXPECT_EQ("iSCSI+FC", value("TRLSET01", "ConfiguredPersonality"));
    std::vector<json> sent = commands_of("trlset", 114);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(8, sent[0].value("request_length", -1));
    EXPECT_EQ(20, sent[0].value("response_length", -1));

    // Firmware status 3 on opcode 114 turns the value into "error 1" and leaves the specific
    // status for last_status().
    plan_status(host_.root(), 1, 114, 3);
    EXPECT_EQ("error 1", value("TRLSET01", "ConfiguredPersonality"));
    EXPECT_EQ(VEXO_STATUS_GET_CONF_PERSONALITY_FAILED, last_status().first);
}

TEST_F(Personality, ChangeWaitsForTheReboot)
{
    // Through the profile configuration, and through the legacy record of
    // firmware that refuses the profile commands.
    struct Row {
        const char *serial, *name;
        int write_opcode;
    } rows[] = {{"TRLSET01", "trlset", 165}, {"AW3OLD01", "aw3old", 82}};
    // Each row starts and stops the back end twice, so the fixture's memory check runs on both
    // sides of the reboot.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.serial);
        start();
        std::string before = value(r.serial, "CurrentPersonality");
        // An adapter already running FCoE could not show that the current personality stays put
        // until the reboot.
        ASSERT_NE("FCoE", before);
        clear_log(host_.root());
        Outcome o = set_personality(r.serial, "FCoE");
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
        // `result` is the action's overall outcome; `status` carries the notice that the change
        // waits for a reboot.
        EXPECT_EQ(VEXO_STATUS_PERSONALITY_CHANGED, o.status);
        EXPECT_EQ(1u, commands_of(r.name, r.write_opcode).size());
        // Current still shows the running personality, while Configured shows the pending one.
        EXPECT_EQ(before, value(r.serial, "CurrentPersonality"));
        EXPECT_EQ("FCoE", value(r.serial, "ConfiguredPersonality"));
        // The back end is stopped before the reboot and started after it, because
        // CurrentPersonality is read at back-end start.
        stop();

        std::string err;
        // Only the named adapter is rebooted; err receives the simulator's message on failure.
        ASSERT_TRUE(hlvdsim::reboot_adapters(host_.root(), r.name, nullptr, &err)) << err;
        start();
        EXPECT_EQ("FCoE", value(r.serial, "CurrentPersonality"));
        // The running personality again (any case): success, no notice.
        o = set_personality(r.serial, "fcoe");
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status);
        stop();
    }
}

// Sets iSCSI on TRLSET01, whose one storage-capable function is function 2, and checks the single
// profile write (opcode 165).
TEST_F(Personality, ProfileWriteCarriesOneEnabledDescriptorPerStorageFunction)
{
    start();
    clear_log(host_.root());
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_personality("TRLSET01", "iscsi").result);
    std::vector<json> writes = commands_of("trlset", 165);
    ASSERT_EQ(1u, writes.size());
    // The logged request length of the write. Only the first 64 hex characters of its payload, its
    // first 32 bytes, are compared below.
    EXPECT_EQ(22624, writes[0].value("request_length", -1));
    // Profile 0, one descriptor: PCIe, 88 bytes, no_save; function 2,
    // enabled, iSCSI; nothing else set.
    EXPECT_EQ("00000000"
              "01000000"
              "50580080"
              "00000200"
              "00000000"
              "00010200"
              "00000000"
              "00000000",
              writes[0].value("payload", "").substr(0, 64));
}

// All rows share one started back end. Each row clears faults and the log, plans at most one
// firmware status, and tries to change to FCoE.
TEST_F(Personality, FailedChangesKeepTheirStatus)
{
    start();
    struct Row {
        const char *serial, *name;
        int fault_opcode, fault_status, fault_additional;
        VEXO_status_t expected;
        const char *why;
    } rows[] = {
        {"TRLNIC01", "trlnic", 0, 0, 0, VEXO_STATUS_PERSONALITY_NOT_SUPPORTED, "no storage function"},
        {"TRLSET01", "trlset", 164, 3, 0, VEXO_STATUS_GET_PROFILE_CONFIG_FAILED, "profile read fails"},
        {"TRLSET01", "trlset", 165, 2, 79, VEXO_STATUS_PERSONALITY_NOT_SUPPORTED, "write refused as unsupported"},
        {"TRLSET01", "trlset", 165, 3, 0, VEXO_STATUS_SET_PROFILE_CONFIG_FAILED, "write fails"},
        {"AW3OLD01", "aw3old", 81, 3, 0, VEXO_STATUS_SET_AW_CONF_FAILED, "legacy read fails"},
        {"AW3OLD01", "aw3old", 82, 3, 0, VEXO_STATUS_SET_AW_CONF_FAILED, "legacy write fails"},
        {"AW3OLD01", "aw3old", 82, 2, 81, VEXO_STATUS_PERSONALITY_NOT_SUPPORTED, "legacy write unsupported"},
    };
    // On opcode 165, status 2 with additional status 79 maps to NOT_SUPPORTED, while status 3 maps
    // to SET_PROFILE_CONFIG_FAILED. On the legacy path, a failed read (81) and a failed write (82)
    // both give SET_AW_CONF_FAILED.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        // Faults are cleared before each row, so a plan left by an earlier row cannot hit this
        // one.
        hlvdsim::fault_clear(host_.root());
        // fault_opcode 0 marks the row that needs no fault: TRLNIC01 fails on its own for lack of
        // a storage function.
        if (r.fault_opcode)
            plan_status(host_.root(), 1, r.fault_opcode, r.fault_status, r.fault_additional);
        clear_log(host_.root());
        Outcome o = set_personality(r.serial, "FCoE");
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(r.expected, o.status);
        // Cleared again so the ConfiguredPersonality read below is not itself hit by the planned
        // status.
        hlvdsim::fault_clear(host_.root());
        // A failed change must not leave FCoE as the configured personality.
        EXPECT_NE("FCoE", value(r.serial, "ConfiguredPersonality"));
    }
    // Without storage functions nothing is written.
    clear_log(host_.root());
    // The result is not checked here, only that no profile write (opcode 165) reached trlnic.
    set_personality("TRLNIC01", "iSCSI");
    EXPECT_TRUE(commands_of("trlnic", 165).empty());
}

// Builds its own host with one AW3 function marked "vf": 1, and drives the API directly without
// the fixture.
TEST(PersonalityVf, VirtualFunctionRefusesReadAndChange)
{
    SimHost host(R"({ "adapters": [
        { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3VF001",
          "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
          "functions": [
            { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
              "mac": "00:00:C9:B3:00:20", "vf": 1 } ] } ] })");
    // The same counter check the fixture's start() and stop() make.
    int start = vexo_counter;
    ASSERT_EQ(0, VEXO_init());
    std::string g = adapter_path("AW3VF001") + "/Personality";
    // Reading is refused on a virtual function with the VM-specific status.
    EXPECT_EQ("error 1", value_at(g + "/ConfiguredPersonality"));
    EXPECT_EQ(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM, last_status().first);

    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    // Every parameter slot is filled with 0xFF bytes. Only the first then gets a terminated
    // string, "NIC".
    std::memset(params, 0xFF, sizeof params);
    std::snprintf(params[0], VEXO_VALUE_SIZE, "NIC");
    // Room for the tags VEXO_do_action may hand back.
    std::vector<node_tag_t> tags(VEXO_MAX_NEW_TAGS);
    EXPECT_EQ(VEXO_STATUS_FAILURE,
              VEXO_do_action(tag_at(g, VEXO_NODE_GROUP), tag_at(g + "/SetPersonality", VEXO_NODE_ACTION), params,
                             tags.data()));
    EXPECT_EQ(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM, last_status().first);
    EXPECT_EQ(0, VEXO_exit());
    // Nothing counted may be left after VEXO_exit, even after the refusals.
    EXPECT_EQ(start, vexo_counter);
}

} // namespace personality_test
} // namespace
