// The flash-with-file walk over listed devices on a simulated machine, in the
// cases that stop before a download: which items are attempted and with what
// result, what the walk writes back into the list, and how it passes devices
// it cannot use. The walk runs on one adapter table per test; the exported
// call around it is tested in flash_with_file_test.cpp.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "adapters/adapter_table.h"
#include "adapters/converged_discovery.h"
#include "discovery/discovery_fixture.h"
#include "flash/device_properties.h"
#include "flash/ovnflashlib.h"
#include "flashfront_fixture.h"

namespace {
namespace flash_walk_test {

using fronttest::AdapterTable;
using fronttest::DebugLog;
using fronttest::make_ufi;

// Fixture that builds image directories on a simulated host and runs the listed-device walk
// directly, so each test can inspect the FlashWalk state and the rewritten device list without
// going through the exported call.
class FlashWalkTest : public ::testing::Test {
protected:
    std::string images;

    // Call once per host: every mkdir is asserted to return 0, so a second call on the same host
    // fails on the directories that already exist.
    void prepare(const hlvdtest::SimHost &host)
    {
        images = host.path("/images");
        ASSERT_EQ(0, mkdir(images.c_str(), 0755));
        for (const char *d : {"/same", "/newer", "/older", "/empty", "/dirnamed", "/cased"})
            ASSERT_EQ(0, mkdir((images + d).c_str(), 0755));
        make_ufi(images + "/same/aw3.ufi", 3, "10.2.370.15");
        make_ufi(images + "/newer/aw3.ufi", 3, "10.2.400.1");
        make_ufi(images + "/older/aw3.ufi", 3, "10.0.100.1");
        // A directory carrying the image's exact name, so a matching name alone must not count as
        // a usable image.
        ASSERT_EQ(0, mkdir((images + "/dirnamed/aw3.ufi").c_str(), 0755));
        // Differs from the listed name aw3.ufi only in case, so a case-sensitive lookup finds
        // nothing.
        make_ufi(images + "/cased/AW3.ufi", 3, "10.2.370.15");
    }

    // A device as discovery lists it, with its firmware item asking for
    // `image` with `action`.
    static DiscoveredDevice listed(const AdapterTable &table, uint32_t seg, uint32_t bus, uint32_t fn,
                                   const std::string &image = "aw3.ufi", const std::string &action = "skip")
    {
        DiscoveredDevice d;
        // Properties come from the live adapter table at device 0 of the given segment, bus and
        // function; a nonzero return means the table has no such function and fails the test.
        EXPECT_EQ(0, GetDiscoveredAdapterProperty(table.index(seg, bus, 0, fn), d));
        // A predictable product text such as "listed 4.1" lets tests match the walk's log lines,
        // which name devices by it.
        d.product_id = "listed " + d.busnumber + "." + d.funcnumber;
        d.firmware.firmware_file = image;
        d.firmware.action = action;
        return d;
    }

