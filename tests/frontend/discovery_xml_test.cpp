// The discovery file: round trip, every error of the reader, and writes that
// fail without harming the file already there.
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidxml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "flash/discovery_xml.h"
#include "support/sim_host.h"

namespace {
namespace discovery_xml_test {

using hlvdtest::file_exists;
using hlvdtest::read_file;
using hlvdtest::write_file;

// Device with every field filled. product_id holds <, &, " and ' so that the writer's escaping and
// the reader's unescaping are exercised. A true `boot` adds a boot code item.
DiscoveredDevice make_device(const std::string &bus, bool boot)
{
    DiscoveredDevice d;
    d.venid = "19A2";
    d.devid = "0710";
    d.subvenid = "10DF";
    d.subdevid = "E70E";
    // The four ids joined by dots, "19A2.0710.10DF.E70E". EveryMissingElementHasItsText searches
    // for this exact text.
    d.device_id = d.venid + "." + d.devid + "." + d.subvenid + "." + d.subdevid;
    d.nictype = "NIC";
    d.product_id = "Adapter <model> & \"quoted\" 'text'";
    d.segment = "0";
    d.busnumber = bus;
    d.devicenumber = "0";
    d.funcnumber = "0";
    d.macaddress = "00:00:C9:B3:00:20";
    // The file name carries the bus, so firmware items of different devices differ and a mix-up on
    // read-back shows.
    d.firmware.firmware_file = "image-" + bus + ".ufi";
    d.firmware.version = "10.2.370.15";
    d.firmware.active_version = "10.0.803.37";
    d.firmware.action = "upgrade";
    d.firmware.duration = "300";
    d.firmware.firmware_id = "fw-id";
    d.firmware.message = "a message";
    // Without boot, bootCode keeps its defaults and no boot item is written.
    d.hasBootItem = boot;
    if (boot) {
        d.bootCode.firmware_file = "boot.prg";
        d.bootCode.version = "5.12a0";
        d.bootCode.active_version = "512a0";
        d.bootCode.action = "skip";
        d.bootCode.action_status = "0";
        d.bootCode.duration = "120";
    }
    return d;
}

// Each test gets a fresh temporary directory with discovery.xml as its file, and TearDown removes
// the whole tree.
class DiscoveryXml : public ::testing::Test {
protected:
    std::string dir = hlvdtest::make_temp_dir("hlvdxml");
    std::string path = dir + "/discovery.xml";
    void TearDown() override { hlvdtest::remove_tree(dir); }
};

// Compares the item fields that pass through the file as given. type and shared are checked apart,
// since the writer fills them in itself.
void expect_same_item(const FirmwareDetails &a, const FirmwareDetails &b)
{
    EXPECT_EQ(a.firmware_id, b.firmware_id);
    EXPECT_EQ(a.firmware_file, b.firmware_file);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.active_version, b.active_version);
    EXPECT_EQ(a.action, b.action);
    EXPECT_EQ(a.action_status, b.action_status);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.message, b.message);
}

TEST_F(DiscoveryXml, RoundTripOfSeveralDevices)
{
    // Three devices, one without a boot item, and bus "1A" to show that bus numbers travel as
    // text.
    std::vector<DiscoveredDevice> written = {make_device("4", false), make_device("7", true),
                                             make_device("1A", true)};
    GenerateDiscoveryFile(path, written);
    std::vector<DiscoveredDevice> read;
    // read starts empty, so read[i] lines up with written[i].
    ReadDiscoveryFile(path, read);
    ASSERT_EQ(3u, read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const DiscoveredDevice &w = written[i], &r = read[i];
        EXPECT_EQ(w.device_id, r.device_id);
        EXPECT_EQ(w.nictype, r.nictype);
        EXPECT_EQ(w.product_id, r.product_id);
        EXPECT_EQ(w.busnumber, r.busnumber);
        EXPECT_EQ(w.macaddress, r.macaddress);
        EXPECT_EQ(w.hasBootItem, r.hasBootItem);
        expect_same_item(w.firmware, r.firmware);
        // Firmware items read back with type "firmware" and shared "no". Boot items read back as
        // "boot bios rom" while the file says "Boot BIOS ROM", so the reader lowercases the type.
        EXPECT_EQ("firmware", r.firmware.type);
        EXPECT_EQ("no", r.firmware.shared);
        if (w.hasBootItem) {
            expect_same_item(w.bootCode, r.bootCode);
            EXPECT_EQ("boot bios rom", r.bootCode.type);
        }
        // Not carried by the file.
        EXPECT_EQ(-1, r.kind);
        // Like kind above, asicRevisionId is not read from the file, so it keeps its default.
        EXPECT_TRUE(r.asicRevisionId.empty());
    }
    std::string text = read_file(path);
    // The XML declaration must stand at offset 0, opening the file.
    EXPECT_EQ(0u, text.find("<?xml version=\"1.0\"?>"));
    EXPECT_NE(std::string::npos, text.find("<hl_rom_discovery version=\"2.0.0.0\">"));
    EXPECT_NE(std::string::npos, text.find("<type value=\"Boot BIOS ROM\"/>"));
    // Writing what was read gives the same file.
    GenerateDiscoveryFile(path, read);
    // Writing the read-back list gives the very same bytes, so a read loses nothing the writer
    // puts out.
    EXPECT_EQ(text, read_file(path));
}

