/*
 * Reads and writes the SR-IOV state of a converged adapter's NIC functions and stores it as the
 * SRIOVState property of a function node. The two property handlers check the adapter family, then
 * try the profile-configuration commands (VEXO_get_SRIOVState, VEXO_set_SRIOVState). When the
 * firmware lacks the opcode, or the family asks for it, they fall back to the legacy readers and
 * writers. For families other than AW3, a write goes through VEXO_set_sli_sriov_state: it rebuilds
 * the whole configured table from the function census and the configured profile, sends it, and
 * then mirrors the new state into the ConfiguredProfile tree through VEXO_conf_sriov_state. Every
 * path reports its outcome through vexo_set_fixed_status. Reads end by answering the property from
 * the value just stored.
 */
#include "mgmt/aw/vexo-backend/network/sriov_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/network/aw_config_resources.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/network/profile_config.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"

namespace
{

// Function capability bit that rules SR-IOV out on the adapter.
const uint32_t FUNCTION_CAPS_NO_SRIOV = 0x40;
// Request length of the one-descriptor SR-IOV write.
const size_t SRIOV_ONE_DESC_SIZE = 22624;
// Most ports an ISAP descriptor describes.
const size_t ISAP_PORTS = 4;

// The FunctionNumber text of the function's PCI group into `text` (256
// bytes).
bool pf_text_of(node *function, char *text, const char *caller)
{
    // The function number is taken from the function's PCI child group; each failure is logged
    // under the caller's name.
    node *pci = internal_get_node(function, "PCI", VEXO_NODE_GROUP);
    if (!pci) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get pci node\n", caller);
        return false;
    }
    if (internal_get_property(pci, "FunctionNumber", text) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get function number\n", caller);
        return false;
    }
    return true;
}

// A function number as an integer of any base; false for an empty or
// negative text, trailing characters or a value beyond a descriptor's 10
// bits (such a function is in no record).
bool pf_value(const char *text, int *pf)
{
    // A leading minus is refused here because strtol would accept "-0" as 0, which the range check
    // below would let through.
    if (!text[0] || std::strchr(text, '-'))
        return false;
    char *end = nullptr;
    // errno is cleared so that an ERANGE seen afterwards can only come from this strtol call.
    errno = 0;
    long v = std::strtol(text, &end, 0);
    // Base 0 follows C literal rules: "0x1f" gives 31, "017" gives 15 and "17" gives 17, while
    // "3abc" stops at 'a' and is refused.
    if (errno != 0 || *end != '\0' || v < 0 || v > static_cast<long>(RESC_DESC_PF_MASK))
        return false;
    *pf = static_cast<int>(v);
    return true;
}

// Matches only in the "0x" hex form, ignoring case: number 10 prints as "0xa", so it matches "0xA"
// but not "10" or "0x0a".
bool same_pf(uint32_t number, const char *pf_text)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", number);
    return strcasecmp(text, pf_text) == 0;
}

// function_caps of the firmware configuration, read through the NIC
// driver; a failed read leaves the zeroed record.
uint32_t function_caps(int port, unsigned int domain, unsigned int phba_port, const char *caller)
{
    // The record is zeroed and the ioctl status is ignored, so a failed read gives caps 0; the
    // no-SR-IOV bit is then clear and callers go on to query the state.
    AW_FW_CFG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    (void)ioctl_get_fw_config(port, &cfg, domain, phba_port, VEXO_DRIVER_NIC);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:function_caps = %d\n", caller, static_cast<int>(cfg.function_caps));
    return cfg.function_caps;
}

// The legacy record, version 1, read through the NIC driver; null with
// status 241 when the read fails (16 without memory).
GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *legacy_v1_read(int port, unsigned int domain, unsigned int phba_port,
                                                             const char *caller)
{
    // On success the caller owns the record and frees it with vexo_dfree; on failure it is freed
    // here and the fixed status is set.
    GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *rec =
        static_cast<GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *>(vexo_dmalloc(sizeof *rec));
    if (!rec) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return nullptr;
    }
    std::memset(rec, 0, sizeof *rec);
    VEXO_status_t status =
        ioctl_get_aw_conf_V1(port, rec, AW_CONFIG_RESOURCES_V1_SIZE, domain, phba_port, VEXO_DRIVER_NIC);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_aw_conf_V1 failed with status = %d\n", caller, status);
        vexo_dfree(rec);
        vexo_set_fixed_status(VEXO_STATUS_GET_SRIOV_STATE);
        return nullptr;
    }
    return rec;
}

