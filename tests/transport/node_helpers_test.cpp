// Node helpers on a small adapter tree made with the generic builder:
// locating a node's function, port, adapter and domain, the ASIC family,
// the OEM-system check, purging instances and the configuration signature.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "transport_fixture.h"

namespace
{
namespace node_helpers_test
{

using namespace transporttest;

// Node tables of the tree: the names the helpers look for.
const hm_node_row function_rows[] = {
    HM_PROPERTY("PortNumber", "physical port", VEXO_PROP_READONLY, VEXO_TYPE_STRING, 0, 255, "0", nullptr,
                handle_internal_property),
    HM_GROUP("PCI", "PCI location", nullptr),
    HM_PROPERTY("DeviceID", "device id", VEXO_PROP_READONLY, VEXO_TYPE_STRING, 0, 255, "", nullptr,
                handle_internal_property),
    HM_PROPERTY("SubsysDeviceID", "subsystem id", VEXO_PROP_READONLY, VEXO_TYPE_STRING, 0, 255, "", nullptr,
                handle_internal_property),
    HM_END(),
};
// Logical HBAs carry a group and a property both named InitiatoriSCSIName. get_initiator_name
// reads that property from the logical HBA its index selects: in InitiatorNameAndSelectedGroups,
// index 1 finds lhba1.
const hm_node_row lhba_rows[] = {
    HM_GROUP("InitiatoriSCSIName", "initiator name", nullptr),
    HM_PROPERTY("InitiatoriSCSIName", "initiator name", VEXO_PROP_READWRITE, VEXO_TYPE_STRING, 0, 255, "", nullptr,
                handle_internal_property),
    HM_END(),
};
// One read-only Value property is shared by the adapter, session and connection types. This lets
// LocatorsWalkUpToTheirGroup start from a property node three groups below a logical HBA.
const hm_node_row leaf_rows[] = {
    HM_PROPERTY("Value", "a value", VEXO_PROP_READONLY, VEXO_TYPE_STRING, 0, 255, "", nullptr,
                handle_internal_property),
};
// The port group's PortNumber defaults to "3", and get_phba_port_number(port) returns that 3 from
// the group's own property.
const hm_node_row port_rows[] = {
    HM_PROPERTY("PortNumber", "port", VEXO_PROP_READONLY, VEXO_TYPE_STRING, 0, 255, "3", nullptr,
                handle_internal_property),
};

// Each bitmap's first argument matches the type's maximum count in its record below. The second is
// the product of its ancestors' maximum counts: a session may have 16 under each of 16 * 8 * 8 =
// 1024 logical HBAs.
uint8_t adapter_bits[HM_BIT_FIELD_BYTES(16, 1)];
uint8_t iscsi_bits[HM_BIT_FIELD_BYTES(8, 16)];
uint8_t nic_bits[HM_BIT_FIELD_BYTES(32, 16)];
uint8_t port_bits[HM_BIT_FIELD_BYTES(4, 16)];
uint8_t lhba_bits[HM_BIT_FIELD_BYTES(8, 16 * 8)];
uint8_t session_bits[HM_BIT_FIELD_BYTES(16, 16 * 8 * 8)];
uint8_t conn_bits[HM_BIT_FIELD_BYTES(4, 16 * 8 * 8 * 16)];

// The type is named "Arcwright", so SetUp's deletion of every Arcwright instance the back end made
// leaves only the adapters built here under ROOT.
const hm_group_type adapter_type = {
    "Arcwright", "adapter", 16, 0, nullptr, adapter_bits, sizeof adapter_bits, leaf_rows, HM_ROW_COUNT(leaf_rows)};
// The iSCSI and NIC types share function_rows, so both functions carry the PortNumber property and
// the PCI group's DeviceID and SubsysDeviceID, which get_aw_type and the OEM check read.
const hm_group_type iscsi_type = {
    "iSCSIPhysicalHBA", "iSCSI function",           8, 0, nullptr, iscsi_bits, sizeof iscsi_bits,
    function_rows,      HM_ROW_COUNT(function_rows)};
const hm_group_type nic_type = {
    "NICPhysicalHBA",           "NIC function", 32, 0, nullptr, nic_bits, sizeof nic_bits, function_rows,
    HM_ROW_COUNT(function_rows)};
const hm_group_type port_type = {
    "PortDiscoveryAndConfiguration", "port", 4, 0, nullptr, port_bits, sizeof port_bits, port_rows,
    HM_ROW_COUNT(port_rows)};
const hm_group_type lhba_type = {"LogicalHBA", "logical HBA",          8, 0, nullptr, lhba_bits, sizeof lhba_bits,
                                 lhba_rows,    HM_ROW_COUNT(lhba_rows)};
const hm_group_type session_type = {
    "Session", "session", 16, 0, nullptr, session_bits, sizeof session_bits, leaf_rows, HM_ROW_COUNT(leaf_rows)};
const hm_group_type conn_type = {"Connection", "connection",           4, 0, nullptr, conn_bits, sizeof conn_bits,
                                 leaf_rows,    HM_ROW_COUNT(leaf_rows)};

// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning void.
// A failed build is recorded with the type's name, and the null node goes back to the caller.
node *build(const hm_group_type &t, node *parent)
{
    node *n = hm_build_group(&t, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, n) << t.name;
    return n;
}

// A counted node handle, as the back end keeps in a group.
node_handle *attach_handle(node *grp, int aw_port_number)
{
    // Allocated through vexo_dmalloc, so it counts in vexo_counter. TearDown frees only the two
    // functions' handles, so a handle a test attaches elsewhere must be freed before TearDown's
    // counter check.
    node_handle *h = static_cast<node_handle *>(vexo_dmalloc(sizeof(node_handle)));
    // Zeroed so session_handle and every other field start at 0; only aw_port_number is set.
    std::memset(h, 0, sizeof *h);
    h->aw_port_number = aw_port_number;
    // Any handle already on the group is overwritten, not freed.
    grp->u.grp->handle = h;
    return h;
}

void set(node *grp, const char *path, const char *name, const char *value)
{
    // A null path sets the property on grp itself; otherwise the named child group, such as "PCI",
    // is looked up first.
    node *g = path ? internal_get_node(grp, path, VEXO_NODE_GROUP) : grp;
    // ASSERT here only returns from this helper; the test goes on after the failure is recorded.
    ASSERT_NE(nullptr, g);
    char buf[VEXO_VALUE_SIZE];
    // snprintf cuts a value longer than VEXO_VALUE_SIZE - 1 characters.
    std::snprintf(buf, sizeof buf, "%s", value);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, internal_set_property(g, name, buf));
}

// ROOT holds Arcwright0 (other, empty) and Arcwright1 (adapter). Arcwright1 holds the iSCSI
// function with logical HBAs 0 and 1, the NIC function and a port group. The two functions carry
// handles with port numbers kIscsiCallback and 7, PortNumber values 1 and 2, and PCI ids.
class NodeHelpers : public TransportTest
{
  protected:
    // The snapshot is taken before VEXO_init, so TearDown's comparison covers every counted
    // allocation from init to exit.
    int start_ = 0;
    node *adapter = nullptr;
    node *other = nullptr;
    node *iscsi = nullptr;
    node *nic = nullptr;
    node *port = nullptr;
    node *lhba0 = nullptr;
    node *lhba1 = nullptr;

