/*
 * Runs a private tgtd for real-target tests and drives it through tgtadm, with helpers that read
 * /proc and the output of libiscsi command-line tools to check what the target exposes.
 * TgtTarget::start claims a control port through an abstract socket, then double-forks a keeper
 * process that makes the scratch folder, runs tgtd and reports back over a pipe in lines such as
 * "scratch <dir>", "pid <n>" and "ended <status>", which report reads. Closing the pipe toward the
 * keeper, in release or when the test process dies, is the keeper's cue to kill tgtd and remove
 * the socket files and the folder. The other members issue tgtadm commands against control_ and
 * record tids_, accounts_ and ports_ for later calls, while owns checks through /proc that each
 * portal port is held by tgtd itself.
 */
#include "realtarget/tgt_target.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <fstream>
#include <sstream>

#include "support/host_program.h"
#include "support/sim_host.h"

namespace realtarget {

namespace {

// tgtd takes control ports 0 to 32767; 0 is a system tgtd's.
const int kControlFirst = 1, kControlLast = 32767;
// Seconds tgtd may take to start and to end.
const double kStartSeconds = 10, kEndSeconds = 5;

// CLOCK_MONOTONIC keeps the deadlines built on this unaffected by changes to the wall clock.
double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The pointers point into the strings of `argv`, so `argv` must outlive the result; the trailing
// null ends the list for execvp.
std::vector<char *> argv_of(const std::vector<std::string> &argv)
{
    std::vector<char *> out;
    for (const std::string &a : argv)
        out.push_back(const_cast<char *>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// A port nothing listens on now, for tgtd to take.
int free_port()
{
    // Binds port 0 so the kernel picks a free port, reads it back and closes the socket, so the
    // port is free only at that moment; another process may take it before tgtd does, which owns
    // detects later. Returns 0 on any failure.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Whether a tgtd holds control port `n`: tgtd keeps a lock on its lock
// file while it runs.
bool control_held(int n)
{
    // A missing lock file means no tgtd. F_GETLK leaves l_type as F_UNLCK when no other process
    // holds a conflicting lock, so any other type means a running tgtd holds it.
    const std::string lock = tgtd_socket_files(n)[1];
    int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    close(fd);
    return held;
}

// A control port no tgtd holds and no other test has chosen: an abstract
// socket named after the port, bound until the keeper ends, keeps two tests
// from choosing the same one, whatever their process ids. Its socket in
// *claim; -1 when every port is taken.
int claim_control(int *claim)
{
    // Starting at a random port spreads concurrent tests over the range, and the walk wraps so
    // each port is tried once: first 32766 and i 1 give n = 1 + 32767 % 32767 = 1.
    std::random_device random;
    const int span = kControlLast - kControlFirst + 1;
    const int first = static_cast<int>(random() % static_cast<unsigned>(span));
    for (int i = 0; i < span; ++i) {
        const int n = kControlFirst + (first + i) % span;
        int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return -1;
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        const std::string name = "hlvdtest-tgtd-control-" + std::to_string(n);
        // sun_path[0] stays zero from the initialiser, which makes the name abstract: nothing
        // appears in the filesystem, and the name goes away when the last descriptor bound to it
        // closes.
        std::memcpy(a.sun_path + 1, name.data(), name.size());
        // The length covers the leading zero byte and the name only, with no terminating NUL,
        // because an abstract name is compared byte for byte over exactly this length.
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        // bind fails while any process has the name bound, and the port is then skipped, as it is
        // when a tgtd outside the tests holds it.
        if (bind(s, reinterpret_cast<sockaddr *>(&a), len) == 0 && !control_held(n)) {
            *claim = s;
            return n;
        }
        close(s);
    }
    return -1;
}

// Sends one line, "what value", which TgtTarget::report reads back in order.
void say(int fd, const char *what, long value)
{
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %ld\n", what, value);
    if (write(fd, line, static_cast<size_t>(n)) < 0) {
        // The test is gone; the keeper goes on with its cleanup.
    }
}

// Closes every descriptor above 2 but `keep`.
void close_others(std::vector<int> keep)
{
    // Closes the gaps between the sorted kept descriptors and everything after the last: keeping 5
    // and 9 closes 3 to 4, 6 to 8 and 10 upward; a repeated or low entry changes nothing because
    // from only grows.
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (int fd : keep) {
        if (static_cast<unsigned>(fd) > from)
            close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = std::max(from, static_cast<unsigned>(fd) + 1);
    }
    close_range(from, ~0u, 0);
}

// The keeper: makes the scratch folder from `scratch_template` and starts
// tgtd as its child (its output in the folder's tgtd.log), tells the test
// the folder, tgtd's process id and when tgtd ended, and when the test
// closes its end of `down` (or the test process ends) kills tgtd and removes
// tgtd's socket files and the scratch folder. It is orphaned and in a
// session of its own, so a kill of the test's process tree or group does not
// reach it; the folder is made only then, so nothing it makes outlives it.
[[noreturn]] void keep(int down, int up, int claim, char *const *argv, char *scratch_template,
                       const std::vector<std::string> &files)
{
    // setsid detaches the keeper from the test's session and process group. SIGPIPE is ignored so
    // that a write to `up` after the test has gone fails instead of killing the keeper before its
    // cleanup.
    setsid();
    signal(SIGPIPE, SIG_IGN);
    // Standard input, output and error are pointed at /dev/null, so nothing the keeper writes
    // reaches the test's terminal or pipes.
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        dup2(null, fd);
    // Another target's keeper must see its own test end, not wait for this
    // one: nothing else stays open here.
    close_others({down, up, claim});
    if (!mkdtemp(scratch_template)) {
        say(up, "ended", -1);
        _exit(1);
    }
    const std::string scratch = scratch_template;
    if (write(up, "scratch ", 8) < 0 || write(up, scratch.c_str(), scratch.size()) < 0 || write(up, "\n", 1) < 0) {
        // The test is gone; the keeper goes on with its cleanup.
    }
    const std::string log = scratch + "/tgtd.log";
    const pid_t self = getpid();
    // The pid is taken before the fork so the child can compare it with its parent afterwards.
    pid_t tgtd = fork();
    if (tgtd == 0) {
        // tgtd ends with its keeper, also when the keeper is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the keeper died between the fork and prctl, the death signal would never come; this
        // parent check catches that case.
        if (getppid() != self)
            _exit(127);
        // An ignored signal stays ignored across exec, so tgtd gets the default SIGPIPE back.
        signal(SIGPIPE, SIG_DFL);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // The pipes carry O_CLOEXEC, so tgtd inherits neither end; a failed exec leaves its reason
        // in tgtd.log and exits 127.
        execvp(argv[0], argv);
        dprintf(2, "cannot run tgtd: %s (is the tgt package installed?)\n", std::strerror(errno));
        _exit(127);
    }
    // A failed fork is reported as an immediate end with status -1, which launch treats as tgtd
    // not starting.
    say(up, tgtd > 0 ? "pid" : "ended", tgtd > 0 ? tgtd : -1);
    // Each pass waits at most 50 ms on the test's pipe, reaps tgtd without blocking and reports
    // its end once, e.g. "ended 137" for SIGKILL as 128 + 9.
    for (;;) {
        pollfd p = {down, POLLIN, 0};
        poll(&p, 1, 50);
        int status = 0;
        if (tgtd > 0 && waitpid(tgtd, &status, WNOHANG) == tgtd) {
            say(up, "ended", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            tgtd = -1;
        }
        char b[16];
        // Nothing is ever written to `down`, so a read returning 0 means the test closed its end
        // or exited; an error other than EINTR on a ready descriptor also ends the loop.
        const ssize_t n = p.revents ? read(down, b, sizeof b) : -1;
        if (n == 0 || (n < 0 && p.revents && errno != EINTR))
            break;
    }
    // A tgtd still running here means the test left first; it is killed and reaped before its
    // socket files and the folder are removed.
    if (tgtd > 0) {
        kill(tgtd, SIGKILL);
        waitpid(tgtd, nullptr, 0);
    }
    for (const std::string &f : files)
        unlink(f.c_str());
    hlvdtest::remove_tree(scratch);
    // _exit closes `up`, the end of stream that release waits for as the sign that cleanup is
    // done.
    _exit(0);
}

// The lines of /proc/net/tcp and /proc/net/tcp6 whose state is `state`
// ("0A" listening, "01" established) and whose local (or remote) port is
// `port`: their inodes.
bool tcp_inodes(int port, bool remote, const char *state, std::vector<unsigned long> *inodes, std::string *why)
{
    // Both tables must be readable or the call fails; the first line of each is a header and is
    // skipped.
    inodes->clear();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        if (!in || !std::getline(in, line)) {
            *why = std::string("cannot read ") + table;
            return false;
        }
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string sl, local, rem, st, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> sl >> local >> rem >> st >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
                *why = std::string(table) + " has a line that does not read: " + line;
                return false;
            }
            const std::string &address = remote ? rem : local;
            // Addresses read "hexaddress:hexport", so the port after the last colon is parsed in
            // base 16, e.g. 0CBC is port 3260; the inode is the tenth field.
            const size_t colon = address.rfind(':');
            if (st == state && colon != std::string::npos &&
                std::strtol(address.c_str() + colon + 1, nullptr, 16) == port)
                inodes->push_back(inode);
        }
    }
    return true;
}

// The text after "key" on the first line that starts with it.
bool after(const std::string &text, const std::string &key, std::string *value)
{
    // Matches the key as a prefix of a whole line and returns the rest of that line unchanged,
    // leading spaces included.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) {
            *value = line.substr(key.size());
            return true;
        }
    return false;
}

bool decimal(const std::string &text, uint64_t *value)
{
    // Accepts only a non-empty run of ASCII digits, so a sign, a space or a unit makes it false.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// Sets the environment a libiscsi tool reads the target's CHAP from, for
// one scope.
struct ToolEnv {
    // Sets the variables only when a target user is given, overwriting any values already in the
    // environment.
    explicit ToolEnv(const Chap &c)
    {
        if (!c.target_user.empty()) {
            setenv("LIBISCSI_CHAP_TARGET_USERNAME", c.target_user.c_str(), 1);
            setenv("LIBISCSI_CHAP_TARGET_PASSWORD", c.target_secret.c_str(), 1);
        }
    }
    // Removes both variables on leaving the scope, whether or not the constructor set them.
    ~ToolEnv()
    {
        unsetenv("LIBISCSI_CHAP_TARGET_USERNAME");
        unsetenv("LIBISCSI_CHAP_TARGET_PASSWORD");
    }
};

} // namespace

std::string skip_reason()
{
    if (geteuid() != 0)
        return "the real-target tests start tgtd, which they do only as root";
    return std::string();
}

Run run(const std::vector<std::string> &argv, int seconds)
{
    Run r;
    std::string err;
    // Standard error is appended after standard output, so a tool's messages end up in the one
    // text that callers put in their reasons.
    r.output = hlvdtest::run_program(argv, r.status, &err, seconds);
    r.output += err;
    // A program that cannot be started exits 127 without a word.
    if (r.status == 127 && r.output.empty())
        r.output = "cannot run " + argv[0] + " (is it installed?)";
    else if (r.status < 0)
        r.output += "\n(" + argv[0] + " did not exit by itself within " + std::to_string(seconds) + " s)";
    return r;
}

const char *tgtd_socket_dir()
{
    return "/var/run/tgtd";
}

std::vector<std::string> tgtd_socket_files(int n)
{
    // For control port 7 these are /var/run/tgtd/socket.7 and /var/run/tgtd/socket.7.lock;
    // control_held relies on the lock file being second.
    const std::string socket = std::string(tgtd_socket_dir()) + "/socket." + std::to_string(n);
    return {socket, socket + ".lock"};
}

bool tcp_listeners(int port, std::vector<unsigned long> *inodes, std::string *why)
{
    return tcp_inodes(port, false, "0A", inodes, why);
}

bool tcp_connections_to(int port, std::vector<unsigned long> *inodes, std::string *why)
{
    // Established sockets whose remote port is `port`, that is, the client sides of connections
    // made to it.
    return tcp_inodes(port, true, "01", inodes, why);
}

std::vector<unsigned long> sockets_of(pid_t pid)
{
    std::vector<unsigned long> out;
    // Each entry under /proc/<pid>/fd is a link such as "socket:[12345]". The "." and ".." entries
    // and links to anything but sockets are skipped, and an unreadable folder, as for a process
    // that has gone, gives an empty list.
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        char link[64];
        const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), link, sizeof link - 1);
        if (n <= 0)
            continue;
        link[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(link, "socket:[%lu]", &inode) == 1)
            out.push_back(inode);
    }
    closedir(d);
    return out;
}