// The enabled NIC function's PCIe record in a legacy record, or null. The
// firmware's count is bounded by the 16 records of the buffer.
AW_RESOURCES_V1 *legacy_v1_pcie(GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *rec, const char *pf_text)
{
    // The count comes from firmware, so it is clamped: a reported count of 40 scans only
    // AW_RESOURCES_MAX records.
    uint32_t count = rec->resource_descriptor_count;
    if (count > AW_RESOURCES_MAX)
        count = AW_RESOURCES_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        AW_RESOURCES_V1 &r = rec->resources[i];
        const AW_RESOURCES_PCIE_V1 &p = r.resource_descriptor.pcie;
        // The first record matching all four tests (PCIe type, same function number, NIC type,
        // pf_state 0) is returned.
        if (r.resource_type == AW_RESOURCE_TYPE_PCIE && same_pf(p.pf_num, pf_text) && p.pf_type == AW_PF_TYPE_NIC &&
            p.pf_state == 0)
            return &r;
    }
    return nullptr;
}

} // namespace

// Property types: 0 reads, 1 writes, and any other type returns success and does nothing.
VEXO_status_t handle_NICPhysicalHBA_SRIOVState(node *property, char *value, int type)
{
    if (!property || !value || property->node_type != VEXO_NODE_PROPERTY || !property->u.prop)
        return VEXO_STATUS_FAILURE;
    // On a virtual function the request is answered by refuse_on_vf and the firmware is never
    // queried.
    if (vexo_on_vf(property))
        return refuse_on_vf(value);
    // The property's parent is the function node and that node's parent is the adapter.
    node *function = property->parent;
    node *adapter = function ? function->parent : nullptr;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // AW2 has no SR-IOV state: a write fails with not-supported, and a read stores and answers
    // "N/A".
    if (family == AW_TYPE_AW2) {
        if (type == 1) {
            vexo_set_fixed_status(VEXO_STATUS_SRIOV_NOT_SUPPORTED);
            return VEXO_STATUS_FAILURE;
        }
        if (type == 0) {
            set_prop_val(function, "SRIOVState", "N/A");
            answer_cached(property, value);
        }
        return VEXO_STATUS_SUCCESS;
    }
    // The function number is read before the write and read paths split, so a function without a
    // readable PCI group fails either way.
    char pf_text[VEXO_VALUE_SIZE] = "";
    if (!pf_text_of(function, pf_text, __func__))
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(function);
    unsigned int domain = get_domain_id(function);
    unsigned int phba_port = get_phba_port_number(function);
    // A write tries the profile command first. It falls back to the legacy writer only on a
    // missing opcode or a TRY_PROFILE_V0 answer; since AW2 was handled above, that answer here
    // means Varrow, which the legacy writer refuses as not supported.
    if (type == 1) {
        int r = VEXO_set_SRIOVState(family, function, port, domain, phba_port, value, adapter);
        if (r == VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_SUCCESS;
        if (r == VEXO_STATUS_INVALID_OPCODE || r == VEXO_STATUS_TRY_PROFILE_V0)
            return VEXO_set_legacy_sriov_state(family, function, port, domain, phba_port, value, adapter) == 0
                       ? VEXO_STATUS_SUCCESS
                       : VEXO_STATUS_FAILURE;
        return VEXO_STATUS_FAILURE;
    }
    // Types other than 0 and 1 succeed with no read.
    if (type != 0)
        return VEXO_STATUS_SUCCESS;
    // Varrow skips the capability check. Other families with the bit set report "N/A" without a
    // profile read, e.g. caps 0x41 & 0x40 is nonzero.
    if (family != AW_TYPE_VARROW && (function_caps(port, domain, phba_port, __func__) & FUNCTION_CAPS_NO_SRIOV)) {
        set_prop_val(function, "SRIOVState", "N/A");
    } else {
        // Reads the configured (not the active) profile and stores the result on the function
        // itself.
        int r = VEXO_get_SRIOVState(family, function, port, domain, phba_port, adapter, pf_text,
                                    PROFILE_CONFIG_CONFIGURED, function);
        // A missing opcode or a Varrow family moves the read to the legacy record or the common
        // profile configuration.
        if (r == VEXO_STATUS_INVALID_OPCODE || r == VEXO_STATUS_TRY_PROFILE_V0) {
            if (VEXO_get_legacy_sriov_state(family, function, port, domain, phba_port, adapter) != 0)
                return VEXO_STATUS_FAILURE;
        } else if (r != VEXO_STATUS_SUCCESS) {
            return VEXO_STATUS_FAILURE;
        }
    }
    // Both the "N/A" branch and the successful reads reach here, so the answer is always the
    // freshly stored property.
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_AProf_SRIOVState(node *property, char *value, int type)
{
    (void)type; // read only
    if (!property || !value || property->node_type != VEXO_NODE_PROPERTY || !property->u.prop)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(property))
        std::snprintf(value, VEXO_VALUE_SIZE, "N/A");
    // Walks up Function, Port, ActiveProfile and ProfileManagement to reach the adapter; any
    // missing level fails.
    node *fn = property->parent;
    node *port = fn ? fn->parent : nullptr;
    node *active = port ? port->parent : nullptr;
    node *pm = active ? active->parent : nullptr;
    node *adapter = pm ? pm->parent : nullptr;
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // These families have no per-function SR-IOV state in the active profile, so "N/A" is stored
    // and answered.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3 || family == AW_TYPE_VARROW) {
        set_prop_val(fn, "SRIOVState", "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // The command routing (port, domain, physical port) comes from the adapter's first
    // NICPhysicalHBA, not from the profile port.
    node *nic = get_first_instance(adapter, "NICPhysicalHBA");
    if (!nic)
        return VEXO_STATUS_FAILURE;
    int be_port = get_port_number(nic);
    unsigned int domain = get_domain_id(nic);
    unsigned int phba_port = get_phba_port_number(nic);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:be_port_number = %d domainid = %d phba_port = %d\n", __func__,
           be_port, static_cast<int>(domain), static_cast<int>(phba_port));
    if (function_caps(be_port, domain, phba_port, __func__) & FUNCTION_CAPS_NO_SRIOV) {
        set_prop_val(fn, "SRIOVState", "N/A");
    } else {
        // The function number is the profile function's own FunctionNumber text, not the PCI
        // group's.
        char func[VEXO_VALUE_SIZE] = "";
        if (internal_get_property(fn, "FunctionNumber", func) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:func_prop = %s\n", __func__, func);
        // Reads the active profile; `nic` carries the command while `fn` receives the state.
        if (VEXO_get_SRIOVState(family, nic, be_port, domain, phba_port, adapter, func, PROFILE_CONFIG_ACTIVE, fn) !=
            0)
            return VEXO_STATUS_FAILURE;
    }
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// The port, domain and physical-port arguments are unused; the routing is derived from `function`
// below.
extern "C" int VEXO_get_SRIOVState(int family, node *function, int aw_port_number, unsigned int domainid,
                                   unsigned int phba_port, node *adapter, char *func, int config_type, node *target)
{
    (void)aw_port_number;
    (void)domainid;
    (void)phba_port;
    if (!function || !adapter || !func || !target)
        return 1;
    // Varrow gets TRY_PROFILE_V0 so that the caller switches to the common profile reader.
    if (family == AW_TYPE_VARROW)
        return VEXO_STATUS_TRY_PROFILE_V0;
    int pf = 0;
    if (!pf_value(func, &pf)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:pf_number is invalid\n", __func__);
        return 1;
    }
    // The function's own port, domain and physical port carry the command.
    int port = get_port_number(function);
    unsigned int domain = get_domain_id(function);
    unsigned int pport = get_phba_port_number(function);
    // The buffer is sized by its struct, and the ioctl is told VEXO_PROFILE_CONFIG_SIZE bytes.
    GET_PROFILE_CONFIG_PARAMS *buf = static_cast<GET_PROFILE_CONFIG_PARAMS *>(vexo_dmalloc(sizeof *buf));
    if (!buf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    std::memset(buf, 0, sizeof *buf);
    // The configuration type goes in bits 8 and 9 of word0: type 1 gives 0x100, and only its low
    // two bits survive the mask.
    buf->word0 = (static_cast<uint32_t>(config_type) & 0x3) << 8;
    VEXO_status_t status =
        ioctl_get_profile_config(port, buf, VEXO_PROFILE_CONFIG_SIZE, domain, pport, VEXO_DRIVER_NIC);
    if (status != VEXO_STATUS_SUCCESS) {
        vexo_dfree(buf);
        // A missing opcode is returned with no fixed status set, so the caller's legacy fallback
        // can still succeed cleanly.
        if (status == VEXO_STATUS_INVALID_OPCODE)
            return VEXO_STATUS_INVALID_OPCODE;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_profile_config failed with status = %d\n", __func__,
               status);
        vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        return 1;
    }
    profile_walk w;
    profile_walk_start(&w, buf, VEXO_PROFILE_CONFIG_SIZE);
    // Every matching descriptor is applied, so if the function appears twice the last one wins.
    for (const uint8_t *d = profile_walk_next(&w); d; d = profile_walk_next(&w)) {
        // The state and its change bit lie in the first 24 bytes.
        if (resc_desc_type(d) != RESC_DESC_PCIE || resc_desc_length(d) < 24 ||
            resc_desc_pf_number(d) != static_cast<uint32_t>(pf))
            continue;
        const char *text = nullptr;
        // When the change bit at byte 20 is clear the state is "N/A". Otherwise byte 12 gives 0
        // Disabled and 1 Enabled; any other byte leaves the property as it was.
        if (!(resc_desc_word(d, 20) & PCIE_SRIOV_STATE_CHG))
            text = "N/A";
        else if (d[12] == 0)
            text = "Disabled";
        else if (d[12] == 1)
            text = "Enabled";
        if (text)
            set_prop_val(target, "SRIOVState", "%s", text);
    }
    vexo_dfree(buf);
    // The walker keeps its malformed flag after the buffer is freed, so the check can come after
    // the free.
    if (w.malformed) {
        // Descriptors past the fault are lost: no state beats a wrong one.
        vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        return 1;
    }
    return 0;
}

extern "C" int VEXO_set_SRIOVState(int family, node *function, int aw_port_number, unsigned int domainid,
                                   unsigned int phba_port, char *value, node *adapter)
{
    // AW2 and Varrow are sent to the legacy path before the arguments are even checked.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW)
        return VEXO_STATUS_TRY_PROFILE_V0;
    if (!function || !value || !adapter)
        return 1;
    // The cached SRIOVState is consulted: "N/A" there means a read found the state unsupported, so
    // the write is refused.
    char current[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(function, "SRIOVState", current) != VEXO_STATUS_SUCCESS)
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:sriov_state_change = %s\n", __func__, current);
    if (strcasecmp(current, "N/A") == 0) {
        vexo_set_fixed_status(VEXO_STATUS_SRIOV_NOT_SUPPORTED);
        return 1;
    }
    char pf_text[VEXO_VALUE_SIZE] = "";
    if (!pf_text_of(function, pf_text, __func__))
        return 1;
    int pf = 0;
    if (!pf_value(pf_text, &pf)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: pf_number is invalid\n", __func__);
        return 1;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:pf_number = %d value = %s\n", __func__, pf, value);
    // AW3 writes a single PCIe descriptor for this function, leaving the rest of the profile to
    // the firmware.
    if (family == AW_TYPE_AW3) {
        uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(SRIOV_ONE_DESC_SIZE));
        if (!buf) {
            vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
            return 1;
        }
        std::memset(buf, 0, SRIOV_ONE_DESC_SIZE);
        SET_PROFILE_CONFIG_PARAMS *req = reinterpret_cast<SET_PROFILE_CONFIG_PARAMS *>(buf);
        req->word0 = 0; // profile 0, no ISAP descriptor
        req->resource_descriptor_count = 1;
        SLI4_RESC_DESC_PCIE *d = reinterpret_cast<SLI4_RESC_DESC_PCIE *>(req->resources);
        // Descriptor type in the low byte, descriptor size from bit 8 up.
        d->word0 = RESC_DESC_PCIE | static_cast<uint32_t>(RESC_DESC_SIZE) << 8;
        d->word1 = static_cast<uint32_t>(pf) << RESC_DESC_PF_SHIFT;
        d->pf_type = PROFILE_PF_NIC;
        d->pf_state = 0xFF; // state and type stay as configured
        // Any text other than "Disabled", in any case, enables the state: "enabled" or "on" both
        // give 1.
        d->sriov_state = strcasecmp(value, "Disabled") == 0 ? 0 : 1;
        VEXO_status_t status = ioctl_set_profile_config(aw_port_number, req, SRIOV_ONE_DESC_SIZE, domainid,
                                                        phba_port, VEXO_DRIVER_NIC);
        vexo_dfree(buf);
        // As in the read, a missing opcode returns with no fixed status, so the caller falls back
        // to the legacy V1 write.
        if (status == VEXO_STATUS_INVALID_OPCODE)
            return VEXO_STATUS_INVALID_OPCODE;
        if (status != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_set_profile_config failed with status = %d\n",
                   __func__, status);
            vexo_set_fixed_status(VEXO_STATUS_SET_PROFILE_CONFIG_FAILED);
            return 1;
        }
    } else if (VEXO_set_sli_sriov_state(adapter, pf, value, aw_port_number, domainid, phba_port, VEXO_DRIVER_NIC) !=
               0) {
        return 1;
    }
    // Success on either branch sets the reboot-required status.
    vexo_set_fixed_status(VEXO_STATUS_SRIOV_CHANGED_REBOOT);
    return 0;
}

extern "C" int VEXO_set_sli_sriov_state(node *adapter, int pf_number, char *value, int aw_port_number,
                                        unsigned int domainid, unsigned int phba_port, int driver_type)
{
    if (!adapter || !value)
        return 1;
    node *pm = internal_get_node(adapter, "ProfileManagement", VEXO_NODE_GROUP);
    node *cp = pm ? internal_get_node(pm, "ConfiguredProfile", VEXO_NODE_GROUP) : nullptr;
    if (!cp)
        return 1;
    // The profile id must be decimal text from 0 to 255: "12a" fails on `end` and "300" fails on
    // the bound.
    char id_text[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(cp, "ProfileId", id_text) != VEXO_STATUS_SUCCESS)
        return 1;
    char *end = nullptr;
    unsigned long profile_id = std::strtoul(id_text, &end, 10);
    if (!id_text[0] || *end != '\0' || profile_id > 0xFF) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ProfileId %s is invalid\n", __func__, id_text);
        return 1;
    }

    // One census entry per PCI function. The first four entries' mc_type fields also hold the
    // ports' modes during the walk.
    port_protocol *table =
        static_cast<port_protocol *>(vexo_dmalloc(VEXO_PROFILE_MAX_FUNCTIONS * sizeof(port_protocol)));
    if (!table) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    size_t n = 0;
    // The census fills `table` with `n` function numbers in order, and the configured profile is
    // read only after it; if either fails, both buffers are released.
    GET_PROFILE_CONFIG_PARAMS *census = profile_census_read(adapter, table, &n, __func__);
    GET_PROFILE_CONFIG_PARAMS *conf = census ? VEXO_get_profile(adapter, PROFILE_CONFIG_CONFIGURED, 0, 0) : nullptr;
    if (!conf) {
        vexo_dfree(table);
        vexo_dfree(census);
        return 1;
    }

    // Census entries passed over by the configured list are written as
    // disabled functions; `disabled` marks them (one flag per entry).
    bool disabled[VEXO_PROFILE_MAX_FUNCTIONS] = {};
    // `ports` counts port descriptors, and `cur` is the next census entry to match against.
    size_t ports = 0;
    size_t cur = 0;
    profile_walk w;
    profile_walk_start(&w, conf, VEXO_PROFILE_CONFIG_SIZE);
    // The whole list is walked, so that no port descriptor goes uncounted.
    const uint8_t *d = profile_walk_next(&w);
    while (d) {
        uint8_t t = resc_desc_type(d);
        // The mode is bits 8 to 15 of the word at offset 4. Only four are stored, but every port
        // is still counted.
        if (t == RESC_DESC_PORT) {
            // Each port keeps its configured multichannel mode.
            if (ports < ISAP_PORTS)
                table[ports].mc_type = static_cast<uint16_t>((resc_desc_word(d, 4) >> 8) & 0xFF);
            ++ports;
        } else if (t == RESC_DESC_PCIE && resc_desc_length(d) >= RESC_DESC_SIZE && cur < n) {
            // Example: census 0,1,2 against configured 0,2. Descriptor 2 fails against entry 1, so
            // entry 1 is marked disabled, cur becomes 2 and the same descriptor then matches entry
            // 2.
            if (resc_desc_pf_number(d) != table[cur].func_number) {
                disabled[cur++] = true;
                continue; // the same descriptor is compared with the next entry
            }
            table[cur++].pcie_res_desc = d;
        }
        d = profile_walk_next(&w);
    }
    // A malformed list aborts before any request is built, so no partial table is written.
    if (w.malformed) {
        vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        vexo_dfree(conf);
        vexo_dfree(table);
        vexo_dfree(census);
        return 1;
    }

    // These pointers point into `conf`, so it stays allocated until the request has been built and
    // sent.
    const uint8_t *pcie[VEXO_PROFILE_MAX_FUNCTIONS];
    for (size_t i = 0; i < n; ++i)
        pcie[i] = table[i].pcie_res_desc;
    // Ports beyond the counted ones get mode 0.
    uint8_t mc_type[ISAP_PORTS] = {};
    for (size_t p = 0; p < ISAP_PORTS && p < ports; ++p)
        mc_type[p] = static_cast<uint8_t>(table[p].mc_type);
    size_t size = 0;
    // If building the request fails, the result stays 1 and no fixed status is set here.
    SET_PROFILE_CONFIG_PARAMS *req = profile_table_request(static_cast<uint8_t>(profile_id), pcie, n, mc_type, &size);
    int result = 1;
    if (req) {
        for (size_t i = 0; i < n; ++i) {
            // Entry i sits at i * RESC_DESC_SIZE, in the same order as the census.
            SLI4_RESC_DESC_PCIE *e = reinterpret_cast<SLI4_RESC_DESC_PCIE *>(req->resources + i * RESC_DESC_SIZE);
            // Census entries missing from the configured list are written as NIC functions with
            // state 0.
            if (disabled[i]) {
                e->pf_type = PROFILE_PF_NIC;
                e->pf_state = 0;
            }
            if (table[i].func_number != static_cast<uint32_t>(pf_number))
                continue;
            // Only exact "Enabled" or "Disabled" (any case) change the target: enabling also asks
            // for 255 VFs and disabling asks for 0; other text leaves the copied descriptor as it
            // was.
            if (strcasecmp(value, "Enabled") == 0) {
                e->sriov_state = 1;
                e->number_vfs = 255;
            } else if (strcasecmp(value, "Disabled") == 0) {
                e->sriov_state = 0;
                e->number_vfs = 0;
            }
        }
        // The request size is narrowed to 16 bits for the ioctl.
        VEXO_status_t status = ioctl_set_profile_config(aw_port_number, req, static_cast<uint16_t>(size), domainid,
                                                        phba_port, driver_type);
        if (status != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_set_profile_config failed with status = %d\n",
                   __func__, status);
            vexo_set_fixed_status(VEXO_STATUS_SAVE_PROFILE_FAILED);
        } else {
            (void)VEXO_conf_sriov_state(adapter, pf_number, value);
            result = 0;
        }
        vexo_dfree(req);
    }
    vexo_dfree(conf);
    vexo_dfree(table);
    vexo_dfree(census);
    return result;
}

