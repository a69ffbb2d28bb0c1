/*
 * Builds the Linux files of a simulated host below a sysroot and runs simulated ip, ethtool and
 * modinfo against them. write_linux_host_files walks every function of every adapter, making its
 * PCI directory and bus link and, for a NIC function with a usable interface name, its net
 * directory and class link. The tools later find an interface through the layout loaded from the
 * sysroot and read or change these files. Each tool run gathers its arguments, any fired fault's
 * id and its exit code in a Run entry, which finish appends to the command log. An ethtool flash
 * reads the image, derives the version it carries and, under the state lock, stores it as the
 * adapter's flashed firmware.
 */
#include "sim/host_tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "sim/command_log.h"
#include "sim/converged/vf_model.h"
#include "sim/fault_plan.h"
#include "sim/images/ufi_generator.h"
#include "sim/images/varrow_object.h"

namespace hlvdsim
{

namespace
{

// The bit that "ip link set" sets or clears in an interface's flags file; the flags written when
// the host is made already carry it.
const unsigned long kIffUp = 0x1;
const char kIfFlagsUp[] = "0x1003\n"; // up, broadcast, multicast

// Stores the reason in *err when the caller passed one and returns false, so a failure is reported
// in a single return statement.
bool fail(std::string *err, const std::string &why)
{
    if (err)
        *err = why;
    return false;
}

// What the kernel takes as an interface name, and nothing that would leave
// the directory it names.
bool usable_ifname(const std::string &name)
{
    // The name becomes a path component below /sys/class/net, so an empty name, one over 15
    // characters, "." or "..", or one holding a slash, colon or whitespace is refused.
    return !name.empty() && name.size() <= 15 && name != "." && name != ".." &&
           name.find_first_of("/: \t\n") == std::string::npos;
}

// Reads the whole file in binary mode; false only when it cannot be opened, so an empty file gives
// an empty string and true.
bool read_all(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A link made afresh, so that a host can be created again over itself.
bool make_link(const std::string &target, const std::string &link, std::string *err)
{
    // symlink fails when the link name already exists, so any old link is removed first; the
    // unlink result is ignored because there is often nothing to remove.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0)
        return fail(err, "cannot link " + link + ": " + std::strerror(errno));
    return true;
}

const json &host_desc(const Machine &m)
{
    // A missing or non-object "host" member reads as this empty object, so callers' value()
    // lookups fall back to their defaults; it is static so the returned reference stays valid.
    static const json empty = json::object();
    return m.doc.contains("host") && m.doc.at("host").is_object() ? m.doc.at("host") : empty;
}

std::string hex4(unsigned v)
{
    char buf[16];
    // At least four hex digits after "0x" and a newline, as sysfs prints an id: 0x19a2 gives
    // "0x19a2\n" and 0x5 gives "0x0005\n".
    std::snprintf(buf, sizeof buf, "0x%04x\n", v);
    return buf;
}

bool write_function_files(const std::string &sysroot, const Function &f, std::string *err)
{
    char bridge[32];
    // The bridge directory is named from segment and bus only, so all functions on one bus share
    // it: segment 0, bus 3 gives "pci0000:03".
    std::snprintf(bridge, sizeof bridge, "pci%04x:%02x", f.segment, f.bus);
    const std::string pci = pci_name(f);
    const std::string rel = std::string("devices/") + bridge + "/" + pci;
    const std::string dir = sysroot + "/sys/" + rel;
    if (!make_dirs(dir) || !make_dirs(sysroot + "/sys/bus/pci/devices"))
        return fail(err, "cannot create " + dir);
    // The bus link is relative: from sys/bus/pci/devices, three levels up is sys, and the devices
    // path follows.
    if (!write_file_atomic(dir + "/vendor", hex4(f.vendor), err) ||
        !write_file_atomic(dir + "/device", hex4(f.device_id), err) ||
        !make_link("../../../" + rel, sysroot + "/sys/bus/pci/devices/" + pci, err))
        return false;
    // Only a NIC function whose name is usable as a path gets a net directory; any other function
    // is done once its PCI files exist, and an unusable name is skipped without an error.
    if (f.kind != "nic" || !usable_ifname(f.ifname))
        return true;
    const std::string net = dir + "/net/" + f.ifname;
    if (!make_dirs(net) || !make_dirs(sysroot + "/sys/class/net"))
        return fail(err, "cannot create " + net);
    // The device link climbs from net/IF three levels to the bridge directory, which holds the
    // function; the class link climbs from sys/class/net two levels to sys.
    return write_file_atomic(net + "/flags", kIfFlagsUp, err) && write_file_atomic(net + "/flash_fw", "", err) &&
           make_link("../../../" + pci, net + "/device", err) &&
           make_link("../../" + rel + "/net/" + f.ifname, sysroot + "/sys/class/net/" + f.ifname, err);
}

// The exit of a run, logged.
struct Run {
    // Held by reference, so a Run must not outlive the sysroot string it was built from.
    const std::string &sysroot;
    // The log record; callers add "fault" or "flashed" to it before finish.
    json entry;
    std::string *err;

    // Logs only when a sysroot is set, appends a newline to the reason in *err, and returns the
    // code so callers can write return run.finish(...).
    int finish(int code, const std::string &why = std::string())
    {
        entry["exit"] = code;
        if (!sysroot.empty())
            log_append(sysroot, entry);
        if (!why.empty() && err)
            *err = why + "\n";
        return code;
    }
};

// The driver is always "nic" and the path is the program name, which is what a planned fault's
// match names; the stage tells an ethtool "ioctl" fault from a "command" one.
FaultEvent tool_event(const Machine &layout, size_t a, size_t f, const char *program, const char *stage)
{
    FaultEvent ev;
    ev.stage = stage;
    ev.adapter = layout.adapters[a].name;
    ev.pci = pci_name(layout.adapters[a].functions[f]);
    ev.driver = "nic";
    ev.path = program;
    return ev;
}

// A planned "status" fault of the program: its exit code, or 0.
int planned_exit(const std::string &sysroot, const FaultEvent &ev, Run &run)
{
    // When fault_take yields a fault for the event, its id is logged and its "status" (default 1)
    // becomes the exit code; a status of 0 is turned into 1 because callers read 0 as no fault.
    json fault;
    if (!fault_take(sysroot, ev, &fault))
        return 0;
    run.entry["fault"] = fault.value("id", 0);
    int code = fault.value("status", 1);
    return code == 0 ? 1 : code;
}

int ip_link_state(const std::string &sysroot, const std::vector<std::string> &args, Run &run)
{
    // run_ip has checked the five-word form "link set dev IF up|down", so args[3] is the interface
    // and args[4] the state.
    const std::string &ifname = args[3];
    std::shared_ptr<const Machine> layout = load_layout(sysroot, nullptr);
    size_t a = 0, f = 0;
    if (!layout || !usable_ifname(ifname) || !find_nic_by_ifname(*layout, ifname, &a, &f))
        return run.finish(1, "Cannot find device \"" + ifname + "\"");
    // A planned fault ends the run before the flags file is touched, so the interface keeps its
    // state.
    if (int code = planned_exit(sysroot, tool_event(*layout, a, f, "ip", "command"), run))
        return run.finish(code, "RTNETLINK answers: Operation not permitted");
    const std::string path = sysroot + "/sys/class/net/" + ifname + "/flags";
    std::string text;
    if (!read_all(path, text))
        return run.finish(1, "Cannot find device \"" + ifname + "\"");
    // Base 0 lets strtoul read the "0x" prefix; e.g. "0x1003" with "down" clears bit 0 and writes
    // "0x1002\n".
    unsigned long flags = std::strtoul(text.c_str(), nullptr, 0);
    flags = args[4] == "up" ? (flags | kIffUp) : (flags & ~kIffUp);
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx\n", flags);
    if (!write_file_atomic(path, buf, nullptr))
        return run.finish(2, "RTNETLINK answers: Input/output error");
    return run.finish(0);
}

int run_ip(const std::string &sysroot, const std::vector<std::string> &args, std::string *err)
{
    // Only this exact form is handled here; any other goes to run_ip_command, and a newline is
    // appended to its message when it fails.
    if (args.size() == 5 && args[0] == "link" && args[1] == "set" && args[2] == "dev" &&
        (args[4] == "up" || args[4] == "down")) {
        Run run{sysroot, {{"kind", "host"}, {"program", "ip"}, {"args", args}}, err};
        if (sysroot.empty())
            return run.finish(1, "no simulated host (HLVD_SYSROOT)");
        return ip_link_state(sysroot, args, run);
    }
    int code = run_ip_command(sysroot, args, err);
    if (code != 0 && err)
        *err += "\n";
    return code;
}

// The version a flash of these bytes leaves on an adapter of `generation`;
// empty when the adapter does not take them.
std::string image_version(const std::string &generation, const std::string &bytes)
{
    // A Varrow adapter reads the whole file as one object. Other generations scan for the UFI
    // component magic and take the first occurrence whose stamp reads with a non-empty version;
    // after a false match the search resumes one byte later, so overlapping occurrences are still
    // tried.
    const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.data());
    std::string version;
    if (generation == "Varrow")
        return read_varrow_object(data, bytes.size(), &version) ? version : std::string();
    const char *magic = kUfiComponentMagic;
    const size_t magic_len = std::strlen(magic);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t at = bytes.find(magic, pos, magic_len);
        if (at == std::string::npos)
            break;
        UfiStamp stamp;
        if (read_ufi_stamp(data + at, bytes.size() - at, stamp) && !stamp.version.empty())
            return stamp.version;
        pos = at + 1;
    }
    return std::string();
}

int ethtool_help(const Machine &layout, std::string *out)
{
    std::string help = "ethtool (simulated host)\n"
                       "Usage:\n"
                       "        ethtool [ FLAGS ] DEVNAME\tDisplay standard information about device\n";
    // The flash usage lines appear unless the host sets "ethtool_flash" to false, which is also
    // when run_ethtool rejects -f.
    if (host_desc(layout).value("ethtool_flash", true))
        help += "        ethtool [ FLAGS ] -f|--flash DEVNAME\tFlash firmware image from the specified file to a "
                "region on the device\n"
                "                FILENAME [ REGION-NUMBER-TO-FLASH ]\n";
    help += "        ethtool -h|--help\t\tShow this help\n";
    if (out)
        *out = help;
    return 0;
}

int ethtool_flash(const std::string &sysroot, const Machine &layout, const std::vector<std::string> &args, Run &run)
{
    // Every refusal exits 255 with "Flashing failed: " and the errno's text, as ethtool reports a
    // request the driver refused.
    auto refused = [&](int e) { return run.finish(255, std::string("Flashing failed: ") + std::strerror(e)); };
    const std::string &ifname = args[1], &file = args[2];
    size_t a = 0, f = 0;
    if (!usable_ifname(ifname) || !find_nic_by_ifname(layout, ifname, &a, &f))
        return refused(ENODEV);
    json fault;
    // Faults are checked before any file is read: an "ioctl" fault refuses with its planned errno
    // (EIO when none), then a "command" fault exits with its status.
    if (fault_take(sysroot, tool_event(layout, a, f, "ethtool", "ioctl"), &fault)) {
        run.entry["fault"] = fault.value("id", 0);
        return refused(fault.value("errno", EIO));
    }
    if (int code = planned_exit(sysroot, tool_event(layout, a, f, "ethtool", "command"), run))
        return run.finish(code, "Cannot flash " + ifname);
    std::string enforce;
    // An enforce file starting with '1' refuses with EACCES; a missing file means no SELinux and
    // the flash goes on.
    if (read_all(sysroot + "/sys/fs/selinux/enforce", enforce) && !enforce.empty() && enforce[0] == '1')
        return refused(EACCES);
    // The file must be a plain name directly inside /lib/firmware; a path separator, an empty name
    // or a dot-name gives EINVAL.
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos)
        return refused(EINVAL);
    std::string bytes;
    struct stat st;
    const std::string path = sysroot + "/lib/firmware/" + file;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !read_all(path, bytes))
        return refused(ENOENT);
    // A file the adapter's generation cannot read yields an empty version and EINVAL.
    std::string version = image_version(layout.adapters[a].generation, bytes);
    if (version.empty())
        return refused(EINVAL);
    // The adapter is loaded, changed and saved while the state lock is held; if the lock is not
    // held or the adapter cannot be loaded, the flash is refused with EIO.
    StateLock lock(sysroot);
    Machine m;
    if (!lock.held() || !load_adapter(sysroot, a, m, nullptr))
        return refused(EIO);
    json &adapter = m.doc["adapters"][0];
    json &fw = adapter["firmware"];
    fw["flash"] = bytes_value(version);
    // Only the flash slot changes; reset_needed is set when it differs from the active version, so
    // flashing the active version again leaves the flag as it was.
    std::string active = fw.contains("active") ? value_bytes(fw.at("active")) : std::string();
    if (active != version)
        adapter["fw_state"]["reset_needed"] = 1;
    if (!save_adapter(sysroot, a, m, nullptr))
        return refused(EIO);
    run.entry["flashed"] = version;
    return run.finish(0);
}

