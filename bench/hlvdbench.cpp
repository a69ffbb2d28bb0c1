// hlvdbench: what the library's exported calls cost beside the firmware
// commands they send. For hosts of 1 to 64 converged adapters (eight
// functions each, plus the default machine's FC HBAs) it times each call of
// the main road, the walk of the whole management tree, a property of every
// adapter read by its path and the iSCSI targets of every adapter, each in a
// child process of its own on a fresh simulated host, and prints one table:
// CPU, commands, CPU per command, the simulator's share, bytes moved per
// image byte against one read and CRC-32 of the image, peak memory, and how
// the library's cost grows with the number of adapters. With --callgrind
// each call also runs once under callgrind, which counts the library's own
// instructions (the simulator's entry points taken out, the C library's work
// for the library kept in): counts that do not swing between runs as CPU
// times do on a shared machine.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <zlib.h>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define HLVDBENCH_CALLGRIND 1
#endif
#endif
#ifndef HLVDBENCH_CALLGRIND
#define HLVDBENCH_CALLGRIND 0
#define CALLGRIND_TOGGLE_COLLECT do { } while (0)
#define CALLGRIND_ZERO_STATS do { } while (0)
#define CALLGRIND_DUMP_STATS_AT(name) do { } while (0)
#endif

#include "bench/byte_counts.h"
#include "sim/command_log.h"
#include "sim/machine.h"
#include "sim/sim_cost.h"
#include "sim/images/ufi_generator.h"

using json = nlohmann::json;

extern "C" int hlvdbench_in_simulator(void)
{
    return hlvdsim::sim_cost_depth();
}

namespace {

// Set while a callgrind child collects a measured call: the simulator's
// entry points then switch collection off for as long as they run.
bool collecting = false;

typedef void (*cost_fn)(void);
cost_fn real_cost_enter, real_cost_leave;

} // namespace

// The stand-ins' entry points hold a SimCostScope, whose calls land here
// first (the program's symbols are exported, so they come before
// libhlvdsim's). On a host no simulator shares the library's heap: the
// blocks the simulator freed are merged and sorted back into the heap before
// the library runs on, in the simulator's time (mallopt merges the small
// ones and sets the default again; a large allocation sorts what is loose),
// or the library's next large allocation would pay for it. In a callgrind
// child the simulator's instructions are not collected.
namespace hlvdsim {

void sim_cost_enter()
{
    if (collecting && sim_cost_depth() == 0)
        CALLGRIND_TOGGLE_COLLECT;
    real_cost_enter();
}

void sim_cost_leave()
{
    if (sim_cost_depth() == 1) {
        mallopt(M_MXFAST, static_cast<int>(64 * sizeof(size_t) / 4));
        void *volatile sort = malloc(64 * 1024);
        free(sort);
    }
    real_cost_leave();
    if (collecting && sim_cost_depth() == 0)
        CALLGRIND_TOGGLE_COLLECT;
}

} // namespace hlvdsim

namespace {

const char kNewerAw3[] = "10.2.400.1"; // the default AW3 runs 10.2.370.15
const uint32_t kFirstBus = 0x10;
const int kGroup = 1, kProperty = 2, kAction = 3; // node kinds of the child-tag call
const unsigned kChildRoom = 8192;                 // as hlvdhost: no group comes near it
const int kValueSize = 256;
const int kNameSize = 35;

typedef int (*discovery_fn)(const char *, const char *);
typedef int (*flash_fn)(const char *, const char *);
typedef int (*flash_pci_fn)(const char *, int, int, int, int, int);
typedef int (*dump_pci_fn)(const char *, int, int, int, int, int);
typedef int (*adapter_info_fn)(void *, int *, const char *);
typedef int (*vexo_fn)(void);
typedef int32_t (*mal_init_fn)(char *, char *);
typedef int32_t (*mal_exit_fn)(void);
typedef int32_t (*mal_lock_fn)(void);
typedef int32_t (*mal_instances_fn)(int32_t, const char *, int *, int *);
typedef int32_t (*path_get_fn)(const char *, char *, uint32_t *, int32_t *);
typedef int32_t (*node_tag_fn)(int32_t, const char *, int32_t *, int);
typedef int32_t (*property_val_fn)(int32_t, int32_t, char *, int);
typedef int32_t (*child_tags_fn)(int32_t, int32_t *, unsigned int *, int);
typedef int32_t (*node_name_fn)(int32_t, char *, int);
typedef int32_t (*parent_tag_fn)(int32_t, int32_t *);
typedef int32_t (*enumerate_fn)(int32_t, int *, uint32_t *);
typedef int32_t (*refresh_targets_fn)(int32_t);

const char *const kAllCalls[] = {"discovery", "flash", "flash-pci", "dump",   "info",
                                 "vexo",      "tree",  "path-get",  "targets"};

// Calls that also run on the host without converged adapters: their cost
// there is the part that does not grow with the adapters.
// There a call may answer a failure (VEXO_init finds no adapter): only
// its cost counts.
bool runs_without_adapters(const std::string &call)
{
    return call == "discovery" || call == "info" || call == "vexo";
}

struct Options {
    std::vector<int> sizes = {1, 4, 8, 16, 32, 64};
    std::vector<std::string> calls = std::vector<std::string>(std::begin(kAllCalls), std::end(kAllCalls));
    std::string library;
    std::string workdir;
    std::string self; // this program, for the callgrind children
    int repeat = 3;   // runs per measurement; the least CPU is kept
    bool keep = false;
    bool callgrind = false;
};

// One measured call, as the child reports it through a pipe.
struct Sample {
    int rc = -1;
    uint64_t cpu_ns = 0;  // whole process, over the call
    uint64_t sys_ns = 0;  // of which in the kernel (system calls)
    uint64_t sim_ns = 0;  // inside the stand-ins
    uint64_t fw = 0;      // firmware commands sent
    uint64_t read = 0, copied = 0, cleared = 0;
    uint64_t image_bytes = 0;
    long maxrss_kb = 0;
    uint64_t ir = 0;      // callgrind: the library's instructions over the call
};

struct Row {
    int adapters = 0;
    std::string call;
    bool ok = false;       // the child ran and the call answered as expected
    Sample s;
    double base_ns = 0;    // one read + CRC-32 of the image bytes; 0: no image
    bool ir_ok = false;    // the callgrind run answered as expected
    uint64_t ir = 0;       // the library's instructions (callgrind run)
    uint64_t ir_fw = 0;    // firmware commands of the callgrind run
    uint64_t base_ir = 0;  // instructions of one read + CRC-32 of the image bytes
};

uint64_t system_ns()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<uint64_t>(ru.ru_stime.tv_sec) * 1000000000u + static_cast<uint64_t>(ru.ru_stime.tv_usec) * 1000u;
}

