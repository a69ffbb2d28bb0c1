/*
 * Reads an adapter's NC-SI configuration into property texts and writes one dynamic setting back.
 * Both entry points first call find_target to address the adapter's commands, then call
 * read_config to fetch the 72-byte answer. VEXO_get_ncsi_attributes stops at the first case that
 * leaves nothing more to show: a Varrow, an NC-SI state other than 1, or a family other than AW2.
 * Only AW2 fills the static or dynamic group. set_ncsi_attributes reads before it writes, so every
 * dynamic field it does not change goes back to the firmware unchanged.
 */
#include "mgmt/aw/vexo-backend/network/ncsi_config.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_ncsi_logs.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"

namespace
{

// read_config copies the whole request record into the answer with memcpy, so the two types must
// have the same size.
static_assert(sizeof(IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS) ==
                  sizeof(IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS_OUT),
              "the read's record and its answer have one size");
// set_ncsi_attributes fills the write request by copying one TAVI_DYNAMIC_CONFIG over it.
static_assert(sizeof(IOCTL_COMMON_SET_NCSI_DYNAMIC_CONFIGURATION_PARAMS) == sizeof(TAVI_DYNAMIC_CONFIG),
              "the write carries one dynamic record");

// Where the commands of an adapter's NC-SI go: its first function.
struct ncsi_target {
    // The NCSI group's parent; find_target fills the other three fields from the function that
    // target_function returns for it.
    node *adapter;
    int port;
    unsigned int phba_port;
    unsigned int domain;
};

// Returns false when target_function gives no function; port, phba_port and domain are then left
// unset.
bool find_target(node *ncsi, ncsi_target *t)
{
    t->adapter = ncsi ? ncsi->parent : nullptr;
    node *function = target_function(t->adapter);
    if (!function)
        return false;
    t->port = get_port_number(function);
    t->phba_port = get_phba_port_number(function);
    t->domain = get_domain_id(function);
    return true;
}

// The request record is zeroed, and it is copied into `out` only on success. On failure `out`
// keeps whatever the caller put there; both callers zero it first.
VEXO_status_t read_config(const ncsi_target &t, IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS_OUT *out)
{
    IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    VEXO_status_t status = ioctl_get_ncsi_attributes(t.port, &rec, t.domain, t.phba_port, instance_number(t.adapter));
    if (status == VEXO_STATUS_SUCCESS)
        std::memcpy(out, &rec, sizeof rec);
    return status;
}

// Counts a failed store.
void store(bool *failed, node *group, const char *name, const char *format, ...) __attribute__((format(printf, 4, 5)));
// The formatted text is cut to VEXO_VALUE_SIZE and stored through "%s", so it is never read as a
// format. `failed` is only ever set, never cleared, so one flag collects every failed store of a
// call.
void store(bool *failed, node *group, const char *name, const char *format, ...)
{
    char text[VEXO_VALUE_SIZE];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (set_prop_val(group, name, "%s", text) != VEXO_STATUS_SUCCESS)
        *failed = true;
}

// "Yes" for 1, "No" for 0; any other byte keeps the property.
void store_yes_no(bool *failed, node *group, const char *name, uint8_t byte)
{
    if (byte == 1)
        store(failed, group, name, "Yes");
    else if (byte == 0)
        store(failed, group, name, "No");
}

void store_mac(bool *failed, node *group, const char *name, const uint8_t *mac)
{
    // Six lowercase two-digit hex bytes joined by colons; for example, bytes 0x00 0x1B 0x2C 0x3D
    // 0x4E 0x5F give "00:1b:2c:3d:4e:5f".
    store(failed, group, name, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// The fields from port0_mac on, which both records share.
template <typename Config> void store_ports(bool *failed, node *group, const Config &cfg)
{
    // Works for both record types because they use the same field names from port0_mac on. The
    // static record's port_swap is stored separately by the caller.
    store_yes_no(failed, group, "EnableWOLPort0", cfg.enable_port0_wol);
    store_mac(failed, group, "Port0MAC", cfg.port0_mac);
    store_yes_no(failed, group, "EnableWOLPort1", cfg.enable_port1_wol);
    store_mac(failed, group, "Port1MAC", cfg.port1_mac);
    store(failed, group, "MgmtVLANId", "%d", cfg.default_vlanid);
}

void set_wol(uint8_t *byte, const char *value)
{
    // "Yes" sets bit 0 and keeps the byte's other bits. "No" clears the whole byte. Any other text
    // leaves the byte unchanged, and the record is still written.
    if (strcasecmp(value, "Yes") == 0)
        *byte |= 1;
    else if (strcasecmp(value, "No") == 0)
        *byte = 0;
}

} // namespace

extern "C" int VEXO_get_ncsi_attributes(int, unsigned int, node *ncsi, node *parent, int, int flag)
{
    if (!ncsi || !parent)
        return VEXO_STATUS_FAILURE;
    ncsi_target t;
    if (!find_target(ncsi, &t))
        return VEXO_STATUS_FAILURE;
    // The family decides how far the read goes: Varrow is never asked, and only AW2 reaches the
    // configuration groups.
    int family = get_aw_type(t.adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    bool failed = false;
    if (family == AW_TYPE_VARROW) {
        store(&failed, ncsi, "NCSISupport", "Not Supported");
        store(&failed, ncsi, "NCSIAWHandShake", "N/A");
        return failed ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
    }
    IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS_OUT cfg;
    std::memset(&cfg, 0, sizeof cfg);
    VEXO_status_t status = read_config(t, &cfg);
    if (status != VEXO_STATUS_SUCCESS)
        return status;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ncsi_state = %d\n", __func__, cfg.ncsi_state);
    // Any state other than 1, including 0, is shown as unsupported, and the handshake is shown as
    // N/A.
    if (cfg.ncsi_state != 1) {
        store(&failed, ncsi, "NCSISupport", "Not Supported");
        store(&failed, ncsi, "NCSIAWHandShake", "N/A");
        return failed ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
    }
    store(&failed, ncsi, "NCSISupport", "Supported");
    if (family != AW_TYPE_AW2) {
        store(&failed, ncsi, "NCSIAWHandShake", "N/A");
        return failed ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
    }
    node *stat = nullptr, *dyn = nullptr;
    // Back-end start builds the two groups; later refreshes look up their instance "0". If either
    // group is missing, the call fails before NCSIAWHandShake is stored.
    if (flag == 1) {
        stat = initialize_NCSIStaticConfiguration(ncsi, nullptr, nullptr, nullptr);
        dyn = initialize_NCSIDynamicConfiguration(ncsi, nullptr, nullptr, nullptr);
    } else {
        stat = get_selected_group_node(ncsi, "NCSIStaticConfiguration", "0");
        dyn = get_selected_group_node(ncsi, "NCSIDynamicConfiguration", "0");
    }
    if (!stat || !dyn)
        return VEXO_STATUS_FAILURE;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ncsi_handshake_status = %d\n", __func__,
           cfg.ncsi_handshake_status);
    // A handshake status other than 0 or 1 leaves NCSIAWHandShake as it was.
    if (cfg.ncsi_handshake_status == 0)
        store(&failed, ncsi, "NCSIAWHandShake", "Success");
    else if (cfg.ncsi_handshake_status == 1)
        store(&failed, ncsi, "NCSIAWHandShake", "Error");
    // `parent` picks which record is shown, even though both groups were looked up. When parent is
    // neither group, only NCSISupport and NCSIAWHandShake change.
    if (node_named(parent, "NCSIStaticConfiguration")) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:In to NCSIStaticConfiguration\n", __func__);
        const TAVI_STATIC_CONFIG &s = cfg.tavi_static_cfg;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:port_swap = %d\n", __func__, s.port_swap);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:enable_port0_wol = %d\n", __func__, s.enable_port0_wol);
        store_yes_no(&failed, stat, "PortSwap", s.port_swap);
        store_ports(&failed, stat, s);
    } else if (node_named(parent, "NCSIDynamicConfiguration")) {
        store_ports(&failed, dyn, cfg.tavi_dynamic_cfg);
    }
    return failed ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

int set_ncsi_attributes(int, unsigned int, const char *name, node *ncsi, int, const char *value)
{
    if (!name || !value)
        return VEXO_STATUS_FAILURE;
    ncsi_target t;
    if (!find_target(ncsi, &t))
        return VEXO_STATUS_FAILURE;
    IOCTL_COMMON_GET_NCSI_CONFIGURATION_PARAMS_OUT cfg;
    std::memset(&cfg, 0, sizeof cfg);
    VEXO_status_t status = read_config(t, &cfg);
    if (status != VEXO_STATUS_SUCCESS)
        return status;
    // A name that matches none of the branches below still sends this copy of the dynamic record,
    // unchanged.
    TAVI_DYNAMIC_CONFIG dyn = cfg.tavi_dynamic_cfg;
    if (strcasecmp(name, "EnableWOLPort0") == 0) {
        set_wol(&dyn.enable_port0_wol, value);
    } else if (strcasecmp(name, "EnableWOLPort1") == 0) {
        set_wol(&dyn.enable_port1_wol, value);
    } else if (strcasecmp(name, "Port0MAC") == 0 || strcasecmp(name, "Port1MAC") == 0) {
        uint8_t mac[6] = {};
        // An unparsable MAC sets the fixed status VEXO_STATUS_API_INVALID_VALUE, and nothing is
        // sent.
        if (!validateMACAddress(value, mac)) {
            vexo_set_fixed_status(VEXO_STATUS_API_INVALID_VALUE);
            return VEXO_STATUS_FAILURE;
        }
        std::memcpy(strcasecmp(name, "Port0MAC") == 0 ? dyn.port0_mac : dyn.port1_mac, mac, sizeof mac);
    } else if (strcasecmp(name, "MgmtVLANId") == 0) {
        // The number is cut to 16 bits, so "70000" is stored as 4464.
        dyn.default_vlanid = static_cast<uint16_t>(std::atoi(value));
    }
    IOCTL_COMMON_SET_NCSI_DYNAMIC_CONFIGURATION_PARAMS req;
    // The sizes are equal by the static_assert at the top of the file.
    std::memcpy(&req, &dyn, sizeof req);
    status = ioctl_set_ncsi_attributes(t.port, &req, t.domain, t.phba_port, instance_number(t.adapter));
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "set_ncsi_attributes status = %d\n", status);
    if (status != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_SET_NCSI_DYNAMIC);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "ioctl_set_ncsi_attributes has failed.\n");
        return status;
    }
    return VEXO_STATUS_SUCCESS;
}
