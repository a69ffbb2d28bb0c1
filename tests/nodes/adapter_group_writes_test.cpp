// Writes and action parameters on the repeated groups below an adapter
// (ports, channels, priority groups, application entries, profiles, NC-SI
// and trace modes), checked against their tables before any handler: the
// values the back end and its clients rely on getting through or not.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_ncsi_logs.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_port.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_profile.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "node_table_check.h"

namespace {
namespace adapter_group_writes_test {

using namespace nodestest;

// Each constant is a path below the adapter that fixed_group resolves one slash-separated step at
// a time. The trailing 0s name the single instance SetUp builds of each repeated group. SetUp
// never builds BaseT10G or AdministratorTLVSetting itself, so those groups must come with the
// port's own nodes.
const char kPort[] = "PortDiscoveryAndConfiguration0";
const char kBaseT[] = "PortDiscoveryAndConfiguration0/BaseT10G";
const char kChannel[] = "PortDiscoveryAndConfiguration0/ChannelManagement/Channel0";
const char kAdminPG[] = "PortDiscoveryAndConfiguration0/DCBX/PriorityGroups/AdministratorPGSetting/PG0";
const char kAdminTLV[] = "PortDiscoveryAndConfiguration0/DCBX/ApplicationTLVGroups/AdministratorTLVSetting";
const char kAdminApp[] =
    "PortDiscoveryAndConfiguration0/DCBX/ApplicationTLVGroups/AdministratorTLVSetting/ApplicationTLV0";
const char kPeerApp[] = "PortDiscoveryAndConfiguration0/DCBX/ApplicationTLVGroups/PeerTLVSetting/ApplicationTLV0";
const char kActivePort[] = "ProfileManagement/ActiveProfile/Port0";
const char kConfiguredPort[] = "ProfileManagement/ConfiguredProfile/Port0";
const char kMode[] = "ExtFATData/ExtFATModule0/ExtFATMode0";
const char kNCSIStatic[] = "NCSI/NCSIStaticConfiguration0";
const char kNCSIDynamic[] = "NCSI/NCSIDynamicConfiguration0";

// One property write. The value is written as a string and status is the code the row expects. The
// action texts show what the refusal codes mean: 6 is an invalid value, 7 is out of range and 9 is
// a missing parameter. 8 comes with lengths, as the TXThrottle and MAC rows show. 10 is the code
// the initiator tree's read-only writes get.
struct WriteCase {
    const char *group; // path below the adapter
    const char *property;
    // This is text even for integers, masks and bit maps, and its length is checked on the text. A
    // MAC of 16 or 18 characters gets 8, while the 17 characters of "00:11:22:33:44:55" pass.
    const char *value;
    int status; // 0: accepted and handed to the handler
};

// Most limits appear as an accepted row next to a refused one, so a moved boundary shows. LPVID
// takes 4094 and refuses 4095 with 7. MgmtVLANId takes 4095 and refuses 4096. "100" has three
// characters, past the two TXThrottle allows, hence 8. "FF" is refused with 8 while the four
// characters of "0x1F" pass. Status 10 falls on PortNumber, MinBandWidth, the peer TLV entry, the
// active profile and EnableWOLPort0.
const WriteCase kWrites[] = {
    // A string of one or two characters: the handler, not validation,
    // decides about "3".
    {kPort, "TXThrottle", "3", 0},
    {kPort, "TXThrottle", "100", 8},
    // The cached default "N/A" is not a value a client may write.
    {kPort, "TxFlowControl", "N/A", 6},
    {kPort, "TxFlowControl", "disabled", 0},
    {kPort, "PortNumber", "1", 10},
    {kChannel, "LPVID", "4094", 0},
    {kChannel, "LPVID", "4095", 7},
    {kChannel, "MinBandWidth", "10", 10},
    {kAdminApp, "PriorityBitMap", "0x08", 0},
    {kPeerApp, "PriorityBitMap", "0x08", 10},
    // Both multichannel lists hold every type, whatever their order.
    {kConfiguredPort, "MCType", "zmr", 0},
    {kConfiguredPort, "MCType", "HLFlexQBG", 0},
    {kConfiguredPort, "MCType", "Flex", 6},
    {kActivePort, "MCType", "ZMR", 10},
    {kMode, "TraceLevel", "255", 0},
    {kMode, "TraceLevel", "2", 6},
    {kMode, "PortMask", "FF", 8},
    {kMode, "PortMask", "0x1F", 0},
    {kNCSIDynamic, "MgmtVLANId", "4095", 0},
    {kNCSIDynamic, "MgmtVLANId", "4096", 7},
    {kNCSIDynamic, "Port0MAC", "00:11:22:33:44:5", 8},
    {kNCSIDynamic, "Port0MAC", "00:11:22:33:44:555", 8},
    {kNCSIDynamic, "Port0MAC", "00:11:22:33:44:55", 0},
    {kNCSIStatic, "EnableWOLPort0", "Yes", 10},
};

struct ActionCase {
    const char *group; // path below the adapter
    // The action node's name inside group.
    const char *action;
    std::vector<const char *> params; // nullptr: absent
    int status;                       // 0: accepted and handed to the handler
    const char *text;                 // last-status text of a refusal
};

// Absent entries show which parameters may be left out. Beacon accepts its first two missing, and
// SetPortSpeed its first and third. SelfTest accepts a missing third but refuses a missing second
// with 9. Entries follow the action's parameter order, as the refusals show: ConfigureQoS's first
// entry is MinBandwidth, so 101 fails its 0..100. Likewise 256 fails ConfigurePGSettings' 0..255,
// 15 fails DeleteApplicationTLV's 0..14, and a ProtocolSelector of 2 fails 0..1.
const ActionCase kActions[] = {
    // The parameters are named "...Bandwidth", the properties "...BandWidth".
    {kChannel, "ConfigureQoS", {"10", "100"}, 0, nullptr},
    {kChannel, "ConfigureQoS", {"101", "100"}, 7, "MinBandwidth: Value out of range. Valid range is from 0 to 100."},
    {kChannel, "ConfigureQoS", {"10", nullptr}, 9, "MaxBandwidth: Parameter missing."},
    // 255 is no limit for the administrator priority group.
    {kAdminPG, "ConfigurePGSettings", {"0x3", "255"}, 0, nullptr},
    {kAdminPG, "ConfigurePGSettings", {"0x3", "256"}, 7,
     "Bandwidth: Value out of range. Valid range is from 0 to 255."},
    {kAdminTLV, "DeleteApplicationTLV", {"14"}, 0, nullptr},
    {kAdminTLV, "DeleteApplicationTLV", {"15"}, 7,
     "InstanceNumber: Value out of range. Valid range is from 0 to 14."},
    {kAdminTLV, "AddApplicationTLV", {"1", "3260", "0x10", nullptr}, 0, nullptr},
    {kAdminTLV, "AddApplicationTLV", {"2", "3260", "0x10", nullptr}, 7,
     "ProtocolSelector: Value out of range. Valid range is from 0 to 1."},
    {kPort, "Beacon", {nullptr, nullptr, "enabled"}, 0, nullptr},
    {kPort, "SetPortSpeed", {nullptr, "Default", nullptr}, 0, nullptr},
    {kPort, "SetPortSpeed", {"20Gb/10Gb/1Gb", "Force", "10"}, 0, nullptr},
    {kPort, "SetPortSpeed", {"All Supported Speeds", "Auto-Negotiate", nullptr}, 6, "Speed: Invalid value."},
    {kPort, "DumpTransceiverData", {"A1"}, 6, "WireAddress: Invalid value."},
    {kBaseT, "SelfTest", {"CrossTalk", "PairA", nullptr}, 0, nullptr},
    {kBaseT, "SelfTest", {"Noise", nullptr, nullptr}, 9, "SourceCable: Parameter missing."},
};

// Builds one adapter under node 0 and one instance of each group the rows name, so every path in
// kWrites and kActions resolves. A failed ASSERT returns from SetUp, and gtest then skips the test
// body.
class AdapterGroupWrites : public NodeTreeTest {
protected:
    void SetUp() override
    {
        NodeTreeTest::SetUp();
        adapter_ = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, adapter_);
        // The port is kept because its fixed ChannelManagement and DCBX subgroups parent the
        // channel, priority group and TLV instances.
        node *port = initialize_PortDiscoveryAndConfiguration(adapter_, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, port);
        ASSERT_NE(nullptr, initialize_Channel(fixed_group(port, "ChannelManagement"), nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, initialize_AdministratorPGSetting_PG(
                               fixed_group(port, "DCBX/PriorityGroups/AdministratorPGSetting"), nullptr, nullptr,
                               nullptr));
        ASSERT_NE(nullptr, initialize_AdministratorTLVSetting_ApplicationTLV(
                               fixed_group(port, "DCBX/ApplicationTLVGroups/AdministratorTLVSetting"), nullptr,
                               nullptr, nullptr));
        ASSERT_NE(nullptr, initialize_PeerTLVSetting_ApplicationTLV(
                               fixed_group(port, "DCBX/ApplicationTLVGroups/PeerTLVSetting"), nullptr, nullptr,
                               nullptr));
        ASSERT_NE(nullptr, initialize_ActiveProfile_Port(fixed_group(adapter_, "ProfileManagement/ActiveProfile"),
                                                         nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, initialize_ConfiguredProfile_Port(
                               fixed_group(adapter_, "ProfileManagement/ConfiguredProfile"), nullptr, nullptr,
                               nullptr));
        // ExtFATMode repeats below a module instance, two levels of instances, which gives the
        // path ExtFATModule0/ExtFATMode0.
        node *module = initialize_ExtFATModule(fixed_group(adapter_, "ExtFATData"), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, module);
        ASSERT_NE(nullptr, initialize_ExtFATMode(module, nullptr, nullptr, nullptr));
        // Both NCSI configurations are built under the one NCSI fixed group, as siblings numbered
        // 0.
        ASSERT_NE(nullptr,
                  initialize_NCSIStaticConfiguration(fixed_group(adapter_, "NCSI"), nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr,
                  initialize_NCSIDynamicConfiguration(fixed_group(adapter_, "NCSI"), nullptr, nullptr, nullptr));
    }

    // This is the root of every row path. It is set in SetUp and stays null if the adapter could
    // not be built.
    node *adapter_ = nullptr;
};

// All rows run in one test. The trace adds group, property and the quoted value to any failure, so
// an empty or odd value stays visible and the failing row can be told apart.
TEST_F(AdapterGroupWrites, PropertyWritesAreCheckedAgainstTheTables)
{
    for (const WriteCase &c : kWrites) {
        SCOPED_TRACE(std::string(c.group) + " " + c.property + " = \"" + c.value + "\"");
        expect_write_checked(fixed_group(adapter_, c.group), c.property, c.value, c.status);
    }
}

TEST_F(AdapterGroupWrites, ActionParametersAreCheckedAgainstTheTables)
{
    // The trace names only group and action, so rows sharing both, such as the three ConfigureQoS
    // rows, differ only in their parameters and expected status.
    for (const ActionCase &c : kActions) {
        SCOPED_TRACE(std::string(c.group) + " " + c.action);
        expect_action_checked(fixed_group(adapter_, c.group), c.action, c.params, c.status, c.text);
    }
}

} // namespace adapter_group_writes_test
} // namespace
