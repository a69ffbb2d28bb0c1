// The typed property readers on a group holding values of every shape.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mal/mal_core.h"
#include "mal/mal_readers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mal_fixture.h"
#include "mal_tree.h"
#include "support/sim_host.h"

namespace {
namespace mal_readers_test {

using namespace maltest;

// Reads properties of the adapter's Values group through each typed MAL reader, and checks both
// the value written to each caller slot and the status returned. SetUp runs the adapter tree
// fixture, finds the Values group and keeps its node tag, which every reader call takes. Before a
// read, set rewrites one child's text, so each case drives the reader with a chosen string. Slots
// start at marker values such as 7, 9, 77 or 0xEE, so a slot the reader wrote differs from one it
// left alone. The last test holds the adapter lock under another owner to check which readers stop
// and how.
class MalReaders : public AdapterTreeTest {
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE returns from this SetUp when the base SetUp fails, so group_at
        // never runs on a tree that was not built.
        ASSERT_NO_FATAL_FAILURE(AdapterTreeTest::SetUp());
        values_ = group_at(adapter_, "Values");
        // Stops SetUp if the group is absent, so g_ is never taken from a null node.
        ASSERT_TRUE(values_);
        g_ = values_->node_tag;
    }
    void set(const char *name, const char *value) { set_value(values_, name, value); }

