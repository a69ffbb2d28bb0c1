// Login options of the iSCSI initiator: the record a login sends, filled
// from a login-option group (whole, or each item at its level); a returned
// record shown in the session, connection and target groups; the three
// editable login-option groups served from their persistence files; and
// the saved targets' lines.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_target.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/sim_host.h"

namespace {
namespace login_options_test {

using namespace backendtest;

// Simulated host with one adapter and a single iSCSI function; build_initiator finds the adapter
// by its serial, and the initiator name given here is the one later written into saved-target
// lines.
const char kOneIscsi[] = R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3LOG01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22", "initiator": { "name": "iqn.1998-01.com.example:host" } } ] }
  ]
})";

// Each test starts from this one-adapter backend with LogicalHBA0 already resolved, both as a tree
// path for value_at and set_at and as a node for the direct calls.
class LoginOptions : public BackendTest {
protected:
    LoginOptions() : BackendTest(kOneIscsi) {}
    // The base start must finish first, because build_initiator looks up nodes that it created; a
    // fatal failure there stops the test before it can run against a half-built tree.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendTest::SetUp());
        build_initiator();
    }

    // The one place that builds initiator nodes the start does not build yet:
    // LogicalHBA0, and targets below it through the object model.
    void build_initiator()
    {
        // An empty path means no adapter with that serial was found, and every later path would be
        // built on nothing.
        adapter_ = adapter_path("AW3LOG01");
        ASSERT_FALSE(adapter_.empty());
        lhba_path_ = adapter_ + "/iSCSIPhysicalHBA0/LogicalHBA0";
        // The node is looked up from the physical HBA path, while lhba_path_ names the LogicalHBA0
        // node below it for path-based gets and sets.
        lhba_ = initiator_at(adapter_ + "/iSCSIPhysicalHBA0");
        ASSERT_NE(nullptr, lhba_);
    }
    // Passes null for the three optional arguments; a discovered value of 1 is what makes a saved
    // line carry the Discovered type in the discovered-target test.
    node *add_target(const char *name, int discovered = 0)
    {
        return setup_target(lhba_, name, nullptr, nullptr, nullptr, discovered);
    }
    // Resolves a path to its group node, and returns null when no group is at that path.
    node *group(const std::string &path) { return get_node(tag_at(path, VEXO_NODE_GROUP)); }

    std::string adapter_, lhba_path_;
    node *lhba_ = nullptr;
};

// ---- the record sent at login ----

TEST_F(LoginOptions, DefaultRecordCarriesTheProtocolDefaultsAndBlankSecrets)
{
    // The secrets start with a space byte but have zero lengths, so each length field, not the
    // buffer content, says that no secret is set.
    const MGMT_LOGIN_OPTIONS *d = get_default_login_options();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0x0F, d->sess_login_opts.flags);
    EXPECT_EQ(0, d->sess_login_opts.error_recovery_level);
    EXPECT_EQ(8192u, d->sess_login_opts.first_burst_length);
    EXPECT_EQ(262144u, d->sess_login_opts.max_burst_length);
    EXPECT_EQ(1, d->sess_login_opts.max_connections);
    EXPECT_EQ(1, d->sess_login_opts.max_outstanding_r2t);
    EXPECT_EQ(2, d->sess_login_opts.default_time2wait);
    EXPECT_EQ(20, d->sess_login_opts.default_time2retain);
    EXPECT_EQ(0, d->conn_login_opts.header_digest);
    EXPECT_EQ(0, d->conn_login_opts.data_digest);
    EXPECT_EQ(65536u, d->conn_login_opts.max_recv_datasegment_len_ini);
    EXPECT_EQ(65536u, d->conn_login_opts.max_recv_datasegment_len_tgt);
    EXPECT_EQ(0u, d->conn_login_opts.tcp_mss);
    EXPECT_EQ(16000u, d->conn_login_opts.tcp_window_size);
    const MGMT_CHAP_FORMAT &chap = d->conn_login_opts.auth_data.chap_srp_format.chap;
    EXPECT_EQ(0, d->conn_login_opts.auth_data.auth_method_type);
    EXPECT_EQ(' ', chap.intr_secret[0]);
    EXPECT_EQ(' ', chap.target_secret[0]);
    EXPECT_EQ(0, chap.intr_secret_length);
    EXPECT_EQ(0, chap.target_secret_length);
    EXPECT_EQ(0, chap.intr_chap_name_length);
    EXPECT_EQ(0, chap.target_chap_name_length);
}

