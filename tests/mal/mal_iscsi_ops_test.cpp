// The client layer's iSCSI operations over a started back end: CHAP
// settings, send-target portals, targets, logins and logouts, the
// initiator's names and login options.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_iscsi_ops.h"
#include "mal/mal_iscsi_readers.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mal_fixture.h"
#include "sim/command_log.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace mal_iscsi_ops_test {

using nlohmann::json;

// Target names used by the tests: kOpen is logged into with no authentication set, while kChap
// gets CHAP settings that the simulated target refuses at login.
const char kOpen[] = "iqn.2001-04.com.example:open";
const char kChap[] = "iqn.2001-04.com.example:chap";
const char kSavedPortals[] = "/etc/config/TAQ/vexo/savestp.txt";

// Every test starts from the machine with iSCSI targets; lhba_ is the logical HBA under which
// targets, portals, login options and authentication groups are read and written.
class MalIscsiOps : public maltest::InitiatorTest {
protected:
    MalIscsiOps() : InitiatorTest(maltest::iscsi_targets_machine()) {}

    // Joins the group's six authentication values with commas in a fixed order, so one string
    // compare checks every field; for example, One-Way CHAP with target name tname, secret
    // abcdefghijkl and no initiator values reads "One-Way CHAP,,,tname,abcdefghijkl,Required".
    std::string chap(node_tag_t auth)
    {
        std::string s;
        for (const char *n : {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName",
                              "TargetSecret", "CHAPParam"})
            s += (s.empty() ? "" : ",") + value(auth, n);
        return s;
    }
    // Zeroes the record first, so any field not named here stays empty; snprintf cuts each string
    // to its field and always ends it, so a long value never runs into the next field.
    static MAL_AuthenticationProperties auth(const char *method, const char *iname, const char *isecret,
                                             const char *tname, const char *tsecret)
    {
        MAL_AuthenticationProperties a;
        std::memset(&a, 0, sizeof a);
        std::snprintf(a.AuthenticationMethod, sizeof a.AuthenticationMethod, "%s", method);
        std::snprintf(a.InitiatorCHAPName, sizeof a.InitiatorCHAPName, "%s", iname);
        std::snprintf(a.InitiatorSecret, sizeof a.InitiatorSecret, "%s", isecret);
        std::snprintf(a.TargetCHAPName, sizeof a.TargetCHAPName, "%s", tname);
        std::snprintf(a.TargetSecret, sizeof a.TargetSecret, "%s", tsecret);
        return a;
    }
    // The zeroed record leaves AddressFlags at 0, so the four address bytes are taken as IPv4
    // 10.0.0.last_octet; the add-target test sets AddressFlags to 1 to ask for IPv6 instead.
    static MAL_TargetEntry target_entry(const char *name, uint8_t last_octet, int32_t port)
    {
        MAL_TargetEntry e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.TargetName, sizeof e.TargetName, "%s", name);
        const uint8_t ip[4] = {10, 0, 0, last_octet};
        std::memcpy(e.IPAddress, ip, 4);
        e.PortNumber = port;
        return e;
    }
    // Zeroed login parameters with -1 in the port and the ISID qualifier, the values the login
    // tests pass when neither is set; the address bytes stay zero.
    static MAL_TargetLoginParams any_portal()
    {
        MAL_TargetLoginParams p;
        std::memset(&p, 0, sizeof p);
        p.PortNumber = -1;
        p.ISIDQualifier = -1;
        return p;
    }
    // A negative kind lists the owner's targets, any other kind lists the owner's subgroup of that
    // kind. count goes in as the capacity of tags and comes back as the number written. A failed
    // call gives an empty list, so a test cannot tell a failure from an owner with no members.
    std::vector<uint32_t> members(node_tag_t owner, int kind)
    {
        uint32_t tags[MAL_MAX_TAGS];
        int count = MAL_MAX_TAGS;
        RM_STATUS r = kind < 0 ? MAL_EnumerateTargets(owner, &count, tags)
                               : MAL_EnumerateTargetSubGroup(owner, kind, &count, tags);
        if (r != RM_STATUS_OK)
            return {};
        return std::vector<uint32_t>(tags, tags + count);
    }
    node_tag_t add_target(const char *name)
    {
        MAL_TargetEntry e = target_entry(name, 1, 3260);
        EXPECT_EQ(0, MAL_AddTarget(lhba_, &e)) << name;
        return static_cast<node_tag_t>(e.Tag);
    }
    // Edits the simulated adapter's stored state rather than going through the client layer: it
    // loads adapter 0, lets the caller change the first function's initiator JSON, and saves it
    // again. The logout test uses this to set and clear a session's flags between calls.
    void change_initiator(void (*edit)(json &))
    {
        hlvdsim::Machine m;
        ASSERT_TRUE(hlvdsim::load_adapter(host_.root(), 0, m, nullptr));
        edit(m.doc["adapters"][0]["functions"][0]["initiator"]);
        ASSERT_TRUE(hlvdsim::save_adapter(host_.root(), 0, m, nullptr));
    }
};

