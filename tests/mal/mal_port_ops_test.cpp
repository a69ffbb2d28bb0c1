// The client layer's personality, link configuration, port speed, SR-IOV,
// boot and erase operations on a test group whose actions and writes are
// recorded.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_iscsi_ops.h"
#include "mal/mal_port_ops.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/hm_builder.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "mal_fixture.h"
#include "mal_recorder.h"
#include "mal_tree.h"

namespace
{
namespace mal_port_ops_test
{

using namespace maltest;

// One group standing in for the adapter, port, NIC function, session,
// target and LUN the operations address.
const hm_node_row unit_rows[] = {
    RW("ANSpeedsSupported", "1Gb,10Gb"), RW("ForceSpeedsSupported", "10Gb"), RW("ConfiguredSpeed", "10Gb"),
    RW("Mode", "Force"), RW("DACCableLength", "3"), RW("BootLUN", "False"), RW("iSCSIBoot", "false"),
    ACT("SetPortSpeed", 3), ACT("ConfigureBootTarget", 2), ACT("AddTargetPortal", 2), ACT("EraseAll", 1),
    HM_GROUP("Personality", "personality", nullptr),
        RW("CurrentPersonality", "NIC"), RW("AvailablePersonalities", "NIC/iSCSI/FCoE"),
        RW("ConfiguredPersonality", "iSCSI"),
        ACT("SetPersonality", 1),
    HM_END(),
    HM_GROUP("LinkReconfiguration", "link configurations", nullptr),
        RW("ActiveLinkConfigID", "2"), RW("ConfiguredLinkConfigID", "3"),
        ACT("SetLinkConfigID", 1), ACT("SetLinkConfigFactoryDefaults", 0),
    HM_END(),
};
// Each LinkConfig group starts with id 0 and an empty description; the link configuration test
// overwrites both for every group it builds.
const hm_node_row link_rows[] = {RW("LinkConfigID", "0"), RW("LinkConfigDescription", "")};
// Defaults for every virtual function group: the VLAN id, transmit rate and link status here are
// the values that MAL_GetNIC_SRIOV_VFProps is expected to return.
const hm_node_row vf_rows[] = {RW("MACAddress", "00-00-00-00-00-00"), RW("LinkStatus", "Up"), RW("VLANID", "5"),
                               RW("TxRate", "1000")};

// Bit field storage for each type, sized with the same first count that its MALTEST_TYPE line
// passes as the number of instances.
uint8_t unit_bits[HM_BIT_FIELD_BYTES(2, 1)];
uint8_t link_bits[HM_BIT_FIELD_BYTES(64, 2)];
uint8_t vf_bits[HM_BIT_FIELD_BYTES(8, 2)];
MALTEST_TYPE(unit_type, "Unit", 2, unit_bits, unit_rows);
// Up to 64 link configurations may be built, enough for the 40 that the link configuration test
// adds.
MALTEST_TYPE(link_type, "LinkConfig", 64, link_bits, link_rows);
// Up to 8 virtual functions, of which the virtual function test uses 5.
MALTEST_TYPE(vf_type, "NICLogicalHBA", 8, vf_bits, vf_rows);

// Fixture whose recorded unit is built from unit_type; the tests set per-action outcomes before
// calling the layer and then compare the calls log against the writes and actions they expect.
class MalPortOps : public RecordedUnitTest
{
  protected:
    MalPortOps() : RecordedUnitTest(&unit_type) {}
    // Looks up a named subgroup of the unit, such as "Personality" or "LinkReconfiguration".
    node *child(const char *name) { return group_at(unit_, name); }
    // A virtual function with this MAC text.
    node *add_vf(const char *mac)
    {
        // The new group takes its defaults from vf_rows, so only the MAC needs setting for the
        // group to be told apart from the others.
        node *vf = build_group(&vf_type, unit_);
        set_value(vf, "MACAddress", mac);
        return vf;
    }
};

TEST_F(MalPortOps, PersonalityListIsSplitAndBounded)
{
    MAL_PersonalityInfo info;
    // The 0x5A fill means any asserted field that the call failed to write would show garbage
    // instead of a lucky zero.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(RM_STATUS_OK, MAL_GetAdapterPersonalityInfo(u_, &info));
    EXPECT_STREQ("NIC", info.CurrentPersonality);
    EXPECT_STREQ("iSCSI", info.ConfiguredPersonality);
    // "NIC/iSCSI/FCoE" splits on '/' into three names, and the third is "FCoE".
    ASSERT_EQ(3, info.AvailableCount);
    EXPECT_STREQ("FCoE", info.AvailablePersonalities[2]);

    // 50 names, the fourth longer than its field.
    std::string list;
    // Doubled separators leave empty pieces between names; the expected count of 48 shows those
    // pieces are skipped and the list stops at 48 of the 50 names.
    for (int i = 0; i < 50; ++i)
        list += (i == 3 ? "AVeryLongPersonalityName" : "P" + std::to_string(i)) + "//";
    set_value(child("Personality"), "AvailablePersonalities", list.c_str());
    ASSERT_EQ(RM_STATUS_OK, MAL_GetAdapterPersonalityInfo(u_, &info));
    EXPECT_EQ(48, info.AvailableCount);
    EXPECT_STREQ("P47", info.AvailablePersonalities[47]);
    // The long fourth name is cut to its first 19 characters and still reads as a terminated
    // string.
    EXPECT_STREQ("AVeryLongPersonalit", info.AvailablePersonalities[3]);
}

TEST_F(MalPortOps, PersonalityChangeOutcomes)
{
    // Outcome pairs an action status with its last status code; the fifth case shows that FAILURE
    // paired with a SUCCESS code still maps to RM_STATUS_OK.
    struct Case {
        Outcome outcome;
        RM_STATUS expected;
    } cases[] = {
        {{VEXO_STATUS_SUCCESS, VEXO_STATUS_SUCCESS}, RM_STATUS_OK},
        {{VEXO_STATUS_FAILURE, VEXO_STATUS_PERSONALITY_NOT_SUPPORTED}, RM_STATUS_ERROR_PERSONALITY_NOT_SUPPORTED},
        {{VEXO_STATUS_FAILURE, VEXO_STATUS_INVALID_VALUE}, RM_STATUS_ERROR_PERSONALITY_NOT_SUPPORTED},
        {{VEXO_STATUS_FAILURE, VEXO_STATUS_ADAPTER_BUSY}, RM_STATUS_ERROR_MANAGEMENT_LIBRARY},
        {{VEXO_STATUS_FAILURE, VEXO_STATUS_SUCCESS}, RM_STATUS_OK},
    };
    for (const Case &c : cases) {
        outcomes["SetPersonality"] = c.outcome;
        EXPECT_EQ(c.expected, MAL_ChangeAdapterPersonality(u_, "FCoE")) << c.outcome.code;
    }
    // A null name is refused before any action is sent, so the log holds only the five calls from
    // the loop.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_ChangeAdapterPersonality(u_, nullptr));
    EXPECT_EQ(Calls(5, "SetPersonality(FCoE)"), calls);
}

TEST_F(MalPortOps, LinkConfigurationsFillAtMost32)
{
    node *group = child("LinkReconfiguration");
    // Every fourth group (i = 0, 4, ..., 36) gets id 0, and the rest get 100 + i.
    for (int i = 0; i < 40; ++i) {
        node *lc = build_group(&link_type, group);
        ASSERT_TRUE(lc);
        set_value(lc, "LinkConfigID", i % 4 == 0 ? "0" : std::to_string(100 + i).c_str());
        set_value(lc, "LinkConfigDescription", ("configuration number " + std::to_string(i) + " of forty").c_str());
    }
    MAL_LinkReconfigInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(RM_STATUS_OK, MAL_GetPortLinkReconfigInfo(u_, &info));
    EXPECT_EQ(2, info.ActiveLinkConfigID);
    EXPECT_EQ(3, info.ConfiguredLinkConfigID);
    // Only the first 32 groups are copied; 8 of them (i = 0, 4, ..., 28) have id 0, which leaves
    // 32 - 8 = 24 counted.
    EXPECT_EQ(24, info.ConfigCount); // ids of 0 are filled, not counted
    EXPECT_EQ(0, info.Configs[0].LinkConfigID);
    // Slot 31 comes from group i = 31, so its id is 100 + 31; groups 32 to 39 are dropped.
    EXPECT_EQ(131, info.Configs[31].LinkConfigID);
    // The description is cut to 31 characters, ending at "fort".
    EXPECT_STREQ("configuration number 31 of fort", info.Configs[31].LinkConfigDescription);

    // A flag of 0 sends SetLinkConfigID with the id, while a flag of 1 runs the factory defaults
    // action and sends no id.
    EXPECT_EQ(RM_STATUS_OK, MAL_SetPortLinkReConfigInfo(u_, 7, 0));
    EXPECT_EQ(RM_STATUS_OK, MAL_SetPortLinkReConfigInfo(u_, 7, 1));
    EXPECT_EQ((Calls{"SetLinkConfigID(7)", "SetLinkConfigFactoryDefaults()"}), calls);
}

TEST_F(MalPortOps, PortSpeedRead)
{
    MAL_PhyPortSpeedSettings s;
    std::memset(&s, 0, sizeof s);
    ASSERT_EQ(RM_STATUS_OK, MAL_GetPhyPortSpeedSettings(u_, &s));
    // The mode text "Force" maps to MAL_SPEED_MODE_FORCE, and the cable length text "3" becomes
    // the number 3.
    EXPECT_EQ(MAL_SPEED_MODE_FORCE, s.Mode);
    EXPECT_EQ(3, s.DACCableLength);

    // A configured speed of "N/A" makes the call return NOT_AVAILABLE, yet the three speed strings
    // are still copied into the record.
    set_value(unit_, "ConfiguredSpeed", "N/A");
    std::memset(&s, 0, sizeof s);
    EXPECT_EQ(RM_STATUS_ERROR_NOT_AVAILABLE, MAL_GetPhyPortSpeedSettings(u_, &s));
    EXPECT_STREQ("1Gb,10Gb", s.ANSpeedsSupported);
    EXPECT_STREQ("10Gb", s.ForceSpeedsSupported);
    EXPECT_STREQ("N/A", s.ConfiguredSpeed);
}

TEST_F(MalPortOps, PortSpeedChange)
{
    struct Case {
        const char *speed;
        int32_t mode;
        int32_t cable;
        // A nonzero code is paired with VEXO_STATUS_FAILURE as the action's outcome.
        int code; // last status of a failing action; 0: it succeeds
        RM_STATUS expected;
        const char *sent; // null: nothing
    } cases[] = {
        {"", 1, -1, 0, RM_STATUS_OK, "SetPortSpeed(,Default,)"},
        {"10Gb", 3, 5, 0, RM_STATUS_OK, "SetPortSpeed(10Gb,Force,5)"},
        {"1Gb", 2, 0, 0, RM_STATUS_OK, "SetPortSpeed(1Gb,Auto-Negotiate,0)"},
        {"10Gb", 4, 5, 0, RM_STATUS_ERROR_INVALID_ARGUMENT, nullptr},
        {"10Gb", 3, -1, VEXO_STATUS_SPEED_ALREADY_CONFIGURED, RM_STATUS_OK, "SetPortSpeed(10Gb,Force,)"},
        {"10Gb", 3, -1, VEXO_STATUS_SPEED_FORCE, RM_STATUS_ERROR_SPEED_INVALID, "SetPortSpeed(10Gb,Force,)"},
        {"10Gb", 3, -1, VEXO_STATUS_SPEED_DAC_CABLE, RM_STATUS_ERROR_SPEED_DAC_CABLE, "SetPortSpeed(10Gb,Force,)"},
        {"10Gb", 3, -1, VEXO_STATUS_SET_PORTSPEED_NOT_SUPPORTED, RM_STATUS_ERROR_SPEED_NOT_SUPPORTED,
         "SetPortSpeed(10Gb,Force,)"},
        {"1Gb", 3, -1, VEXO_STATUS_1GBSPEED_NOT_SUPPORTED, RM_STATUS_ERROR_1G_SPEED_NOT_SUPPORTED,
         "SetPortSpeed(1Gb,Force,)"},
        {"1Gb", 3, -1, VEXO_STATUS_FAILURE, RM_STATUS_ERROR_MANAGEMENT_LIBRARY, "SetPortSpeed(1Gb,Force,)"},
    };
    for (const Case &c : cases) {
        // Both are cleared for each case, so a failure set by an earlier case cannot carry over
        // and only this case's call is compared.
        calls.clear();
        outcomes.clear();
        if (c.code != 0)
            outcomes["SetPortSpeed"] = {VEXO_STATUS_FAILURE, static_cast<VEXO_status_t>(c.code)};
        EXPECT_EQ(c.expected, MAL_SetPhyPortSpeedSettings(u_, c.speed, c.mode, c.cable)) << c.code;
        EXPECT_EQ(c.sent ? Calls{c.sent} : Calls{}, calls) << c.code;
    }
}

TEST_F(MalPortOps, VirtualFunctions)
{
    const char *macs[] = {"00-90-fa-00-00-01", "00-90-fa-00-00-02", "00-90-fa-00-00-03", "00-90-fa-00-00-04",
                          "00-90-fa-00-00-05"};
    for (const char *m : macs)
        ASSERT_TRUE(add_vf(m));
    // Room for two: the needed count comes back and nothing is written.
    uint8_t buffer[4 + 6 * 5];
    std::memset(buffer, 0xEE, sizeof buffer);
    auto *list = reinterpret_cast<MAL_SRIOV_VFList *>(buffer);
    list->count = 2;
    // On a too-small buffer the count is replaced by the 5 entries that are needed, and the first
    // MAC slot at offset 4 keeps its 0xEE fill.
    EXPECT_EQ(RM_STATUS_ERROR_BUFFER_TOO_SMALL, MAL_EnumNIC_SRIOV_VFs(u_, list));
    EXPECT_EQ(5u, list->count);
    EXPECT_EQ(0xEE, buffer[4]);

    list->count = 5;
    ASSERT_EQ(RM_STATUS_OK, MAL_EnumNIC_SRIOV_VFs(u_, list));
    EXPECT_EQ(5u, list->count);
    const uint8_t last[6] = {0x00, 0x90, 0xfa, 0x00, 0x00, 0x05};
    // The fifth entry starts at 4 + 6 * 4 = 28 and holds the bytes parsed from the text
    // "00-90-fa-00-00-05".
    EXPECT_EQ(0, std::memcmp(buffer + 4 + 6 * 4, last, 6));

    // The tag starts at -1 so that the failed lookup below can show it being reset to 0.
    node_tag_t tag = -1;
    ASSERT_EQ(RM_STATUS_OK, MAL_GetNICLogicalHbaTag(u_, last, &tag));
    MAL_SRIOV_VFProps props;
    std::memset(&props, 0x5A, sizeof props);
    ASSERT_EQ(RM_STATUS_OK, MAL_GetNIC_SRIOV_VFProps(u_, last, &props));
    EXPECT_EQ(5, props.VLANID);
    EXPECT_EQ(1000, props.TxRate);
    EXPECT_STREQ("Up", props.LinkStatus);
    // The reserved fields come back as zero despite the 0x5A fill.
    EXPECT_EQ(0, props.reserved1 | props.reserved2 | props.reserved3);

    const uint8_t unknown[6] = {0x00, 0x90, 0xfa, 0x00, 0x00, 0x99};
    // A MAC that matches no virtual function group returns MAL_STATUS_NO_MATCHING_VF and sets the
    // tag to 0.
    EXPECT_EQ(MAL_STATUS_NO_MATCHING_VF, MAL_GetNICLogicalHbaTag(u_, unknown, &tag));
    EXPECT_EQ(0, tag);
    // Writing virtual function properties is refused as not supported.
    EXPECT_EQ(RM_STATUS_ERROR_NOT_SUPPORTED, MAL_SetNIC_SRIOV_VFProps(u_, last, &props));
}

TEST_F(MalPortOps, BootAndPortalSettings)
{
    MAL_BootTargetSetting boot = {1, "secondary"};
    // Session 1 sends True along with the priority text; with session 0 the priority is replaced
    // by None.
    EXPECT_EQ(0, MAL_ConfigureBootTarget(u_, &boot));
    MAL_BootTargetSetting other = {0, "Tertiary"};
    EXPECT_EQ(0, MAL_ConfigureBootTarget(u_, &other));
    outcomes["ConfigureBootTarget"] = {VEXO_STATUS_FAILURE, VEXO_STATUS_INVALID_VALUE};
    // On failure the call returns the raw last VEXO code instead of an RM status, and the action
    // is still recorded.
    EXPECT_EQ(VEXO_STATUS_INVALID_VALUE, MAL_ConfigureBootTarget(u_, &other));

    MAL_TargetPortalProperties portal;
    std::memset(&portal, 0, sizeof portal);
    const uint8_t v4[4] = {10, 0, 0, 9};
    std::memcpy(portal.TargetIPAddress.ipv4, v4, 4);
    // A port number of 0 is refused with nothing sent; the log holds a single call for 10.0.0.9.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_AddTargetPortalToTarget(u_, &portal)); // port 0
    portal.TargetPortNumber = 3260;
    EXPECT_EQ(RM_STATUS_OK, MAL_AddTargetPortalToTarget(u_, &portal));
    // An AddressFlags value of 1 selects the IPv6 bytes, which are sent as eight fully written
    // four-digit groups.
    portal.AddressFlags = 1;
    portal.TargetIPAddress.ipv6[0] = 0xfe;
    portal.TargetIPAddress.ipv6[1] = 0x80;
    portal.TargetIPAddress.ipv6[15] = 0x01;
    outcomes["AddTargetPortal"] = {VEXO_STATUS_FAILURE, VEXO_STATUS_PORTAL_FOUND};
    // PORTAL_FOUND maps to a duplicate entry error, and the call is still recorded.
    EXPECT_EQ(RM_STATUS_ERROR_DUPLICATE_ENTRY, MAL_AddTargetPortalToTarget(u_, &portal));

    // The value 2 is out of range for both setters and nothing is written; 1 is recorded as
    // "BootLUN=True", while 0 is recorded in lower case as "iSCSIBoot=false".
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_Set_BootLUN(u_, 2));
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_VALUE, MAL_SetSession_iSCSIBoot(u_, 2));
    EXPECT_EQ(RM_STATUS_OK, MAL_Set_BootLUN(u_, 1));
    EXPECT_EQ(RM_STATUS_OK, MAL_SetSession_iSCSIBoot(u_, 0));
    EXPECT_EQ((Calls{"ConfigureBootTarget(True,secondary)", "ConfigureBootTarget(False,None)",
                     "ConfigureBootTarget(False,None)", "AddTargetPortal(10.0.0.9,3260)",
                     "AddTargetPortal(fe80:0000:0000:0000:0000:0000:0000:0001,3260)", "BootLUN=True",
                     "iSCSIBoot=false"}),
              calls);
}

