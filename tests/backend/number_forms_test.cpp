// A number given to an action or a property write means one value. The
// parameter check reads a text with base detection ("0x0c85" is 3205, "010"
// is 8); where a handler reads the same text in decimal, a text the two read
// as two numbers is refused as the check refuses a text that is no number
// (6, "Invalid value."), in range or not, before anything is sent or written.
// A value out of range keeps the check's range refusal, and the decimal
// forms (" N", "+N" and "-0" too) go on as that one number.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/backend_fixture.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/command_log.h"
#include "support/sim_host.h"

namespace {
namespace number_forms_test {

using json = nlohmann::json;
using namespace backendtest;

const char kAw2[] = "AW2SIM00001";
const char kAw3[] = "AW3SIM00001";
const char kTrl[] = "TRLSIM00001";

// The default machine, with two virtual functions on the AW3's first NIC
// function; the AW3's second port cannot beacon.
std::string machine()
{
    json m = json::parse(hlvdtest::read_file(std::string(HLVD_SOURCE_DIR) + "/sim/machines/default.json"));
    for (json &a : m["adapters"])
        if (a.value("serial", "") == kAw3) {
            a["functions"][0]["vfs"] = 2;
            a["ports"][1]["beacon"] = "unsupported";
        }
    return m.dump();
}

// One number of an action or a property: where it is, the other parameters
// of the action (a null one is left out; the number's own place is filled),
// the parameter's name and range as the check names them, texts the check
// and the handler read as two numbers, a decimal form within the range, and
// where the adapter then shows that number (below the adapter's group), if
// it does.
struct Number {
    const char *serial;
    const char *group; // below the adapter's group
    const char *name;  // an action, or a property when `index` is -1
    int index;
    std::vector<const char *> params;
    const char *param; // null for a property
    int low;
    int high;
    std::vector<const char *> two_numbers;
    const char *decimal;
    const char *shows;
};

const char kTcpip[] = "iSCSIPhysicalHBA0/Network/TCPIPConfiguration";
const char kPort[] = "PortDiscoveryAndConfiguration0";
const char kChannel[] = "PortDiscoveryAndConfiguration0/ChannelManagement/Channel0";
const char kPg[] = "PortDiscoveryAndConfiguration0/DCBX/PriorityGroups/AdministratorPGSetting/PG1";
const char kLun[] = "iSCSIPhysicalHBA0/LogicalHBA0/Target0/LUN0";
const char kQos[] = "iSCSIPhysicalHBA0/LogicalHBA0/iSCSIQoS";
const char kVf[] = "NICPhysicalHBA0/NICLogicalHBA0";

std::string prefix(const Number &n)
{
    return n.param ? std::string(n.param) + ": " : "";
}

// The check's refusal of a value out of the range, and of a text that is no
// number of its kind.
std::string range(const Number &n)
{
    return prefix(n) + "Value out of range. Valid range is from " + std::to_string(n.low) + " to " +
           std::to_string(n.high) + ".";
}
std::string invalid(const Number &n)
{
    return prefix(n) + "Invalid value.";
}

// Just past the range, in decimal and in hexadecimal.
std::vector<std::string> out_of_range(const Number &n)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(n.high + 1));
    return {std::to_string(n.high + 1), hex};
}