// Target secrets of 11 and 17 characters, a 5-character initiator secret under mutual CHAP, and an
// unknown method must each be refused before any firmware command. A 12-character target secret
// under one-way CHAP is the only case accepted.
TEST_F(MalIscsiOps, ChapMethodAndSecretLengthsAreCheckedBeforeAnythingIsSent)
{
    node_tag_t a = group_at(lhba_, "InitiatorLoginOptions/Authentication");
    ASSERT_NE(VEXO_NO_TAG, a);
    // Taken before the loop, so the last check proves that the accepted case really changed the
    // group.
    const std::string blank = chap(a);
    const struct {
        MAL_AuthenticationProperties rec;
        RM_STATUS result;
        const char *after; // null: unchanged
    } cases[] = {
        {auth("One-Way CHAP", "", "", "tname", "abcdefghijk"), RM_STATUS_ERROR_INVALID_VALUE, nullptr},
        {auth("One-Way CHAP", "", "", "tname", "abcdefghijklmnopq"), RM_STATUS_ERROR_INVALID_VALUE, nullptr},
        {auth("Mutual CHAP", "i", "short", "t", "tsecret12345"), RM_STATUS_ERROR_INVALID_VALUE, nullptr},
        {auth("Kerberos", "", "", "t", "tsecret12345"), RM_STATUS_ERROR_INVALID_VALUE, nullptr},
        // No CHAP level is given: the adapter is told to require it.
        {auth("One-Way CHAP", "", "", "tname", "abcdefghijkl"), RM_STATUS_OK,
         "One-Way CHAP,,,tname,abcdefghijkl,Required"},
    };
    for (const auto &c : cases) {
        // Clears the command log, so commands() counts only what this case sends.
        hlvdsim::log_clear(host_.root());
        std::string before = chap(a);
        EXPECT_EQ(c.result, MAL_ConfigureCHAP(a, &c.rec)) << c.rec.TargetSecret;
        EXPECT_EQ(c.after ? std::string(c.after) : before, chap(a)) << c.rec.TargetSecret;
        // Only refused cases must send nothing; the accepted case may reach the firmware.
        if (!c.after) {
            EXPECT_EQ(0u, commands().size()) << c.rec.TargetSecret;
        }
    }
    // The group must differ from its first state, proving the accepted case changed it.
    EXPECT_NE(blank, chap(a));
}

