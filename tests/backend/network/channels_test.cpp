// Channels of a port and the adapter's channel management on simulated
// adapters: the channel properties read from and written to the profile
// configuration, the multichannel modes that decide which configuration and
// whether a write is immediate, the QoS and channel-management actions, and
// what a channel without a descriptor does (reads keep the cached value,
// writes send nothing).
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/network/channel_management.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/sim_host.h"

namespace {
namespace channels_test {

using hlvdtest::SimHost;
using namespace backendtest;

// AW3 (adapter 0): port 0 holds NIC 0x0, iSCSI 0x2 and FCoE 0x3, port 1
// holds NIC 0x1 whose bandwidths are 0; both ports run NPAR. Trelmont
// (adapter 1): NIC 0x0 and iSCSI 0x1 on port 0 in NPAR. AW2 (adapter 2).
const char kMachine[] = R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3CH1", "capabilities": 89,
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "ports": [ { "mc_type": 5 }, { "mc_type": 5 } ],
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:20", "vlan_id": 100, "bw_min": 10, "bw_max": 60, "channel_id": 7,
          "vnic_name": "vnic-a" },
        { "bus": 4, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 1,
          "mac": "00:00:C9:B3:00:21", "vlan_id": 5 },
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22", "bw_min": 20, "bw_max": 50, "lld": true },
        { "bus": 4, "function": 3, "kind": "fcoe", "vendor": "0x19A2", "device_id": "0x0714", "port": 0,
          "mac": "00:00:C9:B3:00:23", "bw_min": 30, "bw_max": 70 }
      ] },
    { "name": "trl", "family": "converged", "generation": "Trelmont", "serial": "TRLCH1",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "max_pf_count": 4, "active_profile": 5, "capabilities": 520,
      "profiles": [ { "id": 5, "description": "NIC iSCSI", "caps": ["nic", "iscsi"] } ],
      "ports": [ { "mc_type": 5 } ],
      "functions": [
        { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "mac": "00:00:C9:C4:00:30", "vlan_id": 12, "bw_min": 25, "bw_max": 75 },
        { "bus": 5, "function": 1, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0722", "port": 0,
          "mac": "00:00:C9:C4:00:31", "bw_min": 15, "bw_max": 40 }
      ] },
    { "name": "aw2", "family": "converged", "generation": "AW2", "serial": "AW2CH1", "capabilities": 41,
      "firmware": { "active": "4.2.433.604", "flash": "4.2.433.604", "boot": "4.2.433.1" },
      "functions": [
        { "bus": 3, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0700", "port": 0,
          "mac": "00:00:C9:A2:00:10" } ] }
  ]
})";

// Indexes into kMachine's adapters array, used by set_adapter_field, set_modes and the re-parse of
// kMachine in the cases; the AW2 adapter is reached only through aw2_.
const int kAw3 = 0;
const int kTrl = 1;

// A little-endian word of a logged command's payload (its hex dump holds
// the first 64 bytes).
uint32_t payload_word(const nlohmann::json &entry, size_t offset)
{
    // The payload is hex text with two characters per byte, so byte offset + i starts at character
    // (offset + i) * 2; an entry with no payload gives an empty string.
    std::string hex = entry.value("payload", "");
    uint32_t v = 0;
    // Bytes are put together little-endian, byte i at bits 8*i: dump bytes 01 02 03 04 at the
    // offset give 0x04030201.
    for (size_t i = 0; i < 4; ++i) {
        size_t at = (offset + i) * 2;
        // A word that runs past the dumped bytes returns a fixed marker instead of 0, so a check
        // that expects some bits clear there fails rather than passing.
        if (at + 2 > hex.size())
            return 0xDEADBEEF;
        // std::stoul reads the two hex digits as one byte; text that is not hex makes it throw.
        v |= static_cast<uint32_t>(std::stoul(hex.substr(at, 2), nullptr, 16)) << (8 * i);
    }
    return v;
}

