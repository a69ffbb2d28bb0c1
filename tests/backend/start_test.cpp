// Back-end start from the simulated machine: adapter groups and functions,
// their property values, the start's command road, and the stop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "backend_fixture.h"
#include "sim/machine.h"
#include "support/lock_holder.h"
#include "support/sim_host.h"
#include "vmkmgmt.h"

namespace {
namespace start_test {

using hlvdtest::SimHost;
using namespace backendtest;

const char kNoConverged[] = R"({
  "host": { "release": "VMware ESXi 6.7.0 build-8169922" },
  "adapters": [
    { "name": "fc", "family": "fc", "generation": "SLI4", "serial": "FC1",
      "firmware": { "active": "1", "flash": "1", "boot": "1" },
      "functions": [ { "bus": 8, "function": 0, "kind": "fc", "vendor": "0x10DF", "device_id": "0xE200",
                       "port": 0, "wwpn": "10:00:00:00:C9:F7:00:60" } ] }
  ]
})";

// Returns true only when, for every index below VEXO_MAX_HBA, both the NIC and the iSCSI OS handle
// tables hold -1; one open handle in either table makes it false. TearDown calls it after every
// client has been stopped, so it checks that the stops closed each driver handle.
bool every_handle_closed()
{
    for (int i = 0; i < VEXO_MAX_HBA; ++i)
        if (vexo_glob.nic.os_handles[i] != -1 || vexo_glob.iscsi.os_handles[i] != -1)
            return false;
    return true;
}

// Each test calls start() with a machine description before VEXO_init. TearDown then stops any
// client still open and checks that counted memory, the management handle count and both handle
// tables are back where they began.
class BackendStart : public ::testing::Test {
protected:
    void start(const char *machine)
    {
        // Assigning a new SimHost destroys any host from an earlier start(), which the per-case
        // loop of the short-attributes test relies on.
        host_ = std::make_unique<SimHost>(machine);
        // The counter is taken after the host exists, so only memory counted from here on must be
        // given back by the stop.
        start_ = vexo_counter;
    }
    void TearDown() override
    {
        // A test may leave its init open or run init twice; the loop calls VEXO_exit until no
        // client remains, and each of those stops must return 0.
        while (vexo_client_count > 0)
            EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
        EXPECT_EQ(0, vmk_MgmtUserOpenHandleCount());
        EXPECT_TRUE(every_handle_closed());
    }
    // Dereferences host_, so it is usable only after start() has been called.
    const std::string &root() const { return host_->root(); }

    std::unique_ptr<SimHost> host_;
    int start_ = 0;
};

