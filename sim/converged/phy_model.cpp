/*
 * Answers the 10GBASE-T PHY commands: statistics, self test, NVP write and read, and the cable
 * test. Each command first passes `phy_port`. It checks that the description has "base_t", that
 * the request is long enough and that the port in word 0 exists. Per-port state, the "cleared"
 * flag and the NVP value, lives under "baset" in the firmware state, keyed by port. `port_state`
 * creates these entries on first use, and everything else comes from the description through
 * `described`. A version-1 statistics read with the clear bit set marks the port cleared, and
 * later readings then report zero counters.
 */
#include "sim/converged/phy_model.h"

#include <cstdlib>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

// The NVP value reported for a port until one is written.
const uint32_t kDefaultNvp = 72;

// Word names of the statistics answer, by word index; both versions share
// the first 19.
const char *const kStatWords[] = {
    "status",          "temperature",     "PairASNR",       "PairBSNR",       "PairCSNR",
    "PairDSNR",        "LinkTimeHi",      "LinkTimeLo",     "PairAAvgMSE",    "PairBAvgMSE",
    "PairCAvgMSE",     "PairDAvgMSE",     "LDPCFrameErrsHi", "LDPCFrameErrsLo", "PHYCRC8ErrsHi",
    "PHYCRC8ErrsLo",   "MDIPLLEventCtr",  "MDI10GUptimeCtr", "EMI10GEventCtr",
};
const size_t kSharedWords = sizeof kStatWords / sizeof kStatWords[0];
// A clear zeroes words 12 to 18. Words 0 to 11 (status, temperature, SNR, link time and MSE) keep
// their described values.
const size_t kFirstCounter = 12; // LDPCFrameErrsHi: the words a clear resets start here


// The port a request names, when the adapter has a 10GBASE-T PHY and that port.
bool phy_port(FwContext &c, uint32_t need_len, uint32_t *port)
{
    const json &a = adapter_doc(c);
    // The "base_t" check comes before the length check, so an adapter without the PHY answers "not
    // supported" even to a short request.
    if (desc_number(a, "base_t", 0) == 0) {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return false;
    }
    if (c.req_len < need_len) {
        fail(c, FW_STATUS_FAILED);
        return false;
    }
    *port = get32(c.req);
    // AW2 has ports 0-1 and the others have 0-3; port 2 on AW2 fails.
    uint32_t ports = c.m.adapters[c.adapter].generation == "AW2" ? 2 : 4;
    if (*port >= ports) {
        fail(c, FW_STATUS_FAILED);
        return false;
    }
    return true;
}

json &port_state(FwContext &c, uint32_t port)
{
    // Missing or non-object entries are created as empty objects. The returned reference points
    // into `c.fw`.
    json &all = (*c.fw)["baset"];
    if (!all.is_object())
        all = json::object();
    json &p = all[std::to_string(port)];
    if (!p.is_object())
        p = json::object();
    return p;
}

const json &described(const FwContext &c, const char *key)
{
    // A static empty object keeps the returned reference valid when the key is absent.
    static const json empty = json::object();
    const json &a = adapter_doc(c);
    return a.contains(key) && a.at(key).is_object() ? a.at(key) : empty;
}

} // namespace

void cmd_baset_stats(FwContext &c)
{
    const bool v1 = c.hdr.version == 1;
    // Version 1 is refused only when the description sets "base_t_v1" to 0.
    if (v1 && desc_number(adapter_doc(c), "base_t_v1", 1) == 0) {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return;
    }
    uint32_t port = 0;
    if (!phy_port(c, v1 ? 8 : 4, &port))
        return;
    const json &stats = described(c, "base_t_stats");
    bool cleared = port_state(c, port).value("cleared", false);
    uint32_t words[kSharedWords];
    for (size_t i = 0; i < kSharedWords; ++i) {
        uint32_t dflt = i == 1 ? desc_word(adapter_doc(c), "temperature", 52) : 0;
        // For example, after a clear, word 12 (LDPCFrameErrsHi) answers 0 whatever is described.
        // Word 1 still comes from "base_t_stats", else from the adapter's "temperature", default
        // 52.
        words[i] = cleared && i >= kFirstCounter ? 0 : desc_word(stats, kStatWords[i], dflt);
    }
    uint32_t frames_lo = cleared ? 0 : desc_word(stats, "PHYFrameCtrLo", 0);
    uint32_t frames_hi = cleared ? 0 : desc_word(stats, "PHYFrameCtrHi", 0);
    uint32_t crc8 = cleared ? 0 : desc_word(stats, "MDICRC8Ctr", 0);

    // Version 0 answers 84 bytes: 19 words at 0-75, the low frame counter at 76 and the CRC8
    // counter at 80. Version 1 answers 112 bytes, adds the high frame counter at 84 and leaves
    // 88-111 zero.
    c.answer.assign(v1 ? 112 : 84, 0);
    for (size_t i = 0; i < kSharedWords; ++i)
        put32(c.answer, 4 * i, words[i]);
    put32(c.answer, 76, frames_lo);
    put32(c.answer, 80, crc8);
    if (v1) {
        put32(c.answer, 84, frames_hi);
        // The words above were read before this flag is set, so the reading that clears still
        // shows the old counters. The 8-byte length check in `phy_port` ensures this second word
        // exists.
        if (get32(c.req + 4) & 1) {
            // The counters restart after this reading.
            port_state(c, port)["cleared"] = true;
            c.dirty = true;
        }
    }
}

void cmd_baset_selftest(FwContext &c)
{
    uint32_t port = 0;
    if (!phy_port(c, 16, &port))
        return;
    uint32_t type = get32(c.req + 4);
    uint32_t source = get32(c.req + 8);
    uint32_t target = get32(c.req + 12);
    // Only test types 1, 2 and 5 and pair numbers 0-3 are accepted.
    if ((type != 1 && type != 2 && type != 5) || source > 3 || target > 3) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    // Only the first word of the 555-byte answer is filled.
    c.answer.assign(555, 0);
    put32(c.answer, 0, desc_word(adapter_doc(c), "self_test_result", 0));
}

void cmd_baset_set_nvp(FwContext &c)
{
    uint32_t port = 0;
    if (!phy_port(c, 8, &port))
        return;
    port_state(c, port)["nvp"] = get32(c.req + 4);
    c.dirty = true;
    c.answer.assign(8, 0);
}

void cmd_baset_tdr(FwContext &c)
{
    uint32_t port = 0;
    if (!phy_port(c, 4, &port))
        return;
    const json &tdr = described(c, "tdr");
    c.answer.assign(24, 0);
    put32(c.answer, 0, desc_word(tdr, "pair_status", 0));
    // Up to four cable lengths go to offsets 4-19. A missing or non-number entry leaves its slot
    // zero.
    if (tdr.contains("lengths") && tdr.at("lengths").is_array())
        for (size_t i = 0; i < 4 && i < tdr.at("lengths").size(); ++i)
            if (tdr.at("lengths").at(i).is_number())
                put32(c.answer, 4 + 4 * i, tdr.at("lengths").at(i).get<uint32_t>());
    // The NVP value sits at offset 20: the written value, else 72.
    put32(c.answer, 20, port_state(c, port).value("nvp", kDefaultNvp));
}

void cmd_baset_get_nvp(FwContext &c)
{
    uint32_t port = 0;
    if (!phy_port(c, 4, &port))
        return;
    c.answer.assign(4, 0);
    put32(c.answer, 0, port_state(c, port).value("nvp", kDefaultNvp));
}

} // namespace hlvdsim
