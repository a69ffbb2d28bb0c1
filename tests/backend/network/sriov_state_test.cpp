// SR-IOV state of NIC functions and of the active profile's functions
// through the management API on simulated adapters of every generation:
// reads from the profile configuration, the legacy record and the common
// profile configuration, writes through the one-descriptor, whole-table and
// legacy records, their refusals and the firmware's failures.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/network/profile_config.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/command_log.h"
#include "sim/fault_plan.h"
#include "sim/flash/converged_flash.h"
#include "sim/machine.h"
#include "sim/converged/profile_model.h"
#include "support/sim_host.h"

namespace {
namespace sriov_state_test {

using hlvdtest::SimHost;
using namespace backendtest;
using nlohmann::json;

// AW3 with the profile commands (NIC 0 disabled, NIC 1 enabled); AW3 whose
// firmware lacks them (port 1 configured for ZMR); a Trelmont with an NPAR
// and a UFP port (NIC 0 enabled, NIC 1 disabled); a Trelmont whose firmware
// rules SR-IOV out; Varrow with states 0, 7 and 1.
const char kSriov[] = R"({
  "adapters": [
    { "name": "aw2", "family": "converged", "generation": "AW2", "serial": "AW2SR01",
      "firmware": { "active": "4.2.433.604", "flash": "4.2.433.604", "boot": "4.2.433.1" },
      "functions": [
        { "bus": 3, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0700", "port": 0,
          "mac": "00:00:C9:A2:00:10" } ] },
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3SR01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:20" },
        { "bus": 4, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 1,
          "mac": "00:00:C9:B3:00:21", "sriov_state": 1 } ] },
    { "name": "aw3old", "family": "converged", "generation": "AW3", "serial": "AW3SR02",
      "firmware": { "active": "10.0.803.37", "flash": "10.0.803.37", "boot": "10.0.803.1" },
      "profile_commands": false,
      "ports": [ { "mc_type": 1 }, { "mc_type": 2 } ],
      "functions": [
        { "bus": 7, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:70" },
        { "bus": 7, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:71", "sriov_state": 1 },
        { "bus": 7, "function": 2, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 1,
          "mac": "00:00:C9:B3:00:72" } ] },
    { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLSR01",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "active_profile": 5,
      "profiles": [ { "id": 5, "description": "NIC", "caps": ["nic"], "counts": { "nic": 2 } } ],
      "ports": [ { "mc_type": 5 }, { "mc_type": 6 } ],
      "functions": [
        { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "mac": "00:00:C9:C4:00:30", "sriov_state": 1 },
        { "bus": 5, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 1,
          "mac": "00:00:C9:C4:00:31" } ] },
    { "name": "trelnosriov", "family": "converged", "generation": "Trelmont", "serial": "TRLSR02",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "active_profile": 5,
      "profiles": [ { "id": 5, "description": "NIC", "caps": ["nic"], "counts": { "nic": 1 } } ],
      "functions": [
        { "bus": 8, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "mac": "00:00:C9:C4:00:80", "function_caps": 64 } ] },
    { "name": "varrow", "family": "converged", "generation": "Varrow", "serial": "VRWSR01",
      "firmware": { "active": "11.4.204.20", "flash": "11.4.204.20", "boot": "11.4.204.1" },
      "functions": [
        { "bus": 6, "function": 0, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 0,
          "mac": "00:00:C9:D5:00:40" },
        { "bus": 6, "function": 1, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 1,
          "mac": "00:00:C9:D5:00:41", "sriov_state": 7 },
        { "bus": 6, "function": 2, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 1,
          "mac": "00:00:C9:D5:00:42", "sriov_state": 1 } ] }
  ]
})";

// Index of each adapter in the description.
enum { kAw2, kAw3, kAw3Old, kTrelmont, kTrelNoSriov, kVarrow };