TEST_F(BackendStart, TwoAdaptersWithTheirFunctionsAndFirmwareValues)
{
    start(kTwoAdapters);
    ASSERT_EQ(0, VEXO_init());

    EXPECT_EQ("12.0.1215.0", value_at("VEXOServiceVersion"));
    EXPECT_EQ("10.6", value_at("VEXOHierarchyVersion"));

    // The AW3 adapter comes from its iSCSI function; its NIC functions join it.
    EXPECT_EQ("AW3E2E0001", value_at("Arcwright0/SerialNumber"));
    EXPECT_EQ("Tranquilforge", value_at("Arcwright0/Manufacturer"));
    EXPECT_EQ("TF-AW3-2P", value_at("Arcwright0/ModelNumber"));
    EXPECT_EQ("TCP offload,Raw Ethernet,iSCSI Initiator", value_at("Arcwright0/Capabilities"));
    EXPECT_EQ("10.2.370.15", value_at("Arcwright0/ActiveFirmwareVersion"));
    EXPECT_EQ("10.2.370.19", value_at("Arcwright0/FirmwareVersionOnFlash"));
    EXPECT_EQ("10.2.370.2", value_at("Arcwright0/BootCodeVersion"));
    EXPECT_EQ("Working", value_at("Arcwright0/FirmwareStatus"));
    EXPECT_EQ("61", value_at("Arcwright0/ArcwrightOnDieTemperature"));
    EXPECT_EQ("Alive", value_at("Arcwright0/ControllerStatus"));
    EXPECT_EQ("No", value_at("Arcwright0/ProfileManagement/RebootRequired"));
    EXPECT_NE(-1, tag_at("Arcwright0/iSCSIPhysicalHBA0", VEXO_NODE_GROUP));
    // The AW3 shows a single iSCSI function, so numbering stops at 0.
    EXPECT_EQ(-1, tag_at("Arcwright0/iSCSIPhysicalHBA1", VEXO_NODE_GROUP));
    EXPECT_EQ("0x0712", value_at("Arcwright0/iSCSIPhysicalHBA0/PCI/DeviceID"));
    EXPECT_EQ("0x2", value_at("Arcwright0/iSCSIPhysicalHBA0/PCI/FunctionNumber"));
    EXPECT_EQ("ovniscsi.o", value_at("Arcwright0/iSCSIPhysicalHBA0/Driver/DriverName"));
    EXPECT_EQ("N/A", value_at("Arcwright0/iSCSIPhysicalHBA0/LDTO")); // callback-driven
    EXPECT_EQ("20", value_at("Arcwright0/iSCSIPhysicalHBA0/DefaultETO"));
    EXPECT_EQ("1", value_at("Arcwright0/iSCSIPhysicalHBA0/iSCSIVersionMax"));
    EXPECT_EQ("0x0", value_at("Arcwright0/NICPhysicalHBA0/PCI/FunctionNumber"));
    EXPECT_EQ("0x1", value_at("Arcwright0/NICPhysicalHBA1/PCI/FunctionNumber"));
    EXPECT_EQ("1", value_at("Arcwright0/NICPhysicalHBA1/PortNumber"));
    EXPECT_EQ("vmnic0", value_at("Arcwright0/NICPhysicalHBA0/IfName"));
    EXPECT_EQ("ovnnet.o", value_at("Arcwright0/NICPhysicalHBA0/Driver/DriverName"));
    EXPECT_EQ("False", value_at("Arcwright0/NICPhysicalHBA0/IsVF"));
    // Two SR-IOV virtual functions on the first NIC function.
    EXPECT_NE(-1, tag_at("Arcwright0/NICPhysicalHBA0/NICLogicalHBA1", VEXO_NODE_GROUP));
    EXPECT_EQ(-1, tag_at("Arcwright0/NICPhysicalHBA1/NICLogicalHBA0", VEXO_NODE_GROUP));
    // The count kept for NIC function 0 matches the two NICLogicalHBA groups seen in the tree.
    EXPECT_EQ(2, vexo_glob.nic.lhba[0].valid_lhba);

    // The Trelmont adapter has NIC functions only.
    EXPECT_EQ("TRLE2E0001", value_at("Arcwright1/SerialNumber"));
    EXPECT_EQ("11.1.183.23", value_at("Arcwright1/ActiveFirmwareVersion"));
    EXPECT_NE(-1, tag_at("Arcwright1/NICPhysicalHBA1", VEXO_NODE_GROUP));
    EXPECT_EQ(-1, tag_at("Arcwright1/iSCSIPhysicalHBA0", VEXO_NODE_GROUP));
    EXPECT_EQ(-1, tag_at("Arcwright2", VEXO_NODE_GROUP));

    // Which driver serves each adapter and port.
    EXPECT_EQ(1, vexo_glob.protocols_bitmap[0]);
    // The AW3, which has an iSCSI function, gets 1 and the NIC-only Trelmont gets 2, the same
    // values the per-port checks below use for the driver serving a port.
    EXPECT_EQ(2, vexo_glob.protocols_bitmap[1]);
    EXPECT_EQ(1, get_port_bitmap(0, 0)); // iSCSI and NIC on port 0: the iSCSI driver
    EXPECT_EQ(2, get_port_bitmap(0, 1));
    EXPECT_EQ(2, get_port_bitmap(1, 0));
    EXPECT_EQ(4, get_port_bitmap(1, 2)); // no function on the port

    EXPECT_EQ(0, VEXO_exit());
    EXPECT_EQ(nullptr, get_node(0));
}

