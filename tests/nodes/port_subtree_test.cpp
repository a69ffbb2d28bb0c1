// The port builder makes the whole port subtree in one call, and the
// repeated groups below a port count their instances per port of every
// adapter, up to the last port of the last adapter.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_port.h"
#include "mgmt/vexo/core/hm.h"
#include "node_table_check.h"

namespace {
namespace port_subtree_test {

using namespace nodestest;

using builder = node *(*)(node *, node *, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);

using PortSubtree = NodeTreeTest;

// Builds one adapter and then one port under it, and checks how many nodes the port call
// registered, how they split into groups, properties and actions, and the port's direct children
// in their order.
TEST_F(PortSubtree, OneCallBuildsTheWholePort)
{
    node *adapter = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, adapter);
    // The count is taken after the adapter is built, so the difference covers only the port
    // builder: 183 is the 26 groups, 148 properties and 9 actions counted below, 26 + 148 + 9.
    int before = registered_nodes();
    node *port = initialize_PortDiscoveryAndConfiguration(adapter, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(183, registered_nodes() - before);

    NodeCounts counts;
    counts.groups = 1; // the port group itself
    // Each comparison adds 0 or 1, so every node below the port adds to exactly one counter when
    // its type is one of these three.
    for (const OwnNode &o : own_nodes(port)) {
        counts.groups += o.n->node_type == VEXO_NODE_GROUP;
        counts.properties += o.n->node_type == VEXO_NODE_PROPERTY;
        counts.actions += o.n->node_type == VEXO_NODE_ACTION;
    }
    EXPECT_EQ(26, counts.groups);
    EXPECT_EQ(148, counts.properties);
    EXPECT_EQ(9, counts.actions);

    // Compared as a vector, so the order of the 25 names counts as well as the names.
    EXPECT_EQ((std::vector<std::string>{"PortNumber", "PortName", "PortState", "PhysicalLinkStatus", "PHYType",
                                        "InterfaceType", "BeaconState", "TXThrottle", "ChannelManagement",
                                        "BaseT10G", "FCoEWWPN", "Mode", "ConfiguredSpeed", "DACCableLength",
                                        "ANSpeedsSupported", "ForceSpeedsSupported", "TxFlowControl",
                                        "RxFlowControl", "FCoELinkSpeed", "Beacon", "SetPortSpeed",
                                        "DumpTransceiverData", "ErasePortandDiscoveryConfiguration", "LLDP",
                                        "DCBX"}),
              child_names(port));
    // The fixed ChannelManagement group starts empty; its Channel instances come only from
    // initialize_Channel, as the next test builds them.
    EXPECT_TRUE(child_names(fixed_group(port, "ChannelManagement")).empty());
}

// A repeated group below a port: the fixed group it hangs from, its builder, and how many
// instances one such parent takes.
struct BelowPort {
    const char *settings; // the parent group, as a path below the port
    builder build;
    // Instances are numbered 0 to max - 1 in each parent; the next call returns nullptr.
    int max;
};

const BelowPort kBelowPort[] = {
    {"ChannelManagement", initialize_Channel, 16},
    {"DCBX/PriorityGroups/AdministratorPGSetting", initialize_AdministratorPGSetting_PG, 8},
    {"DCBX/PriorityGroups/PeerPGSetting", initialize_PeerPGSetting_PG, 8},
    {"DCBX/PriorityGroups/OperationalPGSettings", initialize_OperationalPGSettings_PG, 8},
    {"DCBX/ApplicationTLVGroups/AdministratorTLVSetting", initialize_AdministratorTLVSetting_ApplicationTLV, 15},
    {"DCBX/ApplicationTLVGroups/PeerTLVSetting", initialize_PeerTLVSetting_ApplicationTLV, 15},
    {"DCBX/ApplicationTLVGroups/OperationalTLVSettings", initialize_OperationalTLVSettings_ApplicationTLV, 15},
};

// Fills every port of the first and the last adapter: each port holds its
// own full set of instances, and one more is refused.
TEST_F(PortSubtree, EveryPortOfEveryAdapterCountsItsOwnInstances)
{
    // Every adapter slot is filled so that the last one exists; only the first and the last get
    // ports below.
    node *adapters[ARCWRIGHT_MAX_INSTANCES] = {};
    for (node *&a : adapters) {
        a = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, a);
    }
    for (node *adapter : {adapters[0], adapters[ARCWRIGHT_MAX_INSTANCES - 1]}) {
        node *ports[PORTDISCOVERYANDCONFIGURATION_MAX_INSTANCES];
        for (node *&p : ports) {
            p = initialize_PortDiscoveryAndConfiguration(adapter, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, p);
        }
        // One port past the limit is refused on each adapter, so the last adapter still takes its
        // full set after the first took its own.
        EXPECT_EQ(nullptr, initialize_PortDiscoveryAndConfiguration(adapter, nullptr, nullptr, nullptr));
        for (node *port : ports) {
            for (const BelowPort &c : kBelowPort) {
                node *parent = fixed_group(port, c.settings);
                ASSERT_NE(nullptr, parent) << c.settings;
                // Each port starts again at instance 0, so a second port's Channel0 shows the
                // count is kept per parent and not shared by ports or adapters.
                for (int i = 0; i < c.max; ++i) {
                    node *g = c.build(parent, nullptr, nullptr, nullptr);
                    ASSERT_NE(nullptr, g) << adapter->node_name << " " << port->node_name << " " << c.settings;
                    EXPECT_EQ(i, g->u.grp->multi_instance->instance);
                }
                // The parent is full after max calls, e.g. a 17th Channel or a 9th PG is refused.
                EXPECT_EQ(nullptr, c.build(parent, nullptr, nullptr, nullptr)) << c.settings;
            }
        }
    }
}

} // namespace port_subtree_test
} // namespace