// Fields of a one-descriptor write: the descriptor starts at byte 8.
const size_t kDesc = 8;
// kImmediate, kVlanValid, kLldValid and kMacValid are bits of the descriptor's first word; the
// cases mask with them so that other bits of that word do not affect the check.
const uint32_t kImmediate = 1u << 30;
const uint32_t kVlanValid = 1u << 26;
const uint32_t kLldValid = 1u << 23;
const uint32_t kMacValid = 1u << 25;
// kLld is a bit of the word at kDesc + 44, whose low six bits hold the channel's port and whose
// top four bits are checked as the channel_id_type.
const uint32_t kLld = 1u << 9;

// Each test gets a simulated host built from kMachine, a started back end and the paths of the
// three adapters found by serial; TearDown stops every client and compares counted memory with the
// value SetUp recorded.
class Channels : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.reset(); // the old host goes first: its destructor clears the sysroot setting
        // The case tables call SetUp again in the middle of a test, so host_ may already hold a
        // machine; this host is only built after the old one is gone.
        host_ = std::make_unique<SimHost>(kMachine);
        // The counter is read after the host exists but before VEXO_init, so TearDown's comparison
        // covers everything the back end counts from init to the last exit.
        counter_ = vexo_counter;
        // When a case table calls SetUp directly, a failed ASSERT here only returns from SetUp,
        // and the row's closure still runs.
        ASSERT_EQ(0, VEXO_init());
        // adapter_path finds an adapter's node by serial; an empty path means no adapter with that
        // serial is in the tree.
        aw3_ = adapter_path("AW3CH1");
        trl_ = adapter_path("TRLCH1");
        aw2_ = adapter_path("AW2CH1");
        ASSERT_FALSE(aw3_.empty());
        ASSERT_FALSE(trl_.empty());
        ASSERT_FALSE(aw2_.empty());
    }
    void TearDown() override
    {
        // Exits repeat until the client count is zero, so each init made by SetUp or restart is
        // matched by an exit.
        while (vexo_client_count > 0)
            EXPECT_EQ(0, VEXO_exit());
        // Memory still counted after every exit fails the test here, once for each row.
        EXPECT_EQ(counter_, vexo_counter) << "counted memory left behind";
    }
    const std::string &root() const { return host_->root(); }

    // For example, cm(aw3_, 0) is aw3_ followed by
    // "/PortDiscoveryAndConfiguration0/ChannelManagement".
    std::string cm(const std::string &adapter, int port) const
    {
        return adapter + "/PortDiscoveryAndConfiguration" + std::to_string(port) + "/ChannelManagement";
    }
    // The Channel of `adapter`'s port whose FunctionNumber is `function`.
    std::string channel(const std::string &adapter, int port, const std::string &function)
    {
        // Channel nodes are numbered by index, not by function, so the first 16 are searched for
        // the matching FunctionNumber; an index with no channel never matches.
        for (int i = 0; i < 16; ++i) {
            std::string c = cm(adapter, port) + "/Channel" + std::to_string(i);
            if (value_at(c + "/FunctionNumber") == function)
                return c;
        }
        // ADD_FAILURE lets the test go on, and the returned path matches no channel, so later
        // reads under it fail their checks too.
        ADD_FAILURE() << "no channel " << function << " on port " << port;
        return "none";
    }

    // A new start on the same machine (the profile tree is built at start).
    void restart()
    {
        // A failed ASSERT here returns only from restart; the caller keeps going.
        while (vexo_client_count > 0)
            ASSERT_EQ(0, VEXO_exit());
        // Unlike SetUp, the host and its edited machine stay, so this init reads what
        // set_adapter_field changed.
        ASSERT_EQ(0, VEXO_init());
    }

    Outcome qos(const std::string &channel_path, const char *min, const char *max)
    {
        // ConfigureQoS takes the minimum and then the maximum bandwidth, both as strings.
        return act_at(channel_path, "ConfigureQoS", {min, max});
    }

    // The profile writes (1/165) of the command log.
    std::vector<nlohmann::json> writes() { return fw_sent(root(), 1, 165); }

    // The running and configured multichannel type of every port of an
    // adapter, as the firmware keeps them.
    void set_modes(int adapter, int current, int configured)
    {
        // Both ports get the same running code; the Trelmont adapter, which has one port in
        // kMachine, gets a second port entry as well.
        set_adapter_field(root(), adapter, "ports",
                          nlohmann::json::array({{{"mc_type", current}}, {{"mc_type", current}}}));
        // The configured type changes only through the back end's ConfigureChannelManagement
        // action, so that action runs only when the configured code differs from the running one.
        if (configured != current) {
            // Any adapter other than kAw3 is treated as trl_, so set_modes is used only for these
            // two.
            std::string cmg = (adapter == kAw3 ? aw3_ : trl_) + "/ChannelManagement";
            // Codes 4 and 6 are sent as vNIC1 and UFP; any other code is sent as NPAR.
            const char *name = configured == 4 ? "vNIC1" : (configured == 6 ? "UFP" : "NPAR");
            ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(cmg, "ConfigureChannelManagement", {"Enabled", name}).result);
        }
    }

    std::unique_ptr<SimHost> host_;
    // vexo_counter as SetUp found it, before VEXO_init.
    int counter_ = 0;
    std::string aw3_, trl_, aw2_;
};