    // Runs the walk over `devices` with the firmware path `firmware`.
    FlashWalk walk(std::vector<DiscoveredDevice> &devices, const std::string &firmware)
    {
        FlashWalk w;
        // The walk gets the trimmed path, but stat below sees the untrimmed text, so a path with
        // blanks around it never selects directory mode and is used as a file path.
        w.firmwarePath = firmware;
        Trim(w.firmwarePath);
        struct stat st;
        // Directory mode only when the path names an existing directory; imageNames then holds its
        // entries, which the walk searches by listed file name.
        if (stat(firmware.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            w.directoryMode = true;
            EXPECT_EQ(0, EnumerateDirectory(firmware.c_str(), w.imageNames));
        }
        // Writes action statuses and normalised actions back into the caller's vector, which is
        // why it is passed by reference.
        FlashListedDevices(devices, w);
        return w;
    }
};

// Each case leaves the walk unattempted with status 0 and no action status; only the action text
// changes, trimmed and lower-cased, as " Flash " becomes "flash".
TEST_F(FlashWalkTest, ItemsThatAreNotAttempted)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    make_ufi(images + "/other.ufi", 3, "10.2.370.15");
    struct Case {
        const char *what;
        const char *action;
        std::string firmware;
        const char *written; // the action as the walk leaves it
    } cases[] = {
        {"skip", "skip", images + "/same", "skip"},
        {"an unknown action", " Flash ", images + "/same", "flash"},
        {"no action", "", images + "/same", ""},
        {"a directory without the image", "rewrite", images + "/empty", "rewrite"},
        {"a directory entry that is a directory", "rewrite", images + "/dirnamed", "rewrite"},
        {"a name that differs in case", "Rewrite", images + "/cased", "rewrite"},
        {"a file of another name", "rewrite", images + "/other.ufi", "rewrite"},
        {"a file path with blanks around it", "skip", " " + images + "/same/aw3.ufi ", "skip"},
    };
    // A fresh one-device list per case, so nothing written by one case carries into the next.
    for (const Case &c : cases) {
        std::vector<DiscoveredDevice> devices = {listed(table, 0, 4, 0, "aw3.ufi", c.action)};
        FlashWalk w = walk(devices, c.firmware);
        EXPECT_FALSE(w.attempted) << c.what;
        EXPECT_EQ(0, w.status) << c.what;
        EXPECT_EQ("", devices[0].firmware.action_status) << c.what;
        EXPECT_EQ(c.written, devices[0].firmware.action) << c.what;
    }
}

// Items that reach the version rule but stop before a download: 2 when the image matches the
// running version, 3 when the action and the versions disagree, and the number is also written
// into action_status as text.
TEST_F(FlashWalkTest, ResultsOfItemsThatNeedNoDownload)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    struct Case {
        const char *action;
        std::string firmware;
        int status;
        const char *written;
    } cases[] = {
        // Directory mode and file mode find the same image.
        {"upgrade", images + "/same", 0, "2"},
        {" Upgrade ", images + "/same/aw3.ufi", 0, "2"},
        {"REWRITE", images + "/newer", 3, "3"},
        {"downgrade", images + "/newer/", 3, "3"},
        {"downgrade", images + "/same", 0, "2"},
        {"upgrade", images + "/older/aw3.ufi", 3, "3"},
        {"rewrite", images + "/older", 3, "3"},
    };
    for (const Case &c : cases) {
        // The aw2 item asks for aw2.ufi, which no directory or file path supplies, so it must be
        // passed over untouched in every case.
        std::vector<DiscoveredDevice> devices = {listed(table, 0, 4, 0, "aw3.ufi", c.action),
                                                 listed(table, 0, 3, 0, "aw2.ufi", "upgrade")};
        FlashWalk w = walk(devices, c.firmware);
        EXPECT_TRUE(w.attempted) << c.action << " " << c.firmware;
        EXPECT_EQ(c.status, w.status) << c.action << " " << c.firmware;
        EXPECT_EQ(c.written, devices[0].firmware.action_status) << c.action << " " << c.firmware;
        // The expected action is normalised the same way, so " Upgrade " and "REWRITE" compare
        // against what the walk leaves behind.
        std::string normalised = c.action;
        NormaliseAction(normalised);
        EXPECT_EQ(normalised, devices[0].firmware.action);
        EXPECT_EQ("", devices[1].firmware.action_status) << "the other adapter's image is not there";
    }
}

// Three functions of one adapter with different actions; only the first reaches FlashAdapter and
// the others take its result.
TEST_F(FlashWalkTest, OtherFunctionsOfAConvergedAdapterCopyTheResult)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    DebugLog log(host.path("/debug.log"));
    std::vector<DiscoveredDevice> devices = {listed(table, 0, 4, 0, "aw3.ufi", "upgrade"),
                                             listed(table, 0, 4, 1, "aw3.ufi", "downgrade"),
                                             listed(table, 0, 4, 2, "aw3.ufi", "rewrite")};
    // Blanks around the function number check that the copy step still matches the function and
    // trims its text.
    devices[2].funcnumber = " 2 ";
    FlashWalk w = walk(devices, images + "/same");
    EXPECT_EQ(0, w.status);
    for (const DiscoveredDevice &d : devices)
        EXPECT_EQ("2", d.firmware.action_status) << "function " << d.funcnumber;
    // The later functions are not processed: their actions stay as read; their
    // PCI texts are trimmed.
    EXPECT_EQ("downgrade", devices[1].firmware.action);
    EXPECT_EQ("2", devices[2].funcnumber);
    EXPECT_TRUE(log.has("oem_do_flash_with_file: device listed 4.1 is flashed at adapter level. No need to flash "
                        "again.\n"));
    std::string text = log.text();
    size_t first = text.find("FlashAdapter: FlashAdapter enter\n");
    EXPECT_NE(std::string::npos, first);
    // Searching again from just past the first enter line proves FlashAdapter ran exactly once for
    // the whole adapter.
    EXPECT_EQ(std::string::npos, text.find("FlashAdapter: FlashAdapter enter\n", first + 1)) << "flashed once";

