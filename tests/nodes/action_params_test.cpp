// Parameters of the actions of the adapter, NIC-function and iSCSI-function
// tables, validated through VEXO_do_action as a client runs them: refusals
// leave their status and text in the last status and never reach the
// handler; accepted parameters reach it, absent optional ones zero-filled.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_iscsi.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_nic.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "node_table_check.h"

namespace {
namespace action_params_test {

using namespace nodestest;

// What the stand-in handler saw.
struct ProbeLog {
    // calls counts handler runs since run last reset the log, and params is a byte copy of the
    // whole parameter block.
    int calls = 0;
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
};
// Global because the handler is a plain function pointer whose signature carries nothing back to
// the test.
ProbeLog probe_log;

// Stands in for an action's handler. It counts the call, copies every slot, and answers success,
// so accepted cases come out as success.
VEXO_status_t probe(node *, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    probe_log.calls++;
    std::memcpy(probe_log.params, params, sizeof probe_log.params);
    return VEXO_STATUS_SUCCESS;
}

// A parameter text: nullptr is absent; "*N" is N letters, and "*256"
// fills the whole slot with no terminator.
struct ParamCase {
    const char *group; // path below Arcwright0, "" for the adapter group
    const char *action;
    std::vector<const char *> params;
    // In the table, 6 goes with "Invalid value.", 7 with an out-of-range text, 8 with a character
    // count and 9 with "Parameter missing.".
    int status;       // 0: accepted and handed to the handler
    const char *text;     // expected last-status text of a refusal
};


// Limits are tried on both sides; for example, ByteCount 1499 and 8193 are refused while 1500 and
// 8192 are accepted. A nullptr is refused as missing for UFIFileName and FWCliString, but expected
// to be accepted for ResetFactoryDefaults' ProfileId.
const ParamCase kCases[] = {
    // Image path of the firmware upgrade: 3 to 255 characters.
    {"", "UpgradeFlashROM", {nullptr}, 9, "UFIFileName: Parameter missing."},
    {"", "UpgradeFlashROM", {"ab"}, 8, "UFIFileName: Number of characters should be from 3 to 255."},
    {"", "UpgradeFlashROM", {"abc"}, 0, nullptr},
    {"", "UpgradeFlashROM", {"*255"}, 0, nullptr},
    {"", "UpgradeFlashROM", {"*256"}, 8, "UFIFileName: Number of characters should be from 3 to 255."},
    {"", "RetrieveStratolinkCoreDump", {"core.bin", "Test live"}, 0, nullptr},
    {"", "RetrieveStratolinkCoreDump", {"core.bin", "live test"}, 6, "CoreDumpString: Invalid value."},
    {"", "RetrieveFwCliData", {"out.txt", "x"}, 8, "FWCliString: Number of characters should be from 2 to 255."},
    {"", "RetrieveFwCliData", {"out.txt", nullptr}, 9, "FWCliString: Parameter missing."},
    {"", "ResetFactoryDefaults", {nullptr}, 0, nullptr},
    {"", "ResetFactoryDefaults", {"257"}, 7, "ProfileId: Value out of range. Valid range is from 0 to 256."},
    {"", "EraseAllConfiguration", {}, 0, nullptr},
    {"Personality", "SetPersonality", {"fcoe"}, 0, nullptr},
    {"Personality", "SetPersonality", {"FC"}, 6, "NewPersonality: Invalid value."},
    {"ChannelManagement", "ConfigureChannelManagement", {"enabled"}, 0, nullptr},
    {"ChannelManagement", "ConfigureChannelManagement", {"Enabled", "HLFlex"}, 6, "ChannelType: Invalid value."},
    {"LinkReconfiguration", "SetLinkConfigID", {"32"}, 0, nullptr},
    {"LinkReconfiguration", "SetLinkConfigID", {"33"}, 7,
     "LinkConfigID: Value out of range. Valid range is from 0 to 32."},
    {"ProfileManagement", "SetProfileId", {"0"}, 7, "ProfileId: Value out of range. Valid range is from 1 to 256."},
    {"ProfileManagement", "SetProfileId", {"256"}, 0, nullptr},
    {"ProfileManagement/ConfiguredProfile", "SetMaxFunctionNumber", {nullptr}, 0, nullptr},
    {"ProfileManagement/ConfiguredProfile", "SetMaxFunctionNumber", {"16"}, 7,
     "FunctionNumber: Value out of range. Valid range is from 0 to 15."},
    {"ExtFATData", "EnableLoggingOnAllModules", {"255"}, 6, "TraceLevel: Invalid value."},
    {"ExtFATData", "EnableLoggingOnAllModules", {"128", "yes", nullptr}, 0, nullptr},
    {"ExtFATData", "RetrieveARMLog", {"arm.log", "ram"}, 0, nullptr},
    {"FATData", "RetrieveFATData", {"fa"}, 8, "FATFileName: Number of characters should be from 3 to 255."},
    // The byte counts of the two diagnostic tests.
    {"Diagnostics", "NetworkLoopBackTest", {"AABBCCDD", "1499", "1", "0", "0", "MacLoopBack"}, 7,
     "ByteCount: Value out of range. Valid range is from 1500 to 8192."},
    {"Diagnostics", "NetworkLoopBackTest", {"AABBCCDD", "1500", "1", "0", "0", "MacLoopBack"}, 0, nullptr},
    {"Diagnostics", "NetworkLoopBackTest", {"AABBCCDD", "8192", "1", "1", "1", "twoportloopback"}, 0, nullptr},
    {"Diagnostics", "NetworkLoopBackTest", {"AABBCCDD", "8193", "1", "0", "0", "MacLoopBack"}, 7,
     "ByteCount: Value out of range. Valid range is from 1500 to 8192."},
    {"Diagnostics", "NetworkLoopBackTest", {"AABBCCDD", "1500", "1", "0", "0", "Loop"}, 6,
     "LoopbackType: Invalid value."},
    {"Diagnostics", "HostToDDRDMATest", {"AABBCCDD", "63", "1"}, 7,
     "ByteCount: Value out of range. Valid range is from 64 to 4096."},
    {"Diagnostics", "HostToDDRDMATest", {"AABBCCDD", "64", "1"}, 0, nullptr},
    {"Diagnostics", "HostToDDRDMATest", {"AABBCCDD", "4096", "4096"}, 0, nullptr},
    {"Diagnostics", "HostToDDRDMATest", {"AABBCCDD", "4097", "1"}, 7,
     "ByteCount: Value out of range. Valid range is from 64 to 4096."},
    {"Diagnostics", "HostToDDRDMATest", {"AABBCCDD", "64", "0"}, 7,
     "LoopCount: Value out of range. Valid range is from 1 to 4096."},
    {"Diagnostics", "HostToDDRDMATest", {"*17", "64", "1"}, 8,
     "Pattern: Number of characters should be from 3 to 16."},
    {"Diagnostics", "EnterLoopBackMode", {"0", "4", "PhyLoopBack"}, 7,
     "DestinationPortNumber: Value out of range. Valid range is from 0 to 3."},
    {"Diagnostics", "ExitLoopBackMode", {"3", "3"}, 0, nullptr},
    // NIC function.
    {"NICPhysicalHBA0/NetworkBootConfiguration", "SetNetworkBoot", {"Enabled", nullptr}, 0, nullptr},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "SetNetworkBoot", {"On"}, 6, "NetworkBootState: Invalid value."},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "ConfigureVLAN", {"4095"}, 0, nullptr},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "ConfigureVLAN", {"4096"}, 7,
     "VLANId: Value out of range. Valid range is from 0 to 4095."},
    {"NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"252", "64"}, 0, nullptr},
    {"NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"253", "1"}, 7,
     "RegisterOffset: Value out of range. Valid range is from 0 to 252."},
    {"NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"0", "0"}, 7,
     "Count: Value out of range. Valid range is from 1 to 64."},
    {"NICPhysicalHBA0/PCI", "DumpNICPCIConfigRegion", {"0", "65"}, 7,
     "Count: Value out of range. Valid range is from 1 to 64."},
    {"NICPhysicalHBA0", "ResetMACAddress", {}, 0, nullptr},
    // iSCSI function: instance numbers stop at the instance limits.
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/RouteTable", "DeleteRouteTableEntry", {"1023"}, 0, nullptr},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/RouteTable", "DeleteRouteTableEntry", {"1024"}, 7,
     "InstanceNumber: Value out of range. Valid range is from 0 to 1023."},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/RouteTable", "AddRouteTableEntry",
     {"10.1.0.0", "255.255.0.0", "10.0.0.1"}, 0, nullptr},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/RouteTable", "AddRouteTableEntry",
     {"10.1.0.0", "255.0.255.0", "10.0.0.1"}, 6, "SubnetMask: Invalid value."},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/ARPTable", "DeleteARPTableEntry", {"64"}, 7,
     "InstanceNumber: Value out of range. Valid range is from 0 to 63."},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/ARPTable", "AddARPTableEntry", {"10.0.0.7", "00:11:22:33:44:5"},
     8, "MACAddress: Number of characters should be from 17 to 17."},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/ARPTable", "AddARPTableEntry", {"10.0.0.7", "00:11:22:33:44:55"},
     0, nullptr},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration", "ConfigureVLAN", {"4095"}, 7,
     "VLANId: Value out of range. Valid range is from 0 to 4094."},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration", "Ping", {"not-an-address"}, 6, "IPAddress: Invalid value."},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/IPv6Configuration", "AutoAssignEnable", {"dhcp"}, 0, nullptr},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/IPv6Configuration", "ConfigureIPv6Address", {"3", "fe80::1"}, 6,
     "AddressType: Invalid value."},
    {"iSCSIPhysicalHBA0/iSNS", "DeleteiSNSServer", {"3"}, 0, nullptr},
    {"iSCSIPhysicalHBA0/iSNS", "DeleteiSNSServer", {"4"}, 7,
     "InstanceNumber: Value out of range. Valid range is from 0 to 3."},
    {"iSCSIPhysicalHBA0/iSNS", "ConfigureiSNSServer", {"10.0.0.9", nullptr}, 0, nullptr},
    {"iSCSIPhysicalHBA0/iSNS", "ConfigureiSNSServer", {"10.0.0.9", "1023"}, 7,
     "PortNum: Value out of range. Valid range is from 1024 to 65535."},
    {"iSCSIPhysicalHBA0", "EraseConfiguration", {nullptr}, 0, nullptr},
    {"iSCSIPhysicalHBA0", "EraseConfiguration", {"0"}, 0, nullptr},
    {"iSCSIPhysicalHBA0", "EraseConfiguration", {"1"}, 7,
     "LogicalHBAInstanceNumber: Value out of range. Valid range is from 0 to 0."},
};