// Each expected value comes from kMachine: AW3 NIC 0x0 has vlan_id 100 with bandwidths 10 and 60,
// iSCSI 0x2 has lld set and reads Disabled, and port 1's NIC has no bandwidth fields, so it reads
// 0 and 0.
TEST_F(Channels, ChannelPropertiesReadFromTheProfile)
{
    const struct {
        const char *adapter;
        int port;
        const char *function, *type, *state, *lpvid, *outer, *min, *max;
    } rows[] = {
        // NPAR: outer VLAN ids are not shown; LPVID only on NIC channels.
        {"AW3CH1", 0, "0x0", "NIC", "Enabled", "100", "N/A", "10", "60"},
        {"AW3CH1", 0, "0x2", "iSCSI", "Disabled", "N/A", "N/A", "20", "50"},
        {"AW3CH1", 0, "0x3", "FCOE", "Enabled", "N/A", "N/A", "30", "70"},
        {"AW3CH1", 1, "0x1", "NIC", "Enabled", "5", "N/A", "0", "0"},
        {"TRLCH1", 0, "0x0", "NIC", "Enabled", "12", "N/A", "25", "75"},
        {"TRLCH1", 0, "0x1", "iSCSI", "Enabled", "N/A", "N/A", "15", "40"},
    };
    for (const auto &r : rows) {
        // The table holds serials, so each row looks its adapter's path up again.
        std::string c = channel(adapter_path(r.adapter), r.port, r.function);
        SCOPED_TRACE(c);
        EXPECT_EQ(r.type, value_at(c + "/Type"));
        EXPECT_EQ(r.state, value_at(c + "/LogicalLinkState"));
        EXPECT_EQ(r.lpvid, value_at(c + "/LPVID"));
        EXPECT_EQ(r.outer, value_at(c + "/OuterVLANID"));
        EXPECT_EQ(r.min, value_at(c + "/MinBandWidth"));
        EXPECT_EQ(r.max, value_at(c + "/MaxBandWidth"));
    }
}

