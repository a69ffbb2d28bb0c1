/*
 * Simulates a converged adapter's event log: a read that packs described entries into fixed
 * 64-byte slots, and a clear. Both first pass through `served`, which fails the command for one
 * generation. The clear stores a flag in the firmware state rather than touching the description,
 * and the read consults that flag, so after a clear every read returns no entries while the
 * description still holds them.
 */
#include "sim/converged/eventlog_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

const uint32_t kHead = 8;
const uint32_t kEntry = 64;

// Sets the "not supported" failure and returns false for the one refused generation, so callers
// just return.
bool served(FwContext &c)
{
    if (c.m.adapters[c.adapter].generation == "Varrow") {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return false;
    }
    return true;
}

} // namespace

void cmd_clear_event_log(FwContext &c)
{
    if (!served(c))
        return;
    if (c.req_len < 16) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    (*c.fw)["event_log_cleared"] = true;
    c.dirty = true;
    c.answer.assign(16, 0);
}

void cmd_read_event_log(FwContext &c)
{
    if (!served(c))
        return;
    if (c.req_len < kHead) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    const json &a = c.m.doc.at("adapters").at(c.adapter);
    const json log = a.contains("event_log") ? a.at("event_log") : json::object();
    bool cleared = c.fw->contains("event_log_cleared") && c.fw->at("event_log_cleared").get<bool>();
    // A cleared log yields no entries, but the head still reports the described "seq" and any
    // described "count".
    const json entries = !cleared && log.contains("entries") ? log.at("entries") : json::array();
    // Only whole entries are copied: a 200-byte request has room for (200 - 8) / 64 = 3 entries,
    // and the remaining 0 bytes of tail stay zero.
    uint32_t room = (c.req_len - kHead) / kEntry;
    uint32_t copied = 0;
    c.answer.assign(c.req_len, 0);
    for (const json &e : entries) {
        if (copied == room)
            break;
        // Slot layout: code (16 bits) at 0, time at 4, seq at 8, severity (16 bits) at 12, and at
        // 16 either up to 48 text bytes (not terminated when 48 long) or up to five 32-bit words.
        size_t at = kHead + static_cast<size_t>(copied) * kEntry;
        put16(c.answer, at, static_cast<uint16_t>(desc_word(e, "code", 0)));
        put32(c.answer, at + 4, desc_word(e, "time", 0));
        put32(c.answer, at + 8, desc_word(e, "seq", 0));
        put16(c.answer, at + 12, static_cast<uint16_t>(desc_word(e, "severity", 0)));
        if (e.contains("text")) {
            std::string text = e.at("text").get<std::string>();
            std::memcpy(&c.answer[at + 16], text.data(), std::min<size_t>(text.size(), 48));
        } else if (e.contains("p")) {
            const json &p = e.at("p");
            for (size_t i = 0; i < p.size() && i < 5; ++i)
                put32(c.answer, at + 16 + 4 * i, word_value(p.at(i), 0));
        }
        ++copied;
    }
    put32(c.answer, 0, desc_word(log, "seq", 0));
    // A described "count" is reported even when it differs from the entries actually copied.
    put32(c.answer, 4, log.contains("count") ? desc_word(log, "count", 0) : copied);
    // When entries are dropped the answer is still filled, but its status tells the caller to
    // retry with a larger buffer.
    if (copied < entries.size())
        c.status = FW_STATUS_INSUFFICIENT_BUFFER;
}

} // namespace hlvdsim
