/*
 * Gives the iSCSI models their footing in the machine document. state and tcpip reach the current
 * function's "initiator" and "tcpip" objects through object_of_function, which replaces a missing
 * or non-object key so callers can write into it at once, while initiator_of only reads and never
 * creates anything. short_request and refused are the guards a command runs first; when they
 * return true the command has already been ended and must return. The other helpers convert
 * between request or answer bytes and document text: NUL-bounded fields, CHAP secrets, address
 * records, and address comparison for finding targets and SendTargets portals.
 */
#include "sim/iscsi/iscsi_model_util.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "sim/converged/converged_adapter.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

json &object_of_function(FwContext &c, const char *key)
{
    // Non-const operator[] creates any missing step of this path instead of throwing, unlike
    // initiator_of, which uses at() and leaves the document untouched.
    json &f = c.m.doc["adapters"][c.adapter]["functions"][c.function];
    if (!f.contains(key) || !f[key].is_object())
        f[key] = json::object();
    return f[key];
}

} // namespace

json &state(FwContext &c)
{
    return object_of_function(c, "initiator");
}

const json *initiator_of(const FwContext &c)
{
    // at() throws at the first missing step, so a function without the path reads as null rather
    // than being made.
    try {
        const json &f = c.m.doc.at("adapters").at(c.adapter).at("functions").at(c.function);
        if (f.contains("initiator") && f.at("initiator").is_object())
            return &f.at("initiator");
    } catch (const std::exception &) {
    }
    return nullptr;
}

json &tcpip(FwContext &c)
{
    return object_of_function(c, "tcpip");
}

json &array_in(json &parent, const char *key)
{
    if (!parent.contains(key) || !parent[key].is_array())
        parent[key] = json::array();
    return parent[key];
}

void fail(FwContext &c)
{
    refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
}

bool short_request(FwContext &c, size_t len)
{
    if (c.req_len >= len)
        return false;
    fail(c);
    return true;
}

bool refused(FwContext &c, size_t need)
{
    // A function of any other kind is refused as not supported with additional 0 before the length
    // is looked at.
    if (c.m.adapters[c.adapter].functions[c.function].kind != "iscsi") {
        refuse(c, FW_STATUS_NOT_SUPPORTED, 0);
        return true;
    }
    return short_request(c, need);
}

std::string text(const json &j, const char *key, const char *dflt)
{
    if (!j.is_object() || !j.contains(key) || !j.at(key).is_string())
        return dflt;
    return j.at(key).get<std::string>();
}

std::string field(const uint8_t *p, size_t room)
{
    size_t n = 0;
    // Stops at the first NUL or at room, whichever comes first; with room 4 over "abcd" and no
    // NUL, all four bytes are kept.
    while (n < room && p[n])
        ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

void put_text(std::vector<uint8_t> &b, size_t at, const std::string &s, size_t room)
{
    // The i + 1 < room bound writes at most room - 1 bytes, e.g. room 4 with "abcdef" writes
    // "abc"; the last byte is not written, so it stays zero only if the caller's buffer already
    // was.
    for (size_t i = 0; i < s.size() && i + 1 < room; ++i)
        b[at + i] = static_cast<uint8_t>(s[i]);
}

std::string secret_bytes(const std::string &s)
{
    // Text that does not start with 0x or 0X is returned unchanged.
    if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return s;
    auto digit = [](char d) {
        return d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
    };
    std::string out;
    // Decoding stops at the first pair containing a non-hex digit or at a lone trailing digit,
    // e.g. "0x12345" yields bytes 0x12 0x34 and drops the 5, and "0xzz" yields an empty secret.
    for (size_t i = 2; i + 1 < s.size() && digit(s[i]) >= 0 && digit(s[i + 1]) >= 0; i += 2)
        out.push_back(static_cast<char>(digit(s[i]) << 4 | digit(s[i + 1])));
    return out;
}

json *session_target(json &init, const json &session)
{
    if (!session.is_object() || !session.contains("target") || !session["target"].is_string() ||
        !init.contains("targets") || !init["targets"].is_array())
        return nullptr;
    const std::string name = session["target"].get<std::string>();
    for (json &t : init["targets"])
        if (t.is_object() && t.contains("name") && t["name"].is_string() &&
            strcasecmp(t["name"].get<std::string>().c_str(), name.c_str()) == 0)
            return &t;
    return nullptr;
}

void put_ip(std::vector<uint8_t> &b, size_t at, const std::string &ip)
{
    // An empty address writes nothing and leaves the record as the caller left it.
    if (ip.empty())
        return;
    // The record's length word is 24; byte 3 is the type, 16 when the text holds a colon and 1
    // otherwise, and the address bytes start at offset 4.
    put16(b, at, 24);
    bool v6 = ip.find(':') != std::string::npos;
    b[at + 3] = v6 ? 16 : 1;
    inet_pton(v6 ? AF_INET6 : AF_INET, ip.c_str(), &b[at + 4]);
}

bool same_ip(const std::string &a, const std::string &b)
{
    // Both buffers are 16 zeroed bytes, so two IPv4 addresses compare through their first four
    // bytes and the rest are equal zeros.
    uint8_t x[16] = {0}, y[16] = {0};
    int fa = a.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    int fb = b.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    // Different families never match, so an IPv4 address and an IPv6 spelling of it compare
    // unequal, and a text that fails to parse makes the result false.
    if (fa != fb || inet_pton(fa, a.c_str(), x) != 1 || inet_pton(fb, b.c_str(), y) != 1)
        return false;
    return std::memcmp(x, y, sizeof x) == 0;
}

json *sendtargets_portal(json &init, const std::string &ip, long port)
{
    if (!init.is_object() || !init.contains("sendtargets_portals") || !init["sendtargets_portals"].is_array())
        return nullptr;
    for (json &p : init["sendtargets_portals"])
        if (p.is_object() && same_ip(text(p, "ip"), ip) && desc_number(p, "port", 3260) == port)
            return &p;
    return nullptr;
}

} // namespace hlvdsim
