// The iSCSI initiator tree (LogicalHBA, send-target portals, targets with
// their portals, sessions, connection and LUNs) built through its builders
// and compared with the expected tables; the instance limits of its
// repeated groups; the writes and action parameters its tables decide.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_tables_initiator.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_iscsi.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_target.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "node_table_check.h"

namespace {
namespace initiator_node_tables_test {

using namespace nodestest;

using builder = node *(*)(node *, node *, node *, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]);

// Gives the number of nodes one instance of t should register: parse_table turns the rows into
// entries and count_rows totals them. build compares this total with the change in
// registered_nodes.
int nodes_of(const ExpectedTable &t)
{
    return count_rows(parse_table(t)).total();
}

// Reads the number from the group's multi-instance record, so it suits only repeated groups. -1
// stands for a missing group, so a failed build shows up as a mismatched number rather than a
// crash.
int instance_of(node *g)
{
    return g ? g->u.grp->multi_instance->instance : -1;
}

// The first instance of `name` under `parent`, built when there is none.
node *first_or_build(node *parent, const char *name, builder b)
{
    // Lets the chained helpers below hand a missing ancestor on as nullptr instead of
    // dereferencing it.
    if (!parent)
        return nullptr;
    // Reusing the first instance makes every helper return the same node on each call within a
    // tree, so two calls to a_target() yield one target.
    node *g = get_first_instance(parent, name);
    return g ? g : b(parent, nullptr, nullptr, nullptr);
}

node *an_adapter()
{
    // Each helper builds only what is absent. On an empty tree, a_session() builds one adapter,
    // iSCSI function, LogicalHBA, Target and Session in turn.
    return first_or_build(get_node(0), "Arcwright", initialize_Arcwright);
}
node *an_iscsi_function()
{
    return first_or_build(an_adapter(), "iSCSIPhysicalHBA", initialize_iSCSIPhysicalHBA);
}
node *an_initiator()
{
    return first_or_build(an_iscsi_function(), "LogicalHBA", initialize_LogicalHBA);
}
node *a_discovery()
{
    node *lhba = an_initiator();
    // Discovery is a G row inside the LogicalHBA's table, so it is looked up, never built.
    return lhba ? fixed_group(lhba, "Discovery") : nullptr;
}
node *a_target()
{
    return first_or_build(an_initiator(), "Target", initialize_Target);
}
node *a_session()
{
    return first_or_build(a_target(), "Session", initialize_Session);
}

// The expected triples follow from counting rows. For Session, five groups with the instance, 4 +
// 5 + 11 + 8 + 8 properties and ConfigureBootTarget give 5/36/1.
TEST(InitiatorTableData, CountsPerInstance)
{
    // Groups count the instance group itself.
    struct CountCase {
        const ExpectedTable *table;
        NodeCounts counts;
    };
    const CountCase cases[] = {
        {&kLogicalHBATable, {8, 62, 7}}, {&kSendTargetPortalTable, {3, 15, 3}}, {&kTargetTable, {3, 16, 7}},
        {&kTargetPortalTable, {1, 3, 0}}, {&kSessionTable, {5, 36, 1}},        {&kConnectionTable, {2, 13, 0}},
        {&kLUNTable, {1, 9, 2}},
    };
    for (const CountCase &c : cases) {
        NodeCounts n = count_rows(parse_table(*c.table));
        // The group name tells which table failed, since all seven share one test.
        EXPECT_EQ(c.counts.groups, n.groups) << c.table->group;
        EXPECT_EQ(c.counts.properties, n.properties) << c.table->group;
        EXPECT_EQ(c.counts.actions, n.actions) << c.table->group;
    }
}

class InitiatorTables : public NodeTreeTest {
protected:
    // Builds one instance and checks how many nodes the call registered.
    node *build(builder b, node *parent, const ExpectedTable &t)
    {
        // The builder's effect is measured as the change in registered_nodes() across the call.
        // The difference must equal the table's total, so an extra or missing node shows here even
        // when the layout comparison passes.
        int before = registered_nodes();
        // A null parent skips the builder and fails both EXPECTs, but the test goes on. Callers
        // ASSERT on the result where they need it.
        node *g = parent ? b(parent, nullptr, nullptr, nullptr) : nullptr;
        EXPECT_NE(nullptr, g) << t.group;
        EXPECT_EQ(nodes_of(t), registered_nodes() - before) << t.group;
        return g;
    }

