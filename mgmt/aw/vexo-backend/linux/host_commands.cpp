/*
 * Host-side services of the back end: running host tools as argument vectors without a shell,
 * reading and writing sysfs attributes, mapping the kernel release to a distribution code, listing
 * iSCSI PCI functions from sysfs, and flashing NIC firmware. A download first checks the port's
 * interface name and the image's bare file name, and brings the link up if it is down. It then
 * copies the image under /lib/firmware and flashes it with ethtool -f, or through the interface's
 * flash_fw attribute when ethtool's help offers no --flash. Outcomes are reported through
 * vexo_set_fixed_status, and host files are reached through host_path.
 */
#include "mgmt/aw/vexo-backend/linux/host_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "os/atomic_file.h"
#include "os/host_env.h"
#include "os/host_file.h"

// Kernel release substrings and the distribution code find_os_distribution returns for each. The
// search runs in order and the first entry contained in the release wins, so an entry must come
// before any shorter entry it contains. For example, a release containing "3.10.0+0" gives 18
// because that entry precedes "3.10.0", which gives 17.
const vexo_os_distribution vexo_os_distributions[VEXO_OS_DISTRIBUTION_COUNT] = {
    {"2.6.16.60-0.54.5", 5}, {"2.6.32.12-0.7.1.xs5", 9}, {"2.6.27.42-0.1", 9},   {"2.6.16.60-0.21", 7},
    {"2.6.32.12-0.7", 4},    {"2.6.16.60-0.81.1", 8},    {"2.6.16.60-0.85.1", 8}, {"2.6.18-164", 1},
    {"2.6.18-194", 2},       {"2.6.18-235", 6},          {"2.6.18-238", 6},       {"2.6.18-348", 12},
    {"2.6.32-71", 3},        {"2.6.32-125", 3},          {"2.6.32-131.0.5", 3},   {"2.6.32-131.0.15", 3},
    {"2.6.9-100", 11},       {"2.6.18-262", 10},         {"2.6.18-266", 10},      {"3.0.76-0", 13},
    {"2.6.18-371", 14},      {"3.0.13-0.27", 15},        {"2.6.39-400.206.0", 16}, {"3.8.13-58", 21},
    {"3.8.13-91", 22},       {"3.10.0+0", 18},           {"3.10.0+2", 18},        {"3.10.0", 17},
    {"2.6.32-358", 19},      {"4.1.12-61", 23},          {"4.4.0+1", 24},         {"3.12.28", 20},
    {"4.14.20-1", 25},       {"4.12.14", 26},
};

// Set to 1 by VEXO_get_nic_driver_type once modinfo has run and no "supported:" line says
// "external"; nothing here sets it back to 0.
int VEXO_NIC_INBOX_DRIVER_LOADED = 0;

namespace
{

// What uname -r prints.
const char kOsReleaseFile[] = "/proc/sys/kernel/osrelease";
const char kNetClassDir[] = "/sys/class/net/";
const char kPciDevicesDir[] = "/sys/bus/pci/devices";
const char kFirmwareDir[] = "/lib/firmware";
// Saved before a sysfs flash, raised for its length, then written back.
const char kLoaderTimeoutFile[] = "/sys/class/firmware/timeout";
// What getenforce reads and setenforce writes.
const char kSelinuxEnforceFile[] = "/sys/fs/selinux/enforce";
const char kNicDriver[] = "aw2net";

// The up bit of an interface's "flags" attribute.
const unsigned long kIffUp = 0x1;
// Captured tool output beyond this is read and dropped, so the child never blocks on a full pipe.
const size_t kToolOutputMax = 65536;
const size_t kMaxIfName = 15; // the kernel's interface names
// A sysfs attribute is at most a page.
const size_t kAttributeMax = 4096;
// Far more than any image of a 16 MiB flash.
const off_t kMaxImageBytes = off_t(64) << 20;
// ethtool's exit code when the driver refuses the flash request.
const int kEthtoolRefused = 255;

// Hexadecimal IDs as text, compared with the sysfs vendor and device attributes. Every vendor is
// paired with every device.
const char *const kIscsiVendors[] = {"19a2", "10df"};
const char *const kIscsiDevices[] = {"212", "702", "703", "222", "712", "722"};

// '\0' is excluded explicitly, because strchr would find the terminator of `extra`.
bool plain_char(char c, const char *extra)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr(extra, c));
}