    // The copy follows the function actually processed, also when it comes
    // later in the list and gave another result.
    devices = {listed(table, 0, 4, 2, "aw3.ufi", "upgrade"), listed(table, 0, 4, 0, "aw3.ufi", "upgrade")};
    w = walk(devices, images + "/older");
    EXPECT_EQ(3, w.status);
    EXPECT_EQ("3", devices[0].firmware.action_status);
    EXPECT_EQ("3", devices[1].firmware.action_status);
}

// Same bus on segments 0 and 1 but different running versions; the segment must be part of the
// adapter identity or the second adapter would copy the first one's result.
TEST_F(FlashWalkTest, AdaptersOnTwoSegmentsAreTwoAdapters)
{
    using disctest::converged_adapter;
    hlvdtest::SimHost host(disctest::machine(
        {converged_adapter("aw3-a", "AW3", 0, 4, "10.2.370.15", {{"nic", 0x0710}, {"nic", 0x0710}}, 0x01),
         converged_adapter("aw3-b", "AW3", 1, 4, "10.2.370.99", {{"nic", 0x0710}, {"nic", 0x0710}}, 0x01)}));
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    std::vector<DiscoveredDevice> devices = {listed(table, 0, 4, 0, "aw3.ufi", "upgrade"),
                                             listed(table, 1, 4, 0, "aw3.ufi", "upgrade"),
                                             listed(table, 1, 4, 1, "aw3.ufi", "upgrade")};
    FlashWalk w = walk(devices, images + "/same");
    // The walk's status is 3 here, after results of 2 and then 3.
    EXPECT_EQ(3, w.status);
    EXPECT_EQ("2", devices[0].firmware.action_status);
    EXPECT_EQ("3", devices[1].firmware.action_status) << "the adapter on segment 1 runs a newer version";
    EXPECT_EQ("3", devices[2].firmware.action_status);
}

// A device whose bus text cannot be parsed is skipped without a status, the FC function fails with
// 10009, and the later AW3 still succeeds; the walk's status keeps 10009.
TEST_F(FlashWalkTest, WalkPassesBadPciTextsAndGoesOnPastFailedItems)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    DebugLog log(host.path("/debug.log"));
    DiscoveredDevice aw3 = listed(table, 0, 4, 0, "aw3.ufi", "upgrade");
    DiscoveredDevice bad = aw3;
    bad.busnumber = "zz";
    // An FC function is located and read, but a UFI image does not fit it.
    DiscoveredDevice fc = fronttest::listed_device(0, 7, 0, 0, "aw3.ufi", "upgrade");
    std::vector<DiscoveredDevice> devices = {bad, fc, aw3};
    FlashWalk w = walk(devices, images + "/same");
    EXPECT_EQ(10009, w.status) << "a failing item stays the result: later successes do not hide it";
    EXPECT_TRUE(w.attempted);
    EXPECT_EQ("", devices[0].firmware.action_status);
    EXPECT_EQ("10009", devices[1].firmware.action_status);
    EXPECT_EQ("2", devices[2].firmware.action_status);
    EXPECT_TRUE(log.has("FlashAdapter: firmware file, aw3.ufi is not compatible with the device specified by "
                        "segment = 0x0, pciBus = 0x7, pciDevice = 0x0, pciFunction = 0x0"));
}

