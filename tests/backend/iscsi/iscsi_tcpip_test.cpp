// IPv4 settings of an iSCSI function through the management API against the
// simulated interface: reading the address, DHCP and VLAN state, the address,
// DHCP, VLAN and gateway actions, their firmware commands, and the rollback
// of a refused change.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_tcpip.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace {
namespace iscsi_tcpip_test {

using namespace backendtest;

// An AW3 iSCSI function with a static address, a gateway and VLAN 100 at
// priority 1; a Trelmont one with an interface that has no address yet.
const char kMachine[] = R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3TCP01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:22",
          "tcpip": { "if_handle": 7, "vlan": 8292, "gateway": "10.1.1.1",
                     "addresses": [ { "type": 1, "ip": "10.1.1.5", "mask": "255.255.255.0" } ],
                     "record_status": { "10.1.1.47": 47, "10.1.1.11": 11 } } } ] },
    { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLTCP01",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "functions": [
        { "bus": 5, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0722", "port": 0,
          "mac": "00:00:C9:C4:00:32" } ] }
  ]
})";

// Fixture over the machine above. TearDown clears planned faults, and the helpers build the TCP/IP
// group path of an adapter, run an action, read the simulated firmware state and plan refusals.
class IscsiTcpip : public BackendTest {
protected:
    IscsiTcpip() : BackendTest(kMachine) {}
    // Planned faults are cleared before the base teardown, so none outlives the test that planned
    // it.
    void TearDown() override
    {
        hlvdsim::fault_clear(host_.root());
        BackendTest::TearDown();
    }
    std::string group(const char *serial)
    {
        // An unknown serial records a failure but still yields a path, so the test goes on and
        // fails at its reads.
        std::string a = adapter_path(serial);
        EXPECT_FALSE(a.empty()) << serial;
        return a + "/iSCSIPhysicalHBA0/Network/TCPIPConfiguration";
    }
    VEXO_status_t act(const std::string &g, const char *name, const std::vector<std::string> &args = {})
    {
        // Only the result code of the action is kept; its texts are dropped.
        return act_texts(g, name, args).result;
    }
    // The interface state the simulated firmware holds for a function.
    nlohmann::json firmware(int adapter)
    {
        // The saved machine state is loaded from the host root, not read through the management
        // API, so a check sees what the simulated firmware holds.
        hlvdsim::Machine m;
        std::string err;
        EXPECT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        // Only the first function of the adapter is looked at. A function without a tcpip entry,
        // such as the Trelmont one, gives an empty object.
        return m.doc["adapters"][adapter]["functions"][0].value("tcpip", nlohmann::json::object());
    }
    // Plans a refusal of only the nth command with the given opcode. A change made of several
    // commands can then pass its first steps and fail a later one, which the rollback tests rely
    // on.
    void refuse_nth(int opcode, int nth) { plan_status(root(), 2, opcode, 2, 0, false, nth); }
};

TEST_F(IscsiTcpip, ReadsAddressDhcpAndVlanAndBindsTheInterface)
{
    std::string g = group("AW3TCP01");
    // The log is cleared first, so the commands counted below are only those the reads send.
    clear_log(host_.root());
    EXPECT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    EXPECT_EQ("255.255.255.0", value_at(g + "/InitiatorSubnetMask"));
    EXPECT_EQ("False", value_at(g + "/DHCPEnabled"));
    EXPECT_EQ("True", value_at(g + "/VLANEnabled"));
    // The machine's vlan word 8292 is 0x2064. Its low twelve bits give id 100 and its top three
    // bits give priority 1.
    EXPECT_EQ("100", value_at(g + "/VLANId"));
    EXPECT_EQ("1", value_at(g + "/Priority"));
    EXPECT_EQ("10.1.1.1", value_at(g + "/DefaultGateway"));
    // Reading the group sends the opcode 24 and 25 commands, and the request length of each is
    // checked.
    std::vector<nlohmann::json> ids = fw_sent(root(), 2, 24), info = fw_sent(root(), 2, 25);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(132, ids[0].value("request_length", 0));
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(1296, info[0].value("request_length", 0));
    std::vector<uint8_t> req = hex_bytes(info[0].value("payload", ""));
    EXPECT_EQ(7u, le32_of(req, 0)) << "the listed interface is the one read";
    EXPECT_EQ(1u, le32_of(req, 4));
    // After the read, the group node keeps a handle whose interface handle is the 7 from the
    // machine's if_handle. Actions without this handle send nothing, as a later test shows.
    node *tcpip = get_node(tag_at(g, VEXO_NODE_GROUP));
    ASSERT_NE(nullptr, tcpip);
    node_handle *h = group_handle(tcpip);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(7, h->interface_handle);
    EXPECT_EQ(1, h->aw_port_number);

    // An interface without an address and without a VLAN.
    std::string t = group("TRLTCP01");
    EXPECT_EQ("0.0.0.0", value_at(t + "/InitiatorIPAddress"));
    EXPECT_EQ("0.0.0.0", value_at(t + "/InitiatorSubnetMask"));
    EXPECT_EQ("False", value_at(t + "/VLANEnabled"));
    // With the VLAN off, the id and the priority read as empty text, not as zero.
    EXPECT_EQ("", value_at(t + "/VLANId"));
    EXPECT_EQ("", value_at(t + "/Priority"));
}

