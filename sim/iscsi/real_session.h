// The simulated firmware's side of a session whose target stands for a real
// one (sim/iscsi/real_target.h): what the session keeps of its login, and
// how the firmware reports a session whose real login does not stand.
//
// State, in the function's "initiator" object:
//   "sessions": a session opened by a login to such a target keeps
//       "real_login": {"chap": {as a persistent login's "chap",
//                               sim/iscsi/iscsi_login_model.h},
//                      "header_digest": 0 | 1, "data_digest": 0 | 1}
//     the options it logged in with, so that another process logs in the
//     same way; a session without it (one the description opened) logs in
//     without CHAP and digests. A session whose login does not stand (the
//     target refused it, closed the connection, did not answer in time or
//     is gone) is failed as the firmware reports a session that lost its
//     target and could not log in again: status 0x100 (login failed), its
//     connection's status 0, and "real_error" says why. The firmware sends
//     nothing more through a failed session; a new login opens it again.
//   "targets": a target's "real_error" says why its last login was refused.
//     A target that SendTargets discovery at a real portal found
//     (sim/iscsi/iscsi_discovery_model.h) has "real": {"name": "iqn..."}
//     without an address: it is reached at the portal the login names, and
//     its sessions where their connection goes ("dest_ip", "dest_port"); a
//     portal that is a SendTargets portal standing for a real one stands
//     for that real portal there too.
#ifndef HLVD_SIM_ISCSI_REAL_SESSION_H
#define HLVD_SIM_ISCSI_REAL_SESSION_H

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/fw_context.h"
#include "sim/iscsi/real_target.h"

namespace hlvdsim
{

// The target or SendTargets portal (which has no name) a machine
// description says stands for a real one, or false; a target found by
// discovery at a real portal has no address.
bool real_target_of(const nlohmann::json &target, RealTarget *out);
// As above, for a login of a target of `init` at `ip` and `port`: a target
// found by discovery is reached there, or, where a SendTargets portal of
// `init` stands for a real one, at that real portal.
bool real_target_at(nlohmann::json &init, const nlohmann::json &target, const std::string &ip, long port,
                    RealTarget *out);
// As above, for a session of the target: where its connection goes.
bool real_session_target(nlohmann::json &init, const nlohmann::json &target, const nlohmann::json &session,
                         RealTarget *out);

// The identity of the session with `handle` of the command's function: one
// real login each. A discovery session's is its own.
std::string real_session_key(const FwContext &c, long handle, bool discovery = false);

// The login `session` stands for; a discovery session's with `discovery`.
RealLogin real_login_of(const FwContext &c, const nlohmann::json &init, const nlohmann::json &session,
                        bool discovery = false);

// The firmware's additional status for a login the real target or portal
// did not take.
uint16_t real_refusal_status(RealRefusal r);

// Whether the firmware holds `session` open.
bool real_session_open(const nlohmann::json &session);

// Marks `session` failed, with `why`.
void real_session_failed(FwContext &c, nlohmann::json &session, const std::string &why);

// Before the firmware reports `session`: an open session of a real target
// whose login does not stand (sim/iscsi/real_target.h) is failed.
void real_session_look(FwContext &c, nlohmann::json &init, nlohmann::json &session);

} // namespace hlvdsim

#endif