TEST_F(MalIscsiOps, MutualChapKeepsTheGroupsInitiatorSecretWhenNoneIsGiven)
{
    node_tag_t a = group_at(lhba_, "InitiatorLoginOptions/Authentication");
    ASSERT_NE(VEXO_NO_TAG, a);
    // The first call sets every field, so the second call has values to keep.
    MAL_AuthenticationProperties first = auth("Mutual CHAP", "iname", "isecret12345", "tname", "tsecret12345");
    ASSERT_EQ(RM_STATUS_OK, MAL_ConfigureCHAP(a, &first));
    // The second call names only the method and a new target secret. The group keeps the initiator
    // name and secret and the target name tname from the first call, and the CHAP level is set to
    // Required.
    MAL_AuthenticationProperties second = auth("Mutual CHAP", "", "", "", "tsecret67890");
    EXPECT_EQ(RM_STATUS_OK, MAL_ConfigureCHAP(a, &second));
    EXPECT_EQ("Mutual CHAP,iname,isecret12345,tname,tsecret67890,Required", chap(a));
}

TEST_F(MalIscsiOps, TargetAuthOptionsConfigureAndDeleteChap)
{
    node_tag_t t = add_target(kChap);
    node_tag_t a = group_at(t, "TargetLoginOptions/Authentication");
    ASSERT_NE(VEXO_NO_TAG, a);
    MAL_AuthenticationProperties none = auth("", "", "", "", "");
    // An empty method is refused outright.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_SetTargetAuthOptions(t, &none));
    MAL_AuthenticationProperties one_way = auth("One-Way CHAP", "", "", "tname", "tsecret12345");
    ASSERT_EQ(RM_STATUS_OK, MAL_SetTargetAuthOptions(t, &one_way));
    EXPECT_EQ("One-Way CHAP", value(a, "AuthenticationMethod"));
    // Lowercase "none" is accepted; the group stores it as "None" and clears the target secret.
    std::snprintf(none.AuthenticationMethod, sizeof none.AuthenticationMethod, "none");
    EXPECT_EQ(RM_STATUS_OK, MAL_SetTargetAuthOptions(t, &none));
    EXPECT_EQ("None", value(a, "AuthenticationMethod"));
    EXPECT_EQ("", value(a, "TargetSecret"));
}

TEST_F(MalIscsiOps, AddTargetChecksItsRequestAndReportsAnExistingTarget)
{
    // No name, no port, an IPv4 address that is not new, and the IPv6
    // address meant but all zero.
    MAL_TargetEntry zero = target_entry(kOpen, 1, 3260);
    // Same name and port, but the IPv4 address is all zeros.
    std::memset(zero.IPAddress, 0, 4);
    MAL_TargetEntry v6 = target_entry(kOpen, 1, 3260);
    v6.AddressFlags = 1;
    // Each record is copied into rec, so setting Tag to 77 below marks only that copy; each
    // refusal must write 0 back into it and send no command.
    for (MAL_TargetEntry rec : {target_entry("", 1, 3260), target_entry(kOpen, 1, 0), zero, v6}) {
        hlvdsim::log_clear(host_.root());
        rec.Tag = 77;
        EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_AddTarget(lhba_, &rec)) << rec.TargetName;
        EXPECT_EQ(0u, rec.Tag);
        EXPECT_EQ(0u, commands().size());
    }
    // No refused record created a target.
    EXPECT_TRUE(members(lhba_, -1).empty());

    MAL_TargetEntry e = target_entry(kOpen, 1, 3260);
    ASSERT_EQ(0, MAL_AddTarget(lhba_, &e));
    EXPECT_GT(e.Tag, 0u);
    // The new target is the only one under lhba_, and its tag matches the one written back.
    EXPECT_EQ(std::vector<uint32_t>{e.Tag}, members(lhba_, -1));
    EXPECT_EQ(kOpen, value(static_cast<node_tag_t>(e.Tag), "TargetISCSIName"));

    // Saved already with this portal: nothing is created, nothing refused.
    MAL_TargetEntry same = target_entry(kOpen, 1, 3260);
    EXPECT_EQ(0, MAL_AddTarget(lhba_, &same));
    EXPECT_EQ(0u, same.Tag);
    MAL_TargetEntry other_portal = target_entry(kOpen, 2, 3260);
    EXPECT_EQ(RM_STATUS_ERROR_DUPLICATE_ENTRY, MAL_AddTarget(lhba_, &other_portal));
    EXPECT_EQ(0u, other_portal.Tag);
    EXPECT_EQ(1u, members(lhba_, -1).size());

    EXPECT_EQ(0, MAL_DelTarget(lhba_, static_cast<node_tag_t>(e.Tag)));
    EXPECT_TRUE(members(lhba_, -1).empty());
    // Deleting the same tag a second time is refused, because the target no longer exists.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_DelTarget(lhba_, static_cast<node_tag_t>(e.Tag)));
}

