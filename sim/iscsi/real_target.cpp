#include "sim/iscsi/real_target.h"

#ifdef HLVD_SIM_REAL_TARGET

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include <pthread.h>

#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

namespace hlvdsim
{

namespace
{

// Seconds a login or a command may take before the target counts as gone.
const int kTimeoutSeconds = 10;

// The open logins of this process, one per simulated session. The firmware
// keeps a session open across commands; so does the bridge, for as long as
// the process lives.
struct Logins {
    std::mutex lock;
    std::map<std::string, iscsi_context *> open;
    ~Logins()
    {
        for (auto &l : open)
            iscsi_destroy_context(l.second);
    }
};

Logins &logins()
{
    static Logins l;
    return l;
}

// The CDB's length from its opcode's group.
int cdb_length(uint8_t opcode)
{
    switch (opcode >> 5) {
    case 0:
        return 6;
    case 1:
    case 2:
        return 10;
    case 5:
        return 12;
    default:
        return 16;
    }
}

std::string portal_of(const RealTarget &t)
{
    return t.address + ":" + std::to_string(t.port);
}

iscsi_context *log_in(const RealTarget &t, const RealCommand &cmd, std::string *why)
{
    iscsi_context *ctx = iscsi_create_context(cmd.initiator.c_str());
    if (!ctx) {
        *why = "cannot make an iSCSI context";
        return nullptr;
    }
    const std::string portal = portal_of(t);
    // A broken connection is the target gone: no silent reconnect, which
    // would also hide the unit attention of a new login.
    iscsi_set_noautoreconnect(ctx, 1);
    iscsi_set_timeout(ctx, kTimeoutSeconds);
    if (iscsi_set_targetname(ctx, t.name.c_str()) != 0 || iscsi_set_session_type(ctx, ISCSI_SESSION_NORMAL) != 0 ||
        iscsi_set_header_digest(ctx, ISCSI_HEADER_DIGEST_NONE) != 0) {
        *why = std::string("cannot set up the login: ") + iscsi_get_error(ctx);
    } else if (iscsi_connect_sync(ctx, portal.c_str()) != 0) {
        *why = "cannot reach " + portal + ": " + iscsi_get_error(ctx);
    } else if (iscsi_login_sync(ctx) != 0) {
        *why = "login to " + t.name + " at " + portal + " failed: " + iscsi_get_error(ctx);
    } else {
        return ctx;
    }
    iscsi_destroy_context(ctx);
    return nullptr;
}

// A write to a connection the target closed raises SIGPIPE, which would end
// the process the simulator runs in: it is held back on this thread for the
// command and then discarded.
struct NoSigpipe {
    sigset_t pipe, old;
    bool pending_before = false;
    NoSigpipe()
    {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pending_before = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
    }
    ~NoSigpipe()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!pending_before && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none = {0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

} // namespace

bool real_target_built()
{
    return true;
}

bool real_target_command(const RealTarget &target, const RealCommand &cmd, RealAnswer *answer, std::string *why)
{
    Logins &l = logins();
    std::lock_guard<std::mutex> hold(l.lock);
    NoSigpipe quiet;
    const std::string key =
        target.address + "|" + std::to_string(target.port) + "|" + target.name + "|" + cmd.initiator + "|" + cmd.session;
    auto it = l.open.find(key);
    if (it == l.open.end()) {
        iscsi_context *ctx = log_in(target, cmd, why);
        if (!ctx)
            return false;
        it = l.open.emplace(key, ctx).first;
    }
    iscsi_context *ctx = it->second;

    uint8_t cdb[16];
    std::memcpy(cdb, cmd.cdb, sizeof cdb);
    const int xfer_dir = cmd.direction == 1 ? SCSI_XFER_READ : cmd.direction == 2 ? SCSI_XFER_WRITE : SCSI_XFER_NONE;
    scsi_task *task = scsi_create_task(cdb_length(cdb[0]), cdb, xfer_dir, xfer_dir == SCSI_XFER_NONE ? 0 : cmd.transfer);
    if (!task) {
        *why = "cannot make a SCSI task";
        return false;
    }
    iscsi_data out = {cmd.transfer, const_cast<unsigned char *>(cmd.data_out)};
    // The single-level address in the LUN's first two bytes, as sent.
    const int lun = cmd.lun[0] << 8 | cmd.lun[1];
    const scsi_task *done = iscsi_scsi_command_sync(ctx, lun, task, xfer_dir == SCSI_XFER_WRITE ? &out : nullptr);
    // libiscsi reports a lost connection, a timeout or a redirect as a
    // task status above the one byte of a SCSI status.
    if (!done || task->status < 0 || task->status > 0xFF) {
        const std::string portal = portal_of(target);
        if (!done)
            *why = "command to " + portal + " failed: " + iscsi_get_error(ctx);
        else if (task->status == SCSI_STATUS_TIMEOUT)
            *why = "no answer from " + portal + " within " + std::to_string(kTimeoutSeconds) + " s";
        else if (task->status == SCSI_STATUS_REDIRECT)
            *why = "the target at " + portal + " redirected the command";
        else
            *why = "the connection to " + portal + " was lost";
        scsi_free_scsi_task(task);
        iscsi_destroy_context(ctx);
        l.open.erase(it);
        return false;
    }
    *answer = RealAnswer();
    answer->status = static_cast<uint8_t>(task->status);
    const int size = task->datain.size > 0 && task->datain.data ? task->datain.size : 0;
    if (task->status == SCSI_STATUS_CHECK_CONDITION) {
        // The response carries the sense data behind its 2-byte length.
        if (size >= 2) {
            size_t n = static_cast<size_t>(task->datain.data[0] << 8 | task->datain.data[1]);
            n = std::min(n, static_cast<size_t>(size - 2));
            answer->sense.assign(task->datain.data + 2, task->datain.data + 2 + n);
        }
    } else if (xfer_dir == SCSI_XFER_READ) {
        const size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(cmd.transfer));
        answer->data.assign(task->datain.data, task->datain.data + n);
    }
    if (task->residual_status == SCSI_RESIDUAL_UNDERFLOW)
        answer->residual = static_cast<uint32_t>(task->residual);
    scsi_free_scsi_task(task);
    return true;
}

} // namespace hlvdsim

#else

namespace hlvdsim
{

bool real_target_built()
{
    return false;
}

bool real_target_command(const RealTarget &, const RealCommand &, RealAnswer *, std::string *why)
{
    *why = "this simulator was built without libiscsi, so it cannot reach a real target";
    return false;
}

} // namespace hlvdsim

#endif