// An image's flash name stands as an argument and below /lib/firmware: no
// option, no directory of its own, nothing a shell or a path would read.
bool plain_file_name(const char *name)
{
    // The first character must be a letter, digit or '_'. This rules out a leading '-' (read as an
    // option) and a leading '.', so "." and ".." never pass.
    if (!plain_char(name[0], "_"))
        return false;
    for (const char *p = name; *p; ++p)
        if (!plain_char(*p, "._+-"))
            return false;
    return true;
}

// A sysfs attribute (or a small file), whole.
bool read_attribute(const std::string &path, std::string *text)
{
    // A single read of at most 4096 bytes; a longer file is cut there. O_NONBLOCK keeps the open
    // from waiting on a FIFO.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char buf[kAttributeMax];
    ssize_t n;
    do {
        n = read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    text->assign(buf, static_cast<size_t>(n));
    return true;
}

// Written in place, as the kernel takes an attribute; never created.
bool write_attribute(const std::string &path, const std::string &text)
{
    // O_NOFOLLOW refuses a symlink as the last component, and without O_CREAT a missing file
    // fails. A short write, or a failing close, counts as failure.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    ssize_t n;
    do {
        n = write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    bool ok = n == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

std::string interface_file(const std::string &ifname, const char *name)
{
    return host_path(std::string(kNetClassDir) + ifname + "/" + name);
}

// The flags attribute is text such as "0x1003". Base 0 lets strtoul read the "0x" prefix, and
// 0x1003 has the up bit set. An unreadable or unparsable file counts as down.
bool interface_up(const std::string &ifname)
{
    std::string flags;
    if (!read_attribute(interface_file(ifname, "flags"), &flags))
        return false;
    char *end = nullptr;
    unsigned long value = std::strtoul(flags.c_str(), &end, 0);
    return end != flags.c_str() && (value & kIffUp) != 0;
}

// True only when ip exits with 0. Its messages are logged under the firmware download's name,
// since only that download calls this.
bool set_link(const std::string &ifname, const char *state)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:cmd = ip link set dev %s %s\n", "VEXO_firmware_download",
           ifname.c_str(), state);
    int rc = vexo_run_host_tool({"ip", "link", "set", "dev", ifname.c_str(), state}, STDOUT_FILENO, nullptr);
    if (rc != 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to bring %s %s, status = %d\n", "VEXO_firmware_download",
               ifname.c_str(), state, rc);
    return rc == 0;
}

// When ethtool cannot run, the help text is empty, so the sysfs path is chosen.
bool ethtool_offers_flash()
{
    std::string help;
    vexo_run_host_tool({"ethtool", "-h"}, STDOUT_FILENO, &help);
    return help.find("--flash") != std::string::npos;
}

// Enforcing only when the file's first character is '1'; a missing file counts as not enforcing.
bool selinux_enforcing()
{
    std::string state;
    return read_attribute(host_path(std::string(kSelinuxEnforceFile)), &state) && !state.empty() && state[0] == '1';
}

bool set_selinux(const char *state)
{
    return write_attribute(host_path(std::string(kSelinuxEnforceFile)), state);
}

// The image into /lib/firmware under its flash name, where the driver's
// firmware request finds it. Replaced whole, never half written.
bool copy_image(const char *file_name, const char *flash_name)
{
    // The image must be a regular file of at most kMaxImageBytes, and it is read whole into
    // memory. End of file before st_size bytes fails the copy. If the firmware directory does not
    // exist it is created with mode 0755; a failed mkdir surfaces as the replace's error.
    const char *fn = "VEXO_firmware_download";
    int fd = open(file_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to open %s\n", fn, file_name);
        return false;
    }
    struct stat st;
    std::vector<char> data;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxImageBytes;
    if (ok) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < data.size()) {
            ssize_t n = read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (!ok) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s is not a readable image file\n", fn, file_name);
        return false;
    }
    std::string dir = host_path(std::string(kFirmwareDir));
    struct stat dst;
    if (stat(dir.c_str(), &dst) != 0 && mkdir(dir.c_str(), 0755) == 0)
        host_dir_set_mode(dir.c_str(), 0755);
    std::string target = dir + "/" + flash_name;
    int err = replace_file_atomically(target.c_str(), data.data(), data.size(), 0644);
    if (err != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to copy %s to %s, errno = %d\n", fn, file_name,
               target.c_str(), err);
        return false;
    }
    return true;
}

