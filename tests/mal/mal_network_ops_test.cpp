// The client layer's network boot, MAC, throttle, VNTag and trace operations
// on simulated adapters, checked through the values the tree reads back and
// the firmware commands the handlers sent.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_log_ops.h"
#include "mal/mal_network_ops.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "mal_fixture.h"
#include "sim/command_log.h"

namespace
{
namespace mal_network_ops_test
{

// Fixture over the trace configuration machine that finds its one adapter and NIC function, then
// clears the startup commands from the log.
class MalNetworkOps : public maltest::MachineTest
{
  protected:
    MalNetworkOps() : MachineTest(maltest::trace_config_machine()) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
        // Fills adapter_ and nic_; a failure ends SetUp before any test uses the -1 tags.
        ASSERT_NO_FATAL_FAILURE(only_adapter(&adapter_));
        ASSERT_NO_FATAL_FAILURE(only_function(adapter_, MAL_HBA_NIC, &nic_));
        hlvdsim::log_clear(host_.root());
    }

    // Counts the logged firmware commands with this subsystem and opcode.
    size_t sent(int subsystem, int opcode) { return fw_sent(subsystem, opcode).size(); }
    // Reads one mode property under ExtFATData; module 1, mode 0, "TraceLevel" reads
    // ExtFATData/ExtFATModule1/ExtFATMode0/TraceLevel.
    std::string mode_value(int module, int mode, const char *prop)
    {
        return value(adapter_, "ExtFATData/ExtFATModule" + std::to_string(module) + "/ExtFATMode" +
                                   std::to_string(mode) + "/" + prop);
    }

    node_tag_t adapter_ = -1;
    node_tag_t nic_ = -1;
};

TEST_F(MalNetworkOps, NetworkBootStateAndMethod)
{
    // Without a method the slot goes as absent: enabling then lacks one,
    // and nothing is written.
    const struct {
        // Each row's results carry over into the next row: the first row fails and leaves the
        // state "Enabled", the second disables, the third enables with PXE.
        const char *method;
        int enable;
        RM_STATUS result;
        const char *state;
        size_t writes;
    } rows[] = {
        {nullptr, 1, RM_STATUS_ERROR_MANAGEMENT_LIBRARY, "Enabled", 0},
        {nullptr, 0, RM_STATUS_OK, "Disabled", 1},
        {"PXE", 1, RM_STATUS_OK, "Enabled", 1},
    };
    // The log is cleared per row, so sent(1, 67) counts only this row's write.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.method ? r.method : "(none)");
        hlvdsim::log_clear(host_.root());
        EXPECT_EQ(r.result, MAL_SetNetbootParams(nic_, r.method, r.enable));
        EXPECT_EQ(r.writes, sent(1, 67));
        EXPECT_EQ(r.state, value(nic_, "NetworkBootConfiguration/NetworkBootState"));
    }
    // The method written by the last row is still PXE after the loop.
    EXPECT_EQ("PXE", value(nic_, "NetworkBootConfiguration/NetworkBootMethod"));
}

TEST_F(MalNetworkOps, BootVlanIsWrittenAndOutOfRangeIsRefused)
{
    EXPECT_EQ(RM_STATUS_OK, MAL_SetVLANProps(nic_, 7, 5));
    EXPECT_EQ("7", value(nic_, "NetworkBootConfiguration/VLANId"));
    EXPECT_EQ("5", value(nic_, "NetworkBootConfiguration/VLANPriority"));
    hlvdsim::log_clear(host_.root());
    // 4096 lies outside the 12-bit VLAN ID range 0 to 4095, and priority 8 lies outside the 3-bit
    // range 0 to 7.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_SetVLANProps(nic_, 4096, 0));
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_SetVLANProps(nic_, 1, 8));
    // Neither refused value reached the firmware.
    EXPECT_EQ(0u, sent(21, 4));
}