// Path of the NIC function on PCI bus `bus`, function `fn`; empty when
// there is none.
std::string nic(unsigned bus, unsigned fn)
{
    // Bus and function are printed as lower-case hex with a 0x prefix because that is how
    // PCI/BusNumber and PCI/FunctionNumber read back, e.g. bus 5, function 1 gives "0x5" and
    // "0x1".
    char want_bus[16], want_fn[16];
    std::snprintf(want_bus, sizeof want_bus, "0x%x", bus);
    std::snprintf(want_fn, sizeof want_fn, "0x%x", fn);
    // Only Arcwright0..7 and NICPhysicalHBA0..7 are searched, and the first match wins; groups
    // that do not exist (tag_at below zero) are skipped. The tree must already be built, so this
    // is only called after VEXO_init.
    for (int a = 0; a < 8; ++a) {
        for (int f = 0; f < 8; ++f) {
            std::string path = "Arcwright" + std::to_string(a) + "/NICPhysicalHBA" + std::to_string(f);
            if (tag_at(path, VEXO_NODE_GROUP) < 0)
                continue;
            if (value_at(path + "/PCI/BusNumber") == want_bus && value_at(path + "/PCI/FunctionNumber") == want_fn)
                return path;
        }
    }
    // Callers assert on the empty result, so a function missing from the tree fails the test at
    // once instead of reading a bad path.
    return "";
}

// Each test gets a fresh simulated host built from kSriov and its own VEXO_init; TearDown then
// requires the library's counted memory to return to the value recorded at the last start(), so
// any profile list or record left unfreed fails the test.
class SriovState : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override
    {
        // Planned failures are cleared before VEXO_exit so that a test which leaves one planned
        // does not carry it into the shutdown.
        hlvdsim::fault_clear(host_.root());
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
    }
    void start()
    {
        // start() runs from SetUp and again after the simulated reboot, so start_ always holds the
        // counter of the most recent initialisation. Clearing the log drops the commands VEXO_init
        // itself sent, so opcodes_of sees only what a test's own reads and writes cause.
        start_ = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        clear_log(host_.root());
    }
    // Firmware commands of one adapter since the last clear, as (opcode,
    // version) pairs, and their log entries.
    std::vector<json> commands_of(const std::string &adapter)
    {
        // Entries whose "adapter" field is missing or names another adapter are dropped, so other
        // adapters' traffic never shows in a row.
        std::vector<json> out;
        for (const json &e : fw_entries(host_.root()))
            if (e.value("adapter", "") == adapter)
                out.push_back(e);
        return out;
    }
    std::vector<std::pair<int, int>> opcodes_of(const std::string &adapter)
    {
        std::vector<std::pair<int, int>> out;
        for (const json &e : commands_of(adapter)) {
            // A missing opcode or version becomes -1. Opcode 58's version is forced to 0 so the
            // tables can write {58, 0} whatever version the firmware-configuration read used.
            int opcode = e.value("opcode", -1);
            // The firmware-configuration read's version does not matter.
            out.emplace_back(opcode, opcode == 58 ? 0 : e.value("version", -1));
        }
        return out;
    }
    // The state the simulated Trelmont runs after its next reboot.
    hlvdsim::PcieState configured(size_t adapter, size_t f)
    {
        // The machine description is reloaded from the host's files, so this sees what the
        // simulated firmware saved after a write. A missing fw_state becomes an empty object, and
        // the final true asks for the state after the next reboot. adapter is an index in the
        // kAw2..kVarrow order of kSriov.
        hlvdsim::Machine m;
        std::string err;
        EXPECT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        json fw = m.doc.at("adapters").at(adapter).value("fw_state", json::object());
        return hlvdsim::pcie_state(m, adapter, f, fw, true);
    }
    // Same reload as configured(), but it returns the multichannel type a port will run with after
    // reboot; it shows the ISAP part of a whole-table write keeps each port's mode.
    uint8_t configured_mc(size_t adapter, size_t port)
    {
        hlvdsim::Machine m;
        std::string err;
        EXPECT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        json fw = m.doc.at("adapters").at(adapter).value("fw_state", json::object());
        return hlvdsim::port_mc_type(m, adapter, port, fw, true);
    }
    // Path of the profile function numbered `pf` below ActiveProfile or
    // ConfiguredProfile of `adapter`.
    std::string profile_function(const std::string &adapter, const char *profile, const char *pf)
    {
        // pf is matched against the FunctionNumber text, so it must be in the "0x1" form; only
        // Port0..3 and Function0..7 are searched.
        for (int p = 0; p < 4; ++p)
            for (int f = 0; f < 8; ++f) {
                std::string path = adapter + "/ProfileManagement/" + profile + "/Port" + std::to_string(p) +
                                   "/Function" + std::to_string(f);
                if (tag_at(path, VEXO_NODE_GROUP) >= 0 && value_at(path + "/FunctionNumber") == pf)
                    return path;
            }
        return "";
    }

    // Built when the fixture is constructed, so the simulator exists before SetUp calls VEXO_init.
    SimHost host_{kSriov};
    int start_ = 0;
};