    // Tags rise along an instance's own nodes: made depth-first in table
    // order, the instance group first.
    void expect_creation_order(node *instance)
    {
        // Starting from the instance's own tag means every node it owns must be tagged after it,
        // each one later than the one before.
        node_tag_t last = instance->node_tag;
        for (const OwnNode &o : own_nodes(instance)) {
            EXPECT_GT(o.n->node_tag, last) << instance->node_name << ": " << o.n->node_name << " out of order";
            last = o.n->node_tag;
        }
    }
};

// Each function gets one LogicalHBA, two send-target portals and two targets. Each target has two
// portals, two sessions with one connection each, and three LUNs. That makes 1 + 2 + 2 × (1 + 2 +
// 4 + 3) = 23 instances per function, 46 in all, each checked below against its table.
TEST_F(InitiatorTables, TwoInitiatorTreesMatchTheTablesNodeByNode)
{
    node *adapter = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, adapter);

    struct Built {
        const ExpectedTable *table;
        node *instance;
    };
    std::vector<Built> all;
    std::vector<node *> functions;
    for (int f = 0; f < 2; ++f) {
        node *fn = initialize_iSCSIPhysicalHBA(adapter, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, fn);
        functions.push_back(fn);
        node *lhba = build(initialize_LogicalHBA, fn, kLogicalHBATable);
        ASSERT_NE(nullptr, lhba);
        all.push_back({&kLogicalHBATable, lhba});
        node *discovery = fixed_group(lhba, "Discovery");
        ASSERT_NE(nullptr, discovery);
        for (int i = 0; i < 2; ++i)
            all.push_back({&kSendTargetPortalTable, build(initialize_SendTargetPortal, discovery, kSendTargetPortalTable)});
        for (int t = 0; t < 2; ++t) {
            node *target = build(initialize_Target, lhba, kTargetTable);
            ASSERT_NE(nullptr, target);
            all.push_back({&kTargetTable, target});
            for (int i = 0; i < 2; ++i)
                all.push_back({&kTargetPortalTable, build(initialize_TargetPortal, target, kTargetPortalTable)});
            for (int i = 0; i < 2; ++i) {
                node *session = build(initialize_Session, target, kSessionTable);
                ASSERT_NE(nullptr, session);
                all.push_back({&kSessionTable, session});
                all.push_back({&kConnectionTable, build(initialize_Connection, session, kConnectionTable)});
            }
            for (int i = 0; i < 3; ++i)
                all.push_back({&kLUNTable, build(initialize_LUN, target, kLUNTable)});
        }
    }
    ASSERT_FALSE(HasFatalFailure());

    // A single Bindings is passed to every comparison, so expect_bindings_consistent sees what all
    // 46 instances bound, across both functions.
    Bindings bindings;
    for (const Built &b : all) {
        // Portals, connections and LUNs were pushed without an ASSERT, so any of them may be null.
        // Checking here stops before one is dereferenced.
        ASSERT_NE(nullptr, b.instance) << b.table->group;
        expect_instance_matches(b.instance, *b.table, &bindings);
        expect_creation_order(b.instance);
    }
    expect_bindings_consistent(bindings);