// Unlike bad PCI texts, a device missing from this machine or one whose properties cannot be read
// ends the walk with status 4.
TEST_F(FlashWalkTest, DeviceThatCannotBeLocatedOrReadStopsTheWalk)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    // The older image gives the AW3 3; the FC function, were it reached,
    // would give 10009.
    DiscoveredDevice aw3 = listed(table, 0, 4, 0, "aw3.ufi", "upgrade");
    // Bus 0x40 holds no adapter on the simulated machine, so locating it fails.
    DiscoveredDevice missing = fronttest::listed_device(0, 0x40, 0, 0, "aw3.ufi", "upgrade");
    DiscoveredDevice later = fronttest::listed_device(0, 7, 0, 0, "aw3.ufi", " Upgrade ");
    // Left untrimmed so the test can show the walk never reached it: a processed device would have
    // its PCI text trimmed.
    later.busnumber = " 7 ";
    // The AW3's second function is in the table, but its controller is not
    // in the controller table: its properties cannot be read.
    DiscoveredDevice unreadable = listed(table, 0, 4, 1, "aw3.ufi", "upgrade");
    const char *const kLocateLine = "oem_do_flash_with_file: couldnot locate the device specified by pciSegment = "
                                    "0x0, pciBus = 0x40, pciDevice = 0x0, pciFunction = 0x0\n";
    const char *const kReadLine = "oem_do_flash_with_file: couldnot get adapter properties for the device specified "
                                  "by pciSegment = 0x0, pciBus = 0x4, pciDevice = 0x0, pciFunction = 0x1\n";
    struct Case {
        const char *what;
        std::vector<DiscoveredDevice> devices;
        const char *stopLine;
        bool attempted;
        const char *firstStatus; // of the first device
    } cases[] = {
        {"missing first", {missing, aw3}, kLocateLine, false, ""},
        {"missing after a result", {aw3, missing, later}, kLocateLine, true, "3"},
        {"unreadable after a result", {aw3, unreadable, later}, kReadLine, true, "3"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Pointer comparison is enough because each case's stopLine is one of the two named
        // constants.
        bool breakController = c.stopLine == kReadLine;
        uint32_t fn1 = table.index(0, 4, 0, 1);
        uint32_t controller = gAdapters[fn1].controllerIndex;
        if (breakController)
            gAdapters[fn1].controllerIndex = gAwCount;
        DebugLog log(host.path("/debug.log"));
        // A copy taken before the walk, so later items can be compared with exactly what was read.
        const std::vector<DiscoveredDevice> read = c.devices;
        FlashWalk w = walk(c.devices, images + "/older");
        // Restored right after the walk, before any expectation, so the next case and later tests
        // see the table intact.
        gAdapters[fn1].controllerIndex = controller;
        // Even after an item already gave 3, the stop replaces the walk's status with 4.
        EXPECT_EQ(4, w.status) << "4 overwrites the earlier item's result";
        EXPECT_EQ(c.attempted, w.attempted);
        EXPECT_EQ(c.firstStatus, c.devices[0].firmware.action_status);
        EXPECT_TRUE(log.has(c.stopLine)) << log.text();
        // Nothing after the stop is examined: the later devices stay as read.
        for (size_t i = 1; i < read.size(); ++i) {
            EXPECT_EQ(read[i].busnumber, c.devices[i].busnumber) << i;
            EXPECT_EQ(read[i].firmware.action, c.devices[i].firmware.action) << i;
            EXPECT_EQ("", c.devices[i].firmware.action_status) << i;
        }
        std::string text = log.text();
        size_t stop = text.find(c.stopLine);
        // If the stop line were missing, find would return npos and this check would pass
        // vacuously; the has() check above catches that case.
        EXPECT_EQ(std::string::npos, text.find("executing oem_do_flash_with_file", stop)) << "no device after it";
    }
}