TEST_F(SriovState, ReadsPerGeneration)
{
    // Each row gives the adapter's log name, the function's path, the expected SRIOVState text and
    // the (opcode, version) pairs that one read sends.
    const struct {
        const char *adapter;
        std::string fn;
        const char *state;
        std::vector<std::pair<int, int>> sent;
    } rows[] = {
        {"aw2", nic(3, 0), "N/A", {}},
        {"aw3", nic(4, 0), "Disabled", {{58, 0}, {164, 1}}},
        {"aw3", nic(4, 1), "Enabled", {{58, 0}, {164, 1}}},
        // The profile read is unknown: the legacy record version 1 answers.
        {"aw3old", nic(7, 0), "Disabled", {{58, 0}, {164, 1}, {81, 1}}},
        {"aw3old", nic(7, 1), "Enabled", {{58, 0}, {164, 1}, {81, 1}}},
        {"trelmont", nic(5, 0), "Enabled", {{58, 0}, {164, 1}}},
        {"trelmont", nic(5, 1), "Disabled", {{58, 0}, {164, 1}}},
        // The firmware rules SR-IOV out: no profile command is sent.
        {"trelnosriov", nic(8, 0), "N/A", {{58, 0}}},
        // Varrow reads only its common profile configuration.
        {"varrow", nic(6, 0), "Disabled", {{164, 0}}},
        {"varrow", nic(6, 1), "N/A", {{164, 0}}},
        {"varrow", nic(6, 2), "Enabled", {{164, 0}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fn);
        ASSERT_FALSE(r.fn.empty());
        // The log is cleared for every row, and rows on the same adapter expect the same full
        // sequence, so each read sends its commands again.
        clear_log(host_.root());
        EXPECT_EQ(r.state, value_at(r.fn + "/SRIOVState"));
        EXPECT_EQ(r.sent, opcodes_of(r.adapter));
    }
    // The configured configuration is asked for, through the NIC driver.
    clear_log(host_.root());
    // On the Trelmont the second command, opcode 164, carries 0 as its first little-endian word
    // and goes through the NIC driver; 0 is the word compared against 2 << 8 for Varrow below and
    // in the active-profile test.
    value_at(nic(5, 1) + "/SRIOVState");
    std::vector<json> sent = commands_of("trelmont");
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0u, le32_of(hex_bytes(sent[1].value("payload", "")), 0));
    EXPECT_EQ("nic", sent[1].value("driver", ""));
    // Varrow asks for profile 0's active configuration.
    clear_log(host_.root());
    value_at(nic(6, 0) + "/SRIOVState");
    sent = commands_of("varrow");
    ASSERT_EQ(1u, sent.size());
    // Varrow's one command carries 2 << 8 (0x200) as its first word, the same word the Trelmont's
    // ActiveProfile read sends.
    EXPECT_EQ(2u << 8, le32_of(hex_bytes(sent[0].value("payload", "")), 0));
    EXPECT_EQ(18436, sent[0].value("request_length", 0));
}

// Two counts are tried on the same Varrow function; only the count that still fits the 256-record
// buffer lets function 0 be found.
TEST_F(SriovState, VarrowCountBeyondTheRecordReadsNotApplicable)
{
    set_adapter_field(host_.root(), kVarrow, "common_profile_count", 600);
    EXPECT_EQ("N/A", value_at(nic(6, 0) + "/SRIOVState"));
    // 300 records announced: only the 256 the buffer holds are searched.
    set_adapter_field(host_.root(), kVarrow, "common_profile_count", 300);
    EXPECT_EQ("Disabled", value_at(nic(6, 0) + "/SRIOVState"));
}