const Number kNumbers[] = {
    {kTrl, "LinkReconfiguration", "SetLinkConfigID", 0, {nullptr}, "LinkConfigID", 0, 32, {"0x10", "010"},
     "8", nullptr},
    {kTrl, "ProfileManagement/ConfiguredProfile", "SetMaxFunctionNumber", 0, {nullptr},
     "FunctionNumber", 0, 15, {"0xf", "015"}, "15", nullptr},
    {kTrl, "ProfileManagement", "SetProfileId", 0, {nullptr}, "ProfileId", 1, 256, {"0x2", "010"}, "2",
     nullptr},
    {kTrl, "", "ResetFactoryDefaults", 0, {nullptr}, "ProfileId", 0, 256, {"0x1", "010"}, "1", nullptr},
    {kTrl, kTcpip, "ConfigureVLAN", 0, {nullptr, "3"}, "VLANId", 0, 4094, {"0x10", "010"}, "10",
     "iSCSIPhysicalHBA0/Network/TCPIPConfiguration/VLANId"},
    {kTrl, kTcpip, "ConfigureVLAN", 1, {"10", nullptr}, "Priority", 0, 7, {"0x7"}, "7",
     "iSCSIPhysicalHBA0/Network/TCPIPConfiguration/Priority"},
    {kTrl, "iSCSIPhysicalHBA0/iSNS", "ConfigureiSNSServer", 1, {"192.168.10.99", nullptr},
     "PortNum", 1024, 65535, {"03205", "0x0c85", "06205"}, "3205", "iSCSIPhysicalHBA0/iSNS/iSNSServer0/PortNumber"},
    {kTrl, "iSCSIPhysicalHBA0/iSNS", "DeleteiSNSServer", 0, {nullptr}, "InstanceNumber", 0, 3,
     {"0x0", "0x1"}, "0", nullptr},
    {kTrl, kLun, "SCSIWrite", 0, {nullptr, "1"}, "StartBlockAddress", 0, 65535, {"0x10", "010"}, "8",
     nullptr},
    {kTrl, kLun, "SCSIWrite", 1, {"0", nullptr}, "Count", 1, 65535, {"0x1", "010"}, "1", nullptr},
    {kTrl, "NICPhysicalHBA0/NetworkBootConfiguration", "ConfigureVLAN", 0, {nullptr, "3"}, "VLANId", 0, 4095,
     {"0x10", "010"}, "10", nullptr},
    {kTrl, "NICPhysicalHBA0/NetworkBootConfiguration", "ConfigureVLAN", 1, {"10", nullptr}, "Priority", 0, 7,
     {"0x3"}, "3", nullptr},
    {kTrl, kPort, "Beacon", 0, {nullptr, "5", "Enabled"}, "BeaconDuration", 0, 255, {"0x10", "010"}, "10",
     nullptr},
    {kTrl, kPort, "Beacon", 1, {"5", nullptr, "Enabled"}, "StatusDuration", 0, 255, {"0x10", "010"}, "10",
     nullptr},
    {kTrl, kPort, "SetPortSpeed", 2, {"10Gb", "Force", nullptr}, "DACCableLength", 0, 10, {"0xA", "010"}, "8",
     nullptr},
    {kTrl, "PortDiscoveryAndConfiguration0/DCBX/ApplicationTLVGroups/AdministratorTLVSetting", "AddApplicationTLV",
     0, {nullptr, "0x8906", "0x08"}, "ProtocolSelector", 0, 1, {"0x1"}, "1", nullptr},
    {kTrl, kPg, "ConfigurePGSettings", 1, {"0x02", nullptr}, "Bandwidth", 0, 255, {"0x10", "010"}, "10",
     "PortDiscoveryAndConfiguration0/DCBX/PriorityGroups/AdministratorPGSetting/PG1/Bandwidth"},
    {kTrl, kChannel, "ConfigureQoS", 0, {nullptr, "50"}, "MinBandwidth", 0, 100, {"0x10", "010"}, "10",
     nullptr},
    {kTrl, kChannel, "ConfigureQoS", 1, {"5", nullptr}, "MaxBandwidth", 0, 100, {"0x10", "010"}, "10",
     nullptr},
    {kTrl, "ProfileManagement/ConfiguredProfile", "ProfileId", -1, {}, nullptr, 0, 32, {"0x2", "010"}, "2",
     nullptr},
    {kTrl, kQos, "MaxBytesPerSecond", -1, {}, nullptr, 0, 1280, {"0x10", "010"}, "10", nullptr},
    {kTrl, kQos, "MaxIosPerSecond", -1, {}, nullptr, 0, 250, {"0x10", "010"}, "10", nullptr},
    {kTrl, "iSCSIPhysicalHBA0/LogicalHBA0/Target0", "ETO", -1, {}, nullptr, 0, 3600, {"0x10", "010"}, "10",
     nullptr},
    {kTrl, kChannel, "LPVID", -1, {}, nullptr, 0, 4094, {"0x10", "010"}, "10", nullptr},
    {kAw2, "NCSI/NCSIDynamicConfiguration0", "MgmtVLANId", -1, {}, nullptr, 0, 4095, {"0x10", "010"}, "10",
     nullptr},
    {kAw3, kVf, "VLANID", -1, {}, nullptr, 0, 4094, {"0x10", "010"}, "10", nullptr},
    {kAw3, kVf, "TxRate", -1, {}, nullptr, 1, 10000, {"0x10", "010"}, "10", nullptr},
};

