/*
 * Reads and writes the extended timeout (ETO) of iSCSI target sessions through the firmware's
 * session configuration commands. read_session_config asks the firmware for the answer's length,
 * fetches the whole configuration and copies out the fields a write has to send back. set_eto_prop
 * resends those fields beside the new timeout, then reads the target's value back.
 * handle_Target_ETO sends a property read to get_eto_prop and a property write to set_eto_prop
 * once for each session of the target. refresh_eto gives targets without sessions the controller
 * default, and the client-attach walk calls it for every LogicalHBA.
 */
#include "mgmt/aw/vexo-backend/iscsi/target_eto.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_targets.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/transport/ioctl_header.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/validate.h"

namespace
{

// Largest ETO parse_eto accepts: 3600 passes, 3601 is refused.
const long kEtoMax = 3600;

// GET_SESSION_CONFIGURATION_PARAMS answer
const size_t kGetSize = 276;
// Byte offsets in the GET answer: session handle at 0, timeout at 4, TMF byte at 8, name from 12
// to 236, BTL from 240 to 276, so kGetSize is the end of the last field read.
const size_t kGetTimeout = 4;
const size_t kGetTmf = 8;
const size_t kGetTargetName = 12;
const size_t kGetBtl = 240;
const size_t kTargetNameSize = 224;
const size_t kBtlSize = 36;

// SET_SESSION_CONFIGURATION_PARAMS request
const size_t kSetFlags = 4;
// The SET request puts a flags word at 4, so every later field sits 4 bytes further on than in the
// GET answer (timeout 8 against 4, BTL 244 against 240).
const size_t kSetTimeout = 8;
const size_t kSetTmf = 12;
const size_t kSetTargetName = 16;
const size_t kSetBtl = 244;
// Flags value sent at kSetFlags with every ETO write.
const uint32_t kSetsTimeout = 1;

// The ETO text as a number in C notation, within the property's range.
bool parse_eto(const char *value, uint32_t *out)
{
    // The leading-digit test refuses the signs and spaces strtol would otherwise skip, so "-1" and
    // " 5" are both rejected.
    if (!value || value[0] < '0' || value[0] > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    // Base 0 takes C notation: "0x1F" gives 31 and "010" gives 8. "09" stops at '9', leaves *end
    // non-zero and is refused.
    long v = std::strtol(value, &end, 0);
    // errno catches overflow, and *end refuses trailing text such as "10s".
    if (errno != 0 || *end != '\0' || v < 0 || v > kEtoMax)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// The fields of one session's configuration that a write sends back.
struct SessionConfig {
    uint32_t extended_timeout;
    uint8_t tmf_method;
    uint8_t target_name[kTargetNameSize];
    uint8_t btl_mapping[kBtlSize];
};

// Two commands: the first returns the configuration's length, the second fills a buffer of exactly
// that length. Only on success are the fields copied into `out`.
VEXO_status_t read_session_config(int aw, unsigned int domain, unsigned int port, int32_t session_handle,
                                  SessionConfig *out)
{
    GET_SESSION_CONFIGURATION_PARAMS query;
    std::memset(&query, 0, sizeof query);
    // The size query names the session by its handle, little-endian at offset 0.
    put_le32(query.data, static_cast<uint32_t>(session_handle));
    uint16_t length = 0;
    VEXO_status_t st = ioctl_get_sessionconfig_size(aw, &query, &length, domain, port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_sessionconfig_size failed with status = %d\n",
               __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return st;
    }
    // The firmware's length must hold the fields read below and fit one
    // command.
    if (length < kGetSize || length > UINT16_MAX - IOCTL_HEADER_SIZE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: session configuration length %u refused\n", __func__,
               static_cast<unsigned>(length));
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        return VEXO_STATUS_FAILURE;
    }
    // `length` is at least kGetSize here, so every fixed offset read below lies inside the buffer.
    uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(length));
    if (!buf) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    std::memset(buf, 0, length);
    // The fresh buffer needs the handle again, since the fetch request is built in it.
    put_le32(buf, static_cast<uint32_t>(session_handle));
    st = ioctl_get_session_conf(aw, reinterpret_cast<GET_SESSION_CONFIGURATION_PARAMS *>(buf), length, domain, port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_session_conf failed with status = %d\n", __func__, st);
        vexo_dfree(buf);
        vexo_set_fixed_status(VEXO_STATUS_GET_SESSION_CONFIG);
        return st;
    }
    out->extended_timeout = le32_at(buf + kGetTimeout);
    out->tmf_method = buf[kGetTmf];
    std::memcpy(out->target_name, buf + kGetTargetName, kTargetNameSize);
    std::memcpy(out->btl_mapping, buf + kGetBtl, kBtlSize);
    vexo_dfree(buf);
    return VEXO_STATUS_SUCCESS;
}

} // namespace

