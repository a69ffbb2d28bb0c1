// The client layer's iSCSI readers over a started back end: an initiator
// with a logged-in session built by the object model, its targets, portals
// and send-target portals.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_iscsi_readers.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mal_fixture.h"

namespace {
namespace mal_iscsi_readers_test {

// Each test starts from the machine that already has a logged-in session; lhba_ and logical_ name
// the same logical HBA, once as a tag and once as a node.
class MalIscsiReaders : public maltest::InitiatorTest {
protected:
    MalIscsiReaders() : InitiatorTest(maltest::iscsi_session_machine()) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InitiatorTest::SetUp());
        // Read once after the base set-up, because logged_in passes it to setup_session.
        port_ = get_port_number(function_);
    }
    // What a login leaves: the target, its portal, the session and its
    // connection.
    node *logged_in()
    {
        // Builds the nodes in the object model directly, with no login command: a target, an IPv6
        // portal 2001:db8::1:3260 with group tag 1, a session and its connection. It returns null
        // at the first step that fails, so the tests' ASSERT_NE catches any broken set-up.
        node *t = setup_target(logical_, "iqn.2001-04.com.example:t", nullptr, nullptr, nullptr, 0);
        if (!t || !setup_portal(t, "2001:db8::1", "3260", "1", nullptr, nullptr, nullptr))
            return nullptr;
        node *s = setup_session(t, port_, 7, 0, nullptr, nullptr, nullptr, nullptr, "1");
        if (!s || !setup_connection(s, 70, nullptr, nullptr, nullptr, nullptr))
            return nullptr;
        return s;
    }
    node *send_target_portal(const char *ip)
    {
        // Each step runs only if the one before it gave a node, so a missing Discovery group or a
        // failed init returns null to the caller.
        node *discovery = internal_get_node(logical_, "Discovery", VEXO_NODE_GROUP);
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
        // Empty parameters leave the port to the initializer; the array test expects 3260 in every
        // portal.
        node *p = discovery ? initialize_SendTargetPortal(discovery, nullptr, nullptr, params) : nullptr;
        node *ipn = p ? internal_get_node(p, "IPAddress", VEXO_NODE_PROPERTY) : nullptr;
        if (ipn)
            SET_CACHE_PROP_VAL(ipn, "%s", ip);
        return p;
    }

    int port_ = 0;
};

TEST_F(MalIscsiReaders, SessionRecordIsFilledAfterALogin)
{
    node *s = logged_in();
    ASSERT_NE(nullptr, s);
    std::unique_ptr<MAL_SessionProperties> rec(new MAL_SessionProperties());
    // The values below come from the simulated machine's session, not from the nodes built here.
    ASSERT_EQ(RM_STATUS_OK, MAL_GetSessionProperties(s->node_tag, rec.get()));
    EXPECT_STREQ("iqn.1998-01.com.example:host", rec->SessionInitiatorName);
    EXPECT_EQ(12, rec->SessionTSIH);
    EXPECT_EQ(0x00023d000005ull, rec->ISID);
    EXPECT_EQ(5u, rec->ISIDQualifier);
    EXPECT_NE(2, rec->Persistent) << "read as a boolean";
    EXPECT_STREQ("False", rec->iSCSIBoot);
    EXPECT_EQ(40, rec->CmdPdus);
    EXPECT_EQ(41, rec->RspPdus);
    EXPECT_EQ(4096, rec->TxDataOctetsHigh);
    EXPECT_EQ(8192, rec->RxDataOctetsHigh);
    EXPECT_EQ(1, rec->DigestErrors);
    EXPECT_EQ(2, rec->CxnTimeoutErrors);
    EXPECT_STREQ("2", rec->SessionDirection);
    EXPECT_STREQ("disk-a", rec->SessionTargetAlias);

    const MAL_ConnectionProperties &c = rec->Connection;
    EXPECT_EQ(1, c.iSCSIConnectionID);
    EXPECT_EQ(3260, c.DestinationPortNumber);
    EXPECT_EQ(50000, c.SourcePortNumber);
    EXPECT_EQ(1, c.AddressFlags & 1);
    // The IPv6 text is written in full, with eight lowercase four-digit groups and no shortening;
    // the raw bytes are checked at both ends.
    EXPECT_STREQ("2001:0db8:0000:0000:0000:0000:0000:0001", c.DestinationIPAddress.ipv6_text);
    EXPECT_EQ(0x20, c.DestinationIPAddress.ipv6[0]);
    EXPECT_EQ(0x01, c.DestinationIPAddress.ipv6[15]);
    EXPECT_STREQ("fe80:0000:0000:0000:0000:0000:0000:0005", c.SourceIPAddress.ipv6_text);
}

