// The initiator subtree built down to its deepest group in the last slice of
// every bit field, and a session deleted together with its connection.
#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_iscsi.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_target.h"
#include "mgmt/vexo/core/hm.h"
#include "node_table_check.h"

namespace {
namespace initiator_tree_smoke_test {

using namespace nodestest;

using builder = node *(*)(node *, node *, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);

// Builds `count` instances under `parent`, checking their numbers; answers the last.
node *fill(builder b, node *parent, int count)
{
    // last stays null when count is 0, so a zero count reads as a failure to callers that assert a
    // non-null result.
    node *last = nullptr;
    for (int i = 0; i < count; ++i) {
        last = b(parent, nullptr, nullptr, nullptr);
        // The parent must start empty: the i-th call has to answer instance i, e.g. the third call
        // (i = 2) must get 2. A refusal or a number out of order stops the fill at once, so one
        // bad step is reported once rather than count times.
        if (!last || last->u.grp->multi_instance->instance != i) {
            ADD_FAILURE() << "instance " << i << " under " << parent->node_name;
            return nullptr;
        }
    }
    return last;
}

int instance_of(node *g)
{
    // There is no null check here; every caller asserts the node first.
    return g->u.grp->multi_instance->instance;
}

TEST_F(NodeTreeTest, InitiatorGroupsHaveRoomBelowTheHighestNumberedParents)
{
    // Arcwright15 / iSCSIPhysicalHBA7 / LogicalHBA0 / Target255 / Session63
    // selects the last slice of every bit field on the way.
    node *adapter = fill(initialize_Arcwright, get_node(0), 16);
    // fill answers the sixteenth adapter, instance 15, so everything built below hangs from the
    // highest-numbered adapter.
    ASSERT_NE(nullptr, adapter);
    node *iscsi = fill(initialize_iSCSIPhysicalHBA, adapter, 8);
    ASSERT_NE(nullptr, iscsi);
    // Only one LogicalHBA fits under a physical function, so the next line expects a second one to
    // be refused.
    node *lhba = fill(initialize_LogicalHBA, iscsi, 1);
    ASSERT_NE(nullptr, lhba);
    EXPECT_EQ(nullptr, initialize_LogicalHBA(iscsi, nullptr, nullptr, nullptr));

    // Discovery is looked up with fixed_group rather than built; it holds up to 128
    // SendTargetPortal instances.
    node *discovery = fixed_group(lhba, "Discovery");
    ASSERT_NE(nullptr, discovery);
    ASSERT_NE(nullptr, fill(initialize_SendTargetPortal, discovery, 128));
    EXPECT_EQ(nullptr, initialize_SendTargetPortal(discovery, nullptr, nullptr, nullptr));

    node *target = fill(initialize_Target, lhba, 256);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(nullptr, initialize_Target(lhba, nullptr, nullptr, nullptr));

    // Each group below Target255 is filled to its limit, then one more is expected to be refused.
    const struct {
        builder build;
        int max;
    } below_target[] = {{initialize_TargetPortal, 64}, {initialize_Session, 64}, {initialize_LUN, 256}};
    for (const auto &c : below_target) {
        ASSERT_NE(nullptr, fill(c.build, target, c.max));
        EXPECT_EQ(nullptr, c.build(target, nullptr, nullptr, nullptr));
    }

    // The last session is found by name and group type; its number must be 63, the highest that
    // fill gave out.
    node *last_session = internal_get_node(target, "Session63", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, last_session);
    ASSERT_EQ(63, instance_of(last_session));
    // A session takes one Connection: it gets number 0, and a second one is refused.
    node *conn = initialize_Connection(last_session, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, conn);
    EXPECT_EQ(0, instance_of(conn));
    EXPECT_EQ(nullptr, initialize_Connection(last_session, nullptr, nullptr, nullptr));
}

TEST_F(NodeTreeTest, DeletedSessionsTakeTheirConnectionsAlong)
{
    // Each step runs only if the one before succeeded, so any failure leaves target null and the
    // single assert covers all four.
    node *adapter = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
    node *iscsi = adapter ? initialize_iSCSIPhysicalHBA(adapter, nullptr, nullptr, nullptr) : nullptr;
    node *lhba = iscsi ? initialize_LogicalHBA(iscsi, nullptr, nullptr, nullptr) : nullptr;
    node *target = lhba ? initialize_Target(lhba, nullptr, nullptr, nullptr) : nullptr;
    ASSERT_NE(nullptr, target);

    // The count is taken after the parents exist, so that after the purge it must drop back by
    // exactly the sessions and their connections.
    int before = registered_nodes();
    for (int i = 0; i < 2; ++i) {
        node *s = initialize_Session(target, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, s);
        ASSERT_NE(nullptr, initialize_Connection(s, nullptr, nullptr, nullptr));
    }
    // Only the Session instances are named here, so the count returning to before shows that each
    // connection was removed with its session.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, purge_nodes_within(target, "Session"));
    EXPECT_EQ(before, registered_nodes());
    EXPECT_EQ(nullptr, get_first_instance(target, "Session"));

    // Numbers of both groups are free again.
    node *s = initialize_Session(target, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, s);
    // Number 0 again, not 2, shows that the numbers of the deleted sessions are handed out anew.
    EXPECT_EQ(0, instance_of(s));
    node *conn = initialize_Connection(s, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, conn);
    EXPECT_EQ(0, instance_of(conn));
}

} // namespace initiator_tree_smoke_test
} // namespace