TEST_F(BackendStart, NoConvergedFunctionLeavesOnlyTheRoot)
{
    start(kNoConverged);
    // Init returns 1 and records the adapter-not-found status, which last_status reads back as a
    // code and its message.
    EXPECT_EQ(1, VEXO_init()); // no adapter to lock
    EXPECT_EQ(VEXO_STATUS_STRATOLINK_ADAPTER_NOT_FOUND, last_status().first);
    EXPECT_EQ(vexo_status_message(VEXO_STATUS_STRATOLINK_ADAPTER_NOT_FOUND), last_status().second);
    EXPECT_EQ(-1, tag_at("Arcwright0", VEXO_NODE_GROUP));
    // The versions are written only when an adapter was found.
    EXPECT_EQ("0", value_at("VEXOServiceVersion"));
    // Without an adapter the start sends no firmware command at all.
    EXPECT_TRUE(fw_commands(root()).empty());
}

TEST_F(BackendStart, StartUpCommandsInTheirOrder)
{
    start(kTwoAdapters);
    ASSERT_EQ(0, VEXO_init());
    auto cmds = fw_commands(root());
    // Gives the index of the first logged occurrence of a (subsystem, opcode) pair. A pair that is
    // absent yields cmds.size(), so it sorts after every logged command.
    auto first = [&](std::pair<int, int> c) { return std::find(cmds.begin(), cmds.end(), c) - cmds.begin(); };
    // Attributes and the management service come first, per function.
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(std::make_pair(1, 32), cmds[0]);
    EXPECT_EQ(std::make_pair(1, 88), cmds[1]);
    EXPECT_EQ(std::make_pair(1, 91), cmds[2]);
    // Then each live adapter: OEM, personalities, additional attributes.
    EXPECT_LT(first({1, 76}), first({1, 113}));
    EXPECT_LT(first({1, 113}), first({1, 121}));
    // Port discovery (names, PHY details, DCBX, profile configuration) comes
    // before the loopback query on the first port group.
    EXPECT_LT(first({1, 77}), first({1, 102}));
    EXPECT_LT(first({1, 102}), first({16, 1}));
    EXPECT_LT(first({16, 1}), first({1, 164}));
    EXPECT_LT(first({1, 164}), first({11, 20}));
    EXPECT_LT(first({11, 20}), first({1, 121}));
}

TEST_F(BackendStart, DeadAdapterGetsNoStartUpData)
{
    start(kTwoAdapters);
    // With chip_state set to 1, adapter 0 reads as Dead and gets no start-up OEM data ("Unknown").
    // Adapter 1 still gets its OEM serial, so one dead adapter does not stop the others.
    set_adapter_field(root(), 0, "chip_state", 1);
    ASSERT_EQ(0, VEXO_init());
    EXPECT_EQ("Dead", value_at("Arcwright0/ControllerStatus"));
    EXPECT_EQ("Unknown", value_at("Arcwright0/OEM/OEMSerialNumber"));
    EXPECT_EQ("OEMTRLE2E0001", value_at("Arcwright1/OEM/OEMSerialNumber"));
}

TEST_F(BackendStart, EachNicFunctionReadsItsOwnVirtualFunctionProbe)
{
    start(R"({
      "adapters": [
        { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "VF1",
          "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
          "functions": [
            { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
              "mac": "00:00:C9:B3:00:20", "vf": 1 },
            { "bus": 4, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 1,
              "mac": "00:00:C9:B3:00:21" } ] } ] })");
    ASSERT_EQ(0, VEXO_init());
    // One NIC function reporting "vf" is enough to set vm_flag for the whole process.
    EXPECT_EQ(1, vm_flag);
    EXPECT_EQ("True", value_at("Arcwright0/NICPhysicalHBA0/IsVF"));
    EXPECT_EQ("False", value_at("Arcwright0/NICPhysicalHBA1/IsVF"));
    // Inside a virtual function the handlers refuse.
    EXPECT_EQ("error 1", value_at("Arcwright0/ControllerStatus"));
    EXPECT_EQ(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM, last_status().first);
    EXPECT_EQ("N/A", value_at("Arcwright0/OEM/OEMSerialNumber"));
    EXPECT_EQ(0, VEXO_exit());

    // The next start probes afresh.
    set_adapter_field(root(), 0, "functions", nlohmann::json::parse(R"([
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:20" } ])"));
    // The machine now has no "vf" field. A fresh init clears vm_flag and reads the controller
    // again, so the earlier probe result does not carry over across a stop.
    ASSERT_EQ(0, VEXO_init());
    EXPECT_EQ(0, vm_flag);
    EXPECT_EQ("Alive", value_at("Arcwright0/ControllerStatus"));
}

