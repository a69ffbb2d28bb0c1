// The client layer over the back end on simulated machines: start, the
// enumerations and the discovery records of every generation, their failure
// values, and a busy adapter.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_records.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mal_fixture.h"

namespace {
namespace mal_machine_test {

using namespace maltest;

// Fixture over the machine with every generation; SetUp checks the driver version and hierarchy
// strings the base fixture read, then keeps the adapter tags that every test indexes with the enum
// below.
class MalMachine : public MachineTest {
protected:
    MalMachine() : MachineTest(generations_machine()) {}
    void SetUp() override
    {
        // Stops this SetUp when the base one failed, so adapters() is never called on a machine
        // that did not start.
        ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
        EXPECT_STREQ("12.0.1215.0", service_);
        EXPECT_STREQ("10.6", hierarchy_);
        adapters_ = adapters();
        // Tests index adapters_ directly with AW3 to VARROW (0 to 3), so fewer than four tags must
        // end the test here rather than read past the vector.
        ASSERT_EQ(4u, adapters_.size());
    }

    std::vector<node_tag_t> adapters_;
};

// Adapters in the order of the tree: AW3 (from its iSCSI function), then
// the NIC-only adapters in machine order.
enum { AW3 = 0, AW2 = 1, TRELMONT = 2, VARROW = 3 };

TEST_F(MalMachine, AdapterRecordsOfEveryGeneration)
{
    // Expected values for one adapter: word is compared with PersonalityManagementWord and fat
    // with FATDataValid.
    struct Row {
        int index;
        const char *serial;
        const char *active;
        const char *fleet;
        const char *ipl;
        uint32_t word;
        int fat; // the firmware holds log data
    } rows[] = {
        {AW3, "AW3M0001", "10.2.370.15", "N/A", "A3ENTFB", 0x7, 1},
        {AW2, "AW2M0001", "4.2.433.604", "N/A", "N/A", 0x3, 0},
        {TRELMONT, "TRLM0001", "11.1.183.23", "Disabled", "T5ANTF01", 0x1, 1},
        {VARROW, "VRWM0001", "11.4.204.20", "Enabled", "VRWIPL01", 0x5, 0},
    };
    // Every generation goes through the same MAL_GetAWProperties call, and IsSecureJumperEnabled
    // and FirmwareStatus are expected to be identical for all four.
    for (const Row &r : rows) {
        MAL_AWProperties rec;
        // Zeroing first means any string the reader leaves unset compares as empty instead of as
        // leftover stack bytes.
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(RM_STATUS_OK, MAL_GetAWProperties(adapters_[r.index], &rec));
        EXPECT_STREQ(r.serial, rec.SerialNumber);
        EXPECT_STREQ(r.active, rec.ActiveFirmwareVersion);
        EXPECT_STREQ(r.fleet, rec.FleetView);
        EXPECT_STREQ(r.ipl, rec.IPLFileName);
        EXPECT_EQ(r.word, rec.PersonalityManagementWord);
        EXPECT_STREQ("N/A", rec.IsSecureJumperEnabled);
        EXPECT_EQ(r.fat, rec.FATDataValid);
        EXPECT_STREQ("Working", rec.FirmwareStatus);
    }
    // These fields are checked on AW3 alone, with a fresh zeroed record.
    MAL_AWProperties aw3;
    std::memset(&aw3, 0, sizeof aw3);
    ASSERT_EQ(RM_STATUS_OK, MAL_GetAWProperties(adapters_[AW3], &aw3));
    EXPECT_STREQ("Converged network adapter, two ports", aw3.Description);
    EXPECT_STREQ("10.2.370.19", aw3.FirmwareVersionOnFlash);
    EXPECT_STREQ("10.2.370.2", aw3.BootCodeVersion);
    // Worked number: 300 is 0x12C, and keeping its low byte gives 0x2C, which is 44.
    EXPECT_EQ(44, aw3.ArcwrightOnDieTemperature); // 300, low 8 bits
    EXPECT_STREQ("OEMAW3M0001", aw3.OEMSerialNumber);
}

TEST_F(MalMachine, FunctionRecords)
{
    // AW3 is expected to expose two NIC functions and one iSCSI function.
    std::vector<node_tag_t> nics = functions(adapters_[AW3], MAL_HBA_NIC);
    std::vector<node_tag_t> iscsis = functions(adapters_[AW3], MAL_HBA_ISCSI);
    ASSERT_EQ(2u, nics.size());
    ASSERT_EQ(1u, iscsis.size());
    // Port discovery gives the adapter one port group per physical port.
    std::vector<node_tag_t> ports = functions(adapters_[AW3], MAL_HBA_PORT);
    ASSERT_EQ(2u, ports.size());
    MAL_Group_PortDiscoveryAndConfiguration port;
    std::memset(&port, 0, sizeof port);
    // ports[1] is the second port group, and its PortNumber of 1 shows ports are numbered from 0.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetGroup_PortDiscoveryAndConfiguration(ports[1], &port));
    EXPECT_EQ(1, port.PortNumber);

    MAL_NicPhysicalProperties nic;
    std::memset(&nic, 0, sizeof nic);
    // nics[1] is the second NIC function: PCI function 1 on bus 4, port 1, interface vmnic1.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetNicPhysicalProperties(nics[1], &nic));
    EXPECT_EQ(0x19a2u, nic.pci.VendorID);
    EXPECT_EQ(0x0710u, nic.pci.DeviceID);
    EXPECT_EQ(0xe70eu, nic.pci.SubsysDeviceID);
    EXPECT_EQ(4u, nic.pci.BusNumber);
    EXPECT_EQ(1u, nic.pci.FunctionNumber);
    EXPECT_EQ(1, nic.PortNumber);
    EXPECT_STREQ("vmnic1", nic.IfName);
    EXPECT_STREQ("ovnnet.o", nic.driver.DriverName);
    EXPECT_STREQ("12.0.1215.0", nic.driver.DriverVersion);
    EXPECT_EQ(0, nic.IsVF);

    MAL_NicPhysicalProperties discovery;
    std::memset(&discovery, 0, sizeof discovery);
    // The discovery variant is checked on nics[0], where PCI function and port number are both 0.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetNicPhysicalPropertiesForDiscovery(nics[0], &discovery));
    EXPECT_EQ(0u, discovery.pci.FunctionNumber);
    EXPECT_EQ(0, discovery.PortNumber);

    MAL_iSCSIPhysicalProperties iscsi;
    std::memset(&iscsi, 0, sizeof iscsi);
    // The status is not checked here; the field expectations below show whether the record was
    // filled.
    MAL_GetiSCSIPhysicalProperties(iscsis[0], &iscsi);
    EXPECT_EQ(0x0712u, iscsi.pci.DeviceID);
    EXPECT_EQ(2u, iscsi.pci.FunctionNumber);
    EXPECT_EQ(20, iscsi.DefaultETO);
    EXPECT_EQ(-1, iscsi.LDTO); // "N/A" on a callback-driven function
    EXPECT_EQ(16, iscsi.MaxCDBLength);
    EXPECT_STREQ("ovniscsi.o", iscsi.driver.DriverName);

    MAL_iSCSINicConfigProperties config;
    std::memset(&config, 0, sizeof config);
    // The NIC-side configuration is read through the iSCSI function's tag, not through a NIC
    // function.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetiSCSINicConfigProperties(iscsis[0], &config));
    EXPECT_STREQ("10Gb", config.PortMaxSpeed); // the NIC parameters of the iSCSI function
}

TEST_F(MalMachine, FailingReadsLeaveTheirFailureValues)
{
    // Each plan_status call makes the simulated firmware return a failure for the command with
    // that subsystem and opcode.
    plan_status(1, 32);  // controller attributes: the version on flash cannot be read
    plan_status(1, 121); // additional attributes: nor the temperature
    MAL_AWProperties rec;
    std::memset(&rec, 0, sizeof rec);
    // The whole read still returns OK: a failing attribute read only leaves its failure value in
    // the fields that depend on it, and the other fields such as the active version are still
    // filled.
    ASSERT_EQ(RM_STATUS_OK, MAL_GetAWProperties(adapters_[AW3], &rec));
    EXPECT_STREQ("Not Available", rec.FirmwareVersionOnFlash);
    EXPECT_STREQ("10.2.370.15", rec.ActiveFirmwareVersion);
    // 0 instead of the 44 of a successful read, because the additional attributes could not be
    // read.
    EXPECT_EQ(0, rec.ArcwrightOnDieTemperature);
    // Varrow re-reads its additional attributes on every read: set 2 fails.
    std::memset(&rec, 0, sizeof rec);
    // The same plan for opcode 121 is still in place when Varrow is read, so its IPL file name and
    // UEFI version fall back to "Not Available".
    ASSERT_EQ(RM_STATUS_OK, MAL_GetAWProperties(adapters_[VARROW], &rec));
    EXPECT_STREQ("Not Available", rec.IPLFileName);
    EXPECT_STREQ("Not Available", rec.UEFINICVersion);
}

TEST_F(MalMachine, AnotherProcessHoldingTheAdapterGivesBusy)
{
    // Takes the adapter's lock by serial, as a second process would, for the lifetime of this
    // object.
    LockHolder other("AW3M0001");
    ASSERT_TRUE(other.holding());
    MAL_AWProperties rec;
    std::memset(&rec, 0, sizeof rec);
    // The held lock makes the read return busy before anything is copied, so SerialNumber keeps
    // the empty string from the memset.
    EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, MAL_GetAWProperties(adapters_[AW3], &rec));
    EXPECT_STREQ("", rec.SerialNumber);
    // Other adapters are not held.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetAWProperties(adapters_[AW2], &rec));
}

} // namespace mal_machine_test
} // namespace