TgtTarget::TgtTarget(const std::string &name) : name_(name) {}

// stop goes first so tgtd is asked to end through tgtadm; release then closes the keeper's pipe,
// which would otherwise have the keeper kill tgtd outright.
TgtTarget::~TgtTarget()
{
    stop();
    release();
}

Run TgtTarget::tgtadm(const std::vector<std::string> &args)
{
    // Every command carries this target's control port, so it reaches only this test's tgtd; each
    // run is limited to 5 seconds.
    std::vector<std::string> argv = {"tgtadm", "-C", std::to_string(control_)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, 5);
}

std::string TgtTarget::report(double seconds)
{
    // Buffers the keeper's bytes in reports_ and hands out one whole line at a time without its
    // newline; an empty string means no line came within `seconds`, the pipe ended or it was never
    // open.
    const double until = now() + seconds;
    for (;;) {
        const size_t nl = reports_.find('\n');
        if (nl != std::string::npos) {
            std::string line = reports_.substr(0, nl);
            reports_.erase(0, nl + 1);
            return line;
        }
        if (from_keeper_ < 0)
            return std::string();
        pollfd p = {from_keeper_, POLLIN, 0};
        const double left = until - now();
        // With `seconds` 0 the poll only checks what is already ready; the extra millisecond keeps
        // a remainder that rounds down to 0 from returning too early.
        if (poll(&p, 1, left > 0 ? static_cast<int>(left * 1000) + 1 : 0) <= 0)
            return std::string();
        char b[256];
        const ssize_t n = read(from_keeper_, b, sizeof b);
        if (n <= 0)
            return std::string();
        reports_.append(b, static_cast<size_t>(n));
    }
}

