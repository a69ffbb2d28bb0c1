// The SCSI pass-through of a simulated iSCSI function: one CDB sent to a LUN
// of a target through an open session. The logical units live in the
// function's "initiator" object, in each target of "targets":
//
//   "luns"  [{"number": n, "capacity": bytes, "block_size": 512,
//             "vendor", "product", "serial", "type": 0}]
//           "type" is the peripheral device type INQUIRY reports (0, a
//           disk, by default); a LUN of another type, such as the
//           storage-array controller (12) many targets show as LUN 0,
//           answers READ CAPACITY with ILLEGAL REQUEST, as they do.
//           a LUN answers with its address in the single-level form
//           (00 nn for numbers below 256, 4h hh ll up to 16383); WRITE (10)
//           counts into "writes" and "blocks_written" of the LUN and keeps
//           no data.
//
// A target with "real" stands for a real iSCSI target: its commands go there
// through the session's login (sim/iscsi/real_session.h) and its "luns" and
// the session's "unit_attention" are not used; a planned "check-condition"
// fault still answers in the real target's place. A command through a
// failed session, or one that fails on the wire (which fails the session),
// fails with additional status 19.
//
// The session is found by the low 16 bits of its "handle" in "sessions" of
// the same object, its target by the session's "target" name. A session
// answers its first command with CHECK CONDITION and a UNIT ATTENTION
// (power on or reset), as a real target does after a login; the session's
// "unit_attention" is then set false. A planned "check-condition" fault
// (sim/fault_plan.h) answers a command with its sense data instead.
//
//   6/59  pass-through (292 bytes, then the data area): REPORT LUNS,
//         READ CAPACITY (10) and (16), INQUIRY (standard, page 0x80),
//         WRITE (10); any other CDB answers CHECK CONDITION (ILLEGAL
//         REQUEST). An unknown session fails the command (additional
//         status 75).
#ifndef HLVD_SIM_ISCSI_SCSI_MODEL_H
#define HLVD_SIM_ISCSI_SCSI_MODEL_H

#include "sim/fw_context.h"

namespace hlvdsim
{

void cmd_scsi_passthru(FwContext &c); // 6/59

} // namespace hlvdsim

#endif
