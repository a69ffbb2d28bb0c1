/*
 * Serves a port's PortState, TXThrottle, BeaconState, TxFlowControl and RxFlowControl properties,
 * and its Beacon action. Each handler first resolves a PortRoute (adapter, port node, domain,
 * physical port, driver) and picks a command layout by the ASIC family that get_aw_type reports. A
 * read (type 0) asks the firmware, stores the text in the port property with set_prop_val, then
 * answer_cached copies it into value. A write of PortState or TXThrottle first re-reads through
 * the same handler with type 0 and sends nothing when the text already matches. A flow-control
 * write always sends both directions, so the direction not being set is taken from the port's
 * stored property.
 */
#include "mgmt/aw/vexo-backend/network/port_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/validate.h"

namespace
{

// Texts stored in and compared against port properties; every comparison uses strcasecmp, so
// "enabled" or "ENABLED" match too.
const char kEnabled[] = "Enabled";
const char kDisabled[] = "Disabled";
const char kNotAvailable[] = "N/A";
// Message stored as the last status when a TXThrottle write is neither 1 nor 2.
const char kThrottleInvalid[] = "Invalid Value. Valid values are 1 or 2.";

// Any text other than Enabled, including an empty string or "N/A", counts as disabled.
bool is_enabled(const char *text)
{
    return strcasecmp(text, kEnabled) == 0;
}

// The current text of the port property `name`, read through its handler.
bool read_port_property(node *port, const char *name, char *out)
{
    // Cleared first so a failed read leaves an empty string instead of stale bytes.
    out[0] = '\0';
    return internal_get_property(port, name, out) == VEXO_STATUS_SUCCESS;
}

// The multichannel mode configured for port 0 of the adapter; the adapter's
// mode follows it whatever port is written.
bool configured_mc_type(node *adapter, char *out)
{
    // Walks ProfileManagement, then ConfiguredProfile, then Port "0"; a missing step at any level
    // gives nullptr and ends in the one failure below.
    node *pm = internal_get_node(adapter, "ProfileManagement", VEXO_NODE_GROUP);
    node *configured = pm ? internal_get_node(pm, "ConfiguredProfile", VEXO_NODE_GROUP) : nullptr;
    node *port0 = configured ? get_selected_group_node(configured, "Port", "0") : nullptr;
    if (!port0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get the configured profile port\n", __func__);
        return false;
    }
    out[0] = '\0';
    if (internal_get_property(port0, "MCType", out) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get MCType\n", __func__);
        return false;
    }
    return true;
}

// The flow-control write of one port: both directions, with the lock and
// active bits of an NPAR mode.
VEXO_status_t send_flow_control(const PortRoute &r, bool tx, bool rx, const char *mc_type)
{
    // Zeroed so immediate and every field not set below go out as 0.
    MANAGE_FLOW_CTRL_IN_PARAMETERS in;
    std::memset(&in, 0, sizeof in);
    // Only the low 6 bits of phba_port are sent as the port number, e.g. phba_port 0x41 gives 1.
    in.port_number = r.phba_port & 0x3F;
    in.tx_flow_control = tx ? 1 : 0;
    in.rx_flow_control = rx ? 1 : 0;
    in.mode = FLOW_CTRL_MODE_SET;
    in.immediate = 0;
    // Only an NPAR mode sets lock and active; any other text, including an empty one, sends both
    // as 0.
    const bool npar = strcasecmp(mc_type, "NPAR") == 0;
    in.lock = npar ? 1 : 0;
    in.active = npar ? 1 : 0;
    IOCTL_COMMON_MANAGE_FLOW_CONTROL cmd;
    std::memset(&cmd, 0, sizeof cmd);
    // The input struct is copied byte for byte into the command's params buffer, which is what the
    // ioctl carries.
    std::memcpy(cmd.params, &in, sizeof in);
    // A failed send is logged and its status returned; no fixed status is set here, so callers see
    // only the return.
    VEXO_status_t st = ioctl_mgmt_flow_control(r.aw_port_number, &cmd, r.domain, r.phba_port);
    if (st != VEXO_STATUS_SUCCESS)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_mgmt_flow_control failed with status = %d\n", __func__,
               st);
    return st;
}

