/*
 * Checks a machine description document and refuses it at the first bad value, with a message that
 * names that value's path, such as "adapters[1].functions[0].bus: 300 is not a PCI bus number
 * (0-255)". check_machine walks the optional host and drivers sections, then every adapter and its
 * functions. It uses small field readers that accept numbers and texts as the machine reader takes
 * them. One MachineClaims value is carried through all functions in machine order, so a PCI
 * address, serial, MAC, WWPN or host name used twice anywhere in the machine is refused, including
 * names the reader would give by default. Each check stops at its first refusal, returns false and
 * sets *err when err is not null.
 */
#include "sim/machine_check.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>

#include "sim/iscsi/real_target.h"
#include "sim/machine.h"

namespace hlvdsim {

namespace {

// A value as the message shows it: short enough for one line.
std::string shown(const json &v)
{
    // An indent of -1 gives compact one-line text, and the replace handler lets a value holding
    // invalid UTF-8 still be shown instead of throwing. A 50-character dump is cut to its first 37
    // characters plus "...", 40 in all.
    std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
    return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

// Always returns false, so callers write `return refuse(...)` or `ok || refuse(...)`. An empty
// place (the document itself) gives the reason alone. With a null err only false comes back.
bool refuse(std::string *err, const std::string &place, const std::string &why)
{
    if (err)
        *err = place.empty() ? why : place + ": " + why;
    return false;
}

// An empty place yields the bare key, so top-level paths read "adapters" rather than ".adapters".
std::string at_key(const std::string &place, const char *key)
{
    return place.empty() ? std::string(key) : place + "." + key;
}

std::string at_index(const std::string &place, size_t i)
{
    return place + "[" + std::to_string(i) + "]";
}

// A whole number as the machine reader takes it: a JSON integer, or a text
// of decimal or 0x-prefixed hexadecimal digits. Too large a value comes back
// as LLONG_MAX, which no range takes.
bool whole_number(const json &v, long long *out)
{
    // An unsigned JSON value above LLONG_MAX is clamped rather than cast, so it cannot wrap to a
    // negative number that some range would take.
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        *out = u > static_cast<uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
        return true;
    }
    if (v.is_number_integer()) {
        *out = v.get<long long>();
        return true;
    }
    if (!v.is_string())
        return false;
    const std::string &s = v.get_ref<const std::string &>();
    // The first character must be a digit because strtoull would otherwise skip leading spaces and
    // accept a sign. "-1" would then wrap to a huge value, and " 5" would pass.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 lets the 0x prefix pick hexadecimal: "0x1F" reads as 31 and "31" as 31.
    unsigned long long u = std::strtoull(s.c_str(), &end, 0);
    // Any trailing character refuses the text, so "12abc" is not a number.
    if (*end != '\0')
        return false;
    *out = errno == ERANGE || u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
    return true;
}

// Bounds are inclusive. `what` follows "is not" in the message.
struct Range {
    long long low;
    long long high;
    const char *what; // "a PCI bus number (0-255)"
};

const Range kSegment = {0, 0xFFFF, "a PCI segment number (0-65535)"};
const Range kBus = {0, 0xFF, "a PCI bus number (0-255)"};
const Range kDevice = {0, 31, "a PCI device number (0-31)"};
// With ARI a device 0 numbers its functions up to 255.
const char kFunctionWhat[] = "a PCI function number (0-7, or 0-255 on device 0)";
// check_function picks this range or kAriFunction by the device number already read, so function 9
// passes only on device 0.
const Range kFunction = {0, 7, kFunctionWhat};
const Range kAriFunction = {0, 0xFF, kFunctionWhat};
const Range kId = {0, 0xFFFF, "a 16-bit PCI id (0-0xFFFF)"};
const Range kRevision = {0, 0xFF, "a PCI revision (0-0xFF)"};
const Range kPort = {0, 0xFF, "a port number (0-255)"};
const Range kLegacyDevice = {0, 0xFF, "a legacy device number (0-255)"};
const Range kCallbackId = {0, 0xFFFFFFFFll, "a callback id (0-0xFFFFFFFF)"};
// Unlike the other ranges, 0 is refused here.
const Range kTcpPort = {1, 0xFFFF, "a TCP port (1-65535)"};

// A number field: absent is fine unless `required`; `*out` keeps its value
// then.
bool number_field(const json &obj, const char *key, const std::string &place, bool required, const Range &r,
                  long long *out, std::string *err)
{
    std::string here = at_key(place, key);
    // When the key is absent, *out is left untouched so the caller's default stands: segment,
    // device and function 0, legacy_device -1.
    if (!obj.contains(key))
        return !required || refuse(err, here, "missing");
    const json &v = obj.at(key);
    long long n = 0;
    if (!whole_number(v, &n))
        return refuse(err, here, shown(v) + " is not a whole number");
    // "0x100" as a bus reads as 256, which is above 255. It is refused as "\"0x100\" is not a PCI
    // bus number (0-255)", the quotes coming from shown.
    if (n < r.low || n > r.high)
        return refuse(err, here, shown(v) + " is not " + r.what);
    *out = n;
    return true;
}

// A text as the reader takes it: a string or an array of byte values; an
// absent one is empty.
bool text_field(const json &obj, const char *key, const std::string &place, bool required, std::string *out,
                std::string *err)
{
    std::string here = at_key(place, key);
    // Cleared first so an absent text reads as empty. The ifname, vmhba and serial checks rely on
    // that to tell a given value from none.
    out->clear();
    if (!obj.contains(key))
        return !required || refuse(err, here, "missing");
    try {
        *out = value_bytes(obj.at(key));
    } catch (const std::exception &) {
        return refuse(err, here, shown(obj.at(key)) + " is not a text (a string or an array of byte values)");
    }
    // A required text given as "" or [] is refused as empty.
    if (required && out->empty())
        return refuse(err, here, "empty");
    return true;
}

bool string_field(const json &obj, const char *key, const std::string &place, std::string *err)
{
    // Only the type is checked; any string content passes.
    if (obj.contains(key) && !obj.at(key).is_string())
        return refuse(err, at_key(place, key), shown(obj.at(key)) + " is not a string");
    return true;
}

// One of a few known words (a null-ended list); `what` names them for the message.
bool word_field(const json &obj, const char *key, const std::string &place, bool required,
                const char *const *words, const char *what, std::string *out, std::string *err)
{
    std::string here = at_key(place, key);
    if (!obj.contains(key))
        return !required || refuse(err, here, "missing");
    const json &v = obj.at(key);
    if (!v.is_string())
        return refuse(err, here, shown(v) + " is not a string");
    // *out is set only on a match. An absent optional word keeps the caller's default, as driver
    // keeps "callback".
    for (const char *const *w = words; *w; ++w)
        if (v.get_ref<const std::string &>() == *w) {
            *out = *w;
            return true;
        }
    return refuse(err, here, shown(v) + " is not " + what);
}

bool object_value(const json &v, const std::string &place, std::string *err)
{
    return v.is_object() || refuse(err, place, shown(v) + " is not an object");
}

bool array_value(const json &v, const std::string &place, std::string *err)
{
    return v.is_array() || refuse(err, place, shown(v) + " is not an array");
}

// Groups of one or two hex digits between separators, as the simulator's
// MAC and WWPN readers take them.
bool hex_bytes(const std::string &s, size_t count, const char *separators, std::string *key)
{
    // Each group is one or two hex digits, and groups are split by any one character from
    // `separators`. The whole string must be used up. The key is the raw bytes, so
    // "0:0:c9:a2:0:10" and "00-00-C9-A2-00-10" claim the same MAC.
    std::string bytes;
    size_t i = 0;
    for (size_t n = 0; n < count; ++n) {
        if (n > 0) {
            if (i >= s.size() || !std::strchr(separators, s[i]))
                return false;
            ++i;
        }
        size_t start = i;
        while (i < s.size() && i - start < 2 && std::isxdigit(static_cast<unsigned char>(s[i])))
            ++i;
        if (i == start)
            return false;
        // A group of at most two hex digits is at most 0xFF, so it fits one byte.
        bytes += static_cast<char>(std::strtoul(s.substr(start, i - start).c_str(), nullptr, 16));
    }
    *key = bytes;
    return i == s.size();
}

// Where a value that must be unique was first seen.
struct Claim {
    std::string place;
    bool given; // written in the description, not a default the reader gives
};
// Keyed by the normalised value (raw bytes, PCI name, number). Claim keeps the first place that
// used it.
typedef std::map<std::string, Claim> Claims;

// Claims `key` for `place`; a second claim is refused at the place that
// wrote the value (two defaults never meet: they are numbered in order).
bool claim(Claims &seen, const std::string &key, const std::string &value, const std::string &place,
           const char *field, bool given, const char *what, std::string *err)
{
    // The first use of a key is recorded and accepted.
    auto it = seen.find(key);
    if (it == seen.end()) {
        seen[key] = Claim{place, given};
        return true;
    }
    const Claim &first = it->second;
    std::string here = field ? at_key(place, field) : place;
    // When this value was written, the refusal points here. When it is a default, it points at the
    // first place's field, which must have written it. For example, ifname "vmnic1" on the first
    // NIC and no ifname on the second blames the first NIC's ifname.
    if (given)
        return refuse(err, here,
                      value + " is also the " + what + " of " + first.place + (first.given ? "" : " (by default)"));
    return refuse(err, field ? at_key(first.place, field) : first.place,
                  value + " is also the " + what + " that " + place + " has by default");
}

// One set per check_machine call, shared by all adapters. The counters count every NIC, iSCSI and
// legacy iSCSI function, named or not, so a default number is the function's position among its
// kind.
struct MachineClaims {
    Claims pci, serial, mac, wwpn, ifname, vmhba, legacy;
    // Default names are numbered in machine order (assign_default_names).
    int nic = 0, iscsi = 0, legacy_count = 0;
};

// Lists end in nullptr, as word_field walks them.
const char *const kFamilies[] = {"converged", "fc", nullptr};
const char *const kConvergedGenerations[] = {"AW2", "AW3", "Trelmont", "Varrow", nullptr};
// An FC adapter may be the FC side of a converged one.
const char *const kFcGenerations[] = {"SLI3", "SLI4", "AW2", "AW3", "Trelmont", "Varrow", nullptr};
const char *const kConvergedKinds[] = {"nic", "iscsi", "fcoe", nullptr};
const char *const kFcKinds[] = {"fc", "fcoe", nullptr};
const char *const kDrivers[] = {"callback", "legacy", "none", nullptr};

// A target's or a SendTargets portal's "real" (sim/iscsi/real_target.h):
// where to reach it, and a simulator that can.
bool check_real(const json &r, const std::string &here, bool named, std::string *err)
{
    long long port = 0;
    // Port is required. Address and, for targets (`named`), name must be non-empty strings.
    // Portals need no name.
    if (!object_value(r, here, err) || !number_field(r, "port", here, true, kTcpPort, &port, err))
        return false;
    for (const char *key : {"address", "name"}) {
        if (!named && std::strcmp(key, "name") == 0)
            continue;
        if (!r.contains(key) || !r.at(key).is_string() || r.at(key).get_ref<const std::string &>().empty())
            return refuse(err, at_key(here, key), r.contains(key) ? shown(r.at(key)) + " is not a text" : "missing");
    }
    // A host name would be looked up at every login, without a bound.
    if (!real_address_valid(r.at("address").get<std::string>()))
        return refuse(err, at_key(here, "address"),
                      shown(r.at("address")) + " is not an IP address (e.g. 127.0.0.1 or ::1)");
    // Checked last, so a wrongly shaped entry is reported as such on any build.
    if (!real_target_built())
        return refuse(err, here, "this simulator was built without libiscsi, so it cannot reach a real target");
    return true;
}

// The targets and SendTargets portals of an iSCSI function that stand for
// real ones.
bool check_real_targets(const json &f, const std::string &place, std::string *err)
{
    // Only entries that are objects with a "real" key are checked here. An initiator, list or
    // entry of another shape is passed over. Paths read like
    // "adapters[0].functions[2].initiator.targets[1].real".
    if (!f.contains("initiator") || !f.at("initiator").is_object())
        return true;
    const json &init = f.at("initiator");
    const struct {
        const char *key;
        bool named;
    } lists[] = {{"targets", true}, {"sendtargets_portals", false}};
    for (const auto &list : lists) {
        if (!init.contains(list.key) || !init.at(list.key).is_array())
            continue;
        const json &entries = init.at(list.key);
        for (size_t i = 0; i < entries.size(); ++i) {
            const json &t = entries.at(i);
            if (t.is_object() && t.contains("real") &&
                !check_real(t.at("real"),
                            at_key(place, "initiator") + "." + list.key + "[" + std::to_string(i) + "].real",
                            list.named, err))
                return false;
        }
    }
    return true;
}

bool check_function(const json &f, const std::string &place, bool converged, MachineClaims &c, std::string *err)
{
    if (!object_value(f, place, err))
        return false;
    std::string kind, driver = "callback", text;
    long long segment = 0, bus = 0, device = 0, function = 0, n = 0;
    // Device is read before function because the function's range depends on it. Bus is the only
    // required number.
    if (!word_field(f, "kind", place, true, converged ? kConvergedKinds : kFcKinds,
                    converged ? "a function kind of a converged adapter (nic, iscsi, fcoe)"
                              : "a function kind of an FC adapter (fc, fcoe)",
                    &kind, err) ||
        !number_field(f, "segment", place, false, kSegment, &segment, err) ||
        !number_field(f, "bus", place, true, kBus, &bus, err) ||
        !number_field(f, "device", place, false, kDevice, &device, err) ||
        !number_field(f, "function", place, false, device == 0 ? kAriFunction : kFunction, &function, err))
        return false;
    // These only need to be in range, so n is scratch.
    for (const char *key : {"vendor", "device_id", "subvendor", "subdevice"})
        if (!number_field(f, key, place, false, kId, &n, err))
            return false;
    long long legacy_device = -1;
    if (!number_field(f, "revision", place, false, kRevision, &n, err) ||
        !number_field(f, "port", place, false, kPort, &n, err) ||
        !number_field(f, "legacy_device", place, false, kLegacyDevice, &legacy_device, err) ||
        !word_field(f, "driver", place, false, kDrivers, "a driver path (callback, legacy, none)", &driver, err))
        return false;

    char pci[32];
    // Segment 0, bus 4, device 0, function 2 gives "0000:04:00.2", the form pci_name uses. All
    // values are range-checked already, so the text fits the buffer.
    std::snprintf(pci, sizeof pci, "%04llx:%02llx:%02llx.%llx", segment, bus, device, function);
    // PCI addresses are claimed for functions of every family, FC included.
    if (!claim(c.pci, pci, pci, place, nullptr, true, "PCI address", err))
        return false;

    std::string key;
    if (!text_field(f, "mac", place, false, &text, err))
        return false;
    // text_field has already refused a non-text mac, so only its form and uniqueness are left.
    if (f.contains("mac")) {
        if (!hex_bytes(text, 6, ":-", &key))
            return refuse(err, at_key(place, "mac"),
                          shown(f.at("mac")) + " is not a MAC address (six hex bytes, e.g. 00:00:C9:A2:00:10)");
        if (!claim(c.mac, key, shown(f.at("mac")), place, "mac", true, "MAC address", err))
            return false;
    }
    if (!text_field(f, "wwpn", place, false, &text, err))
        return false;
    if (f.contains("wwpn")) {
        if (!hex_bytes(text, 8, ":", &key))
            return refuse(err, at_key(place, "wwpn"),
                          shown(f.at("wwpn")) + " is not a WWPN (eight hex bytes, e.g. 10:00:00:00:C9:E6:00:50)");
        if (!claim(c.wwpn, key, shown(f.at("wwpn")), place, "wwpn", true, "WWPN", err))
            return false;
    }

    // The names a host gives its NIC and iSCSI functions, given or numbered.
    std::string ifname, vmhba;
    // Both names are type-checked on every function, but they are claimed only on converged
    // adapters.
    if (!text_field(f, "ifname", place, false, &ifname, err) || !text_field(f, "vmhba", place, false, &vmhba, err))
        return false;
    if (!converged)
        return true;
    if (kind == "nic") {
        bool given = !ifname.empty();
        // Without ifname, NIC functions are numbered vmnic0, vmnic1, ... in machine order.
        std::string name = given ? ifname : "vmnic" + std::to_string(c.nic);
        ++c.nic;
        return claim(c.ifname, name, json(name).dump(), place, "ifname", given, "interface name", err);
    }
    if (kind == "iscsi") {
        if (!check_real_targets(f, place, err))
            return false;
        bool given = !vmhba.empty();
        // Defaults start at 32: the first iSCSI function without a vmhba is "vmhba32", the second
        // "vmhba33".
        std::string name = given ? vmhba : "vmhba" + std::to_string(32 + c.iscsi);
        ++c.iscsi;
        if (!claim(c.vmhba, name, json(name).dump(), place, "vmhba", given, "host adapter name", err))
            return false;
        if (driver == "legacy") {
            bool numbered = legacy_device >= 0;
            // A legacy iSCSI function without a number takes the count of legacy iSCSI functions
            // before it. Two unnumbered ones get 0 and 1, and a later one written as 1 is refused.
            long long number = numbered ? legacy_device : c.legacy_count;
            ++c.legacy_count;
            return claim(c.legacy, std::to_string(number), std::to_string(number), place, "legacy_device", numbered,
                         "legacy device number", err);
        }
    }
    return true;
}

bool check_adapter(const json &a, const std::string &place, MachineClaims &c, std::string *err)
{
    if (!object_value(a, place, err))
        return false;
    std::string text, family, generation;
    // Name must be a non-empty text. Family decides which generations and function kinds are
    // accepted.
    if (!text_field(a, "name", place, true, &text, err) ||
        !word_field(a, "family", place, true, kFamilies, "an adapter family (converged, fc)", &family, err))
        return false;
    bool converged = family == "converged";
    if (!word_field(a, "generation", place, true, converged ? kConvergedGenerations : kFcGenerations,
                    converged ? "a generation of a converged adapter (AW2, AW3, Trelmont, Varrow)"
                              : "a generation of an FC adapter (SLI3, SLI4, AW2, AW3, Trelmont, Varrow)",
                    &generation, err) ||
        !text_field(a, "serial", place, false, &text, err))
        return false;
    // Only a non-empty serial is claimed, so several adapters may lack one.
    if (!text.empty() && !claim(c.serial, text, shown(a.at("serial")), place, "serial", true, "serial", err))
        return false;
    if (a.contains("firmware")) {
        const json &fw = a.at("firmware");
        std::string here = at_key(place, "firmware");
        if (!object_value(fw, here, err))
            return false;
        // Firmware versions only have to be texts; they may be absent.
        for (const char *key : {"active", "flash", "boot"})
            if (!text_field(fw, key, here, false, &text, err))
                return false;
    }
    std::string here = at_key(place, "functions");
    // Functions are required but may be an empty array.
    if (!a.contains("functions"))
        return refuse(err, here, "missing");
    const json &list = a.at("functions");
    if (!array_value(list, here, err))
        return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (!check_function(list[i], at_index(here, i), converged, c, err))
            return false;
    return true;
}

// The host's own files and programs.
bool check_host(const json &h, std::string *err)
{
    if (!object_value(h, "host", err))
        return false;
    std::string text;
    // These may be byte arrays, while kernel_release and selinux must be JSON strings.
    for (const char *key : {"release", "banner", "issue"})
        if (!text_field(h, key, "host", false, &text, err))
            return false;
    if (!string_field(h, "kernel_release", "host", err) || !string_field(h, "selinux", "host", err))
        return false;
    if (h.contains("ethtool_flash") && !h.at("ethtool_flash").is_boolean())
        return refuse(err, "host.ethtool_flash", shown(h.at("ethtool_flash")) + " is not true or false");
    // Only the type of modules is checked, not its content.
    return !h.contains("modules") || object_value(h.at("modules"), "host.modules", err);
}

// The simulated drivers' settings, by driver name.
bool check_drivers(const json &d, std::string *err)
{
    if (!object_value(d, "drivers", err))
        return false;
    // Each key of drivers is a driver name and its value that driver's settings.
    for (auto it = d.begin(); it != d.end(); ++it) {
        std::string place = "drivers." + it.key();
        const json &drv = it.value();
        if (!object_value(drv, place, err) || !string_field(drv, "version", place, err))
            return false;
        if (drv.contains("registered") && !drv.at("registered").is_boolean())
            return refuse(err, place + ".registered", shown(drv.at("registered")) + " is not true or false");
        if (!drv.contains("missing_callbacks"))
            continue;
        std::string here = place + ".missing_callbacks";
        const json &ids = drv.at("missing_callbacks");
        if (!array_value(ids, here, err))
            return false;
        // Read as JSON numbers only.
        for (size_t i = 0; i < ids.size(); ++i) {
            long long n = -1;
            // is_number_integer comes first, so a text such as "0x10" is refused here although
            // whole_number would take it.
            if (!ids[i].is_number_integer() || !whole_number(ids[i], &n) || n < kCallbackId.low || n > kCallbackId.high)
                return refuse(err, at_index(here, i), shown(ids[i]) + " is not " + kCallbackId.what);
        }
    }
    return true;
}

} // namespace

bool check_machine(const json &doc, std::string *err)
{
    try {
        // Host and drivers are checked before adapters, so their errors are reported first.
        if (!object_value(doc, "", err))
            return false;
        if (doc.contains("host") && !check_host(doc.at("host"), err))
            return false;
        if (doc.contains("drivers") && !check_drivers(doc.at("drivers"), err))
            return false;
        if (!doc.contains("adapters"))
            return refuse(err, "adapters", "missing");
        const json &list = doc.at("adapters");
        if (!array_value(list, "adapters", err))
            return false;
        // A fresh set per call, so duplicates are sought within this document only.
        MachineClaims claims;
        for (size_t i = 0; i < list.size(); ++i)
            if (!check_adapter(list[i], at_index("adapters", i), claims, err))
                return false;
    } catch (const std::exception &e) {
        // Only memory can run out here; the caller gets an answer all the same.
        return refuse(err, "", std::string("cannot check the description: ") + e.what());
    }
    return true;
}

} // namespace hlvdsim
