/*
 * Serves iSCSI discovery sessions on loopback for tests, one connection at a time from a single
 * thread. start binds a kernel-chosen port and launches serve, which accepts each connection and
 * hands it to serve_connection. That loop reads each PDU's header, additional header and padded
 * data, and answers login, text and logout requests with PDUs built by response. It drops the
 * connection on any other opcode, on oversized data, on a failed read or write, or where the
 * constructor's settings say to. stop_ is the only state the thread shares with the destructor,
 * and every wait is bounded so the thread notices it.
 */
#include "realtarget/scripted_portal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sim/wire.h"

namespace realtarget {

namespace {

// The basic header segment of a PDU and the opcodes served.
const size_t kHeader = 48;
const uint8_t kLoginRequest = 0x03, kTextRequest = 0x04, kLogoutRequest = 0x06;
const uint8_t kLoginResponse = 0x23, kTextResponse = 0x24, kLogoutResponse = 0x26;
const uint8_t kImmediate = 0x40, kFinal = 0x80, kTransit = 0x80, kStageBits = 0x0F;
// A PDU's data is at most this long here; a longer one ends the connection.
const uint32_t kMostData = 64 * 1024;
// Milliseconds a connection may stay silent before it is closed.
const int kSilenceMs = 5000;

// Reads `n` bytes, waiting at most kSilenceMs for each part.
bool read_all(int fd, uint8_t *to, size_t n)
{
    // Each pass waits for readable data first, so a peer that stops sending ends the read after
    // kSilenceMs instead of blocking the thread; a signal retries, while a timeout, an error or
    // end of stream returns false.
    while (n > 0) {
        pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, kSilenceMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t got = read(fd, to, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// MSG_NOSIGNAL makes a vanished peer fail the send instead of raising SIGPIPE in the test process;
// a short send continues from the offset reached.
bool write_all(int fd, const std::vector<uint8_t> &b)
{
    size_t at = 0;
    while (at < b.size()) {
        const ssize_t n = send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// A response to `request`: its task tag, the sequence numbers, and `data`
// padded to a multiple of four.
std::vector<uint8_t> response(const uint8_t *request, uint8_t opcode, uint8_t flags, uint32_t stat_sn,
                              const std::string &data)
{
    // The header plus data rounded up to four bytes, zero-filled so padding and unset fields read
    // as zero: 13 bytes of data give (13 + 3) & ~3 = 16 and a 64-byte PDU.
    std::vector<uint8_t> b(kHeader + ((data.size() + 3) & ~size_t(3)), 0);
    b[0] = opcode;
    b[1] = flags;
    b[5] = static_cast<uint8_t>(data.size() >> 16);
    b[6] = static_cast<uint8_t>(data.size() >> 8);
    b[7] = static_cast<uint8_t>(data.size());
    // Echoes the task tag so the initiator can match the response, then fills StatSN and the
    // expected and maximum command numbers: a non-immediate request with CmdSN 5 gives 6 and 22.
    std::memcpy(&b[16], request + 16, 4);
    const uint32_t cmd_sn = hlvdsim::get32be(request + 24);
    // An immediate command takes no place in the command sequence.
    const uint32_t expected = cmd_sn + ((request[0] & kImmediate) ? 0 : 1);
    hlvdsim::put32be(b, 24, stat_sn);
    hlvdsim::put32be(b, 28, expected);
    hlvdsim::put32be(b, 32, expected + 16);
    std::memcpy(&b[kHeader], data.data(), data.size());
    return b;
}

} // namespace

// Keeps the keys as one string with a NUL after each, the form the text answer carries; an empty
// list leaves answer_ empty and makes the portal close at SendTargets.
ScriptedPortal::ScriptedPortal(const std::vector<std::string> &answer, bool close_at_login)
    : close_at_sendtargets_(answer.empty()), close_at_login_(close_at_login)
{
    for (const std::string &key : answer)
        answer_.append(key).push_back('\0');
}

// stop_ is set before the join so the thread sees it within 50 ms when idle, or after a bounded
// read on a connection; the listener is closed only once nothing polls it.
ScriptedPortal::~ScriptedPortal()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

bool ScriptedPortal::start(std::string *why)
{
    // The zeroed address has port 0, so bind takes a free port and getsockname reads back which
    // one.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        *why = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread(&ScriptedPortal::serve, this);
    return true;
}

void ScriptedPortal::serve()
{
    while (!stop_) {
        pollfd p = {listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve_connection(fd);
        close(fd);
    }
}

void ScriptedPortal::serve_connection(int fd)
{
    // Responses are numbered from 1 on each connection.
    uint32_t stat_sn = 1;
    while (!stop_) {
        uint8_t h[kHeader];
        if (!read_all(fd, h, sizeof h))
            return;
        // Byte 4 counts additional header in four-byte words. Both it and the padded data are read
        // only to keep the stream on PDU boundaries: data of 13 bytes means 16 more bytes read.
        const uint32_t ahs = h[4] * 4u, length = static_cast<uint32_t>(h[5]) << 16 | h[6] << 8 | h[7];
        if (length > kMostData)
            return;
        std::vector<uint8_t> rest(ahs + ((length + 3) & ~3u));
        if (!rest.empty() && !read_all(fd, rest.data(), rest.size()))
            return;
        const uint8_t opcode = h[0] & 0x3F;
        std::vector<uint8_t> out;
        if (opcode == kLoginRequest) {
            if (close_at_login_)
                return;
            // The stages as asked: the security stage names no method, the
            // operational one takes no digest.
            static const char kSecurity[] = "AuthMethod=None";
            static const char kOperational[] = "HeaderDigest=None\0DataDigest=None\0MaxRecvDataSegmentLength=262144";
            // sizeof counts each literal's final NUL, so every key ends in one. Bits 2 and 3 of
            // the flags are the current stage, zero meaning security; the transit and stage bits
            // are echoed back unchanged.
            const bool security = ((h[1] >> 2) & 3) == 0;
            out = response(h, kLoginResponse, static_cast<uint8_t>(h[1] & (kTransit | kStageBits)), stat_sn++,
                           security ? std::string(kSecurity, sizeof kSecurity)
                                    : std::string(kOperational, sizeof kOperational));
            std::memcpy(&out[8], h + 8, 6); // the ISID
            // A session number once the login goes to full feature phase.
            out[15] = (h[1] & kTransit) && (h[1] & 3) == 3 ? 1 : 0;
        } else if (opcode == kTextRequest) {
            if (close_at_sendtargets_)
                return;
            out = response(h, kTextResponse, kFinal, stat_sn++, answer_);
            // Bytes 20 to 23 are set to all ones alongside the final flag, so no continuation of
            // the answer is offered.
            hlvdsim::put32be(out, 20, 0xFFFFFFFFu);
        } else if (opcode == kLogoutRequest) {
            // The logout response's send result is not checked, since the connection ends either
            // way.
            write_all(fd, response(h, kLogoutResponse, kFinal, stat_sn++, std::string()));
            return;
        } else {
            return;
        }
        if (!write_all(fd, out))
            return;
    }
}

} // namespace realtarget