// Every failure path of the download returns this value, 1, after the fixed status is set.
int fail_flash()
{
    vexo_set_fixed_status(VEXO_STATUS_FAILED_FLASH);
    return 1;
}

// ethtool's flash request. *settled tells whether the request ran to an
// answer of the driver (success, or its refusal).
int flash_with_ethtool(const std::string &ifname, const char *file_name, const char *flash_name, bool *settled)
{
    // Returns 0, 1 or one of the mapped refusal statuses. The image is copied first because the
    // driver's firmware request looks it up by flash_name.
    const char *fn = "VEXO_firmware_download";
    if (!copy_image(file_name, flash_name))
        return fail_flash();
    // The driver's firmware request must be able to read the copy.
    bool switched = selinux_enforcing() && set_selinux("0");
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:cmd = ethtool -f %s %s\n", fn, ifname.c_str(), flash_name);
    std::string err;
    int rc = vexo_run_host_tool({"ethtool", "-f", ifname.c_str(), flash_name}, STDERR_FILENO, &err);
    if (switched && !set_selinux("1"))
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to set SELinux enforcing again\n", fn);
    if (rc == 0) {
        *settled = true;
        return 0;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ethtool -f failed with exit code %d\n", fn, rc);
    // Any other exit code, including -1 when ethtool did not run, fails with *settled still false.
    // VEXO_firmware_download then leaves a link it brought up as it is.
    if (rc != kEthtoolRefused)
        return fail_flash();
    *settled = true;
    // Only the first stderr line is matched against the driver's error texts. A match sets that
    // status and returns it in place of 1.
    std::string line = err.substr(0, err.find('\n'));
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s\n", fn, line.c_str());
    static const struct {
        const char *text;
        VEXO_status_t status;
    } kRefusals[] = {
        {"Resource temporarily unavailable", VEXO_STATUS_INT_REBOOT_REQ},
        {"Required key not available", VEXO_STATUS_DIGITAL_SIGNATURE_MISSING},
        {"Key was rejected by service", VEXO_STATUS_INVALID_DIGITAL_SIGNATURE},
    };
    for (const auto &r : kRefusals) {
        if (line.find(r.text) != std::string::npos) {
            vexo_set_fixed_status(r.status);
            return r.status;
        }
    }
    return fail_flash();
}

// The interface's sysfs flash file, with the firmware loader given time
// for a whole flash.
int flash_with_sysfs(const std::string &ifname, const char *file_name, const char *flash_name, bool *settled)
{
    // Fails at once when the interface has no flash_fw entry. The loader timeout is raised to 360
    // seconds around the copy and the write. The saved text is written back even when the copy or
    // the flash fails, whenever it could be read.
    const char *fn = "VEXO_firmware_download";
    std::string flash_fw = interface_file(ifname, "flash_fw");
    struct stat st;
    if (lstat(flash_fw.c_str(), &st) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s has no flash_fw file\n", fn, ifname.c_str());
        return fail_flash();
    }
    std::string timeout = host_path(std::string(kLoaderTimeoutFile)), saved;
    bool have_timeout = read_attribute(timeout, &saved);
    if (have_timeout && !write_attribute(timeout, "360\n"))
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to set the firmware loader timeout\n", fn);
    bool ok = copy_image(file_name, flash_name);
    if (ok) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:writing %s to %s\n", fn, flash_name, flash_fw.c_str());
        ok = write_attribute(flash_fw, std::string(flash_name) + "\n");
    }
    if (have_timeout && !write_attribute(timeout, saved))
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to restore the firmware loader timeout\n", fn);
    if (!ok)
        return fail_flash();
    *settled = true;
    return 0;
}

