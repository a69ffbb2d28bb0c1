// The back end's routines for a general Linux host, called directly on a
// simulated one: flashing through the NIC driver (ethtool's flash request
// or the interface's sysfs flash file), the kernel's distribution, the kind
// of NIC driver, the iSCSI functions' PCI names and a NIC interface's PCI
// address. The host programs are the simulator's stand-ins (host-bin first
// in PATH); the command log shows every run.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/linux/host_commands.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/command_log.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"
#include "sim/images/ufi_generator.h"
#include "sim/images/varrow_object.h"
#include "support/sim_host.h"

namespace
{
namespace os_routines_test
{

using hlvdtest::SimHost;
using hlvdtest::file_exists;
using hlvdtest::read_file;
using hlvdtest::write_file;
using json = nlohmann::json;
using namespace backendtest;

// A machine with no adapters, for the tests that only need files under the simulated host's root.
const char kBareMachine[] = R"({"adapters": []})";
// Serials the fixture turns into node paths on the default machine with adapter_path.
const char kAw3[] = "AW3SIM00001";
const char kVarrow[] = "VRWSIM00001";

// Reads the simulator's default machine description, so a test can merge its own host settings
// into the parsed object before building a SimHost from it.
json default_machine()
{
    return json::parse(read_file(hlvdtest::source_path("sim/machines/default.json")));
}

// The simulator's stand-ins first in PATH while it lives.
class HostBin {
public:
    // Puts dir ahead of the saved PATH so that the simulator's programs shadow any host program of
    // the same name; an unset PATH is kept as empty text.
    explicit HostBin(const std::string &dir = hlvdtest::binary_path("host-bin"))
    {
        const char *path = std::getenv("PATH");
        saved_ = path ? path : "";
        setenv("PATH", (dir + ":" + saved_).c_str(), 1);
    }
    // Puts back the PATH text saved at construction, so later tests search the usual directories
    // again.
    ~HostBin() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// The host programs run, as command lines.
std::vector<std::string> host_runs(const std::string &sysroot)
{
    // Keeps only log entries whose kind is "host" and joins the program and its arguments with
    // single spaces; for example program "ethtool" with args ["-f", "eth1", "a.ufi"] gives
    // "ethtool -f eth1 a.ufi". An entry without "kind" is skipped, and a host entry without "args"
    // makes at() throw.
    std::vector<std::string> out;
    for (const json &e : hlvdsim::log_read(sysroot)) {
        if (e.value("kind", "") != "host")
            continue;
        std::string line = e.value("program", "");
        for (const json &a : e.at("args"))
            line += " " + a.get<std::string>();
        out.push_back(line);
    }
    return out;
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    // Masks st_mode to the permission, setuid, setgid and sticky bits; a path that stat cannot
    // reach gives 0, so a missing file never matches 0644 or 0755.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FlashName, LastComponentOfThePath)
{
    // A 255-character name: the checks below show it fits the name buffer and one more character
    // does not.
    const std::string longest(255, 'n');
    struct Row {
        const char *path;
        int rc;
        std::string name;
    } rows[] = {
        {"/images/oc11-11.4.204.20.ufi", 0, "oc11-11.4.204.20.ufi"},
        {"plain.ufi", 0, "plain.ufi"},
        {"/images//twice.ufi", 0, "twice.ufi"},
        {"/images/dir/", 0, "dir"}, // empty components are no components
        {"/", 1, ""},
        {"///", 1, ""},
        {"", 1, ""},
        {nullptr, 1, ""},
    };
    for (const Row &r : rows) {
        // The buffer is filled beforehand so that a failing call can be seen to leave it as it
        // was; rows with rc 1 expect "untouched" back.
        char name[VEXO_FLASH_NAME_SIZE] = "untouched";
        // The message prints a null path as "(null)", because streaming a null char pointer is not
        // allowed.
        EXPECT_EQ(r.rc, get_flash_name(r.path, name)) << (r.path ? r.path : "(null)");
        EXPECT_EQ(r.rc == 0 ? r.name : std::string("untouched"), name) << (r.path ? r.path : "(null)");
    }
    char name[VEXO_FLASH_NAME_SIZE];
    // The last component here is the whole 255-character name, and it comes back unchanged.
    EXPECT_EQ(0, get_flash_name(("/images/" + longest).c_str(), name));
    EXPECT_EQ(longest, name);
    // A name the buffer cannot hold is refused, not cut.
    EXPECT_EQ(1, get_flash_name(("/images/" + longest + "x").c_str(), name));
}

TEST(OsDistribution, FirstTableRowFoundInTheKernelRelease)
{
    struct Row {
        const char *release; // the file's contents
        int dist;
    } rows[] = {
        {"2.6.16.60-0.54.5-smp\n", 5},
        {"2.6.32.12-0.7.1.xs5.6.100.307.170586xen\n", 9}, // before the shorter "2.6.32.12-0.7"
        {"2.6.32.12-0.7-default\n", 4},
        {"2.6.18-164.el5\n", 1},
        {"2.6.32-131.0.15.el6.x86_64\n", 3},
        {"3.10.0+2\n", 18},
        {"3.10.0-123.el7.x86_64\n", 17},
        {"3.12.28-4-default\n", 20},
        {"4.12.14-122.37-default\n", 26},
        {"4.14.20-1.el7uek\n", 25},
        {"2.6.18-164\n4.12.14-95-default\n", 26}, // the last line decides
        {"3.12.28", 20},                         // no newline: nothing of the release is lost
        {"5.15.0-91-generic\n", -1},
        {"", -1},
    };
    // Each row gets a fresh host, so the release file written for it is the only thing that
    // find_os_distribution reads.
    for (const Row &r : rows) {
        SimHost host(kBareMachine);
        // Creates the parent directories so that the write below cannot fail for lack of one.
        ASSERT_TRUE(hlvdsim::make_dirs(host.path("/proc/sys/kernel")));
        write_file(host.path("/proc/sys/kernel/osrelease"), r.release);
        EXPECT_EQ(r.dist, find_os_distribution()) << r.release;
    }
    // Pins the table's size and the kernel name of its last entry, so any change to the table
    // shows up here.
    EXPECT_EQ(34, VEXO_OS_DISTRIBUTION_COUNT);
    EXPECT_STREQ("4.12.14", vexo_os_distributions[33].kernel_name);
}

TEST(OsDistribution, MissingReleaseFileIsLogged)
{
    SimHost host(kBareMachine);
    // The log is opened at ERROR level for the back-end subsystem, so that the routine's error
    // line is written; closing it before the read makes the text available in the file.
    ASSERT_EQ(0, vexo_log_open());
    vexo_debug_level = VEXO_LOG_ERROR;
    vexo_debug_subsystem = VEXO_LOG_BACKEND;
    EXPECT_EQ(-1, find_os_distribution());
    vexo_log_close();
    // The log file lives under the simulated root, and the message names the release file by its
    // full host path.
    std::string log = read_file(host.path(VEXO_LOG_FILE));
    EXPECT_NE(std::string::npos,
              log.find("ERROR:find_os_distribution: " + host.path("/proc/sys/kernel/osrelease") + " not found\n"))
        << log;
}

TEST(OsDistribution, TheDefaultMachineHasItsRelease)
{
    SimHost host;
    // The default machine's release is "6.7.0", which no table row matches, so the answer is -1.
    EXPECT_EQ("6.7.0\n", read_file(host.path("/proc/sys/kernel/osrelease")));
    EXPECT_EQ(-1, find_os_distribution());
}

TEST(NicDriverType, FlagSetUnlessTheDriverIsExternal)
{
    HostBin bin;
    struct Row {
        const char *modules; // the machine's "modules"; null: none described
        int flag;
    } rows[] = {
        {R"({"aw2net": {"supported": "external", "version": "12.0.0.0"}})", 0},
        {R"({"aw2net": {"supported": "yes"}})", 1},
        {R"({"aw2net": {"version": "12.0.0.0"}})", 1},
        {R"({"ovnnet": {"supported": "external"}})", 1},
        {nullptr, 1},
    };
    for (const Row &r : rows) {
        // Rows with a null module set leave "modules" out altogether, so that case covers a host
        // that describes no modules.
        json m = json::parse(kBareMachine);
        if (r.modules)
            m["host"]["modules"] = json::parse(r.modules);
        SimHost host(m.dump());
        // The flag is cleared first, so the value checked afterwards comes from this row's call
        // alone.
        VEXO_NIC_INBOX_DRIVER_LOADED = 0;
        VEXO_get_nic_driver_type();
        // Only aw2net marked "external" clears the flag; the same mark on another module does not.
        EXPECT_EQ(r.flag, VEXO_NIC_INBOX_DRIVER_LOADED) << (r.modules ? r.modules : "none");
        // Each row runs modinfo exactly once, on aw2net, whatever modules the machine lists,
        // because every row has its own host and so its own command log.
        EXPECT_EQ(std::vector<std::string>{"modinfo aw2net"}, host_runs(host.root()));
    }
}

TEST(NicDriverType, NoModinfoOnTheHost)
{
    SimHost host(kBareMachine);
    std::string empty = hlvdtest::make_temp_dir("hlvdnotools");
    const char *path = std::getenv("PATH");
    std::string saved = path ? path : "";
    // PATH points at an empty directory, so modinfo cannot be found; the flag still ends up set.
    setenv("PATH", empty.c_str(), 1);
    VEXO_NIC_INBOX_DRIVER_LOADED = 0;
    VEXO_get_nic_driver_type();
    // PATH is restored straight after the call, so that later tests find their programs again even
    // if an expectation below fails.
    setenv("PATH", saved.c_str(), 1);
    hlvdtest::remove_tree(empty);
    EXPECT_EQ(1, VEXO_NIC_INBOX_DRIVER_LOADED);
}

void clear_iscsi_names()
{
    // Zeroes every name slot, so slots beyond the count read as empty strings; the default-machine
    // test relies on this for slot 2.
    std::memset(vexo_glob.iscsi.pci_dev_name, 0, sizeof vexo_glob.iscsi.pci_dev_name);
}

TEST(IscsiDevices, TheDefaultMachinesIscsiFunctions)
{
    SimHost host;
    clear_iscsi_names();
    // The default machine has exactly two iSCSI functions, and their names fill the first two
    // slots in the order shown.
    ASSERT_EQ(2, VEXO_get_all_iscsi_devices());
    EXPECT_STREQ("0000:04:00.2", vexo_glob.iscsi.pci_dev_name[0]);
    EXPECT_STREQ("0000:05:00.2", vexo_glob.iscsi.pci_dev_name[1]);
    EXPECT_STREQ("", vexo_glob.iscsi.pci_dev_name[2]);
}

json function(int segment, int bus, int fn, const char *vendor, const char *device)
{
    // Builds an FC-kind function entry from a segment, bus, function number and the two id
    // strings; no device number is set.
    return {{"segment", segment}, {"bus", bus},          {"function", fn},
            {"kind", "fc"},       {"vendor", vendor}, {"device_id", device}};
}

TEST(IscsiDevices, VendorThenDeviceOrderThenAddress)
{
    json fc = {{"name", "mixed"}, {"family", "fc"}, {"generation", "SLI4"}, {"serial", "MIX0001"},
               {"functions",
                {function(0, 2, 0, "0x10DF", "0x0212"), function(0, 3, 0, "0x19A2", "0x0722"),
                 function(1, 1, 0, "0x19A2", "0x0212"), function(0, 9, 0, "0x19A2", "0x0212"),
                 function(0, 9, 1, "0x19A2", "0x0710"), function(0, 10, 0, "0x10DF", "0xE200")}}};
    SimHost host(json{{"adapters", {fc}}}.dump());
    clear_iscsi_names();
    // Four of the six functions are counted. The two 0x19A2/0x0212 functions come first, ordered
    // by address with segment 0 before segment 1, then 0x19A2/0x0722, then 0x10DF/0x0212. The
    // 0x19A2/0x0710 and 0x10DF/0xE200 functions are not counted.
    ASSERT_EQ(4, VEXO_get_all_iscsi_devices());
    const char *expect[] = {"0000:09:00.0", "0001:01:00.0", "0000:03:00.0", "0000:02:00.0"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(expect[i], vexo_glob.iscsi.pci_dev_name[i]) << i;
}

TEST(IscsiDevices, AtMostTheTablesSlots)
{
    SimHost host(kBareMachine);
    const std::string dir = host.path("/sys/bus/pci/devices/");
    // Builds two more matching functions than there are slots, named by bus i/32+1 and device
    // i%32. For example, i = 33 gives "0000:02:01.0".
    for (int i = 0; i < VEXO_MAX_HBA + 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "0000:%02x:%02x.0", i / 32 + 1, i % 32);
        // Makes the test stop when a directory cannot be made, just as ASSERT_TRUE would.
        ASSERT_EQ(0, hlvdsim::make_dirs(dir + name) ? 0 : 1);
        write_file(dir + name + "/vendor", "0x19a2\n");
        write_file(dir + name + "/device", "0x0702\n");
    }
    // Neither a name the kernel would not give nor an unreadable id counts.
    ASSERT_TRUE(hlvdsim::make_dirs(dir + "0000:00:00.0"));
    // This name sorts before every other, but its vendor id cannot be read, so slot 0 must still
    // hold "0000:01:00.0".
    write_file(dir + "0000:00:00.0/vendor", "none\n");
    write_file(dir + "0000:00:00.0/device", "0x0702\n");
    ASSERT_TRUE(hlvdsim::make_dirs(dir + "extra"));
    write_file(dir + "extra/vendor", "0x19a2\n");
    write_file(dir + "extra/device", "0x0702\n");
    clear_iscsi_names();
    // The count stops at VEXO_MAX_HBA, and the last slot holds the name for i = VEXO_MAX_HBA - 1,
    // so the two names left out are the last two built.
    EXPECT_EQ(VEXO_MAX_HBA, VEXO_get_all_iscsi_devices());
    EXPECT_STREQ("0000:01:00.0", vexo_glob.iscsi.pci_dev_name[0]);
    EXPECT_STREQ("0000:04:1f.0", vexo_glob.iscsi.pci_dev_name[VEXO_MAX_HBA - 1]);
}

void set_slot_ifname(int port, const char *name)
{
    // Ports count from 1 while the table is indexed from 0. snprintf cuts the name to
    // VEXO_IFNAME_SIZE - 1 characters, and "%s" keeps the name from being read as a format.
    std::snprintf(vexo_glob.nic.ifnames[port - 1], VEXO_IFNAME_SIZE, "%s", name);
}

TEST(NicBdf, BusAndFunctionOfTheInterfacesPciFunction)
{
    json nic = {{"segment", 2}, {"bus", 26}, {"device", 0}, {"function", 3}, {"kind", "nic"},
                {"vendor", "0x19A2"}, {"device_id", "0x0720"}, {"port", 0}, {"mac", "00:00:C9:C4:00:30"},
                {"ifname", "eth7"}};
    json aw = {{"name", "trl"}, {"family", "converged"}, {"generation", "Trelmont"}, {"serial", "TRLBDF01"},
               {"functions", {nic}}};
    SimHost host(json{{"adapters", {aw}}}.dump());
    char bus[VEXO_VALUE_SIZE] = "untouched", fn[VEXO_VALUE_SIZE] = "untouched";
    int domain = -1;
    set_slot_ifname(1, "eth7");
    // Bus 26 comes back as "0x1a" and function 3 as "0x3", in lowercase hex without padding; the
    // domain is the segment, 2.
    EXPECT_EQ(0, VEXO_backend_client_nic_bdf(1, bus, fn, &domain));
    EXPECT_STREQ("0x1a", bus);
    EXPECT_STREQ("0x3", fn);
    EXPECT_EQ(2, domain);

    // Names that would reach another path, or stand as an option, are
    // refused: the outputs stay as they were and the answer is still 0.
    for (const char *name : {"eth7/.", "../net/eth7", "-eth7", "", "eth7 eth8"}) {
        // The outputs are reset for each name, so every refusal is checked on its own.
        std::strcpy(bus, "untouched");
        std::strcpy(fn, "untouched");
        domain = -1;
        set_slot_ifname(1, name);
        EXPECT_EQ(0, VEXO_backend_client_nic_bdf(1, bus, fn, &domain)) << name;
        EXPECT_STREQ("untouched", bus) << name;
        EXPECT_STREQ("untouched", fn) << name;
        EXPECT_EQ(-1, domain) << name;
    }
    // An interface without a device, and a port outside the table.
    set_slot_ifname(1, "eth9");
    // The outputs stay as the loop left them, so these two calls must also not write them.
    EXPECT_EQ(0, VEXO_backend_client_nic_bdf(1, bus, fn, &domain));
    EXPECT_EQ(0, VEXO_backend_client_nic_bdf(VEXO_MAX_HBA + 1, bus, fn, &domain));
    EXPECT_STREQ("untouched", bus);
    EXPECT_EQ(-1, domain);
    // Empties the slot so that later tests do not find this test's interface name.
    set_slot_ifname(1, "");
}

// Flashing through the NIC driver, on the default machine (with host
// settings a test gives) after the back end's start.
class FirmwareDownload : public ::testing::Test {
protected:
    void start(const json &host_settings = json::object())
    {
        // Stopping first lets a test call start again, as the SELinux loop does, without keeping
        // the previous back end or host.
        stop();
        json m = default_machine();
        // The test's settings are merged into the default machine's host object, key by key,
        // before the host is built; VEXO_init then sees them.
        m["host"].update(host_settings);
        host_ = std::make_unique<SimHost>(m.dump());
        ASSERT_EQ(0, VEXO_init());
        // Clears the command log so that host_runs shows only what the test itself causes, not the
        // start-up.
        hlvdsim::log_clear(root());
    }
    void stop()
    {
        // VEXO_exit is repeated until no client is counted, and the host is released only after
        // that, so the back end's shutdown still finds the host's files.
        while (vexo_client_count > 0)
            EXPECT_EQ(0, VEXO_exit());
        host_.reset();
    }
    void TearDown() override { stop(); }

    const std::string &root() const { return host_->root(); }
    node *adapter(const char *serial) { return get_node(tag_at(adapter_path(serial), VEXO_NODE_GROUP)); }
    int nic_port(const char *serial)
    {
        // The port number of the adapter's first NIC physical HBA node.
        return get_port_number(get_node(tag_at(adapter_path(serial) + "/NICPhysicalHBA0", VEXO_NODE_GROUP)));
    }
    // Ports count from 1, and the interface table is indexed from 0.
    std::string ifname(int port) { return vexo_glob.nic.ifnames[port - 1]; }
    std::string flags(const std::string &ifname) { return host_->path("/sys/class/net/" + ifname + "/flags"); }
    // Writes flags with bit 0 clear. In the Linux interface flags bit 0 is IFF_UP, so the
    // interface reads as down, while 0x1003 reads as up.
    void set_down(const std::string &ifname) { write_file(flags(ifname), "0x1002\n"); }
    bool is_up(const std::string &ifname)
    {
        // Base 0 lets strtoul take the "0x" prefix that the flags file uses.
        return (std::strtoul(read_file(flags(ifname)).c_str(), nullptr, 0) & 1) != 0;
    }
    std::string firmware(const std::string &name) { return host_->path("/lib/firmware/" + name); }
    // Writes a generated UFI image of the given version under /images on the simulated host and
    // returns its full host path; a generator error is reported through err.
    std::string aw3_image(const std::string &name, const std::string &version)
    {
        std::string path = host_->path("/images/" + name), err;
        EXPECT_TRUE(hlvdsim::make_dirs(host_->path("/images")));
        EXPECT_TRUE(hlvdsim::write_ufi(hlvdsim::default_ufi_spec(3, version), path, &err)) << err;
        return path;
    }
    std::string varrow_image(const std::string &name, const std::string &version)
    {
        std::string path = host_->path("/images/" + name), err;
        hlvdsim::VarrowObjectSpec spec;
        spec.version = version;
        EXPECT_TRUE(hlvdsim::make_dirs(host_->path("/images")));
        EXPECT_TRUE(hlvdsim::write_varrow_object(spec, path, &err)) << err;
        return path;
    }
    // fault_add_json returns how many faults it added, so anything other than a positive count
    // fails the test with the parser's message.
    void plan(const json &fault)
    {
        std::string err;
        ASSERT_GT(hlvdsim::fault_add_json(root(), fault, &err), 0) << err;
    }

    HostBin bin_;
    std::unique_ptr<SimHost> host_;
};

TEST_F(FirmwareDownload, EthtoolFlashesWithTheInterfaceBroughtUpAndDownAgain)
{
    start();
    const int port = nic_port(kAw3);
    const std::string nic = ifname(port);
    const std::string image = aw3_image("aw3-10.9.1.1.ufi", "10.9.1.1");
    set_down(nic);
    // The interface starts down, so the download brings it up, flashes and takes it down again;
    // the flash request gets only the image's base name.
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
    EXPECT_EQ(VEXO_STATUS_REBOOT_REQUIRED, vexo_last_status_code);
    EXPECT_EQ((std::vector<std::string>{"ip link set dev " + nic + " up", "ethtool -h",
                                        "ethtool -f " + nic + " aw3-10.9.1.1.ufi", "ip link set dev " + nic + " down"}),
              host_runs(root()));
    // The routine brings the interface back to the down state it found it in.
    EXPECT_FALSE(is_up(nic));
    EXPECT_EQ(read_file(image), read_file(firmware("aw3-10.9.1.1.ufi")));
    // The copy in /lib/firmware matches the image byte for byte and has mode 0644.
    EXPECT_EQ(0644u, mode_of(firmware("aw3-10.9.1.1.ufi")));
    // After success the adapter's FirmwareVersionOnFlash holds the version written into the image.
    EXPECT_EQ("10.9.1.1", value_at(adapter_path(kAw3) + "/FirmwareVersionOnFlash"));

    // An interface that is up is left alone.
    write_file(flags(nic), "0x1003\n");
    hlvdsim::log_clear(root());
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
    EXPECT_EQ((std::vector<std::string>{"ethtool -h", "ethtool -f " + nic + " aw3-10.9.1.1.ufi"}), host_runs(root()));
    EXPECT_TRUE(is_up(nic));
}

TEST_F(FirmwareDownload, TheDriversRefusalDecidesTheResult)
{
    start();
    const int port = nic_port(kAw3);
    const std::string nic = ifname(port);
    const std::string image = aw3_image("aw3.ufi", "10.9.1.1");
    // Makes ethtool fail with the given errno value instead of flashing.
    auto refused = [](int e) {
        return json{{"match", {{"path", "ethtool"}}}, {"kind", "transport"}, {"how", "errno"}, {"errno", e}};
    };
    struct Row {
        json fault;
        int result;
        VEXO_status_t status;
        bool down_again; // the request ran to the driver's answer
    } rows[] = {
        {refused(11), 318, VEXO_STATUS_INT_REBOOT_REQ, true},           // EAGAIN
        {refused(126), 337, VEXO_STATUS_DIGITAL_SIGNATURE_MISSING, true}, // ENOKEY
        {refused(129), 336, VEXO_STATUS_INVALID_DIGITAL_SIGNATURE, true}, // EKEYREJECTED
        {refused(5), 1, VEXO_STATUS_FAILED_FLASH, true},                  // EIO
        {{{"match", {{"path", "ethtool"}}}, {"kind", "status"}, {"status", 2}}, 1, VEXO_STATUS_FAILED_FLASH, false},
    };
    // The faults and the log are cleared on each pass, so each row sees only its own fault and its
    // own runs.
    for (Row &r : rows) {
        SCOPED_TRACE(r.fault.dump());
        hlvdsim::fault_clear(root());
        hlvdsim::log_clear(root());
        plan(r.fault);
        set_down(nic);
        // Resets the fixed status, so the status checked below is the one this download sets.
        vexo_set_fixed_status(VEXO_STATUS_SUCCESS);
        EXPECT_EQ(r.result, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
        EXPECT_EQ(r.status, vexo_last_status_code);
        EXPECT_EQ(!r.down_again, is_up(nic));
        // A refusal carrying an errno still runs the final "ip link ... down"; a status fault
        // stops after three runs and leaves the interface up.
        EXPECT_EQ(r.down_again ? 4u : 3u, host_runs(root()).size());
    }
}

TEST_F(FirmwareDownload, SelinuxEnforcementOffOnlyAroundTheFlash)
{
    for (const char *mode : {"enforcing", "permissive"}) {
        SCOPED_TRACE(mode);
        start({{"selinux", mode}});
        const int port = nic_port(kAw3);
        const std::string image = aw3_image("aw3.ufi", "10.9.1.1");
        // Only the first character of the enforce file is compared, so the routine must put back
        // the mode it found in both the enforcing and the permissive case.
        const char before = read_file(host_->path("/sys/fs/selinux/enforce")).at(0);
        // The stand-in's driver cannot read the copy while enforcing.
        EXPECT_EQ(0, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
        EXPECT_EQ(VEXO_STATUS_REBOOT_REQUIRED, vexo_last_status_code);
        EXPECT_EQ(before, read_file(host_->path("/sys/fs/selinux/enforce")).at(0));
    }
}

TEST_F(FirmwareDownload, SysfsFlashFileWhenEthtoolCannotFlash)
{
    // The host's ethtool is set up so that the probe runs but no "ethtool -f" follows; the flash
    // goes through the interface's flash_fw file instead.
    start({{"ethtool_flash", false}});
    const int port = nic_port(kAw3);
    const std::string nic = ifname(port);
    const std::string flash_fw = host_->path("/sys/class/net/" + nic + "/flash_fw");
    const std::string image = aw3_image("aw3-sysfs.ufi", "10.9.1.2");
    set_down(nic);
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
    EXPECT_EQ(VEXO_STATUS_REBOOT_REQUIRED, vexo_last_status_code);
    // The flash file receives the image's base name followed by a newline.
    EXPECT_EQ("aw3-sysfs.ufi\n", read_file(flash_fw));
    EXPECT_EQ(read_file(image), read_file(firmware("aw3-sysfs.ufi")));
    // The firmware loader's timeout reads 60 again after the flash.
    EXPECT_EQ("60\n", read_file(host_->path("/sys/class/firmware/timeout"))); // restored
    EXPECT_EQ((std::vector<std::string>{"ip link set dev " + nic + " up", "ethtool -h",
                                        "ip link set dev " + nic + " down"}),
              host_runs(root()));

    // A driver without the flash file: nothing is copied, and the interface
    // stays as the failed flash left it.
    ASSERT_EQ(0, unlink(flash_fw.c_str()));
    hlvdsim::log_clear(root());
    set_down(nic);
    const std::string second = aw3_image("aw3-second.ufi", "10.9.1.3");
    // With no flash file the download fails after the probe, before any copy, and no "ip link ...
    // down" runs.
    EXPECT_EQ(1, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, second.c_str()));
    EXPECT_EQ(VEXO_STATUS_FAILED_FLASH, vexo_last_status_code);
    EXPECT_FALSE(file_exists(firmware("aw3-second.ufi")));
    EXPECT_EQ((std::vector<std::string>{"ip link set dev " + nic + " up", "ethtool -h"}), host_runs(root()));
}

TEST_F(FirmwareDownload, VarrowAsksForARebootOnlyForAnotherVersion)
{
    start();
    const int port = nic_port(kVarrow);
    const std::string newer = varrow_image("vrw-new.obj", "11.4.204.30");
    const std::string same = varrow_image("vrw-same.obj", "11.4.204.20"); // the active version
    // The status is reset before each download, so the check after it shows that download's own
    // status.
    vexo_set_fixed_status(VEXO_STATUS_SUCCESS);
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kVarrow), port, AW_TYPE_VARROW, newer.c_str()));
    EXPECT_EQ(VEXO_STATUS_REBOOT_REQUIRED, vexo_last_status_code);