// The channel cases: each row sets the machine up, acts, and checks.
TEST_F(Channels, ChannelCases)
{
    // Each row is a named closure over the fixture, so one TEST_F runs many set-ups in turn, each
    // on a fresh machine.
    struct Row {
        const char *name;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"a channel without a descriptor keeps its cached values and its writes send nothing",
         [&] {
             std::string c = channel(aw3_, 0, "0x0");
             ASSERT_EQ("60", value_at(c + "/MaxBandWidth"));
             // Function 0 turns into an iSCSI function: no NIC descriptor
             // is left for the channel.
             nlohmann::json fns = nlohmann::json::parse(kMachine)["adapters"][kAw3]["functions"];
             fns[0]["kind"] = "iscsi";
             set_adapter_field(root(), kAw3, "functions", fns);
             // The channel still shows what it read at start, even though function 0 no longer has
             // a NIC descriptor.
             EXPECT_EQ("60", value_at(c + "/MaxBandWidth"));
             EXPECT_EQ("100", value_at(c + "/LPVID"));
             // With the log cleared, writes() below shows only commands sent by the three attempts
             // that follow.
             clear_log(root());
             Outcome lpvid = set_outcome(c + "/LPVID", "300");
             EXPECT_NE(VEXO_STATUS_SUCCESS, lpvid.result);
             // Each attempt fails while it reads the profile configuration, before anything is
             // sent, as the empty log below shows.
             EXPECT_EQ(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED, lpvid.status);
             Outcome link = set_outcome(c + "/LogicalLinkState", "Disabled");
             EXPECT_NE(VEXO_STATUS_SUCCESS, link.result);
             EXPECT_EQ(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED, link.status);
             Outcome q = qos(c, "10", "20");
             // QoS reports FAILURE as its result, whereas the two property writes are only checked
             // to be unsuccessful.
             EXPECT_EQ(VEXO_STATUS_FAILURE, q.result);
             EXPECT_EQ(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED, q.status);
             EXPECT_TRUE(writes().empty());
             // The failed attempts leave the cached LPVID and link state as they were.
             EXPECT_EQ("100", value_at(c + "/LPVID"));
             EXPECT_EQ("Enabled", value_at(c + "/LogicalLinkState"));
         }},
        {"disabling a NIC channel's link re-sends its LPVID, immediately under a running mode",
         [&] {
             std::string c = channel(aw3_, 0, "0x0");
             clear_log(root());
             Outcome o = set_outcome(c + "/LogicalLinkState", "Disabled");
             ASSERT_EQ(VEXO_STATUS_SUCCESS, o.result);
             auto w = writes();
             ASSERT_EQ(1u, w.size());
             // The first word of the one descriptor; its low 16 bits are compared whole, and
             // Trelmont's write below has a different value there.
             uint32_t word0 = payload_word(w[0], kDesc);
             EXPECT_EQ(0x5851u, word0 & 0xFFFF);
             // LLD valid, VLAN valid and immediate are set and MAC valid is clear; immediate is
             // set because NPAR runs on the port.
             EXPECT_EQ(kLldValid | kVlanValid | kImmediate, word0 & (kLldValid | kVlanValid | kImmediate | kMacValid));
             // The unchanged LPVID 100 from kMachine is sent again at descriptor offset 36, in the
             // low 16 bits.
             EXPECT_EQ(100u, payload_word(w[0], kDesc + 36) & 0xFFFF);
             uint32_t link = payload_word(w[0], kDesc + 44);
             EXPECT_EQ(kLld, link & kLld);
             EXPECT_EQ(0xFu, link >> 28) << "channel_id_type";
             // A word of all ones where the minimum bandwidth goes leaves both bandwidths as they
             // are.
             EXPECT_EQ(0xFFFFFFFFu, payload_word(w[0], kDesc + 48)) << "bandwidths kept";
             EXPECT_EQ("Disabled", value_at(c + "/LogicalLinkState"));
             EXPECT_EQ("100", value_at(c + "/LPVID"));
         }},
        {"an LPVID write on a NIC channel whose bandwidths read 0 disables its link",
         [&] {
             // Port 1's NIC 0x1 has no bw_min or bw_max in kMachine, so both read 0.
             std::string c = channel(aw3_, 1, "0x1");
             clear_log(root());
             ASSERT_EQ(VEXO_STATUS_SUCCESS, set_outcome(c + "/LPVID", "300").result);
             auto w = writes();
             ASSERT_EQ(1u, w.size());
             EXPECT_EQ(kLldValid | kVlanValid, payload_word(w[0], kDesc) & (kLldValid | kVlanValid));
             EXPECT_EQ(300u, payload_word(w[0], kDesc + 36) & 0xFFFF);
             // The low six bits hold 1 because the channel is on port 1.
             EXPECT_EQ(1u, payload_word(w[0], kDesc + 44) & 0x3F) << "link_number is the channel's port";
             EXPECT_EQ(kLld, payload_word(w[0], kDesc + 44) & kLld);
             EXPECT_EQ("300", value_at(c + "/LPVID"));
             // The LPVID is taken, and because the bandwidths are 0 the same write also disabled
             // the link.
             EXPECT_EQ("Disabled", value_at(c + "/LogicalLinkState"));
         }},
        {"an LPVID write on a NIC channel with bandwidth keeps its link up",
         [&] {
             std::string c = channel(trl_, 0, "0x0");
             // Trelmont NIC 0x0 has bandwidths 25 and 75, so this LPVID write leaves its link
             // Enabled.
             ASSERT_EQ(VEXO_STATUS_SUCCESS, set_outcome(c + "/LPVID", "42").result);
             EXPECT_EQ("42", value_at(c + "/LPVID"));
             EXPECT_EQ("Enabled", value_at(c + "/LogicalLinkState"));
         }},
        {"LPVID of iSCSI and FCoE channels reads N/A and cannot be set",
         [&] {
             for (const char *f : {"0x2", "0x3"}) {
                 std::string c = channel(aw3_, 0, f);
                 EXPECT_EQ("N/A", value_at(c + "/LPVID"));
                 clear_log(root());
                 Outcome o = set_outcome(c + "/LPVID", "300");
                 EXPECT_NE(VEXO_STATUS_SUCCESS, o.result);
                 // Refused before any command is sent, as the empty log below shows.
                 EXPECT_EQ(VEXO_STATUS_CONF_LPVID_NOT_SUPPORTTED, o.status);
                 EXPECT_TRUE(writes().empty());
             }
         }},
        {"iSCSI and FCoE link states are written and read back",
         [&] {
             const struct {
                 const char *function, *value;
             } cases[] = {{"0x2", "Enabled"}, {"0x3", "Disabled"}};
             for (const auto &k : cases) {
                 std::string c = channel(aw3_, 0, k.function);
                 // iSCSI 0x2 starts Disabled and goes to Enabled; FCoE 0x3 starts Enabled and goes
                 // to Disabled, so each write is a change.
                 ASSERT_EQ(VEXO_STATUS_SUCCESS, set_outcome(c + "/LogicalLinkState", k.value).result) << k.function;
                 EXPECT_EQ(k.value, value_at(c + "/LogicalLinkState")) << k.function;
             }
         }},
        {"LPVID 0 and 1 are refused outside vNIC1",
         [&] {
             std::string c = channel(aw3_, 0, "0x0");
             clear_log(root());
             // The port runs NPAR, not vNIC1, so both 0 and 1 are refused with the range status
             // and nothing is sent.
             for (const char *v : {"0", "1"}) {
                 Outcome o = set_outcome(c + "/LPVID", v);
                 EXPECT_NE(VEXO_STATUS_SUCCESS, o.result);
                 EXPECT_EQ(VEXO_STATUS_INVALID_LPVID_RANGE, o.status);
             }
             EXPECT_TRUE(writes().empty());
             // 2 is the smallest LPVID taken under NPAR.
             EXPECT_EQ(VEXO_STATUS_SUCCESS, set_outcome(c + "/LPVID", "2").result);
         }},
        {"under a configured UFP mode LPVID reads N/A and the outer VLAN comes from the active profile",
         [&] {
             // Running and configured are both code 6, so no ConfigureChannelManagement action is
             // taken.
             set_modes(kAw3, 6, 6);
             std::string c = channel(aw3_, 0, "0x0");
             EXPECT_EQ("N/A", value_at(c + "/LPVID"));
             // 7 is the NIC function's channel_id in kMachine.
             EXPECT_EQ("7", value_at(c + "/OuterVLANID"));
             // The iSCSI function has no channel_id and reads N/A.
             EXPECT_EQ("N/A", value_at(channel(aw3_, 0, "0x2") + "/OuterVLANID"));
             EXPECT_NE(VEXO_STATUS_SUCCESS, set_outcome(c + "/LPVID", "300").result);
             EXPECT_EQ("vnic-a", value_at(c + "/vNICName"));
             // A function without vnic_name reads an empty name, not N/A.
             EXPECT_EQ("", value_at(channel(aw3_, 0, "0x2") + "/vNICName"));
             EXPECT_EQ("", value_at(channel(aw3_, 0, "0x3") + "/vNICName"));
         }},
        {"without a running mode channel writes are not immediate, and without a configured one refused",
         [&] {
             // Code 1 both running and configured: the link state can still be written, but the
             // LPVID write below is refused.
             set_modes(kAw3, 1, 1);
             std::string c = channel(aw3_, 0, "0x0");
             clear_log(root());
             ASSERT_EQ(VEXO_STATUS_SUCCESS, set_outcome(c + "/LogicalLinkState", "Disabled").result);
             auto w = writes();
             ASSERT_EQ(1u, w.size());
             // Without a running mode the write goes out with immediate clear.
             EXPECT_EQ(0u, payload_word(w[0], kDesc) & kImmediate);
             Outcome o = set_outcome(c + "/LPVID", "300");
             EXPECT_NE(VEXO_STATUS_SUCCESS, o.result);
             EXPECT_EQ(VEXO_STATUS_SETTING_CHANNEL_PARAM_NOT_SUPPORTED, o.status);
         }},
        {"a Trelmont port waiting for a reboot writes without immediate",
         [&] {
             std::string c = channel(trl_, 0, "0x1");
             // With reset_needed set, Trelmont's writes go out without immediate even though its
             // port runs NPAR.
             set_adapter_field(root(), kTrl, "reset_needed", 1);
             clear_log(root());
             ASSERT_EQ(VEXO_STATUS_SUCCESS, set_outcome(c + "/LogicalLinkState", "Disabled").result);
             auto w = writes();
             ASSERT_EQ(1u, w.size());
             EXPECT_EQ(0u, payload_word(w[0], kDesc) & kImmediate);
             // The low 16 bits of Trelmont's descriptor differ from AW3's 0x5851.
             EXPECT_EQ(0x5852u, payload_word(w[0], kDesc) & 0xFFFF);
             EXPECT_EQ("Disabled", value_at(c + "/LogicalLinkState"));
         }},
    };
    // TearDown checks the previous row's memory and stops it, and SetUp builds a new host from
    // kMachine, which undoes the previous row's set_adapter_field edits.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each case on a fresh machine.
        TearDown();
        SetUp();
        // An ASSERT that fails in the closure returns only from the closure, so the next row still
        // runs.
        r.run();
    }
}