// "[domain:]bus:device.function", every part hexadecimal; the domain is
// there when the text holds two ':'.
bool parse_bus_info(const char *text, unsigned long *domain, unsigned long *bus, unsigned long *device,
                    unsigned long *function, bool *has_domain)
{
    // For example, "0000:03:00.2" gives domain 0, bus 3, device 0 and function 2 with has_domain
    // true. "03:00.2" gives bus 3, device 0 and function 2, with has_domain false and *domain
    // unchanged. Each part is 1 to 8 hex digits, and the function must end the text.
    const char *colon = std::strchr(text, ':');
    *has_domain = colon && std::strchr(colon + 1, ':');
    unsigned long *parts[] = {domain, bus, device, function};
    const char seps[] = {':', ':', '.', '\0'};
    const char *p = text;
    for (int i = *has_domain ? 0 : 1; i < 4; ++i) {
        const char *start = p;
        unsigned long v = 0;
        // After 8 digits the loop stops, so a ninth digit stands where the separator is expected
        // and the parse fails.
        while (std::isxdigit(static_cast<unsigned char>(*p)) && p - start < 8) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            v = v * 16 + static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'a' + 10);
            ++p;
        }
        if (p == start || *p != seps[i])
            return false;
        if (seps[i])
            ++p;
        *parts[i] = v;
    }
    return true;
}

// A domain-qualified PCI name ("0000:03:00.2") as the kernel gives it.
bool pci_name(const char *name)
{
    // Accepts only names with a domain, shorter than VEXO_PCI_NAME_SIZE. This also skips "." and
    // ".." in directory listings.
    unsigned long d, b, dev, f;
    bool has_domain = false;
    return std::strlen(name) < VEXO_PCI_NAME_SIZE && parse_bus_info(name, &d, &b, &dev, &f, &has_domain) &&
           has_domain;
}

// The PCI function an interface belongs to: the nearest PCI name on the
// way from its device up to the root.
bool interface_bus_info(const std::string &ifname, std::string *address)
{
    // Follows the interface's "device" link and walks upward one component at a time. For example,
    // ".../pci0000:00/0000:00:1c.0/0000:03:00.2" gives "0000:03:00.2". "pci0000:00" never matches,
    // because its first character is not hex.
    char real[PATH_MAX];
    if (!realpath(interface_file(ifname, "device").c_str(), real))
        return false;
    std::string path = real;
    while (!path.empty()) {
        size_t slash = path.rfind('/');
        std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (pci_name(last.c_str())) {
            *address = last;
            return true;
        }
        if (slash == std::string::npos)
            break;
        path.resize(slash);
    }
    return false;
}

// *ok is false when the file is unreadable or starts with no hex digit. Base 16 also accepts a
// "0x" prefix.
unsigned long hex_attribute(const std::string &path, bool *ok)
{
    std::string text;
    *ok = false;
    if (!read_attribute(path, &text))
        return 0;
    char *end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    *ok = end != text.c_str();
    return v;
}

} // namespace

// Accepts 1 to 15 characters: a letter or digit first, then letters, digits, '.', '_' or '-'. For
// example, "eth0.100" passes and "-x" fails.
bool vexo_plain_ifname(const std::string &ifname)
{
    if (ifname.empty() || ifname.size() > kMaxIfName || !plain_char(ifname[0], ""))
        return false;
    for (char c : ifname)
        if (!plain_char(c, "._-"))
            return false;
    return true;
}

