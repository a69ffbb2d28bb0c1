// The bridge from a simulated iSCSI session to a real iSCSI target: a
// session of the simulated firmware whose target stands for a real one is
// a session at that target, through libiscsi, so the product's login road
// and parsers meet a real target's answers.
//
// A target of the function's "initiator" object stands for a real target
// when it has
//   "real": {"address": "127.0.0.1", "port": 3260, "name": "iqn..."}
// The firmware's login logs in there with the options the library gave it
// (CHAP, header digest), a logout logs out, and the session's SCSI commands
// go there. A SendTargets portal stands for a real portal when it has
//   "real": {"address": "127.0.0.1", "port": 3260}
// and its discovery sessions are discovery sessions there: the login, the
// SendTargets exchange and the logout (sim/iscsi/iscsi_discovery_model.h).
// The login lives as long as the process: a process that meets a session
// the firmware holds open logs in again with the options the session was
// opened with (sim/iscsi/iscsi_login_model.h), just as the firmware's
// session outlives the host's processes. A login or command that
// gets no answer within a few seconds, or a connection the target closed,
// ends the login: the firmware then reports the session failed.
//
// Every wait is bounded and a signal only interrupts it (it goes on until
// its end): libiscsi's own loops give up on EINTR while the command is
// still queued, so the bridge runs its own.
//
// The bridge is built where libiscsi is found (HLVD_SIM_REAL_TARGET); a
// simulator built without it refuses a machine description that asks for a
// real target (sim/machine_check.h).
#ifndef HLVD_SIM_ISCSI_REAL_TARGET_H
#define HLVD_SIM_ISCSI_REAL_TARGET_H

#include <cstdint>
#include <string>
#include <vector>

namespace hlvdsim
{

// Where the target is: an IP address (a host name is never looked up, which
// would have no bound), its TCP port, and its iSCSI name (none for a
// discovery session).
struct RealTarget {
    std::string address;
    int port;
    std::string name;
};

// True when `address` is an IPv4 or IPv6 address in text form.
bool real_address_valid(const std::string &address);

// The login of one simulated session, as the firmware was asked to make it.
struct RealLogin {
    std::string session;   // the simulated session's identity: one login each
    long tsih = 0;         // its incarnation: a session opened again is a new login
    std::string initiator; // the initiator name to log in as
    std::string isid;      // 12 hexadecimal digits
    // CHAP: the initiator proves `chap_name` and `chap_secret` to the target;
    // mutual CHAP also has the target prove `mutual_name` and `mutual_secret`.
    bool chap = false, mutual = false;
    std::string chap_name, chap_secret, mutual_name, mutual_secret;
    bool header_digest = false, data_digest = false; // CRC32C asked for
    bool discovery = false; // a discovery session, to no target
};

// Why a login did not stand.
enum RealRefusal {
    REAL_LOGGED_IN,
    REAL_UNREACHABLE,         // no connection to the portal
    REAL_AUTHENTICATION,      // CHAP failed, either way
    REAL_AUTHORIZATION,       // the initiator may not log in to the target
    REAL_NOT_FOUND,           // the target has no such name (or it was removed)
    REAL_DIGEST,              // a digest asked for was not agreed
    REAL_INITIATOR_ERROR,     // another refusal of what the initiator sent
    REAL_TARGET_ERROR,        // the target could not serve the login
    REAL_FAILED,              // no answer in time, or the connection broke
};

// One SCSI command as the pass-through request carries it.
struct RealCommand {
    const uint8_t *lun;      // 8 bytes
    const uint8_t *cdb;      // 16 bytes; its length follows from the opcode
    uint8_t direction;       // 0 none, 1 from the target, 2 to the target
    const uint8_t *data_out; // `transfer` bytes sent when direction is 2
    uint16_t transfer;       // the data area's size
};

// What the target answered.
struct RealAnswer {
    uint8_t status = 0;         // SCSI status
    std::vector<uint8_t> sense; // sense data as the target sent it
    std::vector<uint8_t> data;  // data from the target, at most `transfer` bytes
    uint32_t residual = 0;      // bytes of the data area left unfilled (underflow)
};

// A target a SendTargets answer names, with each portal it gave: the
// address, the TCP port and the portal group tag.
struct RealPortal {
    std::string address;
    int port = 3260;
    int tag = 1;
};
struct RealFound {
    std::string name;
    std::vector<RealPortal> portals;
};

// True when this simulator was built with the bridge.
bool real_target_built();

// Logs the session in, in place of a login it had in this process. The
// login's connection is not handed to programs the process starts.
RealRefusal real_target_login(const RealTarget &target, const RealLogin &login, std::string *why);

// Logs the session out at the target (a bounded wait) and forgets it;
// nothing when it has no login in this process.
void real_target_logout(const std::string &session);

// Whether the session stands at the target: its login in this process has
// not seen the connection closed (a look that does not wait), or, when this
// process has none, a new login succeeds. False ends the login, with `why`.
// A login in this process is the session's only while the session has the
// same incarnation (TSIH), target name and portal: a handle that comes back
// for another session logs in anew.
bool real_target_session(const RealTarget &target, const RealLogin &login, std::string *why);

// Sends one command through the session, logging in first when this
// process has no login of it. False when the session does not stand or the
// command failed on the wire; the login is then ended, with `why`.
bool real_target_command(const RealTarget &target, const RealLogin &login, const RealCommand &cmd,
                         RealAnswer *answer, std::string *why);

// Asks "SendTargets=All" through the discovery session, logging in first
// when this process has no login of it: every target the answer names, in
// its order, with its portals. A portal given by a host name is left out
// (the firmware's records hold addresses); a target named without any is
// reached where the discovery session is, with tag 1. False when the
// session does not stand or the exchange failed; the login is then ended,
// with `why`.
bool real_target_sendtargets(const RealTarget &portal, const RealLogin &login, std::vector<RealFound> *found,
                             std::string *why);

} // namespace hlvdsim

#endif