TEST_F(DiscoveryXml, ReaderAppendsAndSelectsItemsByType)
{
    // Hand-made file: header elements in order with an extra one between, device "a" with three
    // fw_items and device "b" with none.
    write_file(path, R"(<hl_rom_discovery><type/><extra/><alt_name/><version/><takes_effect/><devices>
<device><device_id value="a"/><nictype/><venid/><devid/><subvenid/><subdevid/><product_id/><segment/>
<busnumber value=" 3 "/><devicenumber/><funcnumber/><slotnumber/><macaddress/>
<fw_item><type value="  FirmWare "/><firmware_file value="f1"/><version value="v1"/><firmware_id value="id1"/>
 <active_version/><action value="Upgrade"/><shared value="yes"/><action_status/><duration/><message/></fw_item>
<fw_item><type value="firmware"/><firmware_id/><firmware_file value="f2"/><version/><active_version/>
 <action/><action_status/><duration/><message/><shared/></fw_item>
<fw_item><type value="whatever"/><firmware_id/><firmware_file value="b"/><version/><active_version/>
 <action/><action_status/><duration/><message/><shared/></fw_item>
</device>
<device><device_id value="b"/><nictype/><venid/><devid/><subvenid/><subdevid/><product_id/><segment/>
<busnumber/><devicenumber/><funcnumber/><slotnumber/><macaddress/></device>
</devices></hl_rom_discovery>)");
    // read already holds one element and the reader appends, so device "a" lands at index 1 and
    // device "b" at index 2.
    std::vector<DiscoveredDevice> read(1);
    ReadDiscoveryFile(path, read);
    ASSERT_EQ(3u, read.size());
    const DiscoveredDevice &d = read[1];
    EXPECT_EQ("a", d.device_id);
    // Values are kept as written, spaces included; only the item type is matched loosely.
    EXPECT_EQ(" 3 ", d.busnumber);
    // The second firmware item overwrites only what it carries.
    EXPECT_EQ("f2", d.firmware.firmware_file);
    EXPECT_EQ("v1", d.firmware.version);
    EXPECT_EQ("id1", d.firmware.firmware_id);
    EXPECT_EQ("Upgrade", d.firmware.action);
    // Empty elements of the second item, like shared and version, carry nothing, so the first
    // item's values stay.
    EXPECT_EQ("yes", d.firmware.shared);
    EXPECT_TRUE(d.hasBootItem);
    EXPECT_EQ("b", d.bootCode.firmware_file);
    EXPECT_EQ("whatever", d.bootCode.type);
    // Device "b" had no items, so it gets neither a boot item nor a firmware file.
    EXPECT_FALSE(read[2].hasBootItem);
    EXPECT_TRUE(read[2].firmware.firmware_file.empty());
}

