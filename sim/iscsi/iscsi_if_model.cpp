/*
 * Models the network-interface commands of an iSCSI function over the "tcpip" object of its
 * description. Each command checks the request length and, where the request carries one, the
 * interface handle, then edits or reads that JSON and marks the context dirty on any change.
 * Addresses are kept as text in an "addresses" array. text_of and bytes_of convert between that
 * text and the 16-byte address fields of the wire records, with IPv4 in the first four bytes.
 * Removing an absent address or gateway answers FW_STATUS_FAILED with additional 0 and an empty
 * answer; other refusals go through fail.
 */
#include "sim/iscsi/iscsi_if_model.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/iscsi/iscsi_model_util.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

// Handle used when the description has no "if_handle".
const uint32_t kDefaultHandle = 1;
// VLAN word that the info query reports when "vlan" is absent.
const uint32_t kVlanNone = 0xFFFF;
// Address-type codes, found in byte 2 of an address entry and in byte 3 of the gateway records;
// is_v6 also counts 0x50 as IPv6.
const uint32_t kTypeV4 = 1, kTypeDhcp = 5, kTypeV6 = 0x10, kTypeStatic6 = 0x30, kTypeAuto6 = 0x90;
// Upper bound on the address entries an info answer carries, whatever the buffer allows.
const size_t kAddressRoom = 32;
// Bytes per address entry: the length at 0, the type at 2, the address at 4 and the mask at 20.
const size_t kEntrySize = 40;

// The handle is read from the description on every request, so a changed "if_handle" applies to
// the next one.
uint32_t if_handle(FwContext &c)
{
    return static_cast<uint32_t>(desc_number(tcpip(c), "if_handle", kDefaultHandle));
}

// These two generations refuse every IPv6 request.
bool no_ipv6(const FwContext &c)
{
    const std::string &g = c.m.adapters[c.adapter].generation;
    return g == "AW2" || g == "AW3";
}

bool is_v6(uint32_t type)
{
    return type == kTypeV6 || type == kTypeStatic6 || type == 0x50 || type == kTypeAuto6;
}

// IPv6 comes out as eight full uppercase hex groups with no "::" compression, e.g. bytes FE 80 00
// 00… give "FE80:0000:…"; that is 39 characters, which fit the 48-byte buffer.
std::string text_of(uint32_t type, const uint8_t *b)
{
    char t[48];
    if (!is_v6(type)) {
        std::snprintf(t, sizeof t, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else {
        std::snprintf(t, sizeof t, "%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X", b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
    return t;
}

void bytes_of(uint32_t type, const std::string &text, uint8_t out[16])
{
    std::memset(out, 0, 16);
    if (!is_v6(type)) {
        unsigned v[4] = {};
        if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) == 4)
            for (int i = 0; i < 4; ++i)
                out[i] = static_cast<uint8_t>(v[i]);
        return;
    }
    unsigned g[8] = {};
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6],
                    &g[7]) == 8)
        for (int i = 0; i < 8; ++i) {
            out[2 * i] = static_cast<uint8_t>(g[i] >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(g[i]);
        }
}

json &addresses(FwContext &c)
{
    return array_in(tcpip(c), "addresses");
}

// Rebuilds the array without the entries of the given type; an entry with no "type" counts as type
// 0.
void remove_type(FwContext &c, uint32_t type)
{
    json &list = addresses(c);
    json kept = json::array();
    for (const json &e : list)
        if (desc_number(e, "type", 0) != static_cast<long>(type))
            kept.push_back(e);
    list = kept;
}

} // namespace

// Only the low 16 bits of the second word are kept as the tag control word.
void cmd_if_set_vlan(FwContext &c)
{
    if (short_request(c, 8) || get32(c.req) != if_handle(c))
        return fail(c);
    tcpip(c)["vlan"] = get32(c.req + 4) & 0xFFFF;
    c.dirty = true;
}