    // The repeated instances hang after their parent's fixed children,
    // numbered from 0 under every parent, each group's in one run.
    for (node *fn : functions) {
        std::vector<std::string> fn_children = child_names(fn);
        ASSERT_FALSE(fn_children.empty());
        // LogicalHBA0 comes last under its function, after the function's fixed children.
        EXPECT_EQ("LogicalHBA0", fn_children.back());
        node *lhba = get_first_instance(fn, "LogicalHBA");
        ASSERT_NE(nullptr, lhba);
        // The LogicalHBA's own top-level rows come first, then Target0 and Target1. The
        // send-target portals hang under Discovery instead.
        EXPECT_EQ(plus(names_of_rows(kLogicalHBATable), {"Target0", "Target1"}), child_names(lhba));
        // Discovery's one property and three actions appear in table order, then its two portal
        // instances.
        EXPECT_EQ(std::vector<std::string>({"DiscoverBootTargetThruDHCP", "AddSendTargetPortal",
                                            "DeleteSendTargetPortal", "RefreshAvailableTargets", "SendTargetPortal0",
                                            "SendTargetPortal1"}),
                  child_names(fixed_group(lhba, "Discovery")));
        for (const char *t : {"Target0", "Target1"}) {
            node *target = fixed_group(lhba, t);
            ASSERT_NE(nullptr, target) << t;
            // Target1's portals, sessions and LUNs are numbered from 0 again, not continued from
            // Target0's.
            EXPECT_EQ(plus(names_of_rows(kTargetTable), {"TargetPortal0", "TargetPortal1", "Session0", "Session1",
                                                         "LUN0", "LUN1", "LUN2"}),
                      child_names(target));
            for (const char *s : {"Session0", "Session1"})
                EXPECT_EQ(plus(names_of_rows(kSessionTable), {"Connection0"}), child_names(fixed_group(target, s)));
        }
    }
}

// Each position of first and second holds two instances of the same group. The two LogicalHBAs
// need different functions, while the other pairs share one parent. Position i of one instance's
// own nodes is compared with position i of the other's.
TEST_F(InitiatorTables, EveryGroupsActionsHaveRecordsOfTheirOwn)
{
    // The CHAP actions of the initiator, a send-target portal and a target
    // carry the same parameters but point at distinct records; two
    // instances of one group share theirs.
    node *fn = an_iscsi_function();
    ASSERT_NE(nullptr, fn);
    node *lhba = initialize_LogicalHBA(fn, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, lhba);
    // A second function is needed because a function holds only one LogicalHBA, as the limit rows
    // show.
    node *fn2 = initialize_iSCSIPhysicalHBA(an_adapter(), nullptr, nullptr, nullptr);
    node *lhba2 = fn2 ? initialize_LogicalHBA(fn2, nullptr, nullptr, nullptr) : nullptr;
    ASSERT_NE(nullptr, lhba2);
    node *discovery = fixed_group(lhba, "Discovery");
    ASSERT_NE(nullptr, discovery);
    node *target = initialize_Target(lhba, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, target);
    node *first[] = {lhba, initialize_SendTargetPortal(discovery, nullptr, nullptr, nullptr), target,
                     initialize_Session(target, nullptr, nullptr, nullptr),
                     initialize_LUN(target, nullptr, nullptr, nullptr)};
    node *second[] = {lhba2, initialize_SendTargetPortal(discovery, nullptr, nullptr, nullptr),
                      initialize_Target(lhba, nullptr, nullptr, nullptr),
                      initialize_Session(target, nullptr, nullptr, nullptr),
                      initialize_LUN(target, nullptr, nullptr, nullptr)};
    std::vector<const action *> records;
    // Records are taken from first only, so each group's actions enter the distinctness check
    // once.
    for (size_t k = 0; k < sizeof first / sizeof first[0]; ++k) {
        ASSERT_TRUE(first[k] && second[k]) << k;
        std::vector<OwnNode> x = own_nodes(first[k]);
        std::vector<OwnNode> y = own_nodes(second[k]);
        // Equal sizes let the index i pair each node with the same row of the other instance.
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].n->node_type != VEXO_NODE_ACTION)
                continue;
            EXPECT_EQ(x[i].n->u.act, y[i].n->u.act) << x[i].n->node_name;
            records.push_back(x[i].n->u.act);
        }
    }
    // The action rows per table are LogicalHBA 7, SendTargetPortal 3, Target 7, Session 1 and LUN
    // 2, 20 in all.
    EXPECT_EQ(7u + 3u + 7u + 1u + 2u, records.size());
    // Every pair is compared, 190 for 20 records. CONFIGURE_CHAP appears in three tables, and any
    // record those groups shared would show here.
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            EXPECT_NE(records[i], records[j]) << "actions " << i << " and " << j << " share a record";
}

// ---- Instance limits ----

