/*
 * Reads and changes an adapter's personality, the role (NIC, iSCSI or FCoE) its functions take,
 * through firmware ioctls. VEXO_get_storage_functions walks the PCIe descriptors of the active
 * profile and lists the functions that have a storage role. The current-personality read takes the
 * type of the last enabled function in that list, and the personality write gives every listed
 * function the requested type. When the firmware rejects the profile opcode, do_SetPersonality
 * falls back to the legacy write, which rewrites the AW configuration records. The legacy reads
 * use those records (or the common profile on Varrow) and judge by physical functions 2 and 3.
 * handle_ConfiguredPersonality reports the text the firmware keeps, and do_SetPersonality rereads
 * CurrentPersonality after a write to flag when the running personality differs.
 */
#include "mgmt/aw/vexo-backend/network/personality.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/network/aw_config_resources.h"
#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/network/profile_config.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"

namespace
{

// Request of the profile write: the head and room for 257 descriptors.
const size_t kSetPersonalitySize = 22624;
// Payload of the configured-personality read.
const uint16_t kConfiguredPersonalityRequest = 8;
// Physical functions whose records tell the legacy personality.
const uint8_t kLegacyPfA = 2;
const uint8_t kLegacyPfB = 3;

// Allocates with vexo_dmalloc and clears every byte, so request fields left unset go to the
// firmware as zero. Returns null when allocation fails, and each caller turns that into
// VEXO_STATUS_INSUFFICIENT_MEMORY.
uint8_t *zeroed(size_t size)
{
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(size));
    if (buf)
        std::memset(buf, 0, size);
    return buf;
}

// pf_type of the profile configuration for a personality text; 0 for none.
uint8_t profile_pf_type(const char *personality)
{
    // strcasecmp ignores case, so "fcoe" matches as "FCoE" does. Any other text, empty included,
    // falls through to 0, which VEXO_set_adapter_personality refuses as not supported.
    if (strcasecmp(personality, "NIC") == 0)
        return PROFILE_PF_NIC;
    if (strcasecmp(personality, "iSCSI") == 0)
        return PROFILE_PF_ISCSI;
    if (strcasecmp(personality, "FCoE") == 0)
        return PROFILE_PF_FCOE;
    return 0;
}

// Maps a profile pf_type back to its text. Any other value is shown as "Illegal" instead of
// failing the read.
const char *profile_type_text(int pf_type)
{
    switch (pf_type) {
    case PROFILE_PF_NIC:
        return "NIC";
    case PROFILE_PF_ISCSI:
        return "iSCSI";
    case PROFILE_PF_FCOE:
        return "FCoE";
    default:
        return "Illegal";
    }
}

// The PCIe part (record byte 4 on) of legacy record `i`, version 0 or 1.
const uint8_t *legacy_pcie(const uint8_t *records, size_t record_size, uint32_t i)
{
    // Skips a 4-byte head in front of the records and then the 4-byte head of record i. For
    // example, with a record size of 32, i = 2 gives records + 4 + 64 + 4 = offset 72. Byte 0
    // there is read as the PF number, byte 1 as the state and byte 2 as the type.
    return records + 4 + i * record_size + 4;
}