// Each test gets an adapter node with one NIC and one iSCSI function instance below it. run drives
// one table case through VEXO_do_action.
class ActionParams : public NodeTreeTest {
protected:
    void SetUp() override
    {
        NodeTreeTest::SetUp();
        // The adapter node is built under node 0, then the two function instances below it. An
        // ASSERT failure in SetUp stops the test before its body runs.
        adapter_ = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, adapter_);
        ASSERT_NE(nullptr, initialize_NICPhysicalHBA(adapter_, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, initialize_iSCSIPhysicalHBA(adapter_, nullptr, nullptr, nullptr));
    }

    // Runs one action as a client does; the action's handler is the probe
    // for the call, so that what validation passes is seen.
    VEXO_status_t run(const ParamCase &c)
    {
        // An empty group path means the adapter node itself; otherwise fixed_group resolves the
        // path below it.
        node *group = c.group[0] ? fixed_group(adapter_, c.group) : adapter_;
        if (!group) {
            ADD_FAILURE() << "no group " << c.group;
            return VEXO_STATUS_UNKNOWN_ERROR;
        }
        node_tag_t act = -1;
        char name[VEXO_VALUE_SIZE];
        // The action name is copied into a VEXO_VALUE_SIZE buffer for the lookup, so a longer name
        // would be cut.
        std::snprintf(name, sizeof name, "%s", c.action);
        if (VEXO_get_node_tag(group->node_tag, name, &act, VEXO_NODE_ACTION) != VEXO_STATUS_SUCCESS) {
            ADD_FAILURE() << "no action " << c.action << " in " << c.group;
            return VEXO_STATUS_UNKNOWN_ERROR;
        }
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(params, 0, sizeof params);
        // Every slot is first marked absent with VEXO_PARAM_ABSENT in its first byte. nullptr
        // entries, and slots past the case's list, keep that mark.
        for (int i = 0; i < VEXO_MAX_PARAMS; ++i)
            params[i][0] = static_cast<char>(VEXO_PARAM_ABSENT);
        // Slot i follows the i-th entry, so a nullptr in the middle keeps the later parameters at
        // their positions.
        for (size_t i = 0; i < c.params.size(); ++i) {
            const char *p = c.params[i];
            if (!p)
                continue;
            // "*N" writes N 'a' characters, capped at VEXO_VALUE_SIZE, and ends them with a NUL
            // only when N is below that size. For example, "*17" gives 17 letters against
            // Pattern's 3-to-16 limit.
            if (p[0] == '*') {
                size_t n = std::strtoul(p + 1, nullptr, 10);
                std::memset(params[i], 'a', n < VEXO_VALUE_SIZE ? n : VEXO_VALUE_SIZE);
                if (n < VEXO_VALUE_SIZE)
                    params[i][n] = '\0';
            } else {
                // snprintf cuts text longer than the slot and always terminates it.
                std::snprintf(params[i], VEXO_VALUE_SIZE, "%s", p);
            }
        }
        action *record = get_node(act)->u.act;
        action_function bound = record->func;
        // The record's handler is replaced only for the span of the single VEXO_do_action call
        // below. The early returns above happen before the swap, so they have nothing to restore.
        record->func = probe;
        // Cleared so that calls and params reflect only this action.
        probe_log = ProbeLog();
        // Out buffer handed to VEXO_do_action; the test never reads it.
        node_tag_t new_tags[VEXO_MAX_NEW_TAGS];
        VEXO_status_t r = VEXO_do_action(group->node_tag, act, params, new_tags);
        // Restoring the bound handler right after the call keeps the table's real handler for
        // later cases and tests.
        record->func = bound;
        return r;
    }