    void SetUp() override
    {
        TransportTest::SetUp();
        start_ = vexo_counter;
        VEXO_init();
        ASSERT_NE(nullptr, get_node(0));
        // The back end builds the machine's adapters; these tests want the
        // root alone and the fixture's driver tables.
        VEXO_free_all_node_handles();
        // The first instance is looked up again after each delete, because deleting changes which
        // instance comes first. A failed delete returns from SetUp instead of looping forever.
        while (node *a = get_first_instance(&ROOT, "Arcwright"))
            ASSERT_EQ(VEXO_STATUS_SUCCESS, delete_node(a));
        backend_exit();
        TransportTest::SetUp();
        other = build(adapter_type, &ROOT);   // Arcwright0, no functions
        adapter = build(adapter_type, &ROOT); // Arcwright1
        iscsi = build(iscsi_type, adapter);
        nic = build(nic_type, adapter);
        port = build(port_type, adapter);
        // Built in this order, lhba0 and lhba1 become instances 0 and 1. get_domain_id returns
        // these numbers, and get_selected_group_node finds the groups by them.
        lhba0 = build(lhba_type, iscsi);
        lhba1 = build(lhba_type, iscsi);
        // get_port_number returns a handle's aw_port_number for the group holding it and for nodes
        // below it. So lhba0, with no handle of its own, reports kIscsiCallback.
        attach_handle(iscsi, kIscsiCallback);
        attach_handle(nic, 7);
        set(iscsi, nullptr, "PortNumber", "1");
        set(nic, nullptr, "PortNumber", "2");
        set(iscsi, "PCI", "DeviceID", "0x0712");
        set(iscsi, "PCI", "SubsysDeviceID", "0xE82B");
        set(nic, "PCI", "DeviceID", "0x0700");
        set(nic, "PCI", "SubsysDeviceID", "0xE830");
    }