void TgtTarget::release()
{
    // Closing the test's end of the pipe tells the keeper to kill tgtd and clean up.
    if (to_keeper_ >= 0)
        close(to_keeper_);
    to_keeper_ = -1;
    if (from_keeper_ >= 0) {
        // The keeper's end closes when it has removed everything.
        const double until = now() + kEndSeconds;
        char b[256];
        // Drains and discards reports until the keeper's end closes or kEndSeconds pass.
        for (;;) {
            pollfd p = {from_keeper_, POLLIN, 0};
            const double left = until - now();
            if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0 ||
                read(from_keeper_, b, sizeof b) <= 0)
                break;
        }
        close(from_keeper_);
    }
    from_keeper_ = -1;
    reports_.clear();
    pid_ = -1;
    // The folder is removed here too, in case the keeper did not finish within the wait.
    if (!scratch_.empty())
        hlvdtest::remove_tree(scratch_);
    scratch_.clear();
}

int TgtTarget::next_port()
{
    // Ports queued in first_ports_ are handed out in order before any picked by free_port.
    if (!first_ports_.empty()) {
        const int port = first_ports_.front();
        first_ports_.erase(first_ports_.begin());
        return port;
    }
    return free_port();
}

bool TgtTarget::owns(int port, bool *foreign, std::string *why)
{
    *foreign = false;
    // Fails with foreign left false when the tables cannot be read.
    std::vector<unsigned long> listeners;
    if (!tcp_listeners(port, &listeners, why))
        return false;
    const std::vector<unsigned long> own = sockets_of(pid_);
    // Each listening socket on the port must be one of tgtd's own descriptors; a single other
    // listener marks the port foreign.
    for (unsigned long inode : listeners)
        if (std::find(own.begin(), own.end(), inode) == own.end()) {
            *foreign = true;
            *why = "another process than tgtd " + std::to_string(pid_) + " listens on port " + std::to_string(port);
            return false;
        }
    if (listeners.empty())
        *why = "nothing listens on port " + std::to_string(port);
    return !listeners.empty();
}