TEST_F(MalIscsiOps, SendTargetPortalNeedsANewAddressAndAPort)
{
    MAL_PortalEntry p;
    std::memset(&p, 0, sizeof p);
    const uint8_t ip[4] = {10, 0, 0, 9};
    std::memcpy(p.IPAddress, ip, 4);
    // A valid address with port -1 must be refused without a command.
    p.PortNumber = -1;
    hlvdsim::log_clear(host_.root());
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_AddSendTargetPortal(lhba_, &p));
    MAL_PortalEntry zero = p;
    zero.PortNumber = 3260;
    // A port of 3260 with every address byte set to 0xFF is refused as well; the check below
    // proves neither refusal sent anything.
    std::memset(zero.IPAddress, 0xFF, 4);
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_AddSendTargetPortal(lhba_, &zero));
    EXPECT_EQ(0u, commands().size());

    p.PortNumber = 3260;
    ASSERT_EQ(RM_STATUS_OK, MAL_AddSendTargetPortal(lhba_, &p));
    uint32_t tags[MAL_MAX_TAGS];
    int count = MAL_MAX_TAGS;
    ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateSendTargetPortals(lhba_, &count, tags));
    ASSERT_EQ(1, count);
    // Kept so the file can be restored once the portal has been deleted from the tree.
    const std::string saved = hlvdtest::read_file(host_.path(kSavedPortals));
    ASSERT_NE(std::string::npos, saved.find(",10.0.0.9,3260,")) << saved;
    // A portal of the tree is told, not refused: nothing more is added.
    EXPECT_EQ(RM_STATUS_OK, MAL_AddSendTargetPortal(lhba_, &p));
    count = MAL_MAX_TAGS;
    ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateSendTargetPortals(lhba_, &count, tags));
    ASSERT_EQ(1, count);
    // A port the parameter check refuses is the action's failure.
    MAL_PortalEntry low = p;
    low.PortNumber = 80;
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_AddSendTargetPortal(lhba_, &low));

    // tags[0] still holds the portal's tag from the last enumeration.
    EXPECT_EQ(RM_STATUS_OK, MAL_DelSendTargetPortal(lhba_, static_cast<node_tag_t>(tags[0])));
    count = MAL_MAX_TAGS;
    ASSERT_EQ(RM_STATUS_OK, MAL_EnumerateSendTargetPortals(lhba_, &count, tags));
    EXPECT_EQ(0, count);

    // Saved but no longer in the tree: the library refuses the duplicate.
    hlvdtest::write_file(host_.path(kSavedPortals), saved);
    // With the file restored, the portal is recorded again but is not in the tree, and this time
    // the add fails as a duplicate.
    EXPECT_EQ(RM_STATUS_ERROR_DUPLICATE_ENTRY, MAL_AddSendTargetPortal(lhba_, &p));
}