    void TearDown() override
    {
        // The null checks cover a SetUp that stopped before a function was built or given a
        // handle. Clearing the pointer leaves no freed handle on the group.
        for (node *f : {iscsi, nic}) {
            if (f && f->u.grp->handle) {
                vexo_dfree(f->u.grp->handle);
                f->u.grp->handle = nullptr;
            }
        }
        // The exit runs before the counter check, so the tree and whatever the back end still
        // holds are released first.
        VEXO_exit();
        EXPECT_EQ(start_, vexo_counter) << "handles and copies are all released";
        TransportTest::TearDown();
    }

    node *prop(node *grp, const char *name)
    {
        return internal_get_node(grp, name, VEXO_NODE_PROPERTY);
    }
};

TEST_F(NodeHelpers, LocatorsWalkUpToTheirGroup)
{
    node *session = build(session_type, lhba1);
    node *conn = build(conn_type, session);
    attach_handle(session, 5)->session_handle = 77;
    attach_handle(conn, 0); // a connection carries no function index
    node *deep = prop(conn, "Value");

    EXPECT_EQ(5, get_port_number(deep)) << "the session's index, passing the connection's 0";
    EXPECT_EQ(kIscsiCallback, get_port_number(lhba0));
    EXPECT_EQ(7, get_port_number(nic));
    // other has no handle on itself or above it, so it gives -1, as do ROOT and a null node.
    EXPECT_EQ(-1, get_port_number(other));
    EXPECT_EQ(-1, get_port_number(&ROOT));
    EXPECT_EQ(-1, get_port_number(nullptr));

    // get_aw_instance gives the instance number of the enclosing adapter: deep lies under
    // Arcwright1, other is instance 0, and ROOT, with no adapter, also gives 0.
    EXPECT_EQ(1, get_aw_instance(deep));
    EXPECT_EQ(0, get_aw_instance(other));
    EXPECT_EQ(0, get_aw_instance(&ROOT));

    // get_domain_id gives the number of the enclosing logical HBA: 1 under lhba1, 0 for lhba0, and
    // 0 for the NIC function, which has none above it.
    EXPECT_EQ(1u, get_domain_id(deep));
    EXPECT_EQ(0u, get_domain_id(lhba0));
    EXPECT_EQ(0u, get_domain_id(nic));

    // get_phba_port_number reads the nearest PortNumber going up. deep finds the iSCSI function's
    // 1, the NIC's PCI group finds 2, and the port group finds its own 3. adapter, whose leaf rows
    // hold no PortNumber, gives 0.
    EXPECT_EQ(1u, get_phba_port_number(deep));
    EXPECT_EQ(2u, get_phba_port_number(internal_get_node(nic, "PCI", VEXO_NODE_GROUP)));
    EXPECT_EQ(3u, get_phba_port_number(port));
    EXPECT_EQ(0u, get_phba_port_number(adapter));

    // The connection's handle is freed and cleared by hand before lhba1's sessions are purged, so
    // no freed pointer stays on a node the purge deletes.
    vexo_dfree(conn->u.grp->handle);
    conn->u.grp->handle = nullptr;
    EXPECT_EQ(VEXO_STATUS_SUCCESS, purge_nodes_within(lhba1, "Session"));
}

// get_aw_type reads the DeviceID of the adapter's first function, here the iSCSI function. The
// rows show that an optional 0x prefix and either letter case are accepted. A readable but unknown
// id gives 0xFFFF and leaves the last status at success.
TEST_F(NodeHelpers, AsicFamilyFromTheFirstFunctionsDeviceId)
{
    struct Row {
        const char *device_id;
        int family;
    } rows[] = {
        {"700", 2},      {"0x0700", 2}, {"217", 2},  {"218", 0xFFFF}, {"0x0710", 3}, {"714", 3},
        {"713", 0xFFFF}, {"E228", 4},   {"e220", 4}, {"721", 0xFFFF}, {"728", 5},    {"0x0723", 5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.device_id);
        set(iscsi, "PCI", "DeviceID", r.device_id);
        // The status is reset before each call, so a success read back shows that get_aw_type set
        // no failure for this row.
        vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
        EXPECT_EQ(r.family, get_aw_type(adapter));
        VEXO_status_t code;
        char text[VEXO_LAST_STATUS_SIZE];
        vexo_get_last_status(&code, text);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, code);
    }
    // Ids that do not read as hex numbers give 1 and set FAILED_GET_AWTYPE with its text.
    for (const char *bad : {"22G", "-5", ""}) {
        SCOPED_TRACE(bad);
        set(iscsi, "PCI", "DeviceID", bad);
        EXPECT_EQ(1, get_aw_type(adapter));
        EXPECT_EQ(VEXO_STATUS_FAILED_GET_AWTYPE, last_status().code);
        EXPECT_EQ("Failed to get the controller type.", last_status().text);
    }
    // An adapter with no function, and a null node, give 1 as well.
    EXPECT_EQ(1, get_aw_type(other)) << "no function";
    EXPECT_EQ(1, get_aw_type(nullptr));
}

