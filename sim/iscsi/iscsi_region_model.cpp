/*
 * Answers reads of iSCSI region objects and finds their bytes. A copy stored in the adapter's
 * object store comes first; the adapter's "iscsi_regions" preset in the description, parsed from
 * hex, is used only when no stored copy exists. Reads of names without the /iscsidata/ prefix go
 * unchanged to the NIC object reader.
 */
#include "sim/iscsi/iscsi_region_model.h"

#include <cstdlib>

#include "sim/converged/converged_adapter.h"
#include "sim/converged/mac_model.h"
#include "sim/flash/converged_flash.h"
#include "sim/wire.h"

namespace hlvdsim
{

namespace
{

const char kPrefix[] = "/iscsidata/";

bool hex_value(const std::string &hex, std::vector<uint8_t> &out)
{
    // An odd length fails before out is touched; an invalid pair later returns false with out
    // holding the bytes parsed so far.
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char byte[3] = {hex[i], hex[i + 1], 0};
        char *end = nullptr;
        unsigned long v = std::strtoul(byte, &end, 16);
        // Both characters must be consumed as hex, e.g. "4g" stops after one character and fails.
        if (end != byte + 2)
            return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

} // namespace

bool iscsi_region_contents(const Machine &m, const std::string &sysroot, size_t adapter, const std::string &name,
                           std::vector<uint8_t> &out)
{
    if (adapter >= m.adapters.size())
        return false;
    // The stored object wins over any preset, so once a region is written its preset no longer
    // shows.
    if (object_contents(sysroot, m.adapters[adapter].name, name, out))
        return true;
    // A preset that is not text makes get throw, and that, like a missing adapter entry, ends in
    // false.
    try {
        const json &a = m.doc.at("adapters").at(adapter);
        if (a.contains("iscsi_regions") && a.at("iscsi_regions").contains(name))
            return hex_value(a.at("iscsi_regions").at(name).get<std::string>(), out);
    } catch (const std::exception &) {
    }
    return false;
}

void cmd_read_object_region(FwContext &c)
{
    if (!reads_region_object(c, kPrefix)) {
        cmd_read_object_nic(c);
        return;
    }
    answer_region_object(c, [](FwContext &ctx, const std::string &name, std::vector<uint8_t> &out) {
        // The boolean result is ignored; only what the lookup leaves in out is used.
        iscsi_region_contents(ctx.m, *ctx.sysroot, ctx.adapter, name, out);
    });
}

} // namespace hlvdsim