// The type chooses which parts of the record get_login_options fills; any type it does not know
// returns 1 and writes nothing.
TEST_F(LoginOptions, FillingTakesTheTypeAndLeavesTheRecordOnAnUnknownOne)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    ASSERT_NE(nullptr, t);
    node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    node *auth = internal_get_node(opts, "Authentication", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, auth);
    set_prop_val(opts, "HeaderDigest", "CRC32C");
    set_prop_val(opts, "ImmediateData", "No");
    set_prop_val(auth, "AuthenticationMethod", "Mutual CHAP");
    set_prop_val(auth, "InitiatorCHAPName", "ini");
    // A secret with a 0x prefix is taken as hex: these 24 digits decode to the 12 bytes checked
    // below.
    set_prop_val(auth, "InitiatorSecret", "0x00112233445566778899AABB");
    set_prop_val(auth, "TargetCHAPName", "tgt");
    // A secret without the prefix is stored as its 12 characters unchanged.
    set_prop_val(auth, "TargetSecret", "abcdefghijkl");

    // An all-zero record works as an untouched reference for the byte comparisons.
    const MGMT_LOGIN_OPTIONS zero = {};
    // Types -1 and 4 are rejected with 1. Type 1 returns 0 but still leaves the record all zero,
    // so it fills nothing from a target's option group.
    for (int type : {-1, 4, 1}) {
        MGMT_LOGIN_OPTIONS rec = zero;
        EXPECT_EQ(type == 1 ? 0 : 1, get_login_options(opts, &rec, type)) << type;
        EXPECT_EQ(0, std::memcmp(&zero, &rec, sizeof rec)) << type;
    }

    // Filling starts from the defaults, so any field the group does not set keeps its default
    // value.
    MGMT_LOGIN_OPTIONS rec = *get_default_login_options();
    ASSERT_EQ(0, get_login_options(opts, &rec, 0));
    const MGMT_CHAP_FORMAT &chap = rec.conn_login_opts.auth_data.chap_srp_format.chap;
    // Mutual CHAP becomes method type 1 with chap.flags 1; the connection test shows that type 1
    // with flags 0 reads back as One-Way CHAP.
    EXPECT_EQ(1, rec.conn_login_opts.auth_data.auth_method_type);
    EXPECT_EQ(1u, chap.flags);
    // HeaderDigest CRC32C becomes 1, while DataDigest was never set and stays 0.
    EXPECT_EQ(1, rec.conn_login_opts.header_digest);
    EXPECT_EQ(0, rec.conn_login_opts.data_digest);
    EXPECT_EQ(0x0D, rec.sess_login_opts.flags); // ImmediateData cleared, in-order bits kept
    const uint8_t hex[12] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    EXPECT_EQ(12, chap.intr_secret_length);
    EXPECT_EQ(0, std::memcmp(hex, chap.intr_secret, 12));
    EXPECT_EQ(12, chap.target_secret_length);
    EXPECT_EQ(0, std::memcmp("abcdefghijkl", chap.target_secret, 12));
    // The initiator name ini is counted as 3 bytes; the target name is copied as a terminated
    // string.
    EXPECT_EQ(3, chap.intr_chap_name_length);
    EXPECT_STREQ("tgt", chap.target_chap_name);

    // Type 3 is the CHAP part only: digests and flags stay the defaults'.
    rec = *get_default_login_options();
    ASSERT_EQ(0, get_login_options(opts, &rec, 3));
    EXPECT_EQ(0, rec.conn_login_opts.header_digest);
    EXPECT_EQ(0x0F, rec.sess_login_opts.flags);
    EXPECT_EQ(12, rec.conn_login_opts.auth_data.chap_srp_format.chap.target_secret_length);

    // No Authentication child: nothing is filled.
    node *session = initialize_Session(t, nullptr, nullptr, nullptr);
    node *negotiated = internal_get_node(session, "SessionNegotiatedLoginOptions", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, negotiated);
    rec = zero;
    EXPECT_EQ(1, get_login_options(negotiated, &rec, 0));
    EXPECT_EQ(1, update_chap_details(negotiated, &rec, 1));
    EXPECT_EQ(1, update_header_digest_details(negotiated, &rec, 1));
    EXPECT_EQ(0, std::memcmp(&zero, &rec, sizeof rec));
}