uint64_t process_cpu_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

void remove_tree(const std::string &path)
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

uint64_t file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string exe_path()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = '\0';
    return exe;
}

std::string exe_dir()
{
    std::string exe = exe_path();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// The host: `adapters` AW3 adapters made after the default machine's, with
// eight functions each (NIC and iSCSI; the first iSCSI function with the
// default AW3's network settings, targets and session), unique serials,
// buses and MACs, and the default machine's FC HBAs.
std::string machine_json(int adapters)
{
    json doc = json::parse(read_text(hlvdsim::default_machine_path()));
    json templ, initiator, fc = json::array();
    for (const json &a : doc["adapters"]) {
        if (a.value("name", "") == "aw3") {
            templ = a;
            for (const json &f : a["functions"])
                if (f.value("kind", "") == "iscsi" && f.contains("initiator"))
                    initiator = f;
        }
        if (a.value("family", "") == "fc")
            fc.push_back(a);
    }
    json list = json::array();
    char text[64];
    for (int i = 0; i < adapters; ++i) {
        json a = templ;
        std::snprintf(text, sizeof text, "aw3-%02d", i);
        a["name"] = text;
        std::snprintf(text, sizeof text, "AW3BENCH%04d", i);
        a["serial"] = text;
        std::snprintf(text, sizeof text, "OEMAW3B%03d", i);
        a["oem"]["oem_serial"] = text;
        json fns = json::array();
        for (int f = 0; f < 8; ++f) {
            bool iscsi = f == 2 || f == 3;
            json fn = {{"segment", 0},
                       {"bus", kFirstBus + static_cast<uint32_t>(i)},
                       {"device", 0},
                       {"function", f},
                       {"kind", iscsi ? "iscsi" : "nic"},
                       {"vendor", "0x19A2"},
                       {"device_id", iscsi ? "0x0712" : "0x0710"},
                       {"subvendor", "0x10DF"},
                       {"subdevice", "0xE70E"},
                       {"revision", "0x01"},
                       {"port", f & 1},
                       {"driver", "callback"}};
            std::snprintf(text, sizeof text, "00:00:C9:B3:%02X:%02X", i, 0x20 + f);
            fn["mac"] = text;
            if (iscsi) {
                std::snprintf(text, sizeof text, "02:00:C9:B3:%02X:%02X", i, 0x20 + f);
                fn["permanent_mac"] = text;
            }
            if (f == 2)
                for (const char *key : {"tcpip", "initiator"})
                    if (initiator.contains(key))
                        fn[key] = initiator[key];
            fns.push_back(fn);
        }
        a["functions"] = fns;
        list.push_back(a);
    }
    for (const json &a : fc)
        list.push_back(a);
    doc["adapters"] = list;
    doc["comment"] = "hlvdbench host";
    return doc.dump(1);
}

bool make_host(const std::string &sysroot, const std::string &machine_path)
{
    std::string err;
    if (!hlvdsim::create_host(sysroot, machine_path, &err)) {
        std::fprintf(stderr, "hlvdbench: cannot create the host %s: %s\n", sysroot.c_str(), err.c_str());
        return false;
    }
    return true;
}

// One read of a file and one CRC-32 of its bytes into a fresh mapping: the
// least any call that takes the image in must spend on it. Answers the CRC
// so the work is not left out; 0 when the file cannot be read.
uLong read_and_crc(const std::string &path, size_t size)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return 0;
    }
    unsigned char *buf = static_cast<unsigned char *>(map);
    size_t got = 0;
    while (got < size) {
        ssize_t r = ::read(fd, buf + got, size - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    uLong crc = crc32(0L, buf, static_cast<uInt>(got));
    munmap(map, size);
    return crc;
}

// The least CPU of a few runs of read_and_crc. The buffer is mapped and
// unmapped each time, so the children forked later do not start with it
// resident.
double baseline_ns(const std::string &path)
{
    uint64_t best = UINT64_MAX;
    const size_t size = static_cast<size_t>(file_size(path));
    if (size == 0)
        return 0;
    for (int run = 0; run < 5; ++run) {
        uint64_t t0 = process_cpu_ns();
        volatile uLong crc = read_and_crc(path, size);
        (void)crc;
        uint64_t t1 = process_cpu_ns();
        best = std::min(best, t1 - t0);
    }
    return static_cast<double>(best);
}

// ---------------------------------------------------------------------------
// The child side: load the library as a host does, run one call, report.

struct Child {
    std::string sysroot;
    void *lib = nullptr;
    bool callgrind = false;
    template <typename F> F sym(const char *name)
    {
        void *p = dlsym(lib, name);
        if (!p) {
            std::fprintf(stderr, "hlvdbench: %s is not exported\n", name);
            _exit(3);
        }
        return reinterpret_cast<F>(p);
    }
};

uint64_t fw_commands(const std::string &sysroot)
{
    uint64_t n = 0;
    for (const json &e : hlvdsim::log_read(sysroot))
        if (e.is_object() && e.value("kind", "") == "fw")
            ++n;
    return n;
}

// Runs `call` between the clocks and counters; the command log is cleared
// just before. Under callgrind only the call's instructions are collected,
// without the simulator's, and dumped once it returns.
template <typename F> Sample measure(Child &c, F call)
{
    Sample s;
    if (!c.sysroot.empty()) {
        hlvdsim::log_clear(c.sysroot);
        hlvdsim::sim_cost_reset();
    }
    if (c.callgrind) {
        CALLGRIND_ZERO_STATS;
        collecting = true;
        CALLGRIND_TOGGLE_COLLECT;
        s.rc = call();
        CALLGRIND_TOGGLE_COLLECT;
        collecting = false;
        CALLGRIND_DUMP_STATS_AT("measured call");
    } else {
        hlvdbench_counting(1);
        uint64_t k0 = system_ns();
        uint64_t t0 = process_cpu_ns();
        s.rc = call();
        uint64_t t1 = process_cpu_ns();
        uint64_t k1 = system_ns();
        hlvdbench_counting(0);
        s.sim_ns = hlvdsim::sim_cost_cpu_ns();
        s.cpu_ns = t1 - t0;
        s.sys_ns = k1 - k0;
        hlvdbench_byte_counts b = hlvdbench_counts();
        s.read = b.read;
        s.copied = b.copied;
        s.cleared = b.cleared;
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        s.maxrss_kb = ru.ru_maxrss;
    }
    if (!c.sysroot.empty())
        s.fw = fw_commands(c.sysroot);
    return s;
}

void put(int fd, const Sample &s)
{
    const char *p = reinterpret_cast<const char *>(&s);
    size_t left = sizeof s;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            _exit(4);
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
}

// What a child does for one call; the arguments are paths of the host.
struct Job {
    std::string call;
    std::string sysroot;
    std::string library;
    std::string xml;
    std::string images; // directory of images
    std::string image;  // the image file
    std::string dump;
    uint32_t bus = kFirstBus;
    bool callgrind = false;
};

// The walk of `hlvdhost tree`: every property read through the client
// layer, every node's name, the actions' parents, the library's lock held
// around each management call as the host program does. Answers the first
// failure of a child list or name, else 0 (an unreadable property is an
// answer, as in the host program).
struct TreeWalk {
    Child &c;
    mal_lock_fn enter, leave;
    property_val_fn read;
    child_tags_fn children;
    node_name_fn name_of;
    parent_tag_fn parent_of;
    std::vector<std::vector<int32_t>> levels; // child tags per depth, kept between groups

    explicit TreeWalk(Child &child)
        : c(child), enter(c.sym<mal_lock_fn>("MAL_EnterCriticalSection")),
          leave(c.sym<mal_lock_fn>("MAL_LeaveCriticalSection")),
          read(c.sym<property_val_fn>("MAL_get_property_val")),
          children(c.sym<child_tags_fn>("VEXO_get_child_tags")), name_of(c.sym<node_name_fn>("VEXO_get_node_name")),
          parent_of(c.sym<parent_tag_fn>("VEXO_get_parent_tag"))
    {
    }

    int list(int32_t group, int kind, std::vector<int32_t> &tags, unsigned &count)
    {
        count = kChildRoom;
        enter();
        int32_t rc = children(group, tags.data(), &count, kind);
        leave();
        return rc != 0 || count > kChildRoom ? 1 : 0;
    }

    int name(int32_t tag, int kind)
    {
        char text[kNameSize];
        enter();
        int32_t rc = name_of(tag, text, kind);
        leave();
        return rc;
    }

    int walk(int32_t group, size_t depth)
    {
        if (levels.size() <= depth)
            levels.emplace_back(kChildRoom);
        std::vector<int32_t> &tags = levels[depth];
        unsigned count = 0;
        if (list(group, kProperty, tags, count) != 0)
            return 1;
        for (unsigned i = 0; i < count; ++i) {
            char value[kValueSize];
            read(group, tags[i], value, sizeof value);
            if (name(tags[i], kProperty) != 0)
                return 1;
        }
        if (list(group, kAction, tags, count) != 0)
            return 1;
        for (unsigned i = 0; i < count; ++i) {
            int32_t parent = -1;
            enter();
            int32_t rc = parent_of(tags[i], &parent);
            leave();
            if (rc == 0 && parent == group && name(tags[i], kAction) != 0)
                return 1;
        }
        if (list(group, kGroup, tags, count) != 0)
            return 1;
        // The deeper walks reuse the deeper levels only.
        std::vector<int32_t> groups(tags.begin(), tags.begin() + count);
        for (int32_t t : groups)
            if (name(t, kGroup) != 0 || walk(t, depth + 1) != 0)
                return 1;
        return 0;
    }
};

// The adapters' instance numbers, the library started.
bool adapter_instances(Child &c, std::vector<int> &out)
{
    out.assign(1024, 0);
    int count = static_cast<int>(out.size());
    if (c.sym<mal_instances_fn>("MAL_get_valid_instances")(0, "Arcwright", out.data(), &count) != 0)
        return false;
    out.resize(static_cast<size_t>(count));
    return true;
}

int child_main(const Job &job, int out)
{
    setenv("HLVD_SYSROOT", job.sysroot.c_str(), 1);
    setenv("HLVD_NO_SLEEP", "1", 1);
    Child c;
    c.sysroot = job.sysroot;
    c.callgrind = job.callgrind;
    if (job.call == "baseline") {
        // One read and CRC-32 of the image, counted as a call is.
        c.sysroot.clear();
        const size_t size = static_cast<size_t>(file_size(job.image));
        Sample s = measure(c, [&] { return read_and_crc(job.image, size) != 0 ? 0 : 1; });
        s.image_bytes = size;
        put(out, s);
        return 0;
    }
    c.lib = dlopen(job.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!c.lib) {
        std::fprintf(stderr, "hlvdbench: cannot load %s: %s\n", job.library.c_str(), dlerror());
        return 3;
    }
    const int bus = static_cast<int>(job.bus);
    if (job.call == "prepare") {
        // The discovery file the flash with file reads; not measured.
        Sample s;
        s.rc = c.sym<discovery_fn>("oem_do_discovery_with_files")(job.xml.c_str(), job.images.c_str());
        put(out, s);
    } else if (job.call == "discovery") {
        discovery_fn f = c.sym<discovery_fn>("oem_do_discovery_with_files");
        put(out, measure(c, [&] { return f(job.xml.c_str(), job.images.c_str()); }));
    } else if (job.call == "flash") {
        flash_fn f = c.sym<flash_fn>("oem_do_flash_with_file");
        Sample s = measure(c, [&] { return f(job.xml.c_str(), job.image.c_str()); });
        s.image_bytes = file_size(job.image);
        put(out, s);
    } else if (job.call == "flash-pci") {
        flash_pci_fn f = c.sym<flash_pci_fn>("oem_do_full_flash_PCI");
        Sample s = measure(c, [&] { return f(job.image.c_str(), 0, 0, bus, 0, 0); });
        s.image_bytes = file_size(job.image);
        put(out, s);
    } else if (job.call == "dump") {
        dump_pci_fn f = c.sym<dump_pci_fn>("oem_get_full_flash_dump_PCI");
        Sample s = measure(c, [&] { return f(job.dump.c_str(), 0, 0, bus, 0, 0); });
        s.image_bytes = file_size(job.dump);
        put(out, s);
    } else if (job.call == "info") {
        adapter_info_fn f = c.sym<adapter_info_fn>("oem_get_adapter_info");
        int count = 0;
        put(out, measure(c, [&] { return f(nullptr, &count, job.images.c_str()); }));
    } else if (job.call == "vexo") {
        // Two samples: VEXO_init, then VEXO_exit.
        vexo_fn init = c.sym<vexo_fn>("VEXO_init");
        vexo_fn fini = c.sym<vexo_fn>("VEXO_exit");
        put(out, measure(c, [&] { return init(); }));
        put(out, measure(c, [&] { return fini(); }));
    } else if (job.call == "tree" || job.call == "path-get" || job.call == "targets") {
        // The library started once beforehand and stopped afterwards (not
        // measured), as hlvdhost does around its management commands.
        char service[kValueSize], hierarchy[kValueSize];
        if (c.sym<mal_init_fn>("MAL_VEXO_Init")(service, hierarchy) != 0)
            return 5;
        std::vector<int> instances;
        if (!adapter_instances(c, instances))
            return 5;
        if (job.call == "tree") {
            // hlvdhost tree /.
            TreeWalk w(c);
            put(out, measure(c, [&] { return w.walk(0, 0); }));
        } else if (job.call == "path-get") {
            // One property of each adapter that the firmware answers, by its path.
            std::vector<std::string> paths;
            for (int i : instances)
                paths.push_back("/Arcwright" + std::to_string(i) + "/ArcwrightOnDieTemperature");
            path_get_fn get = c.sym<path_get_fn>("MAL_GetPropValFromPath");
            put(out, measure(c, [&] {
                int rc = paths.empty() ? -1 : 0;
                for (const std::string &p : paths) {
                    char value[kValueSize];
                    uint32_t size = sizeof value;
                    int32_t status = 0;
                    int r = get(p.c_str(), value, &size, &status);
                    if (r != 0 && rc == 0)
                        rc = r;
                }
                return rc;
            }));
        } else {
            // The iSCSI targets of every adapter's initiator: asked of the
            // firmware again, listed, and each target's name read.
            node_tag_fn tag_of = c.sym<node_tag_fn>("MAL_get_node_tag");
            std::vector<int32_t> initiators;
            for (int i : instances) {
                int32_t a = 0, phba = 0, lhba = 0;
                std::string name = "Arcwright" + std::to_string(i);
                if (tag_of(0, name.c_str(), &a, kGroup) != 0 || tag_of(a, "iSCSIPhysicalHBA0", &phba, kGroup) != 0 ||
                    tag_of(phba, "LogicalHBA0", &lhba, kGroup) != 0)
                    return 5;
                initiators.push_back(lhba);
            }
            refresh_targets_fn refresh = c.sym<refresh_targets_fn>("MAL_RefreshTargets");
            enumerate_fn targets = c.sym<enumerate_fn>("MAL_EnumerateTargets");
            property_val_fn read = c.sym<property_val_fn>("MAL_get_property_val");
            std::vector<uint32_t> tags(1024);
            put(out, measure(c, [&] {
                int listed = 0;
                for (int32_t lhba : initiators) {
                    int count = static_cast<int>(tags.size());
                    if (refresh(lhba) != 0 || targets(lhba, &count, tags.data()) != 0)
                        return 1;
                    for (int t = 0; t < count; ++t) {
                        int32_t target = static_cast<int32_t>(tags[static_cast<size_t>(t)]), name = 0;
                        char value[kValueSize];
                        if (tag_of(target, "TargetISCSIName", &name, kProperty) != 0 ||
                            read(target, name, value, sizeof value) != 0)
                            return 1;
                        ++listed;
                    }
                }
                return initiators.empty() || listed > 0 ? 0 : 1;
            }));
        }
        c.sym<mal_exit_fn>("MAL_VEXO_Exit")();
    } else {
        return 2;
    }
    return 0;
}

// The argument vector of a child run under callgrind: valgrind, its
// options, this program with the job.
std::vector<std::string> callgrind_argv(const Options &o, const Job &job, int fd, const std::string &out_file)
{
    return {"valgrind",
            "--tool=callgrind",
            "--quiet",
            "--collect-atstart=no",
            "--dump-instr=no",
            "--callgrind-out-file=" + out_file,
            o.self,
            "--child",
            job.call,
            job.sysroot,
            job.library,
            job.xml,
            job.images,
            job.image,
            job.dump,
            std::to_string(job.bus),
            std::to_string(fd)};
}

// The instructions of the n-th dump (1-based) of a callgrind run: its
// "totals:" line. False when the dump is not there.
bool dump_total(const std::string &file, uint64_t *total)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "totals:") == 0) {
            *total = std::strtoull(line.c_str() + 7, nullptr, 10);
            return true;
        }
    }
    return false;
}

