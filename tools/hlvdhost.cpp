// A host program that does what the server maker's update framework does:
// loads libhlvdflash.so with dlopen and calls its exported functions.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidxml.hpp>

// The library's own declarations of its exported calls (and the host-owned
// records of the adapter information call): each call goes through a
// pointer of the exact type the library defines it with.
#include "flash/ovnflashlib.h"
#include "mal/mal_core.h"
#include "mal/mal_path.h"
#include "mgmt/vexo/core/vexo_api.h"
// The bounds the library reads the discovery file with (header-only).
#include "flash/discovery_bounds.h"
#include "tools/pci_address.h"

namespace {

// Sizes of the management texts (terminator included).
const int kValueSize = 256;
const int kNameSize = 35;
const int kStatusTextSize = 600;
// The child-tag call writes one entry per child without a bound; no group
// of the hierarchy comes near this.
const unsigned kChildRoom = 8192;
// Node kinds, and the child selections of the child-tag call.
const int kGroup = 1, kProperty = 2, kAction = 3;

struct Library {
    void *handle = nullptr;
    template <typename F> F sym(const char *name)
    {
        void *p = dlsym(handle, name);
        if (!p) {
            std::fprintf(stderr, "hlvdhost: %s is not exported: %s\n", name, dlerror());
            std::exit(3);
        }
        return reinterpret_cast<F>(p);
    }
};

// The exported function `name` of the library, typed as the library declares it.
#define EXPORTED(lib, name) ((lib).sym<decltype(&name)>(#name))

std::string default_library_path()
{
    const char *env = std::getenv("HLVD_FLASH_LIBRARY");
    if (env && env[0])
        return env;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "libhlvdflash.so";
    exe[n] = '\0';
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../lib/libhlvdflash.so";
}

int usage()
{
    std::fprintf(stderr,
                 "usage: hlvdhost [--log FILE] COMMAND ...\n"
                 "  discover XML IMAGEDIR\n"
                 "  flash XML PATH\n"
                 "  flash-pci FILE FORCE SEG BUS DEV FN\n"
                 "  flash-pci FILE FORCE SSSS:BB:DD.F\n"
                 "  dump-pci FILE SEG BUS DEV FN\n"
                 "  dump-pci FILE SSSS:BB:DD.F\n"
                 "  info IMAGEDIR\n"
                 "  version\n"
                 "  text CODE\n"
                 "  debug LOGFILE\n"
                 "  get PATH                  read a property, e.g. /Arcwright0/ActiveFirmwareVersion\n"
                 "  set PATH VALUE            write a property\n"
                 "  do PATH [NAME=VALUE...]   run an action with its parameters\n"
                 "  tree [PATH]               the groups, properties (with values) and actions below PATH\n"
                 "SEG, BUS, DEV and FN are hexadecimal, with or without 0x (bus 10 is 0x10), as\n"
                 "lspci prints them; SSSS:BB:DD.F is a whole address as lspci -D prints it\n"
                 "(BB:DD.F: on segment 0).\n"
                 "PATH names management nodes from the root, separated by / or \\.\n"
                 "--log FILE switches the library's debug log on for the command.\n"
                 "HLVD_SYSROOT names the simulated host; HLVD_FLASH_LIBRARY the library to load.\n");
    return 2;
}

// A whole argument in the forms strtol reads (decimal, 0x hexadecimal, 0
// octal), within int; anything else is refused with a line naming it.
bool to_int(const char *cmd, const char *name, const char *s, int &out)
{
    char *end = nullptr;
    errno = 0;
    long v = *s && !std::isspace(static_cast<unsigned char>(*s)) ? std::strtol(s, &end, 0) : 0;
    if (!end || end == s || *end) {
        std::fprintf(stderr, "hlvdhost: %s: %s is not a number: \"%s\"\n", cmd, name, s);
        return false;
    }
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        std::fprintf(stderr, "hlvdhost: %s: %s is out of range: \"%s\"\n", cmd, name, s);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// A function's address from its `count` arguments: SEG BUS DEV FN, or one
// whole address. A field out of its range is refused, not passed on: the
// library would only answer that no such function exists.
bool to_pci_address(const char *cmd, char **a, int count, int (&out)[pci_address::FIELDS])
{
    using namespace pci_address;
    if (count == 1) {
        Field bad = SEG;
        switch (read_address(a[0], out, bad)) {
        case OK:
            return true;
        case MALFORMED:
            std::fprintf(stderr, "hlvdhost: %s: not a PCI address SSSS:BB:DD.F or BB:DD.F: \"%s\"\n", cmd, a[0]);
            return false;
        case OUT_OF_RANGE:
            std::fprintf(stderr, "hlvdhost: %s: %s is out of range %s: \"%s\"\n", cmd, kName[bad], kRange[bad], a[0]);
            return false;
        }
        return false;
    }
    for (int i = 0; i < FIELDS; ++i) {
        Field f = static_cast<Field>(i);
        switch (read_field(a[i], f, out[i])) {
        case OK:
            break;
        case MALFORMED:
            std::fprintf(stderr, "hlvdhost: %s: %s is not a hexadecimal number: \"%s\"\n", cmd, kName[f], a[i]);
            return false;
        case OUT_OF_RANGE:
            std::fprintf(stderr, "hlvdhost: %s: %s is out of range %s: \"%s\"\n", cmd, kName[f], kRange[f], a[i]);
            return false;
        }
    }
    return true;
}

// The value attribute of the first child element `name`, or "".
std::string value_of(rapidxml::xml_node<> *parent, const char *name)
{
    rapidxml::xml_node<> *n = parent ? parent->first_node(name) : nullptr;
    rapidxml::xml_attribute<> *a = n ? n->first_attribute("value") : nullptr;
    return a ? std::string(a->value(), a->value_size()) : std::string();
}

std::string or_dash(const std::string &text)
{
    return text.empty() ? "-" : text;
}

unsigned long hex_field(const std::string &text)
{
    return std::strtoul(text.c_str(), nullptr, 16);
}

// The text of the discovery file up to its first NUL (where the parser
// stops), within the bounds the library reads it with. Only a regular file
// is read, and it is opened without blocking, so that a FIFO cannot hang
// the summary. Throws with the reason on a refusal.
std::vector<char> load_discovery_file(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot open file ") + path);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer = {fd};
    struct stat st;
    if (fstat(fd, &st) != 0)
        throw std::runtime_error(std::string("cannot open file ") + path);
    if (S_ISDIR(st.st_mode))
        throw std::runtime_error("it is a directory");
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("it is not a regular file");
    const size_t limit = discovery_bounds::kMaxFileSize;
    const std::string too_large = "it is larger than " + std::to_string(limit) + " bytes";
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
        throw std::runtime_error(too_large);
    // Read to the bound, whatever the size said: the file may grow meanwhile.
    std::vector<char> text(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            if (have > limit)
                throw std::runtime_error(too_large);
            text.resize(std::min(2 * have, limit + 1));
        }
        ssize_t n = read(fd, text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("cannot read file: ") + std::strerror(errno));
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    text.resize(strnlen(text.data(), have));
    switch (discovery_bounds::check_markup(text.data(), text.size())) {
    case discovery_bounds::MARKUP_TOO_DEEP:
        throw std::runtime_error("it is nested deeper than " + std::to_string(discovery_bounds::kMaxDepth) +
                                 " levels");
    case discovery_bounds::MARKUP_TOO_MANY:
        throw std::runtime_error("it has more than " + std::to_string(discovery_bounds::kMaxItems) +
                                 " elements and attributes");
    case discovery_bounds::MARKUP_OK:
        break;
    }
    text.push_back('\0');
    return text;
}

// One line per device of a discovery file: PCI address, kind, model, then
// for each firmware item its active version, the proposed action and file,
// and the result a flash wrote into it.
int print_discovery_summary(const char *path)
{
    try {
        std::vector<char> file = load_discovery_file(path);
        rapidxml::xml_document<> doc;
        doc.parse<0>(file.data());
        rapidxml::xml_node<> *root = doc.first_node("hl_rom_discovery");
        rapidxml::xml_node<> *devices = root ? root->first_node("devices") : nullptr;
        int count = 0;
        for (rapidxml::xml_node<> *d = devices ? devices->first_node("device") : nullptr; d;
             d = d->next_sibling("device"))
            ++count;
        std::printf("%d device%s in %s\n", count, count == 1 ? "" : "s", path);
        for (rapidxml::xml_node<> *d = devices ? devices->first_node("device") : nullptr; d;
             d = d->next_sibling("device")) {
            std::printf("  %04lX:%02lX:%02lX.%lX  %-5s  %-46s", hex_field(value_of(d, "segment")),
                        hex_field(value_of(d, "busnumber")), hex_field(value_of(d, "devicenumber")),
                        hex_field(value_of(d, "funcnumber")), value_of(d, "nictype").c_str(),
                        value_of(d, "product_id").c_str());
            const char *sep = "";
            for (rapidxml::xml_node<> *item = d->first_node("fw_item"); item; item = item->next_sibling("fw_item")) {
                std::string type = value_of(item, "type");
                std::printf("%s  %s %s: %s", sep, type == "Firmware" ? "firmware" : "boot code",
                            or_dash(value_of(item, "active_version")).c_str(),
                            or_dash(value_of(item, "action")).c_str());
                std::string file_name = value_of(item, "firmware_file");
                if (!file_name.empty())
                    std::printf(" %s (%s)", file_name.c_str(), value_of(item, "version").c_str());
                std::string result = value_of(item, "action_status");
                if (!result.empty())
                    std::printf(" => result %s", result.c_str());
                sep = ";";
            }
            std::printf("\n");
        }
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hlvdhost: cannot read the discovery file %s: %s\n", path, e.what());
        return 1;
    }
}

// A text field of a record, whatever its termination.
std::string field_text(const char *field, size_t room)
{
    size_t n = 0;
    while (n < room && field[n])
        ++n;
    return std::string(field, n);
}

// One line per listed function (PCI address, ids, product, MAC and slot),
// then one per firmware item: its active version and the version of the
// image found for it, "-" when none matched (the host passes zeros).
void print_adapter_info(const std::vector<ven_adapter_info> &records)
{
    for (const ven_adapter_info &r : records) {
        std::printf("  %04X:%02X:%02X.%X  %04X:%04X %04X:%04X  %-46s  mac %s  slot %s\n", r.pciSegment, r.pciBus,
                    r.pciDevice, r.pciFunction, r.vendorId, r.deviceId, r.subVendorId, r.subDeviceId,
                    field_text(r.productText, sizeof r.productText).c_str(),
                    or_dash(field_text(r.macAddressText, sizeof r.macAddressText)).c_str(),
                    or_dash(field_text(r.slotText, sizeof r.slotText)).c_str());
        const uint32_t slots = sizeof r.items / sizeof r.items[0];
        for (uint32_t i = 0; i < r.itemCount && i < slots; ++i) {
            const ven_firmware_item &it = r.items[i];
            std::string name = i == 0 ? "firmware" : i == 1 ? "boot code" : "item " + std::to_string(i);
            std::printf("      %-10s active %u.%u.%u  image ", name.c_str(), it.activeMajor, it.activeMinor,
                        it.activeRelease);
            if (it.imageMajor || it.imageMinor || it.imageRelease)
                std::printf("%u.%u.%u\n", it.imageMajor, it.imageMinor, it.imageRelease);
            else
                std::printf("-\n");
        }
    }
}

// A result means success to a host only for 0 and 1 (reboot required).
int report(Library &lib, const char *what, int code)
{
    auto text = EXPORTED(lib, oem_text_for_error_code);
    std::printf("%s: %d (%s)\n", what, code, text(code));
    return (code == 0 || code == 1) ? 0 : 1;
}

// The management commands: each starts the library, runs, and stops it.
struct Mgmt {
    Library &lib;
    decltype(&MAL_EnterCriticalSection) enter;
    decltype(&MAL_LeaveCriticalSection) leave;

    explicit Mgmt(Library &l)
        : lib(l), enter(EXPORTED(l, MAL_EnterCriticalSection)),
          leave(EXPORTED(l, MAL_LeaveCriticalSection))
    {
    }

    void print_last_status()
    {
        VEXO_status_t code = VEXO_STATUS_SUCCESS;
        char text[kStatusTextSize] = "";
        int32_t rc = EXPORTED(lib, MAL_get_last_status)(&code, text);
        if (rc != 0)
            std::printf("last status: unreadable (%d)\n", rc);
        else if (text[0])
            std::printf("last status: %d (%s)\n", static_cast<int>(code), field_text(text, sizeof text).c_str());
        else
            std::printf("last status: %d\n", static_cast<int>(code));
    }

    // The name of a node of the given kind, or "?".
    std::string name_of(int32_t tag, int kind)
    {
        char name[kNameSize] = "";
        enter();
        int32_t rc = EXPORTED(lib, VEXO_get_node_name)(tag, name, kind);
        leave();
        return rc == 0 ? field_text(name, sizeof name) : std::string("?");
    }

    std::vector<int32_t> children(int32_t group, int kind)
    {
        std::vector<int32_t> tags(kChildRoom);
        unsigned int count = kChildRoom;
        enter();
        int32_t rc = EXPORTED(lib, VEXO_get_child_tags)(group, tags.data(), &count, kind);
        leave();
        if (rc != 0 || count > kChildRoom)
            count = 0;
        tags.resize(count);
        return tags;
    }

    bool is_child_of(int32_t tag, int32_t group)
    {
        int32_t parent = -1;
        enter();
        int32_t rc = EXPORTED(lib, VEXO_get_parent_tag)(tag, &parent);
        leave();
        return rc == 0 && parent == group;
    }

    // Properties with their values, then actions, then the subgroups.
    void print_tree(int32_t group, int depth)
    {
        auto read = EXPORTED(lib, MAL_get_property_val);
        std::string indent(static_cast<size_t>(depth) * 2, ' ');
        for (int32_t t : children(group, kProperty)) {
            char value[kValueSize] = "";
            int32_t rc = read(group, t, value, sizeof value);
            if (rc == 0)
                std::printf("%s%s = %s\n", indent.c_str(), name_of(t, kProperty).c_str(),
                            field_text(value, sizeof value).c_str());
            else
                std::printf("%s%s (unreadable: %d)\n", indent.c_str(), name_of(t, kProperty).c_str(), rc);
        }
        // The root's actions of wide scope are listed for every group; only
        // the group's own are shown.
        for (int32_t t : children(group, kAction))
            if (is_child_of(t, group))
                std::printf("%s%s (action)\n", indent.c_str(), name_of(t, kAction).c_str());
        for (int32_t t : children(group, kGroup)) {
            std::printf("%s%s/\n", indent.c_str(), name_of(t, kGroup).c_str());
            print_tree(t, depth + 1);
        }
    }

    // The group a path names, through the client's lookup of each element.
    int32_t find_group(const char *path, int32_t &group)
    {
        auto lookup = EXPORTED(lib, MAL_get_node_tag);
        group = 0;
        std::string element;
        for (const char *p = path;; ++p) {
            if (*p && *p != '/' && *p != '\\') {
                element += *p;
                continue;
            }
            if (!element.empty()) {
                int32_t rc = lookup(group, element.c_str(), &group, kGroup);
                if (rc != 0) {
                    std::printf("no group %s below the path before it: %d\n", element.c_str(), rc);
                    return rc;
                }
                element.clear();
            }
            if (!*p)
                return 0;
        }
    }

    int run(const std::string &cmd, int nargs, char **a)
    {
        char service[kValueSize] = "";
        char hierarchy[kValueSize] = "";
        int32_t rc = EXPORTED(lib, MAL_VEXO_Init)(service, hierarchy);
        int status = 1;
        if (rc != 0) {
            std::printf("start: %d\n", rc);
            print_last_status();
        } else {
            // A start that left saved lines out says why in its last status.
            VEXO_status_t code = VEXO_STATUS_SUCCESS;
            if (EXPORTED(lib, MAL_get_last_status)(&code, nullptr) == 0 && code != VEXO_STATUS_SUCCESS) {
                std::printf("start: %d\n", rc);
                print_last_status();
            }
            status = command(cmd, nargs, a);
        }
        // Stopped whatever the start answered: a failed start may leave it running.
        int32_t stop = EXPORTED(lib, MAL_VEXO_Exit)();
        if (stop != 0) {
            std::printf("stop: %d\n", stop);
            status = 1;
        }
        return status;
    }

    int command(const std::string &cmd, int nargs, char **a)
    {
        VEXO_status_t out = VEXO_STATUS_SUCCESS;
        int32_t rc = 0;
        if (cmd == "get") {
            char value[kValueSize] = "";
            uint32_t size = sizeof value;
            rc = EXPORTED(lib, MAL_GetPropValFromPath)(a[0], value, &size, &out);
            std::printf("get %s: %d\n", a[0], rc);
            if (rc == 0)
                std::printf("value: %s\n", value);
            else if (rc == 7)
                std::printf("value needs %u characters\n", size);
        } else if (cmd == "set") {
            rc = EXPORTED(lib, MAL_SetPropValFromPath)(a[0], a[1], static_cast<int>(std::strlen(a[1])), &out);
            std::printf("set %s: %d\n", a[0], rc);
        } else if (cmd == "do") {
            std::vector<const char *> params(a + 1, a + nargs);
            rc = EXPORTED(lib, MAL_DoActionFromPath)(a[0], nargs - 1, params.data(), &out);
            std::printf("do %s: %d\n", a[0], rc);
        } else { // tree
            int32_t group = 0;
            const char *path = nargs > 0 ? a[0] : "/";
            rc = find_group(path, group);
            if (rc == 0) {
                std::printf("%s\n", path);
                print_tree(group, 1);
            }
            std::printf("tree %s: %d\n", path, rc);
            return rc == 0 ? 0 : 1;
        }
        std::printf("status: %d\n", static_cast<int>(out));
        print_last_status();
        return rc == 0 ? 0 : 1;
    }
};

} // namespace

int main(int argc, char **argv)
{
    int arg = 1;
    const char *log = nullptr;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--log") == 0) {
        log = argv[arg + 1];
        arg += 2;
    }
    if (arg >= argc)
        return usage();
    std::string cmd = argv[arg++];
    int nargs = argc - arg;
    char **a = argv + arg;

