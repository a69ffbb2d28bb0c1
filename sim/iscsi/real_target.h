// The bridge from a simulated iSCSI session to a real iSCSI target: the SCSI
// commands of a session whose target stands for a real one are sent to that
// target through libiscsi, so the product's parsers meet a real target's
// answers. Logins, sessions and every other command stay simulated.
//
// A target of the function's "initiator" object stands for a real target
// when it has
//   "real": {"address": "127.0.0.1", "port": 3260, "name": "iqn..."}
// The first command of a session logs in to the real target (as the
// simulated session's initiator name); later commands of the same session in
// the same process reuse that login, as the firmware keeps its session open.
// A new process logs in anew, so a real target reports its power-on unit
// attention again there, just as after a firmware login. A login or command
// that fails on the wire drops the login; the next command tries again.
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

struct RealTarget {
    std::string address;
    int port;
    std::string name;
};

// One SCSI command as the pass-through request carries it.
struct RealCommand {
    std::string session;       // the simulated session's identity: one login each
    std::string initiator;     // the initiator name to log in as
    const uint8_t *lun;        // 8 bytes
    const uint8_t *cdb;        // 16 bytes; its length follows from the opcode
    uint8_t direction;         // 0 none, 1 from the target, 2 to the target
    const uint8_t *data_out;   // `transfer` bytes sent when direction is 2
    uint16_t transfer;         // the data area's size
};

// What the target answered.
struct RealAnswer {
    uint8_t status = 0;          // SCSI status
    std::vector<uint8_t> sense;  // sense data as the target sent it
    std::vector<uint8_t> data;   // data from the target, at most `transfer` bytes
    uint32_t residual = 0;       // bytes of the data area left unfilled (underflow)
};

// True when this simulator was built with the bridge.
bool real_target_built();

// Sends one command. False when the target could not be reached, logged in
// to, or the command failed on the wire, with `why` saying which.
bool real_target_command(const RealTarget &target, const RealCommand &cmd, RealAnswer *answer, std::string *why);

} // namespace hlvdsim

#endif
