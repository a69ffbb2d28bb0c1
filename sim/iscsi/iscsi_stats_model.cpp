/*
 * Answers three statistics commands from the initiator object. Instance and login statistics are
 * fixed-size records filled from "instance_stats" and "login_stats". Session attributes give one
 * entry per requested handle, from that session's "stats". A missing object resolves to a static
 * empty object, so every field falls back to its default: 0, empty text, or direction 2. Each
 * command first checks the request through refused with the size it needs. Session attributes
 * build their answer aside and install it only once every handle has been found.
 */
#include "sim/iscsi/iscsi_stats_model.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/iscsi/iscsi_model_util.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

// Fixed record sizes of the instance and login statistics, and the room of a node name.
const size_t kInstanceStats = 264, kLoginStats = 520, kNameSize = 224;
// Session-attribute request and answer: an 8-byte head (magic, then count), then 4-byte handles in
// the request and 1276-byte entries in the answer.
const size_t kAttrHead = 8, kAttrEntry = 1276;
const uint32_t kMagic = 0xA1B2C3D4;
const uint16_t kAddlSessionClosed = 18;

// Returns a static empty object when the function has no initiator, so callers need no null check.
const json &initiator(const FwContext &c)
{
    static const json kEmpty = json::object();
    const json *ini = initiator_of(c);
    return ini ? *ini : kEmpty;
}

const json &object_of(const json &parent, const char *key)
{
    static const json kEmpty = json::object();
    return parent.is_object() && parent.contains(key) && parent.at(key).is_object() ? parent.at(key) : kEmpty;
}

// The number is truncated to 32 bits.
uint32_t n32(const json &j, const char *key, long dflt = 0)
{
    return static_cast<uint32_t>(desc_number(j, key, dflt));
}

// At most room - 1 bytes are copied, so the zeroed buffer keeps a terminator; a 32-byte field
// holds 31 characters.
void put_text(std::vector<uint8_t> &b, size_t at, size_t room, const json &j, const char *key)
{
    if (!j.is_object() || !j.contains(key) || !j.at(key).is_string())
        return;
    const std::string s = j.at(key).get<std::string>();
    for (size_t i = 0; i < s.size() && i + 1 < room; ++i)
        b[at + i] = static_cast<uint8_t>(s[i]);
}

// An IP_ADDRESS_FORMAT; no text leaves type 0.
void put_ip(std::vector<uint8_t> &b, size_t at, const json &j, const char *key)
{
    if (!j.is_object() || !j.contains(key) || !j.at(key).is_string())
        return;
    const std::string ip = j.at(key).get<std::string>();
    put16(b, at, 24);
    bool v6 = ip.find(':') != std::string::npos;
    b[at + 3] = v6 ? 16 : 1;
    inet_pton(v6 ? AF_INET6 : AF_INET, ip.c_str(), &b[at + 4]);
}

// Returns the first session whose handle matches. A session without "handle" takes -1, which
// becomes 0xFFFFFFFF after the cast.
const json *session_of(const json &ini, uint32_t handle)
{
    if (!ini.contains("sessions") || !ini.at("sessions").is_array())
        return nullptr;
    for (const json &s : ini.at("sessions"))
        if (s.is_object() && static_cast<uint32_t>(desc_number(s, "handle", -1)) == handle)
            return &s;
    return nullptr;
}

} // namespace

void cmd_instance_stats(FwContext &c)
{
    if (refused(c, kInstanceStats))
        return;
    const json &s = object_of(initiator(c), "instance_stats");
    std::vector<uint8_t> &b = c.answer;
    // Zeroed first, so any key the object lacks reads as 0 or empty.
    b.assign(kInstanceStats, 0);
    put32(b, 0, n32(s, "portal_count"));
    put32(b, 4, n32(s, "node_count"));
    put32(b, 8, n32(s, "session_count"));
    put32(b, 12, n32(s, "failure_count"));
    put32(b, 16, n32(s, "last_failure_type"));
    put_text(b, 20, kNameSize, s, "last_rmt_node_name");
    put32(b, 244, n32(s, "digest_errors"));
    put32(b, 248, n32(s, "cxn_timeout_errors"));
    put32(b, 252, n32(s, "format_errors"));
}

void cmd_login_stats(FwContext &c)
{
    if (refused(c, kLoginStats))
        return;
    const json &s = object_of(initiator(c), "login_stats");
    std::vector<uint8_t> &b = c.answer;
    b.assign(kLoginStats, 0);
    put_text(b, 0, kNameSize, s, "node_name");
    put32(b, 224, n32(s, "failures"));
    put32(b, 228, n32(s, "last_failure_time"));
    put32(b, 232, n32(s, "last_failure_type"));
    put_text(b, 236, kNameSize, s, "last_tgt_name");
    put32(b, 460, n32(s, "last_tgt_type"));
    put_ip(b, 464, s, "last_tgt_addr");
    // Eight consecutive 32-bit counters from 488 take 32 bytes and end exactly at 520, the record
    // size.
    const char *const counters[] = {"accept_rsps",        "other_fail_rsps", "redirect_rsps",  "auth_fail_rsps",
                                    "authenticate_fails", "negotiate_fails", "logout_normals", "logout_others"};
    for (size_t i = 0; i < 8; ++i)
        put32(b, 488 + 4 * i, n32(s, counters[i]));
}

void cmd_session_attributes(FwContext &c)
{
    if (refused(c, kAttrHead))
        return;
    uint32_t count = get32(c.req + 4);
    // The count must fit both as handles and as answer entries within the request length. The
    // entry bound is the tighter one, for example a 2560-byte request allows (2560 - 8) / 1276 =
    // 2, so the answer never outgrows the request.
    if (get32(c.req) != kMagic || count > (c.req_len - kAttrHead) / 4 ||
        count > (c.req_len - kAttrHead) / kAttrEntry) {
        c.status = FW_STATUS_FAILED;
        c.additional = FW_ADDL_INVALID_REQUEST;
        c.answer.clear();
        return;
    }
    const json &ini = initiator(c);
    // Built aside, so a failure on a later handle leaves no partial answer.
    std::vector<uint8_t> b(kAttrHead + kAttrEntry * count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t handle = get32(c.req + kAttrHead + 4 * i);
        const json *s = session_of(ini, handle);
        // One unknown handle fails the whole command.
        if (!s) {
            c.status = FW_STATUS_FAILED;
            c.additional = kAddlSessionClosed;
            c.answer.clear();
            return;
        }
        const json &st = object_of(*s, "stats");
        size_t at = kAttrHead + kAttrEntry * i;
        put32(b, at, handle);
        put32(b, at + 4, n32(st, "direction", 2));
        put_text(b, at + 8, 32, st, "initiator_alias");
        put_text(b, at + 40, 32, st, "target_alias");
        put32(b, at + 72, n32(st, "cmd_pdus"));
        put32(b, at + 76, n32(st, "rsp_pdus"));
        put64(b, at + 80, desc_u64(st, "tx_octets", 0));
        put64(b, at + 88, desc_u64(st, "rx_octets", 0));
        put32(b, at + 96, n32(st, "digest_errors"));
        put32(b, at + 100, n32(st, "cxn_timeout_errors"));
        put32(b, at + 104, n32(st, "format_errors"));
        put32(b, at + 112, handle); // the session record starts with its handle
    }
    // Only the count goes into the head; offset 0 stays zero, and the magic is not echoed.
    put32(b, 4, count);
    c.answer = b;
}

} // namespace hlvdsim