TEST_F(NodeHelpers, NicFunctionDecidesWithoutAnIscsiFunction)
{
    // solo's only function is a NIC function, so its DeviceID 0x0720 decides the family, 5. Its
    // SubsysDeviceID 0xE82B passes the OEM check.
    node *solo = build(adapter_type, &ROOT);
    node *f = build(nic_type, solo);
    set(f, "PCI", "DeviceID", "0x0720");
    set(f, "PCI", "SubsysDeviceID", "0xE82B");
    EXPECT_EQ(5, get_aw_type(solo));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, VEXO_DetermineIfDellSystem(solo));
}

TEST_F(NodeHelpers, OemSystemBySubsystemDeviceId)
{
    // The OEM check looks the first function's SubsysDeviceID up in the subsystem-id table. A
    // DeviceID that does not read as hex, or a subsystem id with trailing characters, fails even
    // when the rest would match.
    struct Row {
        const char *device_id;
        const char *subsys;
        VEXO_status_t result;
    } rows[] = {
        {"0x0712", "0xE82B", VEXO_STATUS_SUCCESS}, {"0x0712", "E820", VEXO_STATUS_SUCCESS},
        {"0x0712", "E839", VEXO_STATUS_SUCCESS},   {"0x0712", "0xE830", VEXO_STATUS_FAILURE},
        {"0x0712", "0", VEXO_STATUS_FAILURE},      // the table's terminator is no id
        {"0x1234", "0x1F7E", VEXO_STATUS_SUCCESS}, // an unknown family is still looked up
        {"22G", "0xE82B", VEXO_STATUS_FAILURE},    {"0x0712", "E82Bx", VEXO_STATUS_FAILURE},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.device_id << " " << r.subsys);
        set(iscsi, "PCI", "DeviceID", r.device_id);
        set(iscsi, "PCI", "SubsysDeviceID", r.subsys);
        EXPECT_EQ(r.result, VEXO_DetermineIfDellSystem(adapter));
    }
    // A null adapter fails the check.
    EXPECT_EQ(VEXO_STATUS_FAILURE, VEXO_DetermineIfDellSystem(nullptr));
    // The table's last slot holds 0, its terminator, so a subsystem id of "0" is not found.
    EXPECT_EQ(0, DellSupportedPciSubSysDevIdTable[DELL_SUBSYS_ID_COUNT - 1]);
}

TEST_F(NodeHelpers, InitiatorNameAndSelectedGroups)
{
    // The name is set directly on lhba1's InitiatoriSCSIName group, so the path is null.
    node *name_group = internal_get_node(lhba1, "InitiatoriSCSIName", VEXO_NODE_GROUP);
    set(name_group, nullptr, "InitiatoriSCSIName", "iqn.2024-01.test:host");
    // Starting from the iSCSI function's PCI group, index 1 selects lhba1 and copies its name out.
    // Index 5 matches no logical HBA and fails, as does a null start.
    node *child = internal_get_node(iscsi, "PCI", VEXO_NODE_GROUP);
    char name[VEXO_VALUE_SIZE] = "";
    EXPECT_EQ(VEXO_STATUS_SUCCESS, get_initiator_name(child, name, 1));
    EXPECT_STREQ("iqn.2024-01.test:host", name);
    EXPECT_EQ(VEXO_STATUS_FAILURE, get_initiator_name(child, name, 5));
    EXPECT_EQ(VEXO_STATUS_FAILURE, get_initiator_name(nullptr, name, 1));

    // get_selected_group_node finds the child of the named type with the given instance number. An
    // absent number, an empty one, or a 300-character type name finds nothing.
    EXPECT_EQ(lhba1, get_selected_group_node(iscsi, "LogicalHBA", "1"));
    EXPECT_EQ(nullptr, get_selected_group_node(iscsi, "LogicalHBA", "9"));
    EXPECT_EQ(nullptr, get_selected_group_node(iscsi, "LogicalHBA", ""));
    std::string long_name(300, 'x');
    EXPECT_EQ(nullptr, get_selected_group_node(iscsi, long_name.c_str(), "1"));
}

