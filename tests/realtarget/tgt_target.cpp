#include "realtarget/tgt_target.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "support/host_program.h"
#include "support/sim_host.h"

namespace realtarget {

namespace {

const int kTid = 1;
// tgtd takes control ports 0 to 32767; 0 is a system tgtd's.
const int kControlFirst = 1, kControlLast = 32767;
// Seconds tgtd may take to start and to end.
const double kStartSeconds = 10, kEndSeconds = 5;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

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

bool listening(int port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Whether a tgtd holds control port `n`: tgtd keeps a lock on its lock
// file while it runs.
bool control_held(int n)
{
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
        std::memcpy(a.sun_path + 1, name.data(), name.size());
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (bind(s, reinterpret_cast<sockaddr *>(&a), len) == 0 && !control_held(n)) {
            *claim = s;
            return n;
        }
        close(s);
    }
    return -1;
}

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
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (int fd : keep) {
        if (static_cast<unsigned>(fd) > from)
            close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = std::max(from, static_cast<unsigned>(fd) + 1);
    }
    close_range(from, ~0u, 0);
}

// The keeper: starts tgtd as its child, tells the test tgtd's process id and
// when tgtd ended, and when the test closes its end of `down` (or the test
// process ends) kills tgtd and removes tgtd's socket files and the scratch
// folder. It is orphaned and in a session of its own, so a kill of the
// test's process tree or group does not reach it.
[[noreturn]] void keep(int down, int up, int claim, char *const *argv, const char *log,
                       const std::vector<std::string> &files, const std::string &scratch)
{
    setsid();
    signal(SIGPIPE, SIG_IGN);
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        dup2(null, fd);
    // Another target's keeper must see its own test end, not wait for this
    // one: nothing else stays open here.
    close_others({down, up, claim});
    const pid_t self = getpid();
    pid_t tgtd = fork();
    if (tgtd == 0) {
        // tgtd ends with its keeper, also when the keeper is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self)
            _exit(127);
        signal(SIGPIPE, SIG_DFL);
        int out = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execvp(argv[0], argv);
        dprintf(2, "cannot run tgtd: %s (is the tgt package installed?)\n", std::strerror(errno));
        _exit(127);
    }
    say(up, tgtd > 0 ? "pid" : "ended", tgtd > 0 ? tgtd : -1);
    for (;;) {
        pollfd p = {down, POLLIN, 0};
        poll(&p, 1, 50);
        int status = 0;
        if (tgtd > 0 && waitpid(tgtd, &status, WNOHANG) == tgtd) {
            say(up, "ended", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            tgtd = -1;
        }
        char b[16];
        const ssize_t n = p.revents ? read(down, b, sizeof b) : -1;
        if (n == 0 || (n < 0 && p.revents && errno != EINTR))
            break;
    }
    if (tgtd > 0) {
        kill(tgtd, SIGKILL);
        waitpid(tgtd, nullptr, 0);
    }
    for (const std::string &f : files)
        unlink(f.c_str());
    hlvdtest::remove_tree(scratch);
    _exit(0);
}

// The text after "key" on the first line that starts with it.
bool after(const std::string &text, const std::string &key, std::string *value)
{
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
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// Sets the environment a libiscsi tool reads the target's CHAP from, for
// one scope.
struct ToolEnv {
    explicit ToolEnv(const Chap &c)
    {
        if (!c.target_user.empty()) {
            setenv("LIBISCSI_CHAP_TARGET_USERNAME", c.target_user.c_str(), 1);
            setenv("LIBISCSI_CHAP_TARGET_PASSWORD", c.target_secret.c_str(), 1);
        }
    }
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
    const std::string socket = std::string(tgtd_socket_dir()) + "/socket." + std::to_string(n);
    return {socket, socket + ".lock"};
}

TgtTarget::TgtTarget(const std::string &name) : name_(name) {}

TgtTarget::~TgtTarget()
{
    stop();
    release();
}

Run TgtTarget::tgtadm(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"tgtadm", "-C", std::to_string(control_)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, 5);
}

std::string TgtTarget::report(double seconds)
{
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
    if (to_keeper_ >= 0)
        close(to_keeper_);
    to_keeper_ = -1;
    if (from_keeper_ >= 0) {
        // The keeper's end closes when it has removed everything.
        const double until = now() + kEndSeconds;
        char b[256];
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
    if (!scratch_.empty())
        hlvdtest::remove_tree(scratch_);
}

bool TgtTarget::launch(std::string *why, bool *again)
{
    *again = false;
    int claim = -1;
    control_ = claim_control(&claim);
    if (control_ < 0) {
        *why = "no tgtd control port from 1 to 32767 is free";
        return false;
    }
    port_ = free_port();
    scratch_ = hlvdtest::make_temp_dir("hlvdtgt");
    const std::string log = scratch_ + "/tgtd.log";
    // Everything the keeper uses is made before it is forked.
    const std::vector<std::string> argv = {"tgtd", "-f", "--iscsi", "portal=127.0.0.1:" + std::to_string(port_),
                                           "-C", std::to_string(control_)};
    std::vector<char *> args = argv_of(argv);
    const std::vector<std::string> files = tgtd_socket_files(control_);
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) {
        *why = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(claim);
        return false;
    }
    const pid_t first = fork();
    if (first == 0) {
        if (fork() != 0)
            _exit(0);
        keep(down[0], up[1], claim, args.data(), log.c_str(), files, scratch_);
    }
    close(claim);
    close(down[0]);
    close(up[1]);
    to_keeper_ = down[1];
    from_keeper_ = up[0];
    if (first < 0) {
        *why = std::string("cannot start tgtd's keeper: ") + std::strerror(errno);
        release();
        return false;
    }
    waitpid(first, nullptr, 0);
    const std::string started = report(kStartSeconds);
    if (started.compare(0, 4, "pid ") != 0) {
        *why = "tgtd's keeper could not start tgtd";
        release();
        return false;
    }
    pid_ = static_cast<pid_t>(std::atol(started.c_str() + 4));
    const double until = now() + kStartSeconds;
    for (;;) {
        if (report(0).compare(0, 6, "ended ") == 0) {
            // Most likely its port or control port was taken meanwhile.
            *why = "tgtd ended at its start: " + hlvdtest::read_file(log);
            *again = true;
            release();
            return false;
        }
        if (tgtadm({"--op", "show", "--mode", "system"}).status == 0 && listening(port_))
            break;
        if (now() > until) {
            *why = "tgtd did not answer within " + std::to_string(static_cast<int>(kStartSeconds)) +
                   " s: " + hlvdtest::read_file(log);
            return false;
        }
        usleep(20000);
    }
    for (const std::vector<std::string> &step : std::vector<std::vector<std::string>>{
             {"--lld", "iscsi", "--op", "new", "--mode", "target", "--tid", std::to_string(kTid), "-T", name_},
             {"--lld", "iscsi", "--op", "bind", "--mode", "target", "--tid", std::to_string(kTid), "-I", "ALL"}}) {
        Run r = tgtadm(step);
        if (r.status != 0) {
            *why = "tgtadm failed: " + r.output;
            return false;
        }
    }
    return true;
}

bool TgtTarget::start(std::string *why)
{
    bool again = true;
    for (int attempt = 0; attempt < 3 && again; ++attempt)
        if (launch(why, &again))
            return true;
    return false;
}

bool TgtTarget::stop()
{
    if (pid_ < 0)
        return true;
    kill(pid_, SIGCONT);
    // tgtd refuses to end while it has targets, even with --force.
    tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "target", "--tid", std::to_string(kTid), "--force"});
    tgtadm({"--op", "delete", "--mode", "system"});
    auto ended = [this](double seconds) {
        const double until = now() + seconds;
        for (std::string line; now() < until;)
            if ((line = report(until - now())).compare(0, 6, "ended ") == 0)
                return true;
        return false;
    };
    const bool by_itself = ended(kEndSeconds);
    if (!by_itself) {
        kill(pid_, SIGKILL);
        ended(kEndSeconds);
    }
    pid_ = -1;
    return by_itself;
}

