// The adapter table record, its predicates and channel tests, the IEEE
// address comparison, and the release and reset of discovery state.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "adapters/adapter_table.h"
#include "adapters/converged_discovery.h"
#include "adapters/discovery_reset.h"
#include "flash/neighbour_services.h"

namespace {
namespace adapter_table_test {

// A table of `fc` FC-side entries followed by `converged` converged entries.
struct Table {
    // Both arrays come from calloc, so every field a test leaves unset reads as zero. Indexes
    // below `fc` are FC-side entries, and indexes from `fc` up to `fc + converged - 1` are
    // converged ones.
    Table(uint32_t fc, uint32_t converged)
    {
        gAdapterCount = fc;
        gTotalHBAs = fc + converged;
        gAdapters = static_cast<_Adapter *>(std::calloc(gTotalHBAs, sizeof(_Adapter)));
        gVPDModelDescription = static_cast<char **>(std::calloc(gTotalHBAs, sizeof(char *)));
    }
    // ResetGlobals frees both arrays and sets the pointers to null, as the reset test checks. Each
    // test therefore hands clean globals to the next.
    ~Table() { ResetGlobals(); }
    // No bounds check is made here: callers must stay below gTotalHBAs.
    _Adapter &operator[](uint32_t i) { return gAdapters[i]; }
};

TEST(AdapterTable, EntryPredicates)
{
    Table t(3, 2);
    // With Table(3, 2), entries 0 to 2 are FC-side and are told apart by deviceId. Entries 3 and 4
    // are converged and are set through cnaDeviceId, with kindFlags alongside.
    t[0].deviceId = 0xE200; // Varrow FC
    t[1].deviceId = 0x0714; // gen-3 FCoE
    t[1].kindFlags = 0x28;
    t[1].sli4 = 1;
    t[2].deviceId = 0xE260; // Varrow FCoE
    t[3].cnaDeviceId = 0x0712; // gen-3 iSCSI
    t[3].kindFlags = 0x24;
    t[4].cnaDeviceId = 0xE220; // Varrow NIC
    t[4].kindFlags = 0x22;

    // The predicates take a signed index, so the loop below can pass -1.
    typedef int (*Predicate)(int32_t);
    const struct {
        const char *name;
        Predicate p;
        int expected[5];
    } cases[] = {
        {"isVarrowFC", isVarrowFC, {1, 0, 0, 0, 0}},
        {"isVarrowFCoE", isVarrowFCoE, {0, 0, 1, 0, 0}},
        {"isVarrowCNA", isVarrowCNA, {0, 0, 1, 0, 1}},
        {"isVarrow", isVarrow, {1, 0, 1, 0, 1}},
        {"isHBATypeArcwright", isHBATypeArcwright, {0, 1, 0, 1, 1}},
        {"isHBATypeArcwrightFCoE", isHBATypeArcwrightFCoE, {0, 1, 0, 0, 0}},
        {"isHBATypeArcwrightiSCSI", isHBATypeArcwrightiSCSI, {0, 0, 0, 1, 0}},
        {"isHBATypeArcwrightNIC", isHBATypeArcwrightNIC, {0, 0, 0, 0, 1}},
        {"isAWFCoEDevId", isAWFCoEDevId, {0, 1, 0, 0, 0}},
        {"isAWiSCSIDevId", isAWiSCSIDevId, {0, 0, 0, 1, 0}},
        {"isAWNICDevId", isAWNICDevId, {0, 0, 0, 0, 0}},
        {"isAWDevId", isAWDevId, {0, 1, 0, 1, 0}},
        {"isSLI4", isSLI4, {0, 1, 0, 0, 0}},
    };
    // Each expected row is read by table index. For example, isHBATypeArcwright holds for entries
    // 1, 3 and 4, so the FC-side FCoE entry counts along with the converged ones.
    for (const auto &c : cases) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c.expected[i], c.p(i) ? 1 : 0) << c.name << " at " << i;
        // Indexes outside the table, negative ones included, fail every check.
        EXPECT_EQ(0, c.p(5)) << c.name;
        EXPECT_EQ(0, c.p(-1)) << c.name;
    }
    // With 3 FC-side and 5 total entries, AdapterExists accepts 2 but not 3. AdapterExists4
    // accepts 4 but not 5.
    EXPECT_EQ(1, AdapterExists(2));
    EXPECT_EQ(0, AdapterExists(3));
    EXPECT_EQ(1, AdapterExists4(4));
    EXPECT_EQ(0, AdapterExists4(5));
}

TEST(AdapterTable, ChannelTests)
{
    Table t(6, 0);
    const struct {
        uint32_t bus, dev;
        int8_t fn;
        const char *serial;
    } e[] = {{5, 0, 0, "abc"}, {5, 0, 1, "ABC"}, {5, 0, 2, "other"}, {5, 0, 3, "abc"}, {6, 0, 0, "abc"},
             {5, 1, 0, "abc"}};
    // The serials are short literals, so strcpy stays inside serialNumber.
    for (int i = 0; i < 6; ++i) {
        t[i].pciBus = e[i].bus;
        t[i].pciDevice = e[i].dev;
        t[i].pciFunction = e[i].fn;
        std::strcpy(t[i].serialNumber, e[i].serial);
    }
    // IsItDC stores the partner's index in gOtherChannel. Entries 0 and 2 share bus 5, device 0,
    // so each names the other. Entry 4 is alone on bus 6 and has no partner.
    EXPECT_EQ(1, IsItDC(2));
    EXPECT_EQ(0u, gOtherChannel);
    EXPECT_EQ(1, IsItDC(0));
    EXPECT_EQ(1u, gOtherChannel);
    EXPECT_EQ(0, IsItDC(4));
    // Four entries sit on bus 5, device 0 (functions 0 to 3), which makes entry 0 part of a quad.
    // Entry 4 is not.
    EXPECT_EQ(1, IsItQC(0));
    EXPECT_EQ(0, IsItQC(4));
    EXPECT_EQ(1, IsItMcFC(0)); // same serial ignoring case
    EXPECT_EQ(0, IsItMcFC(2));
    EXPECT_EQ(0, IsItMcFC(5)); // same serial, other device
    EXPECT_EQ(0, IsItDC(6));   // past the FC-side entries
}

