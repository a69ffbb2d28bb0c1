/*
 * Keeps a simulated host's machine description on disk under a sysroot and turns it into typed
 * Machine, Adapter and Function views. create_host reads and checks a description, builds the
 * sysroot's directories and host files, and saves the state as machine.json plus one file per
 * adapter under adapters/; on failure it removes only what it made. load_layout assembles the
 * whole machine, indexes converged functions, and caches the result per sysroot until
 * machine.json's text changes, while load_adapter and save_adapter read and write a single
 * adapter's file against that layout. A process-wide cache, guarded by one mutex, holds each state
 * file's last text and parsed document so unchanged files are not parsed again. Files are replaced
 * through an exclusive temporary file and a rename, and the save functions write machine.json last
 * with a fresh random stamp, which other processes see as a layout change.
 */
#include "sim/machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <set>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "sim/host_tools.h"
#include "sim/machine_check.h"

#ifndef HLVD_SOURCE_DIR
#error "HLVD_SOURCE_DIR must name the source tree"
#endif

namespace hlvdsim {

namespace {

// The directories a host of the product expects to find.
const char *const kHostDirs[] = {
    "/tmp",
    "/etc/config/TAQ/vexo",
    "/etc/vmware",
    "/var/log/TAQ/vexo",
    "/dev",
    "/scratch",
};

// Reads a whole file as raw bytes; a directory path is rejected with its own message before any
// stream is opened.
bool read_text(const std::string &path, std::string &out, std::string *err)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (err)
            *err = path + " is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (err)
            *err = "cannot open " + path;
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Reads an unsigned field, or dflt when the key is absent. Strings go through strtoul with base 0,
// so "0x1077" gives 4215, "017" is octal 15, and text with no digits gives 0. Any other type
// throws, and parse_machine turns that into an error.
uint32_t number(const json &v, const char *key, uint32_t dflt)
{
    if (!v.contains(key))
        return dflt;
    const json &x = v.at(key);
    if (x.is_number_unsigned() || x.is_number_integer())
        return x.get<uint32_t>();
    if (x.is_string())
        return static_cast<uint32_t>(std::strtoul(x.get<std::string>().c_str(), nullptr, 0));
    throw std::runtime_error(std::string("field ") + key + " is not a number");
}

// An absent key gives an empty string; a present one goes through value_bytes, so a byte array is
// accepted as well as a string, and any other type throws.
std::string text(const json &v, const char *key)
{
    return v.contains(key) ? value_bytes(v.at(key)) : std::string();
}

// getrandom does not block here; when it fails or returns fewer than 8 bytes, a value mixed from
// the monotonic clock is used instead.
uint64_t random64()
{
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Guessable, but the exclusive create still refuses a planted file.
        r = static_cast<uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(ts.tv_sec);
    }
    return r;
}

// A name for a temporary file that another process cannot guess.
std::string temp_name(const std::string &path)
{
    // The suffix is the process id and 16 hex digits of randomness, so two processes or two calls
    // in one process pick different names.
    uint64_t r = random64();
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%016llx", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(r));
    return path + suffix;
}

// Interface names, host adapter names and legacy device numbers that the
// description leaves out, numbered in machine order.
void assign_default_names(Machine &m)
{
    // The counters run over all converged adapters in order, and a function that already has a
    // name still advances its counter, so NIC functions named "", "eth9", "" get vmnic0, keep
    // eth9, then vmnic2. iSCSI host adapters start at vmhba32, and a negative legacy_device counts
    // as unset; only iSCSI functions with the legacy driver advance that counter.
    int nic = 0, iscsi = 0, legacy = 0;
    for (Adapter &a : m.adapters) {
        if (a.family != "converged")
            continue;
        for (Function &f : a.functions) {
            if (f.kind == "nic") {
                if (f.ifname.empty())
                    f.ifname = "vmnic" + std::to_string(nic);
                ++nic;
            } else if (f.kind == "iscsi") {
                if (f.vmhba.empty())
                    f.vmhba = "vmhba" + std::to_string(32 + iscsi);
                ++iscsi;
                if (f.driver == "legacy") {
                    if (f.legacy_device < 0)
                        f.legacy_device = legacy;
                    ++legacy;
                }
            }
        }
    }
}

// Host files the product reads: identity and the interface names of NIC
// functions, as an ESXi host keeps them.
bool write_host_files(const std::string &sysroot, const Machine &m, std::string *err)
{
    // The host section is optional; each of its keys that is present is written to its file with a
    // trailing newline, and absent keys leave their files alone.
    if (m.doc.contains("host")) {
        const json &h = m.doc.at("host");
        const struct {
            const char *key;
            const char *path;
        } files[] = {
            {"release", "/etc/vmware-release"},
            {"banner", "/etc/banner"},
            {"issue", "/etc/issue.net"},
        };
        for (const auto &f : files) {
            if (h.contains(f.key) && !write_file_atomic(sysroot + f.path, text(h, f.key) + "\n", err))
                return false;
        }
    }
    // esx.conf is rebuilt whole on each call, from converged NIC and iSCSI functions only.
    std::string conf;
    for (const Adapter &a : m.adapters) {
        if (a.family != "converged")
            continue;
        for (const Function &f : a.functions) {
            // NIC functions by their uplink, iSCSI functions by their host adapter.
            if (f.kind != "nic" && f.kind != "iscsi")
                continue;
            char key[64];
            // The bus and device are decimal here, unlike pci_name: segment 0, bus 3, device 0,
            // function 1 gives /device/0000:003:00.1/vmkname = "vmhba33" for an iSCSI function
            // named vmhba33.
            std::snprintf(key, sizeof key, "/device/%04x:%03u:%02u.%u/vmkname", f.segment, f.bus, f.device,
                          f.function);
            conf += std::string(key) + " = \"" + (f.kind == "nic" ? f.ifname : f.vmhba) + "\"\n";
        }
    }
    return write_file_atomic(sysroot + "/etc/vmware/esx.conf", conf, err);
}

} // namespace