// A file missing one element, for each element the reader requires.
TEST_F(DiscoveryXml, EveryMissingElementHasItsText)
{
    // Base file with one device that has a boot item, so every element of both fw_items appears.
    std::vector<DiscoveredDevice> one = {make_device("4", true)};
    GenerateDiscoveryFile(path, one);
    const std::string good = read_file(path);
    struct Case {
        std::string remove; // text to delete from the good file
        const char *error;
    } cases[] = {
        {"<hl_rom_discovery version=\"2.0.0.0\">", nullptr},
        {"<type value=\"\"/>", "type element  is not found. The discovery file is corrupted"},
        {"<alt_name value=\"\"/>", "alt_name element  is not found. The discovery file is corrupted"},
        {"<version value=\"\"/>", "version element  is not found. The discovery file is corrupted"},
        {"<takes_effect value=\"\"/>", "takes_effect element  is not found. The discovery file is corrupted"},
        {"<device_id value=\"19A2.0710.10DF.E70E\"/>",
         "no device_id element found in the xml. The discovery file is corrupted "},
        {"<nictype value=\"NIC\"/>", "no nictype element found in the xml. The discovery file is corrupted "},
        {"<venid value=\"19A2\"/>", "no venid element found in the xml. The discovery file is corrupted "},
        {"<devid value=\"0710\"/>", "no devid element found in the xml. The discovery file is corrupted "},
        {"<subvenid value=\"10DF\"/>", "no subvenid element found in the xml. The discovery file is corrupted "},
        {"<subdevid value=\"E70E\"/>", "no subdevid element found in the xml. The discovery file is corrupted "},
        {"<segment value=\"0\"/>", "no segment element found in the xml. The discovery file is corrupted "},
        {"<busnumber value=\"4\"/>", "no busnumber element found in the xml. The discovery file is corrupted "},
        {"<slotnumber value=\"\"/>", "no slotnumber element found in the xml. The discovery file is corrupted "},
        {"<macaddress value=\"00:00:C9:B3:00:20\"/>",
         "no macaddress element found in the xml. The discovery file is corrupted "},
        {"<type value=\"Firmware\"/>", "type element is not found in the xml. The discovery file is corrupted "},
        {"<firmware_id value=\"fw-id\"/>",
         "firmware_id element is not found in the xml. The discovery file is corrupted "},
        {"<firmware_file value=\"boot.prg\"/>",
         "firmware_file element is not found in the xml. The discovery file is corrupted "},
        {"<version value=\"10.2.370.15\"/>",
         "version element is not found in the xml. The discovery file is corrupted "},
        {"<active_version value=\"10.0.803.37\"/>",
         "active_version element is not found in the xml. The discovery file is corrupted "},
        {"<action value=\"upgrade\"/>", "action element is not found in the xml. The discovery file is corrupted "},
        {"<action_status value=\"0\"/>",
         "action_status element is not found in the xml. The discovery file is corrupted "},
        {"<duration value=\"120\"/>", "duration element is not found in the xml. The discovery file is corrupted "},
        {"<message value=\"a message\"/>",
         "message element is not found in the xml. The discovery file is corrupted "},
    };
    for (const Case &c : cases) {
        std::string text = good;
        // find takes the first occurrence. "<type value=\"\"/>" hits the header's type, "<type
        // value=\"Firmware\"/>" the firmware item's type, and "boot.prg" the boot item's
        // firmware_file.
        size_t at = text.find(c.remove);
        ASSERT_NE(std::string::npos, at) << c.remove;
        text.erase(at, c.remove.size());
        // The closing tag is replaced first, since it lies after `at` and so keeps `at` valid for
        // inserting "<other>" where the opening tag stood. 19 is the length of
        // "</hl_rom_discovery>".
        if (!c.error) // the root: rename it, keeping the file well-formed
            text.replace(text.find("</hl_rom_discovery>"), 19, "</other>"), text.insert(at, "<other>");
        write_file(path, text);
        std::vector<DiscoveredDevice> read;
        try {
            ReadDiscoveryFile(path, read);
            // Reached only when the reader accepts the damaged file.
            ADD_FAILURE() << "no error without " << c.remove;
        } catch (const std::runtime_error &e) {
            // A null error marks the root case. Messages are compared exactly, so their double
            // spaces and trailing spaces count.
            EXPECT_STREQ(c.error ? c.error : "hl_rom_discovery element is not found. The discovery file is corrupted",
                         e.what());
        }
    }
}