int run_ethtool(const std::string &sysroot, const std::vector<std::string> &args, std::string *out, std::string *err)
{
    Run run{sysroot, {{"kind", "host"}, {"program", "ethtool"}, {"args", args}}, err};
    if (sysroot.empty())
        return run.finish(1, "no simulated host (HLVD_SYSROOT)");
    std::shared_ptr<const Machine> layout = load_layout(sysroot, nullptr);
    if (!layout)
        return run.finish(1, "cannot read the machine state");
    // Help is answered first, so -h works whatever "ethtool_flash" says.
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help"))
        return run.finish(ethtool_help(*layout, out));
    bool offers_flash = host_desc(*layout).value("ethtool_flash", true);
    // With "ethtool_flash" false, -f falls through to the bad-argument exit as if ethtool had no
    // such option.
    if (offers_flash && (args.size() == 3 || args.size() == 4) && (args[0] == "-f" || args[0] == "--flash"))
        return ethtool_flash(sysroot, *layout, args, run);
    return run.finish(1, "ethtool: bad command line argument(s)\nFor more information run ethtool -h");
}

int run_modinfo(const std::string &sysroot, const std::vector<std::string> &args, std::string *out, std::string *err)
{
    Run run{sysroot, {{"kind", "host"}, {"program", "modinfo"}, {"args", args}}, err};
    if (sysroot.empty())
        return run.finish(1, "no simulated host (HLVD_SYSROOT)");
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return run.finish(1, "Usage: modinfo MODULE");
    std::shared_ptr<const Machine> layout = load_layout(sysroot, nullptr);
    const std::string &name = args[0];
    // Copied; a layout that cannot be read gives an empty description, so every module reads as
    // not found.
    const json host = layout ? host_desc(*layout) : json::object();
    if (!host.contains("modules") || !host.at("modules").is_object() || !host.at("modules").contains(name) ||
        !host.at("modules").at(name).is_object())
        return run.finish(1, "modinfo: ERROR: Module " + name + " not found.");
    auto line = [](const std::string &key, const std::string &value) {
        std::string k = key + ":";
        // The key and colon are padded to 16 columns and never cut: "filename:" (9 characters)
        // gets 7 spaces.
        k.resize(std::max<size_t>(k.size(), 16), ' ');
        return k + value + "\n";
    };
    // The filename line comes first, built from "kernel_release" or "unknown"; the module's fields
    // follow in the order nlohmann::json keeps object keys, which is sorted.
    std::string text = line("filename", "/lib/modules/" + host.value("kernel_release", std::string("unknown")) +
                                            "/extra/" + name + ".ko");
    const json &fields = host.at("modules").at(name);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        text += line(it.key(), it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
    if (out)
        *out = text;
    return run.finish(0);
}

} // namespace