// CurrentPersonality from the V1 legacy record of an AW2 or AW3 adapter.
VEXO_status_t legacy_aw_personality(int aw_port_number, unsigned int domain, unsigned int phba_port, node *adapter,
                                    node *personality)
{
    GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *conf =
        reinterpret_cast<GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS_V1 *>(zeroed(AW_CONFIG_RESOURCES_V1_SIZE));
    if (!conf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t status = ioctl_get_aw_conf_V1(aw_port_number, conf, AW_CONFIG_RESOURCES_V1_SIZE, domain, phba_port,
                                                adapter_driver(adapter));
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_aw_conf_V1 failed with status = %d\n", __func__,
               status);
        vexo_dfree(conf);
        vexo_set_fixed_status(VEXO_STATUS_GET_AW_CONF_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    // The buffer holds 16 records whatever the count says.
    uint32_t count = conf->resource_descriptor_count;
    if (count > AW_RESOURCES_MAX)
        count = AW_RESOURCES_MAX;
    const uint8_t *records = reinterpret_cast<const uint8_t *>(conf);
    uint32_t index_a = 0, index_b = 0;
    // A later match overwrites an earlier one, so the last PCIe record of each PF wins. A PF with
    // no record leaves its index at 0, and record 0 is read for it instead.
    for (uint32_t i = 0; i < count; ++i) {
        if (conf->resources[i].resource_type != AW_RESOURCE_TYPE_PCIE)
            continue;
        uint8_t pf = legacy_pcie(records, sizeof(AW_RESOURCES_V1), i)[0];
        if (pf == kLegacyPfA)
            index_a = i;
        else if (pf == kLegacyPfB)
            index_b = i;
    }
    const uint8_t *a = legacy_pcie(records, sizeof(AW_RESOURCES_V1), index_a);
    const uint8_t *b = legacy_pcie(records, sizeof(AW_RESOURCES_V1), index_b);
    uint8_t pf_state = a[1], pf_type = a[2];
    // The personality is decided only when PF 2 and PF 3 agree on both state and type; otherwise
    // the result is "Unknown".
    bool same = pf_state == b[1] && pf_type == b[2];
    // a and b point into conf, so the bytes are copied out before the buffer is freed.
    vexo_dfree(conf);
    const char *text = "Illegal";
    // Storage types count only with state 0, and state 1 or a NIC type gives "NIC". For example,
    // FCoE with state 0 gives "FCoE", FCoE with state 1 gives "NIC", and FCoE with state 2 stays
    // "Illegal".
    if (!same)
        text = "Unknown";
    else if (pf_type == AW_PF_TYPE_ISCSI && pf_state == 0)
        text = "iSCSI";
    else if (pf_type == AW_PF_TYPE_FCOE && pf_state == 0)
        text = "FCoE";
    else if (pf_type == AW_PF_TYPE_NIC || pf_state == 1)
        text = "NIC";
    // The status from set_prop_val is folded into plain success or failure.
    return set_prop_val(personality, "CurrentPersonality", "%s", text) != VEXO_STATUS_SUCCESS ? VEXO_STATUS_FAILURE
                                                                                               : VEXO_STATUS_SUCCESS;
}

// CurrentPersonality from the common profile configuration of a Varrow
// adapter.
VEXO_status_t legacy_varrow_personality(int aw_port_number, unsigned int domain, unsigned int phba_port,
                                        node *adapter, node *personality)
{
    GET_COMMON_PROFILE_CONFIG_PARAMS *conf =
        reinterpret_cast<GET_COMMON_PROFILE_CONFIG_PARAMS *>(zeroed(COMMON_PROFILE_CONFIG_SIZE));
    if (!conf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    // The request carries the profile selector in bits 8 and up of this word. The same word is
    // read back after the call as the descriptor count.
    conf->resource_descriptor_count = static_cast<uint32_t>(PROFILE_CONFIG_ACTIVE) << 8;
    VEXO_status_t status = ioctl_get_common_profile_config(aw_port_number, conf, COMMON_PROFILE_CONFIG_SIZE, domain,
                                                           phba_port, instance_number(adapter));
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_common_profile_config failed with status = %d\n",
               __func__, status);
        vexo_dfree(conf);
        vexo_set_fixed_status(VEXO_STATUS_GET_AW_CONF_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    uint32_t count = conf->resource_descriptor_count;
    // A count above COMMON_PROFILE_COUNT_LIMIT is reported as "N/A" instead of as a failure.
    if (count > COMMON_PROFILE_COUNT_LIMIT) {
        vexo_dfree(conf);
        return set_prop_val(personality, "CurrentPersonality", "N/A") != VEXO_STATUS_SUCCESS ? VEXO_STATUS_FAILURE
                                                                                              : VEXO_STATUS_SUCCESS;
    }
    // A count up to the limit reads only the records the buffer holds.
    if (count > COMMON_PROFILE_MAX_RECORDS)
        count = COMMON_PROFILE_MAX_RECORDS;
    uint32_t index_a = 0, index_b = 0;
    // As in the AW2/AW3 path, the last PCIe record of each PF wins, and a PF with no record falls
    // back to record 0.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *r = conf->records[i];
        if (r[0] != COMMON_DESC_PCIE)
            continue;
        uint32_t pf = resc_desc_pf_number(r);
        if (pf == kLegacyPfA)
            index_a = i;
        else if (pf == kLegacyPfB)
            index_b = i;
    }
    const uint8_t *a = conf->records[index_a];
    const uint8_t *b = conf->records[index_b];
    // In these records the state sits at byte 13 and the type at byte 14. They are copied out
    // before conf is freed because a and b point into it.
    uint8_t pf_state = a[13], pf_type = a[14];
    bool same = pf_state == b[13] && pf_type == b[14];
    vexo_dfree(conf);
    if (!same) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO,
               "%s: The function type for physical function number 2 and 3 are not same.\n", __func__);
        return set_prop_val(personality, "CurrentPersonality", "Unknown");
    }
    const char *text = "Illegal";
    // Unlike the AW2/AW3 records, FCoE here needs state 1, and state 0 or a NIC type gives "NIC".
    // No iSCSI case exists, so iSCSI with state 1 stays "Illegal".
    if (pf_type == PROFILE_PF_FCOE && pf_state == 1)
        text = "FCoE";
    else if (pf_type == PROFILE_PF_NIC || pf_state == 0)
        text = "NIC";
    return set_prop_val(personality, "CurrentPersonality", "%s", text) != VEXO_STATUS_SUCCESS ? VEXO_STATUS_FAILURE
                                                                                               : VEXO_STATUS_SUCCESS;
}

} // namespace

