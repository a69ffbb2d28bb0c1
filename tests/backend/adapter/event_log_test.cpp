// The firmware event log of simulated adapters: the entries built at start,
// RefreshEventLog and ClearEventLog, the failures that keep the list, and
// Varrow, which has no log.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "backend/backend_fixture.h"
#include "support/sim_host.h"

namespace {
namespace event_log_test {

using namespace backendtest;

// An AW3 adapter with an iSCSI and a NIC function, a Trelmont with NIC
// functions only, and a Varrow.
const char kMachine[] = R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3EV0001",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "event_log": { "seq": 9, "entries": [
        { "code": 40, "time": 12, "seq": 1, "severity": 0, "p": [1] },
        { "code": 7, "time": "0xFFFFFFFF", "seq": "0x80000000", "severity": 2, "p": [10, 2, "0xabc", 4, 5] },
        { "code": 61, "time": 3, "seq": 3, "severity": 1, "p": [14, 2048] },
        { "code": 47, "time": 4, "seq": 4, "severity": 3, "p": [255, -2, 3, 4] },
        { "code": 96, "time": 5, "seq": 5, "severity": 1, "text": "fan speed low" },
        { "code": 95, "time": 6, "seq": 6, "severity": 2, "text": "own text of code 95" },
        { "code": 300, "time": 7, "seq": 7, "severity": 0,
          "text": "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvWXYZ" },
        { "code": 0, "time": 8, "seq": 8, "severity": 4, "p": [1] },
        { "code": 96, "time": 9, "seq": 9, "severity": 65535, "text": "hidden" }
      ] },
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE70E", "mac": "00:00:C9:B3:00:20" },
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE70E", "mac": "00:00:C9:B3:00:22" } ] },
    { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLEV0001",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "event_log": { "seq": 1, "entries": [ { "code": 16, "time": 1, "seq": 1, "severity": 0 } ] },
      "functions": [
        { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE81E", "mac": "00:00:C9:C4:00:30" } ] },
    { "name": "varrow", "family": "converged", "generation": "Varrow", "serial": "VRWEV0001",
      "firmware": { "active": "11.4.204.20", "flash": "11.4.204.20", "boot": "11.4.204.1" },
      "event_log": { "seq": 1, "entries": [ { "code": 16, "time": 1, "seq": 1, "severity": 0 } ] },
      "functions": [
        { "bus": 6, "function": 0, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE222", "mac": "00:00:C9:D5:00:40" } ] }
  ]
})";

// Checks the firmware event log of three simulated adapters through the backend's node tree, with
// each test built fresh from kMachine by the fixture. The helpers find an adapter's EventLog group
// by serial, count its entries by probing consecutive indices, run a named log action through
// VEXO_do_action and pair its return code with the last status, and keep only the subsystem 2 log
// commands from the simulated command log. One group of tests reads the decoded fields of the
// entries built at start. The others change the simulated log or plan a command failure, then call
// RefreshEventLog or ClearEventLog and compare the entries and the commands sent.
enum { kAw3 = 0, kTrelmont = 1, kVarrow = 2 };
// Indexed by the enum above, so the order must match kAw3, kTrelmont, kVarrow.
const char *const kSerials[] = {"AW3EV0001", "TRLEV0001", "VRWEV0001"};

class EventLog : public BackendTest {
protected:
    EventLog() : BackendTest(kMachine) {}
    // Puts vm_flag back to 0 before the base teardown, so the virtual-function test's setting
    // cannot reach later tests.
    void TearDown() override
    {
        vm_flag = 0;
        BackendTest::TearDown();
    }

    std::string log(int which) { return adapter_path(kSerials[which]) + "/EventLog"; }
    std::string entry(int which, int i) { return log(which) + "/EventLogEntry" + std::to_string(i); }
    // A tag below 0 means the path does not resolve, which is how a missing entry shows.
    bool has_entry(int which, int i) { return tag_at(entry(which, i), VEXO_NODE_GROUP) >= 0; }
    // Probes EventLogEntry0, 1, 2 and so on and stops at the first gap, so it counts only a run
    // numbered from 0; with 9 entries it probes 0 to 9 and returns 9.
    int entries(int which)
    {
        int n = 0;
        while (has_entry(which, n))
            ++n;
        return n;
    }

    // Returns the action's return code first and the last status code second, for example (0, 0)
    // on success.
    std::pair<int, int> act(int which, const char *name)
    {
        node_tag_t group = tag_at(log(which), VEXO_NODE_GROUP);
        node_tag_t a = tag_at(log(which) + "/" + name, VEXO_NODE_ACTION);
        EXPECT_GE(group, 0);
        EXPECT_GE(a, 0);
        // The log actions take no parameters, so a zeroed block is passed.
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0, sizeof params);
        // Room for any tags the action hands back; the test reads none of them.
        std::vector<node_tag_t> tags(VEXO_MAX_NEW_TAGS);
        // Resets the status first, so a code left by an earlier call is not read as this action's.
        vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
        VEXO_status_t r = VEXO_do_action(group, a, params, tags.data());
        return {static_cast<int>(r), static_cast<int>(last_status().first)};
    }

    // (subsystem, opcode) of the event-log commands in the command log.
    std::vector<std::pair<int, int>> log_commands()
    {
        std::vector<std::pair<int, int>> out;
        // Opcode 62 is the clear and 63 the read, as the clear tests show by the order clear then
        // read.
        for (const auto &c : fw_commands(root()))
            if (c.first == 2 && (c.second == 62 || c.second == 63))
                out.push_back(c);
        return out;
    }
};

TEST_F(EventLog, EntriesOfTheStartRead)
{
    // Severities 0 to 3 show as Informational, Warning, Error and Fatal; row 1 shows 0xFFFFFFFF
    // and 0x80000000 read as signed 32-bit values, row 3 shows the first parameter 255 as 0xff and
    // -2 kept signed, and row 6 cuts the 52-character text to its first 48.
    const struct {
        const char *code, *seq, *time, *severity, *description;
    } rows[] = {
        {"40", "1", "12", "Informational", "Ethernet link is down on Port :1"},
        {"7", "-2147483648", "-1", "Error",
         "Ioctl failed: page code:a, subsystem:2, IRB:abc, status:4, addnl status:5"},
        {"61", "3", "3", "Warning", "Kestrune: Diffie-Hellman group 14 (2048 bits)"},
        {"47", "4", "4", "Fatal", "Port failover info: 0xff -2 3 4"},
        {"96", "5", "5", "Warning", "fan speed low"},
        {"95", "6", "6", "Error", "own text of code 95"},
        {"300", "7", "7", "Informational", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv"},
        {"0", "8", "8", "INVALID SEVERITY LEVEL!", "INVALID Description!!"},
        {"96", "9", "9", "INVALID SEVERITY LEVEL!", "INVALID Description!!"},
    };
    // Asserted, so the loop never reads fields of an entry that does not exist.
    ASSERT_EQ(9, entries(kAw3));
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        std::string e = entry(kAw3, static_cast<int>(i));
        EXPECT_EQ(rows[i].code, value_at(e + "/ErrorCode"));
        EXPECT_EQ(rows[i].seq, value_at(e + "/SequenceNumber"));
        EXPECT_EQ(rows[i].time, value_at(e + "/TimeStamp"));
        EXPECT_EQ(rows[i].severity, value_at(e + "/Severity"));
        EXPECT_EQ(rows[i].description, value_at(e + "/Description"));
    }
    EXPECT_EQ(1, entries(kTrelmont));
    // Code 16 with no parameters still gets its fixed text.
    EXPECT_EQ("Config Data Initialized", value_at(entry(kTrelmont, 0) + "/Description"));
}

TEST_F(EventLog, ReadGoesToTheIscsiFunctionElseTheNic)
{
    // Empties the command log so only the two refreshes are seen.
    clear_log(root());
    EXPECT_EQ(0, act(kAw3, "RefreshEventLog").first);
    EXPECT_EQ(0, act(kTrelmont, "RefreshEventLog").first);
    std::vector<std::string> drivers;
    for (const nlohmann::json &e : fw_entries(root()))
        if (e.value("subsystem", -1) == 2 && e.value("opcode", -1) == 63) {
            drivers.push_back(e.value("driver", ""));
            // Each read asks for the same 65480-byte answer.
            EXPECT_EQ(65480, e.value("request_length", 0));
        }
    // AW3's read goes to its iSCSI function although a NIC comes first; Trelmont has only a NIC,
    // so its read goes there.
    EXPECT_EQ((std::vector<std::string>{"iscsi", "nic"}), drivers);
}

TEST_F(EventLog, RefreshReplacesTheList)
{
    // Swaps the simulated log for one entry; code 41 with parameter 2 gives the link-up text.
    set_adapter_field(root(), kAw3, "event_log",
                      {{"seq", 2}, {"entries", {{{"code", 41}, {"time", 1}, {"seq", 1}, {"severity", 1}, {"p", {2}}}}}});
    EXPECT_EQ(std::make_pair(0, 0), act(kAw3, "RefreshEventLog"));
    ASSERT_EQ(1, entries(kAw3));
    EXPECT_EQ("Ethernet link is up on Port :2", value_at(entry(kAw3, 0) + "/Description"));

    // An empty simulated log must clear the list, not leave the nine old entries.
    set_adapter_field(root(), kAw3, "event_log", {{"seq", 3}, {"entries", nlohmann::json::array()}});
    EXPECT_EQ(0, act(kAw3, "RefreshEventLog").first);
    EXPECT_EQ(0, entries(kAw3)) << "a count of 0 empties the list";
}

TEST_F(EventLog, CountIsCutToTheAnswer)
{
    // A head that claims more entries than one answer can hold builds only
    // the 1023 that fit.
    set_adapter_field(root(), kTrelmont, "event_log",
                      {{"seq", 1}, {"count", 70000}, {"entries", {{{"code", 16}, {"severity", 0}}}}});
    EXPECT_EQ(0, act(kTrelmont, "RefreshEventLog").first);
    // Entry 1022 exists and 1023 does not, so exactly 1023 are built although the head claims
    // 70000 and gives one entry.
    EXPECT_TRUE(has_entry(kTrelmont, 1022));
    EXPECT_FALSE(has_entry(kTrelmont, 1023));
    EXPECT_EQ("Config Data Initialized", value_at(entry(kTrelmont, 0) + "/Description"));
}

TEST_F(EventLog, MoreEntriesThanFitGiveThoseThatFit)
{
    // Sequence numbers run 1 to 1030, so entry 1022 holding 1023 shows the first 1023 are kept in
    // order and the last 7 dropped.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 1030; ++i)
        many.push_back({{"code", 16}, {"seq", i + 1}, {"severity", 0}});
    set_adapter_field(root(), kTrelmont, "event_log", {{"seq", 1}, {"entries", many}});
    EXPECT_EQ(0, act(kTrelmont, "RefreshEventLog").first);
    EXPECT_EQ("1023", value_at(entry(kTrelmont, 1022) + "/SequenceNumber"));
    EXPECT_FALSE(has_entry(kTrelmont, 1023));
}

TEST_F(EventLog, FailedReadKeepsTheEntries)
{
    // Makes the read command fail with status 2, so refresh returns 1 with last status 112.
    plan_status(root(), 2, 63, 2, 0);
    EXPECT_EQ(std::make_pair(1, 112), act(kAw3, "RefreshEventLog"));
    // The failed read leaves all nine start entries and their text in place.
    EXPECT_EQ(9, entries(kAw3));
    EXPECT_EQ("Ethernet link is down on Port :1", value_at(entry(kAw3, 0) + "/Description"));
}

TEST_F(EventLog, ClearEmptiesTheLogAndReadsItAgain)
{
    clear_log(root());
    EXPECT_EQ(std::make_pair(0, 0), act(kAw3, "ClearEventLog"));
    // A successful clear is followed by a read, which finds an empty log.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 62}, {2, 63}}), log_commands());
    EXPECT_EQ(0, entries(kAw3));
    EXPECT_EQ(1, entries(kTrelmont)) << "one adapter's clear leaves the others";
}

TEST_F(EventLog, FailedClearKeepsTheEntries)
{
    // Planned before clear_log, and the plan still holds for the clear that follows.
    plan_status(root(), 2, 62, 2, 0);
    clear_log(root());
    auto r = act(kAw3, "ClearEventLog");
    EXPECT_NE(0, r.first);
    EXPECT_EQ(113, r.second);
    // Only the clear is sent; the failure stops the read and last status is 113.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 62}}), log_commands()) << "no read after a failed clear";
    EXPECT_EQ(9, entries(kAw3));
}

TEST_F(EventLog, VarrowHasNoLog)
{
    // Varrow's simulated log has an entry, yet no entry node is built for it.
    EXPECT_EQ(0, entries(kVarrow));
    clear_log(root());
    for (const char *name : {"RefreshEventLog", "ClearEventLog"}) {
        SCOPED_TRACE(name);
        // Both actions fail with 259 before any command is sent, as the empty command list below
        // shows.
        EXPECT_EQ(std::make_pair(1, 259), act(kVarrow, name));
    }
    EXPECT_TRUE(log_commands().empty());
}

TEST_F(EventLog, VirtualFunctionStillClearsButDoesNotRefresh)
{
    // With vm_flag set, refresh fails with 256 and sends nothing, while clear still sends the
    // clear and then the read.
    vm_flag = 1;
    clear_log(root());
    EXPECT_EQ(std::make_pair(1, 256), act(kAw3, "RefreshEventLog"));
    EXPECT_TRUE(log_commands().empty());
    EXPECT_EQ(9, entries(kAw3));
    EXPECT_EQ(0, act(kAw3, "ClearEventLog").first);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 62}, {2, 63}}), log_commands());
}

} // namespace event_log_test
} // namespace