TEST_F(DiscoveryXml, StructuralErrors)
{
    // Each text is a whole file; the error must match exactly.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"<hl_rom_discovery><type/><alt_name/><version/><takes_effect/></hl_rom_discovery>",
         "devices element  is not found. The discovery file is corrupted"},
        {"<hl_rom_discovery><type/><alt_name/><version/><takes_effect/><devices/></hl_rom_discovery>",
         "device element  is not found in the xml. "},
        // Searched after the one before it: an element standing earlier is not found.
        {"<hl_rom_discovery><alt_name/><type/><version/><takes_effect/><devices/></hl_rom_discovery>",
         "alt_name element  is not found. The discovery file is corrupted"},
        {"<hl_rom_discovery><type/><alt_name/><version/><takes_effect/><devices><device><device_id/><nictype/>"
         "<venid/><devid/><subvenid/><subdevid/><product_id/><segment/><busnumber/><devicenumber/><funcnumber/>"
         "<slotnumber/><macaddress/><fw_item><type/></fw_item></device></devices></hl_rom_discovery>",
         "firmwar type is null. The discovery file is corrupted "},
        {"<hl_rom_discovery><type/><alt_name/><version/><takes_effect/><devices><device><device_id/><nictype/>"
         "<venid/><devid/><subvenid/><subdevid/><product_id/><segment/><busnumber/><devicenumber/><funcnumber/>"
         "<slotnumber/><macaddress/><fw_item><type value='x'/><firmware_id/><firmware_file/><version/>"
         "<active_version/><action/><action_status/><duration/><message/></fw_item></device></devices>"
         "</hl_rom_discovery>",
         "shared element is not found in the xml. The discovery file is corrupted "},
    };
    for (const Case &c : cases) {
        write_file(path, c.text);
        std::vector<DiscoveredDevice> read;
        try {
            ReadDiscoveryFile(path, read);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(c.error, e.what());
        }
    }
    // A list without devices is written, but cannot be read back.
    GenerateDiscoveryFile(path, {});
    std::vector<DiscoveredDevice> read;
    EXPECT_THROW(ReadDiscoveryFile(path, read), std::runtime_error);
}

TEST_F(DiscoveryXml, MalformedAndMissingFiles)
{
    // The <type> element is never closed. rapidxml's parse_error comes out as it is, not as a
    // runtime_error.
    write_file(path, "<hl_rom_discovery><type></hl_rom_discovery>");
    std::vector<DiscoveredDevice> read;
    bool parse_error = false;
    try {
        ReadDiscoveryFile(path, read);
    } catch (const std::runtime_error &) {
        ADD_FAILURE() << "a parse error is not a runtime error";
    } catch (const rapidxml::parse_error &) {
        parse_error = true;
    }
    EXPECT_TRUE(parse_error);
    // A file that does not exist gives a runtime_error.
    EXPECT_THROW(ReadDiscoveryFile(dir + "/none.xml", read), std::runtime_error);
}

TEST_F(DiscoveryXml, TrimRemovesOuterWhiteSpaceOnly)
{
    struct Case {
        const char *in, *out;
    } cases[] = {{"  a b \t\n", "a b"}, {"", ""}, {" \t ", ""}, {"x", "x"}, {"\vx\f", "x"}};
    for (const Case &c : cases) {
        std::string s = c.in;
        Trim(s);
        EXPECT_EQ(c.out, s);
    }
}

// A write that cannot complete leaves the file that was there untouched.
TEST_F(DiscoveryXml, FailedWritesKeepThePreviousFile)
{
    std::vector<DiscoveredDevice> old_list = {make_device("4", false)};
    GenerateDiscoveryFile(path, old_list);
    const std::string before = read_file(path);
    // 200 devices with boot items make a file far larger than the 4096-byte limit set below.
    std::vector<DiscoveredDevice> big;
    for (int i = 0; i < 200; ++i)
        big.push_back(make_device(std::to_string(i), true));

    // No directory to create the file in.
    EXPECT_THROW(GenerateDiscoveryFile(dir + "/no/such/dir/d.xml", big), std::exception);

    // No room: the file size limit stops the write part way. Once with the
    // error reported, once killing the writer in the middle of its write.
    for (bool crash : {false, true}) {
        // A child process, so the size limit and the SIGXFSZ setting never reach the test process.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // With SIGXFSZ ignored, a write past the limit fails with an error and the writer can
            // throw. With the default action, the signal kills the child in the middle of the
            // write.
            std::signal(SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
            struct rlimit lim = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &lim);
            try {
                GenerateDiscoveryFile(path, big);
            } catch (const std::exception &) {
                // Exit 3 marks that GenerateDiscoveryFile threw; 0 would mean the oversized write
                // went through.
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (crash)
            EXPECT_TRUE(WIFSIGNALED(status));
        else
            EXPECT_EQ(3, WEXITSTATUS(status));
        // Whether the writer failed with an error or was killed, the old text still stands at
        // path.
        EXPECT_EQ(before, read_file(path));
    }
}

} // namespace discovery_xml_test
} // namespace
