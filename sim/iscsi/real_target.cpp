#include "sim/iscsi/real_target.h"

#include <arpa/inet.h>

namespace hlvdsim
{

bool real_address_valid(const std::string &address)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, address.c_str(), bytes) == 1 || inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

} // namespace hlvdsim

#ifdef HLVD_SIM_REAL_TARGET

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

namespace hlvdsim
{

namespace
{

// Seconds a connection, a login or a command may take before the target
// counts as gone; a logout, which nothing waits on, gets less.
const int kWaitSeconds = 3;
const double kLogoutSeconds = 1.5;
// The level at which libiscsi logs what the target answered in a login.
const int kReplyLogLevel = 6;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One call under way: libiscsi's callback writes here.
struct Call {
    bool done = false;
    int status = 0;
};

void on_done(iscsi_context *, int status, void *, void *private_data)
{
    Call *c = static_cast<Call *>(private_data);
    c->done = true;
    c->status = status;
}

// A SendTargets exchange under way: the answer is libiscsi's only during
// the callback, so it is copied here.
struct Discovery {
    Call call;
    std::vector<std::pair<std::string, std::vector<std::string>>> targets; // name, "address:port,tag"
};

void on_discovered(iscsi_context *, int status, void *command_data, void *private_data)
{
    Discovery *d = static_cast<Discovery *>(private_data);
    d->call.done = true;
    d->call.status = status;
    if (status != SCSI_STATUS_GOOD)
        return;
    // libiscsi puts each target and each portal it reads in front of the
    // ones before it: its lists run from the answer's end.
    for (auto *a = static_cast<iscsi_discovery_address *>(command_data); a; a = a->next) {
        d->targets.emplace_back(a->target_name ? a->target_name : "", std::vector<std::string>());
        for (iscsi_target_portal *p = a->portals; p; p = p->next)
            if (p->portal)
                d->targets.back().second.push_back(p->portal);
        std::reverse(d->targets.back().second.begin(), d->targets.back().second.end());
    }
    std::reverse(d->targets.begin(), d->targets.end());
}

// A TargetAddress value, "address[:port][,tag]" with an IPv6 address in
// brackets; false for a host name or what does not read.
bool portal_value(const std::string &text, RealPortal *out)
{
    std::string rest = text;
    const size_t comma = rest.rfind(',');
    out->tag = 1;
    if (comma != std::string::npos) {
        const std::string tag = rest.substr(comma + 1);
        if (tag.empty() || tag.size() > 5 || tag.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out->tag = std::atoi(tag.c_str());
        rest.erase(comma);
    }
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || (close + 1 < rest.size() && rest[close + 1] != ':'))
            return false;
        out->address = rest.substr(1, close - 1);
        port = close + 1 < rest.size() ? rest.substr(close + 2) : std::string();
    } else {
        const size_t colon = rest.find(':');
        if (colon != std::string::npos && rest.find(':', colon + 1) != std::string::npos)
            return false; // IPv6 without brackets
        out->address = rest.substr(0, colon);
        port = colon != std::string::npos ? rest.substr(colon + 1) : std::string();
    }
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out->port = port.empty() ? 3260 : std::atoi(port.c_str());
    return real_address_valid(out->address) && out->port > 0 && out->port <= 0xFFFF;
}

// One login. libiscsi calls back into `connected` and `call` until its
// context is destroyed (a connection's callback fires again when the
// connection breaks, and destroying the context cancels a queued command
// through its callback), so the context goes first, while they are there.
struct Link {
    iscsi_context *ctx = nullptr;
    // Whose login it is: the session's incarnation, and where it went.
    long tsih = 0;
    std::string target, portal;
    bool discovery = false;
    Call connected;
    Call call;
    // Why the connect failed: the socket's pending error, taken before
    // libiscsi's service takes it and keeps a notice of its own instead.
    int connect_error = 0;
    Link() = default;
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    ~Link()
    {
        if (ctx)
            iscsi_destroy_context(ctx);
    }
};

// The open logins of this process, one per simulated session. The firmware
// keeps a session open across commands; so does the bridge, for as long as
// the process lives.
struct Logins {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Link>> open;
};

Logins &logins()
{
    static Logins l;
    return l;
}

// libiscsi's last error, without the line end some of its texts carry.
std::string libiscsi_error(iscsi_context *ctx)
{
    std::string e = iscsi_get_error(ctx);
    while (!e.empty() && (e.back() == '\n' || e.back() == ' '))
        e.pop_back();
    return e;
}

// What the connection shows of its failure: the peer's refusal or close,
// a failure with its reason, or no connection at all; empty when it shows
// nothing.
std::string connection_state(const Link &k)
{
    const std::string peer = k.discovery ? "portal" : "target";
    if (k.connect_error == ECONNREFUSED)
        return "the " + peer + " refused the connection";
    if (k.connect_error != 0)
        return "the connection to the " + peer + " failed: " + std::strerror(k.connect_error);
    const int fd = iscsi_get_fd(k.ctx);
    if (fd < 0)
        return "no connection to the " + peer;
    // A look that takes nothing: 0 is the peer's end of the stream.
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return "the " + peer + " closed the connection";
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return "the connection to the " + peer + " failed: " + std::strerror(errno);
    return std::string();
}

// Why the login's last step failed: libiscsi's text, or, when it has none
// (it cancels what was under way on a connection the peer closed, without
// a word), what the connection shows. A reason is never empty.
std::string error_of(const Link &k)
{
    const std::string e = libiscsi_error(k.ctx);
    if (!e.empty())
        return e;
    const std::string shown = connection_state(k);
    return shown.empty() ? "libiscsi gave no reason" : shown;
}

// Why a connection that libiscsi gave up on failed: what the connection
// shows first, since libiscsi's last text is then its notice that it does
// not reconnect, which says nothing of this connection.
std::string connection_failure(const Link &k)
{
    const std::string shown = connection_state(k);
    return shown.empty() ? error_of(k) : shown;
}

std::string portal_of(const RealTarget &t)
{
    const bool v6 = t.address.find(':') != std::string::npos;
    return (v6 ? "[" + t.address + "]" : t.address) + ":" + std::to_string(t.port);
}

// Runs libiscsi's work until `call` is done. A signal only interrupts the
// wait; the deadline ends it. False with `why` when the deadline passed or
// the connection failed; the command may then still be queued, so the
// caller ends the login before it frees anything the command uses.
bool wait_for(Link &k, const Call &call, double deadline, std::string *why)
{
    iscsi_context *ctx = k.ctx;
    while (!call.done) {
        const double left = deadline - now();
        if (left <= 0) {
            *why = "no answer within " + std::to_string(kWaitSeconds) + " s";
            return false;
        }
        // Now and then without events, so that libiscsi's own timers run.
        const int ms = static_cast<int>(std::min(left, 0.1) * 1000) + 1;
        pollfd p = {iscsi_get_fd(ctx), static_cast<short>(iscsi_which_events(ctx)), 0};
        const int r = p.events ? poll(&p, 1, ms) : poll(nullptr, 0, ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *why = std::string("cannot wait for the target: ") + std::strerror(errno);
            return false;
        }
        // A connect that failed shows as an error on the socket, whose
        // reason libiscsi's service would take without keeping it.
        if (&call == &k.connected && r > 0 && (p.revents & (POLLERR | POLLHUP)) && k.connect_error == 0) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0)
                k.connect_error = error;
        }
        if (iscsi_service(ctx, r > 0 ? p.revents : 0) < 0) {
            *why = "the connection failed: " + connection_failure(k);
            return false;
        }
    }
    return true;
}