    // Set by SetUp, and every case's group path is resolved from it.
    node *adapter_ = nullptr;
};

TEST_F(ActionParams, ParametersAreValidatedAsTheTablesSay)
{
    for (const ParamCase &c : kCases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.action);
        VEXO_status_t r = run(c);
        VEXO_status_t code = VEXO_STATUS_UNKNOWN_ERROR;
        char text[VEXO_LAST_STATUS_SIZE] = "";
        // The last status is read after every case, refused or not, because both branches compare
        // its code.
        VEXO_get_last_status(&code, text);
        // A refusal must return VEXO_STATUS_FAILURE, leave the table's code and text as the last
        // status, and never reach probe.
        if (c.status != 0) {
            EXPECT_EQ(VEXO_STATUS_FAILURE, r);
            EXPECT_EQ(c.status, static_cast<int>(code));
            EXPECT_STREQ(c.text, text);
            EXPECT_EQ(0, probe_log.calls) << "refused parameters reached the handler";
            continue;
        }
        EXPECT_EQ(VEXO_STATUS_SUCCESS, r) << text;
        EXPECT_EQ(VEXO_STATUS_SUCCESS, code) << text;
        // An accepted case reaches probe exactly once. Each given text must arrive unchanged, and
        // each absent one as an all-zero slot even though run marked it with VEXO_PARAM_ABSENT.
        // "*N" texts are not compared, having no source string.
        ASSERT_EQ(1, probe_log.calls);
        for (size_t i = 0; i < c.params.size(); ++i) {
            const char *p = c.params[i];
            if (!p) {
                char zero[VEXO_VALUE_SIZE] = {};
                EXPECT_EQ(0, std::memcmp(zero, probe_log.params[i], VEXO_VALUE_SIZE))
                    << "absent parameter " << i << " is not zero-filled";
            } else if (p[0] != '*') {
                EXPECT_STREQ(p, probe_log.params[i]);
            }
        }
    }
}