// Forks a child for the job and collects its samples (with their
// instructions when the job runs under callgrind). False when the child
// failed or reported less than expected.
bool run_child(const Options &o, const Job &job, size_t expect, std::vector<Sample> &samples)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string out_file = o.workdir + "/callgrind.%p";
    std::vector<std::string> args;
    if (job.callgrind)
        args = callgrind_argv(o, job, fds[1], out_file);
    std::fflush(nullptr);
    // A child's peak memory starts from what this process holds.
    malloc_trim(0);
    pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (job.callgrind) {
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            std::fprintf(stderr, "hlvdbench: cannot run valgrind: %s\n", std::strerror(errno));
            _exit(6);
        }
        int rc = child_main(job, fds[1]);
        std::fflush(nullptr);
        _exit(rc); // the library's unload is not measured
    }
    ::close(fds[1]);
    samples.clear();
    Sample s;
    for (;;) {
        size_t got = 0;
        char *p = reinterpret_cast<char *>(&s);
        while (got < sizeof s) {
            ssize_t r = ::read(fds[0], p + got, sizeof s - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        if (got != sizeof s)
            break;
        samples.push_back(s);
    }
    ::close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (job.callgrind) {
        // One dump per sample, in order; then the one of the exit.
        std::string base = o.workdir + "/callgrind." + std::to_string(pid);
        for (size_t i = 0; i < samples.size(); ++i) {
            std::string dump = base + "." + std::to_string(i + 1);
            if (!dump_total(dump, &samples[i].ir))
                ok = false;
            if (!o.keep)
                ::remove(dump.c_str());
        }
        if (!o.keep)
            ::remove(base.c_str());
    }
    if (!ok) {
        std::fprintf(stderr, "hlvdbench: the child for %s on %s failed (status 0x%x)\n", job.call.c_str(),
                     job.sysroot.c_str(), status);
        return false;
    }
    return samples.size() == expect;
}

// Results a call may answer on these hosts. The adapter info builds the
// adapter table and then answers 7 by design.
bool expected(const std::string &call, int rc)
{
    if (call == "discovery" || call == "dump" || call == "VEXO_init" || call == "VEXO_exit" || call == "path-get" ||
        call == "tree" || call == "targets")
        return rc == 0;
    if (call == "flash" || call == "flash-pci")
        return rc == 0 || rc == 1;
    if (call == "info")
        return rc == 0 || rc == 7;
    return false;
}

// Leaves the upgrade of the first listed device and skips the others, so a
// flash with file upgrades one adapter.
bool keep_first_upgrade(const std::string &xml)
{
    std::string text = read_text(xml);
    const std::string upgrade = "<action value=\"upgrade\"/>";
    const std::string skip = "<action value=\"skip\"/>";
    size_t at = text.find(upgrade);
    if (at == std::string::npos)
        return false;
    at += upgrade.size();
    while ((at = text.find(upgrade, at)) != std::string::npos) {
        text.replace(at, upgrade.size(), skip);
        at += skip.size();
    }
    return write_text(xml, text);
}

// One run of a call on a fresh host; the samples it reported, or none.
bool run_once(const Options &o, const std::string &machine, const Job &job, size_t expect,
              std::vector<Sample> &samples)
{
    samples.clear();
    if (!make_host(job.sysroot, machine))
        return false;
    bool ok = true;
    if (job.call == "flash") {
        Job prep = job;
        prep.call = "prepare";
        prep.callgrind = false;
        ok = run_child(o, prep, 1, samples) && samples[0].rc == 0 && keep_first_upgrade(job.xml);
        if (!ok)
            std::fprintf(stderr, "hlvdbench: no discovery file to flash with on %s\n", job.sysroot.c_str());
    }
    if (ok)
        ok = run_child(o, job, expect, samples);
    return ok;
}

// The instructions of one read and CRC-32 of `file`, from a callgrind child.
uint64_t baseline_ir(const Options &o, const std::string &file)
{
    Job job;
    job.call = "baseline";
    job.image = file;
    job.callgrind = true;
    std::vector<Sample> samples;
    if (!run_child(o, job, 1, samples) || samples[0].rc != 0)
        return 0;
    return samples[0].ir;
}

// Measures one call on fresh hosts of `adapters` adapters, `o.repeat` times;
// each row keeps the run of least process CPU. With --callgrind one more
// run counts the instructions.
bool measure_call(const Options &o, const std::string &machine, int adapters, const std::string &call,
                  const std::string &images, const std::string &image, std::vector<Row> &rows)
{
    char name[64];
    std::snprintf(name, sizeof name, "/host-%02d-%s", adapters, call.c_str());
    Job job;
    job.call = call;
    job.sysroot = o.workdir + name;
    job.library = o.library;
    job.xml = job.sysroot + "/discovery.xml";
    job.images = images;
    job.image = image;
    job.dump = job.sysroot + "/dump.bin";
    const bool vexo = call == "vexo";
    const size_t n = vexo ? 2 : 1;
    std::vector<Row> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i].adapters = adapters;
        out[i].call = vexo ? (i == 0 ? "VEXO_init" : "VEXO_exit") : call;
        out[i].ok = true;
    }
    std::vector<Sample> samples;
    for (int run = 0; run < o.repeat; ++run) {
        bool ok = run_once(o, machine, job, n, samples);
        for (size_t i = 0; i < n; ++i) {
            Row &r = out[i];
            if (!ok || (adapters > 0 && !expected(r.call, samples[i].rc))) {
                if (ok)
                    std::fprintf(stderr, "hlvdbench: %s on %d adapters answered %d\n", r.call.c_str(), adapters,
                                 samples[i].rc);
                r.ok = false;
                if (ok)
                    r.s.rc = samples[i].rc;
                continue;
            }
            if (run == 0 || samples[i].cpu_ns < r.s.cpu_ns)
                r.s = samples[i];
        }
        if (ok && run == 0 && samples[0].image_bytes > 0)
            out[0].base_ns = baseline_ns(call == "dump" ? job.dump : image);
        if (ok && run == 0 && o.callgrind && samples[0].image_bytes > 0)
            out[0].base_ir = baseline_ir(o, call == "dump" ? job.dump : image);
        if (!o.keep || run + 1 < o.repeat || o.callgrind)
            remove_tree(job.sysroot);
    }
    if (o.callgrind) {
        Job cg = job;
        cg.callgrind = true;
        bool ok = run_once(o, machine, cg, n, samples);
        for (size_t i = 0; i < n; ++i) {
            Row &r = out[i];
            r.ir_ok = ok && (adapters == 0 || expected(r.call, samples[i].rc));
            if (ok && !r.ir_ok)
                std::fprintf(stderr, "hlvdbench: %s on %d adapters answered %d under callgrind\n", r.call.c_str(),
                             adapters, samples[i].rc);
            if (r.ir_ok) {
                r.ir = samples[i].ir;
                r.ir_fw = samples[i].fw;
            }
        }
        if (!o.keep)
            remove_tree(job.sysroot);
    }
    bool all = true;
    for (const Row &r : out) {
        all = all && r.ok && (!o.callgrind || r.ir_ok);
        rows.push_back(r);
    }
    return all;
}