// libiscsi tells what the target answered in a login only to its log
// function, which gets no context: the answers of the login under way on
// this thread are collected here while it runs.
thread_local std::string *t_login_replies = nullptr;

void collect_reply(int, const char *message)
{
    static const char kReply[] = "TargetLoginReply: ";
    if (t_login_replies && std::strncmp(message, kReply, sizeof kReply - 1) == 0)
        t_login_replies->append(message + sizeof kReply - 1).push_back('\n');
}

struct Replies {
    iscsi_context *ctx;
    Replies(iscsi_context *c, std::string *into) : ctx(c)
    {
        t_login_replies = into;
        iscsi_set_log_fn(ctx, collect_reply);
        iscsi_set_log_level(ctx, kReplyLogLevel);
    }
    ~Replies()
    {
        iscsi_set_log_level(ctx, 0);
        t_login_replies = nullptr;
    }
};

// The value the target answered for `key` ("HeaderDigest=None [...]").
std::string reply_value(const std::string &replies, const std::string &key)
{
    const std::string at = key + "=";
    for (size_t line = 0; line < replies.size();) {
        const size_t end = replies.find('\n', line);
        if (replies.compare(line, at.size(), at) == 0) {
            const size_t from = line + at.size();
            return replies.substr(from, std::min(replies.find(' ', from), end) - from);
        }
        line = end == std::string::npos ? replies.size() : end + 1;
    }
    return std::string();
}