struct LimitCase {
    const char *group;
    builder build;
    // Called in the test body, not when kLimitCases is initialised, so the parent chain is built
    // in the running test's tree.
    node *(*parent)();
    // Equals the number after the handler in the same group's ExpectedTable.
    int max;
};

// The parent helpers return first instances. a_target() serves TargetPortal, Session and LUN
// alike, and a_session() serves Connection.
const LimitCase kLimitCases[] = {
    {"LogicalHBA", initialize_LogicalHBA, an_iscsi_function, 1},
    {"SendTargetPortal", initialize_SendTargetPortal, a_discovery, 128},
    {"Target", initialize_Target, an_initiator, 256},
    {"TargetPortal", initialize_TargetPortal, a_target, 64},
    {"Session", initialize_Session, a_target, 64},
    {"Connection", initialize_Connection, a_session, 1},
    {"LUN", initialize_LUN, a_target, 256},
};

// Names the case in test output instead of its bytes.
void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.group;
}

class InitiatorLimits : public NodeTreeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(InitiatorLimits, OnePastTheLimitIsRefusedAndAFreedNumberIsReused)
{
    const LimitCase &c = GetParam();
    node *parent = c.parent();
    ASSERT_NE(nullptr, parent);

    std::vector<node *> built;
    // Numbers must run 0, 1, 2 … in build order, because the deletion step below indexes built by
    // instance number.
    for (int i = 0; i < c.max; ++i) {
        node *g = c.build(parent, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, g) << c.group << " " << i;
        ASSERT_EQ(i, instance_of(g));
        built.push_back(g);
    }

    // One more: refused, nothing registered, nothing allocated.
    int nodes = registered_nodes();
    int memory = vexo_counter;
    EXPECT_EQ(nullptr, c.build(parent, nullptr, nullptr, nullptr));
    EXPECT_EQ(nodes, registered_nodes());
    EXPECT_EQ(memory, vexo_counter);

    // A freed number goes to the next instance, in its old place.
    const int k = c.max > 5 ? 5 : 0;
    // k picks the instance to delete: 5 where the limit exceeds 5, else 0. For Target (256) that
    // is instance 5. For LogicalHBA and Connection (1) it is instance 0, the only one.
    const size_t at = static_cast<size_t>(k);
    // Every other number is still in use, so the rebuild can only take k. The sibling checks then
    // pin where it lands.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, delete_node(built[at]));
    node *again = c.build(parent, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(k, instance_of(again));
    if (k > 0) {
        // For k = 5 the new node must sit between built[4] and built[6].
        EXPECT_EQ(built[at - 1], again->prev_sibling);
    }
    // With k = 0 and a limit of 1 there is no later instance either, so neither neighbour is
    // checked.
    if (k + 1 < c.max) {
        EXPECT_EQ(built[at + 1], again->next_sibling);
    }
    // The reused number fills the group again, so the limit still holds.
    EXPECT_EQ(nullptr, c.build(parent, nullptr, nullptr, nullptr));
}

// Test names end in the group, e.g.
// Groups/InitiatorLimits.OnePastTheLimitIsRefusedAndAFreedNumberIsReused/Target.
INSTANTIATE_TEST_SUITE_P(Groups, InitiatorLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.group); });