// Lists the active-profile PCIe functions whose roles include iSCSI or FCoE, putting the PF number
// in storage_f and the type in storage_fun_type. Both arrays need VEXO_STORAGE_FUNCTIONS_MAX
// entries. STORAGE_LIST_ALL keeps every such function, and any other type keeps only those with
// pf_state set. An INVALID_OPCODE failure is returned as is. Any other ioctl failure, a first byte
// below RESC_DESC_PCIE or a malformed walk returns VEXO_STATUS_TRY_PROFILE_V0. In every one of
// those cases *storage_fun_cnt is left unchanged.
extern "C" VEXO_status_t VEXO_get_storage_functions(int aw_port_number, unsigned int domain, unsigned int phba_port,
                                                    node *adapter, int *storage_fun_cnt, int *storage_f,
                                                    int *storage_fun_type, uint8_t type)
{
    if (!adapter || !storage_fun_cnt || !storage_f || !storage_fun_type)
        return VEXO_STATUS_FAILURE;
    GET_PROFILE_CONFIG_PARAMS *conf = reinterpret_cast<GET_PROFILE_CONFIG_PARAMS *>(zeroed(VEXO_PROFILE_CONFIG_SIZE));
    if (!conf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    conf->word0 = static_cast<uint32_t>(PROFILE_CONFIG_ACTIVE) << 8; // profile 0, no census
    VEXO_status_t status = ioctl_get_profile_config(aw_port_number, conf, VEXO_PROFILE_CONFIG_SIZE, domain, phba_port,
                                                    adapter_driver(adapter));
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_profile_config failed with status = %d\n", __func__,
               status);
        vexo_dfree(conf);
        return status == VEXO_STATUS_INVALID_OPCODE ? VEXO_STATUS_INVALID_OPCODE : VEXO_STATUS_TRY_PROFILE_V0;
    }
    // An answer whose first resource byte is below RESC_DESC_PCIE is not walked; the caller is
    // sent to the V0 path.
    if (conf->resources[0] < RESC_DESC_PCIE) {
        vexo_dfree(conf);
        return VEXO_STATUS_TRY_PROFILE_V0;
    }
    int count = 0;
    bool overflow = false;
    profile_walk w;
    // The walk is bounded by VEXO_PROFILE_CONFIG_SIZE and sets w.malformed, which is checked after
    // the loop.
    profile_walk_start(&w, conf, VEXO_PROFILE_CONFIG_SIZE);
    for (const uint8_t *d = profile_walk_next(&w); d; d = profile_walk_next(&w)) {
        // Descriptors shorter than SLI4_RESC_DESC_PCIE are skipped so the cast below does not read
        // fields the descriptor lacks.
        if (resc_desc_type(d) != RESC_DESC_PCIE || resc_desc_length(d) < sizeof(SLI4_RESC_DESC_PCIE))
            continue;
        const SLI4_RESC_DESC_PCIE *pcie = reinterpret_cast<const SLI4_RESC_DESC_PCIE *>(d);
        if (!(pcie->roles_word & (PROFILE_ROLE_ISCSI | PROFILE_ROLE_FCOE)))
            continue;
        bool counted = type == STORAGE_LIST_ALL || pcie->pf_state;
        // Once the arrays are full, further functions are dropped. overflow is set only when a
        // dropped function would have been counted, so disabled extras in read mode raise no
        // warning.
        if (count == VEXO_STORAGE_FUNCTIONS_MAX) {
            overflow = overflow || counted;
            continue;
        }
        storage_f[count] = static_cast<int>(resc_desc_pf_number(d));
        // A disabled function is recorded as NIC whatever its pf_type says.
        storage_fun_type[count] = pcie->pf_state ? pcie->pf_type : PROFILE_PF_NIC;
        // Read mode keeps only enabled functions: a disabled one's entry is
        // taken by the next.
        if (counted)
            ++count;
    }
    vexo_dfree(conf);
    if (overflow)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_WARNING, "%s: more than %d storage functions; the further ones are not listed\n",
               __func__, VEXO_STORAGE_FUNCTIONS_MAX);
    if (w.malformed)
        // A list cut short may have lost the function that decides.
        return VEXO_STATUS_TRY_PROFILE_V0;
    *storage_fun_cnt = count;
    return VEXO_STATUS_SUCCESS;
}