TEST(AdapterTable, SwapBytes1ReversesEachWord)
{
    uint8_t b[8] = {0x10, 0x00, 0x00, 0x90, 0xFA, 0x12, 0x34, 0x56};
    // Each 4-byte word is reversed in place. For example, 10 00 00 90 becomes 90 00 00 10.
    SwapBytes1(b, sizeof b);
    const uint8_t want[8] = {0x90, 0x00, 0x00, 0x10, 0x56, 0x34, 0x12, 0xFA};
    EXPECT_EQ(0, std::memcmp(b, want, sizeof b));
    // A trailing part word has no partner and stays; nothing is written past the end.
    uint8_t c[7] = {1, 2, 3, 4, 5, 6, 7};
    // With length 6, only bytes 0 to 3 are swapped. Bytes 4 and 5 have no full word and stay as
    // they are, and byte 6 lies past the length.
    SwapBytes1(c, 6);
    const uint8_t wantc[7] = {4, 3, 2, 1, 5, 6, 7};
    EXPECT_EQ(0, std::memcmp(c, wantc, sizeof c));
    // A null buffer must return without a crash, so no result is checked.
    SwapBytes1(nullptr, 8);
}

TEST(AdapterTable, IeeeAddressComparison)
{
    Table t(1, 0);
    // The two words hold the eight address bytes in text order: 0x10000090 matches "10:00:00:90".
    t[0].ieeeAddress[0] = 0x10000090;
    t[0].ieeeAddress[1] = 0xFA123456;
    const struct {
        const char *wwpn;
        int expected;
    } cases[] = {
        {"10:00:00:90:fa:12:34:56", 0},
        {"10:00:00:90:FA:12:34:56", 0},
        {"10::00:00:90:fa:12:34:56", 0}, // consecutive colons count as one
        {"10:00:00:90:fa:12:34:56:77", 0},
        {"10:00:00:90:fa:12:34", 1},     // seven fields
        {"10:00:00:90:fa:12:34:100", 1}, // a field above a byte
        {"10:00:00:90:fa:12:34:57", 1},
        {"10:00:00:90:fa:12:34:5g", 1},
        {"", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, compareIEEEAddresses(0, c.wwpn)) << c.wwpn;
    // A null string and an index past the one-entry table both report a mismatch (1).
    EXPECT_EQ(1, compareIEEEAddresses(0, nullptr));
    EXPECT_EQ(1, compareIEEEAddresses(1, "10:00:00:90:fa:12:34:56"));
}

TEST(AdapterTable, ResetLeavesEveryGlobalAtItsResetValue)
{
    {
        // The inner scope ends before the checks, so the Table destructor has already run
        // ResetGlobals.
        Table t(2, 1);
        gVPDModelDescription[0] = strdup("first");
        gVPDModelDescription[2] = strdup("third");
        giSCSICount = 1;
        gFCoECount = 1;
        gUseVPD_ModelName = 1;
        gVEXOSupport = 0;
        // main_HostEndian is set away from its reset value, 1, to show the reset restores it.
        main_HostEndian = 0;
        gOtherChannel = 3;
        gAWInit = 1;
        gAwCount = 0;
        std::strcpy(VEXO_ServiceVersion, "1.0");
        std::memset(&vpd, 0x41, sizeof vpd);
        WIN_Error = 5;
    }
    EXPECT_EQ(nullptr, gAdapters);
    EXPECT_EQ(nullptr, gVPDModelDescription);
    EXPECT_EQ(0u, gTotalHBAs);
    EXPECT_EQ(0u, gAdapterCount);
    EXPECT_EQ(0u, giSCSICount);
    EXPECT_EQ(0u, gNICCount);
    EXPECT_EQ(0u, gFCoECount);
    EXPECT_EQ(0, gUseVPD_ModelName);
    EXPECT_EQ(1, main_HostEndian);
    EXPECT_EQ(0u, gOtherChannel);
    EXPECT_EQ(0, gAWInit);
    EXPECT_EQ(0, gVEXO);
    EXPECT_EQ('\0', VEXO_ServiceVersion[0]);
    EXPECT_EQ(0, WIN_Error);
    // vpd was filled with 0x41 bytes, so matching a zeroed record proves the reset wiped all of
    // it.
    VPD_RECORD zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, std::memcmp(&zero, &vpd, sizeof vpd));
    // Only the converged switch survives.
    EXPECT_EQ(0, gVEXOSupport);
    // A second reset on the empty state is harmless.
    ResetGlobals();
    // The second reset must leave gAdapters null without freeing anything twice.
    EXPECT_EQ(nullptr, gAdapters);
}

} // namespace adapter_table_test
} // namespace