TEST_F(LoginOptions, ConditionalFillingTakesEachItemAtItsLevel)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    ASSERT_NE(nullptr, t);
    node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    node *auth = internal_get_node(opts, "Authentication", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, auth);
    set_prop_val(opts, "HeaderDigest", "CRC32C");
    set_prop_val(opts, "DataDigest", "CRC32C");
    set_prop_val(opts, "ImmediateData", "No");
    set_prop_val(auth, "AuthenticationMethod", "Mutual CHAP");
    set_prop_val(auth, "TargetCHAPName", "tgt");
    set_prop_val(auth, "TargetSecret", "abcdefghijkl");

    // The record starts with both digests on: a level of 0 turns one off.
    MGMT_LOGIN_OPTIONS start = *get_default_login_options();
    start.conn_login_opts.header_digest = 1;
    start.conn_login_opts.data_digest = 1;
    // Each row gives the CHAP, header and data levels, then the method type and digests it should
    // produce. For example, row 0,1,0 gives method 0, header digest 1 from the group's CRC32C, and
    // data digest 0 even though the record started with 1.
    const struct {
        int chap, header, data;
        uint8_t method, hd, dd;
    } rows[] = {
        {1, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.chap) + std::to_string(r.header) + std::to_string(r.data));
        MGMT_LOGIN_OPTIONS rec = start;
        ASSERT_EQ(0, conditional_get_login_options(opts, &rec, r.chap, r.header, r.data));
        const MGMT_CHAP_FORMAT &chap = rec.conn_login_opts.auth_data.chap_srp_format.chap;
        EXPECT_EQ(r.method, rec.conn_login_opts.auth_data.auth_method_type);
        // The 12-byte target secret is copied only when the CHAP level is 1, in the same rows
        // where the method type is set.
        EXPECT_EQ(r.method ? 12 : 0, chap.target_secret_length);
        EXPECT_EQ(r.hd, rec.conn_login_opts.header_digest);
        EXPECT_EQ(r.dd, rec.conn_login_opts.data_digest);
        // The session flags are copied at every level combination, so ImmediateData No always
        // clears bit 0x02 and leaves 0x0D.
        EXPECT_EQ(0x0D, rec.sess_login_opts.flags) << "the flags at every level";
    }

    // A failing step leaves the record whole: a bad saved secret when CHAP
    // is asked for, a group without Authentication always.
    set_prop_val(auth, "TargetSecret", "short");
    MGMT_LOGIN_OPTIONS rec = start;
    // Asking for CHAP makes the five-character secret fail the 12-to-16 size rule, and the record
    // is left exactly as it started.
    EXPECT_EQ(VEXO_STATUS_INVALID_SIZE, conditional_get_login_options(opts, &rec, 1, 0, 0));
    EXPECT_EQ(0, std::memcmp(&start, &rec, sizeof rec));
    // With the CHAP level at 0, the bad secret is never read, so the call succeeds.
    EXPECT_EQ(0, conditional_get_login_options(opts, &rec, 0, 1, 1));
    node *negotiated =
        internal_get_node(initialize_Session(t, nullptr, nullptr, nullptr), "SessionNegotiatedLoginOptions",
                          VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, negotiated);
    rec = start;
    // The missing Authentication child fails the call even when all three levels are 0.
    EXPECT_EQ(1, conditional_get_login_options(negotiated, &rec, 0, 0, 0));
    EXPECT_EQ(0, std::memcmp(&start, &rec, sizeof rec));
}

// Each saved secret breaks one format rule. A 0x secret needs 24 to 32 hex digits, all of them
// valid hex, and an even count. A plain secret needs 12 to 16 characters.
TEST_F(LoginOptions, SavedSecretOfABadFormIsRefusedAndFillsNothing)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    node *auth = internal_get_node(opts, "Authentication", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, auth);
    const struct {
        const char *secret;
        VEXO_status_t status;
        const char *text;
    } bad[] = {
        {"0x00112233445566778899AABBCCDDEEFF0011", VEXO_STATUS_INVALID_SIZE,
         "TargetSecret: Number of characters should be from 24 to 32."},
        {"0x00112233445566778899AABG", VEXO_STATUS_INVALID_VALUE,
         "Invalid value. The valid values are 0-9, a-f and A-F."},
        {"0x00112233445566778899AABBC", VEXO_STATUS_INVALID_VALUE,
         "Invalid value. Odd number of characters are not allowed."},
        {"short", VEXO_STATUS_INVALID_SIZE, "TargetSecret: Number of characters should be from 12 to 16."},
        {"seventeen-chars-x", VEXO_STATUS_INVALID_SIZE, "TargetSecret: Number of characters should be from 12 to 16."},
    };
    // The secret is only checked while a CHAP method is chosen, so One-Way CHAP is set before the
    // loop.
    set_prop_val(auth, "AuthenticationMethod", "One-Way CHAP");
    for (const auto &c : bad) {
        set_prop_val(auth, "TargetSecret", "%s", c.secret);
        MGMT_LOGIN_OPTIONS rec = *get_default_login_options();
        // A refused secret returns its status and leaves the default record byte for byte.
        EXPECT_EQ(c.status, get_login_options(opts, &rec, 0)) << c.secret;
        EXPECT_EQ(0, std::memcmp(get_default_login_options(), &rec, sizeof rec)) << c.secret;
        // Level 0 skips the CHAP part, so the bad secret passes unseen. Level 1 fails and leaves
        // the status code and message text in last_status.
        EXPECT_EQ(0, update_chap_details(opts, &rec, 0)) << "no CHAP part asked: " << c.secret;
        EXPECT_NE(0, update_chap_details(opts, &rec, 1)) << c.secret;
        auto st = last_status();
        EXPECT_EQ(c.status, st.first) << c.secret;
        EXPECT_EQ(c.text, st.second) << c.secret;
    }
}

// ---- a returned record into the tree ----