// Asks only for enabled storage functions. With none, the result is "NIC"; for example, enabled
// functions of types iSCSI then FCoE give "FCoE". Any status other than success from the listing,
// TRY_PROFILE_V0 and INVALID_OPCODE included, is passed back unchanged and no property is set.
extern "C" VEXO_status_t VEXO_get_adapter_current_personality(int aw_port_number, unsigned int domain,
                                                              unsigned int phba_port, node *adapter,
                                                              node *personality)
{
    if (!adapter || !personality)
        return VEXO_STATUS_FAILURE;
    int count = 0;
    int functions[VEXO_STORAGE_FUNCTIONS_MAX] = {};
    int types[VEXO_STORAGE_FUNCTIONS_MAX] = {};
    VEXO_status_t status = VEXO_get_storage_functions(aw_port_number, domain, phba_port, adapter, &count, functions,
                                                      types, STORAGE_LIST_ENABLED);
    if (status != VEXO_STATUS_SUCCESS)
        return status;
    const char *text = "NIC";
    // The last listed storage function decides.
    for (int i = 0; i < count; ++i) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s: function 0x%x type %d\n", __func__,
               static_cast<unsigned>(functions[i]), types[i]);
        text = profile_type_text(types[i]);
    }
    return set_prop_val(personality, "CurrentPersonality", "%s", text) != VEXO_STATUS_SUCCESS ? VEXO_STATUS_FAILURE
                                                                                               : VEXO_STATUS_SUCCESS;
}