// Two reads give four commands, two per read; sent[1] is the first read's opcode 164, whose first
// word is the active-configuration word rather than the 0 the NIC function's read sends.
TEST_F(SriovState, ActiveProfileShowsTheRunningStateOnTrelmontOnly)
{
    std::string t = adapter_path("TRLSR01");
    ASSERT_FALSE(t.empty());
    std::string f0 = profile_function(t, "ActiveProfile", "0x0");
    std::string f1 = profile_function(t, "ActiveProfile", "0x1");
    ASSERT_FALSE(f0.empty());
    ASSERT_FALSE(f1.empty());
    clear_log(host_.root());
    EXPECT_EQ("Enabled", value_at(f0 + "/SRIOVState"));
    EXPECT_EQ("Disabled", value_at(f1 + "/SRIOVState"));
    std::vector<json> sent = commands_of("trelmont");
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(164, sent[1].value("opcode", 0));
    EXPECT_EQ(2u << 8, le32_of(hex_bytes(sent[1].value("payload", "")), 0)) << "the active configuration";

    std::string n = adapter_path("TRLSR02");
    std::string nf = profile_function(n, "ActiveProfile", "0x0");
    ASSERT_FALSE(nf.empty());
    clear_log(host_.root());
    EXPECT_EQ("N/A", value_at(nf + "/SRIOVState"));
    // The adapter whose firmware rules SR-IOV out answers N/A after the firmware-configuration
    // read alone.
    std::vector<std::pair<int, int>> only = opcodes_of("trelnosriov");
    ASSERT_EQ(1u, only.size()) << "no profile command";
    EXPECT_EQ(58, only[0].first);
}

// Every refused write must return VEXO_STATUS_FAILURE, leave its reason in last_status, and send
// neither the profile write (165) nor the legacy record write (82).
TEST_F(SriovState, RefusedWritesSendNoWrite)
{
    const struct {
        const char *adapter;
        std::string fn;
        VEXO_status_t status;
    } rows[] = {
        {"aw2", nic(3, 0), VEXO_STATUS_SRIOV_NOT_SUPPORTED},
        {"varrow", nic(6, 0), VEXO_STATUS_SRIOV_NOT_SUPPORTED},
        // A function whose state reads N/A cannot be changed.
        {"trelnosriov", nic(8, 0), VEXO_STATUS_SRIOV_NOT_SUPPORTED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fn);
        ASSERT_FALSE(r.fn.empty());
        clear_log(host_.root());
        EXPECT_EQ(VEXO_STATUS_FAILURE, set_at(r.fn + "/SRIOVState", "Enabled"));
        EXPECT_EQ(r.status, last_status().first);
        for (const auto &s : opcodes_of(r.adapter))
            EXPECT_TRUE(s.first != 165 && s.first != 82) << "write " << s.first;
    }
}

TEST_F(SriovState, Aw3WritesOneDescriptor)
{
    // AW3 NIC 0 starts disabled; the write succeeds but reports that a reboot is needed.
    std::string fn = nic(4, 0);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(fn + "/SRIOVState", "Enabled"));
    EXPECT_EQ(VEXO_STATUS_SRIOV_CHANGED_REBOOT, last_status().first);
    std::vector<json> sent = commands_of("aw3");
    ASSERT_FALSE(sent.empty());
    const json &w = sent.back();
    EXPECT_EQ(165, w.value("opcode", 0));
    EXPECT_EQ(1, w.value("version", 0));
    EXPECT_EQ(22624, w.value("request_length", 0));
    EXPECT_EQ("nic", w.value("driver", ""));
    // Profile 0 without ISAP, one PCIe descriptor of function 0 with
    // pf_state 0xFF (state and type kept), pf_type 1 and sriov_state 1; all
    // else zero.
    std::vector<uint8_t> want(22624, 0);
    want[4] = 1;
    want[8] = 0x50;
    want[9] = 88;
    want[8 + 12] = 1;
    want[8 + 13] = 0xFF;
    want[8 + 14] = 1;
    // The log keeps only the first 64 payload bytes as hex, so the rest of the 22624-byte request
    // is checked through its CRC; any stray non-zero byte past 64 changes it.
    EXPECT_EQ(hlvdsim::to_hex(want.data(), 64), w.value("payload", ""));
    EXPECT_EQ(hlvdsim::crc32_of(want.data(), want.size()), w.value("payload_crc", 0u));
    EXPECT_EQ(1, configured(kAw3, 0).sriov_state);
    // Read back at once, the function already shows the configured state, before any reboot.
    EXPECT_EQ("Enabled", value_at(fn + "/SRIOVState"));

    // NIC 1 starts at state 1 in kSriov, so this checks the reverse change.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(nic(4, 1) + "/SRIOVState", "Disabled"));
    EXPECT_EQ(0, configured(kAw3, 1).sriov_state);
}