TEST_F(LoginOptions, SessionValuesShowIrrelevantFirstBurstOnlyWithoutUnsolicitedData)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    node *session = initialize_Session(t, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, session);
    node *g = internal_get_node(session, "SessionNegotiatedLoginOptions", VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, g);
    // The flags hold InitialR2T in bit 0x01 and ImmediateData in bit 0x02. FirstBurstLength shows
    // Irrelevant only for 0x01, where InitialR2T is on and ImmediateData is off; the other three
    // cases show the number 4096.
    const struct {
        uint8_t flags;
        const char *r2t, *immediate, *first_burst;
    } cases[] = {
        {0x01, "Yes", "No", "Irrelevant"},
        {0x03, "Yes", "Yes", "4096"},
        {0x00, "No", "No", "4096"},
        {0x02, "No", "Yes", "4096"},
    };
    for (const auto &c : cases) {
        MGMT_LOGIN_OPTIONS rec = *get_default_login_options();
        rec.sess_login_opts.flags = c.flags;
        rec.sess_login_opts.first_burst_length = 4096;
        // MaxBurstLength and ErrorRecoveryLevel are set away from their defaults to show they are
        // copied. DefaultTime2Retain keeps the default of 20.
        rec.sess_login_opts.max_burst_length = 131072;
        rec.sess_login_opts.error_recovery_level = 2;
        // Either the group or its Session may be given.
        ASSERT_EQ(0, set_session_login_options(c.flags & 1 ? session : g, &rec));
        char v[VEXO_VALUE_SIZE];
        auto get = [&](const char *name) {
            internal_get_property(g, name, v);
            return std::string(v);
        };
        EXPECT_EQ(c.r2t, get("InitialR2T"));
        EXPECT_EQ(c.immediate, get("ImmediateData"));
        EXPECT_EQ(c.first_burst, get("FirstBurstLength"));
        // None of these flags sets a bit above 0x02, and DataPDUInOrder reads No in every case.
        EXPECT_EQ("No", get("DataPDUInOrder"));
        EXPECT_EQ("131072", get("MaxBurstLength"));
        EXPECT_EQ("2", get("ErrorRecoveryLevel"));
        EXPECT_EQ("20", get("DefaultTime2Retain"));
    }
    // A target is neither a Session nor its group, so the call returns 1.
    EXPECT_EQ(1, set_session_login_options(t, get_default_login_options()));
}

TEST_F(LoginOptions, ConnectionAndTargetShowDigestsAndMethodTexts)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    node *session = initialize_Session(t, nullptr, nullptr, nullptr);
    node *conn = session ? initialize_Connection(session, nullptr, nullptr, nullptr) : nullptr;
    ASSERT_NE(nullptr, conn);
    node *cg = internal_get_node(conn, "ConnectionNegotiatedLoginOptions", VEXO_NODE_GROUP);
    node *tauth = internal_get_node(internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP), "Authentication",
                                    VEXO_NODE_GROUP);
    ASSERT_NE(nullptr, tauth);
    // The method type and chap.flags together choose the text. Type 2 has no text of its own, so
    // the property keeps the Mutual CHAP written by the row before it.
    const struct {
        uint8_t type;
        uint32_t chap_flags;
        const char *method;
    } cases[] = {
        {0, 0, "None"}, {1, 0, "One-Way CHAP"}, {1, 1, "Mutual CHAP"}, {2, 0, "Mutual CHAP"}, // last one left
    };
    for (const auto &c : cases) {
        MGMT_LOGIN_OPTIONS rec = *get_default_login_options();
        // The header digest is on only for type 1, which makes HeaderDigest vary by row while
        // DataDigest stays CRC32C throughout.
        rec.conn_login_opts.header_digest = c.type == 1 ? 1 : 0;
        rec.conn_login_opts.data_digest = 1;
        rec.conn_login_opts.tcp_mss = 1448;
        rec.conn_login_opts.auth_data.auth_method_type = c.type;
        MGMT_CHAP_FORMAT &chap = rec.conn_login_opts.auth_data.chap_srp_format.chap;
        chap.flags = c.chap_flags;
        std::memcpy(chap.target_secret, "0123456789abcdef", 16); // all 16 bytes, no NUL
        std::strcpy(chap.target_chap_name, "tgt");
        ASSERT_EQ(0, set_connection_login_options(conn, &rec));
        // The same record is written into the target's TargetLoginOptions/Authentication group, so
        // the target shows the same method text as the connection.
        ASSERT_EQ(0, setup_initiator_target_loginopts(t, &rec));
        char v[VEXO_VALUE_SIZE];
        internal_get_property(cg, "AuthenticationMethod", v);
        EXPECT_STREQ(c.method, v) << int(c.type);
        internal_get_property(cg, "HeaderDigest", v);
        EXPECT_STREQ(c.type == 1 ? "CRC32C" : "None", v);
        internal_get_property(cg, "DataDigest", v);
        EXPECT_STREQ("CRC32C", v);
        internal_get_property(cg, "TCPMSS", v);
        EXPECT_STREQ("1448", v);
        node *tauth_method = internal_get_node(tauth, "AuthenticationMethod", VEXO_NODE_PROPERTY);
        EXPECT_STREQ(c.method, tauth_method->u.prop->val);
        node *secret = internal_get_node(tauth, "TargetSecret", VEXO_NODE_PROPERTY);
        // The unterminated 16-byte secret reads back as exactly those 16 characters.
        EXPECT_STREQ("0123456789abcdef", secret->u.prop->val);
    }
    // A Session's own group is the SessionLoginOptions one.
    MGMT_LOGIN_OPTIONS rec = *get_default_login_options();
    rec.conn_login_opts.data_digest = 1;
    // For a Session node the record is written into SessionLoginOptions rather than a negotiated
    // group.
    ASSERT_EQ(0, setup_initiator_target_loginopts(session, &rec));
    node *sg = internal_get_node(session, "SessionLoginOptions", VEXO_NODE_GROUP);
    EXPECT_STREQ("CRC32C", internal_get_node(sg, "DataDigest", VEXO_NODE_PROPERTY)->u.prop->val);
}