TEST_F(IscsiTcpip, UnreadableInterfaceFailsWithItsStatus)
{
    std::string g = group("AW3TCP01");
    const struct {
        int opcode;
        VEXO_status_t status;
    } rows[] = {{24, VEXO_STATUS_GET_INTERFACE_ID}, {25, VEXO_STATUS_GET_INTERFACE_INFO}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.opcode);
        // Faults are cleared on each pass, so only the opcode of this row fails.
        hlvdsim::fault_clear(host_.root());
        plan_status(host_.root(), 2, r.opcode, 2);
        // A failed read shows the text "error 1" in place of the value, and the last status names
        // which command failed.
        EXPECT_EQ("error 1", value_at(g + "/InitiatorIPAddress"));
        EXPECT_EQ(r.status, last_status().first);
    }
}

TEST_F(IscsiTcpip, ActionsWithoutAnInterfaceReadSendNothing)
{
    std::string g = group("AW3TCP01");
    // The start bound the interface record; this case needs a function
    // without one.
    {
        node *t = get_node(tag_at(g, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, t);
        // Freeing the record and nulling the pointer leaves the group as if it were never bound.
        // The null keeps later code from reaching freed memory.
        vexo_dfree(t->u.grp->handle);
        t->u.grp->handle = nullptr;
    }
    clear_log(host_.root());
    for (const char *a : {"VLANDisable", "DHCPDisable", "DeleteDefaultGateway"}) {
        SCOPED_TRACE(a);
        // Each action fails with result 1, because no read binds the record first.
        EXPECT_EQ(1, act(g, a));
    }
    // fw_entries checks that no firmware command of any opcode was sent.
    EXPECT_TRUE(fw_entries(host_.root()).empty());
}

TEST_F(IscsiTcpip, ConfigureIPAddressJudgesItsParametersBeforeTheFirmware)
{
    std::string g = group("AW3TCP01");
    std::string t = group("TRLTCP01");
    // These reads bind each interface record before the actions run.
    ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    ASSERT_EQ("0.0.0.0", value_at(t + "/InitiatorIPAddress"));
    const struct {
        const char *name;
        std::string group;
        const char *ip, *mask;
        int result;
        VEXO_status_t status;
    } rows[] = {
        {"same values", g, "10.1.1.5", "255.255.255.0", 0, VEXO_STATUS_ALREADY_CONFIGURED_IP},
        {"zero on an empty interface", t, "0.0.0.0", "0.0.0.0", 0, VEXO_STATUS_ALREADY_CONFIGURED_IP},
        {"bad address", g, "10.1.1", "255.255.255.0", 1, VEXO_STATUS_API_INVALID_VALUE},
        {"bad mask", g, "10.1.1.6", "255.0.255.0", 1, VEXO_STATUS_API_INVALID_VALUE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        clear_log(host_.root());
        // Each row is judged before any firmware command. Equal values succeed with an
        // already-configured status. A three-part address, or a mask whose ones have a gap, fails
        // as invalid.
        EXPECT_EQ(r.result, act(r.group, "ConfigureIPAddress", {r.ip, r.mask}));
        EXPECT_EQ(r.status, last_status().first);
        // No opcode 21 command is sent in any row.
        EXPECT_TRUE(fw_sent(root(), 2, 21).empty());
    }
}

TEST_F(IscsiTcpip, ConfigureIPAddressReplacesTheRecordAndJudgesItsStatus)
{
    std::string g = group("AW3TCP01");
    const struct {
        const char *ip;
        int result;
        VEXO_status_t status;
    } rows[] = {
        // A leading zero is a different text: the record is replaced.
        {"10.1.1.05", 0, VEXO_STATUS_SUCCESS},
        {"10.1.1.11", 0, VEXO_STATUS_SUCCESS},
        {"10.1.1.47", 1, VEXO_STATUS_IPADDR_DUP_DETECTED},
        {"10.1.1.9", 0, VEXO_STATUS_SUCCESS},
    };
    // Each row starts from the address the row before left. The read at its start checks that the
    // shown value has not changed since.
    std::string before = "10.1.1.5";
    for (const auto &r : rows) {
        SCOPED_TRACE(r.ip);
        ASSERT_EQ(before, value_at(g + "/InitiatorIPAddress"));
        clear_log(host_.root());
        // Every row sends exactly two opcode 21 commands, a delete of the current record and then
        // an add, even the refused one.
        EXPECT_EQ(r.result, act(g, "ConfigureIPAddress", {r.ip, "255.255.0.0"}));
        EXPECT_EQ(r.status, last_status().first);
        std::vector<nlohmann::json> rec = fw_sent(root(), 2, 21);
        ASSERT_EQ(2u, rec.size());
        std::vector<uint8_t> del = hex_bytes(rec[0].value("payload", "")), add = hex_bytes(rec[1].value("payload", ""));
        EXPECT_EQ(56, rec[1].value("request_length", 0));
        EXPECT_EQ(1u, le32_of(del, 0));
        EXPECT_EQ(2u, le32_of(del, 4));
        // The delete carries the interface handle 7 in its third word.
        EXPECT_EQ(7u, le32_of(del, 8));
        EXPECT_EQ(1u, le32_of(add, 4));
        EXPECT_EQ(40, add[12]);
        EXPECT_EQ(1, add[14]);
        EXPECT_EQ(255, add[32]);
        EXPECT_EQ(0, add[34]);
        // After the refused duplicate, the read shows what the firmware kept, and the next row
        // starts from that.
        std::string shown = value_at(g + "/InitiatorIPAddress");
        before = shown;
    }
    EXPECT_EQ("10.1.1.9", before);
    EXPECT_EQ("255.255.0.0", value_at(g + "/InitiatorSubnetMask"));
}

TEST_F(IscsiTcpip, RefusedAddPutsTheOldAddressBack)
{
    std::string g = group("AW3TCP01");
    ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    clear_log(host_.root());
    refuse_nth(21, 2); // the removal passes, the add is refused
    EXPECT_EQ(1, act(g, "ConfigureIPAddress", {"10.1.1.6", "255.255.255.0"}));
    EXPECT_EQ(VEXO_STATUS_CANNOT_MODIFY_IP_RECORD, last_status().first);
    std::vector<nlohmann::json> rec = fw_sent(root(), 2, 21);
    ASSERT_EQ(3u, rec.size());
    EXPECT_EQ(1u, le32_of(hex_bytes(rec[2].value("payload", "")), 4));
    // Faults are cleared so the reads below are not refused.
    hlvdsim::fault_clear(host_.root());
    nlohmann::json fw = firmware(0);
    // The firmware again holds exactly the one old record, and the API shows its address and mask.
    ASSERT_EQ(1u, fw["addresses"].size());
    EXPECT_EQ("10.1.1.5", fw["addresses"][0].value("ip", ""));
    EXPECT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    EXPECT_EQ("255.255.255.0", value_at(g + "/InitiatorSubnetMask"));
}

TEST_F(IscsiTcpip, DhcpEnableClearsTheStaticSettingsAndStartsDhcp)
{
    std::string g = group("AW3TCP01");
    // The start bound the interface record; this case needs a function
    // without one.
    {
        node *t = get_node(tag_at(g, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, t);
        vexo_dfree(t->u.grp->handle);
        t->u.grp->handle = nullptr;
    }
    // This gateway read leaves the record unbound.
    ASSERT_EQ("10.1.1.1", value_at(g + "/DefaultGateway"));
    // This read binds the record again, so DHCPEnable finds the interface handle 7 it sends below.
    ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    clear_log(host_.root());
    EXPECT_EQ(0, act(g, "DHCPEnable"));
    // Enabling first removes the static address, with the second word 2 of an address delete. It
    // also removes the gateway, with the leading word 2 of a gateway delete.
    ASSERT_EQ(1u, fw_sent(root(), 2, 21).size());
    EXPECT_EQ(2u, le32_of(hex_bytes(fw_sent(root(), 2, 21)[0].value("payload", "")), 4));
    ASSERT_EQ(1u, fw_sent(root(), 2, 23).size());
    std::vector<uint8_t> gw = hex_bytes(fw_sent(root(), 2, 23)[0].value("payload", ""));
    EXPECT_EQ(2u, le32_of(gw, 0));
    EXPECT_EQ(10, gw[8]);
    // Then exactly one start command goes to interface 7.
    std::vector<nlohmann::json> start = fw_sent(root(), 2, 17);
    ASSERT_EQ(1u, start.size());
    std::vector<uint8_t> req = hex_bytes(start[0].value("payload", ""));
    EXPECT_EQ(7u, le32_of(req, 0));
    EXPECT_EQ(5u, le32_of(req, 4));
    EXPECT_EQ(1u, le32_of(req, 8));
    EXPECT_EQ(1u, le32_of(req, 12));
    EXPECT_EQ("True", value_at(g + "/DHCPEnabled"));
    // The address then comes from the simulated DHCP server.
    EXPECT_EQ("192.168.1.100", value_at(g + "/InitiatorIPAddress"));

    // Already on: nothing more is sent.
    clear_log(host_.root());
    // A second enable returns 0 with an already-configured status and sends no start command.
    EXPECT_EQ(0, act(g, "DHCPEnable"));
    EXPECT_EQ(VEXO_STATUS_ALREADY_CONFIGURED_DHCP, last_status().first);
    EXPECT_TRUE(fw_sent(root(), 2, 17).empty());
    // DHCP blocks the static address and the gateway changes.
    EXPECT_EQ(1, act(g, "ConfigureIPAddress", {"10.1.1.6", "255.255.255.0"}));
    // While DHCP is on, the static address and gateway changes fail with result 1. The gateway
    // write reports its own status.
    EXPECT_EQ(VEXO_STATUS_ENABLED_DHCP, last_status().first);
    EXPECT_EQ(1, act(g, "DeleteDefaultGateway"));
    EXPECT_EQ(VEXO_STATUS_ENABLED_DHCP, last_status().first);
    EXPECT_EQ(1, set_at(g + "/DefaultGateway", "10.1.1.2"));
    EXPECT_EQ(VEXO_STATUS_CANNOT_SET_DEFAULT_GATEWAY, last_status().first);

    // Release.
    clear_log(host_.root());
    EXPECT_EQ(0, act(g, "DHCPDisable"));
    ASSERT_EQ(1u, fw_sent(root(), 2, 18).size());
    // The release command carries the same second word, 5, as the start. Afterwards the address
    // reads 0.0.0.0.
    EXPECT_EQ(5u, le32_of(hex_bytes(fw_sent(root(), 2, 18)[0].value("payload", "")), 4));
    EXPECT_EQ("False", value_at(g + "/DHCPEnabled"));
    EXPECT_EQ("0.0.0.0", value_at(g + "/InitiatorIPAddress"));
}

TEST_F(IscsiTcpip, DhcpEnableFailures)
{
    std::string g = group("AW3TCP01");
    ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    // A refused start puts the static address and the gateway back.
    refuse_nth(17, 1);
    // Only the first start command is refused.
    EXPECT_EQ(1, act(g, "DHCPEnable"));
    EXPECT_NE(VEXO_STATUS_SUCCESS, last_status().first);
    hlvdsim::fault_clear(host_.root());
    // The firmware state shows that the removed gateway and address were restored.
    nlohmann::json fw = firmware(0);
    EXPECT_EQ("10.1.1.1", fw.value("gateway", ""));
    ASSERT_EQ(1u, fw["addresses"].size());
    EXPECT_EQ("10.1.1.5", fw["addresses"][0].value("ip", ""));

    // DHCP that does not come up.
    hlvdsim::Machine m;
    {
        // The lock is held across the load, the edit and the save of the machine state.
        hlvdsim::StateLock lock(host_.root());
        std::string err;
        ASSERT_TRUE(hlvdsim::load_machine(host_.root(), m, &err)) << err;
        m.doc["adapters"][0]["functions"][0]["tcpip"]["dhcp_server"] = false;
        ASSERT_TRUE(hlvdsim::save_machine(host_.root(), m, &err)) << err;
    }
    EXPECT_EQ(1, act(g, "DHCPEnable"));
    EXPECT_EQ(VEXO_STATUS_CANNOT_ENABLE_DHCP, last_status().first);

    // A refused release command makes DHCPDisable fail with its own status.
    plan_status(host_.root(), 2, 18, 2);
    EXPECT_EQ(1, act(g, "DHCPDisable"));
    EXPECT_EQ(VEXO_STATUS_CANNOT_DISABLE_DHCP, last_status().first);
}

TEST_F(IscsiTcpip, VlanWordsAndTheirReading)
{
    std::string g = group("AW3TCP01");
    ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    ASSERT_EQ("True", value_at(g + "/VLANEnabled"));
    // In these rows, 100 is id 100 at priority 0. 0xE064 is 7 << 13 plus 100 (0xE000 + 0x64),
    // which is id 100 at priority 7. 0xFFFF turns the VLAN off.
    const struct {
        const char *action;
        std::vector<std::string> args;
        uint32_t word;
        const char *enabled, *id, *priority;
    } rows[] = {
        {"ConfigureVLAN", {"100"}, 100, "True", "100", "0"},
        {"ConfigureVLAN", {"100", "7"}, 0xE064, "True", "100", "7"},
        {"VLANDisable", {}, 0xFFFF, "False", "", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.word);
        clear_log(host_.root());
        EXPECT_EQ(0, act(g, r.action, r.args));
        std::vector<nlohmann::json> set = fw_sent(root(), 2, 14);
        ASSERT_EQ(1u, set.size());
        std::vector<uint8_t> req = hex_bytes(set[0].value("payload", ""));
        EXPECT_EQ(7u, le32_of(req, 0));
        // The second word is the VLAN word, after the interface handle 7.
        EXPECT_EQ(r.word, le32_of(req, 4));
        // The action rereads the interface into the stored properties.
        node *tcpip = get_node(tag_at(g, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, tcpip);
        // Reading the nodes directly, not through value_at, makes no fresh read, so these values
        // are the ones the action stored.
        EXPECT_STREQ(r.enabled, internal_get_node(tcpip, "VLANEnabled", VEXO_NODE_PROPERTY)->u.prop->val);
        EXPECT_STREQ(r.id, internal_get_node(tcpip, "VLANId", VEXO_NODE_PROPERTY)->u.prop->val);
        EXPECT_STREQ(r.priority, internal_get_node(tcpip, "Priority", VEXO_NODE_PROPERTY)->u.prop->val);
    }
    // A refused opcode 14 command makes VLANDisable fail.
    plan_status(host_.root(), 2, 14, 2);
    EXPECT_EQ(1, act(g, "VLANDisable"));
    EXPECT_EQ(VEXO_STATUS_CANNOT_SET_VLAN, last_status().first);
}

TEST_F(IscsiTcpip, DefaultGatewayWriteReplacesTheGateway)
{
    std::string g = group("AW3TCP01");
    // The start bound the interface record; this case needs a function
    // without one.
    {
        node *t = get_node(tag_at(g, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, t);
        vexo_dfree(t->u.grp->handle);
        t->u.grp->handle = nullptr;
    }
    ASSERT_EQ("10.1.1.1", value_at(g + "/DefaultGateway"));
    // The gateway is read without the interface record.
    EXPECT_EQ(nullptr, group_handle(get_node(tag_at(g, VEXO_NODE_GROUP))));
    clear_log(host_.root());
    // The write sends two opcode 23 commands: a delete of the old gateway with leading word 2,
    // then an add with leading word 1.
    EXPECT_EQ(0, set_at(g + "/DefaultGateway", "10.1.1.254"));
    std::vector<nlohmann::json> mod = fw_sent(root(), 2, 23);
    ASSERT_EQ(2u, mod.size());
    std::vector<uint8_t> del = hex_bytes(mod[0].value("payload", "")), add = hex_bytes(mod[1].value("payload", ""));
    EXPECT_EQ(2u, le32_of(del, 0));
    EXPECT_EQ(0, del[4]) << "an IPv4 delete leaves SizeOfStructure 0";
    EXPECT_EQ(1, del[7]);
    EXPECT_EQ(1, del[11]);
    EXPECT_EQ(1u, le32_of(add, 0));
    EXPECT_EQ(24, add[4]);
    EXPECT_EQ(1, add[7]);
    EXPECT_EQ(254, add[11]);
    EXPECT_EQ("10.1.1.254", value_at(g + "/DefaultGateway"));

    // An IPv6 text passes the type check but not the handler.
    clear_log(host_.root());
    // The IPv4-only handler rejects the text, so no command is sent and the old gateway stays.
    EXPECT_EQ(1, set_at(g + "/DefaultGateway", "fe80::1"));
    EXPECT_EQ(VEXO_STATUS_API_INVALID_VALUE, last_status().first);
    EXPECT_TRUE(fw_sent(root(), 2, 23).empty());
    EXPECT_EQ("10.1.1.254", value_at(g + "/DefaultGateway"));

    // A refused add puts the old gateway back.
    refuse_nth(23, 2);
    // Only the second opcode 23 command, the add, is refused. Afterwards the firmware and the API
    // both show the old gateway again.
    EXPECT_EQ(1, set_at(g + "/DefaultGateway", "10.1.1.77"));
    EXPECT_EQ(VEXO_STATUS_CANNOT_SET_GATEWAY, last_status().first);
    hlvdsim::fault_clear(host_.root());
    EXPECT_EQ("10.1.1.254", firmware(0).value("gateway", ""));
    EXPECT_EQ("10.1.1.254", value_at(g + "/DefaultGateway"));

    // Gateway reads use opcode 22; when it is refused, the read shows "error 1".
    plan_status(host_.root(), 2, 22, 2);
    EXPECT_EQ("error 1", value_at(g + "/DefaultGateway"));
    EXPECT_EQ(VEXO_STATUS_CANNOT_GET_GATEWAY, last_status().first);
}

TEST_F(IscsiTcpip, DeleteDefaultGateway)
{
    std::string g = group("AW3TCP01");
    ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
    clear_log(host_.root());
    // Exactly one delete with leading word 2 is sent, and the gateway then reads 0.0.0.0.
    EXPECT_EQ(0, act(g, "DeleteDefaultGateway"));
    ASSERT_EQ(1u, fw_sent(root(), 2, 23).size());
    EXPECT_EQ(2u, le32_of(hex_bytes(fw_sent(root(), 2, 23)[0].value("payload", "")), 0));
    EXPECT_EQ("0.0.0.0", value_at(g + "/DefaultGateway"));
    // Nothing left to delete: no command.
    clear_log(host_.root());
    // It still returns 0 when there is nothing left to delete.
    EXPECT_EQ(0, act(g, "DeleteDefaultGateway"));
    EXPECT_TRUE(fw_sent(root(), 2, 23).empty());
}

TEST_F(IscsiTcpip, ManyReadsKeepOneInterfaceRecord)
{
    std::string g = group("AW3TCP01");
    // The counter is sampled after the first read, which makes the binding. The four later reads
    // must leave it as it was.
    int before = -1;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ("10.1.1.5", value_at(g + "/InitiatorIPAddress"));
        if (i == 0)
            before = vexo_counter;
    }
    EXPECT_EQ(before, vexo_counter) << "each reading releases the record of the one before";
}

TEST(IscsiTcpipText, DottedQuadHelpers)
{
    uint32_t parts[4] = {};
    // vexo_getip returns 0 and fills the four parts on a valid dotted quad.
    EXPECT_EQ(0, vexo_getip("192.168.0.255", parts));
    EXPECT_EQ(192u, parts[0]);
    EXPECT_EQ(255u, parts[3]);
    // It returns 1 for empty text, for too few or too many parts, for an octet above 255, for
    // non-digits and for trailing characters.
    for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "a.b.c.d", "1.2.3.4x"})
        EXPECT_EQ(1, vexo_getip(bad, parts)) << bad;
    uint8_t bits[8];
    // 0xA5 is binary 10100101. vexo_bin writes it into the eight bytes with the most significant
    // bit first.
    vexo_bin(0xA5, bits);
    const uint8_t want[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(want[i], bits[i]) << i;
}

} // namespace iscsi_tcpip_test
} // namespace