TEST_F(MalIscsiOps, LoginLeavesAnUnsetAddressToTheLibraryAndMapsAWrongSecret)
{
    node_tag_t open = add_target(kOpen);
    MAL_TargetLoginParams p = any_portal();
    MAL_TargetEntry entry = target_entry(kOpen, 1, 3260);
    ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogin(open, &p, &entry));
    EXPECT_EQ(1u, members(open, MAL_TARGET_SESSION).size());

    node_tag_t chap = add_target(kChap);
    // Target name "ini" and a 12-character secret pass the client's checks, so the failure comes
    // from the login itself.
    MAL_AuthenticationProperties wrong = auth("One-Way CHAP", "", "", "ini", "wrongsecret12");
    ASSERT_EQ(RM_STATUS_OK, MAL_SetTargetAuthOptions(chap, &wrong));
    // The refused login is reported as an authentication error and leaves no session under the
    // target.
    EXPECT_EQ(RM_STATUS_ERROR_LOGIN_AUTHENTICATION, MAL_TargetLogin(chap, &p, &entry));
    EXPECT_TRUE(members(chap, MAL_TARGET_SESSION).empty());
}

TEST_F(MalIscsiOps, LogoutOfAnOpenBootSessionIsRefused)
{
    node_tag_t t = add_target(kOpen);
    MAL_TargetLoginParams p = any_portal();
    MAL_TargetEntry entry = target_entry(kOpen, 1, 3260);
    ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogin(t, &p, &entry));
    std::vector<uint32_t> sessions = members(t, MAL_TARGET_SESSION);
    ASSERT_EQ(1u, sessions.size());
    // The target's own tag given as the session is refused.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_TargetLogout(t, static_cast<node_tag_t>(t)));
    // With 0x100 set in the first session's flags, logout reports an active boot session, and the
    // session stays.
    change_initiator([](json &ini) { ini["sessions"][0]["flags"] = 0x100; });
    EXPECT_EQ(MAL_STATUS_BOOT_SESSION_ACTIVE, MAL_TargetLogout(t, static_cast<node_tag_t>(sessions[0])));
    EXPECT_EQ(1u, members(t, MAL_TARGET_SESSION).size());
    // Once the flag is cleared, the same logout succeeds and the session is gone.
    change_initiator([](json &ini) { ini["sessions"][0]["flags"] = 0; });
    EXPECT_EQ(RM_STATUS_OK, MAL_TargetLogout(t, static_cast<node_tag_t>(sessions[0])));
    EXPECT_TRUE(members(t, MAL_TARGET_SESSION).empty());
}

TEST_F(MalIscsiOps, EmptyNamesClearTheAliasAndKeepTheName)
{
    node_tag_t names = group_at(lhba_, "InitiatoriSCSIName");
    ASSERT_NE(VEXO_NO_TAG, names);
    const std::string name = value(names, "InitiatoriSCSIName");
    // The value-initialized record holds an empty alias and an empty iSCSI name.
    MAL_iSCSILogicalProperties *rec = new MAL_iSCSILogicalProperties();
    EXPECT_EQ(RM_STATUS_OK, MAL_SetiSCSILogicalProperties(lhba_, rec));
    EXPECT_EQ("", value(names, "InitiatorAlias"));
    EXPECT_EQ(name, value(names, "InitiatoriSCSIName"));
    delete rec;
}

TEST_F(MalIscsiOps, LoginOptionWritesPassOverTheFixedInitialR2T)
{
    node_tag_t options = group_at(lhba_, "InitiatorLoginOptions");
    ASSERT_NE(VEXO_NO_TAG, options);
    MAL_LoginOptions o;
    std::memset(&o, 0, sizeof o);
    // InitialR2T is set here, yet the call still succeeds; the HeaderDigest value is written.
    std::snprintf(o.InitialR2T, sizeof o.InitialR2T, "Yes");
    std::snprintf(o.HeaderDigest, sizeof o.HeaderDigest, "CRC32C");
    EXPECT_EQ(RM_STATUS_OK, MAL_SetiSCSILoginOptions(lhba_, &o));
    EXPECT_EQ("CRC32C", value(options, "HeaderDigest"));
    // A refused write before it is reported.
    std::snprintf(o.DataDigest, sizeof o.DataDigest, "MD5");
    // With DataDigest set to MD5, the library refuses the write, and the call reports a
    // management-library error.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_SetiSCSILoginOptions(lhba_, &o));
}