TEST_F(BackendStart, AdapterWithoutUsableSerialIsLockedUnderItsBusNumber)
{
    start(R"({
      "adapters": [
        { "name": "varrow", "family": "converged", "generation": "Varrow", "serial": "VRW1",
          "firmware": { "active": "11.4.204.20", "flash": "11.4.204.20", "boot": "11.4.204.1" },
          "oem": { "orvane_serial": "00", "oem_serial": "X" },
          "functions": [
            { "bus": 6, "function": 0, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 0,
              "mac": "00:00:C9:D5:00:40" } ] } ] })");
    ASSERT_EQ(0, VEXO_init());
    // The OEM data makes the serial unusable, so the adapter shows "N/A" and its key falls back to
    // its bus.
    EXPECT_EQ("N/A", value_at("Arcwright0/SerialNumber"));
    int count = 0;
    char keys[VEXO_MAX_ADAPTERS][VEXO_SERIAL_NUM_SIZE] = {};
    ASSERT_EQ(0, VEXO_enumerate_serial_numbers(&count, keys[0]));
    ASSERT_EQ(1, count);
    // Bus 6 written as "0x6", the same form the tree uses for bus numbers.
    EXPECT_STREQ("0x6", keys[0]);
    // Another process holding that key makes the adapter busy.
    hlvdtest::LockHolder holder(host_->path("/tmp/VEXO_ASIC_0x6.txt"));
    EXPECT_EQ("error 14", value_at("Arcwright0/ActiveFirmwareVersion"));
}

TEST_F(BackendStart, VarrowNicFunctionsWithTheFcDeviceIdStartNoAdapter)
{
    start(R"({
      "adapters": [
        { "name": "varrow", "family": "converged", "generation": "Varrow", "serial": "VRW2",
          "firmware": { "active": "11.4.204.20", "flash": "11.4.204.20", "boot": "11.4.204.1" },
          "functions": [
            { "bus": 6, "function": 0, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE220", "port": 0,
              "mac": "00:00:C9:D5:00:40" } ] } ] })");
    // Varrow NIC functions with this device id are not taken as an adapter, so init fails as it
    // does with no adapter found.
    EXPECT_EQ(1, VEXO_init());
    EXPECT_EQ(-1, tag_at("Arcwright0", VEXO_NODE_GROUP));
}

TEST_F(BackendStart, PersistenceFilesAreCheckedAndMigrated)
{
    start(kTwoAdapters);
    const std::string dir = host_->path("/etc/config/TAQ/vexo/");
    hlvdsim::make_dirs(dir);
    const std::string good_tgt =
        "Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,iqn.t,10.0.0.1,3260,,,Yes,Yes,None,None,None,,,,,Static,"
        "Prohibited,Prohibited,Prohibited,\n";
    // A well-formed target line already sits in the current location.
    hlvdtest::write_file(dir + "savetgt.txt", good_tgt);
    // Sixteen commas where seventeen belong.
    hlvdtest::write_file(dir + "savestp.txt",
                         "Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.1,3260,,,,,,,,,,,,\n");
    // Older locations: one renamed over nothing, one appended.
    hlvdsim::make_dirs(host_->path("/scratch/Orvane/"));
    const std::string opts = "Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,Yes,Yes,None,None,None,,,,,Prohibited,"
                             "Prohibited,Prohibited\n";
    // No file of this name exists in the current directory yet, so this one is moved there whole.
    hlvdtest::write_file(host_->path("/scratch/Orvane/intr_logopts.txt"), opts);
    hlvdsim::make_dirs(host_->path("/scratch/config/TAQ/vexo/"));
    // A file of this name does exist in the current directory, so this copy is appended to it.
    hlvdtest::write_file(host_->path("/scratch/config/TAQ/vexo/savetgt.txt"), good_tgt);

    ASSERT_EQ(0, VEXO_init());
    // The damaged line is dropped but the file is kept, now empty.
    EXPECT_EQ("", hlvdtest::read_file(dir + "savestp.txt")); // its only line was damaged
    // Append order: the existing line first, then the migrated one.
    EXPECT_EQ(good_tgt + good_tgt, hlvdtest::read_file(dir + "savetgt.txt"));
    EXPECT_EQ(opts, hlvdtest::read_file(dir + "intr_logopts.txt"));
    // Migrated files are removed from their older locations.
    EXPECT_FALSE(hlvdtest::file_exists(host_->path("/scratch/Orvane/intr_logopts.txt")));
    EXPECT_FALSE(hlvdtest::file_exists(host_->path("/scratch/config/TAQ/vexo/savetgt.txt")));
}