// Accepts only type 5 (DHCP) and, where IPv6 exists, type 0x90 (automatic assignment).
void cmd_if_config_dhcp(FwContext &c)
{
    if (short_request(c, 16) || get32(c.req) != if_handle(c))
        return fail(c);
    uint32_t type = get32(c.req + 4);
    json &s = tcpip(c);
    if (type == kTypeDhcp) {
        // Applied at once, so that the next reading shows the lease.
        if (s.value("dhcp_server", true)) {
            s["dhcp"] = true;
            json offer = s.value("dhcp_offer", json{{"ip", "192.168.1.100"}, {"mask", "255.255.255.0"}});
            remove_type(c, kTypeV4);
            addresses(c).push_back(json{{"type", kTypeV4}, {"ip", offer.value("ip", "")}, {"mask", offer.value("mask", "")}});
        }
    } else if (type == kTypeAuto6 && !no_ipv6(c)) {
        // Automatic assignment only sets the flag; no type-0x90 address is created here.
        s["auto_assign"] = true;
    } else {
        return fail(c);
    }
    c.dirty = true;
}

// Releasing DHCP drops every IPv4 record, including a static one added by 2/21; releasing
// automatic assignment drops only the 0x90 records.
void cmd_if_release_dhcp(FwContext &c)
{
    if (short_request(c, 8) || get32(c.req) != if_handle(c))
        return fail(c);
    uint32_t type = get32(c.req + 4);
    json &s = tcpip(c);
    if (type == kTypeDhcp) {
        s["dhcp"] = false;
        remove_type(c, kTypeV4);
    } else if (type == kTypeAuto6 && !no_ipv6(c)) {
        s["auto_assign"] = false;
        remove_type(c, kTypeAuto6);
    } else {
        return fail(c);
    }
    c.dirty = true;
}

// Request: word 0 must be 1, word 4 is the action (1 add, 2 remove), word 8 is the handle, and a
// 40-byte address entry starts at byte 12. The answer echoes the 56 bytes with the record status
// in its last word.
void cmd_if_modify_ip(FwContext &c)
{
    if (short_request(c, 56) || get32(c.req) != 1 || get32(c.req + 8) != if_handle(c))
        return fail(c);
    uint32_t action = get32(c.req + 4);
    const uint8_t *entry = c.req + 12;
    uint32_t type = entry[2];
    if ((is_v6(type) && no_ipv6(c)) || (type != kTypeV4 && !is_v6(type)))
        return fail(c);
    std::string ip = text_of(type, entry + 4);
    // IPv6 records keep no mask, so the info query reads their mask back as zeros.
    std::string mask = is_v6(type) ? "" : text_of(type, entry + 20);
    json &list = addresses(c);
    uint32_t record_status = 0;
    if (action == 1) {
        const json &st = tcpip(c).value("record_status", json::object());
        if (st.is_object() && st.contains(ip))
            record_status = static_cast<uint32_t>(st.at(ip).get<long>());
        // One IPv4 address per interface: a new one replaces it.
        if (type == kTypeV4)
            remove_type(c, kTypeV4);
        json e{{"type", type}, {"ip", ip}};
        if (!mask.empty())
            e["mask"] = mask;
        list.push_back(e);
    } else if (action == 2) {
        bool found = false;
        // Removal matches the type and the exact text, so only the first entry with the same bytes
        // is erased.
        for (size_t i = 0; i < list.size(); ++i) {
            if (desc_number(list[i], "type", 0) == static_cast<long>(type) && list[i].value("ip", "") == ip) {
                list.erase(i);
                found = true;
                break;
            }
        }
        if (!found) {
            c.status = FW_STATUS_FAILED;
            c.additional = 0;
            c.answer.clear();
            return;
        }
    } else {
        return fail(c);
    }
    c.dirty = true;
    c.answer.assign(c.req, c.req + 56);
    put32(c.answer, 52, record_status);
}

// Answer: the length 24 at byte 0, the type in byte 3 and the gateway's 16 address bytes from byte
// 4; a gateway that was never set reads as zeros.
void cmd_if_get_gateway(FwContext &c)
{
    if (short_request(c, 24))
        return;
    uint32_t type = get32(c.req);
    if (type != kTypeV4 && type != kTypeV6)
        return fail(c);
    if (type == kTypeV6 && no_ipv6(c))
        return fail(c);
    const json &s = tcpip(c);
    std::string text = s.value(type == kTypeV4 ? "gateway" : "gateway6", std::string());
    uint8_t b[16];
    bytes_of(type, text, b);
    c.answer.assign(24, 0);
    put16(c.answer, 0, 24);
    c.answer[3] = static_cast<uint8_t>(type);
    std::memcpy(&c.answer[4], b, 16);
}