TEST_F(MalIscsiReaders, TargetAndPortalRecords)
{
    node *s = logged_in();
    ASSERT_NE(nullptr, s);
    node *t = s->parent;
    ASSERT_NE(nullptr, setup_portal(t, "10.0.0.2", "3261", "2", nullptr, nullptr, nullptr));
    std::unique_ptr<MAL_TargetProperties> rec(new MAL_TargetProperties());
    ASSERT_EQ(RM_STATUS_OK, MAL_GetTargetProperties(t->node_tag, rec.get()));
    EXPECT_STREQ("iqn.2001-04.com.example:t", rec->TargetISCSIName);
    EXPECT_EQ(1, rec->Portals[0].AddressFlags & 1);
    EXPECT_STREQ("2001:0db8:0000:0000:0000:0000:0000:0001", rec->Portals[0].TargetIPAddress.ipv6_text);
    EXPECT_EQ(3260, rec->Portals[0].TargetPortNumber);
    EXPECT_EQ(0, rec->Portals[1].AddressFlags & 1);
    const uint8_t v4[4] = {10, 0, 0, 2};
    EXPECT_EQ(0, std::memcmp(v4, rec->Portals[1].TargetIPAddress.ipv4, 4));
    EXPECT_EQ(3261, rec->Portals[1].TargetPortNumber);
    EXPECT_EQ(2, rec->Portals[1].PortalGroupTag);
    // The record is value-initialized, so a slot with no portal stays zero.
    EXPECT_EQ(0, rec->Portals[2].TargetPortNumber) << "no third portal";
}

TEST_F(MalIscsiReaders, InitiatorAndStatisticsRecords)
{
    // The initiator's saved login options.
    hlvdtest::write_file(host_.path("/etc/config/TAQ/vexo/intr_logopts.txt"),
                         "Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,No,Yes,CRC32C,None,None,,,,,,,\n");
    std::unique_ptr<MAL_iSCSILogicalProperties> logical(new MAL_iSCSILogicalProperties());
    ASSERT_EQ(RM_STATUS_OK, MAL_GetiSCSILogicalProperties(lhba_, logical.get()));
    EXPECT_STREQ("iqn.1998-01.com.example:host", logical->InitiatoriSCSIName);
    EXPECT_STREQ("host-a", logical->InitiatorAlias);
    EXPECT_STREQ("No", logical->InitiatorLoginOptions.InitialR2T);
    EXPECT_STREQ("Yes", logical->InitiatorLoginOptions.ImmediateData);
    EXPECT_STREQ("CRC32C", logical->InitiatorLoginOptions.HeaderDigest);
    EXPECT_STREQ("None", logical->Authentication.AuthenticationMethod);
    EXPECT_NE(0, logical->DefaultLoginOptions.MaxBurstLength);

    MAL_iSCSIStatistics stats;
    std::memset(&stats, 0, sizeof stats);
    ASSERT_EQ(RM_STATUS_OK, MAL_GetiSCSIStatistics(lhba_, &stats));
    EXPECT_EQ(1, stats.SessionCount);
    EXPECT_EQ(3, stats.LoginFailures);
    EXPECT_STREQ("DigestErrors", stats.LastSessionFailureType);
    EXPECT_STREQ("LoginAuthorizationFailure", stats.LastFailureType);
    EXPECT_STREQ("10.0.0.7", stats.LastTgtFailureAddr);
    EXPECT_STREQ("iqn.2001-04.com.example:t", stats.LastTgtFailureName);
}

TEST_F(MalIscsiReaders, SendTargetPortalsStayWithinTheCallersArray)
{
    for (int i = 0; i < SENDTARGETPORTAL_MAX_INSTANCES; ++i)
        ASSERT_NE(nullptr, send_target_portal(("10.1.0." + std::to_string(i)).c_str())) << i;
    struct Case {
        int capacity;
        RM_STATUS result;
        int count;
    };
    // A capacity of 63 fails as too small with count 63, a capacity of 100 succeeds with 100
    // records, and 200 returns every portal that was made, which is 128.
    const Case cases[] = {{63, RM_STATUS_ERROR_ARRAY_TOO_SMALL, 63}, {100, RM_STATUS_OK, 100}, {200, RM_STATUS_OK, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        // One record past the capacity shows any write beyond it.
        std::vector<MAL_SendTargetPortalProperties> recs(static_cast<size_t>(c.capacity) + 1);
        std::memset(recs.data(), 0, recs.size() * sizeof recs[0]);
        // Sentinel in the extra record; it must still be -7 after the call.
        recs.back().PortNumber = -7;
        int count = c.capacity;
        EXPECT_EQ(c.result, MAL_GetSendTargetPortals(lhba_, &count, recs.data()));
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(-7, recs.back().PortNumber);
        if (c.result != RM_STATUS_OK)
            continue;
        // The last record returned holds address 10.1.0.(count-1), so records come back in the
        // order they were made, cut off at count.
        EXPECT_EQ(3260, recs[count - 1].PortNumber);
        const uint8_t last[4] = {10, 1, 0, static_cast<uint8_t>(count - 1)};
        EXPECT_EQ(0, std::memcmp(last, recs[count - 1].IpAddress.ipv4, 4));
    }
}

TEST(MalIpv6Text, FullLowerCaseGroups)
{
    const struct {
        uint8_t bytes[16];
        const char *text;
    } cases[] = {
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:0db8:0000:0000:0000:0000:0000:0001"},
        {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0xff, 0xff}, "fe80:0000:0000:0000:abcd:0000:0000:ffff"},
    };
    for (const auto &c : cases) {
        char text[MAL_IPV6_STRING_SIZE];
        // Filled with 'x' so that a missing terminator makes EXPECT_STREQ fail.
        std::memset(text, 'x', sizeof text);
        Ipv6AddressToString(c.bytes, text);
        EXPECT_STREQ(c.text, text);
    }
}

} // namespace mal_iscsi_readers_test
} // namespace