TEST_F(InitiatorTables, TheLastParentsHaveRoomToo)
{
    // The highest number of every ancestor selects the last slice of each
    // bit field: Arcwright15 / iSCSIPhysicalHBA7 / LogicalHBA0 / Target255 /
    // Session63 / Connection0, with portals, LUNs and send-target portals
    // filled to their limits below the last parents.
    node *adapter = nullptr;
    // The ASSERT checks each build inside the loop. Sixteen builds leave adapter at instance 15,
    // and eight function builds leave fn at 7.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(nullptr, adapter = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr));
    node *fn = nullptr;
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(nullptr, fn = initialize_iSCSIPhysicalHBA(adapter, nullptr, nullptr, nullptr));
    ASSERT_EQ(15, instance_of(adapter));
    ASSERT_EQ(7, instance_of(fn));

    // Fills a parent to its limit, checks the one past it, and answers the
    // last instance.
    auto fill = [](builder b, node *parent, int max) -> node * {
        // A null parent is recorded as a failure and answered with nullptr, which the caller's
        // ASSERT_NE then stops on.
        if (!parent) {
            ADD_FAILURE() << "no parent";
            return nullptr;
        }
        node *last = nullptr;
        for (int i = 0; i < max; ++i) {
            node *g = b(parent, nullptr, nullptr, nullptr);
            // Numbers must run from 0, so a full parent's last instance carries max - 1, e.g. 255
            // for Target.
            if (!g || instance_of(g) != i) {
                ADD_FAILURE() << "below " << parent->node_name << ": instance " << i << " not built";
                return nullptr;
            }
            last = g;
        }
        // max is at least 1 in every call below, so last is set when the message names it.
        EXPECT_EQ(nullptr, b(parent, nullptr, nullptr, nullptr)) << last->node_name << " past the limit";
        return last;
    };
    // Each call's last instance parents the next fill: LogicalHBA0 under function 7, Target255
    // under it, and Session63 under that target.
    node *lhba = fill(initialize_LogicalHBA, fn, 1);
    ASSERT_NE(nullptr, lhba);
    ASSERT_NE(nullptr, fill(initialize_SendTargetPortal, fixed_group(lhba, "Discovery"), 128));
    node *target = fill(initialize_Target, lhba, 256);
    ASSERT_NE(nullptr, target);
    ASSERT_NE(nullptr, fill(initialize_TargetPortal, target, 64));
    node *session = fill(initialize_Session, target, 64);
    ASSERT_NE(nullptr, session);
    ASSERT_NE(nullptr, fill(initialize_Connection, session, 1));
    ASSERT_NE(nullptr, fill(initialize_LUN, target, 256));
}

// ---- What the tables decide for writes and action parameters ----

