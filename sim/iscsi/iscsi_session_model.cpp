/*
 * Answers two firmware commands from the "sessions" array of the function's initiator state: one
 * session's fixed-size record, and the list of every session handle. cmd_get_a_session finds the
 * session by the little-endian handle in the first four request bytes. It then lets
 * real_session_look bring the session in line with its real target, and lays out the record, with
 * put_conn_options filling the connection's login options. The record is built at full size and
 * then cut to the request length. The handle list reports its full length so the transport can
 * flag a short request.
 */
#include "sim/iscsi/iscsi_session_model.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/iscsi/iscsi_model_util.h"
#include "sim/iscsi/real_session.h"
#include "sim/wire.h"

namespace hlvdsim {

namespace {

// Full record size; the record is built at this size even for a shorter request, so that every
// fixed offset below stays in bounds.
const uint32_t kRecordSize = 1164;
const size_t kConnList = 492;
const size_t kNameSize = 224;

// A non-object, such as the empty json() given for a missing "connection" or "options", yields the
// default for every key.
long num(const json &j, const char *key, long dflt)
{
    return j.is_object() ? desc_number(j, key, dflt) : dflt;
}

// The connection's negotiated MGMT_CONN_LOGIN_OPTIONS: digests and CHAP.
void put_conn_options(std::vector<uint8_t> &b, size_t at, const json &o)
{
    // With no options object, the options block stays zeroed.
    if (!o.is_object())
        return;
    b[at + 1] = static_cast<uint8_t>(num(o, "header_digest", 0));
    b[at + 2] = static_cast<uint8_t>(num(o, "data_digest", 0));
    b[at + 20] = static_cast<uint8_t>(num(o, "auth", 0));
    put32(b, at + 24, static_cast<uint32_t>(num(o, "chap_flags", 0)));
    // Each CHAP text is copied into its field without a terminator, and its length is written
    // separately at len_at.
    const struct {
        const char *key;
        size_t field, room, len_at;
    } chap[] = {{"initiator_chap_name", 28, 256, 572}, {"initiator_secret", 284, 16, 574},
                {"target_chap_name", 300, 256, 576}, {"target_secret", 556, 16, 578}};
    for (const auto &f : chap) {
        std::string v = text(o, f.key);
        // For example, a 20-character secret copies 16 bytes and reports length 16, unless
        // "<key>_length" gives another number.
        size_t n = std::min(v.size(), f.room);
        std::memcpy(&b[at + f.field], v.data(), n);
        put16(b, at + f.len_at, static_cast<uint16_t>(num(o, (std::string(f.key) + "_length").c_str(), long(n))));
    }
}

} // namespace

void cmd_get_a_session(FwContext &c)
{
    if (c.req_len < 4)
        return fail(c);
    // The handle is read little-endian from the first four request bytes.
    uint32_t handle = static_cast<uint32_t>(c.req[0] | c.req[1] << 8 | c.req[2] << 16 | c.req[3] << 24);
    json *ini = initiator_of(c) ? &state(c) : nullptr;
    json *found = nullptr;
    // The loop does not stop at the first hit, so when handles repeat, the last matching session
    // is answered.
    if (ini && ini->contains("sessions") && ini->at("sessions").is_array())
        for (json &s : ini->at("sessions"))
            if (num(s, "handle", -1) == static_cast<long>(handle))
                found = &s;
    if (!found)
        return fail(c);
    // The session of a real target is as its login at the target stands.
    real_session_look(c, *ini, *found);
    // Read only after the look, so a real login that no longer stands shows here with status
    // 0x100.
    const json &s = *found;
    c.answer.assign(std::max(c.req_len, kRecordSize), 0);
    put32(c.answer, 0, handle);
    put32(c.answer, 4, static_cast<uint32_t>(num(s, "status", 0)));
    std::string isid = text(s, "isid");
    // Two hex digits per byte, at most six bytes, stopping early on a short text; "00023d000005"
    // gives 00 02 3d 00 00 05.
    for (size_t i = 0; i < 6 && 2 * i + 1 < isid.size(); ++i)
        c.answer[8 + i] = static_cast<uint8_t>(std::stoul(isid.substr(2 * i, 2), nullptr, 16));
    put16(c.answer, 14, static_cast<uint16_t>(num(s, "tsih", 0)));
    put32(c.answer, 16, static_cast<uint32_t>(num(s, "flags", 0)));
    const json conn = s.contains("connection") ? s.at("connection") : json();
    // The count defaults to 1 when a connection object exists and to 0 otherwise.
    put16(c.answer, 20, static_cast<uint16_t>(num(s, "conn_count", conn.is_object() ? 1 : 0)));
    put_text(c.answer, 24, text(s, "target"), kNameSize);
    put_text(c.answer, 248, text(s, "initiator"), kNameSize);
    if (conn.is_object()) {
        size_t at = kConnList;
        put32(c.answer, at + 0, static_cast<uint32_t>(num(conn, "handle", 0)));
        put32(c.answer, at + 4, static_cast<uint32_t>(num(conn, "status", 0)));
        put16(c.answer, at + 8, static_cast<uint16_t>(num(conn, "src_port", 0)));
        put16(c.answer, at + 10, static_cast<uint16_t>(num(conn, "dest_port", 0)));
        put16(c.answer, at + 12, static_cast<uint16_t>(num(conn, "redirected_port", 0)));
        put16(c.answer, at + 14, static_cast<uint16_t>(num(conn, "cid", 0)));
        put_ip(c.answer, at + 20, text(conn, "src_ip"));
        put_ip(c.answer, at + 44, text(conn, "dest_ip"));
        put_ip(c.answer, at + 68, text(conn, "redirected_ip"));
        put_conn_options(c.answer, at + 92, conn.contains("options") ? conn.at("options") : json());
    }
    // The answer is always exactly the request length; a request shorter than 1164 bytes gets the
    // record's leading part.
    c.answer.resize(c.req_len);
}

void cmd_active_session_ids(FwContext &c)
{
    if (c.req_len < 4)
        return fail(c);
    std::vector<uint32_t> handles;
    const json *ini = initiator_of(c);
    if (ini && ini->contains("sessions") && ini->at("sessions").is_array())
        for (const json &s : ini->at("sessions"))
            handles.push_back(static_cast<uint32_t>(num(s, "handle", 0)));
    // Handles start at offset 8, and offset 4 stays zero; for example, three sessions need 8 + 12
    // = 20 bytes.
    size_t full = 8 + 4 * handles.size();
    c.answer.assign(std::max<size_t>(c.req_len, full), 0);
    put32(c.answer, 0, static_cast<uint32_t>(handles.size()));
    for (size_t i = 0; i < handles.size(); ++i)
        put32(c.answer, 8 + 4 * i, handles[i]);
    // A list longer than the request is cut by the transport, which then
    // reports the length the whole list needs (status 4).
    c.reported_length = static_cast<long>(full);
}

} // namespace hlvdsim