TEST_F(NodeHelpers, PurgeDeletesConnectionsFirstAndStopsAtALinkedInstance)
{
    node *sessions[3];
    for (node *&s : sessions) {
        // Three sessions are built under lhba0, each with a handle and one connection whose handle
        // has port 0.
        s = build(session_type, lhba0);
        attach_handle(s, kIscsiCallback);
        attach_handle(build(conn_type, s), 0);
    }
    // Something still refers to the second session.
    node *link = create_link(lhba1, "Pin", sessions[1], nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, link);
    // The purge stops with IN_USE at the linked session. sessions[0] and its connection are gone,
    // while sessions[1] and sessions[2] remain.
    EXPECT_EQ(VEXO_STATUS_IN_USE, purge_nodes_within(lhba0, "Session"));
    node *first = get_first_instance(lhba0, "Session");
    ASSERT_EQ(sessions[1], first) << "the linked instance and those after it stay";
    EXPECT_NE(nullptr, first->u.grp->handle) << "and keep their handles";

    // Once the link is deleted, the purge removes the rest, and purging an empty group still
    // succeeds.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, delete_node(link));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, purge_nodes_within(lhba0, "Session"));
    EXPECT_EQ(nullptr, get_first_instance(lhba0, "Session"));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, purge_nodes_within(lhba0, "Session")) << "nothing left to purge";
}

TEST_F(NodeHelpers, PersistenceRecordOfAGroup)
{
    // Zero-initialised, so every entry but params[0] is an empty string.
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
    std::strcpy(params[0], "10.0.0.1");
    // A property node cannot be made persistent.
    EXPECT_EQ(VEXO_STATUS_FAILURE, backend_make_persistent(prop(adapter, "Value"), adapter, nullptr, params));
    // This is the priority the next record receives, read from the global before the call.
    uint32_t next = persistency_priority;
    // The group's record takes that priority, the context node and a copy of params.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, backend_make_persistent(lhba0, iscsi, nullptr, params));
    EXPECT_EQ(next, lhba0->u.grp->persistency_info.priority);
    EXPECT_EQ(iscsi, lhba0->u.grp->persistency_info.context);
    EXPECT_STREQ("10.0.0.1", lhba0->u.grp->persistency_info.params[0]);
    // A second call with another context and no params keeps the first priority and params.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, backend_make_persistent(lhba0, adapter, nullptr, nullptr));
    EXPECT_EQ(next, lhba0->u.grp->persistency_info.priority) << "a priority is given once";
    EXPECT_STREQ("10.0.0.1", lhba0->u.grp->persistency_info.params[0]);
}

TEST_F(NodeHelpers, FunctionLocationFromTheControllerAttributes)
{
    char bus[VEXO_VALUE_SIZE], dev[VEXO_VALUE_SIZE], fn[VEXO_VALUE_SIZE], prt[VEXO_VALUE_SIZE];
    // get_lhba_count fills the bus, device, function and port strings from the iSCSI function's
    // controller attributes, as the fixture answers them, and returns 4.
    EXPECT_EQ(4, get_lhba_count(iscsi, bus, dev, fn, prt));
    EXPECT_STREQ("4", bus);
    EXPECT_STREQ("0", dev);
    EXPECT_STREQ("2", fn);
    EXPECT_STREQ("1", prt);
    // With the driver transport planned with 32, the same call returns 1.
    plan_transport("driver", 32);
    EXPECT_EQ(1, get_lhba_count(iscsi, bus, dev, fn, prt));
}

} // namespace node_helpers_test
} // namespace