// Request: the action word at 0 (1 set, 2 delete), the type in byte 7 and the address from byte 8.
// Setting replaces any earlier gateway of that type.
void cmd_if_set_gateway(FwContext &c)
{
    if (short_request(c, 28))
        return;
    uint32_t action = get32(c.req);
    uint32_t type = c.req[7];
    if ((type != kTypeV4 && type != kTypeV6) || (type == kTypeV6 && no_ipv6(c)))
        return fail(c);
    const char *key = type == kTypeV4 ? "gateway" : "gateway6";
    std::string text = text_of(type, c.req + 8);
    json &s = tcpip(c);
    if (action == 1) {
        s[key] = text;
    } else if (action == 2) {
        uint8_t current[16];
        // Deletion compares bytes rather than text, so the stored gateway must match the request's
        // 16 address bytes.
        bytes_of(type, s.value(key, std::string()), current);
        if (std::memcmp(current, c.req + 8, 16) != 0) {
            c.status = FW_STATUS_FAILED;
            c.additional = 0;
            c.answer.clear();
            return;
        }
        s.erase(key);
    } else {
        return fail(c);
    }
    c.dirty = true;
}

// There is one interface per function: the answer is a count of 1 and the handle, zero-padded to
// the request length.
void cmd_if_ids(FwContext &c)
{
    if (short_request(c, 8))
        return;
    c.answer.assign(c.req_len, 0);
    put32(c.answer, 0, 1);
    put32(c.answer, 4, if_handle(c));
}

// Request: the handle at 0 and the type (1 or 0x10) at 4. Answer: words for the handle, VLAN,
// entry count and state, then the entries from byte 16.
void cmd_if_info(FwContext &c)
{
    if (short_request(c, 16))
        return;
    uint32_t handle = get32(c.req), type = get32(c.req + 4);
    if (handle != if_handle(c) || (type != kTypeV4 && type != kTypeV6) || (type == kTypeV6 && no_ipv6(c)))
        return fail(c);
    const json &s = tcpip(c);
    if (c.hdr.version == 1 && !s.value("info_v1", true))
        return fail(c);
    c.answer.assign(c.req_len, 0);
    put32(c.answer, 0, handle);
    put32(c.answer, 4, static_cast<uint32_t>(desc_number(s, "vlan", kVlanNone)));
    bool dhcp = s.value("dhcp", false), automatic = s.value("auto_assign", false);
    // Entries fill the request after its 16-byte header, up to 32; e.g. a 216-byte request gives
    // (216-16)/40 = 5 entries.
    size_t room = (c.req_len - 16) / kEntrySize;
    if (room > kAddressRoom)
        room = kAddressRoom;
    size_t count = 0;
    bool static6 = false;
    const json empty = json::array();
    const json &list = s.contains("addresses") ? s.at("addresses") : empty;
    for (const json &e : list) {
        uint32_t t = static_cast<uint32_t>(desc_number(e, "type", 0));
        // static6 is set before the family and room filter, so it reports any 0x30 record even
        // when IPv4 is queried or the buffer is full.
        if (t == kTypeStatic6)
            static6 = true;
        // Entries of the other family, and those past the room, are skipped without counting, so
        // the count word gives only the entries written.
        if ((type == kTypeV4) == is_v6(t) || count == room)
            continue;
        size_t at = 16 + count * kEntrySize;
        put16(c.answer, at, kEntrySize);
        c.answer[at + 2] = static_cast<uint8_t>(t);
        uint8_t b[16];
        bytes_of(t, e.value("ip", ""), b);
        std::memcpy(&c.answer[at + 4], b, 16);
        bytes_of(t, e.value("mask", ""), b);
        std::memcpy(&c.answer[at + 20], b, 16);
        ++count;
    }
    put32(c.answer, 8, static_cast<uint32_t>(count));
    // Version 1 reports a bit set in a 16-bit field: 0x400 for automatic assignment, 0x200 for
    // DHCP and 0x100 for static IPv6. Other versions report a word that is 1 when DHCP is on.
    if (c.hdr.version == 1) {
        uint16_t states = static_cast<uint16_t>((automatic ? 0x400 : 0) | (dhcp ? 0x200 : 0) | (static6 ? 0x100 : 0));
        put16(c.answer, 12, states);
    } else {
        put32(c.answer, 12, dhcp ? 1 : 0);
    }
}

} // namespace hlvdsim