bool TgtTarget::launch(std::string *why, bool *again)
{
    *again = false;
    int claim = -1;
    // The claim socket keeps the control port reserved; the keeper's inherited copy holds it, and
    // this process's copy is closed below.
    control_ = claim_control(&claim);
    if (control_ < 0) {
        *why = "no tgtd control port from 1 to 32767 is free";
        return false;
    }
    // ports_ restarts with the first portal, and tids_ and accounts_ are cleared, so a retry from
    // start begins from nothing.
    port_ = next_port();
    ports_ = {port_};
    tids_.clear();
    accounts_.clear();
    // Everything the keeper uses is made before it is forked.
    const char *base = std::getenv("TMPDIR");
    std::string scratch_template = std::string(base && base[0] ? base : "/tmp") + "/hlvdtgt.XXXXXX";
    // -f keeps tgtd in the foreground, so it stays the keeper's child and its end can be reaped.
    const std::vector<std::string> argv = {"tgtd", "-f", "--iscsi", "portal=127.0.0.1:" + std::to_string(port_),
                                           "-C", std::to_string(control_)};
    std::vector<char *> args = argv_of(argv);
    const std::vector<std::string> files = tgtd_socket_files(control_);
    int down[2], up[2];
    // O_CLOEXEC keeps the pipe ends out of tgtd and of the tools this process runs later, so only
    // the intended holders keep each end open.
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) {
        *why = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(claim);
        return false;
    }
    // The first child forks the keeper and exits at once, which orphans the keeper; the waitpid
    // below reaps that first child.
    const pid_t first = fork();
    if (first == 0) {
        if (fork() != 0)
            _exit(0);
        keep(down[0], up[1], claim, args.data(), &scratch_template[0], files);
    }
    // Only the keeper keeps the claim and its pipe ends; a copy of up[1] left here would keep
    // release from ever seeing the keeper's end close.
    close(claim);
    close(down[0]);
    close(up[1]);
    to_keeper_ = down[1];
    from_keeper_ = up[0];
    // On a failed fork, release closes the pipes so nothing stays open.
    if (first < 0) {
        *why = std::string("cannot start tgtd's keeper: ") + std::strerror(errno);
        release();
        return false;
    }
    waitpid(first, nullptr, 0);
    // The keeper reports in a fixed order: the scratch folder first, then tgtd's pid or an end.
    const std::string folder = report(kStartSeconds);
    if (folder.compare(0, 8, "scratch ") != 0) {
        *why = "tgtd's keeper could not make a scratch folder";
        release();
        return false;
    }
    scratch_ = folder.substr(8);
    const std::string log = scratch_ + "/tgtd.log";
    const std::string started = report(kStartSeconds);
    if (started.compare(0, 4, "pid ") != 0) {
        *why = "tgtd's keeper could not start tgtd";
        release();
        return false;
    }
    pid_ = static_cast<pid_t>(std::atol(started.c_str() + 4));
    const double until = now() + kStartSeconds;
    for (;;) {
        // A zero-second report only picks up a line already waiting.
        if (report(0).compare(0, 6, "ended ") == 0) {
            // Most likely its control port was taken meanwhile.
            *why = "tgtd ended at its start: " + hlvdtest::read_file(log);
            *again = true;
            release();
            return false;
        }
        bool foreign = false;
        // Polls every 20 ms until tgtd answers on its control port and its portal port is held by
        // tgtd alone.
        if (tgtadm({"--op", "show", "--mode", "system"}).status == 0 && owns(port_, &foreign, why))
            break;
        // Setting again lets start retry with a fresh control port and portal port.
        if (foreign) {
            // tgtd could not bind its portal: it is not this test's target.
            *why = "tgtd's portal 127.0.0.1:" + std::to_string(port_) + " is not its own: " + *why;
            *again = true;
            release();
            return false;
        }
        // Past kStartSeconds, the reason carries the last check's failure and the contents of
        // tgtd.log.
        if (now() > until) {
            *why = "tgtd did not answer within " + std::to_string(static_cast<int>(kStartSeconds)) +
                   " s: " + *why + "; " + hlvdtest::read_file(log);
            return false;
        }
        usleep(20000);
    }
    // The first target must get kFirstTid, which backing_file, delete_lun and set_param assume; a
    // tgtadm failure keeps the reason add_target gave.
    const int tid = add_target(name_, why);
    if (tid != kFirstTid) {
        if (tid > 0)
            *why = "the first target got tid " + std::to_string(tid);
        return false;
    }
    return true;
}