extern "C" int VEXO_conf_sriov_state(node *adapter, int pf_number, char *value)
{
    if (!adapter || !value)
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:value = %s pf_number = 0x%x\n", __func__, value, pf_number);
    node *pm = internal_get_node(adapter, "ProfileManagement", VEXO_NODE_GROUP);
    if (!pm) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get ProfileManagement Node.\n", __func__);
        return 1;
    }
    node *cp = internal_get_node(pm, "ConfiguredProfile", VEXO_NODE_GROUP);
    if (!cp) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get active profile Node.\n", __func__);
        return 1;
    }
    node *port = get_first_instance(cp, "Port");
    if (!port)
        return 1;
    int result = 0;
    // Every port and function of ConfiguredProfile is searched, and the first function with a
    // matching number is set.
    for (; port; port = next_group_instance(port)) {
        node *fn = get_first_instance(port, "Function");
        // A port without any Function ends the search with 1, even if later ports would match.
        if (!fn)
            return 1;
        for (; fn; fn = next_group_instance(fn)) {
            char conf_pf[VEXO_VALUE_SIZE] = "";
            // Without a match, the function returns the status of the last FunctionNumber read, so
            // 0 when every read succeeded.
            result = internal_get_property(fn, "FunctionNumber", conf_pf);
            int number = -1;
            // Functions whose number is unreadable or not numeric are skipped.
            if (result != VEXO_STATUS_SUCCESS || !pf_value(conf_pf, &number))
                continue;
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:conf_pf = %s atoi(conf_pf) = 0x%x\n", __func__, conf_pf,
                   number);
            if (number == pf_number) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:Matched..\n", __func__);
                // Through the property's handler, so the configured-profile
                // file that later reads come from carries the new state too.
                char text[VEXO_VALUE_SIZE];
                std::snprintf(text, sizeof text, "%s", value);
                return internal_set_property(fn, "SRIOVState", text);
            }
        }
    }
    return result;
}