bool TgtTarget::pause()
{
    return pid_ > 0 && kill(pid_, SIGSTOP) == 0;
}

bool TgtTarget::resume()
{
    return pid_ > 0 && kill(pid_, SIGCONT) == 0;
}

std::string TgtTarget::backing_file(int lun) const
{
    return scratch_ + "/lun" + std::to_string(lun) + ".img";
}

bool TgtTarget::add_lun(int lun, uint64_t bytes, std::string *why)
{
    const std::string path = backing_file(lun);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        *why = "cannot make " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    Run r = tgtadm({"--lld", "iscsi", "--op", "new", "--mode", "logicalunit", "--tid", std::to_string(kTid), "--lun",
                    std::to_string(lun), "-b", path});
    if (r.status != 0)
        *why = "tgtadm failed: " + r.output;
    return r.status == 0;
}

bool TgtTarget::delete_lun(int lun, std::string *why)
{
    Run r = tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "logicalunit", "--tid", std::to_string(kTid),
                    "--lun", std::to_string(lun)});
    if (r.status != 0)
        *why = "tgtadm failed: " + r.output;
    return r.status == 0;
}

bool TgtTarget::add_account(const std::string &user, const std::string &secret, bool outgoing, std::string *why)
{
    std::vector<std::vector<std::string>> steps = {
        {"--lld", "iscsi", "--op", "new", "--mode", "account", "--user", user, "--password", secret},
        {"--lld", "iscsi", "--op", "bind", "--mode", "account", "--tid", std::to_string(kTid), "--user", user}};
    if (outgoing)
        steps.back().push_back("--outgoing");
    for (const std::vector<std::string> &step : steps) {
        Run r = tgtadm(step);
        if (r.status != 0) {
            *why = "tgtadm failed: " + r.output;
            return false;
        }
    }
    return true;
}