// ---------------------------------------------------------------------------
// The table.

const char *kCallNames[][2] = {
    {"discovery", "oem_do_discovery_with_files"},
    {"flash", "oem_do_flash_with_file"},
    {"flash-pci", "oem_do_full_flash_PCI"},
    {"dump", "oem_get_full_flash_dump_PCI"},
    {"info", "oem_get_adapter_info"},
    {"VEXO_init", "VEXO_init"},
    {"VEXO_exit", "VEXO_exit"},
    {"tree", "hlvdhost tree /"},
    {"path-get", "MAL_GetPropValFromPath"},
    {"targets", "iSCSI targets"},
};

const char *long_name(const std::string &call)
{
    for (const auto &n : kCallNames)
        if (call == n[0])
            return n[1];
    return call.c_str();
}

double lib_ns(const Sample &s)
{
    return s.cpu_ns > s.sim_ns ? static_cast<double>(s.cpu_ns - s.sim_ns) : 0.0;
}

// Least-squares slope of log(y) over log(x); NAN with fewer than two points.
double slope(const std::vector<std::pair<double, double>> &pts)
{
    std::vector<std::pair<double, double>> l;
    for (const auto &p : pts)
        if (p.first > 0 && p.second > 0)
            l.push_back({std::log(p.first), std::log(p.second)});
    if (l.size() < 2)
        return NAN;
    double mx = 0, my = 0;
    for (const auto &p : l) {
        mx += p.first;
        my += p.second;
    }
    mx /= static_cast<double>(l.size());
    my /= static_cast<double>(l.size());
    double sxy = 0, sxx = 0;
    for (const auto &p : l) {
        sxy += (p.first - mx) * (p.second - my);
        sxx += (p.first - mx) * (p.first - mx);
    }
    return sxx > 0 ? sxy / sxx : NAN;
}

