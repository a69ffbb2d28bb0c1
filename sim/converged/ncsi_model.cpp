/*
 * Answers the NC-SI configuration read and dynamic-record write, the FFV name read and write, and
 * fills the NC-SI version field of a controller attributes answer. The values come from the
 * adapter's "ncsi" and "ffv" description and from the adapter's firmware state `c.fw`. The
 * configuration read builds a 72-byte answer: a state byte, a handshake byte, the static record at
 * 8 and the dynamic record at 40. The dynamic record is the 32 raw bytes that
 * `cmd_ncsi_set_dynamic` stored under "ncsi_dynamic", or is built from the description when
 * nothing is stored. The writes set `c.dirty` so that the changed firmware state is kept.
 */
#include "sim/converged/ncsi_model.h"

#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

// The answer size equals the dynamic record's offset plus one record (40 + 32), so the dynamic
// record ends at the answer's last byte.
const size_t kConfigSize = 72;
const size_t kStaticAt = 8;
// The static record at 8 spans bytes 8 to 39 and ends where the dynamic record starts.
const size_t kDynamicAt = 40;
const size_t kRecordSize = 32;
// An FFV request or answer holds a 4-byte control word followed by the 32-byte name field.
const size_t kFfvSize = 36;
const size_t kFfvName = 32;
// The AW3 text loop writes at most 11 bytes, so the field's last byte is never written.
const size_t kVersionField = 12;

json sub(const json &j, const char *key)
{
    // Returns a copy. A non-object `j`, or a missing or non-object member, gives an empty object
    // so every later lookup falls back to its default.
    return j.is_object() && j.contains(key) && j.at(key).is_object() ? j.at(key) : json::object();
}

json ncsi_doc(const FwContext &c)
{
    // An adapter without an "ncsi" object gets an empty one, so every NC-SI field takes its
    // default.
    return sub(c.m.doc.at("adapters").at(c.adapter), "ncsi");
}

bool has_ncsi_command(const FwContext &c)
{
    // Varrow lacks the command entirely, so it answers "not supported". The other generations have
    // the command even when NC-SI itself is reported unsupported.
    return generation(c) != "Varrow";
}

bool ncsi_supported(const FwContext &c)
{
    const std::string &g = generation(c);
    // The default is 1 on AW2 and AW3 and 0 elsewhere, and "supported" overrides it. For example,
    // Trelmont with no "supported" key gets 0, so its configuration read answers all zeros.
    long dflt = g == "AW2" || g == "AW3" ? 1 : 0;
    return desc_number(ncsi_doc(c), "supported", dflt) != 0;
}

void put_mac_text(std::vector<uint8_t> &b, size_t at, const json &cfg, const char *key)
{
    uint8_t mac[6] = {};
    // A missing or non-string key leaves the six bytes zero, and so does a text that `parse_mac`
    // rejects.
    if (cfg.contains(key) && cfg.at(key).is_string() && !parse_mac(cfg.at(key).get<std::string>(), mac))
        std::memset(mac, 0, sizeof mac);
    for (size_t i = 0; i < 6; ++i)
        put8(b, at + i, mac[i]);
}

// One 32-byte record; byte 4 is port_swap (static) or valid (dynamic).
void put_record(std::vector<uint8_t> &b, size_t at, const json &cfg, const char *byte4, long byte4_dflt)
{
    // Record layout: magic in bytes 0-3, the byte4 field at 4, the port 0 MAC at 5-10, port 0 WoL
    // at 11, the port 1 MAC at 12-17, port 1 WoL at 18 and the VLAN at 20-21. Bytes 19 and 22-31
    // stay as the zero-filled buffer left them.
    put32(b, at, static_cast<uint32_t>(desc_number(cfg, "magic", 0)));
    put8(b, at + 4, static_cast<uint8_t>(desc_number(cfg, byte4, byte4_dflt)));
    put_mac_text(b, at + 5, cfg, "port0_mac");
    put8(b, at + 11, static_cast<uint8_t>(desc_number(cfg, "enable_port0_wol", 0)));
    put_mac_text(b, at + 12, cfg, "port1_mac");
    put8(b, at + 18, static_cast<uint8_t>(desc_number(cfg, "enable_port1_wol", 0)));
    put16(b, at + 20, static_cast<uint16_t>(desc_number(cfg, "vlan", 0)));
}

} // namespace

