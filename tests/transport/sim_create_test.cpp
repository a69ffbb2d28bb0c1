// Making a simulated host: a machine description the simulator cannot model
// is refused with the place of its fault before anything is written, and a
// host that cannot be written whole leaves the folder as it found it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/iscsi/real_target.h"
#include "sim/machine.h"
#include "support/host_program.h"
#include "support/sim_host.h"

namespace
{
namespace sim_create_test
{

using nlohmann::json;

// Parses the simulator's default machine description; each case below starts from a fresh copy and
// changes one field, so exactly one fault is present per attempt.
json default_machine()
{
    return json::parse(hlvdtest::read_file(hlvdsim::default_machine_path()));
}

// Every path below `dir` with what it holds, to tell whether it changed.
void snapshot(const std::string &dir, const std::string &rel, std::map<std::string, std::string> &out)
{
    // A folder that cannot be opened adds nothing, so a missing folder snapshots the same as an
    // empty one; the empty-folder test checks existence separately for that reason.
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    // Names are gathered and the handle closed before recursing, so only one directory stream is
    // open at a time however deep the tree goes.
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    for (const std::string &n : names) {
        std::string p = dir + "/" + n, r = rel + "/" + n;
        struct stat st;
        // lstat records a link as itself instead of following it, so the link to the folder beside
        // is compared by its target and the outside folder's contents are not walked. A failed
        // ASSERT here returns only from this call.
        ASSERT_EQ(0, lstat(p.c_str(), &st)) << p;
        // Folders get a marker entry so that an empty folder added or removed still changes the
        // map.
        if (S_ISDIR(st.st_mode)) {
            out[r] = "(directory)";
            snapshot(p, r, out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[512];
            // readlink writes no terminator, so only the returned length is used; a failed read
            // gives an empty target. This `n` shadows the loop's name.
            ssize_t n = readlink(p.c_str(), target, sizeof target);
            out[r] = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else {
            // Regular files are compared by their whole content, so a rewrite with different bytes
            // counts as a change.
            out[r] = hlvdtest::read_file(p);
        }
    }
}

// Keys are relative to `dir` and begin with a slash, e.g. "/etc/own.conf" or "/beside".
std::map<std::string, std::string> snapshot(const std::string &dir)
{
    std::map<std::string, std::string> out;
    snapshot(dir, "", out);
    return out;
}

// A folder that holds files of its own where a host puts its own, and a
// link to a folder beside it.
void fill_with_own_files(const std::string &dir)
{
    // mkdir fails if the folder exists, so callers must remove it and its sibling before filling
    // it again.
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir + "/etc").c_str(), 0755));
    hlvdtest::write_file(dir + "/etc/own.conf", "mine\n");
    hlvdtest::write_file(dir + "/notes.txt", "kept\n");
    // The sibling lies outside `dir`; anything that followed the link and wrote through it would
    // change this file, which the write-failure test checks.
    ASSERT_EQ(0, mkdir((dir + ".beside").c_str(), 0755));
    hlvdtest::write_file(dir + ".beside/file", "beside\n");
    ASSERT_EQ(0, symlink((dir + ".beside").c_str(), (dir + "/beside").c_str()));
}

// A description without adapters whose "notes" nest arrays down to
// `levels` levels, the description's own object the first.
std::string deep_description(size_t levels)
{
    // The outer object is level one, so `levels - 1` arrays follow: 257 gives 256 opening and 256
    // closing brackets, one level past the bound of 256.
    return "{\"adapters\": [], \"notes\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

std::string tool()
{
    // The built simulator binary, as a shell command prefix for `run`.
    return hlvdtest::tool_command("bin/hlvdsim");
}

// Runs a shell command; its exit code.
int run(const std::string &command)
{
    // std::system returns a wait status; a command ended by a signal yields -1 here, never a real
    // exit code, so a crash cannot pass for exit 1.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test gets its own temporary folder, removed with everything in it when the fixture is
// destroyed.
class SimCreate : public ::testing::Test
{
  protected:
    std::string dir_ = hlvdtest::make_temp_dir("simcreate");

    ~SimCreate() override { hlvdtest::remove_tree(dir_); }

    // Every call with the default name overwrites the same file, so each loop case replaces the
    // previous description.
    std::string write_machine(const json &doc, const char *name = "machine.json") const
    {
        std::string path = dir_ + "/" + name;
        hlvdtest::write_file(path, doc.dump());
        return path;
    }
};

// Every refusal must name the JSON path of the fault and leave both a folder that had to be
// created and a populated folder untouched.
TEST_F(SimCreate, RefusesADescriptionItCannotModelAndWritesNothing)
{
    // Default machine: 0 aw2 (bus 3), 1 aw3 (bus 4), 2 trelmont (bus 5),
    // 3 varrow (bus 6), 4 fc-sli3 (bus 7), 5 fc-sli4 (bus 8).
    struct Case {
        // Label shown by SCOPED_TRACE when a case fails.
        const char *name;
        // Mutation applied to the default machine to introduce the single fault.
        std::function<void(json &)> change;
        // Expected error text after the "<machine file>: " prefix.
        const char *message;
    };
    // Each message names the faulty value by its path from the description's root, e.g.
    // adapters[2].functions[0].bus.
    const Case cases[] = {
        {"top level", [](json &m) { m = json::array({1, 2}); }, "[1,2] is not an object"},
        {"no adapters", [](json &m) { m.erase("adapters"); }, "adapters: missing"},
        {"adapters", [](json &m) { m["adapters"] = json::object(); }, "adapters: {} is not an array"},
        {"adapter", [](json &m) { m["adapters"][1] = "aw3"; }, "adapters[1]: \"aw3\" is not an object"},
        {"functions", [](json &m) { m["adapters"][0]["functions"] = 2; },
         "adapters[0].functions: 2 is not an array"},
        {"no bus", [](json &m) { m["adapters"][1]["functions"][0].erase("bus"); },
         "adapters[1].functions[0].bus: missing"},
        {"bus", [](json &m) { m["adapters"][2]["functions"][0]["bus"] = 300; },
         "adapters[2].functions[0].bus: 300 is not a PCI bus number (0-255)"},
        {"negative bus", [](json &m) { m["adapters"][2]["functions"][0]["bus"] = -1; },
         "adapters[2].functions[0].bus: -1 is not a PCI bus number (0-255)"},
        {"segment", [](json &m) { m["adapters"][0]["functions"][0]["segment"] = "0x10000"; },
         "adapters[0].functions[0].segment: \"0x10000\" is not a PCI segment number (0-65535)"},
        {"device", [](json &m) { m["adapters"][0]["functions"][1]["device"] = 32; },
         "adapters[0].functions[1].device: 32 is not a PCI device number (0-31)"},
        {"function", [](json &m) {
             // Function 8 is refused only off device 0; on device 0 ARI numbering allows up to
             // 255, which is why the next case needs 256.
             m["adapters"][0]["functions"][1]["device"] = 1;
             m["adapters"][0]["functions"][1]["function"] = 8;
         },
         "adapters[0].functions[1].function: 8 is not a PCI function number (0-7, or 0-255 on device 0)"},
        {"ARI function", [](json &m) { m["adapters"][0]["functions"][1]["function"] = 256; },
         "adapters[0].functions[1].function: 256 is not a PCI function number (0-7, or 0-255 on device 0)"},
        {"vendor", [](json &m) { m["adapters"][3]["functions"][1]["vendor"] = "0x1FFFF"; },
         "adapters[3].functions[1].vendor: \"0x1FFFF\" is not a 16-bit PCI id (0-0xFFFF)"},
        {"revision", [](json &m) { m["adapters"][3]["functions"][1]["revision"] = 256; },
         "adapters[3].functions[1].revision: 256 is not a PCI revision (0-0xFF)"},
        {"text for a number", [](json &m) { m["adapters"][1]["functions"][2]["device_id"] = "zz"; },
         "adapters[1].functions[2].device_id: \"zz\" is not a whole number"},
        {"true for a number", [](json &m) { m["adapters"][1]["functions"][0]["bus"] = true; },
         "adapters[1].functions[0].bus: true is not a whole number"},
        {"fraction", [](json &m) { m["adapters"][1]["functions"][0]["port"] = 0.5; },
         "adapters[1].functions[0].port: 0.5 is not a whole number"},
        {"same PCI address", [](json &m) { m["adapters"][1]["functions"][0]["bus"] = 3; },
         "adapters[1].functions[0]: 0000:03:00.0 is also the PCI address of adapters[0].functions[0]"},
        {"family", [](json &m) { m["adapters"][4]["family"] = "hba"; },
         "adapters[4].family: \"hba\" is not an adapter family (converged, fc)"},
        {"generation", [](json &m) { m["adapters"][1]["generation"] = "AW9"; },
         "adapters[1].generation: \"AW9\" is not a generation of a converged adapter (AW2, AW3, Trelmont, Varrow)"},
        {"FC generation", [](json &m) { m["adapters"][5]["generation"] = "SLI5"; },
         "adapters[5].generation: \"SLI5\" is not a generation of an FC adapter (SLI3, SLI4, AW2, AW3, Trelmont, "
         "Varrow)"},
        {"kind", [](json &m) { m["adapters"][4]["functions"][1]["kind"] = "nic"; },
         "adapters[4].functions[1].kind: \"nic\" is not a function kind of an FC adapter (fc, fcoe)"},
        {"driver", [](json &m) { m["adapters"][0]["functions"][0]["driver"] = "ioctl"; },
         "adapters[0].functions[0].driver: \"ioctl\" is not a driver path (callback, legacy, none)"},
        {"name", [](json &m) { m["adapters"][2].erase("name"); }, "adapters[2].name: missing"},
        {"serial", [](json &m) { m["adapters"][2]["serial"] = 7; },
         "adapters[2].serial: 7 is not a text (a string or an array of byte values)"},
        {"same serial", [](json &m) { m["adapters"][5]["serial"] = "AW3SIM00001"; },
         "adapters[5].serial: \"AW3SIM00001\" is also the serial of adapters[1]"},
        {"MAC", [](json &m) { m["adapters"][0]["functions"][1]["mac"] = "00:00:C9:A2:00"; },
         "adapters[0].functions[1].mac: \"00:00:C9:A2:00\" is not a MAC address (six hex bytes, e.g. "
         "00:00:C9:A2:00:10)"},
        {"same MAC", [](json &m) { m["adapters"][3]["functions"][0]["mac"] = "00-00-c9-a2-00-11"; },
         "adapters[3].functions[0].mac: \"00-00-c9-a2-00-11\" is also the MAC address of adapters[0].functions[1]"},
        {"same WWPN", [](json &m) { m["adapters"][5]["functions"][1]["wwpn"] = "10:00:00:00:C9:E6:00:50"; },
         "adapters[5].functions[1].wwpn: \"10:00:00:00:C9:E6:00:50\" is also the WWPN of adapters[4].functions[0]"},
        {"interface name", [](json &m) { m["adapters"][0]["functions"][0]["ifname"] = "vmnic3"; },
         "adapters[0].functions[0].ifname: \"vmnic3\" is also the interface name that adapters[1].functions[1] has "
         "by default"},
        {"firmware", [](json &m) { m["adapters"][1]["firmware"] = "10.2.370.15"; },
         "adapters[1].firmware: \"10.2.370.15\" is not an object"},
        {"host", [](json &m) { m["host"]["kernel_release"] = 6; }, "host.kernel_release: 6 is not a string"},
        {"real target's port", [](json &m) {
             // The real target's port must be 1 to 65535, so 0 is refused even though address and
             // name are well formed.
             m["adapters"][1]["functions"][2]["initiator"]["targets"][0]["real"] = {
                 {"address", "127.0.0.1"}, {"port", 0}, {"name", "iqn.2026-12.test:t"}};
         },
         "adapters[1].functions[2].initiator.targets[0].real.port: 0 is not a TCP port (1-65535)"},
        {"real target's name", [](json &m) {
             // Address and port are valid here, so only the missing name is reported.
             m["adapters"][1]["functions"][2]["initiator"]["targets"][0]["real"] = {{"address", "127.0.0.1"},
                                                                                      {"port", 3260}};
         },
         "adapters[1].functions[2].initiator.targets[0].real.name: missing"},
        {"real target's host name", [](json &m) {
             // Only numeric IP addresses are taken; a host name is refused rather than resolved.
             m["adapters"][1]["functions"][2]["initiator"]["targets"][0]["real"] = {
                 {"address", "localhost"}, {"port", 3260}, {"name", "iqn.2026-12.test:t"}};
         },
         "adapters[1].functions[2].initiator.targets[0].real.address: \"localhost\" is not an IP address (e.g. "
         "127.0.0.1 or ::1)"},
        {"real portal's host name", [](json &m) {
             // Portals found by discovery get the same address check as configured targets.
             m["adapters"][1]["functions"][2]["initiator"]["sendtargets_portals"] = json::array(
                 {{{"ip", "10.0.0.1"}, {"port", 3260}, {"real", {{"address", "tgt.example"}, {"port", 3260}}}}});
         },
         "adapters[1].functions[2].initiator.sendtargets_portals[0].real.address: \"tgt.example\" is not an IP "
         "address (e.g. 127.0.0.1 or ::1)"},
    };
    // Each case is tried twice: into a path whose parent does not exist, and into a folder with
    // files of its own.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        json doc = default_machine();
        c.change(doc);
        std::string machine = write_machine(doc);

        std::string host = dir_ + "/new/host", err;
        EXPECT_FALSE(hlvdsim::create_host(host, machine, &err));
        // The description's path prefixes the message so the user knows which file is at fault.
        EXPECT_EQ(machine + ": " + c.message, err);
        EXPECT_FALSE(hlvdtest::file_exists(dir_ + "/new"));

        // Equal snapshots before and after show nothing was added, removed or rewritten, including
        // the link to the folder beside.
        std::string own = dir_ + "/own";
        fill_with_own_files(own);
        std::map<std::string, std::string> before = snapshot(own);
        EXPECT_FALSE(hlvdsim::create_host(own, machine, &err));
        EXPECT_EQ(before, snapshot(own));
        // Both are removed so that the next case's fill_with_own_files can make them again.
        hlvdtest::remove_tree(own);
        hlvdtest::remove_tree(own + ".beside");
    }

    // A target that stands for a real one needs the bridge to it, which
    // the configurations without libiscsi do not have.
    {
        // A valid real target, to separate the build's lack of libiscsi from a faulty description.
        json doc = default_machine();
        doc["adapters"][1]["functions"][2]["initiator"]["targets"][0]["real"] = {
            {"address", "127.0.0.1"}, {"port", 3260}, {"name", "iqn.2026-12.test:t"}};
        std::string machine = write_machine(doc), err;
        // Creation succeeds exactly when the bridge is built in; otherwise the refusal names the
        // real target's path.
        EXPECT_EQ(hlvdsim::real_target_built(), hlvdsim::create_host(dir_ + "/real", machine, &err));
        if (!hlvdsim::real_target_built()) {
            EXPECT_EQ(machine + ": adapters[1].functions[2].initiator.targets[0].real: this simulator was built "
                                "without libiscsi, so it cannot reach a real target",
                      err);
        }
    }

    // Nested deeper than the readers go, at the bound and far beyond it:
    // refused before the JSON library descends into it.
    for (size_t levels : {size_t(257), size_t(100000)}) {
        // Shows which depth failed in the output.
        SCOPED_TRACE(levels);
        const std::string machine = dir_ + "/deep.json";
        // 257 is one past the bound, 100000 far past it; both must give the same short message and
        // create nothing.
        hlvdtest::write_file(machine, deep_description(levels));
        std::string err;
        EXPECT_FALSE(hlvdsim::create_host(dir_ + "/new", machine, &err));
        EXPECT_EQ(machine + " nests deeper than 256 levels", err);
        EXPECT_FALSE(hlvdtest::file_exists(dir_ + "/new"));
    }
    {
        const std::string machine = dir_ + "/deep.json";
        // 256 levels, the outer object plus 255 arrays, is still accepted; it writes to its own
        // folder so "new" stays absent for the other checks.
        hlvdtest::write_file(machine, deep_description(256));
        std::string err;
        EXPECT_TRUE(hlvdsim::create_host(dir_ + "/deep", machine, &err)) << err;
    }

    // Not JSON at all, or not a file.
    std::string machine = dir_ + "/broken.json", err;
    // Truncated JSON: an opened array that never closes.
    hlvdtest::write_file(machine, "{\"adapters\": [");
    EXPECT_FALSE(hlvdsim::create_host(dir_ + "/new", machine, &err));
    EXPECT_EQ(machine + " is not valid JSON", err);
    // Passing the temporary folder itself as the description.
    EXPECT_FALSE(hlvdsim::create_host(dir_ + "/new", dir_, &err));
    EXPECT_EQ(dir_ + " is a directory", err);
    // Neither failure above left a folder behind.
    EXPECT_FALSE(hlvdtest::file_exists(dir_ + "/new"));
}

TEST_F(SimCreate, TakesWhatARealMachineCanHave)
{
    // Each change sits at the edge of a range that real hardware allows; the loaded machine must
    // show them normalised.
    json doc = default_machine();
    json &aw2 = doc["adapters"][0]["functions"];
    // Segment 65535 and bus "0xFF" (hex text, 255) give the name "ffff:ff:00.0" once device
    // defaults to 0.
    aw2[0]["segment"] = 65535;
    aw2[0]["bus"] = "0xFF";
    aw2[0].erase("device"); // device and segment default to 0
    aw2[1].erase("segment");
    // With segment erased it defaults to 0, so bus 3 device 0 function 9 reads back as
    // "0000:03:00.9".
    aw2[1]["function"] = 9; // ARI numbering on device 0
    aw2[1]["vendor"] = 0xFFFF;
    // Device 31 and function 7, the top of the non-ARI range, give "0000:04:1f.7".
    doc["adapters"][1]["functions"][0]["device"] = 31;
    doc["adapters"][1]["functions"][0]["function"] = 7;
    // An array of byte values is stored byte for byte, so 0x54 and 0xFF load back as "T\xFF".
    doc["adapters"][2]["serial"] = json::array({0x54, 0xFF}); // serial bytes that are no UTF-8
    // A missing serial is accepted.
    doc["adapters"][3].erase("serial");
    std::string err;
    ASSERT_TRUE(hlvdsim::create_host(dir_ + "/host", write_machine(doc), &err)) << err;
    // The machine is read back from the host folder, not from the description file.
    hlvdsim::Machine m;
    ASSERT_TRUE(hlvdsim::load_machine(dir_ + "/host", m, &err)) << err;
    EXPECT_EQ("ffff:ff:00.0", hlvdsim::pci_name(m.adapters[0].functions[0]));
    EXPECT_EQ("0000:03:00.9", hlvdsim::pci_name(m.adapters[0].functions[1]));
    EXPECT_EQ(0xFFFF, m.adapters[0].functions[1].vendor);
    EXPECT_EQ("0000:04:1f.7", hlvdsim::pci_name(m.adapters[1].functions[0]));
    EXPECT_EQ(std::string("T\xFF"), m.adapters[2].serial);

    // A machine without adapters, and the default machine over a host
    // already made there.
    EXPECT_TRUE(hlvdsim::create_host(dir_ + "/empty", write_machine(json{{"adapters", json::array()}}), &err))
        << err;
    // Creating over an existing host replaces its machine: after this the default's six adapters
    // are loaded, not the edited one.
    EXPECT_TRUE(hlvdsim::create_host(dir_ + "/host", hlvdsim::default_machine_path(), &err)) << err;
    ASSERT_TRUE(hlvdsim::load_machine(dir_ + "/host", m, &err)) << err;
    EXPECT_EQ(6u, m.adapters.size());
}

TEST_F(SimCreate, CommandLineSaysWhatIsWrongAndExitsNonZero)
{
    json doc = default_machine();
    doc["adapters"][2]["functions"][0]["bus"] = 300;
    std::string machine = write_machine(doc), host = dir_ + "/host", out = dir_ + "/out.txt";
    // Output and errors go to one file, so the check below proves a single line, prefixed
    // "hlvdsim: ", and nothing else.
    EXPECT_EQ(1, run(tool() + " create " + host + " " + machine + " >" + out + " 2>&1"));
    EXPECT_EQ("hlvdsim: " + machine + ": adapters[2].functions[0].bus: 300 is not a PCI bus number (0-255)\n",
              hlvdtest::read_file(out));
    EXPECT_FALSE(hlvdtest::file_exists(host));
    // A description nested far too deep: one line, and nothing made.
    machine = dir_ + "/deep.json";
    hlvdtest::write_file(machine, deep_description(100000));
    EXPECT_EQ(1, run(tool() + " create " + host + " " + machine + " >" + out + " 2>&1"));
    EXPECT_EQ("hlvdsim: " + machine + " nests deeper than 256 levels\n", hlvdtest::read_file(out));
    EXPECT_FALSE(hlvdtest::file_exists(host));

    // The default machine is made, and made again over itself.
    ASSERT_EQ(0, run(tool() + " create " + host + " >/dev/null"));
    // The host keeps its own copy of the description inside its folder.
    EXPECT_TRUE(hlvdtest::file_exists(host + "/.hlvdsim/machine.json"));
    EXPECT_EQ(0, run(tool() + " create " + host + " >/dev/null"));
}

TEST_F(SimCreate, AHostThatCannotBeWrittenWholeLeavesTheFolderAsItWas)
{
    // Files larger than 512 bytes cannot be written: the adapters' state
    // fails after the folders and the host's small files are made.
    auto create_small = [](const std::string &host) {
        // ulimit -f 1 caps files at one 512-byte block; ignoring SIGXFSZ makes an oversized write
        // fail with an error instead of killing the tool, and exec makes the tool's own exit code
        // the shell's.
        return run("sh -c \"trap '' XFSZ; ulimit -f 1; exec " + tool() + " create " + host + "\" >/dev/null 2>&1");
    };

    // A folder it had to make, and the folder above it.
    EXPECT_EQ(1, create_small(dir_ + "/new/host"));
    // Rollback removes the host folder and the "new" folder it had to make above it.
    EXPECT_FALSE(hlvdtest::file_exists(dir_ + "/new"));

    // An empty folder stays, empty.
    std::string empty = dir_ + "/empty";
    ASSERT_EQ(0, mkdir(empty.c_str(), 0755));
    EXPECT_EQ(1, create_small(empty));
    // Snapshot cannot tell a missing folder from an empty one, so existence is checked first.
    EXPECT_TRUE(hlvdtest::file_exists(empty));
    EXPECT_TRUE(snapshot(empty).empty());

    // A folder with files of its own keeps them and only them.
    std::string own = dir_ + "/own";
    fill_with_own_files(own);
    std::map<std::string, std::string> before = snapshot(own);
    EXPECT_EQ(1, create_small(own));
    EXPECT_EQ(before, snapshot(own));
    // The file behind the link was not written through it.
    EXPECT_EQ("beside\n", hlvdtest::read_file(own + ".beside/file"));

    // Without the limit, the same folders become hosts.
    EXPECT_EQ(0, run(tool() + " create " + own + " >/dev/null"));
    EXPECT_EQ("kept\n", hlvdtest::read_file(own + "/notes.txt"));
    // The default machine has adapters 0 to 5, so state for the sixth exists only if the whole
    // host was written.
    EXPECT_TRUE(hlvdtest::file_exists(own + "/.hlvdsim/adapters/5.json"));
}

} // namespace sim_create_test
} // namespace