// ---- the editable groups and their files ----

class LoginOptionFiles : public LoginOptions {
protected:
    // Each persistence file sits under the simulated host's root, so tests can create, read or
    // delete it freely.
    std::string file(const char *name) { return host_.path(std::string("/etc/config/TAQ/vexo/") + name); }
    // These first three comma fields identify this LogicalHBA's lines in every persistence file.
    std::string key()
    {
        return adapter_ + ",iSCSIPhysicalHBA0,LogicalHBA0";
    }
    void put(const char *name, const std::string &text) { hlvdtest::write_file(file(name), text); }
    std::string get(const char *name) { return hlvdtest::read_file(file(name)); }
    // Returns the permission bits, or 0 when the file does not exist.
    unsigned mode(const char *name)
    {
        struct stat st;
        return stat(file(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    // A target's tree path uses the instance number of its multi-instance group.
    std::string target_path(node *t)
    {
        return lhba_path_ + "/Target" + std::to_string(t->u.grp->multi_instance->instance);
    }
};

TEST_F(LoginOptionFiles, InitiatorDigestLevelsAreCheckedAndOnlyItsLineIsRewritten)
{
    // A line for another adapter must come through every rewrite unchanged.
    const std::string other = "Arcwright9,iSCSIPhysicalHBA0,LogicalHBA0,Yes,Yes,None,None,None,,,,,,,\n";
    // The fields after the key include ImmediateData second, HeaderDigest third, the method fifth,
    // the CHAP name and secret eighth and ninth, and HeaderParam eleventh, which is empty here.
    put("intr_logopts.txt", other + key() + ",Yes,No,None,None,One-Way CHAP,,,tname,tsecret123456,,,\n");
    const std::string g = lhba_path_ + "/InitiatorLoginOptions/";
    EXPECT_EQ("No", value_at(g + "ImmediateData"));
    // An empty level field loads as Prohibited.
    EXPECT_EQ("Prohibited", value_at(g + "HeaderParam")); // empty level
    EXPECT_EQ("One-Way CHAP", value_at(g + "Authentication/AuthenticationMethod"));
    EXPECT_EQ("tname", value_at(g + "Authentication/TargetCHAPName"));
    EXPECT_EQ("Prohibited", value_at(g + "Authentication/CHAPParam"));

    // Each step: property, value, status; the digest pair is kept consistent.
    const struct {
        const char *prop, *value;
        VEXO_status_t status;
    } steps[] = {
        {"HeaderParam", "Preferred", VEXO_STATUS_CANNOT_SET_PREFFERED},
        {"HeaderDigest", "CRC32C", VEXO_STATUS_SUCCESS},
        {"HeaderParam", "Preferred", VEXO_STATUS_SUCCESS},
        {"HeaderDigest", "None", VEXO_STATUS_CANNOT_SET_NONE},
        {"DataParam", "Preferred", VEXO_STATUS_CANNOT_SET_PREFFERED},
        {"HeaderParam", "Prohibited", VEXO_STATUS_SUCCESS},
        {"HeaderDigest", "None", VEXO_STATUS_SUCCESS},
        {"HeaderDigest", "CRC32C", VEXO_STATUS_SUCCESS},
        {"ImmediateData", "Yes", VEXO_STATUS_SUCCESS},
    };
    for (const auto &s : steps) {
        std::string before = get("intr_logopts.txt");
        // set_at reports any refused step as a plain FAILURE, and the specific code can only be
        // read from last_status.
        VEXO_status_t want = s.status == VEXO_STATUS_SUCCESS ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
        EXPECT_EQ(want, set_at(g + s.prop, s.value)) << s.prop << "=" << s.value;
        if (s.status != VEXO_STATUS_SUCCESS) {
            EXPECT_EQ(s.status, last_status().first);
            // A refused step must leave the file byte for byte as it was.
            EXPECT_EQ(before, get("intr_logopts.txt")) << s.prop << "=" << s.value;
        }
    }
    // Only this LogicalHBA's line changes. HeaderParam, set to Prohibited explicitly, is now
    // written as the word Prohibited instead of an empty field.
    EXPECT_EQ(other + key() + ",Yes,Yes,CRC32C,None,One-Way CHAP,,,tname,tsecret123456,,Prohibited,\n",
              get("intr_logopts.txt"));
    EXPECT_EQ(0600u, mode("intr_logopts.txt")) << "the file holds CHAP secrets";
    EXPECT_EQ("CRC32C", value_at(g + "HeaderDigest"));
}

TEST_F(LoginOptionFiles, InitiatorWithoutFileFailsAndSetLeavesTheCache)
{
    const std::string g = lhba_path_ + "/InitiatorLoginOptions/";
    // The start wrote the initiator's default line.
    std::remove(file("intr_logopts.txt").c_str());
    // After the file is gone, a get no longer reports the Yes the start loaded.
    EXPECT_NE("Yes", value_at(g + "ImmediateData"));
    EXPECT_NE(VEXO_STATUS_SUCCESS, set_at(g + "ImmediateData", "No"));
    node *p = get_node(tag_at(g + "ImmediateData", VEXO_NODE_PROPERTY));
    ASSERT_NE(nullptr, p);
    // The failed set leaves the cached property at its earlier Yes, and the file is not created
    // again.
    EXPECT_STREQ("Yes", p->u.prop->val);
    EXPECT_FALSE(hlvdtest::file_exists(file("intr_logopts.txt")));
}

TEST_F(LoginOptionFiles, TargetSetRewritesItsPortalLinesOnlyAndMarksThemPersistent)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    ASSERT_NE(nullptr, t);
    // Saved-target lines have 22 fields: the key, the target name, IP, port, an optional login
    // field, the initiator name and the options, ending in field 22.
    const std::string k = key() + ",iqn.2001-04.com.example:disk1,";
    const std::string opts = ",iqn.ini,Yes,Yes,None,None,None,,,,,Static,,,";
    const std::string portal1 = k + "10.0.0.1,3260," + opts + ",\n";
    // The 2 in the login field marks a persistent-login line for the same portal as portal1.
    const std::string login1 = k + "10.0.0.1,3260,2" + opts + ",True\n";
    const std::string portal2 = k + "10.0.0.2,3261," + opts + ",False\n";
    // The disk10 target starts with disk1's name, so it checks that names are matched whole and
    // its line is kept.
    const std::string other =
        key() + ",iqn.2001-04.com.example:disk10,10.0.0.1,3260,,iqn.ini,Yes,Yes,None,None,None,,,,,Static,,,,\n";
    put("savetgt.txt", portal1 + login1 + other + portal2);

    const std::string g = target_path(t) + "/TargetLoginOptions/";
    // Empty level fields load as Prohibited.
    EXPECT_EQ("Prohibited", value_at(g + "DataParam")); // empty fields 19 to 21
    EXPECT_EQ("Prohibited", value_at(g + "Authentication/CHAPParam"));
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(g + "ImmediateData", "No"));
    // Only the set field and field 22 of a portal line change; the levels
    // loaded as Prohibited stay empty. The persistent login without a
    // session is renewed: removed, and saved anew with the new option.
    EXPECT_EQ(k + "10.0.0.1,3260,,iqn.ini,Yes,No,None,None,None,,,,,Static,,,,True\n" + other + k +
                  "10.0.0.2,3261,,iqn.ini,Yes,No,None,None,None,,,,,Static,,,,True\n" + k +
                  "10.0.0.1,3260,2,iqn.1998-01.com.example:host,Yes,No,None,None,None,,,,,Static,Prohibited,"
                  "Prohibited,Prohibited,True\n",
              get("savetgt.txt"));
    // The rewritten file is kept private to its owner, as the initiator file is.
    EXPECT_EQ(0600u, mode("savetgt.txt"));
    EXPECT_EQ("No", value_at(g + "ImmediateData"));
}

TEST_F(LoginOptionFiles, UncheckedTargetHandlerWritesWhatTheCheckedOneRefuses)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    ASSERT_NE(nullptr, t);
    // The shared prefix ends at field 9. Field 10 is ImmediateData and field 20 is HeaderParam, as
    // the rewritten line below shows.
    const std::string k = key() + ",iqn.2001-04.com.example:disk1,10.0.0.1,3260,,iqn.ini,Yes,";
    put("savetgt.txt", k + "No,None,None,None,,,,,Static,,,,\n");
    node *g = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    node *level = internal_get_node(g, "HeaderParam", VEXO_NODE_PROPERTY);
    node *immediate = internal_get_node(g, "ImmediateData", VEXO_NODE_PROPERTY);
    ASSERT_TRUE(level && immediate);