// Every part is hex: segment 0, bus 0x3b, device 0, function 1 gives "0000:3b:00.1". load_layout
// keys its by_pci index with this text.
std::string pci_name(const Function &f)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04x:%02x:%02x.%x", f.segment, f.bus, f.device, f.function);
    return buf;
}

// why must not be null. The pre-scan bounds nesting before the library parser recurses; a bracket
// inside a string does not count, and a closer at depth 0 is left for the parser to reject.
bool parse_json_text(const std::string &text, json &doc, std::string *why)
{
    // Arrays and objects open and close outside strings; the parser finds
    // every other fault itself.
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (in_string) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (ch == '\\')
                ++i;
            else if (ch == '"')
                in_string = false;
        } else if (ch == '"') {
            in_string = true;
        } else if (ch == '[' || ch == '{') {
            // The first opener that goes past kMaxJsonDepth levels fails the whole text, whether
            // or not the rest is valid.
            if (++depth > kMaxJsonDepth) {
                *why = "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
                return false;
            }
        } else if ((ch == ']' || ch == '}') && depth > 0) {
            --depth;
        }
    }
    // With exceptions turned off, the parser returns a discarded value on bad input instead of
    // throwing.
    doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        *why = "is not valid JSON";
        return false;
    }
    return true;
}

std::string state_dir(const std::string &sysroot)
{
    return sysroot + "/.hlvdsim";
}

// Empty both when HLVD_SYSROOT is unset and when it is set to an empty string.
std::string current_sysroot()
{
    const char *root = std::getenv("HLVD_SYSROOT");
    return root ? std::string(root) : std::string();
}

std::string default_machine_path()
{
    return std::string(HLVD_SOURCE_DIR) + "/sim/machines/default.json";
}

