// Property writes on the adapter, NIC-function and iSCSI-function groups go
// through VEXO_set_property_val and are checked against the access flag,
// datatype, limits and allowed values of the tables before any handler.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/nodes/nodes_adapter.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_iscsi.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_nic.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "node_table_check.h"

namespace {
namespace property_writes_test {

using namespace nodestest;

// One write through the property API and the status the table check is expected to give it.
struct WriteCase {
    const char *group; // path below Arcwright0, "" for the adapter group
    const char *property;
    const char *value;
    // The number is compared as it stands; any value other than 0 means the write is refused
    // before its handler.
    int status; // 0: accepted and handed to the handler
};

// Cases run in table order on one tree, so an accepted write stays in place for later rows.
// Several properties sit as neighbours across a limit: FFVName with 3 and 4 characters, ProfileId
// 0 and 33, TxRate 0 and 10000, and VolatileMACAddress with 16, 18 and the accepted 17 characters
// of "00:11:22:33:44:55".
const WriteCase kWrites[] = {
    {"", "AdvancedMode", "disabled", 0},
    {"", "FleetView", "Enabled", 10},
    {"", "SerialNumber", "ABC", 10},
    {"", "FFVName", "abc", 8},
    {"", "FFVName", "abcd", 0},
    {"ProfileManagement/ConfiguredProfile", "ProfileId", "0", 0},
    {"ProfileManagement/ConfiguredProfile", "ProfileId", "33", 7},
    {"ProfileManagement/ActiveProfile", "ProfileId", "1", 10},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "VolatileMACAddress", "00:11:22:33:44:5", 8},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "VolatileMACAddress", "00:11:22:33:44:555", 8},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "VolatileMACAddress", "00:11:22:33:44:55", 0},
    {"NICPhysicalHBA0/NetworkBootConfiguration", "NetworkBootState", "Enabled", 10},
    {"NICPhysicalHBA0", "MACAddress", "00:11:22:33:44:5", 8},
    {"NICPhysicalHBA0", "PermanentMACAddress", "00:11:22:33:44:55", 0},
    {"NICPhysicalHBA0", "SRIOVState", "ENABLED", 0},
    {"NICPhysicalHBA0", "VEPAState", "On", 6},
    {"NICPhysicalHBA0", "MTUSize", "1500", 10},
    {"NICPhysicalHBA0/vNIC", "vNICEnabled", "True", 10},
    {"NICPhysicalHBA0/NICLogicalHBA0", "TxRate", "0", 7},
    {"NICPhysicalHBA0/NICLogicalHBA0", "TxRate", "10000", 0},
    {"NICPhysicalHBA0/NICLogicalHBA0", "VLANID", "4095", 7},
    {"NICPhysicalHBA0/NICLogicalHBA0", "LinkStatus", "Down", 10},
    {"iSCSIPhysicalHBA0", "iSCSIBIOSEnable", "yes", 0},
    {"iSCSIPhysicalHBA0", "MPIOEnabled", "maybe", 6},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration", "DefaultGateway", "10.0.0", 6},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration", "DefaultGateway", "10.0.0.1", 0},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration", "InitiatorIPAddress", "10.0.0.2", 10},
    {"iSCSIPhysicalHBA0/Network/TCPIPConfiguration/IPv6Configuration", "DefaultIPv6Gateway", "", 8},
    {"iSCSIPhysicalHBA0/Network/NICConfiguration", "MACAddress", "00:11:22:33:44:55", 10},
    {"iSCSIPhysicalHBA0/Network/NICConfiguration", "PermanentMACAddress", "00:11:22:33:44:55", 0},
    {"iSCSIPhysicalHBA0/iSNS", "iSNSEnabled", "NO", 0},
    {"iSCSIPhysicalHBA0/iSNS", "iSNSEnabled", "Off", 6},
};

// Builds the groups the paths in kWrites start from: the adapter, NICPhysicalHBA0 with
// NICLogicalHBA0 under it, and iSCSIPhysicalHBA0; the deeper groups are reached with fixed_group.
class PropertyWrites : public NodeTreeTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, before any group is built on top of it.
        NodeTreeTest::SetUp();
        adapter_ = initialize_Arcwright(get_node(0), nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, adapter_);
        // The NIC function is built before its logical function, which needs it as parent.
        node *nic = initialize_NICPhysicalHBA(adapter_, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, nic);
        ASSERT_NE(nullptr, initialize_NICLogicalHBA(nic, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, initialize_iSCSIPhysicalHBA(adapter_, nullptr, nullptr, nullptr));
    }

    node *adapter_ = nullptr;
};

TEST_F(PropertyWrites, WritesAreCheckedAgainstTheTables)
{
    for (const WriteCase &c : kWrites) {
        SCOPED_TRACE(std::string(c.group) + " " + c.property + " = \"" + c.value + "\"");
        // An empty path means the adapter group itself; otherwise the group is looked up below the
        // adapter.
        expect_write_checked(c.group[0] ? fixed_group(adapter_, c.group) : adapter_, c.property, c.value, c.status);
    }
}

} // namespace property_writes_test
} // namespace