// Chooses the reader by adapter family: AW2 and AW3 use the V1 AW configuration records, and
// Varrow uses the common profile. An unknown or unreadable family fails. Any other family returns
// success without setting CurrentPersonality.
extern "C" VEXO_status_t VEXO_get_legacy_adapter_current_personality(int aw_port_number, unsigned int domain,
                                                                     unsigned int phba_port, node *adapter,
                                                                     node *personality)
{
    if (!adapter || !personality)
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNKNOWN || family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    if (family == AW_TYPE_AW2 || family == AW_TYPE_AW3)
        return legacy_aw_personality(aw_port_number, domain, phba_port, adapter, personality);
    if (family == AW_TYPE_VARROW)
        return legacy_varrow_personality(aw_port_number, domain, phba_port, adapter, personality);
    return VEXO_STATUS_SUCCESS;
}

// Lists every storage-capable function, enabled or not, and writes one PCIe descriptor per
// function with state 1 and the requested type, so all of them take the same personality. For
// example, "NIC" on two functions writes pf_type PROFILE_PF_NIC with pf_state 1 to both.
// INVALID_OPCODE is returned unchanged so the caller can fall back to the legacy write.
extern "C" VEXO_status_t VEXO_set_adapter_personality(int aw_port_number, unsigned int domain, unsigned int phba_port,
                                                      node *adapter, const char *personality)
{
    if (!adapter || !personality)
        return VEXO_STATUS_FAILURE;
    int count = 0;
    int functions[VEXO_STORAGE_FUNCTIONS_MAX] = {};
    int types[VEXO_STORAGE_FUNCTIONS_MAX] = {};
    VEXO_status_t status = VEXO_get_storage_functions(aw_port_number, domain, phba_port, adapter, &count, functions,
                                                      types, STORAGE_LIST_ALL);
    if (status == VEXO_STATUS_INVALID_OPCODE)
        return status;
    if (status != VEXO_STATUS_SUCCESS) {
        // A failed allocation keeps its own status.
        if (status != VEXO_STATUS_FAILURE)
            vexo_set_fixed_status(VEXO_STATUS_GET_PROFILE_CONFIG_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    uint8_t pf_type = profile_pf_type(personality);
    // An empty function list or an unknown personality text is refused before anything is written.
    if (count == 0 || pf_type == 0) {
        vexo_set_fixed_status(VEXO_STATUS_PERSONALITY_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    SET_PROFILE_CONFIG_PARAMS *req = reinterpret_cast<SET_PROFILE_CONFIG_PARAMS *>(zeroed(kSetPersonalitySize));
    if (!req) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    req->word0 = 0; // profile 0, no ISAP descriptor
    req->resource_descriptor_count = static_cast<uint32_t>(count);
    // Descriptors start after the 8-byte head of word0 and the count, each RESC_DESC_SIZE bytes
    // after the one before.
    uint8_t *at = reinterpret_cast<uint8_t *>(req) + 8;
    for (int i = 0; i < count; ++i, at += RESC_DESC_SIZE) {
        SLI4_RESC_DESC_PCIE *d = reinterpret_cast<SLI4_RESC_DESC_PCIE *>(at);
        // word0 packs the descriptor type, the descriptor length in bits 8 and up, and the
        // RESC_DESC_NO_SAVE flag.
        d->word0 = RESC_DESC_PCIE | static_cast<uint32_t>(RESC_DESC_SIZE) << 8 | RESC_DESC_NO_SAVE;
        // The PF number is masked to RESC_DESC_PF_MASK before it is shifted into place, so a wide
        // value cannot spill into other bits of word1.
        d->word1 = (static_cast<uint32_t>(functions[i]) & RESC_DESC_PF_MASK) << RESC_DESC_PF_SHIFT;
        d->pf_state = 1;
        d->pf_type = pf_type;
    }
    // 22624 is below 65536, so the cast to uint16_t keeps the size whole.
    status = ioctl_set_profile_config(aw_port_number, req, static_cast<uint16_t>(kSetPersonalitySize), domain,
                                      phba_port, adapter_driver(adapter));
    vexo_dfree(req);
    if (status == VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_SUCCESS;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_profile_config failed with status = %d\n", __func__,
           status);
    // A not-supported answer from the firmware is kept as it is; every other failure becomes
    // VEXO_STATUS_SET_PROFILE_CONFIG_FAILED.
    vexo_set_fixed_status(status == VEXO_STATUS_PERSONALITY_NOT_SUPPORTED ? VEXO_STATUS_PERSONALITY_NOT_SUPPORTED
                                                                          : VEXO_STATUS_SET_PROFILE_CONFIG_FAILED);
    return VEXO_STATUS_FAILURE;
}

// Reads the AW configuration, copies it into the set request and changes only the PCIe records of
// PF 2 and 3 before writing the whole block back, so other records go back as they were read.
// "NIC" changes only pf_type and keeps pf_state, while "iSCSI" and "FCoE" also set pf_state to 0.
// Any other text changes no record, yet the configuration is still written.
extern "C" VEXO_status_t VEXO_set_legacy_adapter_personality(int aw_port_number, unsigned int domain,
                                                             unsigned int phba_port, node *adapter,
                                                             const char *personality)
{
    if (!adapter || !personality)
        return VEXO_STATUS_FAILURE;
    GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *conf =
        reinterpret_cast<GET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *>(zeroed(AW_CONFIG_RESOURCES_SIZE));
    if (!conf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t status = ioctl_get_aw_conf(aw_port_number, conf, AW_CONFIG_RESOURCES_SIZE, domain, phba_port,
                                             instance_number(adapter));
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_aw_conf failed with status = %d\n", __func__, status);
        vexo_dfree(conf);
        vexo_set_fixed_status(VEXO_STATUS_SET_AW_CONF_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *req =
        reinterpret_cast<SET_AW_CONFIGURATION_AND_RESOURCES_PARAMS *>(zeroed(AW_CONFIG_RESOURCES_SIZE));
    if (!req) {
        vexo_dfree(conf);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    // Both buffers are AW_CONFIG_RESOURCES_SIZE bytes, so the whole answer is copied into the
    // request.
    std::memcpy(req, conf, AW_CONFIG_RESOURCES_SIZE);
    vexo_dfree(conf);
    uint32_t count = req->resource_descriptor_count;
    // The loop is capped at AW_RESOURCES_MAX records whatever count the firmware reports.
    if (count > AW_RESOURCES_MAX)
        count = AW_RESOURCES_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        AW_RESOURCES &r = req->resources[i];
        AW_RESOURCES_PCIE &pcie = r.resource_descriptor.pcie;
        if (r.resource_type != AW_RESOURCE_TYPE_PCIE || (pcie.pf_num != kLegacyPfA && pcie.pf_num != kLegacyPfB))
            continue;
        if (strcasecmp(personality, "NIC") == 0) {
            pcie.pf_type = AW_PF_TYPE_NIC;
        } else if (strcasecmp(personality, "iSCSI") == 0) {
            pcie.pf_type = AW_PF_TYPE_ISCSI;
            pcie.pf_state = 0;
        } else if (strcasecmp(personality, "FCoE") == 0) {
            pcie.pf_type = AW_PF_TYPE_FCOE;
            pcie.pf_state = 0;
        }
    }
    status = ioctl_set_aw_conf(aw_port_number, req, AW_CONFIG_RESOURCES_SIZE, domain, phba_port,
                               instance_number(adapter));
    vexo_dfree(req);
    if (status == VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_SUCCESS;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_aw_conf failed with status = %d\n", __func__, status);
    vexo_set_fixed_status(status == VEXO_STATUS_PERSONALITY_NOT_SUPPORTED ? VEXO_STATUS_PERSONALITY_NOT_SUPPORTED
                                                                          : VEXO_STATUS_SET_AW_CONF_FAILED);
    return VEXO_STATUS_FAILURE;
}

// Read handler whose adapter is the property's grandparent. On a VF it answers through
// refuse_on_vf, and on Varrow it stores "N/A". Otherwise it asks the firmware through the port of
// the target function and stores the returned text in the group. In both storing cases
// answer_cached then fills value.
VEXO_status_t handle_ConfiguredPersonality(node *property, char *value, int type)
{
    (void)type; // read only
    node *group = property ? property->parent : nullptr;
    node *adapter = group ? group->parent : nullptr;
    // A non-null adapter can only come from a non-null property and group, so property is
    // dereferenced here only after that check.
    if (!adapter || property->node_type != VEXO_NODE_PROPERTY || !property->u.prop)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(adapter))
        return refuse_on_vf(value);
    int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE) {
        vexo_set_fixed_status(VEXO_STATUS_GET_CONF_PERSONALITY_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    if (family == AW_TYPE_VARROW) {
        set_prop_val(group, "ConfiguredPersonality", "N/A");
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    node *function = target_function(adapter);
    if (!function) {
        vexo_set_fixed_status(VEXO_STATUS_GET_CONF_PERSONALITY_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    int port = get_port_number(function);
    unsigned int phba_port = get_phba_port_number(function);
    unsigned int domain = get_domain_id(property);
    IOCTL_COMMON_GET_CONFIGURED_PERSONALITY *cmd = reinterpret_cast<IOCTL_COMMON_GET_CONFIGURED_PERSONALITY *>(
        zeroed(IOCTL_HEADER_SIZE + kConfiguredPersonalityRequest));
    if (!cmd) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    VEXO_status_t status =
        ioctl_get_configured_personality(port, cmd, kConfiguredPersonalityRequest, domain, phba_port,
                                         get_port_bitmap(instance_number(adapter), static_cast<int>(phba_port)));
    if (status != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_configured_personality failed with status = %d\n",
               __func__, status);
        vexo_dfree(cmd);
        vexo_set_fixed_status(VEXO_STATUS_GET_CONF_PERSONALITY_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    // The firmware may tell a longer text than the answer holds.
    uint32_t len = cmd->hdr.response.response_length;
    if (len > kConfiguredPersonalityRequest)
        len = kConfiguredPersonalityRequest;
    char text[VEXO_VALUE_SIZE] = {};
    // Copies the payload that follows the header. For example, a reported length of 20 copies only
    // 8 bytes, and the rest of the zeroed buffer ends the text.
    std::memcpy(text, reinterpret_cast<const uint8_t *>(cmd) + IOCTL_HEADER_SIZE, len);
    vexo_dfree(cmd);
    if (set_prop_val(group, "ConfiguredPersonality", "%s", text) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// Action handler whose adapter is the parent of context; params[0] holds the wanted personality.
// It is refused on a VF. It tries the profile write first and uses the legacy AW configuration
// write only when the firmware rejects that opcode. After a successful write it rereads
// CurrentPersonality. When that reading differs from the wanted text, ignoring case, it still
// returns success but sets VEXO_STATUS_PERSONALITY_CHANGED.
VEXO_status_t do_SetPersonality(node *context, node *action_node, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *adapter = context ? context->parent : nullptr;
    if (!adapter || !action_node)
        return VEXO_STATUS_FAILURE;
    unsigned int domain = get_domain_id(action_node);
    unsigned int phba_port = get_phba_port_number(action_node);
    if (vexo_on_vf(adapter)) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
        return VEXO_STATUS_FAILURE;
    }
    node *function = target_function(adapter);
    if (!function) {
        vexo_set_fixed_status(VEXO_STATUS_SET_AW_CONF_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    int port = get_port_number(function);
    const char *wanted = params[0];
    VEXO_status_t status = VEXO_set_adapter_personality(port, domain, phba_port, adapter, wanted);
    if (status == VEXO_STATUS_INVALID_OPCODE)
        status = VEXO_set_legacy_adapter_personality(port, domain, phba_port, adapter, wanted);
    // Any failure from either write, INVALID_OPCODE from the legacy one included, is returned as
    // plain failure.
    if (status != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    char current[VEXO_VALUE_SIZE] = {};
    if (internal_get_property(context, "CurrentPersonality", current) != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_GET_AW_CONF_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    // What runs changes at the next reboot.
    if (strcasecmp(current, wanted) != 0)
        vexo_set_fixed_status(VEXO_STATUS_PERSONALITY_CHANGED);
    return VEXO_STATUS_SUCCESS;
}