// The slope between the two largest hosts, and the steepest between
// neighbouring hosts.
double last_step(const std::vector<std::pair<double, double>> &pts)
{
    return pts.size() >= 2 ? slope({pts[pts.size() - 2], pts.back()}) : NAN;
}

double steepest_step(const std::vector<std::pair<double, double>> &pts)
{
    double e = NAN;
    for (size_t i = 1; i < pts.size(); ++i) {
        double s = slope({pts[i - 1], pts[i]});
        if (!std::isnan(s) && (std::isnan(e) || s > e))
            e = s;
    }
    return e;
}

std::string fmt(const char *f, double v)
{
    if (std::isnan(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

const char *verdict(double e)
{
    if (std::isnan(e))
        return "";
    if (e < 1.25)
        return "linear or better";
    if (e < 1.6)
        return "above linear";
    return "SUPERLINEAR";
}

void print_table(const std::vector<Row> &rows, const std::vector<int> &sizes, int repeat, bool callgrind)
{
    std::printf("\nhlvdbench: library cost per exported call (CPU of the process; library = process - simulator)\n");
    std::printf("host: N converged AW3 adapters x 8 functions + the default machine's 2 FC HBAs (N 0: the FC HBAs "
                "only); HLVD_NO_SLEEP=1;\n"
                "one child process per call on a fresh host, least CPU of %d run%s;\n"
                "sys %%: the share of the CPU spent in the kernel (lock and state files), which varies most between "
                "runs\n",
                repeat, repeat == 1 ? "" : "s");
    std::printf("tree: the walk of hlvdhost tree /; path-get: the temperature of every adapter by its path; iSCSI "
                "targets: every adapter's targets\nasked again, listed and named (these three with the library "
                "started beforehand)\n");
    std::printf("per image byte (flash: the UFI file; dump: the 16 MiB dump): bytes read, copied (memcpy/memmove), "
                "cleared (memset/calloc) by the library;\n"
                "base = one read + one zlib crc32 of the same bytes, least CPU in this run;\n"
                "exp = least-squares slope of log(library CPU - its CPU at N 0) over log(N), the cost at N 0 being "
                "what does not grow\n"
                "(raw: the call needs an adapter, so the fixed cost is not taken out); exp hi: the same between the "
                "two largest hosts\n");
    if (callgrind)
        std::printf("callgrind (one run): lib Minstr = the library's instructions in millions (simulator entry "
                    "points taken out, the C library's work\nfor the library kept in); kinstr/cmd per firmware "
                    "command; instr/base per image byte against one read + crc32 of the same bytes;\n"
                    "iexp: slope of log(library instructions) over log(N) (N >= 1), iexp hi between the two largest "
                    "hosts, iexp max the steepest step\n");
    // The least baseline of the run for each kind of image bytes, so that
    // every row is set against the same one.
    double base_image = 0, base_dump = 0;
    uint64_t bytes_image = 0, bytes_dump = 0, ir_image = 0, ir_dump = 0;
    for (const Row &r : rows) {
        bool dump = r.call == "dump";
        if (r.base_ir > 0)
            (dump ? ir_dump : ir_image) = r.base_ir;
        if (r.base_ns <= 0)
            continue;
        double &b = dump ? base_dump : base_image;
        if (b == 0 || r.base_ns < b)
            b = r.base_ns;
        (dump ? bytes_dump : bytes_image) = r.s.image_bytes;
    }
    if (bytes_image)
        std::printf("base of the image (%llu bytes): %.2f ms%s\n", static_cast<unsigned long long>(bytes_image),
                    base_image / 1e6,
                    ir_image ? fmt(", %.2f instructions a byte", static_cast<double>(ir_image) /
                                                                      static_cast<double>(bytes_image))
                                   .c_str()
                             : "");
    if (bytes_dump)
        std::printf("base of the dump (%llu bytes): %.2f ms%s\n", static_cast<unsigned long long>(bytes_dump),
                    base_dump / 1e6,
                    ir_dump ? fmt(", %.2f instructions a byte", static_cast<double>(ir_dump) /
                                                                    static_cast<double>(bytes_dump))
                                  .c_str()
                            : "");
    std::printf("\n");
    std::printf("%-28s %4s %3s %9s %5s %9s %7s %8s %5s %6s %6s %7s %8s %9s %8s %6s %6s %6s", "call", "N", "rc",
                "cpu ms", "sys %", "lib ms", "fw cmds", "lib us/c", "sim %", "read/B", "copy/B", "clear/B", "lib/base",
                "proc/base", "peak MiB", "exp", "exp hi", "exp fw");
    if (callgrind)
        std::printf(" %9s %10s %10s %6s %7s %8s", "lib Minstr", "kinstr/cmd", "instr/base", "iexp", "iexp hi",
                    "iexp max");
    std::printf("  %s\n", "");
    for (const auto &names : kCallNames) {
        const std::string call = names[0];
        std::vector<const Row *> group;
        for (int n : sizes)
            for (const Row &r : rows)
                if (r.call == call && r.adapters == n)
                    group.push_back(&r);
        // What does not grow: the library's CPU on the host without
        // converged adapters, where the call runs there.
        double fixed = 0;
        bool have_fixed = false;
        for (const Row *r : group)
            if (r->adapters == 0 && r->ok) {
                fixed = lib_ns(r->s);
                have_fixed = true;
            }
        std::vector<std::pair<double, double>> lib_pts, fw_pts, ir_pts;
        for (const Row *r : group) {
            if (r->adapters == 0)
                continue;
            if (r->ok) {
                lib_pts.push_back({static_cast<double>(r->adapters), lib_ns(r->s) - fixed});
                fw_pts.push_back({static_cast<double>(r->adapters), static_cast<double>(r->s.fw)});
            }
            if (r->ir_ok)
                ir_pts.push_back({static_cast<double>(r->adapters), static_cast<double>(r->ir)});
        }
        double e = slope(lib_pts), efw = slope(fw_pts), ehi = last_step(lib_pts);
        double ie = slope(ir_pts), iehi = last_step(ir_pts), iemax = steepest_step(ir_pts);
        if (group.empty())
            continue;
        for (size_t i = 0; i < group.size(); ++i) {
            const Row &r = *group[i];
            const bool last = i + 1 == group.size();
            if (!r.ok) {
                std::printf("%-28s %4d %3d  FAILED\n", long_name(call), r.adapters, r.s.rc);
                continue;
            }
            const Sample &s = r.s;
            double cpu = static_cast<double>(s.cpu_ns), lib = lib_ns(s);
            double img = static_cast<double>(s.image_bytes);
            bool per_byte = s.image_bytes > 0;
            const bool dump = r.call == "dump";
            double base = dump ? base_dump : base_image;
            std::string exp_text = last ? fmt("%.2f", e) : "";
            std::printf("%-28s %4d %3d %9.2f %5.1f %9.2f %7llu %8s %5.1f %6s %6s %7s %8s %9s %8.1f %6s %6s %6s",
                        long_name(call), r.adapters, s.rc, cpu / 1e6,
                        cpu > 0 ? 100.0 * static_cast<double>(s.sys_ns) / cpu : 0.0, lib / 1e6,
                        static_cast<unsigned long long>(s.fw),
                        s.fw ? fmt("%.1f", lib / 1e3 / static_cast<double>(s.fw)).c_str() : "-",
                        cpu > 0 ? 100.0 * static_cast<double>(s.sim_ns) / cpu : 0.0,
                        per_byte ? fmt("%.2f", static_cast<double>(s.read) / img).c_str() : "-",
                        per_byte ? fmt("%.2f", static_cast<double>(s.copied) / img).c_str() : "-",
                        per_byte ? fmt("%.2f", static_cast<double>(s.cleared) / img).c_str() : "-",
                        per_byte && base > 0 ? fmt("%.1f", lib / base).c_str() : "-",
                        per_byte && base > 0 ? fmt("%.1f", cpu / base).c_str() : "-",
                        static_cast<double>(s.maxrss_kb) / 1024.0, exp_text.c_str(),
                        last ? fmt("%.2f", ehi).c_str() : "", last ? fmt("%.2f", efw).c_str() : "");
            if (callgrind) {
                uint64_t base_ir = dump ? ir_dump : ir_image;
                const uint64_t base_bytes = dump ? bytes_dump : bytes_image;
                std::string per_cmd = "-", per_base = "-", total = "-";
                if (r.ir_ok) {
                    total = fmt("%.2f", static_cast<double>(r.ir) / 1e6);
                    if (r.ir_fw)
                        per_cmd = fmt("%.1f", static_cast<double>(r.ir) / 1e3 / static_cast<double>(r.ir_fw));
                    if (per_byte && base_ir > 0 && base_bytes > 0)
                        per_base = fmt("%.2f", (static_cast<double>(r.ir) / img) /
                                                   (static_cast<double>(base_ir) / static_cast<double>(base_bytes)));
                }
                std::printf(" %10s %10s %10s %6s %7s %8s", total.c_str(), per_cmd.c_str(), per_base.c_str(),
                            last ? fmt("%.2f", ie).c_str() : "", last ? fmt("%.2f", iehi).c_str() : "",
                            last ? fmt("%.2f", iemax).c_str() : "");
            }
            double worst = std::isnan(ehi) ? e : std::max(e, ehi);
            if (callgrind && !std::isnan(iemax))
                worst = std::isnan(worst) ? iemax : std::max(worst, iemax);
            std::printf("  %s%s\n", last ? verdict(worst) : "", last && !have_fixed && lib_pts.size() >= 2 ? " (raw)" : "");
        }
    }
    std::printf("\nexp near 1: the library's cost grows linearly with the adapters; near 2: quadratically. "
                "exp fw: the same slope for the commands sent.\n");
}

// ---------------------------------------------------------------------------

int usage()
{
    std::fprintf(stderr,
                 "usage: hlvdbench [--sizes 1,4,8,16,32,64] [--calls "
                 "discovery,flash,flash-pci,dump,info,vexo,tree,path-get,targets]\n"
                 "                 [--repeat 3] [--callgrind] [--library PATH] [--workdir DIR] [--keep]\n"
                 "Times the library's exported calls on simulated hosts of N converged adapters, each\n"
                 "call in a child process of its own on a fresh host, --repeat times; the run of least\n"
                 "CPU is shown. With more than one size the host without converged adapters (N 0) is\n"
                 "measured too, for the cost that does not grow. --callgrind runs each call once more\n"
                 "under callgrind (valgrind) and adds the library's instructions. --keep leaves the work\n"
                 "directory (hosts, images, callgrind dumps) in place.\n");
    return 2;
}

std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

bool parse_args(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--sizes" && has_value) {
            o.sizes.clear();
            for (const std::string &s : split(argv[++i])) {
                char *end = nullptr;
                long n = std::strtol(s.c_str(), &end, 10);
                if (!end || *end || n < 0 || n > 200)
                    return false;
                o.sizes.push_back(static_cast<int>(n));
            }
            if (o.sizes.empty())
                return false;
        } else if (a == "--calls" && has_value) {
            o.calls = split(argv[++i]);
            for (const std::string &c : o.calls)
                if (std::find(std::begin(kAllCalls), std::end(kAllCalls), c) == std::end(kAllCalls))
                    return false;
        } else if (a == "--library" && has_value) {
            o.library = argv[++i];
        } else if (a == "--workdir" && has_value) {
            o.workdir = argv[++i];
        } else if (a == "--repeat" && has_value) {
            char *end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 100)
                return false;
            o.repeat = static_cast<int>(n);
        } else if (a == "--keep") {
            o.keep = true;
        } else if (a == "--callgrind") {
            o.callgrind = true;
        } else {
            return false;
        }
    }
    return true;
}