bool TgtTarget::set_param(const std::string &name, const std::string &value, std::string *why)
{
    Run r = tgtadm({"--lld", "iscsi", "--op", "update", "--mode", "target", "--tid", std::to_string(kTid), "--name",
                    name, "--value", value});
    if (r.status != 0)
        *why = "tgtadm failed: " + r.output;
    return r.status == 0;
}

bool TgtTarget::session_initiators(std::vector<std::string> *names, std::string *why)
{
    names->clear();
    Run r = tgtadm({"--lld", "iscsi", "--mode", "conn", "--op", "show", "--tid", std::to_string(kTid)});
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

std::string TgtTarget::url(int lun, const Chap &chap) const
{
    const std::string user = chap.user.empty() ? std::string() : chap.user + "%" + chap.secret + "@";
    return "iscsi://" + user + "127.0.0.1:" + std::to_string(port_) + "/" + name_ + "/" + std::to_string(lun);
}

bool tool_luns(const TgtTarget &t, std::vector<ToolLun> *luns, std::string *why, const Chap &chap)
{
    luns->clear();
    const std::string user = chap.user.empty() ? std::string() : chap.user + "%" + chap.secret + "@";
    Run ls = run({"iscsi-ls", "-s", "iscsi://" + user + "127.0.0.1:" + std::to_string(t.port())});
    if (ls.status != 0) {
        *why = "iscsi-ls failed: " + ls.output;
        return false;
    }
    // "Lun:1    Type:DIRECT_ACCESS (Size:63M)"
    std::istringstream in(ls.output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Lun:") != 0)
            continue;
        ToolLun l;
        uint64_t number = 0;
        const size_t type = line.find("Type:");
        if (!decimal(line.substr(4, line.find(' ') - 4), &number) || type == std::string::npos) {
            *why = "iscsi-ls printed a line that does not read: " + line;
            return false;
        }
        l.number = static_cast<int>(number);
        l.type = line.substr(type + 5, line.find(' ', type) - type - 5);
        luns->push_back(l);
    }
    if (luns->empty()) {
        *why = "iscsi-ls listed no LUN: " + ls.output;
        return false;
    }
    ToolEnv env(chap);
    for (ToolLun &l : *luns) {
        const std::string url = t.url(l.number, chap);
        Run inq = run({"iscsi-inq", url});
        if (inq.status != 0 || !after(inq.output, "Vendor:", &l.vendor) || !after(inq.output, "Product:", &l.product)) {
            *why = "iscsi-inq of LUN " + std::to_string(l.number) + " does not read: " + inq.output;
            return false;
        }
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

int peripheral_type(const std::string &name)
{
    static const std::map<std::string, int> types = {
        {"DIRECT_ACCESS", 0x00}, {"SEQUENTIAL_ACCESS", 0x01}, {"MMC", 0x05}, {"STORAGE_ARRAY_CONTROLLER", 0x0C}};
    auto it = types.find(name);
    return it == types.end() ? -1 : it->second;
}

} // namespace realtarget