TEST_F(ActionParams, ActionsWithoutHandlerAnswerOneAfterValidation)
{
    // Every action still bound null: with all parameters absent it is
    // either refused for its first mandatory parameter or answers 1 with
    // last status 0; nothing is called.
    node *nic = get_first_instance(adapter_, "NICPhysicalHBA");
    // Both lookups find the instances that SetUp created.
    node *iscsi = get_first_instance(adapter_, "iSCSIPhysicalHBA");
    int unbound = 0;
    for (node *instance : {adapter_, nic, iscsi}) {
        for (const OwnNode &o : own_nodes(instance)) {
            // Only actions whose handler is null are run here; no probe swap is involved.
            if (o.n->node_type != VEXO_NODE_ACTION || o.n->u.act->func)
                continue;
            ++unbound;
            const VEXO_param_info &info = o.n->u.act->p;
            bool mandatory = false;
            // An action counts as having a mandatory parameter as soon as any of its first
            // param_count entries is flagged mandatory.
            for (int i = 0; i < info.param_count && !mandatory; ++i)
                mandatory = info.params[i].mandatory != 0;
            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
            // Every byte is set to 0xFF, and the expectations treat all slots as absent. No
            // new-tag buffer is passed.
            std::memset(params, 0xFF, sizeof params);
            VEXO_status_t r = VEXO_do_action(o.n->parent->node_tag, o.n->node_tag, params, nullptr);
            VEXO_status_t code = VEXO_STATUS_UNKNOWN_ERROR;
            char text[VEXO_LAST_STATUS_SIZE];
            VEXO_get_last_status(&code, text);
            // Without a handler the call returns failure either way. The last status code tells a
            // refusal (missing mandatory parameter) apart from a pass through validation
            // (success).
            EXPECT_EQ(VEXO_STATUS_FAILURE, r) << o.n->node_name;
            EXPECT_EQ(mandatory ? VEXO_STATUS_MISSING_MANDATORY_PARAM : VEXO_STATUS_SUCCESS, code) << o.n->node_name;
        }
    }
    // Reports how many unbound actions were checked; the test passes with any count, zero
    // included.
    SUCCEED() << unbound << " actions without handler";
}

} // namespace action_params_test
} // namespace