// A refused login, from libiscsi's text: the status class and detail the
// target answered ("... Status: Authentication failure(513)"), or a CHAP
// answer of the target that did not prove its secret.
RealRefusal refusal_of(const std::string &error)
{
    const size_t status = error.find("Status:");
    const size_t open = error.rfind('(');
    if (status != std::string::npos && open != std::string::npos && open > status) {
        const long code = std::strtol(error.c_str() + open + 1, nullptr, 10);
        if (code >> 8 == 2) {
            switch (code & 0xFF) {
            case 1:
                return REAL_AUTHENTICATION;
            case 2:
                return REAL_AUTHORIZATION;
            case 3:
            case 4:
                return REAL_NOT_FOUND;
            default:
                return REAL_INITIATOR_ERROR;
            }
        }
        if (code >> 8 == 3)
            return REAL_TARGET_ERROR;
    }
    if (error.find("CHAP") != std::string::npos || error.find("uthenticat") != std::string::npos)
        return REAL_AUTHENTICATION;
    return REAL_FAILED;
}

// The ISID's six bytes, when it is in the OUI form the firmware uses.
bool set_isid(iscsi_context *ctx, const std::string &isid)
{
    if (isid.size() != 12 || isid.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long long v = std::strtoull(isid.c_str(), nullptr, 16);
    if (v >> 46 != 0)
        return false; // not the OUI form
    return iscsi_set_isid_oui(ctx, static_cast<uint32_t>(v >> 24), static_cast<uint32_t>(v & 0xFFFFFF)) == 0;
}

void log_out(Link &k)
{
    std::string ignored;
    k.call = Call();
    if (iscsi_logout_async(k.ctx, on_done, &k.call) == 0)
        wait_for(k, k.call, now() + kLogoutSeconds, &ignored);
}

RealRefusal log_in(const RealTarget &t, const RealLogin &l, std::unique_ptr<Link> *out, std::string *why)
{
    const std::string portal = portal_of(t);
    const std::string login = l.discovery ? "discovery login at " + portal : "login to " + t.name + " at " + portal;
    if (l.data_digest) {
        *why = login + " not sent: libiscsi offers no data digest";
        return REAL_DIGEST;
    }
    // libiscsi takes secrets as C strings.
    if (l.chap && (l.chap_secret.find('\0') != std::string::npos ||
                   (l.mutual && l.mutual_secret.find('\0') != std::string::npos))) {
        *why = login + " not sent: libiscsi cannot carry a CHAP secret with a zero byte";
        return REAL_AUTHENTICATION;
    }
    if (!real_address_valid(t.address)) {
        *why = login + " not sent: \"" + t.address + "\" is not an IP address";
        return REAL_UNREACHABLE;
    }
    std::unique_ptr<Link> k(new Link);
    k->tsih = l.tsih;
    k->target = t.name;
    k->portal = portal;
    k->discovery = l.discovery;
    k->ctx = iscsi_create_context(l.initiator.c_str());
    if (!k->ctx) {
        *why = "cannot make an iSCSI context";
        return REAL_FAILED;
    }
    iscsi_context *ctx = k->ctx;
    // A broken connection is the session failed: no silent reconnect, which
    // would also hide the unit attention of a new login.
    iscsi_set_noautoreconnect(ctx, 1);
    if ((!l.discovery && iscsi_set_targetname(ctx, t.name.c_str()) != 0) ||
        iscsi_set_session_type(ctx, l.discovery ? ISCSI_SESSION_DISCOVERY : ISCSI_SESSION_NORMAL) != 0 ||
        iscsi_set_header_digest(ctx, l.header_digest ? ISCSI_HEADER_DIGEST_CRC32C : ISCSI_HEADER_DIGEST_NONE) != 0 ||
        (l.chap && iscsi_set_initiator_username_pwd(ctx, l.chap_name.c_str(), l.chap_secret.c_str()) != 0) ||
        (l.chap && l.mutual &&
         iscsi_set_target_username_pwd(ctx, l.mutual_name.c_str(), l.mutual_secret.c_str()) != 0)) {
        *why = "cannot set up the " + login + ": " + error_of(*k);
        return REAL_FAILED;
    }
    set_isid(ctx, l.isid);
    const double deadline = now() + kWaitSeconds;
    const bool queued = iscsi_connect_async(ctx, portal.c_str(), on_done, &k->connected) == 0;
    // libiscsi's socket is inherited by default: a program the process
    // starts (the library runs host tools) would hold the connection open.
    if (queued && iscsi_get_fd(ctx) >= 0)
        fcntl(iscsi_get_fd(ctx), F_SETFD, fcntl(iscsi_get_fd(ctx), F_GETFD) | FD_CLOEXEC);
    if (!queued || !wait_for(*k, k->connected, deadline, why) || k->connected.status != SCSI_STATUS_GOOD) {
        *why = "cannot reach " + portal + ": " +
               (!queued ? error_of(*k) : k->connected.done ? connection_failure(*k) : *why);
        return REAL_UNREACHABLE;
    }
    std::string replies;
    {
        Replies collect(ctx, &replies);
        if (iscsi_login_async(ctx, on_done, &k->call) != 0) {
            *why = login + " failed: " + error_of(*k);
            return REAL_FAILED;
        }
        if (!wait_for(*k, k->call, deadline, why)) {
            *why = login + ": " + *why;
            return REAL_FAILED;
        }
    }
    if (k->call.status != SCSI_STATUS_GOOD) {
        // The refusal is read from libiscsi's own text only.
        const std::string error = libiscsi_error(ctx);
        *why = login + " refused: " + error_of(*k);
        return refusal_of(error);
    }
    // libiscsi offers "CHAP,None" and goes on without CHAP when the target
    // answers None; the firmware offers CHAP alone, so such a target has
    // refused its login. Checked before the digest, as the firmware does.
    const std::string method = reply_value(replies, "AuthMethod");
    if (l.chap && method != "CHAP") {
        log_out(*k);
        *why = login + ": the " + (l.discovery ? "portal" : "target") + " answered " +
               (method.empty() ? "no AuthMethod" : "AuthMethod=" + method) + " to CHAP";
        return REAL_AUTHENTICATION;
    }
    // libiscsi takes whatever digest the target answers: one asked for and
    // not agreed is refused, as the firmware refuses it.
    const std::string header = reply_value(replies, "HeaderDigest");
    if (l.header_digest && header != "CRC32C") {
        log_out(*k);
        *why = login + ": the target answered HeaderDigest=" + header + " to CRC32C";
        return REAL_DIGEST;
    }
    *out = std::move(k);
    return REAL_LOGGED_IN;
}

// Whether the connection still stands, without waiting: what the target
// sent meanwhile is taken in, and a connection it closed shows.
bool still_connected(Link &k, std::string *why)
{
    // What arrived is taken in turn (a target that ends may send a message
    // before it closes), as much as is there now, but a bounded number of
    // times.
    for (int round = 0; round < 16; ++round) {
        pollfd p = {iscsi_get_fd(k.ctx), POLLIN, 0};
        const int r = poll(&p, 1, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *why = std::string("cannot look at the connection: ") + std::strerror(errno);
            return false;
        }
        if (r == 0)
            break;
        if (iscsi_service(k.ctx, p.revents) < 0 || !iscsi_is_logged_in(k.ctx)) {
            *why = "the connection ended (" + connection_failure(k) + ")";
            return false;
        }
    }
    return true;
}

// The session's login in this process, made now when there is none; null
// (and none kept) when it does not stand.
Link *standing(Logins &l, const RealTarget &t, const RealLogin &login, std::string *why)
{
    auto it = l.open.find(login.session);
    if (it != l.open.end() && (it->second->tsih != login.tsih || it->second->target != t.name ||
                               it->second->portal != portal_of(t))) {
        // The session was opened again since, in another process, maybe
        // for another target: this login is not its own.
        l.open.erase(it);
        it = l.open.end();
    }
    if (it != l.open.end()) {
        if (still_connected(*it->second, why))
            return it->second.get();
        *why = "session with " + portal_of(t) + " lost: " + *why;
        l.open.erase(it);
        return nullptr;
    }
    std::unique_ptr<Link> fresh;
    if (log_in(t, login, &fresh, why) != REAL_LOGGED_IN)
        return nullptr;
    return l.open.emplace(login.session, std::move(fresh)).first->second.get();
}

// A write to a connection the target closed raises SIGPIPE, which would end
// the process the simulator runs in: it is held back on this thread while
// the bridge works and then discarded.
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

} // namespace

