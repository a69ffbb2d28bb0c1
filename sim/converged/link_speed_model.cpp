/*
 * Answers the link speed get and set commands of a converged port, and fills the FCoE port name
 * into an additional-attributes answer. The set stores the speed code and cable length per port in
 * the firmware state's "link_speed" object, keyed by the decimal port number. The get prefers that
 * stored pair over the port description's values, so a get after a set returns what was set.
 */
#include "sim/converged/link_speed_model.h"

#include <cstdio>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/converged/port_model.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

const uint8_t kFwStatusSpeedUnsupported = 3; // the speed set's own refusal
const size_t kFcoeWwpnAt = 348;

// Returns the "link_speed" object of the firmware state, first replacing it with an empty object
// when it is absent or of another type; the get calls it too, so a read can add the empty object.
json &speed_state(FwContext &c)
{
    json &fw = *c.fw;
    if (!fw.contains("link_speed") || !fw["link_speed"].is_object())
        fw["link_speed"] = json::object();
    return fw["link_speed"];
}

} // namespace

void cmd_set_link_speed(FwContext &c)
{
    if (c.m.adapters[c.adapter].generation == "AW2" || c.hdr.version != 1) {
        fail(c, FW_STATUS_NOT_SUPPORTED);
        return;
    }
    if (c.req_len < 8) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    // The whole first byte names the port here, while the get keeps only its low 6 bits.
    const unsigned port = c.req[0];
    const uint32_t code = get16(c.req + 2);
    const uint32_t dac = get16(c.req + 4);
    json doc = port_doc(c, port);
    // Only a port whose description lists "speed_codes" restricts the code; without that list any
    // code is stored.
    if (doc.contains("speed_codes") && doc["speed_codes"].is_array()) {
        bool known = false;
        for (const json &s : doc["speed_codes"])
            known = known || (s.is_number_integer() && s.get<long>() == static_cast<long>(code));
        if (!known) {
            fail(c, kFwStatusSpeedUnsupported);
            return;
        }
    }
    speed_state(c)[std::to_string(port)] = {{"mac_speed", code}, {"dac_cable_length", dac}};
    c.dirty = true;
    c.answer.assign(4, 0);
}

void cmd_get_link_speed(FwContext &c)
{
    if (c.req_len < 4) {
        fail(c, FW_STATUS_FAILED);
        return;
    }
    // Only the low 6 bits name the port: a first byte of 0x41 reads port 1.
    const unsigned port = c.req[0] & 0x3F;
    json doc = port_doc(c, port);
    long code = desc_number(doc, "configured_speed", 0);
    long dac = desc_number(doc, "dac_cable_length", 0);
    const json &st = speed_state(c);
    const std::string key = std::to_string(port);
    if (st.contains(key)) {
        code = desc_number(st[key], "mac_speed", code);
        dac = desc_number(st[key], "dac_cable_length", dac);
    }
    c.answer.assign(4, 0);
    put16(c.answer, 0, static_cast<uint32_t>(code));
    put16(c.answer, 2, static_cast<uint32_t>(dac));
}

void put_fcoe_wwpn(FwContext &c)
{
    json doc = port_doc(c, c.hdr.port_number);
    // The answer must already reach byte 356 to hold the eight bytes at 348; otherwise it is left
    // as it is.
    if (c.answer.size() < kFcoeWwpnAt + 8 || !doc.contains("fcoe_wwpn") || !doc["fcoe_wwpn"].is_string())
        return;
    unsigned v[8];
    char tail;
    // The format needs exactly eight colon-separated hex bytes: text after the eighth makes the
    // count 9 and a shorter name gives a smaller count, so either leaves the answer's bytes
    // unchanged.
    if (std::sscanf(doc["fcoe_wwpn"].get<std::string>().c_str(), "%2x:%2x:%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1],
                    &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &tail) != 8)
        return;
    for (size_t i = 0; i < 8; ++i)
        c.answer[kFcoeWwpnAt + i] = static_cast<uint8_t>(v[i]);
}

} // namespace hlvdsim