// Runs argv[0] found through PATH, without a shell. The child's stdout and stderr go to /dev/null,
// except the `capture` descriptor, which feeds the pipe when out is given. Returns the exit
// status, or -1 when the pipe, the fork or the wait fails or the child did not exit normally. A
// failed exec gives 127.
int vexo_run_host_tool(const std::vector<const char *> &argv, int capture, std::string *out)
{
    if (argv.empty())
        return -1;
    // Everything the child needs exists before the fork.
    std::vector<char *> args;
    for (const char *a : argv)
        args.push_back(const_cast<char *>(a));
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the executed tool; the dup2 made in the child does not
    // carry the flag, so only the captured descriptor stays open.
    if (out && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: fork failed, errno = %d\n", __func__, errno);
        if (out) {
            close(fds[0]);
            close(fds[1]);
        }
        return -1;
    }
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        if (out)
            dup2(fds[1], capture);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (out) {
        // The parent closes its write end first; otherwise read would never see end of file and
        // the loop would not end.
        close(fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) != 0) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (out->size() < kToolOutputMax)
                out->append(buf, std::min(static_cast<size_t>(n), kToolOutputMax - out->size()));
        }
        close(fds[0]);
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// name must hold VEXO_FLASH_NAME_SIZE bytes. Trailing slashes are skipped, so "a/b/image.bin/"
// gives "image.bin". An empty result, or one too long for name, returns 1.
int get_flash_name(const char *path, char *name)
{
    if (!path || !name)
        return 1;
    // The last component, trailing separators left aside.
    size_t end = std::strlen(path);
    while (end > 0 && path[end - 1] == '/')
        --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/')
        --start;
    size_t len = end - start;
    if (len == 0 || len >= VEXO_FLASH_NAME_SIZE)
        return 1;
    std::memcpy(name, path + start, len);
    name[len] = '\0';
    return 0;
}

// Returns the code of the first table entry contained in the release, or -1 when the file cannot
// be opened or no entry matches.
int find_os_distribution()
{
    std::string path = host_path(std::string(kOsReleaseFile));
    FILE *fp = vexo_kept_file_open(path.c_str(), "r");
    if (!fp) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: %s not found\n", __func__, path.c_str());
        return -1;
    }
    char line[256], release[256] = "";
    while (std::fgets(line, sizeof line, fp))
        std::memcpy(release, line, sizeof line);
    VEXO_file_close(fp);
    size_t len = std::strlen(release);
    if (len > 0 && release[len - 1] == '\n')
        release[len - 1] = '\0';
    for (const vexo_os_distribution &d : vexo_os_distributions)
        if (std::strstr(release, d.kernel_name))
            return d.kernel_dist;
    return -1;
}

// Returns 0, 1 or a refusal status from the ethtool path. A successful flash on an adapter that is
// not AW_TYPE_VARROW always sets REBOOT_REQUIRED. On a varrow adapter it is set only when the
// active and on-flash firmware versions differ, ignoring case.
extern "C" int VEXO_firmware_download(node *adapter, int aw_port_number, int aw_type, const char *file_name)
{
    std::string ifname;
    if (vexo_valid_port_number(aw_port_number)) {
        const char *slot = vexo_glob.nic.ifnames[aw_port_number - 1];
        ifname.assign(slot, strnlen(slot, VEXO_IFNAME_SIZE));
    }
    if (!vexo_plain_ifname(ifname)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Interface name of port %d is not valid.\n", __func__,
               aw_port_number);
        return fail_flash();
    }
    char flash_name[VEXO_FLASH_NAME_SIZE];
    if (get_flash_name(file_name, flash_name) != 0 || !plain_file_name(flash_name)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Image file name is not valid.\n", __func__);
        return fail_flash();
    }
    // Only an interface this call brought up is brought down again.
    bool brought_up = !interface_up(ifname) && set_link(ifname, "up");
    bool settled = false;
    int result = ethtool_offers_flash() ? flash_with_ethtool(ifname, file_name, flash_name, &settled)
                                        : flash_with_sysfs(ifname, file_name, flash_name, &settled);
    // Brought down only when the driver answered; after a failure before that point the link is
    // left up.
    if (brought_up && settled)
        set_link(ifname, "down");
    if (result != 0)
        return result;
    if (aw_type != AW_TYPE_VARROW) {
        vexo_set_fixed_status(VEXO_STATUS_REBOOT_REQUIRED);
        return 0;
    }
    char active[VEXO_VALUE_SIZE] = "", on_flash[VEXO_VALUE_SIZE] = "";
    if (!adapter || internal_get_property(adapter, "ActiveFirmwareVersion", active) != VEXO_STATUS_SUCCESS ||
        internal_get_property(adapter, "FirmwareVersionOnFlash", on_flash) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get the firmware versions.\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_FAILED_GET_FIRMWARE_VERSION);
        return 1;
    }
    if (strcasecmp(active, on_flash) != 0)
        vexo_set_fixed_status(VEXO_STATUS_REBOOT_REQUIRED);
    return 0;
}