extern "C" int VEXO_get_legacy_sriov_state(int family, node *function, int aw_port_number, unsigned int domainid,
                                           unsigned int phba_port, node *adapter)
{
    if (!function || !adapter)
        return 1;
    char pf_text[VEXO_VALUE_SIZE] = "";
    if (!pf_text_of(function, pf_text, __func__))
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG,
           "%s:be_type = %d fun_prop = %s be_port_number = %d domainid = %d phba_port = %d\n", __func__, family,
           pf_text, aw_port_number, static_cast<int>(domainid), static_cast<int>(phba_port));
    bool found = false;
    int result = 0;
    // AW3 reads the V1 record and maps the matching function's sriov_state byte.
    if (family == AW_TYPE_AW3) {
        GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *rec =
            legacy_v1_read(aw_port_number, domainid, phba_port, __func__);
        if (!rec)
            return 1;
        AW_RESOURCES_V1 *r = legacy_v1_pcie(rec, pf_text);
        if (r) {
            found = true;
            // An unrecognised state byte leaves the property unchanged, but the function still
            // counts as found.
            uint8_t s = r->resource_descriptor.pcie.sriov_state;
            if (s == AW_SRIOV_DISABLED)
                result = set_prop_val(function, "SRIOVState", "Disabled");
            else if (s == AW_SRIOV_ENABLED)
                result = set_prop_val(function, "SRIOVState", "Enabled");
            else if (s == AW_SRIOV_NOT_APPLICABLE)
                result = set_prop_val(function, "SRIOVState", "N/A");
        }
        vexo_dfree(rec);
    } else if (family == AW_TYPE_VARROW) {
        GET_COMMON_PROFILE_CONFIG_PARAMS *rec =
            static_cast<GET_COMMON_PROFILE_CONFIG_PARAMS *>(vexo_dmalloc(sizeof *rec));
        if (!rec) {
            vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
            return 1;
        }
        std::memset(rec, 0, sizeof *rec);
        // On request this word carries the configuration type from bit 8 up (active, profile 0);
        // the reply replaces it with the record count.
        rec->resource_descriptor_count = static_cast<uint32_t>(PROFILE_CONFIG_ACTIVE) << 8; // profile 0
        VEXO_status_t status = ioctl_get_common_profile_config(aw_port_number, rec, COMMON_PROFILE_CONFIG_SIZE,
                                                               domainid, phba_port, adapter_driver(adapter));
        if (status != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_common_profile_config failed with status = %d\n",
                   __func__, status);
            vexo_dfree(rec);
            vexo_set_fixed_status(VEXO_STATUS_GET_AW_CONF_FAILED);
            return 1;
        }
        uint32_t count = rec->resource_descriptor_count;
        // A count above COMMON_PROFILE_COUNT_LIMIT is treated as having no usable records, so
        // "N/A" is stored without any search.
        if (count > COMMON_PROFILE_COUNT_LIMIT) {
            vexo_dfree(rec);
            return set_prop_val(function, "SRIOVState", "N/A");
        }
        // Counts between the two limits are clamped to the records the buffer holds.
        if (count > COMMON_PROFILE_MAX_RECORDS)
            count = COMMON_PROFILE_MAX_RECORDS;
        for (uint32_t i = 0; i < count && !found; ++i) {
            const PCIE_RESOURCE_DESCRIPTORS *p = reinterpret_cast<const PCIE_RESOURCE_DESCRIPTORS *>(rec->records[i]);
            // Only a PCIe record for this function with pf_type 1 and pf_state 1 counts; the first
            // such record stops the loop.
            if (p->descriptor_type != COMMON_DESC_PCIE || !same_pf(p->pf_number, pf_text) || p->pf_type != 1 ||
                p->pf_state != 1)
                continue;
            found = true;
            const char *text = p->sriov_state == 0 ? "Disabled" : (p->sriov_state == 1 ? "Enabled" : "N/A");
            result = set_prop_val(function, "SRIOVState", "%s", text);
        }
        vexo_dfree(rec);
    }
    // When no record matched, the state is "N/A" and the call succeeds if that property can be
    // set.
    if (!found) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_WARNING, "SRIOV State is not supported for given pf.\n");
        result = set_prop_val(function, "SRIOVState", "N/A");
    }
    return result == VEXO_STATUS_SUCCESS ? 0 : 1;
}