bool TgtTarget::start(std::string *why)
{
    bool again = true;
    // Retries only while launch sets again, that is when tgtd ended at its start or its portal
    // belonged to another process, and at most three times.
    for (int attempt = 0; attempt < 3 && again; ++attempt)
        if (launch(why, &again))
            return true;
    return false;
}

bool TgtTarget::stop()
{
    if (pid_ < 0)
        return true;
    // SIGCONT comes first, so a tgtd stopped by pause can carry out the commands that follow.
    kill(pid_, SIGCONT);
    // tgtd refuses to end while it has targets, even with --force.
    for (int tid : tids_)
        tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "target", "--tid", std::to_string(tid), "--force"});
    tgtadm({"--op", "delete", "--mode", "system"});
    // Reads reports until an "ended" line or the deadline, discarding any other lines.
    auto ended = [this](double seconds) {
        const double until = now() + seconds;
        for (std::string line; now() < until;)
            if ((line = report(until - now())).compare(0, 6, "ended ") == 0)
                return true;
        return false;
    };
    // True only if tgtd ended within kEndSeconds of the system delete; otherwise it is killed and
    // the result is false, while pid_ is cleared either way.
    const bool by_itself = ended(kEndSeconds);
    if (!by_itself) {
        kill(pid_, SIGKILL);
        ended(kEndSeconds);
    }
    pid_ = -1;
    return by_itself;
}