// Which PCI texts the walk accepts: bus, device and function are trimmed, a 0x prefix parses,
// leading blanks are accepted, and empty text or a value beyond 32 bits is rejected.
TEST_F(FlashWalkTest, DevicesWithUnusablePciTextsArePassedOver)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    DebugLog log(host.path("/debug.log"));
    DiscoveredDevice aw3 = listed(table, 0, 4, 0, "aw3.ufi", "upgrade");
    // A fixed product text, so the skipping line shows "listed" whenever the segment itself is not
    // what was rejected.
    aw3.product_id = "listed";
    struct Case {
        const char *segment, *bus, *device, *function;
        bool used;
        const char *shown; // the text of the skipping line
    } cases[] = {
        {"0", "4", "0", "0", true, nullptr},
        {"0", " 4\t", " 0", "0 ", true, nullptr}, // bus, device and function are trimmed
        {"0", "0x4", "0", "0", true, nullptr},    // a 0x prefix converts
        {" 0", "4", "0", "0", true, nullptr},     // so do leading blanks
        {"0 ", "4", "0", "0", false, "0 "},       // the segment is not trimmed
        {"g", "4", "0", "0", false, "g"},
        {"0", "4z", "0", "0", false, "listed"},
        {"0", "4", "", "0", false, "listed"},
        {"", "4", "0", "0", false, "listed"},
        {"0", "4", "0", "100000000", false, "listed"}, // beyond 32 bits
    };
    // Each case starts from a copy of the same readable AW3 device and changes only its four PCI
    // texts.
    for (const Case &c : cases) {
        DiscoveredDevice d = aw3;
        d.segment = c.segment;
        d.busnumber = c.bus;
        d.devicenumber = c.device;
        d.funcnumber = c.function;
        std::vector<DiscoveredDevice> devices = {d};
        FlashWalk w = walk(devices, images + "/same");
        std::string what = std::string("[") + c.segment + "|" + c.bus + "|" + c.device + "|" + c.function + "]";
        EXPECT_EQ(c.used, w.attempted) << what;
        EXPECT_EQ(0, w.status) << what;
        EXPECT_EQ(c.used ? "2" : "", devices[0].firmware.action_status) << what;
        if (c.used) {
            // An accepted segment is kept as written, leading blank included, while the device
            // number is written back trimmed to "0".
            EXPECT_EQ(c.segment, devices[0].segment) << what;
            EXPECT_EQ("0", devices[0].devicenumber) << what;
        } else {
            EXPECT_TRUE(log.has(std::string("oem_do_flash_with_file: skipping the device ") + c.shown +
                                " because it has invalid pci ids\n"))
                << what;
        }
    }
}

// The file path names aw3.ufi, so the firmware item asking for other.ufi is not attempted, but the
// boot item asking for aw3.ufi is, and a boot item refuses any image with 10007.
TEST_F(FlashWalkTest, BootItemTakesNoImage)
{
    hlvdtest::SimHost host;
    prepare(host);
    AdapterTable table;
    ASSERT_TRUE(table.built());
    DebugLog log(host.path("/debug.log"));
    DiscoveredDevice aw3 = listed(table, 0, 4, 0, "other.ufi", "upgrade");
    aw3.hasBootItem = true;
    aw3.bootCode.firmware_file = "aw3.ufi";
    aw3.bootCode.action = "upgrade";
    DiscoveredDevice second = listed(table, 0, 4, 1, "aw3.ufi", "upgrade");
    second.hasBootItem = true;
    std::vector<DiscoveredDevice> devices = {aw3, second};
    // File mode: only items whose listed name matches this file's name are attempted.
    FlashWalk w = walk(devices, images + "/same/aw3.ufi");
    EXPECT_EQ(10007, w.status);
    EXPECT_TRUE(log.has("oem_do_flash_with_file: Trying to flash boot code.\n"));
    EXPECT_EQ("", devices[0].firmware.action_status);
    EXPECT_EQ("10007", devices[0].bootCode.action_status);
    // The adapter's other function copies both items.
    EXPECT_EQ("", devices[1].firmware.action_status);
    EXPECT_EQ("10007", devices[1].bootCode.action_status);
}

} // namespace flash_walk_test
} // namespace