extern "C" int VEXO_set_legacy_sriov_state(int family, node *function, int aw_port_number, unsigned int domainid,
                                           unsigned int phba_port, char *value, node *adapter)
{
    if (!function || !value || !adapter)
        return 1;
    char pf_text[VEXO_VALUE_SIZE] = "";
    if (!pf_text_of(function, pf_text, __func__))
        return 1;
    if (family != AW_TYPE_AW3) {
        // Only the AW3 record can be written; Varrow's is read only.
        vexo_set_fixed_status(VEXO_STATUS_SRIOV_NOT_SUPPORTED);
        return 1;
    }
    GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *rec = legacy_v1_read(aw_port_number, domainid, phba_port, __func__);
    if (!rec)
        return 1;
    AW_RESOURCES_V1 *r = legacy_v1_pcie(rec, pf_text);
    if (!r) {
        // Nothing would be written: that is no change to announce.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Cannot get a resource with required pf_num\n", __func__);
        vexo_dfree(rec);
        vexo_set_fixed_status(VEXO_STATUS_SET_SRIOV_STATE);
        return 1;
    }
    // The index is kept so that the same record can be addressed in the copy that is written back.
    size_t index = static_cast<size_t>(r - rec->resources);
    SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *out =
        static_cast<SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *>(vexo_dmalloc(sizeof *out));
    if (!out) {
        vexo_dfree(rec);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    // The whole read record is copied, so every other record is written back unchanged.
    std::memcpy(out, rec, sizeof *out);
    // Text other than "Enabled" or "Disabled" writes the record back with its state unchanged.
    if (strcasecmp(value, "Disabled") == 0)
        out->resources[index].resource_descriptor.pcie.sriov_state = AW_SRIOV_DISABLED;
    else if (strcasecmp(value, "Enabled") == 0)
        out->resources[index].resource_descriptor.pcie.sriov_state = AW_SRIOV_ENABLED;
    VEXO_status_t status =
        ioctl_set_aw_conf_V1(aw_port_number, out, AW_CONFIG_RESOURCES_V1_SIZE, domainid, phba_port, VEXO_DRIVER_NIC);
    vexo_dfree(out);
    vexo_dfree(rec);
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_set_aw_conf_V1 failed with status = %d\n", __func__,
               status);
        // A ZMR-enabled refusal keeps its own status; every other failure is reported as a set
        // failure.
        vexo_set_fixed_status(status == VEXO_STATUS_ZMR_ENABLED ? VEXO_STATUS_ZMR_ENABLED
                                                                : VEXO_STATUS_SET_SRIOV_STATE);
        return 1;
    }
    vexo_set_fixed_status(VEXO_STATUS_SRIOV_CHANGED_REBOOT);
    return 0;
}