    node *values_ = nullptr;
    // Holds -1 until SetUp stores the Values group's tag; every reader call in these tests passes
    // it.
    node_tag_t g_ = -1;
};

TEST_F(MalReaders, BoolNeverReportsAFailure)
{
    // Each case pairs a stored text with the value the bool reader must write. The expected
    // results are 1 for the enabling words, 0 for the disabling ones, and 2 for Auto and for the
    // empty text. The cases mix upper and lower case.
    struct Case {
        const char *text;
        int32_t expected;
    } cases[] = {{"Enabled", 1}, {"DISABLED", 0}, {"CEE", 1}, {"CIN", 0}, {"Auto", 2}, {"yes", 1},
                 {"No", 0},      {"true", 1},     {"False", 0}, {"", 2}};
    for (const Case &c : cases) {
        set("Flag", c.text);
        // 77 is none of the possible results, so a reader that skipped the slot would fail the
        // value check.
        int32_t flag = 77;
        MAL_PropertyDesc table[] = {{"Flag", &flag, 0}};
        EXPECT_EQ(RM_STATUS_OK, MAL_GetBoolProperties(g_, 1, table)) << c.text;
        EXPECT_EQ(c.expected, flag) << c.text;
    }
    // A missing name still gives status OK and the value 2, and the entry after it is still read:
    // absent properties are no failure for the bool reader.
    int32_t missing = 0;
    int32_t flag = 0;
    MAL_PropertyDesc table[] = {{"Missing", &missing, 0}, {"Flag", &flag, 0}};
    set("Flag", "Enabled");
    EXPECT_EQ(RM_STATUS_OK, MAL_GetBoolProperties(g_, 2, table));
    EXPECT_EQ(2, missing);
    EXPECT_EQ(1, flag);
    // A zero count with a null table must also return OK.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetBoolProperties(g_, 0, nullptr));
}

TEST_F(MalReaders, NumbersAndTheirFailureValues)
{
    // Each slot starts at a marker, so the checks below show the failure value the int reader
    // writes: PortNumber and the missing name both end at 0, though they started at 5 and 9.
    int32_t eto = 0, deto = 0, port = 5, missing = 9, count = 0;
    MAL_PropertyDesc ints[] = {{"ETO", &eto, 0},         {"Missing", &missing, 0}, {"DefaultETO", &deto, 0},
                               {"PortNumber", &port, 0}, {"Count", &count, 0}};
    // One failing entry makes the whole call return the management library error, yet the entries
    // after it are still read.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetIntProperties(g_, 5, ints));
    // ETO and DefaultETO both come back as 268435455, the same value the 64-bit reader gives for
    // ETO as 0x0FFFFFFF below.
    EXPECT_EQ(268435455, eto);
    EXPECT_EQ(268435455, deto);
    EXPECT_EQ(0, port);
    EXPECT_EQ(0, missing);
    EXPECT_EQ(42, count); // read after the failing entry

    struct Case {
        const char *text;
        int32_t expected;
    } cases[] = {{"-12abc", -12}, {"  7", 7}, {"abc", 0}, {"99999999999", INT32_MAX}, {"N/", 0}};
    for (const Case &c : cases) {
        set("Count", c.text);
        MAL_PropertyDesc t[] = {{"Count", &count, 0}};
        EXPECT_EQ(RM_STATUS_OK, MAL_GetIntProperties(g_, 1, t)) << c.text;
        EXPECT_EQ(c.expected, count) << c.text;
    }

    // 123456789012 is past the 32-bit limit of 2147483647, so only the 64-bit reader can hold it.
    int64_t big = 0, eto64 = 0;
    MAL_PropertyDesc int64s[] = {{"Big", &big, 0}, {"ETO", &eto64, 0}};
    EXPECT_EQ(RM_STATUS_OK, MAL_GetInt64Properties(g_, 2, int64s));
    EXPECT_EQ(123456789012LL, big);
    EXPECT_EQ(0x0FFFFFFF, eto64);

    uint32_t word = 0, na = 77, gone = 5;
    MAL_PropertyDesc hex[] = {{"Word", &word, 0}, {"ETO", &na, 0}, {"Gone", &gone, 0}};
    // The missing Gone fails the call and is set to 0. The N/A entry is left untouched.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetHexProperties(g_, 3, hex));
    EXPECT_EQ(0x1fu, word);
    EXPECT_EQ(77u, na); // "N/A" is no number: the caller's value stays
    EXPECT_EQ(0u, gone);
    set("Word", "1F");
    EXPECT_EQ(RM_STATUS_OK, MAL_GetHexProperties(g_, 1, hex));
    EXPECT_EQ(0x1fu, word);

    uint64_t wide = 0;
    MAL_PropertyDesc hex64[] = {{"Wide", &wide, 0}};
    // The 64-bit hex reader keeps all sixteen digits.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetHex64Properties(g_, 1, hex64));
    EXPECT_EQ(0x123456789abcdef0ULL, wide);
}

TEST_F(MalReaders, Addresses)
{
    // Each case gives the four bytes the IPv4 reader must write into a slot preset to 9s. n/a in
    // either case, too few parts, the empty text and a leading non-digit all give 0.0.0.0. Parts
    // after the fourth are ignored. An octet of 300 is kept in a byte as 44 (300 − 256). Every
    // case returns OK.
    struct Case {
        const char *text;
        uint8_t expected[4];
    } cases[] = {
        {"192.168.1.7", {192, 168, 1, 7}}, {"n/a", {0, 0, 0, 0}},       {"N/A", {0, 0, 0, 0}},
        {"10.0.0", {0, 0, 0, 0}},          {"10.0.0.1.5", {10, 0, 0, 1}}, {"300.1.1.1", {44, 1, 1, 1}},
        {"", {0, 0, 0, 0}},                {"x1.2.3.4", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        set("Address", c.text);
        uint8_t ip[4] = {9, 9, 9, 9};
        MAL_PropertyDesc t[] = {{"Address", ip, 0}};
        EXPECT_EQ(RM_STATUS_OK, MAL_GetIpAddrProperties(g_, 1, t)) << c.text;
        EXPECT_EQ(0, std::memcmp(c.expected, ip, 4)) << c.text;
    }
    uint8_t ip[4] = {9, 9, 9, 9};
    // A missing name is the only IPv4 case here that fails the call, and it still zeroes the slot.
    MAL_PropertyDesc missing[] = {{"Missing", ip, 0}};
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetIpAddrProperties(g_, 1, missing));
    EXPECT_EQ(0, ip[0] | ip[1] | ip[2] | ip[3]);

    MAL_IPv6Address v6;
    // The 0xEE fill marks every byte, so the checks show which parts of the record the IPv6 reader
    // wrote.
    std::memset(&v6, 0xEE, sizeof v6);
    MAL_PropertyDesc t6[] = {{"Address6", &v6, 0}};
    // The record gets both the stored text, zone suffix included, and its sixteen parsed bytes.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetIpV6AddrProperties(g_, 1, t6));
    EXPECT_STREQ("fe80::1%vmk1", v6.text);
    EXPECT_EQ(0xfe, v6.address[0]);
    EXPECT_EQ(0x01, v6.address[15]);
    set("Address6", "::");
    EXPECT_EQ(RM_STATUS_OK, MAL_GetIpV6AddrProperties(g_, 1, t6));
    EXPECT_STREQ("Not Available", v6.text);
    std::memset(&v6, 0xEE, sizeof v6);
    // A missing name fails the call and writes Not Available to the text, but the address bytes
    // stay as they were.
    MAL_PropertyDesc m6[] = {{"Missing", &v6, 0}};
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetIpV6AddrProperties(g_, 1, m6));
    EXPECT_STREQ("Not Available", v6.text);
    EXPECT_EQ(0xEE, v6.address[0]); // left as it was
}