TEST_F(MalNetworkOps, MacAddressesOfNoneOrBroadcastAreRefusedBeforeTheTree)
{
    const uint8_t zeros[6] = {0, 0, 0, 0, 0, 0};
    const uint8_t ones[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // The all-zero and all-ones addresses are refused by both setters before the tree is used.
    for (const uint8_t *mac : {zeros, ones}) {
        EXPECT_EQ(RM_STATUS_ERROR_INVALID_MAC_ADDRESS, MAL_SetVolatileMACAddress(nic_, mac));
        EXPECT_EQ(RM_STATUS_ERROR_INVALID_MAC_ADDRESS, MAL_SetNonVolatileMACAddress(nic_, mac));
        // Even a tag that names nothing is not looked at.
        EXPECT_EQ(RM_STATUS_ERROR_INVALID_MAC_ADDRESS, MAL_SetVolatileMACAddress(-5, mac));
    }
    // None of the six refused calls sent a command.
    EXPECT_EQ(0u, commands().size());
    const uint8_t mac[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
    EXPECT_EQ(RM_STATUS_OK, MAL_SetVolatileMACAddress(nic_, mac));
    // The tree shows the address as dash-separated hex pairs.
    EXPECT_EQ("02-10-20-30-40-50", value(nic_, "NetworkBootConfiguration/VolatileMACAddress"));
}

TEST_F(MalNetworkOps, TxThrottleOfAGenerationWithoutOne)
{
    // The generation has no throttle: the value reads "N/A", which the
    // integer reader gives as 0, and a write is refused.
    node_tag_t port = child(adapter_, "PortDiscoveryAndConfiguration0");
    // Starts at 7 so that the reader's write of 0 can be seen.
    int32_t v = 7;
    EXPECT_EQ(RM_STATUS_OK, MAL_GetTxThrottle(port, &v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_SetTxThrottle(port, 1));
    EXPECT_EQ(0u, commands().size());
}

TEST_F(MalNetworkOps, VNTagIsNotAvailableOnThisTree)
{
    // Starts at 7 to show that the unavailable reader writes nothing.
    int32_t enabled = 7;
    EXPECT_EQ(RM_STATUS_ERROR_NOT_AVAILABLE, MAL_GetVNTagState(nic_, &enabled));
    EXPECT_EQ(7, enabled);
    EXPECT_EQ(RM_STATUS_ERROR_NOT_AVAILABLE, MAL_SetVNTagState(nic_, 1));
    EXPECT_EQ(RM_STATUS_ERROR_NOT_AVAILABLE, MAL_VNTagConfigProvisionInfo(nic_, 0, "profile"));
    EXPECT_EQ(0u, commands().size());
}

TEST_F(MalNetworkOps, TraceConfigurationReadsTheSupportedModesOfEachModule)
{
    // The value-initialising new zeroes every field, so a mode the reader skips stays an empty
    // string (checked at the end).
    std::unique_ptr<MAL_ExtFatData> d(new MAL_ExtFatData());
    ASSERT_EQ(RM_STATUS_OK, MAL_GetExtFatData(adapter_, d.get()));
    EXPECT_EQ(4096, d->MaxLogEntries);
    EXPECT_EQ(64, d->LogEntrySize);
    EXPECT_STREQ("asynchronous", d->LoggingType);
    EXPECT_EQ(8, d->MaxLoggingFunctions);
    EXPECT_EQ(4, d->MaxLoggingPorts);
    EXPECT_STREQ("UART,RAM", d->SupportedModes);
    EXPECT_EQ(2, d->ModeCount);
    // ASSERT rather than EXPECT, because Modules[1] is indexed below.
    ASSERT_EQ(2, d->ModuleCount);
    // The first row is trimmed: 0xFF ports kept to four bits give 15, and 0x1FF functions kept to
    // eight bits give 0xFF.
    const struct {
        int module, mode;
        const char *name;
        uint32_t ports, functions;
        int32_t level;
    } rows[] = {
        {0, 0, "UART", 15, 0xFF, 48}, // 0xFF ports kept to four bits, 0x1FF functions to eight
        {0, 1, "RAM", 3, 15, 32},
        {1, 0, "UART", 1, 1, 64},
        {1, 1, "RAM", 2, 2, 5},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.module) + "/" + std::to_string(r.mode));
        const MAL_ExtFatMode &m = d->Modules[r.module].Modes[r.mode];
        EXPECT_STREQ(r.name, m.Mode);
        EXPECT_EQ(r.ports, m.PortMask);
        EXPECT_EQ(r.functions, m.PCIFunctionMask);
        EXPECT_EQ(r.level, m.TraceLevel);
    }
    EXPECT_STREQ("Common", d->Modules[0].ModuleString);
    EXPECT_STREQ("NIC", d->Modules[1].ModuleString);
    EXPECT_EQ(0u, d->Modules[0].Reserved);
    // ModeCount is 2, so Modes[2] is never filled and keeps its zeroed text.
    EXPECT_STREQ("", d->Modules[0].Modes[2].Mode) << "only the supported modes are read";
}

TEST_F(MalNetworkOps, ModuleRecordWritesOnlyTheGivenValuesOfItsModes)
{
    node_tag_t module = child(adapter_, "ExtFATData/ExtFATModule1");
    MAL_ExtFatModule rec;
    std::memset(&rec, 0, sizeof rec);
    std::strcpy(rec.Modes[0].Mode, "UART");
    // MAL_EXTFAT_UNCHANGED leaves PortMask at the 0x1 it already had.
    rec.Modes[0].PortMask = MAL_EXTFAT_UNCHANGED;
    rec.Modes[0].PCIFunctionMask = 0x3;
    rec.Modes[0].TraceLevel = 16;
    EXPECT_EQ(RM_STATUS_OK, MAL_SetExtFatModule(module, &rec));
    EXPECT_EQ("0x1", mode_value(1, 0, "PortMask"));
    EXPECT_EQ("0x3", mode_value(1, 0, "PCIFunctionMask"));
    EXPECT_EQ("16", mode_value(1, 0, "TraceLevel"));
    // Modes[1].Mode is empty from the memset; that ends the record, so mode 1 keeps its level of
    // 5.
    EXPECT_EQ("5", mode_value(1, 1, "TraceLevel")) << "the empty second mode ends the record";

    // A mode the adapter lacks refuses the record before any write, even
    // after a mode that exists.
    std::strcpy(rec.Modes[0].Mode, "RAM");
    // RAM exists, but NVRAM in the second slot does not, so the whole record is refused and RAM's
    // level stays 5 rather than 8.
    rec.Modes[0].TraceLevel = 8;
    std::strcpy(rec.Modes[1].Mode, "NVRAM");
    hlvdsim::log_clear(host_.root());
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_SetExtFatModule(module, &rec));
    EXPECT_EQ(0u, sent(1, 126));
    EXPECT_EQ("5", mode_value(1, 1, "TraceLevel"));
    // Modes match by their exact text.
    std::strcpy(rec.Modes[0].Mode, "uart");
    std::memset(rec.Modes[1].Mode, 0, sizeof rec.Modes[1].Mode);
    // Lowercase "uart" does not match "UART"; clearing Modes[1] ensures this refusal comes from
    // case alone.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_SetExtFatModule(module, &rec));
}