// The unnamed fifth argument is never read. A failure of read_session_config returns its status as
// the int result, so non-zero codes other than 1 can come back.
extern "C" int get_eto_prop(int be_port_number, unsigned int domainid, unsigned int phba_port, node *target, int)
{
    if (!target)
        return 1;
    if (iscsi_by_callback(be_port_number))
        return set_prop_val(target, "ETO", "N/A") != VEXO_STATUS_SUCCESS ? 1 : 0;
    int32_t handle = 0;
    // Only the first Session is consulted, which is why the Target shows its first session's
    // value.
    if (!bootwalk::session_handle_of(get_first_instance(target, "Session"), &handle))
        return 1;
    SessionConfig cfg;
    VEXO_status_t st = read_session_config(be_port_number, domainid, phba_port, handle, &cfg);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    return set_prop_val(target, "ETO", "%u", cfg.extended_timeout) != VEXO_STATUS_SUCCESS ? 1 : 0;
}

extern "C" int set_eto_prop(int be_port_number, unsigned int domainid, unsigned int phba_port, node *target,
                            const char *value, int session_handle)
{
    // The value is checked before any command, so a bad value sends nothing to the firmware.
    uint32_t eto = 0;
    if (!parse_eto(value, &eto)) {
        vexo_set_fixed_status(VEXO_STATUS_API_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    SessionConfig cfg;
    // The current configuration is read first so that the TMF method, target name and BTL mapping
    // go back unchanged in the request.
    VEXO_status_t st = read_session_config(be_port_number, domainid, phba_port, session_handle, &cfg);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    SET_SESSION_CONFIGURATION_PARAMS req;
    std::memset(&req, 0, sizeof req);
    put_le32(req.data, static_cast<uint32_t>(session_handle));
    put_le32(req.data + kSetFlags, kSetsTimeout);
    put_le32(req.data + kSetTimeout, eto);
    req.data[kSetTmf] = cfg.tmf_method;
    std::memcpy(req.data + kSetTargetName, cfg.target_name, kTargetNameSize);
    std::memcpy(req.data + kSetBtl, cfg.btl_mapping, kBtlSize);
    st = ioctl_set_session_conf(be_port_number, &req, domainid, phba_port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_session_conf failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SET_SESSION_CONFIG);
        return st;
    }
    // The read-back uses the first session, so after writing a later session the property still
    // shows the first session's timeout.
    return get_eto_prop(be_port_number, domainid, phba_port, target, 0);
}

// `type` 0 is a read, anything else a write. The parent of the property is the Target whose
// sessions are touched.
VEXO_status_t handle_Target_ETO(node *property, char *value, int type)
{
    node *target = property ? property->parent : nullptr;
    if (!target || !value)
        return VEXO_STATUS_FAILURE;
    int aw = get_port_number(property);
    unsigned int domain = get_domain_id(property), port = get_phba_port_number(property);
    // A read of a target without sessions leaves the stored value as it is: the last written
    // value, or the default refresh_eto put there.
    if (type == 0) {
        if (iscsi_by_callback(aw)) {
            set_prop_val(target, "ETO", "N/A");
        } else if (get_first_instance(target, "Session")) {
            int r = get_eto_prop(aw, domain, port, target, 0);
            if (r != 0)
                return static_cast<VEXO_status_t>(r);
        }
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // The value is kept as typed, and the logins read it in decimal.
    if (vexo_property_number(property, value, nullptr) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // Callback-managed functions refuse the write only after the value has passed the property's
    // number check.
    if (iscsi_by_callback(aw)) {
        vexo_set_fixed_status(VEXO_STATUS_CFG_ETO_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    uint32_t eto = 0;
    if (!parse_eto(value, &eto)) {
        vexo_set_fixed_status(VEXO_STATUS_API_INVALID_VALUE);
        return VEXO_STATUS_FAILURE;
    }
    // Sessions are written one by one and the loop stops at the first failure, so earlier sessions
    // keep the new timeout while later ones keep the old one.
    for (node *s = get_first_instance(target, "Session"); s && vexo_is_instance(s); s = next_group_instance(s)) {
        int32_t handle = 0;
        if (!bootwalk::session_handle_of(s, &handle))
            return VEXO_STATUS_FAILURE;
        int r = set_eto_prop(aw, domain, port, target, value, handle);
        if (r != 0)
            return static_cast<VEXO_status_t>(r);
    }
    // Each set_eto_prop stored the numeric read-back; this final store replaces it with the text
    // as typed, so "0x10" stays "0x10".
    return set_prop_val(target, "ETO", "%s", value) != VEXO_STATUS_SUCCESS ? VEXO_STATUS_FAILURE
                                                                          : VEXO_STATUS_SUCCESS;
}

// Targets that have a session are skipped. A fresh controller attribute fetch is made for each
// session-less target. The first failure returns 1 and leaves the later targets unchanged.
extern "C" int refresh_eto(node *lhba, unsigned int domainid, unsigned int phba_port)
{
    if (!lhba)
        return 1;
    int aw = get_port_number(lhba);
    for (node *t = get_first_instance(lhba, "Target"); t && vexo_is_instance(t); t = next_group_instance(t)) {
        if (get_first_instance(t, "Session"))
            continue;
        MGMT_CONTROLLER_ATTRIBUTES attribs;
        std::memset(&attribs, 0, sizeof attribs);
        if (ioctl_fetch_controller_attribs(aw, &attribs, domainid, phba_port, VEXO_DRIVER_ISCSI) !=
            VEXO_STATUS_SUCCESS)
            return 1;
        if (set_prop_val(t, "ETO", "%u", attribs.hba_attribs.default_extended_timeout) != VEXO_STATUS_SUCCESS)
            return 1;
    }
    return 0;
}

extern "C" int VEXO_refresh_backend_client_iscsi_targets(void)
{
    // A missing root leaves the walk empty, and 0 is still returned.
    node *root = get_node(0);
    // Adapters without iSCSI functions and functions without a LogicalHBA
    // are passed over, so the ones after them still get their defaults.
    for (node *a = root ? get_first_instance(root, "Arcwright") : nullptr; a && vexo_is_instance(a);
         a = next_group_instance(a)) {
        for (node *f = get_first_instance(a, "iSCSIPhysicalHBA"); f && vexo_is_instance(f);
             f = next_group_instance(f)) {
            // The LogicalHBA's instance number serves as the domain id. refresh_eto's result is
            // ignored so that one failing LogicalHBA does not stop the rest.
            for (node *l = get_first_instance(f, "LogicalHBA"); l && vexo_is_instance(l); l = next_group_instance(l))
                refresh_eto(l, static_cast<unsigned int>(instance_number(l)), get_phba_port_number(f));
        }
    }
    return 0;
}
