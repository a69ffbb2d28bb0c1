// Discovery of the functions the drivers serve, into the driver tables:
// through the enumeration callbacks (with the fall-back to the older NIC
// list) and through the legacy devices.
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/device_child.h"
#include "mgmt/aw/vexo-backend/linux/driver_discovery.h"
#include "mgmt/vexo/core/debug.h"
#include "sim/command_log.h"
#include "sim/machine.h"
#include "support/sim_host.h"
#include "vmkmgmt.h"

namespace
{
namespace discovery_test
{

// A machine with `count` NIC functions on one converged adapter, served the
// way `driver` says; `drivers` is the description's "drivers" object.
std::string nic_machine(int count, const char *driver, const std::string &drivers = "{}")
{
    // Functions are laid out eight per bus: index i goes to bus 0x10 + i/8 and function i%8, so i
    // = 31 is bus 0x13 function 7 and i = 127 is bus 0x1f function 7.
    std::string fns;
    for (int i = 0; i < count; ++i) {
        char f[200];
        std::snprintf(f, sizeof f,
                      R"(%s{ "bus": %d, "function": %d, "kind": "nic", "device_id": "0x0710", "driver": "%s" })",
                      i ? "," : "", 0x10 + i / 8, i % 8, driver);
        fns += f;
    }
    // The function entries are joined into one converged adapter, with the drivers object placed
    // ahead of it.
    return R"({"drivers": )" + drivers +
           R"(, "adapters": [{ "name": "a", "family": "converged", "generation": "AW3", "functions": [)" + fns + "]}]}";
}

class Discovery : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each test starts from zeroed tables, so a value seen afterwards was written by the
        // discovery under test.
        std::memset(&vexo_glob, 0, sizeof vexo_glob);
    }
    void TearDown() override
    {
        // No management handle may be left open; then any legacy device slots still open are
        // closed.
        EXPECT_EQ(0, vmk_MgmtUserOpenHandleCount());
        os_put_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA);
        os_put_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    }
    int open_slots(const os_handle_t *h)
    {
        // Counts slots holding a handle, every value other than -1.
        int n = 0;
        for (int i = 0; i < VEXO_MAX_HBA; ++i)
            n += h[i] != -1;
        return n;
    }
};

// Callback functions fill the name, PCI fields and driver type but open no handle; the name is
// domain:bus:device.function in hex, so segment 1, bus 10, function 3 gives "0001:0a:00.3".
TEST_F(Discovery, CallbackDriversFillTheTablesAndOpenNothing)
{
    hlvdtest::SimHost host(R"({"adapters": [{ "name": "a", "family": "converged", "generation": "AW3",
      "functions": [
        { "segment": 1, "bus": 10, "function": 3, "kind": "nic", "driver": "callback", "ifname": "vmnic12" },
        { "segment": 1, "bus": 10, "function": 4, "kind": "iscsi", "driver": "callback", "vmhba": "vmhba40" } ] }]})");
    EXPECT_EQ(1, os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA));
    EXPECT_EQ(1, os_get_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA));
    EXPECT_STREQ("0001:0a:00.3", vexo_glob.nic.pci_dev_name[0]);
    EXPECT_STREQ("vmnic12", vexo_glob.nic.ifnames[0]);
    EXPECT_EQ(VEXO_DRV_CALLBACK, vexo_glob.nic.driver_type[0]);
    EXPECT_EQ(1, vexo_glob.nic.pci_info[0].domain_number);
    EXPECT_EQ(10, vexo_glob.nic.pci_info[0].bus_number);
    EXPECT_EQ(0, vexo_glob.nic.pci_info[0].device_number);
    EXPECT_EQ(3, vexo_glob.nic.pci_info[0].pf_num);
    EXPECT_STREQ("0001:0a:00.4", vexo_glob.iscsi.pci_dev_name[0]);
    EXPECT_STREQ("vmhba40", vexo_glob.iscsi.vmhba[0]);
    EXPECT_EQ(VEXO_DRV_CALLBACK, vexo_glob.iscsi.driver_type[0]);
    EXPECT_EQ(4, vexo_glob.iscsi.pci_info[0].pf_num);
    EXPECT_EQ(0, open_slots(vexo_glob.nic.os_handles));
    EXPECT_EQ(0, open_slots(vexo_glob.iscsi.os_handles));
}