void cmd_ncsi_config(FwContext &c)
{
    // "Not supported" only means the command is absent. With NC-SI unsupported, the read still
    // succeeds, with an all-zero answer.
    if (!has_ncsi_command(c)) {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return;
    }
    json doc = ncsi_doc(c);
    // Zero-filling first means an unsupported adapter answers 72 zero bytes, and the bytes no
    // record writes stay zero.
    c.answer.assign(kConfigSize, 0);
    if (!ncsi_supported(c))
        return;
    // Byte 0 is set to 1 only on the supported path.
    put8(c.answer, 0, 1);
    put8(c.answer, 1, static_cast<uint8_t>(desc_number(doc, "handshake", 0)));
    put_record(c.answer, kStaticAt, sub(doc, "static"), "port_swap", 0);
    // A dynamic record written earlier takes precedence over the description. Only an array of
    // exactly 32 elements is copied back byte for byte; anything else falls back to the
    // description.
    const json *kept = c.fw->contains("ncsi_dynamic") ? &c.fw->at("ncsi_dynamic") : nullptr;
    if (kept && kept->is_array() && kept->size() == kRecordSize) {
        for (size_t i = 0; i < kRecordSize; ++i)
            c.answer[kDynamicAt + i] = kept->at(i).get<uint8_t>();
    } else {
        // The dynamic record's valid byte defaults to 1, while the static record's port_swap byte
        // defaults to 0.
        put_record(c.answer, kDynamicAt, sub(doc, "dynamic"), "valid", 1);
    }
}

void cmd_ncsi_set_dynamic(FwContext &c)
{
    if (!has_ncsi_command(c)) {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return;
    }
    // The request must carry a whole 32-byte record, and only its first 32 bytes are kept. An
    // adapter without NC-SI support answers FAILED here rather than "not supported".
    if (c.req_len < kRecordSize || !ncsi_supported(c)) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    json bytes = json::array();
    for (size_t i = 0; i < kRecordSize; ++i)
        bytes.push_back(c.req[i]);
    (*c.fw)["ncsi_dynamic"] = bytes;
    c.dirty = true;
    c.answer.assign(4, 0);
}

void cmd_ffv(FwContext &c)
{
    const std::string &g = generation(c);
    // Only Trelmont and Varrow have the FFV command.
    if (g != "Trelmont" && g != "Varrow") {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return;
    }
    if (c.req_len < kFfvSize) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    uint32_t word0 = get32(c.req);
    // Bit 0 of word 0 selects a write, and bits 8-15 give the name length, capped at 32. For
    // example, word0 0x00000501 writes the 5 bytes at offsets 4 to 8, cut at the first NUL. The
    // answer echoes the 36-byte request.
    if (word0 & 1) {
        size_t len = (word0 >> 8) & 0xFF;
        if (len > kFfvName)
            len = kFfvName;
        std::string name(reinterpret_cast<const char *>(c.req + 4), len);
        // With no NUL, `find` returns npos and `substr` keeps the whole text.
        name = name.substr(0, name.find('\0'));
        (*c.fw)["ffv"] = name;
        c.dirty = true;
        c.answer.assign(c.req, c.req + kFfvSize);
        return;
    }
    json doc = sub(c.m.doc.at("adapters").at(c.adapter), "ffv");
    // Precedence: a name written earlier, then the description's "name", then "FFV-" plus the
    // generation, e.g. "FFV-Varrow".
    std::string name = c.fw->contains("ffv") ? c.fw->at("ffv").get<std::string>()
                       : doc.contains("name")  ? doc.at("name").get<std::string>()
                                               : std::string("FFV-" + g);
    // The reported length defaults to the name's size, and only its low 8 bits go into bits 8-15,
    // with bit 0 clear. For "FFV-Varrow" (10 bytes), word 0 is 0x00000A00.
    long length = desc_number(doc, "length", static_cast<long>(name.size()));
    c.answer.assign(kFfvSize, 0);
    put32(c.answer, 0, static_cast<uint32_t>(length & 0xFF) << 8);
    // At most 32 name bytes are copied; the rest of the field stays zero.
    for (size_t i = 0; i < name.size() && i < kFfvName; ++i)
        c.answer[4 + i] = static_cast<uint8_t>(name[i]);
}

void put_ncsi_version(const FwContext &c, std::vector<uint8_t> &b, size_t at)
{
    // Any generation other than AW2 and AW3 leaves `b` untouched.
    json doc = ncsi_doc(c);
    const std::string &g = generation(c);
    if (g == "AW2") {
        // A "version" array supplies the words, else the five-word default is used. At most five
        // 16-bit words are written (bytes 0-9 of the field), and a shorter array writes fewer.
        json words = doc.contains("version") && doc.at("version").is_array() ? doc.at("version")
                                                                             : json::array({1, 0, 3, 7, 2});
        for (size_t i = 0; i < 5 && i < words.size(); ++i)
            put16(b, at + 2 * i, static_cast<uint16_t>(words.at(i).get<long>()));
    } else if (g == "AW3") {
        std::string text = doc.contains("version") && doc.at("version").is_string()
                               ? doc.at("version").get<std::string>()
                               : std::string("1.1.0.4");
        for (size_t i = 0; i < text.size() && i + 1 < kVersionField; ++i)
            put8(b, at + i, static_cast<uint8_t>(text[i]));
    }
}

} // namespace hlvdsim