int TgtTarget::add_target(const std::string &name, std::string *why)
{
    // Tids rise by one from the last one added, starting at kFirstTid.
    const int tid = tids_.empty() ? kFirstTid : tids_.back() + 1;
    // Binding with -I ALL lets an initiator from any address log in to the target.
    for (const std::vector<std::string> &step : std::vector<std::vector<std::string>>{
             {"--lld", "iscsi", "--op", "new", "--mode", "target", "--tid", std::to_string(tid), "-T", name},
             {"--lld", "iscsi", "--op", "bind", "--mode", "target", "--tid", std::to_string(tid), "-I", "ALL"}}) {
        Run r = tgtadm(step);
        if (r.status != 0) {
            *why = "tgtadm failed: " + r.output;
            return -1;
        }
        // The tid is recorded as soon as the target exists, before the bind step, so stop deletes
        // it even if binding does not succeed.
        if (step[3] == "new")
            tids_.push_back(tid);
    }
    return tid;
}

int TgtTarget::add_portal(std::string *why)
{
    // Each attempt takes a new port, since a port picked by free_port may be taken by another
    // process before tgtd binds it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = next_port();
        const std::string portal = "portal=127.0.0.1:" + std::to_string(port);
        Run r = tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "portal", "--param", portal});
        bool foreign = false;
        // Returns the port once tgtd alone listens on it; after three failed attempts it returns 0
        // with the last reason in why.
        if (r.status == 0 && owns(port, &foreign, why)) {
            ports_.push_back(port);
            return port;
        }
        // A portal tgtd made but does not own is deleted again before the next attempt.
        if (r.status == 0)
            tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "portal", "--param", portal});
        else
            *why = "tgtadm failed: " + r.output;
        *why = "no portal at 127.0.0.1:" + std::to_string(port) + ": " + *why;
    }
    return 0;
}

bool TgtTarget::pause()
{
    // SIGSTOP freezes tgtd, so its connections stay open but unanswered until resume; both need a
    // running tgtd.
    return pid_ > 0 && kill(pid_, SIGSTOP) == 0;
}

bool TgtTarget::resume()
{
    return pid_ > 0 && kill(pid_, SIGCONT) == 0;
}

std::string TgtTarget::backing_file(int tid, int lun) const
{
    // The first target's images lie in the scratch folder itself and others in a t<tid> subfolder:
    // tid 3 and LUN 2 give <scratch>/t3/lun2.img.
    return scratch_ + (tid == kFirstTid ? "" : "/t" + std::to_string(tid)) + "/lun" + std::to_string(lun) + ".img";
}

bool TgtTarget::add_lun(int tid, int lun, uint64_t bytes, std::string *why)
{
    // mkdir's result is not checked, so a folder made for an earlier LUN of the same target is
    // simply reused.
    if (tid != kFirstTid)
        mkdir((scratch_ + "/t" + std::to_string(tid)).c_str(), 0700);
    const std::string path = backing_file(tid, lun);
    // O_TRUNC and ftruncate give a file of exactly `bytes`, replacing any earlier image at the
    // same path.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        *why = "cannot make " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    Run r = tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "logicalunit", "--tid", std::to_string(tid), "--lun",
                    std::to_string(lun), "-b", path});
    if (r.status != 0)
        *why = "tgtadm failed: " + r.output;
    return r.status == 0;
}

bool TgtTarget::delete_lun(int lun, std::string *why)
{
    // Acts on the first target only, as set_param does.
    Run r = tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "logicalunit", "--tid", std::to_string(kFirstTid),
                    "--lun", std::to_string(lun)});
    if (r.status != 0)
        *why = "tgtadm failed: " + r.output;
    return r.status == 0;
}