    vexo_set_fixed_status(VEXO_STATUS_SUCCESS);
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kVarrow), port, AW_TYPE_VARROW, same.c_str()));
    // An image of the active version succeeds without asking for a reboot.
    EXPECT_EQ(VEXO_STATUS_SUCCESS, vexo_last_status_code);

    // The versions cannot be read (controller attributes, 1/32).
    plan_status(root(), 1, 32, 1);
    EXPECT_EQ(1, VEXO_firmware_download(adapter(kVarrow), port, AW_TYPE_VARROW, newer.c_str()));
    EXPECT_EQ(VEXO_STATUS_FAILED_GET_FIRMWARE_VERSION, vexo_last_status_code);
}

TEST_F(FirmwareDownload, TheImageIsCopiedWholeIntoANewFirmwareDirectory)
{
    start();
    const int port = nic_port(kAw3);
    const std::string nic = ifname(port);
    // Removes the firmware directory, so the later successful download must create it again.
    hlvdtest::remove_tree(host_->path("/lib/firmware"));
    const std::string missing = host_->path("/images/none.ufi");
    EXPECT_EQ(1, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, missing.c_str()));
    EXPECT_EQ(VEXO_STATUS_FAILED_FLASH, vexo_last_status_code);
    // A missing image fails right after the probe, with no ip command.
    EXPECT_EQ(std::vector<std::string>{"ethtool -h"}, host_runs(root()));

    const std::string image = aw3_image("aw3.ufi", "10.9.1.1");
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
    // The new firmware directory is created with mode 0755.
    EXPECT_EQ(0755u, mode_of(host_->path("/lib/firmware")));
    // An older copy of the same name is replaced.
    write_file(firmware("aw3.ufi"), "an older copy");
    EXPECT_EQ(0, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str()));
    // The older copy of the same name is overwritten with the full image.
    EXPECT_EQ(read_file(image), read_file(firmware("aw3.ufi")));
}