// A modinfo result of 0 or more, even a failing exit with no output, goes on to the scan. With no
// matching line, the flag is set.
extern "C" void VEXO_get_nic_driver_type()
{
    std::string info;
    int rc = vexo_run_host_tool({"modinfo", kNicDriver}, STDOUT_FILENO, &info);
    if (rc < 0)
        return;
    // A driver built outside the kernel tree says so in its "supported:" line.
    size_t start = 0;
    while (start < info.size()) {
        size_t end = info.find('\n', start);
        std::string line = info.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find("supported:") != std::string::npos && line.find("external") != std::string::npos)
            return;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    VEXO_NIC_INBOX_DRIVER_LOADED = 1;
}

// Fills iscsi.pci_dev_name from slot 0 on, ordered by vendor, then device in table order, then PCI
// address. Stops at VEXO_MAX_HBA and returns the number filled; slots past that number keep their
// old text. An unreadable directory gives 0.
extern "C" int VEXO_get_all_iscsi_devices()
{
    struct PciFunction {
        std::string name;
        unsigned long vendor, device;
    };
    std::string dir = host_path(std::string(kPciDevicesDir));
    std::vector<PciFunction> functions;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (dirent *e = readdir(d)) {
        if (!pci_name(e->d_name))
            continue;
        bool ok_vendor = false, ok_device = false;
        PciFunction f = {e->d_name, 0, 0};
        f.vendor = hex_attribute(dir + "/" + f.name + "/vendor", &ok_vendor);
        f.device = hex_attribute(dir + "/" + f.name + "/device", &ok_device);
        // A function whose vendor or device attribute cannot be read is left out.
        if (ok_vendor && ok_device)
            functions.push_back(f);
    }
    closedir(d);
    // In address order, as lspci lists them.
    std::sort(functions.begin(), functions.end(),
              [](const PciFunction &a, const PciFunction &b) { return a.name < b.name; });
    int filled = 0;
    for (const char *vendor : kIscsiVendors) {
        for (const char *device : kIscsiDevices) {
            unsigned long want_vendor = std::strtoul(vendor, nullptr, 16);
            unsigned long want_device = std::strtoul(device, nullptr, 16);
            for (const PciFunction &f : functions) {
                if (f.vendor != want_vendor || f.device != want_device)
                    continue;
                if (filled == VEXO_MAX_HBA)
                    return filled;
                std::snprintf(vexo_glob.iscsi.pci_dev_name[filled], VEXO_PCI_NAME_SIZE, "%s", f.name.c_str());
                ++filled;
            }
        }
    }
    return filled;
}

// Writes bus and function as "0x%lx" into buffers of VEXO_VALUE_SIZE. For example, "0000:03:00.2"
// gives "0x3", "0x2" and domain 0. Every path returns 0; when the port or interface cannot be
// resolved, the outputs are left unchanged.
extern "C" int VEXO_backend_client_nic_bdf(int aw_port_number, char *bus, char *function, int *domain)
{
    std::string ifname;
    if (vexo_valid_port_number(aw_port_number)) {
        const char *slot = vexo_glob.nic.ifnames[aw_port_number - 1];
        ifname.assign(slot, strnlen(slot, VEXO_IFNAME_SIZE));
    }
    if (!vexo_plain_ifname(ifname)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Interface name of port %d is not valid.\n", __func__,
               aw_port_number);
        return 0;
    }
    std::string address;
    unsigned long dom = 0, b = 0, dev = 0, fn = 0;
    bool has_domain = false;
    if (!interface_bus_info(ifname, &address) || !parse_bus_info(address.c_str(), &dom, &b, &dev, &fn, &has_domain))
        return 0;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:bus-info: %s\n", __func__, address.c_str());
    if (bus)
        std::snprintf(bus, VEXO_VALUE_SIZE, "0x%lx", b);
    if (function)
        std::snprintf(function, VEXO_VALUE_SIZE, "0x%lx", fn);
    // interface_bus_info yields only domain-qualified names, so has_domain holds whenever this
    // line is reached.
    if (domain && has_domain)
        *domain = static_cast<int>(dom);
    return 0;
}