    // A get loads the target's line.
    char v[VEXO_VALUE_SIZE] = "";
    // The last argument 0 asks for a get, which reads the target's line and returns its
    // ImmediateData.
    EXPECT_EQ(VEXO_STATUS_SUCCESS, handle_target_loginopts(immediate, v, 0));
    EXPECT_STREQ("No", v);

    // HeaderParam Preferred with HeaderDigest None: refused by the bound
    // handler, written by its unchecked twin.
    std::snprintf(v, sizeof v, "%s", "Preferred");
    EXPECT_EQ(VEXO_STATUS_FAILURE, handle_target_loginoptions(level, v, 1));
    EXPECT_EQ(VEXO_STATUS_CANNOT_SET_PREFFERED, last_status().first);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, handle_target_loginopts(level, v, 1));
    // The unchecked write puts Preferred into field 20 and marks field 22 True, even though
    // HeaderDigest stays None.
    EXPECT_EQ(k + "No,None,None,None,,,,,Static,,Preferred,,True\n", get("savetgt.txt"));
    EXPECT_STREQ("Preferred", level->u.prop->val);

    // Without its file a set fails and leaves the cache.
    std::remove(file("savetgt.txt").c_str());
    std::snprintf(v, sizeof v, "%s", "Yes");
    // The unchecked handler also fails without the file, and the cached value stays No.
    EXPECT_EQ(VEXO_STATUS_FAILURE, handle_target_loginopts(immediate, v, 1));
    EXPECT_STREQ("No", immediate->u.prop->val);
}