// The channel-management and QoS cases.
TEST_F(Channels, ChannelManagementAndQosCases)
{
    struct Row {
        const char *name;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"equal bandwidths pass; a minimum above the maximum is refused",
         [&] {
             std::string c = channel(aw3_, 0, "0x0");
             clear_log(root());
             // A minimum of 50 above a maximum of 40 is refused before anything is sent; 40 and 40
             // pass next.
             Outcome bad = qos(c, "50", "40");
             EXPECT_EQ(VEXO_STATUS_FAILURE, bad.result);
             EXPECT_EQ(VEXO_STATUS_MIN_BW_GRT_THAN_MAX_BW, bad.status);
             EXPECT_TRUE(writes().empty());
             ASSERT_EQ(VEXO_STATUS_SUCCESS, qos(c, "40", "40").result);
             auto w = writes();
             ASSERT_EQ(1u, w.size());
             uint32_t word0 = payload_word(w[0], kDesc);
             // VLAN valid and immediate are set; MAC valid and bit 28 are clear.
             EXPECT_EQ(kVlanValid | kImmediate, word0 & (kVlanValid | kImmediate | kMacValid | (1u << 28)));
             // The QoS write sends the LPVID 100 again along with the bandwidths.
             EXPECT_EQ(100u, payload_word(w[0], kDesc + 36) & 0xFFFF);
             // Minimum at offset 48 and maximum at 52, each a whole word.
             EXPECT_EQ(40u, payload_word(w[0], kDesc + 48));
             EXPECT_EQ(40u, payload_word(w[0], kDesc + 52));
             EXPECT_EQ("40", value_at(c + "/MinBandWidth"));
             EXPECT_EQ("40", value_at(c + "/MaxBandWidth"));
         }},
        {"iSCSI, FCoE and Trelmont bandwidths are written and read back",
         [&] {
             const struct {
                 std::string adapter;
                 const char *function, *min, *max;
             } cases[] = {{aw3_, "0x2", "5", "95"}, {aw3_, "0x3", "0", "100"}, {trl_, "0x1", "33", "66"}};
             for (const auto &k : cases) {
                 std::string c = channel(k.adapter, 0, k.function);
                 ASSERT_EQ(VEXO_STATUS_SUCCESS, qos(c, k.min, k.max).result) << c;
                 EXPECT_EQ(k.min, value_at(c + "/MinBandWidth")) << c;
                 EXPECT_EQ(k.max, value_at(c + "/MaxBandWidth")) << c;
             }
         }},
        {"a configured vNIC1 or UFP mode answers 285 as the result",
         [&] {
             // Each mode gets its own fresh machine; the running mode stays NPAR (5) and only the
             // configured type changes.
             for (int mode : {4, 6}) {
                 TearDown();
                 SetUp();
                 set_modes(kAw3, 5, mode);
                 clear_log(root());
                 Outcome o = qos(channel(aw3_, 0, "0x0"), "10", "20");
                 // Here the result is the not-supported code itself rather than FAILURE, and the
                 // status carries the same code.
                 EXPECT_EQ(VEXO_STATUS_CONF_CHANNEL_PARAM_NOT_SUPPORTTED, o.result) << mode;
                 EXPECT_EQ(VEXO_STATUS_CONF_CHANNEL_PARAM_NOT_SUPPORTTED, o.status) << mode;
                 EXPECT_TRUE(writes().empty());
             }
         }},
        {"no configured mode refuses QoS",
         [&] {
             // set_modes changes only the firmware's port data, and the restart makes the back end
             // read code 1 again as it rebuilds the tree.
             set_modes(kTrl, 1, 1);
             restart();
             Outcome o = qos(channel(trl_, 0, "0x0"), "10", "20");
             EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
             EXPECT_EQ(VEXO_STATUS_SETTING_CHANNEL_PARAM_NOT_SUPPORTED, o.status);
         }},
        {"disabling channel management writes mc_type 1 whatever ChannelType says",
         [&] {
             clear_log(root());
             // ChannelType UFP is passed but plays no part when disabling.
             Outcome o = act_at(aw3_ + "/ChannelManagement", "ConfigureChannelManagement", {"Disabled", "UFP"});
             ASSERT_EQ(VEXO_STATUS_SUCCESS, o.result);
             // Success comes with a status saying the multichannel state changed.
             EXPECT_EQ(VEXO_STATUS_MULTI_CHANNEL_STATE_CHANGE, o.status);
             auto w = writes();
             ASSERT_EQ(1u, w.size());
             // The second word is 0x100 when disabling and 0x600 when UFP is enabled in the next
             // case.
             EXPECT_EQ(0x5855u, payload_word(w[0], kDesc));
             EXPECT_EQ(0x100u, payload_word(w[0], kDesc + 4));
             // After disabling, the configured type reads N/A while the running type stays NPAR.
             EXPECT_EQ("N/A", value_at(aw3_ + "/ChannelManagement/ConfiguredManagementType"));
             EXPECT_EQ("NPAR", value_at(aw3_ + "/ChannelManagement/CurrentManagementType"));
             // The channels were rebuilt.
             EXPECT_EQ("0x0", value_at(cm(aw3_, 0) + "/Channel0/FunctionNumber"));
         }},
        {"enabling a supported mode configures it; the type is needed and compared case-sensitively",
         [&] {
             std::string g = aw3_ + "/ChannelManagement";
             clear_log(root());
             const struct {
                 const char *type;
                 VEXO_status_t status;
             } refused[] = {{nullptr, VEXO_STATUS_CHANNEL_TYPE_REQURIED},
                            {"vnic1", VEXO_STATUS_MCTYPES_NOT_SUPPORTED},
                            {"vNIC2", VEXO_STATUS_MCTYPES_NOT_SUPPORTED}};
             // A missing type, a type in the wrong case and a type the adapter does not list are
             // each refused, and nothing is sent.
             for (const auto &k : refused) {
                 Outcome o = act_at(g, "ConfigureChannelManagement", {"Enabled", k.type});
                 EXPECT_EQ(VEXO_STATUS_FAILURE, o.result) << (k.type ? k.type : "(none)");
                 EXPECT_EQ(k.status, o.status) << (k.type ? k.type : "(none)");
             }
             EXPECT_TRUE(writes().empty());
             ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(g, "ConfigureChannelManagement", {"Enabled", "UFP"}).result);
             EXPECT_EQ(0x600u, payload_word(writes().at(0), kDesc + 4));
             EXPECT_EQ("UFP", value_at(g + "/ConfiguredManagementType"));
             EXPECT_EQ("NPAR", value_at(g + "/CurrentManagementType"));
         }},
        {"only the AW3 switches channel management; the others read N/A",
         [&] {
             // Trelmont and AW2 both refuse the action and read N/A for the running and configured
             // types.
             for (const std::string &a : {trl_, aw2_}) {
                 std::string g = a + "/ChannelManagement";
                 Outcome o = act_at(g, "ConfigureChannelManagement", {"Enabled", "NPAR"});
                 EXPECT_EQ(VEXO_STATUS_FAILURE, o.result) << a;
                 EXPECT_EQ(VEXO_STATUS_MULTI_CHANNEL_NOT_SUPPORTED, o.status) << a;
                 EXPECT_EQ("N/A", value_at(g + "/CurrentManagementType")) << a;
                 EXPECT_EQ("N/A", value_at(g + "/ConfiguredManagementType")) << a;
             }
             EXPECT_EQ("N/A", value_at(aw2_ + "/ChannelManagement/SupportedMCTypes"));
         }},
        {"supported modes follow the capability bits",
         [&] {
             const struct {
                 int caps;
                 const char *text;
             } cases[] = {{89, "ZMR,NPAR,vNIC1,UFP"}, {0x21, "vNIC2"}, {0x29, "vNIC2,NPAR"}, {0, "N/A"}};
             // Each value is written, then the list is read again; 0x29 is 0x21 with 0x8 added and
             // lists NPAR after vNIC2.
             for (const auto &k : cases) {
                 set_adapter_field(root(), kAw3, "capabilities", k.caps);
                 EXPECT_EQ(k.text, value_at(aw3_ + "/ChannelManagement/SupportedMCTypes")) << k.caps;
             }
             // No supported mode: no mode either.
             EXPECT_EQ("N/A", value_at(aw3_ + "/ChannelManagement/CurrentManagementType"));
         }},
        {"a port mode code above the known ones leaves the mode as it was",
         [&] {
             // The port starts in NPAR, code 5, from kMachine.
             std::string p = aw3_ + "/ChannelManagement/CurrentManagementType";
             ASSERT_EQ("NPAR", value_at(p));
             // Codes 8 and 10 leave the last mode read, NPAR, in place.
             for (int code : {8, 10}) {
                 set_adapter_field(root(), kAw3, "ports",
                                   nlohmann::json::array({{{"mc_type", code}}, {{"mc_type", code}}}));
                 EXPECT_EQ("NPAR", value_at(p)) << code;
             }
             // Code 3 is within the known codes, yet it reads N/A.
             set_adapter_field(root(), kAw3, "ports", nlohmann::json::array({{{"mc_type", 3}}, {{"mc_type", 3}}}));
             EXPECT_EQ("N/A", value_at(p));
         }},
        {"a failed write is a failure with 283 and changes nothing",
         [&] {
             std::string c = channel(aw3_, 0, "0x2");
             // The firmware is made to answer the next profile write (1/165) with a failure.
             plan_status(root(), 1, 165, 2, 0);
             Outcome o = qos(c, "10", "20");
             EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
             EXPECT_EQ(VEXO_STATUS_SET_PROFILE_CONFIG_FAILED, o.status);
             // MinBandWidth stays at 20, kMachine's value for function 0x2.
             EXPECT_EQ("20", value_at(c + "/MinBandWidth"));
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        r.run();
    }
}

TEST_F(Channels, RefreshRebuildsThePortsChannels)
{
    std::string g = cm(aw3_, 0);
    // A new parse of kMachine, so the edit starts from the functions as they were first built.
    nlohmann::json fns = nlohmann::json::parse(kMachine)["adapters"][kAw3]["functions"];
    fns[3]["port"] = 1; // the FCoE function moves to port 1
    set_adapter_field(root(), kAw3, "functions", fns);
    // Refreshing the port's group reads the functions again without a restart.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, VEXO_refresh_group(tag_at(g, VEXO_NODE_GROUP)));
    std::vector<std::string> functions;
    // Indexes with no channel read "missing" and are left out, so only the channels that exist are
    // gathered.
    for (int i = 0; i < 16; ++i) {
        std::string f = value_at(g + "/Channel" + std::to_string(i) + "/FunctionNumber");
        if (f != "missing")
            functions.push_back(f);
    }
    // After the move, port 0 keeps NIC 0x0 and iSCSI 0x2, in that order.
    EXPECT_EQ((std::vector<std::string>{"0x0", "0x2"}), functions);
}

} // namespace channels_test
} // namespace