class NumberForms : public BackendTest {
protected:
    NumberForms() : BackendTest(machine()) {}
    void SetUp() override
    {
        // A VF write runs the simulator's stand-in for the host's "ip".
        const char *path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        setenv("PATH", (hlvdtest::binary_path("host-bin") + ":" + saved_path_).c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(BackendTest::SetUp());
        ASSERT_EQ(0, VEXO_refresh_group(tag_at(adapter_path(kAw3) + "/NICPhysicalHBA0", VEXO_NODE_GROUP)));
    }
    void TearDown() override
    {
        BackendTest::TearDown();
        setenv("PATH", saved_path_.c_str(), 1);
    }

    static std::string group_of(const Number &n)
    {
        std::string g = adapter_path(n.serial);
        return *n.group ? g + "/" + n.group : g;
    }
    // The action or write with the number given as `text`.
    static Outcome give(const Number &n, const std::string &text)
    {
        if (n.index < 0)
            return set_outcome(group_of(n) + "/" + n.name, text);
        std::vector<const char *> params = n.params;
        params[static_cast<size_t>(n.index)] = text.c_str();
        return act_at(group_of(n), n.name, params);
    }

    std::string saved_path_;
};

TEST_F(NumberForms, TextReadAsTwoNumbersIsRefusedAndDecimalFormsGoOn)
{
    for (const Number &n : kNumbers) {
        const std::string place = group_of(n) + "/" + n.name;
        ASSERT_GE(tag_at(place, n.index < 0 ? VEXO_NODE_PROPERTY : VEXO_NODE_ACTION), 0) << place;
        const std::string before = n.index < 0 ? value_at(place) : "";
        // Two numbers are no number to the handler, in range or not; a value
        // out of range keeps the check's range refusal.
        std::vector<std::pair<std::string, VEXO_status_t>> refused;
        for (const char *text : n.two_numbers)
            refused.emplace_back(text, VEXO_STATUS_INVALID_VALUE);
        for (const std::string &text : out_of_range(n))
            refused.emplace_back(text, VEXO_STATUS_VALUE_OUT_OF_RANGE);
        for (const auto &t : refused) {
            SCOPED_TRACE(place + " \"" + t.first + "\"");
            clear_log(root());
            Outcome o = give(n, t.first);
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
            EXPECT_EQ(t.second, o.status);
            EXPECT_EQ(t.second == VEXO_STATUS_INVALID_VALUE ? invalid(n) : range(n), o.text);
            EXPECT_TRUE(hlvdsim::log_read(root()).empty()) << "nothing sent";
            if (n.index < 0) {
                EXPECT_EQ(before, value_at(place));
            }
        }
        // The decimal forms, and "-0" where 0 is in the range, are one number
        // to both readers: no reader refuses them as no value.
        const std::string d = n.decimal;
        std::vector<std::pair<std::string, std::string>> decimal = {{d, d}, {" " + d, d}, {"+" + d, d}};
        if (n.low <= 0)
            decimal.emplace_back("-0", "0");
        for (const auto &t : decimal) {
            SCOPED_TRACE(place + " \"" + t.first + "\"");
            Outcome o = give(n, t.first);
            EXPECT_NE(VEXO_STATUS_INVALID_VALUE, o.status) << o.text;
            EXPECT_FALSE(o.status == VEXO_STATUS_VALUE_OUT_OF_RANGE && o.text == range(n));
            if (n.shows) {
                EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
                EXPECT_EQ(t.second, value_at(adapter_path(n.serial) + "/" + n.shows));
            }
        }
    }
}

// Beacon judges both durations before it reads the port's beacon state, its
// first command: a duration refused as two numbers, or one missing when
// switching on, sends nothing at all, on a port that beacons and on one that
// cannot. A duration both readers take for one number goes on as that number.
TEST_F(NumberForms, BeaconRefusesItsDurationsBeforeAnyCommand)
{
    const struct {
        std::vector<const char *> params;
        VEXO_status_t status;
        std::string text;
    } rows[] = {
        {{"0x10", "5", "Enabled"}, VEXO_STATUS_INVALID_VALUE, "BeaconDuration: Invalid value."},
        {{"5", "010", "Disabled"}, VEXO_STATUS_INVALID_VALUE, "StatusDuration: Invalid value."},
        {{nullptr, "5", "Enabled"}, VEXO_STATUS_MISSING_PARAMETER,
         vexo_status_message(VEXO_STATUS_MISSING_PARAMETER)},
    };
    // The Trelmont's first port beacons and is off; the AW3's second cannot.
    const std::string on = adapter_path(kTrl) + "/" + kPort;
    const std::string cannot = adapter_path(kAw3) + "/PortDiscoveryAndConfiguration1";
    ASSERT_EQ("Disabled", value_at(on + "/BeaconState"));
    ASSERT_EQ("Not Supported", value_at(cannot + "/BeaconState"));
    for (const std::string &port : {on, cannot}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(port + " " + (row.params[0] ? row.params[0] : "-") + " " +
                         (row.params[1] ? row.params[1] : "-") + " " + row.params[2]);
            clear_log(root());
            Outcome o = act_at(port, "Beacon", row.params);
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
            EXPECT_EQ(row.status, o.status);
            EXPECT_EQ(row.text, o.text);
            EXPECT_TRUE(fw_commands(root()).empty()) << "nothing sent";
        }
    }