TEST_F(FirmwareDownload, UnsafeNamesRunNothing)
{
    start();
    const int port = nic_port(kAw3);
    const std::string nic = ifname(port);
    for (const char *path : {"", "/", "/images/-rf", "/images/..", "/images/.hidden", "/images/a b.ufi",
                             "/images/x;reboot", "/images/$(reboot)"}) {
        EXPECT_EQ(1, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, path)) << path;
        EXPECT_EQ(VEXO_STATUS_FAILED_FLASH, vexo_last_status_code) << path;
    }
    EXPECT_EQ(1, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, nullptr));
    const std::string image = aw3_image("aw3.ufi", "10.9.1.1");
    for (const std::string &name : {nic + "/.", std::string("-f"), nic + ";reboot", std::string("../../x"),
                                    std::string(""), std::string("averyveryverylongname")}) {
        set_slot_ifname(port, name.c_str());
        EXPECT_EQ(1, VEXO_firmware_download(adapter(kAw3), port, AW_TYPE_AW3, image.c_str())) << name;
        EXPECT_EQ(VEXO_STATUS_FAILED_FLASH, vexo_last_status_code) << name;
    }
    set_slot_ifname(port, nic.c_str());
    // The interface name is put back first, so this call fails only because of port 0.
    EXPECT_EQ(1, VEXO_firmware_download(adapter(kAw3), 0, AW_TYPE_AW3, image.c_str()));
    // Across all the calls above, no host program ran at all, not even the probe.
    EXPECT_EQ(std::vector<std::string>{}, host_runs(root()));
    EXPECT_FALSE(file_exists(firmware("aw3.ufi")));
}

} // namespace os_routines_test
} // namespace