TEST_F(LoginOptionFiles, TargetWithOnlyPersistentLoginLinesKeepsItsValues)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    ASSERT_NE(nullptr, t);
    // A persistent-login line, marked by its 2 in the login field, is not used to load the option
    // group. The values therefore stay at Yes and None, although the line says No and CRC32C.
    put("savetgt.txt",
        key() + ",iqn.2001-04.com.example:disk1,10.0.0.1,3260,2,iqn.ini,No,No,CRC32C,CRC32C,None,,,,,Static,,,,True\n");
    const std::string g = target_path(t) + "/TargetLoginOptions/";
    EXPECT_EQ("Yes", value_at(g + "ImmediateData"));
    EXPECT_EQ("None", value_at(g + "HeaderDigest"));
    // With no file at all the values stay as well.
    std::remove(file("savetgt.txt").c_str());
    EXPECT_EQ("Yes", value_at(g + "ImmediateData"));
}

TEST_F(LoginOptionFiles, PortalSetRewritesItsOwnLineAndNeedsTheFile)
{
    node *p = add_send_target_portal(lhba_, "10.0.0.5", "3260");
    ASSERT_NE(nullptr, p);
    const std::string g = lhba_path_ + "/Discovery/SendTargetPortal0/SendTargetPortalLoginOptions/";
    // No savestp.txt exists yet, so the set fails.
    EXPECT_NE(VEXO_STATUS_SUCCESS, set_at(g + "DataDigest", "CRC32C")) << "no file";
    // Portal lines key on IP and port followed by the MAC address, which is written in lowercase
    // here.
    const std::string mine = key() + ",10.0.0.5,3260,00:00:c9:b3:00:22,Yes,Yes,None,None,None,,,,,,,\n";
    const std::string other = key() + ",10.0.0.50,3260,00:00:c9:b3:00:22,Yes,Yes,None,None,None,,,,,,,\n";
    put("savestp.txt", other + mine);
    // The empty last field, the data level, loads as Prohibited.
    EXPECT_EQ("Prohibited", value_at(g + "DataParam"));
    // The digest is set before its level, the order the initiator test shows is needed for
    // Preferred.
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(g + "DataDigest", "CRC32C"));
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(g + "DataParam", "Preferred"));
    EXPECT_EQ(other + key() + ",10.0.0.5,3260,00:00:c9:b3:00:22,Yes,Yes,None,CRC32C,None,,,,,,,Preferred\n",
              get("savestp.txt"));
    EXPECT_EQ("Preferred", value_at(g + "DataParam"));
}

TEST_F(LoginOptionFiles, WriterClampsAndRefusesWhatALineCannotHold)
{
    put("intr_logopts.txt", key() + ",Yes,Yes,None,None,None,,,,,,,\n");
    node *g = internal_get_node(lhba_, "InitiatorLoginOptions", VEXO_NODE_GROUP);
    node *auth = internal_get_node(g, "Authentication", VEXO_NODE_GROUP);
    std::string before = get("intr_logopts.txt");
    // A value containing a comma would split the line's fields, so the write returns 1 and the
    // file is left unchanged.
    EXPECT_EQ(1, VEXO_set_initiator_loginoptions(lhba_, g, auth, "TargetCHAPName", "a,b"));
    EXPECT_EQ(before, get("intr_logopts.txt"));
    std::string longname(300, 'n');
    // A 300-character name is written cut to 255 characters, and the call still returns 0.
    EXPECT_EQ(0, VEXO_set_initiator_loginoptions(lhba_, g, auth, "TargetCHAPName", longname.c_str()));
    EXPECT_EQ(key() + ",Yes,Yes,None,None,None,,," + std::string(255, 'n') + ",,,,\n", get("intr_logopts.txt"));
}

// ---- saved targets ----