TEST_F(Discovery, NicListFallsBackWhenTheLargerListIsMissing)
{
    // The NIC driver is described without callback 32; the enumeration must still find all three
    // functions, and the command log must show it asked for callback 17.
    hlvdtest::SimHost host(nic_machine(3, "callback", R"({"ovnnet": {"missing_callbacks": [32]}})"));
    EXPECT_EQ(3, VEXO_enumerate_ovn_nics(0));
    EXPECT_STREQ("0000:10:00.2", vexo_glob.nic.pci_dev_name[2]);
    bool asked_17 = false;
    for (const nlohmann::json &e : hlvdsim::log_read(host.root()))
        asked_17 = asked_17 || (e["kind"] == "driver" && e["callback"] == 17);
    EXPECT_TRUE(asked_17);
}

TEST_F(Discovery, DriverCountsAreBoundedByTheirLists)
{
    {
        // The older list holds 32 functions, whatever count the driver reports.
        hlvdtest::SimHost host(nic_machine(40, "callback", R"({"ovnnet": {"missing_callbacks": [32]}})"));
        // With 40 functions reported through the older list, 32 are filled; slot 32 stays ""
        // because vexo_glob was zeroed before.
        EXPECT_EQ(32, VEXO_enumerate_ovn_nics(0));
        EXPECT_STREQ("0000:13:00.7", vexo_glob.nic.pci_dev_name[31]);
        EXPECT_STREQ("", vexo_glob.nic.pci_dev_name[32]);
    }
    // The tables are zeroed again so the second host starts from empty slots.
    std::memset(&vexo_glob, 0, sizeof vexo_glob);
    {
        // The table holds 128.
        hlvdtest::SimHost host(nic_machine(130, "callback"));
        // 130 functions fill 128 slots, and slot 127 holds the function at bus 0x1f function 7.
        EXPECT_EQ(128, VEXO_enumerate_ovn_nics(0));
        EXPECT_STREQ("0000:1f:00.7", vexo_glob.nic.pci_dev_name[127]);
    }
}

TEST_F(Discovery, EveryEnumerationLeavesTheSlotsAsTheListSays)
{
    // The enumeration runs before every NIC command. A slot whose contents
    // changed since it was filled (as the legacy path changes the PCI
    // location) is filled and parsed again, and the list's changes show.
    hlvdtest::SimHost host(nic_machine(3, "callback"));
    ASSERT_EQ(3, VEXO_enumerate_ovn_nics(0));
    // Three slots are altered by hand so the next enumeration must refill them from the list.
    vexo_glob.nic.pci_info[1].bus_number = 0x77;
    vexo_glob.nic.pci_dev_name[2][0] = 'X';
    vexo_glob.nic.ifnames[0][0] = 'Z';
    ASSERT_EQ(3, VEXO_enumerate_ovn_nics(0));
    EXPECT_EQ(0x10, vexo_glob.nic.pci_info[1].bus_number);
    EXPECT_STREQ("0000:10:00.2", vexo_glob.nic.pci_dev_name[2]);
    EXPECT_STREQ("vmnic0", vexo_glob.nic.ifnames[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VEXO_DRV_CALLBACK, vexo_glob.nic.driver_type[i]);

    hlvdsim::Machine m;
    {
        // The machine description is loaded, changed and saved while the host state is locked.
        hlvdsim::StateLock lock(host.root());
        ASSERT_TRUE(hlvdsim::load_machine(host.root(), m, nullptr));
        // Function index 1 moves to bus 0x21, so the next enumeration must show "0000:21:00.1".
        m.doc["adapters"][0]["functions"][1]["bus"] = 0x21;
        ASSERT_TRUE(hlvdsim::save_machine(host.root(), m, nullptr));
    }
    ASSERT_EQ(3, VEXO_enumerate_ovn_nics(0));
    EXPECT_STREQ("0000:21:00.1", vexo_glob.nic.pci_dev_name[1]);
    EXPECT_EQ(0x21, vexo_glob.nic.pci_info[1].bus_number);
}

TEST_F(Discovery, EveryEnumerationLogsEverySlot)
{
    hlvdtest::SimHost host(nic_machine(3, "callback"));
    // The log file is opened and the level raised before enumerating, and closed before the file
    // is read.
    ASSERT_EQ(0, vexo_log_open());
    vexo_debug_level = VEXO_LOG_DEBUG;
    ASSERT_EQ(3, VEXO_enumerate_ovn_nics(0));
    ASSERT_EQ(3, VEXO_enumerate_ovn_nics(0));
    vexo_log_close();
    std::string log = hlvdtest::read_file(host.path(VEXO_LOG_FILE));
    auto count = [&log](const std::string &text) {
        int n = 0;
        // Each search restarts one character after the last hit, counting every occurrence.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    // Each of the two enumerations logs slot 2 once, so its line appears twice.
    EXPECT_EQ(2, count("VEXO_enumerate_ovn_nics:2:vmnic2,0000:10:00.2\n"));
    // Three slots parsed in each of two enumerations give six lines.
    EXPECT_EQ(6, count("vexo_parse_pci_name:point = 0000\n"));
}

TEST_F(Discovery, NoDriverFindsNothing)
{
    hlvdtest::SimHost host(R"({"adapters": []})");
    EXPECT_EQ(0, os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA));
    EXPECT_EQ(0, os_get_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA));
    // Slot 0 was zeroed by SetUp, so -1 here is written by the discovery itself.
    EXPECT_EQ(-1, vexo_glob.nic.os_handles[0]);
    EXPECT_EQ(0, open_slots(vexo_glob.iscsi.os_handles));
}