// Reads both flow-control directions of a port into its properties.
VEXO_status_t read_flow_control(const PortRoute &r, int family)
{
    unsigned int tx = 0, rx = 0;
    // AW3 has its own query command; every other family queries through the manage command in
    // QUERY mode and reads the answer back from the same params buffer.
    if (family == AW_TYPE_AW3) {
        IOCTL_COMMON_GET_FLOW_CONTROL cmd;
        std::memset(&cmd, 0, sizeof cmd);
        VEXO_status_t st = ioctl_common_get_flow_control(r.aw_port_number, &cmd, r.domain, r.phba_port, r.driver);
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_common_get_flow_control failed with status = %d\n",
                   __func__, st);
            return VEXO_STATUS_FAILURE;
        }
        tx = cmd.params.response.tx_flow_control;
        rx = cmd.params.response.rx_flow_control;
    } else {
        MANAGE_FLOW_CTRL_IN_PARAMETERS in;
        std::memset(&in, 0, sizeof in);
        in.port_number = r.phba_port & 0x3F;
        in.mode = FLOW_CTRL_MODE_QUERY;
        IOCTL_COMMON_MANAGE_FLOW_CONTROL cmd;
        std::memset(&cmd, 0, sizeof cmd);
        std::memcpy(cmd.params, &in, sizeof in);
        VEXO_status_t st = ioctl_mgmt_flow_control(r.aw_port_number, &cmd, r.domain, r.phba_port);
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_mgmt_flow_control failed with status = %d\n",
                   __func__, st);
            return VEXO_STATUS_FAILURE;
        }
        MANAGE_FLOW_CTRL_OUT_PARAMETERS out;
        std::memcpy(&out, cmd.params, sizeof out);
        tx = out.tx_flow_control;
        rx = out.rx_flow_control;
    }
    // Both directions are stored at once; a failure to store either one is a failure.
    return VEXO_update_flow_control_props(r.port, tx, rx) == 0 ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}

} // namespace