TEST_F(MalReaders, MacAddresses)
{
    uint8_t mac[6] = {}, perm[6] = {};
    // Two MAC entries are read in one call, each into six bytes.
    MAL_PropertyDesc both[] = {{"MACAddress", mac, 0}, {"PermanentMACAddress", perm, 0}};
    EXPECT_EQ(RM_STATUS_OK, MAL_GetMacAddrProperties(g_, 2, both));
    const uint8_t want_mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t want_perm[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    EXPECT_EQ(0, std::memcmp(want_mac, mac, 6));
    EXPECT_EQ(0, std::memcmp(want_perm, perm, 6));

    // A text of three parts stops the reader with 1; later entries stay.
    set("MACAddress", "aa-bb-cc");
    // perm is refilled, so the check shows whether the reader reached the second entry.
    std::memset(perm, 0x77, sizeof perm);
    // The reader returns the plain RM_STATUS_ERROR, not the management library error, and the
    // parts it parsed stay in mac.
    EXPECT_EQ(RM_STATUS_ERROR, MAL_GetMacAddrProperties(g_, 2, both));
    EXPECT_EQ(0xaa, mac[0]);
    EXPECT_EQ(0xcc, mac[2]);
    EXPECT_EQ(0x77, perm[0]);

    // The current address may fail silently; another address may not.
    remove_child(values_, "MACAddress");
    std::memset(mac, 0x77, sizeof mac);
    // With MACAddress gone, a one-entry call still returns OK and zeroes the slot.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetMacAddrProperties(g_, 1, both));
    EXPECT_EQ(0, mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]);
    remove_child(values_, "PermanentMACAddress");
    // Once PermanentMACAddress is gone as well, the two-entry call fails with the management
    // library error.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetMacAddrProperties(g_, 2, both));
}