TEST_F(SriovState, Aw3WithoutProfileCommandsWritesTheLegacyRecord)
{
    std::string fn = nic(7, 0);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(fn + "/SRIOVState", "Enabled"));
    EXPECT_EQ(VEXO_STATUS_SRIOV_CHANGED_REBOOT, last_status().first);
    // The read of the current state, the unknown profile write, then the
    // legacy record read and written back.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{58, 0}, {164, 1}, {81, 1}, {165, 1}, {81, 1}, {82, 1}}),
              opcodes_of("aw3old"));
    std::vector<json> sent = commands_of("aw3old");
    // 1092 is 4 + 16 × 68, the same 4-byte head and 68-byte records that the cut reply in
    // LegacyWriteFailures is sized by.
    EXPECT_EQ(1092, sent.back().value("request_length", 0));
    EXPECT_EQ(1, configured(kAw3Old, 0).sriov_state);
    // Function 2 on port 1 stays at 0, so the written-back record changes only the target
    // function.
    EXPECT_EQ(0, configured(kAw3Old, 2).sriov_state);
    EXPECT_EQ("Enabled", value_at(fn + "/SRIOVState"));
}

TEST_F(SriovState, LegacyWriteFailures)
{
    // Port 1 is configured for ZMR.
    clear_log(host_.root());
    // Port 1 of this adapter has mc_type 2; enabling its function is refused with
    // VEXO_STATUS_ZMR_ENABLED and nothing is configured.
    EXPECT_EQ(VEXO_STATUS_FAILURE, set_at(nic(7, 2) + "/SRIOVState", "Enabled"));
    EXPECT_EQ(VEXO_STATUS_ZMR_ENABLED, last_status().first);
    EXPECT_EQ(0, configured(kAw3Old, 2).sriov_state);

    // The record read for the write no longer lists the function (its
    // records after the first function are cut off): nothing is written and
    // the write fails.
    hlvdsim::FaultSpec cut;
    // A short reply to opcode 81 of 4 + 2 × 68 = 140 bytes; from = 2 leaves the first 81 reply
    // whole, the one that reads the current state, and cuts the one fetched for the write.
    cut.subsystem = 1;
    cut.opcode = 81;
    cut.kind = "short";
    cut.length = 4 + 2 * 68;
    cut.from = 2;
    std::string err;
    ASSERT_GT(hlvdsim::fault_add(host_.root(), cut, &err), 0) << err;
    clear_log(host_.root());
    EXPECT_EQ(VEXO_STATUS_FAILURE, set_at(nic(7, 1) + "/SRIOVState", "Disabled"));
    EXPECT_EQ(VEXO_STATUS_SET_SRIOV_STATE, last_status().first);
    for (const auto &s : opcodes_of("aw3old"))
        EXPECT_NE(82, s.first);
    // Function 1 keeps its configured state 1 because the write was never sent.
    EXPECT_EQ(1, configured(kAw3Old, 1).sriov_state);
    hlvdsim::fault_clear(host_.root());

    const struct {
        int opcode;
        VEXO_status_t status;
    } rows[] = {
        {81, VEXO_STATUS_GET_SRIOV_STATE},
        {82, VEXO_STATUS_SET_SRIOV_STATE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.opcode);
        hlvdsim::fault_clear(host_.root());
        // The firmware answers status 66 to one opcode only: on 81 the write fails as a get, on 82
        // as a set. Each row clears first so one failure is planned at a time.
        plan_status(host_.root(), 1, r.opcode, 66);
        EXPECT_EQ(VEXO_STATUS_FAILURE, set_at(nic(7, 0) + "/SRIOVState", "Enabled"));
        EXPECT_EQ(r.status, last_status().first);
    }
    hlvdsim::fault_clear(host_.root());
    // Neither failed attempt left function 0 enabled.
    EXPECT_EQ(0, configured(kAw3Old, 0).sriov_state);
}