bool real_target_built()
{
    return true;
}

RealRefusal real_target_login(const RealTarget &target, const RealLogin &login, std::string *why)
{
    Logins &l = logins();
    std::lock_guard<std::mutex> hold(l.lock);
    NoSigpipe quiet;
    std::unique_ptr<Link> fresh;
    const RealRefusal r = log_in(target, login, &fresh, why);
    if (r == REAL_LOGGED_IN)
        l.open[login.session] = std::move(fresh);
    return r;
}

void real_target_logout(const std::string &session)
{
    Logins &l = logins();
    std::lock_guard<std::mutex> hold(l.lock);
    NoSigpipe quiet;
    auto it = l.open.find(session);
    if (it == l.open.end())
        return;
    log_out(*it->second);
    l.open.erase(it);
}

bool real_target_session(const RealTarget &target, const RealLogin &login, std::string *why)
{
    Logins &l = logins();
    std::lock_guard<std::mutex> hold(l.lock);
    NoSigpipe quiet;
    return standing(l, target, login, why) != nullptr;
}

bool real_target_command(const RealTarget &target, const RealLogin &login, const RealCommand &cmd,
                         RealAnswer *answer, std::string *why)
{
    Logins &l = logins();
    std::lock_guard<std::mutex> hold(l.lock);
    NoSigpipe quiet;
    Link *k = standing(l, target, login, why);
    if (!k)
        return false;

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
    k->call = Call();
    const bool queued =
        iscsi_scsi_command_async(k->ctx, lun, task, on_done, xfer_dir == SCSI_XFER_WRITE ? &out : nullptr, &k->call) ==
        0;
    const bool answered = queued && wait_for(*k, k->call, now() + kWaitSeconds, why);
    // libiscsi reports a lost connection, a cancel or a redirect as a
    // status above the one byte of a SCSI status.
    if (!answered || k->call.status < 0 || k->call.status > 0xFF) {
        const std::string portal = portal_of(target);
        if (!queued)
            *why = "command to " + portal + " failed: " + error_of(*k);
        else if (!answered)
            *why = "command to " + portal + ": " + *why;
        else if (k->call.status == SCSI_STATUS_REDIRECT)
            *why = "the target at " + portal + " redirected the command";
        else
            *why = "command to " + portal + " failed: " + error_of(*k);
        // The login ends first: it may still hold the task.
        l.open.erase(login.session);
        scsi_free_scsi_task(task);
        return false;
    }
    *answer = RealAnswer();
    answer->status = static_cast<uint8_t>(k->call.status);
    const int size = task->datain.size > 0 && task->datain.data ? task->datain.size : 0;
    if (k->call.status == SCSI_STATUS_CHECK_CONDITION) {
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

bool real_target_sendtargets(const RealTarget &portal, const RealLogin &login, std::vector<RealFound> *found,
                             std::string *why)
{
    Logins &l = logins();
    std::lock_guard<std::mutex> hold(l.lock);
    NoSigpipe quiet;
    Link *k = standing(l, portal, login, why);
    if (!k)
        return false;
    Discovery d;
    const bool queued = iscsi_discovery_async(k->ctx, on_discovered, &d) == 0;
    const bool answered = queued && wait_for(*k, d.call, now() + kWaitSeconds, why);
    if (!answered || d.call.status != SCSI_STATUS_GOOD) {
        const std::string at = portal_of(portal);
        if (!queued || (answered && d.call.status != SCSI_STATUS_GOOD))
            *why = "SendTargets at " + at + " failed: " + error_of(*k);
        else
            *why = "SendTargets at " + at + ": " + *why;
        // The login ends first: libiscsi may still hold the exchange.
        l.open.erase(login.session);
        return false;
    }
    found->clear();
    for (const auto &t : d.targets) {
        RealFound f;
        f.name = t.first;
        RealPortal p;
        for (const std::string &text : t.second)
            if (portal_value(text, &p))
                f.portals.push_back(p);
        if (t.second.empty()) {
            p.address = portal.address;
            p.port = portal.port;
            p.tag = 1;
            f.portals.push_back(p);
        }
        found->push_back(f);
    }
    return true;
}

} // namespace hlvdsim

#else

namespace hlvdsim
{

namespace
{

const char kNotBuilt[] = "this simulator was built without libiscsi, so it cannot reach a real target";

} // namespace

bool real_target_built()
{
    return false;
}

RealRefusal real_target_login(const RealTarget &, const RealLogin &, std::string *why)
{
    *why = kNotBuilt;
    return REAL_UNREACHABLE;
}

void real_target_logout(const std::string &) {}

bool real_target_session(const RealTarget &, const RealLogin &, std::string *why)
{
    *why = kNotBuilt;
    return false;
}

bool real_target_command(const RealTarget &, const RealLogin &, const RealCommand &, RealAnswer *, std::string *why)
{
    *why = kNotBuilt;
    return false;
}

bool real_target_sendtargets(const RealTarget &, const RealLogin &, std::vector<RealFound> *, std::string *why)
{
    *why = kNotBuilt;
    return false;
}

} // namespace hlvdsim

#endif
