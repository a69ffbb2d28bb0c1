/*
 * Simulates a converged adapter's configuration-region erase and its factory-profile restore.
 * `erase_config_region` returns false for anything that is not an erase of one of three regions,
 * so the caller can handle that request itself. When it returns true it has already answered. Both
 * paths record what they did in the firmware state (`c.fw`) and mark the context dirty.
 */
#include "sim/converged/erase_model.h"

#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/flash/converged_flash.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

const uint32_t kEraseOp = 3;
const uint32_t kIscsiRegion = 6, kNicRegion = 14, kPortRegion = 15;
const uint8_t kStatusRestored = 30; // factory profile restored, reboot needed

// Removes the adapter's stored iSCSI region objects when a sysroot exists, drops the description's
// preset regions, and empties each initiator's persistent table. Functions without an initiator
// object are left as they are.
void erase_iscsi(FwContext &c)
{
    const std::string &name = c.m.adapters[c.adapter].name;
    if (c.sysroot)
        object_remove_prefix(*c.sysroot, name, "/iscsidata/");
    json &a = adapter_doc(c);
    a.erase("iscsi_regions");
    if (a.contains("functions") && a["functions"].is_array())
        for (json &f : a["functions"])
            if (f.is_object() && f.contains("initiator") && f["initiator"].is_object())
                f["initiator"]["persistent"] = json::array();
}

} // namespace

bool erase_config_region(FwContext &c)
{
    // A request shorter than 8 bytes or with an op code other than 3 is not refused here. It
    // returns false and is left to the caller.
    if (c.req_len < 8 || get32(c.req) != kEraseOp)
        return false;
    uint32_t region = get32(c.req + 4);
    if (region != kIscsiRegion && region != kNicRegion && region != kPortRegion)
        return false;
    // Region 15 has no data to remove. It only goes through the counting and the answer below.
    if (region == kIscsiRegion)
        erase_iscsi(c);
    else if (region == kNicRegion && c.sysroot)
        object_remove_prefix(*c.sysroot, c.m.adapters[c.adapter].name, "/nicdata/");
    const std::string key = std::to_string(region);
    // The per-region counter starts at 1 and grows by one on each erase. A stored value that is
    // not a number restarts it at 1.
    json &count = (*c.fw)["erased_regions"][key];
    count = count.is_number() ? count.get<long>() + 1 : 1;
    c.dirty = true;
    // The answer echoes the request unchanged.
    c.answer.assign(c.req, c.req + c.req_len);
    const json &a = adapter_doc(c);
    // The status is overridden only by an integer entry for this region. Otherwise the status the
    // context already holds is kept.
    if (a.contains("erase_answer") && a["erase_answer"].is_object() && a["erase_answer"].contains(key) &&
        a["erase_answer"][key].is_number_integer())
        c.status = static_cast<uint8_t>(a["erase_answer"][key].get<int>());
    return true;
}

void cmd_set_factory_profile(FwContext &c)
{
    if (c.req_len < 4) {
        c.status = FW_STATUS_FAILED;
        c.additional = FW_ADDL_INVALID_REQUEST;
        c.answer.clear();
        return;
    }
    // The generation is checked after the length, so a short request is refused the same way
    // whatever the generation.
    if (c.m.adapters[c.adapter].generation != "Trelmont") {
        c.status = FW_STATUS_FAILED;
        c.additional = FW_ADDL_INVALID_REQUEST;
        c.answer.clear();
        return;
    }
    (*c.fw)["factory_profile"] = {{"profile_id", c.req[0]}, {"operation", c.hdr.version == 1 ? c.req[1] : 0}};
    // The stored note takes the operation byte from version 1 requests only and 0 otherwise. The
    // answer echoes the request with status 30 rather than a success status.
    c.dirty = true;
    c.answer.assign(c.req, c.req + c.req_len);
    c.status = kStatusRestored;
}

} // namespace hlvdsim