TEST_F(SriovState, FirmwareFailuresAreFailures)
{
    const struct {
        std::string fn;
        int opcode;
        const char *write; // null: a read
        VEXO_status_t status;
    } rows[] = {
        {nic(4, 0), 164, nullptr, VEXO_STATUS_GET_PROFILE_CONFIG_FAILED},
        {nic(4, 0), 165, "Enabled", VEXO_STATUS_SET_PROFILE_CONFIG_FAILED},
        {nic(7, 0), 81, nullptr, VEXO_STATUS_GET_SRIOV_STATE},
        {nic(6, 0), 164, nullptr, VEXO_STATUS_GET_AW_CONF_FAILED},
        {nic(5, 1), 165, "Enabled", VEXO_STATUS_SAVE_PROFILE_FAILED},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.fn + " opcode " + std::to_string(r.opcode));
        hlvdsim::fault_clear(host_.root());
        plan_status(host_.root(), 1, r.opcode, 66);
        if (r.write)
            EXPECT_EQ(VEXO_STATUS_FAILURE, set_at(r.fn + "/SRIOVState", r.write));
        else
            EXPECT_EQ("error 1", value_at(r.fn + "/SRIOVState"));
        EXPECT_EQ(r.status, last_status().first) << last_status().second;
    }
    hlvdsim::fault_clear(host_.root());
    // After the failed writes both targeted functions are still configured off, and the Trelmont's
    // configured profile tree agrees.
    EXPECT_EQ(0, configured(kAw3, 0).sriov_state);
    EXPECT_EQ(0, configured(kTrelmont, 1).sriov_state);
    std::string t = adapter_path("TRLSR01");
    EXPECT_EQ("Disabled", value_at(profile_function(t, "ConfiguredProfile", "0x1") + "/SRIOVState"));
}