// Creates each component in turn with mode 0755 and accepts one that already exists (EEXIST).
// Empty components from "//" are skipped, and a relative path stays relative: "a/b" makes "a" then
// "a/b", while "/x/y" makes "/x" then "/x/y".
bool make_dirs(const std::string &path)
{
    std::string partial;
    std::stringstream ss(path);
    std::string item;
    bool absolute = !path.empty() && path[0] == '/';
    while (std::getline(ss, item, '/')) {
        if (item.empty())
            continue;
        partial += (partial.empty() && !absolute) ? item : "/" + item;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The lead-byte ranges exclude C0, C1 and F5 to FF, so two-byte overlong forms and values beyond
// U+13FFFF never reach the later checks.
bool valid_utf8(const std::string &s)
{
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t more;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Fails when fewer than `more` continuation bytes remain: "\xE2\x82" at the end leaves n -
        // i = 2 with more = 2.
        if (n - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            unsigned char x = static_cast<unsigned char>(s[i + k]);
            if ((x & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (x & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// Valid UTF-8 stays a JSON string, and anything else becomes an array of byte values, so
// "\xff\x41" is stored as [255, 65]. Either form is read back by value_bytes, and serialise's dump
// can write it.
json bytes_value(const std::string &bytes)
{
    if (valid_utf8(bytes))
        return json(bytes);
    json a = json::array();
    for (char ch : bytes)
        a.push_back(static_cast<unsigned>(static_cast<unsigned char>(ch)));
    return a;
}

// Each array element must be an unsigned number no greater than 255, so -1, 1.0 and 256 all throw.
// Non-negative integers read by the parser count as unsigned.
std::string value_bytes(const json &v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (!v.is_array())
        throw std::runtime_error("a text is neither a string nor an array of bytes");
    std::string out;
    for (const json &b : v) {
        if (!b.is_number_unsigned() || b.get<uint64_t>() > 0xFF)
            throw std::runtime_error("a text's byte is not a number from 0 to 255");
        out += static_cast<char>(b.get<unsigned>());
    }
    return out;
}

// pwrite is retried on EINTR and advanced past short writes; an error or a zero-byte write returns
// false, so the loop cannot spin.
bool write_all_at(int fd, uint64_t at, const uint8_t *from, size_t len)
{
    while (len > 0) {
        ssize_t n = pwrite(fd, from, len, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        at += static_cast<uint64_t>(n);
        len -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary file sits beside path (a suffix is appended), so the rename stays within one
// directory and file system.
bool write_file_atomic(const std::string &path, const std::string &data, std::string *err)
{
    // Exclusive and not through a link: a file planted under the name is
    // never written.
    std::string tmp;
    int fd = -1;
    // Up to 16 names are tried, and only EEXIST leads to another try; any other open error stops
    // at once and is reported with the last name tried.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = temp_name(path);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (err)
            *err = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // On a write failure the temporary file is closed and removed, and path is left as it was.
        if (n <= 0) {
            if (err)
                *err = "cannot write " + tmp + ": " + std::strerror(errno);
            close(fd);
            unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The rename alone keeps the state whole when a process dies half way,
    // which is the crash the simulated host models; it need not outlive the
    // development machine, so no fsync on every firmware command.
    if (close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        if (err)
            *err = "cannot replace " + path + ": " + std::strerror(errno);
        // After a failed close or rename, path still holds its old contents and the temporary file
        // is removed.
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

namespace {

// Keys of machine.json that are the simulator's own, not the description's.
const char kAdapterCount[] = "state_adapters";
// read_base strips both of these keys, so the cached base compares equal whatever stamp the file
// carried.
const char kStamp[] = "state_stamp";

// What an adapter's commands change; the rest of its document is its
// description, part of the machine's layout.
bool command_state_key(const std::string &key)
{
    // same_description ignores these four keys, so save_adapter writes only the adapter's file
    // when just they change, and machine.json gets no new stamp.
    return key == "fw_state" || key == "firmware" || key == "flash_options" || key == "fc_state";
}

// Compares two adapter documents while ignoring the command-state keys on both sides; non-objects
// compare directly. {"name":"A","fw_state":1} matches {"name":"A","fw_state":2,"firmware":{}}, but
// adding "serial" to one of them does not match.
bool same_description(const json &a, const json &b)
{
    if (!a.is_object() || !b.is_object())
        return a == b;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!command_state_key(it.key()) && (!b.contains(it.key()) || b.at(it.key()) != it.value()))
            return false;
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!command_state_key(it.key()) && !a.contains(it.key()))
            return false;
    return true;
}

std::string machine_path(const std::string &sysroot)
{
    return state_dir(sysroot) + "/machine.json";
}

std::string adapters_dir(const std::string &sysroot)
{
    return state_dir(sysroot) + "/adapters";
}

// Sysroot "/r" and index 2 give "/r/.hlvdsim/adapters/2.json".
std::string adapter_path(const std::string &sysroot, size_t index)
{
    return adapters_dir(sysroot) + "/" + std::to_string(index) + ".json";
}

bool read_file(const std::string &path, std::string &out, std::string *err)
{
    // Reads with raw read calls and retries on EINTR; out is cleared first.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err)
            *err = "cannot open " + path;
        return false;
    }
    out.clear();
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (err)
                *err = "cannot read " + path;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Two-space indentation and a final newline. dump throws on strings that are not UTF-8, so every
// caller wraps this call.
std::string serialise(const json &doc)
{
    return doc.dump(2) + "\n";
}

// The last text read from or written to each state file in this process and
// its parsed document, so that an unchanged file is not parsed again. The
// text is compared in full: another process's write always shows.
struct ParsedFile {
    // The cached doc is reused only while the file's text equals this byte for byte.
    std::string body;
    json doc;
    bool typed = false; // an adapter's file whose typed view is below
    // Meaningful only while typed is true.
    Adapter adapter;
};

// One entry per sysroot, reused while machine.json's text equals body. load_adapter takes base
// from here, and save_adapter takes base and count to decide whether machine.json must be
// rewritten.
struct LayoutEntry {
    std::string body; // machine.json as read
    json base;        // its document without the simulator's own keys
    size_t count = 0; // adapter files
    // Shared and const, so a caller keeps a consistent layout even after the entry is replaced.
    std::shared_ptr<const Machine> layout;
};

// One mutex guards both maps; entries are replaced but never removed.
struct Caches {
    std::mutex lock;
    std::map<std::string, ParsedFile> files;
    std::map<std::string, LayoutEntry> layouts; // by sysroot
};

Caches &caches()
{
    // A function-local static, built once and safely even when first reached from several threads,
    // and kept for the life of the process.
    static Caches c;
    return c;
}

// Sets typed to false, so read_adapter parses the typed view again even when the text matches,
// while read_doc reuses the document.
void remember(const std::string &path, const std::string &body, const json &doc)
{
    Caches &c = caches();
    std::lock_guard<std::mutex> hold(c.lock);
    ParsedFile &f = c.files[path];
    f.body = body;
    f.doc = doc;
    f.typed = false;
}

// Declared here because read_adapter, defined next, calls it.
bool parse_adapter(const json &a, Adapter &ad);

// An adapter's file: its document and typed view, parsed only when the file
// changed.
bool read_adapter(const std::string &path, json &doc, Adapter &ad, std::string *err)
{
    std::string body;
    if (!read_file(path, body, err))
        return false;
    Caches &c = caches();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        auto it = c.files.find(path);
        // Only an entry with a typed view satisfies this call; one stored by read_doc or remember
        // holds the document alone.
        if (it != c.files.end() && it->second.body == body && it->second.typed) {
            doc = it->second.doc;
            ad = it->second.adapter;
            return true;
        }
    }
    // Parsing runs outside the lock; two threads may parse the same text, and the later store
    // writes the same contents.
    json parsed;
    std::string why;
    if (!parse_json_text(body, parsed, &why)) {
        if (err)
            *err = path + " " + why;
        return false;
    }
    try {
        // Errors from parse_adapter arrive as exceptions from number or text, not as a false
        // return.
        parse_adapter(parsed, ad);
    } catch (const std::exception &e) {
        if (err)
            *err = std::string("bad machine description: ") + e.what();
        return false;
    }
    std::lock_guard<std::mutex> hold(c.lock);
    ParsedFile &f = c.files[path];
    f.body = body;
    f.doc = parsed;
    f.typed = true;
    f.adapter = ad;
    doc = std::move(parsed);
    return true;
}

// body_out receives the text that was read, which load_layout keeps as its cache key.
bool read_doc(const std::string &path, json &doc, std::string *body_out, std::string *err)
{
    std::string body;
    if (!read_file(path, body, err))
        return false;
    {
        Caches &c = caches();
        std::lock_guard<std::mutex> hold(c.lock);
        auto it = c.files.find(path);
        if (it != c.files.end() && it->second.body == body) {
            doc = it->second.doc;
            if (body_out)
                *body_out = std::move(body);
            return true;
        }
    }
    json parsed;
    std::string why;
    if (!parse_json_text(body, parsed, &why)) {
        if (err)
            *err = path + " " + why;
        return false;
    }
    remember(path, body, parsed);
    doc = std::move(parsed);
    if (body_out)
        *body_out = std::move(body);
    return true;
}

// machine.json: the machine's own keys and the number of adapter files.
bool read_base(const std::string &sysroot, json &base, size_t &count, bool &has_adapters, std::string *body,
               std::string *err)
{
    if (!read_doc(machine_path(sysroot), base, body, err))
        return false;
    if (!base.is_object()) {
        if (err)
            *err = "machine state is not valid JSON";
        return false;
    }
    // A missing state_adapters means the description had no "adapters" key at all, which differs
    // from zero adapters. A count that is not an unsigned number reads as 0.
    has_adapters = base.contains(kAdapterCount);
    count = has_adapters && base.at(kAdapterCount).is_number_unsigned() ? base.at(kAdapterCount).get<size_t>() : 0;
    // With both keys erased, {"host":{...},"state_adapters":3,"state_stamp":"..."} becomes base
    // {"host":{...}} with count 3.
    base.erase(kAdapterCount);
    base.erase(kStamp);
    return true;
}

bool assemble(const std::string &sysroot, Machine &m, std::string *body, json *base_out, size_t *count_out,
              std::string *err)
{
    json doc;
    size_t count = 0;
    bool has_adapters = false;
    if (!read_base(sysroot, doc, count, has_adapters, body, err))
        return false;
    if (base_out)
        *base_out = doc;
    if (count_out)
        *count_out = count;
    // Reads 0.json through count-1.json in order; any missing or bad file fails the whole load,
    // and files past count are ignored.
    if (has_adapters) {
        json adapters = json::array();
        for (size_t i = 0; i < count; ++i) {
            json a;
            if (!read_doc(adapter_path(sysroot, i), a, nullptr, err))
                return false;
            adapters.push_back(std::move(a));
        }
        doc["adapters"] = std::move(adapters);
    }
    // parse_machine sees the rebuilt whole document, so default names are numbered across every
    // adapter.
    return parse_machine(doc, m, err);
}

bool write_base(const std::string &sysroot, json base, size_t count, bool has_adapters, std::string *err)
{
    // The count is written only when the description had "adapters", so read_base can tell that
    // case apart from an empty list.
    if (has_adapters)
        base[kAdapterCount] = count;
    char stamp[20];
    // A fresh stamp changes machine.json's text even when nothing else changed, so every process's
    // layout cache misses once. 16 hex digits plus the terminator fit in 20 bytes.
    std::snprintf(stamp, sizeof stamp, "%016llx", static_cast<unsigned long long>(random64()));
    base[kStamp] = stamp;
    std::string body;
    try {
        body = serialise(base);
    } catch (const std::exception &e) {
        if (err)
            *err = std::string("machine state cannot be written: ") + e.what();
        return false;
    }
    return write_file_atomic(machine_path(sysroot), body, err);
}

bool parse_adapter(const json &a, Adapter &ad)
{
    // Resetting first means no field survives from an earlier use of ad.
    ad = Adapter();
    ad.name = text(a, "name");
    ad.family = text(a, "family");
    ad.generation = text(a, "generation");
    ad.serial = text(a, "serial");
    if (a.contains("firmware")) {
        const json &fw = a.at("firmware");
        ad.active_version = text(fw, "active");
        ad.flash_version = text(fw, "flash");
        ad.boot_version = text(fw, "boot");
    }
    if (a.contains("functions")) {
        for (const json &f : a.at("functions")) {
            Function fn;
            fn.segment = number(f, "segment", 0);
            fn.bus = number(f, "bus", 0);
            fn.device = number(f, "device", 0);
            fn.function = number(f, "function", 0);
            fn.kind = text(f, "kind");
            // The casts keep the low bits, so a vendor of 0x11077 becomes 0x1077.
            fn.vendor = static_cast<uint16_t>(number(f, "vendor", 0));
            fn.device_id = static_cast<uint16_t>(number(f, "device_id", 0));
            fn.subvendor = static_cast<uint16_t>(number(f, "subvendor", 0));
            fn.subdevice = static_cast<uint16_t>(number(f, "subdevice", 0));
            fn.revision = static_cast<uint8_t>(number(f, "revision", 0));
            fn.port = static_cast<int>(number(f, "port", 0));
            fn.mac = text(f, "mac");
            fn.wwpn = text(f, "wwpn");
            // The "callback" default applies only when the key is absent; an empty string stays
            // empty.
            fn.driver = f.contains("driver") ? text(f, "driver") : std::string("callback");
            fn.ifname = text(f, "ifname");
            fn.vmhba = text(f, "vmhba");
            if (f.contains("legacy_device"))
                fn.legacy_device = static_cast<int>(number(f, "legacy_device", 0));
            ad.functions.push_back(fn);
        }
    }
    return true;
}

// The sysroot's directories and files, host files and first state.
bool build_host(const std::string &sysroot, const Machine &m, std::string *err)
{
    // The state directory comes first because StateLock opens its lock file inside it.
    if (!make_dirs(state_dir(sysroot))) {
        if (err)
            *err = "cannot create " + state_dir(sysroot);
        return false;
    }
    for (const char *d : kHostDirs) {
        if (!make_dirs(sysroot + d)) {
            if (err)
                *err = "cannot create " + sysroot + d;
            return false;
        }
    }
    if (!write_host_files(sysroot, m, err) || !write_linux_host_files(sysroot, m, err))
        return false;
    // The first state is saved under the lock, just as the other saves are.
    StateLock lock(sysroot);
    return save_machine(sysroot, m, err);
}

// The first directory of `path` that does not exist (make_dirs makes it and
// those below); empty when every one does.
std::string first_missing_dir(const std::string &path)
{
    // Uses lstat, so "/a/b/c" with "/a" present and "/a/b" absent gives "/a/b". Only ENOENT counts
    // as missing; other lstat errors pass over that component.
    std::string partial;
    std::stringstream ss(path);
    std::string item;
    bool absolute = !path.empty() && path[0] == '/';
    struct stat st;
    while (std::getline(ss, item, '/')) {
        if (item.empty())
            continue;
        partial += (partial.empty() && !absolute) ? item : "/" + item;
        if (lstat(partial.c_str(), &st) != 0 && errno == ENOENT)
            return partial;
    }
    return std::string();
}

// The names of a directory, "." and ".." left out.
std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> out;
    // A directory that cannot be opened gives an empty list; the names come back as full paths.
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.push_back(dir + "/" + e->d_name);
    closedir(d);
    return out;
}

// Every path below `dir`, links not followed and on its file system only.
void list_tree(const std::string &dir, dev_t dev, std::set<std::string> &out)
{
    for (const std::string &p : entries(dir)) {
        out.insert(p);
        struct stat st;
        // The st_dev check stops descent at mount points; links are recorded as themselves and
        // never followed, because lstat is used.
        if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev)
            list_tree(p, dev, out);
    }
}

// Removes what is below `dir` and not in `keep`, links not followed and on
// its file system only; a kept directory stays with what it kept.
void remove_new(const std::string &dir, dev_t dev, const std::set<std::string> &keep)
{
    for (const std::string &p : entries(dir)) {
        bool kept = keep.count(p) != 0;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            continue;
        // Contents go first, so a new directory is empty by the time rmdir runs; on another file
        // system it is not entered, and rmdir fails if it is not empty.
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == dev)
                remove_new(p, dev, keep);
            if (!kept)
                rmdir(p.c_str());
        } else if (!kept) {
            unlink(p.c_str());
        }
    }
}

} // namespace

bool parse_machine(const json &doc, Machine &m, std::string *err)
{
    try {
        // m.doc is replaced before any parsing; a document without "adapters" gives an empty
        // adapter list and no default names.
        m.doc = doc;
        m.adapters.clear();
        if (!doc.contains("adapters"))
            return true;
        for (const json &a : doc.at("adapters")) {
            Adapter ad;
            parse_adapter(a, ad);
            m.adapters.push_back(ad);
        }
        // Runs only after every adapter is parsed, because the name counters span the whole
        // machine.
        assign_default_names(m);
    } catch (const std::exception &e) {
        if (err)
            *err = std::string("bad machine description: ") + e.what();
        return false;
    }
    return true;
}

bool create_host(const std::string &sysroot, const std::string &machine_path, std::string *err)
{
    std::string body;
    if (!read_text(machine_path, body, err))
        return false;
    json doc;
    std::string why;
    if (!parse_json_text(body, doc, &why)) {
        if (err)
            *err = machine_path + " " + why;
        return false;
    }
    // check_machine sees the document before anything on disk is touched.
    if (!check_machine(doc, &why)) {
        if (err)
            *err = machine_path + ": " + why;
        return false;
    }
    Machine m;
    if (!parse_machine(doc, m, err))
        return false;

    // What is there before, so that a failure takes away only what this
    // call made: the whole sysroot when it made it, else what is new in it.
    std::string made;
    std::set<std::string> before;
    struct stat st;
    // A stat error other than ENOENT stops the call before anything is created.
    bool existed = stat(sysroot.c_str(), &st) == 0;
    if (existed) {
        if (!S_ISDIR(st.st_mode)) {
            if (err)
                *err = sysroot + " is not a directory";
            return false;
        }
        list_tree(sysroot, st.st_dev, before);
    } else if (errno == ENOENT) {
        // For sysroot "/tmp/r/host" with "/tmp/r" absent, made is "/tmp/r", and a failure removes
        // that whole directory.
        made = first_missing_dir(sysroot);
    } else {
        if (err)
            *err = "cannot reach " + sysroot + ": " + std::strerror(errno);
        return false;
    }
    if (build_host(sysroot, m, err))
        return true;
    if (existed) {
        // Only paths absent from the snapshot are removed; files that existed before stay, even
        // those that build_host rewrote.
        remove_new(sysroot, st.st_dev, before);
    } else if (!made.empty() && stat(made.c_str(), &st) == 0) {
        remove_new(made, st.st_dev, std::set<std::string>());
        rmdir(made.c_str());
    }
    return false;
}

bool load_machine(const std::string &sysroot, Machine &m, std::string *err)
{
    // Reads the whole machine each time, without the layout cache or its function index.
    return assemble(sysroot, m, nullptr, nullptr, nullptr, err);
}

bool save_machine(const std::string &sysroot, const Machine &m, std::string *err)
{
    // Everything is serialised first: text that cannot be written leaves
    // the old state whole.
    bool has_adapters = m.doc.contains("adapters");
    std::vector<std::string> bodies;
    json base = m.doc;
    try {
        if (has_adapters) {
            for (const json &a : m.doc.at("adapters"))
                bodies.push_back(serialise(a));
            base.erase("adapters");
        }
        // Serialised here only to test that it can be; write_base serialises base again after
        // adding its keys.
        serialise(base);
    } catch (const std::exception &e) {
        if (err)
            *err = std::string("machine state cannot be written: ") + e.what();
        return false;
    }
    if (has_adapters && !make_dirs(adapters_dir(sysroot))) {
        if (err)
            *err = "cannot create " + adapters_dir(sysroot);
        return false;
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        std::string path = adapter_path(sysroot, i), old;
        // An unchanged file is skipped, so its text and its cache entry stay as they were.
        if (read_file(path, old, nullptr) && old == bodies[i])
            continue;
        if (!write_file_atomic(path, bodies[i], err))
            return false;
        remember(path, bodies[i], m.doc.at("adapters").at(i));
    }
    // Removes files past the new count: going from 5 adapters to 3 unlinks 3.json and 4.json, then
    // stops at the first missing file, 5.json.
    for (size_t i = bodies.size(); unlink(adapter_path(sysroot, i).c_str()) == 0; ++i) {
    }
    // Last: the new stamp tells every process that the layout changed.
    return write_base(sysroot, base, bodies.size(), has_adapters, err);
}

std::shared_ptr<const Machine> load_layout(const std::string &sysroot, std::string *err)
{
    std::string body;
    if (!read_file(machine_path(sysroot), body, err))
        return nullptr;
    Caches &c = caches();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        auto it = c.layouts.find(sysroot);
        // A hit is decided by machine.json alone; adapter files are not read again, because every
        // description change rewrites machine.json with a new stamp.
        if (it != c.layouts.end() && it->second.body == body)
            return it->second.layout;
    }
    std::shared_ptr<Machine> m = std::make_shared<Machine>();
    LayoutEntry e;
    if (!assemble(sysroot, *m, &e.body, &e.base, &e.count, err))
        return nullptr;
    std::shared_ptr<FunctionIndex> index = std::make_shared<FunctionIndex>();
    // Only converged adapters are indexed. Keys such as "0000:3b:00.1" and "iscsi/legacy" map to
    // lists of (adapter, function) positions, and functions that share a key are appended in
    // order.
    for (size_t a = 0; a < m->adapters.size(); ++a) {
        if (m->adapters[a].family != "converged")
            continue;
        for (size_t f = 0; f < m->adapters[a].functions.size(); ++f) {
            const Function &fn = m->adapters[a].functions[f];
            index->by_pci[pci_name(fn)].push_back({a, f});
            index->by_kind[fn.kind + "/" + fn.driver].push_back({a, f});
        }
    }
    m->index = index;
    e.layout = m;
    std::lock_guard<std::mutex> hold(c.lock);
    // The entry is stored even if another thread stored one meanwhile; the later store wins.
    c.layouts[sysroot] = e;
    return m;
}

bool load_adapter(const std::string &sysroot, size_t index, Machine &m, std::string *err)
{
    std::shared_ptr<const Machine> layout = load_layout(sysroot, err);
    if (!layout)
        return false;
    if (index >= layout->adapters.size()) {
        if (err)
            *err = "no adapter " + std::to_string(index);
        return false;
    }
    json base;
    {
        Caches &c = caches();
        std::lock_guard<std::mutex> hold(c.lock);
        // load_layout has just filled or matched this entry.
        base = c.layouts[sysroot].base;
    }
    json adoc;
    Adapter ad;
    if (!read_adapter(adapter_path(sysroot, index), adoc, ad, err))
        return false;
    // Default names count across the machine; the layout has them.
    const Adapter &known = layout->adapters[index];
    // Names are copied by position, up to the shorter of the two function lists; assigning
    // defaults to a single adapter would count from 0 instead.
    for (size_t f = 0; f < ad.functions.size() && f < known.functions.size(); ++f) {
        ad.functions[f].ifname = known.functions[f].ifname;
        ad.functions[f].vmhba = known.functions[f].vmhba;
        ad.functions[f].legacy_device = known.functions[f].legacy_device;
    }
    // The result holds the machine's own keys and a one-element "adapters", so index 0 in m stands
    // for index on disk. save_adapter expects this shape.
    m.doc = std::move(base);
    m.doc["adapters"] = json::array();
    m.doc["adapters"].push_back(std::move(adoc));
    m.adapters.assign(1, ad);
    return true;
}

bool save_adapter(const std::string &sysroot, size_t index, const Machine &m, std::string *err)
{
    std::string body;
    // Expects m in the shape load_adapter gives, with the adapter at position 0.
    const json &adoc = m.doc.at("adapters").at(0);
    try {
        body = serialise(adoc);
    } catch (const std::exception &e) {
        // Bytes that are no UTF-8 belong in bytes_value; the old state stays.
        if (err)
            *err = std::string("machine state cannot be written: ") + e.what();
        return false;
    }
    std::string path = adapter_path(sysroot, index);
    // The adapter file is written before the layout is checked, so its new state is on disk even
    // when rewriting machine.json fails later.
    if (!write_file_atomic(path, body, err))
        return false;
    remember(path, body, adoc);
    std::shared_ptr<const Machine> layout = load_layout(sysroot, err);
    if (!layout)
        return false;
    json base;
    size_t count = 0;
    {
        Caches &c = caches();
        std::lock_guard<std::mutex> hold(c.lock);
        base = c.layouts[sysroot].base;
        count = c.layouts[sysroot].count;
    }
    json own = m.doc;
    own.erase("adapters");
    // When the machine's own keys and the adapter's description are unchanged, only the adapter
    // file is written and other processes keep their layouts. An index past the layout's adapters
    // always rewrites machine.json.
    if (index < layout->adapters.size() && own == base &&
        same_description(adoc, layout->doc.at("adapters").at(index)))
        return true;
    // The description changed: other processes must read the layout again.
    return write_base(sysroot, own, count, true, err);
}

// Blocks until it holds an exclusive flock on state_dir/lock, creating the file when it is
// missing. If open or flock fails, fd_ is -1, the object holds no lock, and its destructor does
// nothing.
StateLock::StateLock(const std::string &sysroot) : fd_(-1)
{
    std::string path = state_dir(sysroot) + "/lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

// Unlocks and closes the file; closing it alone, or the process ending, would also release the
// flock.
StateLock::~StateLock()
{
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
}

} // namespace hlvdsim