TEST_F(LoginOptionFiles, AddedTargetLineIsAppendedOnceWithTheInitiatorOptions)
{
    // The initiator line sets HeaderDigest CRC32C and HeaderParam Preferred, which the new
    // target's line and group should take over.
    put("intr_logopts.txt", key() + ",Yes,No,CRC32C,None,None,,,,,,Preferred,\n");
    node *t = add_target("iqn.2001-04.com.example:disk1");
    ASSERT_NE(nullptr, t);
    // The initiator's name in the line is the one the firmware holds.
    const std::string line = key() + ",iqn.2001-04.com.example:disk1,10.0.0.1,3260,,iqn.1998-01.com.example:host,"
                                     "Yes,No,CRC32C,None,None,,,,,Static,Prohibited,Preferred,Prohibited,True\n";
    // The second call finds the line already present and returns 0 without appending another.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0, VEXO_add_target_into_file(lhba_, t, "iqn.2001-04.com.example:disk1", "10.0.0.1", "3260", nullptr,
                                               "True"));
        EXPECT_EQ(line, get("savetgt.txt")) << "call " << i;
    }
    EXPECT_EQ(0600u, mode("savetgt.txt"));
    node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
    // The initiator's options also reach the new target's cached group properties.
    EXPECT_STREQ("CRC32C", internal_get_node(opts, "HeaderDigest", VEXO_NODE_PROPERTY)->u.prop->val);
    EXPECT_STREQ("Preferred", internal_get_node(opts, "HeaderParam", VEXO_NODE_PROPERTY)->u.prop->val);

    // A persistent-login line counts as the portal's line too.
    node *t2 = add_target("iqn.2001-04.com.example:disk2");
    const std::string login =
        key() + ",iqn.2001-04.com.example:disk2,10.0.0.2,3260,3,iqn.x,Yes,Yes,None,None,None,,,,,Static,,,,True\n";
    // The persistent-login line for disk2's portal counts as that portal's line, so the add below
    // appends nothing.
    put("savetgt.txt", line + login);
    EXPECT_EQ(0, VEXO_add_target_into_file(lhba_, t2, "iqn.2001-04.com.example:disk2", "10.0.0.2", "3260", nullptr,
                                           "True"));
    EXPECT_EQ(line + login, get("savetgt.txt"));
}

TEST_F(LoginOptionFiles, DiscoveredTargetTakesItsPortalsOptionsOrElseTheInitiators)
{
    put("intr_logopts.txt", key() + ",Yes,Yes,None,None,None,,,,,,,\n");
    put("savestp.txt", key() + ",10.0.0.9,3260,00:00:00:00:00:00,Yes,No,None,CRC32C,None,,,,,,,Preferred\n");
    ASSERT_NE(nullptr, add_send_target_portal(lhba_, "10.0.0.9", "3260"));
    const struct {
        const char *name, *ip, *expect_values;
    } cases[] = {
        {"iqn.t:a", "10.0.0.9", "Yes,No,None,CRC32C,None,,,,,Discovered,Prohibited,Prohibited,Preferred"},
        {"iqn.t:b", "10.0.0.8", "Yes,Yes,None,None,None,,,,,Discovered,Prohibited,Prohibited,Prohibited"},
    };
    std::string expect;
    for (const auto &c : cases) {
        // The discovered flag makes each line carry the Discovered type. The empty last argument
        // leaves field 22 empty.
        node *t = add_target(c.name, 1);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(0, VEXO_add_target_into_file(lhba_, t, c.name, c.ip, "3260", nullptr, ""));
        expect += key() + "," + c.name + "," + c.ip + ",3260,,iqn.1998-01.com.example:host," + c.expect_values + ",\n";
    }
    EXPECT_EQ(expect, get("savetgt.txt"));
}

TEST_F(LoginOptionFiles, TargetTypeComesFromTheTargetsFirstLine)
{
    node *t = add_target("iqn.2001-04.com.example:disk1");
    node *t2 = add_target("iqn.2001-04.com.example:disk2");
    ASSERT_NE(nullptr, t2);
    // The first line belongs to another adapter and is skipped. The second matches disk1 despite
    // its upper-case name and says Discovered. The third, also disk1's, is never consulted.
    put("savetgt.txt",
        "Arcwright9,iSCSIPhysicalHBA0,LogicalHBA0,iqn.2001-04.com.example:disk1,10.0.0.1,3260,,i,Yes,Yes,None,None,"
        "None,,,,,Static,,,,\n" +
            key() + ",IQN.2001-04.COM.EXAMPLE:DISK1,10.0.0.1,3260,,i,Yes,Yes,None,None,None,,,,,Discovered,,,,\n" +
            key() + ",iqn.2001-04.com.example:disk1,10.0.0.2,3260,,i,Yes,Yes,None,None,None,,,,,Static,,,,\n");
    EXPECT_EQ("Discovered", value_at(target_path(t) + "/TargetType"));
    // disk2 has no line, so its type stays Static.
    EXPECT_EQ("Static", value_at(target_path(t2) + "/TargetType")) << "no line leaves the default";
    // TargetType is read-only: the set fails and the value read from the file stays.
    EXPECT_NE(VEXO_STATUS_SUCCESS, set_at(target_path(t) + "/TargetType", "Static")) << "read-only";
    EXPECT_EQ("Discovered", value_at(target_path(t) + "/TargetType"));
}

} // namespace login_options_test
} // namespace