TEST_F(MalReaders, TextsAndTheirFailureTexts)
{
    // Each buffer starts as "x", so an empty result shows that the reader wrote it. tiny has room
    // for seven characters and the terminator.
    char desc[64] = "x", link[32] = "x", speed[32] = "x", gone[32] = "x", port[32] = "x", tiny[8] = "x";
    MAL_PropertyDesc ok[] = {{"Description", desc, sizeof desc}, {"LogicalLinkStatus", link, sizeof link}};
    EXPECT_EQ(RM_STATUS_OK, MAL_GetStringProperties(g_, 2, ok));
    EXPECT_STREQ("a description", desc);
    EXPECT_STREQ("Up", link);

    remove_child(values_, "Description");
    remove_child(values_, "LogicalLinkStatus");
    remove_child(values_, "PortSpeed");
    // Each missing name gets its own failure text. LogicalLinkStatus gets n/a, and PortSpeed gets
    // Not Available. Other names, such as Gone, get the empty text.
    MAL_PropertyDesc failing[] = {{"LogicalLinkStatus", link, sizeof link},
                                  {"PortSpeed", speed, sizeof speed},
                                  {"Port", port, sizeof port}, // a leading part of PortSpeed
                                  {"Gone", gone, sizeof gone}};
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetStringProperties(g_, 4, failing));
    EXPECT_STREQ("n/a", link);
    EXPECT_STREQ("Not Available", speed);
    // The prefix name Port also ends with Not Available.
    EXPECT_STREQ("Not Available", port);
    EXPECT_STREQ("", gone);
    // Only the texts of the failing names of the first three count: none.
    EXPECT_EQ(RM_STATUS_OK, MAL_GetStringProperties(g_, 3, failing));
    MAL_PropertyDesc d[] = {{"Description", desc, sizeof desc}};
    // Description is missing too. Unlike the first three names, its absence fails the call and
    // empties the buffer.
    EXPECT_EQ(RM_STATUS_ERROR_MANAGEMENT_LIBRARY, MAL_GetStringProperties(g_, 1, d));
    EXPECT_STREQ("", desc);

    // A value longer than its field is cut to the field, never beyond.
    set("Flag", "0123456789abcdef");
    MAL_PropertyDesc small[] = {{"Flag", tiny, sizeof tiny}};
    EXPECT_EQ(RM_STATUS_OK, MAL_GetStringProperties(g_, 1, small));
    // Sixteen characters into an eight-byte buffer keep the first seven plus the terminator.
    EXPECT_STREQ("0123456", tiny);
    MAL_PropertyDesc no_width[] = {{"Flag", tiny, 0}};
    // A width of zero is refused with the invalid-argument status.
    EXPECT_EQ(RM_STATUS_ERROR_INVALID_ARGUMENT, MAL_GetStringProperties(g_, 1, no_width));
}

TEST_F(MalReaders, BusyStopsEveryReaderButTheMacReader)
{
    // LockHolder is keyed by the same text as the adapter's SerialNumber. While it holds that key,
    // the readers report the adapter busy.
    set_value(adapter_, "SerialNumber", "BUSY1");
    LockHolder other("BUSY1");
    ASSERT_TRUE(other.holding());

    int32_t flag = 7, flag2 = 7, count = 7;
    MAL_PropertyDesc bools[] = {{"Flag", &flag, 0}, {"Flag", &flag2, 0}};
    // The bool reader writes its failure value 2 to the first entry and then stops, leaving the
    // second at 7.
    EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, MAL_GetBoolProperties(g_, 2, bools));
    EXPECT_EQ(2, flag);
    EXPECT_EQ(7, flag2);
    MAL_PropertyDesc ints[] = {{"Count", &count, 0}};
    // The int, string and hex readers stop before writing anything, so each slot keeps its start
    // value.
    EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, MAL_GetIntProperties(g_, 1, ints));
    EXPECT_EQ(7, count);
    char text[32] = "kept";
    MAL_PropertyDesc texts[] = {{"Description", text, sizeof text}};
    EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, MAL_GetStringProperties(g_, 1, texts));
    EXPECT_STREQ("kept", text);
    uint32_t word = 7;
    MAL_PropertyDesc hex[] = {{"Word", &word, 0}};
    EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, MAL_GetHexProperties(g_, 1, hex));
    EXPECT_EQ(7u, word);

    uint8_t mac[6], perm[6];
    std::memset(mac, 0x77, 6);
    std::memset(perm, 0x77, 6);
    MAL_PropertyDesc macs[] = {{"MACAddress", mac, 0}, {"PermanentMACAddress", perm, 0}};
    // The MAC reader also returns busy, but it zeroes both entries instead of leaving them.
    EXPECT_EQ(RM_STATUS_ERROR_ADAPTER_BUSY, MAL_GetMacAddrProperties(g_, 2, macs));
    EXPECT_EQ(0, mac[0]);
    EXPECT_EQ(0, perm[0]);
}

} // namespace mal_readers_test
} // namespace