TEST_F(BackendStart, DefaultMachine)
{
    // An empty description loads the default machine of four adapters.
    start("");
    ASSERT_EQ(0, VEXO_init());
    EXPECT_EQ("AW3SIM00001", value_at("Arcwright0/SerialNumber"));
    EXPECT_EQ("55", value_at("Arcwright0/ArcwrightOnDieTemperature"));
    EXPECT_EQ("OEMAW3SIM1", value_at("Arcwright0/OEM/OEMSerialNumber"));
    // Adapters with an iSCSI function are found first.
    EXPECT_EQ("TRLSIM00001", value_at("Arcwright1/SerialNumber"));
    // Read as a string; no meaning is placed on the id itself.
    EXPECT_EQ("0x5A3C0E91", value_at("Arcwright1/PHYConfigurationId"));
    EXPECT_EQ("AW2SIM00001", value_at("Arcwright2/SerialNumber"));
    EXPECT_EQ("NIC/iSCSI", value_at("Arcwright2/Personality/AvailablePersonalities"));
    EXPECT_EQ("VRWSIM00001", value_at("Arcwright3/SerialNumber"));
    EXPECT_EQ(-1, tag_at("Arcwright4", VEXO_NODE_GROUP));
}

// An adapter group as the tree shows it: the PCI buses its functions name,
// and how many functions of each kind it holds.
struct Group {
    // Path of the adapter group, such as "Arcwright0".
    std::string path;
    // Bus numbers exactly as the tree writes them ("0x4"). One group should hold one bus.
    std::set<std::string> buses;
    int iscsi = 0;
    int nic = 0;
};

// Walks Arcwright0, Arcwright1, … until a lookup fails. For each adapter it counts
// iSCSIPhysicalHBAn and NICPhysicalHBAn from 0 up to the first gap, so a gap in the numbering
// hides any later function.
std::vector<Group> adapter_groups()
{
    std::vector<Group> out;
    for (int a = 0; tag_at("Arcwright" + std::to_string(a), VEXO_NODE_GROUP) >= 0; ++a) {
        Group g;
        g.path = "Arcwright" + std::to_string(a);
        for (const char *kind : {"iSCSIPhysicalHBA", "NICPhysicalHBA"}) {
            for (int f = 0;; ++f) {
                const std::string fn = g.path + "/" + kind + std::to_string(f);
                if (tag_at(fn, VEXO_NODE_GROUP) < 0)
                    break;
                g.buses.insert(value_at(fn + "/PCI/BusNumber"));
                // The conditional picks which counter the increment applies to.
                ++(std::strcmp(kind, "NICPhysicalHBA") == 0 ? g.nic : g.iscsi);
            }
        }
        out.push_back(g);
    }
    return out;
}

// The bus of a command log's PCI name ("0000:04:00.0") as the tree writes it.
std::string bus_of(const std::string &pci)
{
    char text[16];
    // Takes the two bus digits after "0000:", reads them as hex and prints them without leading
    // zeros: "0000:04:00.0" gives "04", then 4, then "0x4".
    std::snprintf(text, sizeof text, "0x%lx", std::strtoul(pci.substr(5, 2).c_str(), nullptr, 16));
    return text;
}