TEST_F(MalIscsiOps, IsnsStateAndServers)
{
    node_tag_t isns = group_at(iscsi_, "iSNS");
    ASSERT_NE(VEXO_NO_TAG, isns);
    // The state must be 0 or 1; the stored value is compared without regard to case.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_SetiSNSState(iscsi_, 2));
    EXPECT_EQ(RM_STATUS_OK, MAL_SetiSNSState(iscsi_, 1));
    EXPECT_STRCASEEQ("yes", value(isns, "iSNSEnabled").c_str());
    EXPECT_EQ(RM_STATUS_OK, MAL_SetiSNSState(iscsi_, 0));
    EXPECT_STRCASEEQ("no", value(isns, "iSNSEnabled").c_str());

    MAL_iSNSServer s;
    std::memset(&s, 0, sizeof s);
    // A valid port with a zeroed address, then an address with port -1: both are refused without a
    // command.
    s.PortNumber = 3205;
    hlvdsim::log_clear(host_.root());
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_AddiSNSServer(iscsi_, &s)) << "no new address";
    const uint8_t ip[4] = {10, 0, 0, 5};
    std::memcpy(s.IPAddress, ip, 4);
    s.PortNumber = -1;
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_AddiSNSServer(iscsi_, &s)) << "no port";
    EXPECT_EQ(0u, commands().size());

    s.PortNumber = 3205;
    ASSERT_EQ(RM_STATUS_OK, MAL_AddiSNSServer(iscsi_, &s));
    MAL_iSNSProperties props;
    std::memset(&props, 0, sizeof props);
    // count goes in as the capacity of Servers and comes back as the number of servers read.
    int count = MAL_ISNS_SERVERS;
    ASSERT_EQ(RM_STATUS_OK, MAL_GetiSNSProperties(iscsi_, &count, &props));
    ASSERT_EQ(1, count);
    EXPECT_EQ(0, std::memcmp(ip, props.Servers[0].IPAddress, 4));
    EXPECT_EQ(3205, props.Servers[0].PortNumber);

    // The iSNS group's own tag is not a server, so deleting it is refused.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_DeleteiSNSServer(iscsi_, isns));
    EXPECT_EQ(RM_STATUS_OK, MAL_DeleteiSNSServer(iscsi_, static_cast<node_tag_t>(props.Servers[0].Tag)));
    count = MAL_ISNS_SERVERS;
    ASSERT_EQ(RM_STATUS_OK, MAL_GetiSNSProperties(iscsi_, &count, &props));
    EXPECT_EQ(0, count);
}

TEST_F(MalIscsiOps, TargetSettingsAndRescan)
{
    node_tag_t t = add_target(kOpen);
    // This function's driver is reached through callbacks, which take no ETO.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_SetTargetProperties(t, 30));
    // The refused timeout leaves ETO at "N/A".
    EXPECT_EQ("N/A", value(t, "ETO"));
    MAL_TargetLoginParams p = any_portal();
    MAL_TargetEntry entry = target_entry(kOpen, 1, 3260);
    ASSERT_EQ(RM_STATUS_OK, MAL_TargetLogin(t, &p, &entry));
    // The tree spells the action ReScanLUNS.
    EXPECT_EQ(RM_STATUS_OK, MAL_RescanLuns(t));
}

TEST_F(MalIscsiOps, BootTargetDiscoveryThroughDhcpIsSwitched)
{
    node_tag_t discovery = group_at(lhba_, "Discovery");
    ASSERT_NE(VEXO_NO_TAG, discovery);
    // Only 1 enables the setting; 0 and 5 both leave it Disabled.
    for (int flag : {1, 0, 5}) {
        EXPECT_EQ(0, MAL_Set_DiscoverBootTargetThruDHCP(lhba_, flag)) << flag;
        EXPECT_EQ(flag == 1 ? "Enabled" : "Disabled", value(discovery, "DiscoverBootTargetThruDHCP")) << flag;
    }
}

} // namespace mal_iscsi_ops_test
} // namespace