TEST_F(MalNetworkOps, LoggingActionsReportFailuresAs114)
{
    // Module 0's UART level becomes 16, while RAM, not chosen, keeps its 32.
    EXPECT_EQ(RM_STATUS_OK, MAL_EnableLoggingOnAllModules(adapter_, 16, 1, 0, 1, 1));
    EXPECT_EQ("16", mode_value(0, 0, "TraceLevel"));
    EXPECT_EQ("32", mode_value(0, 1, "TraceLevel")) << "RAM not chosen";
    EXPECT_EQ(RM_STATUS_OK, MAL_DisableLoggingOnAllModules(adapter_, 0, 1, 0, 0));
    // The disable call leaves a level of 255 on module 1's RAM mode.
    EXPECT_EQ("255", mode_value(1, 1, "TraceLevel"));
    EXPECT_EQ(RM_STATUS_OK, MAL_SetDefaultLoggingConfig(adapter_, 1, 2, 3, 4, 5, 6, 7));

    // With the mode write command (1, 126) planned to fail, the enable call returns the generic
    // code and records its own status.
    plan_status(1, 126, 2);
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_EnableLoggingOnAllModules(adapter_, 16, 1, 1, 0, 0));
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[MAL_STATUS_TEXT_SIZE] = "";
    MAL_get_last_status(&code, text);
    EXPECT_EQ(VEXO_STATUS_ENABLELOGGING, code);
}

} // namespace mal_network_ops_test
} // namespace