// A function whose controller attributes come back short is grouped as one
// whose attributes cannot be read: an iSCSI function is left out, a NIC
// function joins the adapter on the bus and device its driver lists. With
// the AW3 and the Trelmont answering short through either driver or both,
// each adapter stays a group of its own functions, and a property read of
// each adapter goes to a function of that adapter.
TEST_F(BackendStart, FunctionsWhoseAttributesComeBackShortStayWithTheirAdapter)
{
    // driver names the driver whose attribute read comes back short; an empty name means both
    // drivers answer short.
    const struct {
        const char *driver;
        int iscsi; // iSCSI functions the AW3 and the Trelmont show
    } cases[] = {{"iscsi", 0}, {"nic", 1}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("short through ") + (*c.driver ? c.driver : "both drivers"));
        start("");
        for (const char *adapter : {"aw3", "trelmont"})
            ASSERT_NO_FATAL_FAILURE(plan_short_attributes(root(), adapter, c.driver, 40, true));
        ASSERT_EQ(0, VEXO_init());
        std::map<std::string, Group> by_bus;
        for (const Group &g : adapter_groups()) {
            // A group whose functions name two buses would mean functions from different adapters
            // were merged.
            ASSERT_EQ(1u, g.buses.size()) << g.path << " holds functions of several adapters";
            // emplace fails on a second group with the same bus, which would mean one adapter was
            // split into two groups.
            EXPECT_TRUE(by_bus.emplace(*g.buses.begin(), g).second) << "two groups on bus " << *g.buses.begin();
        }
        // The AW2, the AW3, the Trelmont and the Varrow.
        std::vector<std::string> buses;
        for (const auto &b : by_bus)
            buses.push_back(b.first);
        // The map sorts its keys as strings; all four are single hex digits, so string order
        // matches bus order.
        ASSERT_EQ((std::vector<std::string>{"0x3", "0x4", "0x5", "0x6"}), buses);
        for (const auto &b : by_bus) {
            SCOPED_TRACE(b.second.path + " on bus " + b.first);
            EXPECT_EQ(2, b.second.nic);
            // Only the AW3 and the Trelmont, on buses 0x4 and 0x5, have an iSCSI function to show.
            EXPECT_EQ(b.first == "0x4" || b.first == "0x5" ? c.iscsi : 0, b.second.iscsi);
            // The log is cleared per adapter, so the one (1, 121) command checked below belongs to
            // this read.
            clear_log(root());
            EXPECT_EQ(std::string::npos, value_at(b.second.path + "/ArcwrightOnDieTemperature").find("error"));
            const std::vector<nlohmann::json> sent = fw_sent(root(), 1, 121);
            ASSERT_EQ(1u, sent.size());
            // The command went to a function on this group's own bus, not to a function of another
            // adapter.
            EXPECT_EQ(b.first, bus_of(sent[0].value("pci", "")));
        }
        // Each case stops its client, so the next start() begins with a fresh host and no open
        // init.
        ASSERT_EQ(0, VEXO_exit());
    }
}

TEST(PersistenceLines, SoundnessByCommasAndKeys)
{
    // No init runs; the database check works on the files alone.
    SimHost host;
    const std::string dir = host.path("/etc/config/TAQ/vexo/");
    hlvdsim::make_dirs(dir);
    struct Case {
        const char *line;
        bool kept;
    } cases[] = {
        {"Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n", true},
        {"Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,1,2,3,4,5,6,7,8,9,10,11,12,13,14\n", false},
        {"Adapter0,iSCSIPhysicalHBA0,LogicalHBA0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n", false},
        {"Arcwright0,NICPhysicalHBA0,LogicalHBA0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n", false},
        {"", true},
    };
    for (const Case &c : cases) {
        hlvdtest::write_file(dir + "savestp.txt", c.line);
        // The check returns 0 whether or not it dropped a line.
        EXPECT_EQ(0, VEXO_check_for_corrupted_database());
        // A bad line is dropped; the file stays.
        EXPECT_EQ(c.kept ? c.line : "", hlvdtest::read_file(dir + "savestp.txt")) << c.line;
    }
}

} // namespace start_test
} // namespace