// A small initiator tree: one send-target portal, one target with a portal,
// a session with its connection, and a LUN.
class InitiatorTree : public NodeTreeTest {
protected:
    void SetUp() override
    {
        NodeTreeTest::SetUp();
        // an_initiator builds the adapter, an iSCSI function and a LogicalHBA, each only if
        // absent.
        lhba_ = an_initiator();
        ASSERT_NE(nullptr, lhba_);
        // a_discovery reaches the same LogicalHBA through first_or_build, so this becomes
        // SendTargetPortal0 under lhba_'s Discovery.
        ASSERT_NE(nullptr, initialize_SendTargetPortal(a_discovery(), nullptr, nullptr, nullptr));
        // a_target and a_session then build Target0 and Session0, the parents that row paths such
        // as Target0/Session0/Connection0 name.
        node *target = a_target();
        ASSERT_NE(nullptr, target);
        ASSERT_NE(nullptr, initialize_TargetPortal(target, nullptr, nullptr, nullptr));
        node *session = a_session();
        ASSERT_NE(nullptr, session);
        ASSERT_NE(nullptr, initialize_Connection(session, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, initialize_LUN(target, nullptr, nullptr, nullptr));
    }

    // A group by its path below the LogicalHBA ("" the LogicalHBA itself).
    node *group(const char *path)
    {
        // An empty path stands for the LogicalHBA itself. A bad path is only recorded by the
        // EXPECT, and the null group goes on to the checking helper.
        node *g = path[0] ? fixed_group(lhba_, path) : lhba_;
        EXPECT_NE(nullptr, g) << "no group " << path;
        return g;
    }

    node *lhba_ = nullptr;
};

// InitiatoriSCSIName names both a group and a property inside it. The node kind passed to
// VEXO_get_node_tag decides which one a lookup may return.
TEST_F(InitiatorTree, TheInitiatorsNameGroupAndPropertyAreFoundByKind)
{
    char name[VEXO_VALUE_SIZE] = "InitiatoriSCSIName";
    node_tag_t tag = -1;
    ASSERT_EQ(VEXO_STATUS_SUCCESS, VEXO_get_node_tag(lhba_->node_tag, name, &tag, VEXO_NODE_GROUP));
    node *g = get_node(tag);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(VEXO_NODE_GROUP, g->node_type);
    EXPECT_EQ(lhba_, g->parent);
    // No property of that name sits directly under the LogicalHBA, so asking for one fails rather
    // than returning the group.
    EXPECT_EQ(VEXO_STATUS_FAILURE, VEXO_get_node_tag(lhba_->node_tag, name, &tag, VEXO_NODE_PROPERTY));

    node_tag_t prop = -1;
    // One level down, the property kind finds the property of the same name, with the group as its
    // parent.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, VEXO_get_node_tag(g->node_tag, name, &prop, VEXO_NODE_PROPERTY));
    EXPECT_EQ(VEXO_NODE_PROPERTY, get_node(prop)->node_type);
    EXPECT_EQ(g, get_node(prop)->parent);
    // No group of that name sits below the group itself.
    EXPECT_EQ(VEXO_STATUS_FAILURE, VEXO_get_node_tag(g->node_tag, name, &tag, VEXO_NODE_GROUP));
}

struct WriteCase {
    // A path below the LogicalHBA, resolved by group(); "" means the LogicalHBA itself.
    const char *group;
    const char *property;
    const char *value;
    int status; // 0: accepted and handed to the handler
};

// The refusals trace back to the table rows. CRC32, Yes and On are not among their listed values,
// hence 6. An empty InitiatoriSCSIName falls below its 1..223 length, and a 32-character alias
// exceeds InitiatorAlias's 0..31 where 31 characters pass, hence 8. 1281, 251 and 3601 exceed
// 0..1280, 0..250 and 0..3600, hence 7.
const WriteCase kWrites[] = {
    // List values compare without regard to case.
    {"InitiatorLoginOptions", "HeaderDigest", "crc32c", 0},
    {"InitiatorLoginOptions", "HeaderDigest", "CRC32", 6},
    {"Discovery/SendTargetPortal0/SendTargetPortalLoginOptions", "DataParam", "preferred", 0},
    {"Target0/Session0", "iSCSIBoot", "TRUE", 0},
    {"Target0/Session0", "iSCSIBoot", "Yes", 6},
    {"Target0/LUN0", "BootLUN", "false", 0},
    {"", "Enabled", "On", 6},
    // Read-only properties refuse every write.
    {"InitiatorLoginOptions", "InitialR2T", "No", 10},
    {"InitiatorLoginOptions/Authentication", "TargetSecret", "0123456789abcdef", 10},
    {"iSCSIQoS", "MinBitsPerSecond", "1", 10},
    {"Target0", "TargetType", "Discovered", 10},
    {"Target0/TargetPortal0", "TargetPortNumber", "3260", 10},
    {"Target0/Session0/Connection0/ConnectionNegotiatedLoginOptions", "TCPMSS", "1460", 10},
    // Lengths and ranges.
    {"InitiatoriSCSIName", "InitiatoriSCSIName", "", 8},
    {"InitiatoriSCSIName", "InitiatorAlias", "0123456789012345678901234567890", 0},
    {"InitiatoriSCSIName", "InitiatorAlias", "01234567890123456789012345678901", 8},
    {"iSCSIQoS", "MaxBytesPerSecond", "1280", 0},
    {"iSCSIQoS", "MaxBytesPerSecond", "1281", 7},
    {"iSCSIQoS", "MaxIosPerSecond", "251", 7},
    {"Target0", "ETO", "3600", 0},
    {"Target0", "ETO", "3601", 7},
};

TEST_F(InitiatorTree, WritesAreCheckedAgainstTheTables)
{
    for (const WriteCase &c : kWrites) {
        SCOPED_TRACE(std::string(c.group) + " " + c.property + " = \"" + c.value + "\"");
        expect_write_checked(group(c.group), c.property, c.value, c.status);
    }
}

// Entries follow the parameter order of the action's table row. Login's fourth entry is
// ISIDQualifier, so 65536 is one past 0..65535, and AddTarget's fifth is BootTargetPriority.
struct ParamCase {
    const char *group;
    const char *action;
    std::vector<const char *> params; // nullptr: absent
    int status;                       // 0: accepted and handed to the handler
    const char *text;                 // last-status text of a refusal
};

// "iqn.1" has 5 characters, one short of 6..223. AddSendTargetPortal's PortNumber is M, so leaving
// it out gives 9, and 1023 falls below 1024..65535. DiscoverTargets takes an O parameter and
// accepts its absence. The 34 characters of "0x" plus 32 hex digits meet TargetSecret's upper
// bound, while 11 characters miss its lower bound of 12. A SCSIWrite count of 0 falls below
// 1..65535.
const ParamCase kParams[] = {
    // Target numbers run to 255, but DeleteTarget takes 256 by its limits.
    {"", "DeleteTarget", {"256"}, 0, nullptr},
    {"", "DeleteTarget", {"257"}, 7, "InstanceNumber: Value out of range. Valid range is from 0 to 256."},
    {"", "AddTarget", {"iqn.1", "10.0.0.5"}, 8, "TargetName: Number of characters should be from 6 to 223."},
    {"", "AddTarget", {"iqn.t1", "10.0.0.5", nullptr, "false", "secondary"}, 0, nullptr},
    {"", "AddTarget", {"iqn.t1", "10.0.0.5", nullptr, nullptr, "Tertiary"}, 6, "BootTargetPriority: Invalid value."},
    {"Discovery", "AddSendTargetPortal", {"10.0.0.5", nullptr}, 9, "PortNumber: Parameter missing."},
    {"Discovery", "AddSendTargetPortal", {"10.0.0.5", "1023"}, 7,
     "PortNumber: Value out of range. Valid range is from 1024 to 65535."},
    {"Discovery", "DeleteSendTargetPortal", {"127"}, 0, nullptr},
    {"Discovery", "DeleteSendTargetPortal", {"128"}, 7,
     "InstanceNumber: Value out of range. Valid range is from 0 to 127."},
    {"Discovery/SendTargetPortal0", "DiscoverTargets", {nullptr}, 0, nullptr},
    // CHAP: "None" is no method to configure; secrets are 12 to 34 characters.
    {"InitiatorLoginOptions/Authentication", "ConfigureCHAP", {"None", nullptr, nullptr, "tgt", "0123456789ab"}, 6,
     "AuthenticationMethod: Invalid value."},
    {"InitiatorLoginOptions/Authentication", "ConfigureCHAP", {"one-way chap", nullptr, nullptr, "tgt", "0123456789a"},
     8, "TargetSecret: Number of characters should be from 12 to 34."},
    {"Target0/TargetLoginOptions/Authentication", "ConfigureCHAP",
     {"Mutual CHAP", "ini", "0123456789ab", "tgt", "0123456789ab", "Prohibited"}, 6, "CHAPParam: Invalid value."},
    {"Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/Authentication", "ConfigureCHAP",
     {"Mutual CHAP", "ini", "0123456789ab", "tgt", "0x0123456789abcdef0123456789abcdef", "required"}, 0, nullptr},
    // Both take a missing instance number; their handlers decide.
    {"Target0", "DeleteTargetPortal", {nullptr}, 0, nullptr},
    {"Target0", "Logout", {nullptr}, 0, nullptr},
    {"Target0", "Logout", {"64"}, 7, "InstanceNumber: Value out of range. Valid range is from 0 to 63."},
    {"Target0", "Login", {nullptr, nullptr, nullptr, "65536"}, 7,
     "ISIDQualifier: Value out of range. Valid range is from 0 to 65535."},
    {"Target0", "AddTargetPortal", {"not-an-address"}, 6, "IPAddress: Invalid value."},
    {"Target0/Session0", "ConfigureBootTarget", {"TRUE", "primary"}, 0, nullptr},
    {"Target0/Session0", "ConfigureBootTarget", {"Yes"}, 6, "iSCSIBoot: Invalid value."},
    {"Target0/LUN0", "SCSIWrite", {"65535", "0"}, 7, "Count: Value out of range. Valid range is from 1 to 65535."},
};

TEST_F(InitiatorTree, ActionParametersAreValidatedAsTheTablesSay)
{
    // The trace names group and action, and the helper is handed both the expected status and the
    // refusal text.
    for (const ParamCase &c : kParams) {
        SCOPED_TRACE(std::string(c.group) + " " + c.action);
        expect_action_checked(group(c.group), c.action, c.params, c.status, c.text);
    }
}

} // namespace initiator_node_tables_test
} // namespace
