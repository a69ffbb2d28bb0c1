/*
 * Simulates the diagnostic commands of a converged adapter: the transceiver page read, the DMA
 * echo, the loopback test and the set and get of a port's loopback mode. Each command checks the
 * request length first, then builds `c.answer` from the request, from the adapter's description
 * (`adapter_doc`) and from the firmware state in `c.fw`. The loopback mode is shared state: set
 * and get write and read the per-port "loopback" map in `c.fw`, and the loopback test refuses a
 * port whose mode there is not the test's type. Changes to that map mark the context dirty.
 */
#include "sim/converged/diag_model.h"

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

// 255 means the port is not in loopback, and 254 as the description's default refuses every set.
// Both are compared against the same byte that `port_mode` returns.
const uint8_t kNoLoopback = 255;
const uint8_t kNotSupported = 254;
// Additional statuses of the firmware's loopback answers.
const uint16_t kAddlTypeNotSupported = 83;
const uint16_t kAddlAlreadyInLoopback = 84;
const uint16_t kAddlModeNotSet = 85;
const uint16_t kAddlNoModule = 99;

// The DMA request and answer are 8208 bytes: a 16-byte head, a 4096-byte send buffer at 16 and a
// 4096-byte receive buffer at 4112 (16 + 4096). Clamping the count to 4096 keeps the copy inside
// both buffers.
const uint32_t kDmaSize = 8208;
const uint32_t kDmaSendAt = 16;
const uint32_t kDmaRecvAt = 4112;
const uint32_t kDmaBuffer = 4096;

// Returns a copy of the description's object under `key`, or an empty object when the key is
// missing or is not an object, so callers can probe it with `contains` without further checks.
json desc_object(const FwContext &c, const char *key)
{
    const json &a = adapter_doc(c);
    return a.contains(key) && a.at(key).is_object() ? a.at(key) : json::object();
}

bool loopback_refused(const FwContext &c)
{
    return desc_number(adapter_doc(c), "loopback_mode", kNoLoopback) == kNotSupported;
}

// The firmware state's entry for the port, keyed by its decimal number, overrides the
// description's default. A description default of 254 wins over any stored entry. For example,
// with no default and a stored {"3": 2}, port 3 gives 2 and every other port gives 255.
uint8_t port_mode(const FwContext &c, uint8_t port)
{
    long dflt = desc_number(adapter_doc(c), "loopback_mode", kNoLoopback);
    if (dflt == kNotSupported)
        return kNotSupported;
    const json &all = c.fw->contains("loopback") ? c.fw->at("loopback") : json::object();
    std::string key = std::to_string(port);
    if (all.is_object() && all.contains(key))
        return static_cast<uint8_t>(all.at(key).get<int>());
    return static_cast<uint8_t>(dflt);
}

void set_port_mode(FwContext &c, uint8_t port, uint8_t mode)
{
    // `operator[]` creates the "loopback" entry when it is missing. A value there that is not an
    // object is replaced, and whatever it held is lost.
    json &all = (*c.fw)["loopback"];
    if (!all.is_object())
        all = json::object();
    all[std::to_string(port)] = mode;
    c.dirty = true;
}

} // namespace

void cmd_read_transceiver(FwContext &c)
{
    if (c.req_len < 8) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    const json &a = adapter_doc(c);
    if (a.contains("transceiver") && a.at("transceiver").is_string()) {
        refuse(c, FW_STATUS_NOT_SUPPORTED, 0);
        return;
    }
    // The port is the low 6 bits of the second word, so 0x45 selects port 5. The answer still
    // echoes the unmasked word at offset 4.
    uint32_t page = get32(c.req);
    uint32_t port = get32(c.req + 4) & 0x3F;
    if (page != 0xA0 && page != 0xA2) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    json pages = desc_object(c, "transceiver");
    const char *key = page == 0xA0 ? "A0" : "A2";
    // 264 bytes: the page and port words, then 64 data words.
    c.answer.assign(264, 0);
    put32(c.answer, 0, page);
    put32(c.answer, 4, get32(c.req + 4));
    for (uint32_t i = 0; i < 64; ++i) {
        // Default word, for example page 0xA2, port 5, index 3 gives 0xA2050003. A page list
        // shorter than 64 keeps these defaults for the remaining words.
        uint32_t w = (page << 24) | (port << 16) | i;
        if (pages.contains(key) && i < pages.at(key).size())
            w = static_cast<uint32_t>(std::strtoull(pages.at(key).at(i).is_string()
                                                        ? pages.at(key).at(i).get<std::string>().c_str()
                                                        : std::to_string(pages.at(key).at(i).get<long long>()).c_str(),
                                                    nullptr, 0));
        // A string entry is parsed by `strtoull` with base 0, so "0x1F", "31" and "037" all give
        // 31. A number entry goes through `to_string` first.
        put32(c.answer, 8 + 4 * i, w);
    }
}