    // Accepted, on and off in turn: the state read, then the switch with the
    // durations as both readers take them (left out when switching off: 0).
    const struct {
        std::vector<const char *> params;
        int beacon;
        int status;
    } accepted[] = {
        {{"10", "5", "Enabled"}, 10, 5},
        {{nullptr, nullptr, "Disabled"}, 0, 0},
        {{"+5", "5", "Enabled"}, 5, 5},
        {{"-0", "-0", "Disabled"}, 0, 0},
        {{" 10", "+10", "Enabled"}, 10, 10},
        {{"255", "-0", "Disabled"}, 255, 0},
    };
    const std::vector<std::pair<int, int>> read_then_switch = {{1, 70}, {1, 69}};
    for (const auto &a : accepted) {
        SCOPED_TRACE(std::string(a.params[0] ? a.params[0] : "-") + " " + (a.params[1] ? a.params[1] : "-") + " " +
                     a.params[2]);
        clear_log(root());
        Outcome o = act_at(on, "Beacon", a.params);
        ASSERT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
        EXPECT_EQ(read_then_switch, fw_commands(root()));
        const std::vector<json> sent = fw_sent(root(), 1, 69);
        ASSERT_EQ(1u, sent.size());
        const std::vector<uint8_t> request = hex_bytes(sent[0].value("payload", ""));
        ASSERT_LE(4u, request.size());
        EXPECT_EQ(a.beacon, request[2]) << "beacon_duration";
        EXPECT_EQ(a.status, request[3]) << "status_duration";
    }
}

} // namespace number_forms_test
} // namespace