// Type 0 reads the port state from the firmware; any other type writes value to it.
VEXO_status_t handle_PortState(node *property, char *value, int type)
{
    PortRoute r;
    if (!value || !route_of_property(property, &r))
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(r.adapter);
    if (family == AW_TYPE_UNREADABLE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get the be_type\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    const bool varrow = family == AW_TYPE_VARROW;
    // The VARROW family takes a link number in its request; the common layout does not.
    if (type == 0) {
        // On a VF the answer comes from refuse_on_vf instead of a firmware read.
        if (vexo_on_vf(r.port))
            return refuse_on_vf(value);
        bool enabled = false;
        VEXO_status_t st;
        if (varrow) {
            VARROW_IOCTL_COMMON_GET_PORT_STATUS_PARAMS rec;
            std::memset(&rec, 0, sizeof rec);
            rec.request.linkNumber = r.phba_port & 0x3F;
            st = ioctl_varrow_get_port_state(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
            // A port_status of 1 is Enabled; every other value is Disabled. The value is only used
            // once the status below is a success.
            enabled = rec.response.port_status == 1;
        } else {
            IOCTL_COMMON_GET_PORT_STATUS_PARAMS rec;
            std::memset(&rec, 0, sizeof rec);
            st = ioctl_get_port_state(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
            enabled = rec.response.port_status == 1;
        }
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: get port state failed with status = %d\n", __func__, st);
            vexo_set_fixed_status(VEXO_STATUS_GET_PORT_STATE);
            return VEXO_STATUS_FAILURE;
        }
        if (set_prop_val(r.port, "PortState", "%s", enabled ? kEnabled : kDisabled) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        // The stored property, not the local flag, is what goes back to the caller.
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }

    // A write on a VF sets a fixed status and fails, unlike a read, which is answered through
    // refuse_on_vf.
    if (vexo_on_vf(r.port)) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED_ON_VM);
        return VEXO_STATUS_FAILURE;
    }
    char current[VEXO_VALUE_SIZE] = "";
    // Re-reading through this handler refreshes the property and gives the current text; a
    // case-insensitive match means nothing is sent and the write succeeds.
    if (handle_PortState(property, current, 0) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (strcasecmp(current, value) == 0)
        return VEXO_STATUS_SUCCESS;
    // Only a value that reads Enabled sends 1; any other text, e.g. "Off", sends 0.
    const bool enable = is_enabled(value);
    VEXO_status_t st;
    if (varrow) {
        VARROW_IOCTL_COMMON_SET_PORT_STATUS_PARAMS rec;
        std::memset(&rec, 0, sizeof rec);
        rec.request.linkEnable = enable ? 1 : 0;
        rec.request.linkNumber = r.phba_port & 0x3F;
        st = ioctl_varrow_set_port_state(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    } else {
        IOCTL_COMMON_ENABLE_DISABLE_PORT_PARAMS rec;
        std::memset(&rec, 0, sizeof rec);
        rec.request.port_status = enable ? 1 : 0;
        st = ioctl_set_port_state(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    }
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: set port state failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SET_PORT_STATE);
        return VEXO_STATUS_FAILURE;
    }
    // The property is not updated here; the next read fetches the new state.
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_TXThrottle(node *property, char *value, int type)
{
    PortRoute r;
    if (!value || !route_of_property(property, &r))
        return VEXO_STATUS_FAILURE;
    // The VF check comes before the type test, so a write on a VF is also answered through
    // refuse_on_vf.
    if (vexo_on_vf(r.port))
        return refuse_on_vf(value);
    int family = get_aw_type(r.adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // This family stores N/A for a read and for a write alike.
    if (family == AW_TYPE_TRELMONT) {
        set_prop_val(r.port, "TXThrottle", "%s", kNotAvailable);
        if (type == 0) {
            answer_cached(property, value);
            return VEXO_STATUS_SUCCESS;
        }
        // The generation has no throttle: a write changes nothing and is refused.
        vexo_set_fixed_status(VEXO_STATUS_CANNOT_SET_TX_THROTTEL);
        return VEXO_STATUS_FAILURE;
    }
    node *personality_group = internal_get_node(r.adapter, "Personality", VEXO_NODE_GROUP);
    char personality[VEXO_VALUE_SIZE] = "";
    if (!personality_group || internal_get_property(personality_group, "CurrentPersonality", personality) !=
                                  VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get CurrentPersonality\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // The personality is matched case-insensitively against "FcoE".
    const bool fcoe = strcasecmp(personality, "FcoE") == 0;

    if (type == 0) {
        // Only AW2 with the FCoE personality has a throttle to read; every other case stores N/A.
        if (family == AW_TYPE_AW2 && fcoe) {
            GET_TX_THROTTLE_PARAMS rec;
            std::memset(&rec, 0, sizeof rec);
            VEXO_status_t st = ioctl_get_tx_throttel(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
            if (st != VEXO_STATUS_SUCCESS) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_tx_throttel failed with status = %d\n",
                       __func__, st);
                vexo_set_fixed_status(VEXO_STATUS_GET_TX_THROTTEL);
                return VEXO_STATUS_FAILURE;
            }
            if (set_prop_val(r.port, "TXThrottle", "%d", static_cast<int>(rec.response.tx_throttle)) !=
                VEXO_STATUS_SUCCESS) {
                pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to get TXThrottel\n", __func__);
                return VEXO_STATUS_FAILURE;
            }
        } else {
            set_prop_val(r.port, "TXThrottle", "%s", kNotAvailable);
        }
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }

    char current[VEXO_VALUE_SIZE] = "";
    // For families that store N/A, writing "N/A" matches the current text and succeeds without a
    // command.
    if (handle_TXThrottle(property, current, 0) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    if (strcasecmp(current, value) == 0)
        return VEXO_STATUS_SUCCESS;
    // AW3, and AW2 without FCoE, are refused here with a fixed status.
    if (family == AW_TYPE_AW3 || (family == AW_TYPE_AW2 && !fcoe)) {
        vexo_set_fixed_status(VEXO_STATUS_CANNOT_SET_TX_THROTTEL);
        return VEXO_STATUS_FAILURE;
    }
    char *end = nullptr;
    errno = 0;
    // The whole string must be a base-10 number equal to 1 or 2: "2" passes, while "", "2x" and
    // "3" get kThrottleInvalid.
    long throttle = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || (throttle != 1 && throttle != 2)) {
        vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, kThrottleInvalid);
        return VEXO_STATUS_FAILURE;
    }
    SET_TX_THROTTLE_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    rec.request.tx_throttle = static_cast<uint32_t>(throttle);
    VEXO_status_t st = ioctl_set_tx_throttel(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_tx_throttel failed with status = %d\n", __func__, st);
        vexo_set_fixed_status(VEXO_STATUS_SET_TX_THROTTEL);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

// Read only: a write is treated as a read, so it refreshes the property and answers with the
// current state.
VEXO_status_t handle_BeaconState(node *property, char *value, int type)
{
    (void)type; // read only
    PortRoute r;
    if (!value || !route_of_property(property, &r))
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(r.port))
        return refuse_on_vf(value);
    IOCTL_COMMON_GET_BEACON_STATE_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    // The port number is cut to 8 bits here, not masked to 6 bits like the flow-control port
    // number.
    rec.request.port_num = static_cast<uint8_t>(r.phba_port);
    VEXO_status_t st = ioctl_get_beacon_state(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    const char *text;
    // An unsupported beacon is answered with the text "Not Supported" rather than a failure;
    // do_Beacon checks for this exact text.
    if (st == VEXO_STATUS_NOT_SUPPORTED) {
        text = "Not Supported";
    } else if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_get_beacon_state failed with status = %d.\n", __func__,
               st);
        vexo_set_fixed_status(VEXO_STATUS_GET_BEACON_FAILED);
        return VEXO_STATUS_FAILURE;
    } else {
        text = rec.response.beacon_state == 1 ? kEnabled : kDisabled;
    }
    // The answer is copied even if storing failed; the storing status is what gets returned.
    VEXO_status_t stored = set_prop_val(r.port, "BeaconState", "%s", text);
    answer_cached(property, value);
    return stored;
}

// params[0] is the beacon duration, params[1] the status duration and params[2] the wanted state
// text.
VEXO_status_t do_Beacon(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    PortRoute r;
    // Each duration as the parameter check read it; -1 for a text it took
    // for no number.
    int32_t durations[2] = {-1, -1};
    // Both durations must pass the parameter check, even when empty, before the route is resolved.
    if (!params || vexo_param_number(action, params, 0, &durations[0]) != VEXO_STATUS_SUCCESS ||
        vexo_param_number(action, params, 1, &durations[1]) != VEXO_STATUS_SUCCESS || !route_of_port(context, &r))
        return VEXO_STATUS_FAILURE;
    // The parameters are judged before the state read, the first command:
    // a refused action sends nothing.
    const bool enable = is_enabled(params[2]);
    // Enabling needs both durations; disabling may leave either one out.
    if (enable && (params[0][0] == '\0' || params[1][0] == '\0')) {
        vexo_set_fixed_status(VEXO_STATUS_MISSING_PARAMETER);
        return VEXO_STATUS_FAILURE;
    }
    IOCTL_COMMON_ENABLE_DISABLE_BEACON_PARAMS rec;
    std::memset(&rec, 0, sizeof rec);
    // A duration that is no 8-bit number is refused by its name, never cut;
    // one left out when switching off is 0.
    uint8_t *const fields[2] = {&rec.request.beacon_duration, &rec.request.status_duration};
    for (int i = 0; i < 2; ++i) {
        if (params[i][0] == '\0')
            continue;
        // A duration of 255 is kept and 300 is refused, as is -1, the mark of text that was not
        // read as a number.
        if (durations[i] < 0 || durations[i] > 0xFF) {
            vexo_store_param_refusal(action, i, VEXO_STATUS_INVALID_VALUE);
            return VEXO_STATUS_FAILURE;
        }
        *fields[i] = static_cast<uint8_t>(durations[i]);
    }
    char current[VEXO_VALUE_SIZE] = "";
    // This read goes through the BeaconState handler, so it is the action's first firmware
    // command.
    if (!read_port_property(context, "BeaconState", current))
        return VEXO_STATUS_FAILURE;
    if (strcasecmp(current, "Not Supported") == 0) {
        vexo_set_fixed_status(VEXO_STATUS_BEACON_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    // Switching off a beacon that is already disabled sets a fixed status but still counts as a
    // success.
    if (!enable && strcasecmp(current, kDisabled) == 0) {
        vexo_set_fixed_status(VEXO_STATUS_BEACON_ALREADY_DISABLED);
        return VEXO_STATUS_SUCCESS;
    }
    // Empty durations are written back as "0" into params, matching the zeroed request fields.
    if (!enable)
        for (int i = 0; i < 2; ++i)
            if (params[i][0] == '\0')
                std::snprintf(params[i], VEXO_VALUE_SIZE, "0");
    rec.request.port_num = static_cast<uint8_t>(r.phba_port);
    rec.request.beacon_state = enable ? 1 : 0;
    VEXO_status_t st = ioctl_set_beacon_state(r.aw_port_number, &rec, r.domain, r.phba_port, r.driver);
    if (st == VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_SUCCESS;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: ioctl_set_beacon_state failed with status = %d\n", __func__, st);
    // These two statuses are passed through as they are; every other failure becomes
    // SET_BEACON_FAILED.
    if (st == VEXO_STATUS_BEACON_OPERATION_ALREADY_ACTIVE || st == VEXO_STATUS_NOT_SUPPORTED)
        vexo_set_fixed_status(st);
    else
        vexo_set_fixed_status(VEXO_STATUS_SET_BEACON_FAILED);
    return VEXO_STATUS_FAILURE;
}

// One handler serves both TxFlowControl and RxFlowControl; a write tells them apart by the
// property's node name.
VEXO_status_t handle_flow_control_properties(node *property, char *value, int type)
{
    if (!property || !value)
        return VEXO_STATUS_FAILURE;
    if (vexo_on_vf(property))
        std::snprintf(value, VEXO_VALUE_SIZE, "%s", kNotAvailable);
    PortRoute r;
    if (!route_of_property(property, &r))
        return VEXO_STATUS_FAILURE;
    int family = get_aw_type(r.adapter);
    if (family == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    // AW2 and VARROW store N/A in both directions, whichever direction was asked for.
    if (family == AW_TYPE_AW2 || family == AW_TYPE_VARROW) {
        set_prop_val(r.port, "TxFlowControl", "%s", kNotAvailable);
        set_prop_val(r.port, "RxFlowControl", "%s", kNotAvailable);
        if (type == 0) {
            answer_cached(property, value);
            return VEXO_STATUS_SUCCESS;
        }
        // These generations have no flow-control setting: a write is refused.
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    if (type == 0) {
        // The read fills both direction properties; answer_cached then returns the one that was
        // asked for.
        if (read_flow_control(r, family) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        answer_cached(property, value);
        return VEXO_STATUS_SUCCESS;
    }
    // AW3 can read flow control but not write it.
    if (family == AW_TYPE_AW3) {
        vexo_set_fixed_status(VEXO_STATUS_OPERATION_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    char mc_type[VEXO_VALUE_SIZE];
    // The mode of port 0 in the configured profile decides the lock and active bits of the write.
    if (!configured_mc_type(r.adapter, mc_type))
        return VEXO_STATUS_FAILURE;
    const bool setting_tx = strcasecmp(property->node_name, "TxFlowControl") == 0;
    char other[VEXO_VALUE_SIZE];
    // The command carries both directions, so the one not being set is resent from its stored
    // text.
    if (!read_port_property(r.port, setting_tx ? "RxFlowControl" : "TxFlowControl", other))
        return VEXO_STATUS_FAILURE;
    const bool wanted = is_enabled(value);
    const bool kept = is_enabled(other);
    // For example, writing TxFlowControl=Enabled while RxFlowControl reads Disabled sends tx 1 and
    // rx 0.
    return send_flow_control(r, setting_tx ? wanted : kept, setting_tx ? kept : wanted, mc_type);
}

// Returns 1 for a null port, otherwise the OR of both storing statuses, which is non-zero if
// either store failed.
extern "C" int VEXO_update_flow_control_props(node *port, unsigned int tx_flow_control, unsigned int rx_flow_control)
{
    if (!port)
        return 1;
    // The value is compared after truncation to 16 bits, and only 1 is Enabled: 0x10001 becomes 1
    // and reads Enabled.
    int tx = set_prop_val(port, "TxFlowControl", "%s",
                          static_cast<uint16_t>(tx_flow_control) == 1 ? kEnabled : kDisabled);
    int rx = set_prop_val(port, "RxFlowControl", "%s",
                          static_cast<uint16_t>(rx_flow_control) == 1 ? kEnabled : kDisabled);
    return tx | rx;
}

// Resends the stored Tx and Rx settings under the given multichannel mode; returns 1 when the
// mode, route or either property is missing, and otherwise the send status.
extern "C" int VEXO_reset_flow_control_properties(node *port, const char *mc_type)
{
    PortRoute r;
    if (!mc_type || !route_of_port(port, &r))
        return 1;
    char tx[VEXO_VALUE_SIZE], rx[VEXO_VALUE_SIZE];
    if (!read_port_property(port, "TxFlowControl", tx) || !read_port_property(port, "RxFlowControl", rx))
        return 1;
    return send_flow_control(r, is_enabled(tx), is_enabled(rx), mc_type);
}