TEST_F(SriovState, TrelmontWritesTheWholeTableAndShowsItAfterReboot)
{
    std::string t = adapter_path("TRLSR01");
    std::string conf1 = profile_function(t, "ConfiguredProfile", "0x1");
    std::string act1 = profile_function(t, "ActiveProfile", "0x1");
    ASSERT_FALSE(conf1.empty());
    ASSERT_FALSE(act1.empty());
    std::string fn = nic(5, 1);
    // The request expected: the configured PCIe descriptors of functions 0
    // and 1 (1 with SR-IOV on and 255 virtual functions), then the ISAP
    // descriptor with each port's configured mode (NPAR 5, UFP 6).
    std::vector<uint8_t> want(8 + 2 * 88 + 68, 0);
    want[0] = 5;
    want[3] = 0x80;
    want[4] = 3;
    {
        node *adapter = get_node(tag_at(t, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, adapter);
        // The expected descriptors are copied from the adapter's own configured profile, so only
        // the changed bytes need to be set by hand. Only PCIe descriptors of functions 0 and 1 are
        // copied, each into slot 8 + 88 × its number.
        GET_PROFILE_CONFIG_PARAMS *list = VEXO_get_profile(adapter, PROFILE_CONFIG_CONFIGURED, 0, 0);
        ASSERT_NE(nullptr, list);
        profile_walk w;
        profile_walk_start(&w, list, VEXO_PROFILE_CONFIG_SIZE);
        for (const uint8_t *d = profile_walk_next(&w); d; d = profile_walk_next(&w))
            if (resc_desc_type(d) == RESC_DESC_PCIE && resc_desc_pf_number(d) < 2)
                std::copy(d, d + 88, want.begin() + 8 + 88 * resc_desc_pf_number(d));
        // The list must be freed here, or TearDown's counted-memory check fails.
        vexo_dfree(list);
    }
    // The first descriptor's first little-endian word is type 0x50 with length 88 in its second
    // byte, e.g. 0x50 | 88 << 8 = 0x5850.
    EXPECT_EQ(0x50u | 88u << 8, le32_of(want, 8));
    // Function 1's slot: byte 12 is set to 1 for SR-IOV on, byte 16 to 255 virtual functions, and
    // byte 17 is forced to zero.
    want[8 + 88 + 12] = 1;
    want[8 + 88 + 16] = 255;
    want[8 + 88 + 17] = 0;
    want[8 + 2 * 88] = 0x56;
    want[8 + 2 * 88 + 1] = 68;
    // ISAP type 0x56, length 68; bytes 52 and 53 carry port 0's mode 5 and port 1's mode 6.
    want[8 + 2 * 88 + 52] = 5;
    want[8 + 2 * 88 + 53] = 6;
    clear_log(host_.root());
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(fn + "/SRIOVState", "Enabled"));
    EXPECT_EQ(VEXO_STATUS_SRIOV_CHANGED_REBOOT, last_status().first);

    // Census, configured list, then the write of both functions and the ISAP.
    std::vector<json> sent = commands_of("trelmont");
    ASSERT_GE(sent.size(), 3u);
    // The last three commands are read from the end because earlier ones vary: a 164 with first
    // word 1 << 10, a 164 with the configured word 0, then the 165 write.
    const json &census = sent[sent.size() - 3];
    EXPECT_EQ(164, census.value("opcode", 0));
    EXPECT_EQ(1u << 10, le32_of(hex_bytes(census.value("payload", "")), 0));
    EXPECT_EQ(0u, le32_of(hex_bytes(sent[sent.size() - 2].value("payload", "")), 0));
    const json &w = sent.back();
    EXPECT_EQ(165, w.value("opcode", 0));
    EXPECT_EQ(252, w.value("request_length", 0));
    EXPECT_EQ(hlvdsim::to_hex(want.data(), 64), w.value("payload", ""));
    EXPECT_EQ(hlvdsim::crc32_of(want.data(), want.size()), w.value("payload_crc", 0u));

    hlvdsim::PcieState s = configured(kTrelmont, 1);
    EXPECT_EQ(1, s.sriov_state);
    EXPECT_EQ(255, s.number_vfs);
    EXPECT_EQ(5, configured_mc(kTrelmont, 0));
    EXPECT_EQ(6, configured_mc(kTrelmont, 1));

    // The configured tree follows at once; what runs is unchanged.
    EXPECT_EQ("Enabled", value_at(conf1 + "/SRIOVState"));
    // The configured tree already shows Enabled while the active profile still shows what runs.
    EXPECT_EQ("Disabled", value_at(act1 + "/SRIOVState"));
    EXPECT_EQ("Enabled", value_at(fn + "/SRIOVState")) << "the function shows its configured state";

    // After the reboot it runs.
    EXPECT_EQ(0, VEXO_exit());
    std::vector<std::string> done;
    std::string err;
    ASSERT_TRUE(hlvdsim::reboot_adapters(host_.root(), "trelmont", &done, &err)) << err;
    start();
    t = adapter_path("TRLSR01");
    act1 = profile_function(t, "ActiveProfile", "0x1");
    ASSERT_FALSE(act1.empty());
    EXPECT_EQ("Enabled", value_at(act1 + "/SRIOVState"));
    EXPECT_EQ("Enabled", value_at(nic(5, 1) + "/SRIOVState"));

    // And it is switched off the same way.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(nic(5, 1) + "/SRIOVState", "Disabled"));
    s = configured(kTrelmont, 1);
    EXPECT_EQ(0, s.sriov_state);
    // Disabling clears both the state and the virtual-function count.
    EXPECT_EQ(0, s.number_vfs);
}

TEST(SriovStateOnVirtualFunction, IsRefused)
{
    // A standalone test with its own host: the function is marked "vf": 1, and init, exit and the
    // counted-memory check are done inline.
    SimHost host(R"({
      "adapters": [
        { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLVF01",
          "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
          "functions": [
            { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
              "mac": "00:00:C9:C4:00:30", "vf": 1 } ] } ] })");
    int start = vexo_counter;
    ASSERT_EQ(0, VEXO_init());
    clear_log(host.root());
    std::string fn = adapter_path("TRLVF01") + "/NICPhysicalHBA0";
    EXPECT_EQ("error 1", value_at(fn + "/SRIOVState"));
    EXPECT_EQ(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM, last_status().first);
    EXPECT_EQ(VEXO_STATUS_FAILURE, set_at(fn + "/SRIOVState", "Enabled"));
    EXPECT_EQ(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM, last_status().first);
    // Neither the read nor the write reached the profile commands 164 or 165.
    for (const auto &c : fw_commands(host.root()))
        EXPECT_TRUE(c.second != 164 && c.second != 165) << c.second;
    EXPECT_EQ(0, VEXO_exit());
    EXPECT_EQ(start, vexo_counter);
}

} // namespace sriov_state_test
} // namespace