// A priority that fills its field without a terminator is read within the
// field, not past the record.
TEST_F(MalPortOps, BootPriorityIsReadWithinItsField)
{
    MAL_BootTargetSetting full;
    full.BootSession = 1;
    // Every byte of the priority is 'P' with no terminator; the expected call shows such a
    // priority is sent as None although the session is 1.
    std::memset(full.BootTargetPriority, 'P', sizeof full.BootTargetPriority);
    EXPECT_EQ(0, MAL_ConfigureBootTarget(u_, &full));
    EXPECT_EQ((Calls{"ConfigureBootTarget(True,None)"}), calls);
}

TEST_F(MalPortOps, EraseOutcomes)
{
    struct Case {
        // In the third case ADAPTER_BUSY is the action status itself, not only the last code, and
        // it maps to the general library error.
        Outcome outcome;
        RM_STATUS expected;
    } cases[] = {
        {{VEXO_STATUS_SUCCESS, VEXO_STATUS_SUCCESS}, RM_STATUS_OK},
        {{VEXO_STATUS_FAILURE, VEXO_STATUS_REBOOT_REQUIRED}, RM_STATUS_REBOOT_REQUIRED},
        {{VEXO_STATUS_ADAPTER_BUSY, VEXO_STATUS_ADAPTER_BUSY}, RM_STATUS_ERROR_MANAGEMENT_LIBRARY},
        {{VEXO_STATUS_FAILURE, VEXO_STATUS_FAILURE}, RM_STATUS_ERROR_MANAGEMENT_LIBRARY},
    };
    for (const Case &c : cases) {
        outcomes["EraseAll"] = c.outcome;
        // The streamed code names the failing case in the test output.
        EXPECT_EQ(c.expected, MAL_EraseConfig(u_, "EraseAll", '1')) << c.outcome.code;
    }
    calls.clear();
    outcomes.clear();
    // With 0xFF the action still runs and is recorded with an empty argument list.
    EXPECT_EQ(RM_STATUS_OK, MAL_EraseConfig(u_, "EraseAll", 0xFF));
    EXPECT_EQ((Calls{"EraseAll()"}), calls);
    // An action name that the unit does not have yields the general library error.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_EraseConfig(u_, "NoSuchAction", 0xFF));
}

} // namespace mal_port_ops_test
} // namespace