bool TgtTarget::add_account(int tid, const std::string &user, const std::string &secret, bool outgoing,
                            std::string *why)
{
    // accounts_ lists the users made so far, so a user bound to a second target is bound without
    // being made again.
    std::vector<std::vector<std::string>> steps;
    // An account is made once; a second binding takes the first one's secret.
    if (std::find(accounts_.begin(), accounts_.end(), user) == accounts_.end())
        steps.push_back({"--lld", "iscsi", "--op", "new", "--mode", "account", "--user", user, "--password", secret});
    // Bound to no target, tgtd asks every discovery session for it.
    steps.push_back({"--lld", "iscsi", "--op", "bind", "--mode", "account", "--user", user});
    // kDiscovery leaves the binding without --tid; --outgoing marks the account as the one the
    // target presents to the initiator.
    if (tid != kDiscovery)
        steps.back().insert(steps.back().end(), {"--tid", std::to_string(tid)});
    if (outgoing)
        steps.back().push_back("--outgoing");
    for (const std::vector<std::string> &step : steps) {
        Run r = tgtadm(step);
        if (r.status != 0) {
            *why = "tgtadm failed: " + r.output;
            return false;
        }
        if (step[3] == "new")
            accounts_.push_back(user);
    }
    return true;
}

bool TgtTarget::set_param(const std::string &name, const std::string &value, std::string *why)
{
    Run r = tgtadm({"--lld", "iscsi", "--op", "update", "--mode", "target", "--tid", std::to_string(kFirstTid), "--name",
                    name, "--value", value});
    if (r.status != 0)
        *why = "tgtadm failed: " + r.output;
    return r.status == 0;
}

bool TgtTarget::session_initiators(int tid, std::vector<std::string> *names, std::string *why)
{
    names->clear();
    // Lists the sessions and connections of target `tid`; any nonblank line other than the four
    // recognised kinds makes the call false.
    Run r = tgtadm({"--lld", "iscsi", "--mode", "conn", "--op", "show", "--tid", std::to_string(tid)});
    if (r.status != 0) {
        *why = "tgtadm failed: " + r.output;
        return false;
    }
    // "Session: 4" / "    Connection: 0" / "        Initiator: iqn..." / ...
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos)
            continue;
        const std::string text = line.substr(at);
        if (text.compare(0, 11, "Initiator: ") == 0) {
            names->push_back(text.substr(11));
        } else if (text.compare(0, 9, "Session: ") != 0 && text.compare(0, 12, "Connection: ") != 0 &&
                   text.compare(0, 12, "IP Address: ") != 0) {
            *why = "tgtadm's list of connections does not read: " + r.output;
            return false;
        }
    }
    return true;
}

std::string TgtTarget::url(const std::string &target, int lun, const Chap &chap) const
{
    const std::string user = chap.user.empty() ? std::string() : chap.user + "%" + chap.secret + "@";
    return "iscsi://" + user + "127.0.0.1:" + std::to_string(port_) + "/" + target + "/" + std::to_string(lun);
}

