// The client layer's function records on simulated adapters: MAC addresses
// (current and configured) and the PCI configuration space that the dump
// actions give, with its revision byte, and what the records hold when the
// firmware cannot answer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_records.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"
#include "mal_fixture.h"

namespace {
namespace mal_function_macs_test {

// Adapters in tree order: the AW3 adapter (it has an iSCSI function), then
// the NIC-only ones in machine order.
enum { AW3 = 0, AW2 = 1, VARROW = 2 };

std::vector<uint8_t> mac(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f)
{
    return {a, b, c, d, e, f};
}

std::vector<uint8_t> six(const uint8_t *p)
{
    return std::vector<uint8_t>(p, p + 6);
}

class MalFunctionMacs : public maltest::MachineTest {
protected:
    MalFunctionMacs() : MachineTest(maltest::function_macs_machine()) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
        adapters_ = adapters();
        ASSERT_EQ(3u, adapters_.size());
    }
    node_tag_t function(int adapter, int kind)
    {
        std::vector<node_tag_t> all = functions(adapters_[adapter], kind);
        EXPECT_GE(all.size(), 1u);
        return all.empty() ? VEXO_NO_TAG : all[0];
    }
    // Every later command of this opcode of subsystem 1 fails.
    void plan(int opcode) { plan_status(1, opcode); }

    std::vector<node_tag_t> adapters_;
};

TEST_F(MalFunctionMacs, RecordsCarryMacsAndConfigurationSpace)
{
    const struct {
        int adapter;
        std::vector<uint8_t> current;
        std::vector<uint8_t> configured;
        uint16_t vendor;
        uint8_t revision;
    } nics[] = {
        {AW3, mac(0, 0, 0xC9, 0xB3, 0, 0x20), mac(2, 0, 0xC9, 0xB3, 1, 0x20), 0x19A2, 0x10},
        {AW2, mac(0, 0, 0xC9, 0xA2, 0, 0x10), mac(2, 0, 0xC9, 0xA2, 1, 0x10), 0x19A2, 0x02},
        {VARROW, mac(0, 0, 0xC9, 0xD5, 0, 0x40), mac(0, 0, 0xC9, 0xD5, 0, 0x40), 0x10DF, 0x21},
    };
    for (const auto &n : nics) {
        SCOPED_TRACE(n.adapter);
        MAL_NicPhysicalProperties rec;
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(RM_STATUS_OK, MAL_GetNicPhysicalProperties(function(n.adapter, MAL_HBA_NIC), &rec));
        EXPECT_EQ(n.current, six(rec.MACAddress));
        EXPECT_EQ(n.configured, six(rec.PermanentMACAddress));
        EXPECT_EQ(n.vendor, rec.PciConfigSpace[0] | rec.PciConfigSpace[1] << 8);
        EXPECT_EQ(n.revision, rec.PciConfigSpace[8]);
        EXPECT_EQ(0x02, rec.PciConfigSpace[0x0B]) << "network controller";
        EXPECT_EQ(0x10DF, rec.PciConfigSpace[0x2C] | rec.PciConfigSpace[0x2D] << 8);
    }

    node_tag_t iscsi = function(AW3, MAL_HBA_ISCSI);
    uint8_t space[MAL_PCI_CONFIG_SIZE] = {};
    EXPECT_EQ(RM_STATUS_OK, MAL_Dump_PciConfigRegion(iscsi, "DumpiSCSIPCIConfigRegion", space));
    EXPECT_EQ(0x0712, space[2] | space[3] << 8);
    EXPECT_EQ(0x10, space[8]);
    EXPECT_EQ(0x01, space[0x0B]) << "mass storage controller";
    // The whole record also needs the function's domain, which its logical
    // HBA (built at back-end start) names.
    ASSERT_NE(nullptr, get_first_instance(get_node(iscsi), "LogicalHBA"));
    MAL_iSCSIPhysicalProperties phys;
    std::memset(&phys, 0, sizeof phys);
    EXPECT_EQ(RM_STATUS_OK, MAL_GetiSCSIPhysicalProperties(iscsi, &phys));
    EXPECT_EQ(0x10, phys.PciConfigSpace[8]);
    EXPECT_EQ(2u, phys.pci.FunctionNumber);
    MAL_iSCSINicConfigProperties config;
    std::memset(&config, 0, sizeof config);
    EXPECT_EQ(RM_STATUS_OK, MAL_GetiSCSINicConfigProperties(iscsi, &config));
    EXPECT_EQ(mac(0, 0, 0xC9, 0xB3, 0, 0x22), six(config.MACAddress));
    EXPECT_EQ(mac(2, 0, 0xC9, 0xB3, 1, 0x22), six(config.PermanentMACAddress));
}

// Without the configured MAC the current one stands in; a configuration
// space that cannot be read is a failure of the dump, and the NIC record
// keeps zeros for it.
TEST_F(MalFunctionMacs, WhatTheRecordsHoldWhenTheFirmwareCannotAnswer)
{
    plan(164); // profile configuration
    plan(72);  // configuration space
    MAL_NicPhysicalProperties nic;
    std::memset(&nic, 0, sizeof nic);
    EXPECT_EQ(RM_STATUS_OK, MAL_GetNicPhysicalProperties(function(AW3, MAL_HBA_NIC), &nic));
    EXPECT_EQ(mac(0, 0, 0xC9, 0xB3, 0, 0x20), six(nic.MACAddress));
    EXPECT_EQ(mac(0, 0, 0xC9, 0xB3, 0, 0x20), six(nic.PermanentMACAddress));
    EXPECT_EQ(0, nic.PciConfigSpace[8]);

    node_tag_t iscsi = function(AW3, MAL_HBA_ISCSI);
    MAL_iSCSINicConfigProperties config;
    std::memset(&config, 0, sizeof config);
    EXPECT_EQ(RM_STATUS_OK, MAL_GetiSCSINicConfigProperties(iscsi, &config));
    EXPECT_EQ(mac(0, 0, 0xC9, 0xB3, 0, 0x22), six(config.PermanentMACAddress));
    uint8_t space[MAL_PCI_CONFIG_SIZE] = {};
    EXPECT_NE(RM_STATUS_OK, MAL_Dump_PciConfigRegion(iscsi, "DumpiSCSIPCIConfigRegion", space));
}

} // namespace mal_function_macs_test
} // namespace