// A child run under callgrind: hlvdbench --child CALL SYSROOT LIBRARY XML
// IMAGES IMAGE DUMP BUS FD.
int callgrind_child(int argc, char **argv)
{
    if (argc != 11)
        return 2;
    Job job;
    job.call = argv[2];
    job.sysroot = argv[3];
    job.library = argv[4];
    job.xml = argv[5];
    job.images = argv[6];
    job.image = argv[7];
    job.dump = argv[8];
    job.bus = static_cast<uint32_t>(std::strtoul(argv[9], nullptr, 10));
    job.callgrind = true;
    int fd = std::atoi(argv[10]);
    int rc = child_main(job, fd);
    std::fflush(nullptr);
    _exit(rc);
}

} // namespace

int main(int argc, char **argv)
{
    real_cost_enter = reinterpret_cast<cost_fn>(dlsym(RTLD_NEXT, "_ZN7hlvdsim14sim_cost_enterEv"));
    real_cost_leave = reinterpret_cast<cost_fn>(dlsym(RTLD_NEXT, "_ZN7hlvdsim14sim_cost_leaveEv"));
    if (!real_cost_enter || !real_cost_leave) {
        std::fprintf(stderr, "hlvdbench: the simulator's cost accounting is not found\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return callgrind_child(argc, argv);
    Options o;
    if (!parse_args(argc, argv, o))
        return usage();
    if (o.callgrind && !HLVDBENCH_CALLGRIND) {
        std::fprintf(stderr, "hlvdbench: built without valgrind/callgrind.h, --callgrind is not available\n");
        return 2;
    }
    o.self = exe_path();
    if (o.library.empty())
        o.library = exe_dir() + "/../lib/libhlvdflash.so";
    bool own_workdir = o.workdir.empty();
    if (own_workdir) {
        const char *base = std::getenv("TMPDIR");
        std::string templ = std::string(base && base[0] ? base : "/tmp") + "/hlvdbench.XXXXXX";
        if (!mkdtemp(&templ[0])) {
            std::fprintf(stderr, "hlvdbench: cannot make a work directory\n");
            return 1;
        }
        o.workdir = templ;
    } else if (mkdir(o.workdir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "hlvdbench: cannot make %s\n", o.workdir.c_str());
        return 1;
    }
    std::sort(o.sizes.begin(), o.sizes.end());
    o.sizes.erase(std::unique(o.sizes.begin(), o.sizes.end()), o.sizes.end());
    // A slope needs the cost that does not grow: the host without converged
    // adapters comes first.
    if (o.sizes.size() > 1 && o.sizes[0] != 0)
        o.sizes.insert(o.sizes.begin(), 0);

    // A newer AW3 image: discovery proposes it for every adapter.
    std::string images = o.workdir + "/images";
    std::string image = images + "/aw3-" + std::string(kNewerAw3) + ".ufi";
    std::string err;
    mkdir(images.c_str(), 0755);
    if (!hlvdsim::write_ufi(hlvdsim::default_ufi_spec(3, kNewerAw3), image, &err)) {
        std::fprintf(stderr, "hlvdbench: cannot write the image: %s\n", err.c_str());
        return 1;
    }

    std::vector<Row> rows;
    bool all_ok = true;
    for (int n : o.sizes) {
        std::string machine = o.workdir + "/machine-" + std::to_string(n) + ".json";
        if (!write_text(machine, machine_json(n))) {
            std::fprintf(stderr, "hlvdbench: cannot write %s\n", machine.c_str());
            return 1;
        }
        for (const std::string &call : o.calls) {
            if (n == 0 && !runs_without_adapters(call))
                continue;
            std::fprintf(stderr, "hlvdbench: %d adapters, %s\n", n, call.c_str());
            if (!measure_call(o, machine, n, call, images, image, rows))
                all_ok = false;
        }
    }
    print_table(rows, o.sizes, o.repeat, o.callgrind);
    if (!o.keep && own_workdir)
        remove_tree(o.workdir);
    return all_ok ? 0 : 1;
}