bool write_linux_host_files(const std::string &sysroot, const Machine &m, std::string *err)
{
    const json &host = host_desc(m);
    // The release is written only when given; get<std::string> throws if it is not a string.
    if (host.contains("kernel_release")) {
        if (!make_dirs(sysroot + "/proc/sys/kernel") ||
            !write_file_atomic(sysroot + "/proc/sys/kernel/osrelease",
                               host.at("kernel_release").get<std::string>() + "\n", err))
            return fail(err, "cannot write the kernel release");
    }
    // Stops at the first function whose files fail, leaving those already written in place.
    for (const Adapter &a : m.adapters)
        for (const Function &f : a.functions)
            if (!write_function_files(sysroot, f, err))
                return false;
    // The loader's timeout and /lib/firmware are always made; ethtool -f reads images from the
    // latter.
    if (!make_dirs(sysroot + "/sys/class/firmware") ||
        !write_file_atomic(sysroot + "/sys/class/firmware/timeout", "60\n", err) ||
        !make_dirs(sysroot + "/lib/firmware"))
        return fail(err, "cannot create the firmware loader's files");
    if (host.contains("selinux")) {
        // Any value other than "enforcing" writes 0.
        std::string mode = host.at("selinux").get<std::string>();
        if (!make_dirs(sysroot + "/sys/fs/selinux") ||
            !write_file_atomic(sysroot + "/sys/fs/selinux/enforce", mode == "enforcing" ? "1\n" : "0\n", err))
            return fail(err, "cannot write the SELinux state");
    }
    return true;
}

bool is_host_tool(const std::string &program)
{
    return program == "ip" || program == "ethtool" || program == "modinfo";
}

int run_host_tool(const std::string &program, const std::string &sysroot, const std::vector<std::string> &args,
                  std::string *out, std::string *err)
{
    if (program == "ip")
        return run_ip(sysroot, args, err);
    if (program == "ethtool")
        return run_ethtool(sysroot, args, out, err);
    if (program == "modinfo")
        return run_modinfo(sysroot, args, out, err);
    // Exit 127, as a shell reports a command it cannot find.
    if (err)
        *err = program + ": not a host tool of the simulated host\n";
    return 127;
}

} // namespace hlvdsim
