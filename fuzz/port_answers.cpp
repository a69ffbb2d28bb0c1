// The firmware answers port discovery parses, each applied to a port group
// of a simulated host's Trelmont adapter: the first input byte chooses the
// answer (port names, PHY details, a DCBX configuration for one of the three
// TLV settings groups, or a profile configuration), the rest are its bytes,
// zero-filled to the record's size. The instances an answer creates are
// removed again; counted memory must balance and a port never holds more
// channels than its group allows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_port.h"
#include "mgmt/aw/vexo-backend/network/port_discovery.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/machine.h"
#include "support/fuzz_util.h"
#include "support/vexo_quiet_log.h"

namespace
{

// The Trelmont port group found at start-up; every answer is applied to it or to groups beneath
// it.
node *gPort = nullptr;
// The ChannelManagement group under gPort. It holds no Channel instances between inputs because
// the profile case purges them after each run.
node *gChannels = nullptr;
// Index 0 is the administrator group, 1 the operational group and 2 the peer group, chosen by arg
// % 3.
node *gTlvSettings[3] = {};
// Reused by every call to record, so the pointer it returns stays valid only until the next call.
std::vector<uint8_t> gBuffer;

[[noreturn]] void die(const char *why)
{
    std::fprintf(stderr, "port_answers: %s\n", why);
    std::abort();
}

// Aborts with the missing name when the group is absent or the parent is null, so a chain such as
// the one below stops at the first absent link.
node *child(node *parent, const char *name)
{
    node *n = parent ? internal_get_node(parent, name, VEXO_NODE_GROUP) : nullptr;
    if (!n)
        die(name);
    return n;
}

// The answer bytes in a zeroed record of `size` bytes.
const uint8_t *record(const uint8_t *data, size_t len, size_t size)
{
    // Zero the whole record before copying: with size 10 and len 3, bytes 3 to 9 stay zero, and
    // input longer than the record is cut off.
    gBuffer.assign(size, 0);
    std::memcpy(gBuffer.data(), data, len < size ? len : size);
    return gBuffer.data();
}

// Counts instances from the first one and stops at the first node that is not an instance.
size_t count(node *parent, const char *base)
{
    size_t n = 0;
    for (node *i = get_first_instance(parent, base); i && vexo_is_instance(i); i = i->u.grp->multi_instance->next_instance)
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string scratch = hlvdfuzz::scratch_dir("port");
    std::string root = scratch + "/host";
    std::string machine = scratch + "/machine.json";
    std::string text = hlvdfuzz::default_machine_text();
    hlvdfuzz::write_file(machine, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    std::string err;
    if (!hlvdsim::create_host(root, machine, &err))
        die(err.c_str());
    setenv("HLVD_SYSROOT", root.c_str(), 1);
    setenv("HLVD_NO_SLEEP", "1", 1);
    hlvdfuzz::vexo_log_to_null();
    if (VEXO_init() != 0)
        die("the management library does not start");
    // Every Arcwright instance is scanned, so if there are several Trelmont adapters, the last one
    // found sets gPort.
    for (node *a = get_first_instance(get_node(0), "Arcwright"); a && vexo_is_instance(a);
         a = a->u.grp->multi_instance->next_instance)
        if (get_aw_type(a) == AW_TYPE_TRELMONT)
            gPort = get_first_instance(a, "PortDiscoveryAndConfiguration");
    if (!gPort)
        die("no Trelmont port group");
    gChannels = child(gPort, "ChannelManagement");
    node *tlvs = child(child(gPort, "DCBX"), "ApplicationTLVGroups");
    gTlvSettings[0] = child(tlvs, "AdministratorTLVSetting");
    gTlvSettings[1] = child(tlvs, "OperationalTLVSettings");
    gTlvSettings[2] = child(tlvs, "PeerTLVSetting");
    // Start with no instances, so the counts after each answer measure only what that answer
    // created.
    purge_nodes_within(gChannels, "Channel");
    for (node *s : gTlvSettings)
        purge_nodes_within(s, "ApplicationTLV");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Snapshot of counted memory, compared once the created instances have been purged again.
    const int counted = vexo_counter;
    // Example: data[0] = 7 gives kind 3, which falls to the profile case.
    const uint8_t kind = data[0] % 4;
    const uint8_t arg = data[1];
    // Skip the selector byte and the argument byte; the rest is the answer's bytes.
    data += 2;
    size -= 2;
    switch (kind) {
    case 0: {
        const uint8_t *names = record(data, size, sizeof(IOCTL_COMMON_GET_PORT_NAME_PARAMS_V1));
        port_apply_name(gPort, names, sizeof(IOCTL_COMMON_GET_PORT_NAME_PARAMS_V1), arg % 8);
        break;
    }
    case 1: {
        const auto *phy =
            reinterpret_cast<const GET_PHY_DETAILS_PARAMS *>(record(data, size, sizeof(GET_PHY_DETAILS_PARAMS)));
        port_apply_interface_type(gPort, arg & 1, phy);
        port_apply_speeds(gPort, phy);
        break;
    }
    case 2: {
        // Example: arg = 5 gives index 2, the peer settings group.
        node *settings = gTlvSettings[arg % 3];
        node *add = internal_get_node(settings, "AddApplicationTLV", VEXO_NODE_ACTION);
        const auto *dcbx =
            reinterpret_cast<const DCBX_GET_DCBX_CFG_PARAMS *>(record(data, size, sizeof(DCBX_GET_DCBX_CFG_PARAMS)));
        port_apply_app_tlvs(settings, dcbx, add);
        // Check the instance bound before the purge below removes the evidence.
        if (count(settings, "ApplicationTLV") > APPLICATIONTLV_MAX_INSTANCES)
            die("too many application TLVs");
        // Remove what this answer created so that the counter check balances and the next input
        // starts empty.
        purge_nodes_within(settings, "ApplicationTLV");
        break;
    }
    default: {
        const auto *profile = reinterpret_cast<const GET_PROFILE_CONFIG_PARAMS *>(
            record(data, size, sizeof(GET_PROFILE_CONFIG_PARAMS)));
        port_apply_channels(gChannels, arg % 4, profile, sizeof(GET_PROFILE_CONFIG_PARAMS));
        if (count(gChannels, "Channel") > CHANNEL_MAX_INSTANCES)
            die("too many channels");
        purge_nodes_within(gChannels, "Channel");
        break;
    }
    }
    // Runs after every case has purged its instances, so any counted memory still held by this
    // input shows up here.
    hlvdfuzz::check_vexo_counter(counted);
    return 0;
}