void cmd_ddr_dma_test(FwContext &c)
{
    if (c.req_len < kDmaSize) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    json dma = desc_object(c, "dma_test");
    uint32_t count = get32(c.req + 8);
    if (count > kDmaBuffer)
        count = kDmaBuffer;
    // The answer starts as a full copy of the request, so its head and send buffer are echoed
    // unchanged. Only the receive buffer and the word at 12 change.
    c.answer.assign(c.req, c.req + kDmaSize);
    std::memcpy(&c.answer[kDmaRecvAt], c.req + kDmaSendAt, count);
    // Flipping only the first received byte makes the echo miscompare. With a count of 0 there is
    // no received byte, so nothing is flipped.
    if (count > 0 && dma.contains("corrupt") && dma.at("corrupt").get<bool>())
        c.answer[kDmaRecvAt] = static_cast<uint8_t>(c.answer[kDmaRecvAt] ^ 0xFF);
    put32(c.answer, 12, static_cast<uint32_t>(desc_number(dma, "send_error", 0)));
}

void cmd_loopback_test(FwContext &c)
{
    if (c.req_len < 28) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    uint32_t type = get32(c.req);
    uint32_t packets = get32(c.req + 4);
    uint32_t src = get32(c.req + 16);
    json test = desc_object(c, "loopback_test");
    // The source port is range-checked before the byte cast, so 64 or above cannot wrap onto a low
    // port. A type above 255 can never equal the port's mode. The mode check runs before the
    // "no_module" check, so a port not in the test's mode answers 85 even when no module is set.
    if (src > 63 || port_mode(c, static_cast<uint8_t>(src)) != type) {
        refuse(c, FW_STATUS_FAILED, kAddlModeNotSet);
        return;
    }
    if (test.contains("no_module") && test.at("no_module").get<bool>()) {
        refuse(c, FW_STATUS_FAILED, kAddlNoModule);
        return;
    }
    c.answer.assign(28, 0);
    // The answer fields are status at 0, transferred at 4, received at 8, miscompares at 12 and
    // ticks at 16. Transferred and received default to the requested packet count, so a plain
    // description reports no loss.
    put32(c.answer, 0, static_cast<uint32_t>(desc_number(test, "status", 0)));
    put32(c.answer, 4, static_cast<uint32_t>(desc_number(test, "transferred", packets)));
    put32(c.answer, 8, static_cast<uint32_t>(desc_number(test, "received", packets)));
    put32(c.answer, 12, static_cast<uint32_t>(desc_number(test, "miscompare", 0)));
    put32(c.answer, 16, static_cast<uint32_t>(desc_number(test, "ticks", 50)));
}

void cmd_set_loopback_mode(FwContext &c)
{
    if (c.req_len < 4) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    // Only `state` 1 enables loopback. Any other value clears both ports. `dest` is never
    // range-checked or checked for an existing mode.
    uint8_t src = c.req[0], dest = c.req[1], mode = c.req[2], state = c.req[3];
    if (loopback_refused(c)) {
        refuse(c, FW_STATUS_FAILED, kAddlTypeNotSupported);
        return;
    }
    // Only the source port's current mode decides "already in loopback". A description default
    // other than 255 therefore makes enabling fail on every port that has no stored entry.
    if (state == 1) {
        if (mode > 3) {
            refuse(c, FW_STATUS_FAILED, kAddlTypeNotSupported);
            return;
        }
        if (port_mode(c, src) != kNoLoopback) {
            refuse(c, FW_STATUS_FAILED, kAddlAlreadyInLoopback);
            return;
        }
        set_port_mode(c, src, mode);
        set_port_mode(c, dest, mode);
    } else {
        set_port_mode(c, src, kNoLoopback);
        set_port_mode(c, dest, kNoLoopback);
    }
    c.answer.assign(4, 0);
}

void cmd_get_loopback_mode(FwContext &c)
{
    if (c.req_len < 4) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    c.answer.assign(4, 0);
    // Any port byte from 0 to 255 is accepted. A port with no stored entry reports the
    // description's default.
    put8(c.answer, 0, port_mode(c, c.req[0]));
}

} // namespace hlvdsim