TEST_F(Discovery, LegacyIscsiDevicesFillSlotsFromZero)
{
    RUN_WITH_DEVICES();
    hlvdtest::SimHost host(R"({"adapters": [{ "name": "a", "family": "converged", "generation": "AW2",
      "functions": [
        { "bus": 9, "function": 2, "kind": "iscsi", "driver": "legacy", "legacy_device": 0 },
        { "bus": 9, "function": 3, "kind": "iscsi", "driver": "legacy", "legacy_device": 2 } ] }]})");
    // Legacy devices 0 and 2 fill slots 0 and 1, so the slots count from zero whatever the device
    // numbers.
    EXPECT_EQ(2, os_get_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA));
    EXPECT_GE(vexo_glob.iscsi.os_handles[0], 0);
    EXPECT_GE(vexo_glob.iscsi.os_handles[1], 0);
    EXPECT_EQ(2, open_slots(vexo_glob.iscsi.os_handles));
    // The opened device must carry close-on-exec.
    EXPECT_EQ(FD_CLOEXEC, fcntl(vexo_glob.iscsi.os_handles[0], F_GETFD) & FD_CLOEXEC);
    os_put_port_instances(vexo_glob.iscsi.os_handles, VEXO_MAX_HBA);
    // Putting the instances closes every slot back to -1.
    EXPECT_EQ(0, open_slots(vexo_glob.iscsi.os_handles));
}

TEST_F(Discovery, LegacyNicDeviceAndInterfaceNames)
{
    RUN_WITH_DEVICES();
    hlvdtest::SimHost host(R"({"adapters": [{ "name": "a", "family": "converged", "generation": "AW2",
      "functions": [
        { "bus": 9, "function": 0, "kind": "nic", "driver": "legacy", "ifname": "vmnic_long_name" },
        { "bus": 9, "function": 1, "kind": "nic", "driver": "legacy" } ] }]})");
    EXPECT_EQ(2, os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA));
    EXPECT_GE(vexo_glob.nic.os_handles[0], 0) << "the NIC device stays open in slot 0";
    EXPECT_EQ(9, vexo_glob.nic.pci_info[1].bus_number);
    EXPECT_EQ(1, vexo_glob.nic.pci_info[1].pf_num);
    // The configured interface name is cut to nine characters.
    EXPECT_STREQ("vmnic_lon", vexo_glob.nic.ifnames[0]) << "nine characters of the configured name";
    // The second function has no configured name and gets "vmnic1".
    EXPECT_STREQ("vmnic1", vexo_glob.nic.ifnames[1]);
    EXPECT_EQ(VEXO_DRV_LEGACY_IFNAME, vexo_glob.nic.driver_type[1]);
    os_put_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA);
    EXPECT_EQ(-1, vexo_glob.nic.os_handles[0]);

    // Without the host's configuration file the device is closed again.
    unlink(host.path("/etc/vmware/esx.conf").c_str());
    // Both functions are still found, but the NIC device in slot 0 is no longer left open.
    EXPECT_EQ(2, os_get_nic_port_instances(vexo_glob.nic.os_handles, VEXO_MAX_HBA));
    EXPECT_EQ(-1, vexo_glob.nic.os_handles[0]);
}

} // namespace discovery_test
} // namespace