    Library lib;
    std::string path = default_library_path();
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        std::fprintf(stderr, "hlvdhost: cannot load %s: %s\n", path.c_str(), dlerror());
        return 3;
    }
    if (log) {
        int rc = EXPORTED(lib, oem_get_debug_info)(log);
        if (rc != 0)
            return report(lib, "debug log", rc);
    }

    if (cmd == "discover" && nargs == 2) {
        int rc = EXPORTED(lib, oem_do_discovery_with_files)(a[0], a[1]);
        int status = report(lib, "discovery", rc);
        if (rc == 0 && print_discovery_summary(a[0]) != 0)
            status = 1;
        return status;
    }
    if (cmd == "flash" && nargs == 2) {
        int status = report(lib, "flash with file", EXPORTED(lib, oem_do_flash_with_file)(a[0], a[1]));
        // The items' results as the library wrote them back.
        if (print_discovery_summary(a[0]) != 0)
            status = 1;
        return status;
    }
    if (cmd == "flash-pci" && (nargs == 6 || nargs == 3)) {
        int force;
        int v[pci_address::FIELDS];
        if (!to_int("flash-pci", "FORCE", a[1], force) || !to_pci_address("flash-pci", a + 2, nargs - 2, v))
            return 2;
        return report(lib, "flash by PCI address",
                      EXPORTED(lib, oem_do_full_flash_PCI)(a[0], force, v[0], v[1], v[2], v[3]));
    }
    if (cmd == "dump-pci" && (nargs == 5 || nargs == 2)) {
        int v[pci_address::FIELDS];
        if (!to_pci_address("dump-pci", a + 1, nargs - 1, v))
            return 2;
        return report(lib, "PCI dump",
                      EXPORTED(lib, oem_get_full_flash_dump_PCI)(a[0], 0, v[0], v[1], v[2], v[3]));
    }
    if (cmd == "info" && nargs == 1) {
        // As a host does it: count, allocate that many zero-filled records, fill.
        auto info = EXPORTED(lib, oem_get_adapter_info);
        int count = 0;
        int rc = info(nullptr, &count, a[0]);
        if (rc != 0 || count < 0)
            return report(lib, "adapter info", rc);
        std::printf("adapter functions listed: %d\n", count);
        if (count == 0)
            return report(lib, "adapter info", rc);
        std::vector<ven_adapter_info> records(static_cast<size_t>(count)); // zero-filled
        rc = info(records.data(), &count, a[0]);
        int status = report(lib, "adapter info", rc);
        if (rc == 0)
            print_adapter_info(records);
        return status;
    }
    if (cmd == "version" && nargs == 0) {
        char buf[64];
        int n = EXPORTED(lib, oem_flash_lib_version)(buf, sizeof buf);
        std::printf("%s (%d characters)\n", buf, n);
        return 0;
    }
    if (cmd == "text" && nargs == 1) {
        int code;
        if (!to_int("text", "CODE", a[0], code))
            return 2;
        std::printf("%d: %s\n", code, EXPORTED(lib, oem_text_for_error_code)(code));
        return 0;
    }
    if (cmd == "debug" && nargs == 1)
        return report(lib, "debug log", EXPORTED(lib, oem_get_debug_info)(a[0]));
    if ((cmd == "get" && nargs == 1) || (cmd == "set" && nargs == 2) || (cmd == "do" && nargs >= 1) ||
        (cmd == "tree" && nargs <= 1)) {
        Mgmt mgmt(lib);
        return mgmt.run(cmd, nargs, a);
    }
    return usage();
}