bool tool_luns(const TgtTarget &t, std::vector<ToolLun> *luns, std::string *why, const Chap &chap,
               const std::string &target)
{
    luns->clear();
    // An empty `target` means this TgtTarget's own first target.
    const std::string name = target.empty() ? t.name() : target;
    const std::string user = chap.user.empty() ? std::string() : chap.user + "%" + chap.secret + "@";
    Run ls = run({"iscsi-ls", "-s", "iscsi://" + user + "127.0.0.1:" + std::to_string(t.port())});
    if (ls.status != 0) {
        *why = "iscsi-ls failed: " + ls.output;
        return false;
    }
    // "Target:iqn... Portal:127.0.0.1:3260,1", then its LUNs:
    // "Lun:1    Type:DIRECT_ACCESS (Size:63M)"
    std::istringstream in(ls.output);
    std::string line;
    bool ours = false;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "Target:") == 0) {
            // A target line counts only when the name is followed by a space, so a longer name
            // that merely starts with it does not match.
            ours = line.compare(7, name.size() + 1, name + " ") == 0;
            continue;
        }
        if (line.compare(0, 4, "Lun:") != 0 || !ours)
            continue;
        ToolLun l;
        uint64_t number = 0;
        const size_t type = line.find("Type:");
        // The number is the text between "Lun:" and the first space, and the type runs to the next
        // space: "Lun:1    Type:DIRECT_ACCESS (Size:63M)" gives 1 and DIRECT_ACCESS.
        if (!decimal(line.substr(4, line.find(' ') - 4), &number) || type == std::string::npos) {
            *why = "iscsi-ls printed a line that does not read: " + line;
            return false;
        }
        // A target with several portals is listed once per portal.
        l.number = static_cast<int>(number);
        l.type = line.substr(type + 5, line.find(' ', type) - type - 5);
        // A number already listed is skipped, so each LUN appears once, in the order first seen.
        bool listed = false;
        for (const ToolLun &seen : *luns)
            listed = listed || seen.number == l.number;
        if (!listed)
            luns->push_back(l);
    }
    if (luns->empty()) {
        *why = "iscsi-ls listed no LUN: " + ls.output;
        return false;
    }
    // The CHAP variables are set only for the per-LUN tools, which take the target's CHAP from the
    // environment; iscsi-ls takes its credentials in its URL.
    ToolEnv env(chap);
    for (ToolLun &l : *luns) {
        const std::string url = t.url(name, l.number, chap);
        Run inq = run({"iscsi-inq", url});
        if (inq.status != 0 || !after(inq.output, "Vendor:", &l.vendor) || !after(inq.output, "Product:", &l.product)) {
            *why = "iscsi-inq of LUN " + std::to_string(l.number) + " does not read: " + inq.output;
            return false;
        }
        // The value is the text inside the brackets after "Unit Serial Number:", so "[abc]" gives
        // abc; a missing closing bracket fails the call.
        Run page = run({"iscsi-inq", "-e", "1", "-c", "128", url});
        std::string serial;
        if (page.status != 0 || !after(page.output, "Unit Serial Number:[", &serial) || serial.empty() ||
            serial.back() != ']') {
            *why = "iscsi-inq's serial number page of LUN " + std::to_string(l.number) + " does not read: " + page.output;
            return false;
        }
        l.serial = serial.substr(0, serial.size() - 1);
        Run cap = run({"iscsi-readcapacity16", url});
        std::string total, block;
        uint64_t block_length = 0;
        // Both the total size and the block length must read as decimals; only the exact refusal
        // text leaves capacity unset instead of failing the call.
        if (cap.status == 0 && after(cap.output, "Total size:", &total) && decimal(total, &l.total_bytes) &&
            after(cap.output, "LOGICAL BLOCK LENGTH IN BYTES:", &block) && decimal(block, &block_length)) {
            l.capacity = true;
            l.block_length = static_cast<uint32_t>(block_length);
        } else if (cap.status == 0 || cap.output != "failed to send readcapacity command\n") {
            // Only a LUN that refuses the command (a controller) has no size.
            *why = "iscsi-readcapacity16 of LUN " + std::to_string(l.number) + " does not read: " + cap.output;
            return false;
        }
    }
    return true;
}

bool tool_discovery(int port, std::vector<ToolTarget> *targets, std::string *why, const Chap &chap)
{
    targets->clear();
    const std::string user = chap.user.empty() ? std::string() : chap.user + "%" + chap.secret + "@";
    Run ls = run({"iscsi-ls", "iscsi://" + user + "127.0.0.1:" + std::to_string(port)});
    if (ls.status != 0) {
        *why = "iscsi-ls failed: " + ls.output;
        return false;
    }
    // "Target:iqn... Portal:127.0.0.1:3260,1", a line per portal.
    std::istringstream in(ls.output);
    std::string line;
    while (std::getline(in, line)) {
        const size_t portal = line.find(" Portal:");
        // A line needs a non-empty name before " Portal:" and no further space after it; any other
        // line fails the whole call.
        if (line.compare(0, 7, "Target:") != 0 || portal == std::string::npos || portal <= 7 ||
            line.find(' ', portal + 1) != std::string::npos) {
            *why = "iscsi-ls printed a line that does not read: " + line;
            return false;
        }
        const std::string name = line.substr(7, portal - 7);
        // Portals of one target gather under a single entry, targets in the order first seen: two
        // lines with one name give one target with two portals.
        auto it = std::find_if(targets->begin(), targets->end(), [&](const ToolTarget &t) { return t.name == name; });
        if (it == targets->end())
            it = targets->insert(targets->end(), ToolTarget{name, {}});
        it->portals.push_back(line.substr(portal + 8));
    }
    if (targets->empty()) {
        *why = "iscsi-ls found no target: " + ls.output;
        return false;
    }
    return true;
}

int peripheral_type(const std::string &name)
{
    // Maps type names as iscsi-ls prints them to SCSI peripheral device type codes; any other name
    // gives -1.
    static const std::map<std::string, int> types = {
        {"DIRECT_ACCESS", 0x00}, {"SEQUENTIAL_ACCESS", 0x01}, {"MMC", 0x05}, {"STORAGE_ARRAY_CONTROLLER", 0x0C}};
    auto it = types.find(name);
    return it == types.end() ? -1 : it->second;
}

} // namespace realtarget
