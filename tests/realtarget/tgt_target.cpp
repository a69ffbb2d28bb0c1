#include "realtarget/tgt_target.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/host_program.h"
#include "support/sim_host.h"

namespace realtarget {

namespace {

const int kTid = 1;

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
    int s = socket(AF_INET, SOCK_STREAM, 0);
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
    int s = socket(AF_INET, SOCK_STREAM, 0);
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

// Waits for `pid` at most `seconds`; its exit status, or -1.
int wait_for(pid_t pid, double seconds)
{
    const double until = now() + seconds;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 || now() > until)
            return -1;
        usleep(20000);
    }
}

// The value after "key:" on the first line that starts with it.
std::string after(const std::string &text, const std::string &key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return std::string();
}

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

TgtTarget::TgtTarget(const std::string &name) : name_(name), scratch_(hlvdtest::make_temp_dir("hlvdtgt")) {}

TgtTarget::~TgtTarget()
{
    stop();
    hlvdtest::remove_tree(scratch_);
}

Run TgtTarget::tgtadm(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"tgtadm", "-C", std::to_string(control_)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

bool TgtTarget::start(std::string *why)
{
    port_ = free_port();
    // The control port names tgtd's socket: the process id keeps tests
    // that run side by side apart.
    control_ = static_cast<int>(getpid());
    const std::string log = scratch_ + "/tgtd.log";
    pid_ = fork();
    if (pid_ < 0) {
        *why = std::string("cannot start tgtd: ") + std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<std::string> argv = {"tgtd", "-f", "--iscsi", "portal=127.0.0.1:" + std::to_string(port_), "-C",
                                         std::to_string(control_)};
        std::vector<char *> args = argv_of(argv);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run tgtd: %s (is the tgt package installed?)\n", std::strerror(errno));
        _exit(127);
    }
    const double until = now() + 20;
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *why = "tgtd ended at its start: " + hlvdtest::read_file(log);
            return false;
        }
        if (tgtadm({"--op", "show", "--mode", "system"}).status == 0 && listening(port_))
            break;
        if (now() > until) {
            *why = "tgtd did not answer within 20 s: " + hlvdtest::read_file(log);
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

bool TgtTarget::stop()
{
    if (pid_ < 0)
        return true;
    // tgtd refuses to end while it has targets, even with --force.
    tgtadm({"--lld", "iscsi", "--op", "delete", "--mode", "target", "--tid", std::to_string(kTid), "--force"});
    tgtadm({"--op", "delete", "--mode", "system"});
    bool ended = wait_for(pid_, 20) >= 0;
    if (!ended) {
        kill(pid_, SIGKILL);
        wait_for(pid_, 20);
    }
    pid_ = -1;
    return ended;
}

std::string TgtTarget::backing_file(int lun) const
{
    return scratch_ + "/lun" + std::to_string(lun) + ".img";
}

bool TgtTarget::add_lun(int lun, uint64_t bytes, std::string *why)
{
    const std::string path = backing_file(lun);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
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

std::string TgtTarget::url(int lun) const
{
    return "iscsi://127.0.0.1:" + std::to_string(port_) + "/" + name_ + "/" + std::to_string(lun);
}

bool tool_luns(const TgtTarget &t, std::vector<ToolLun> *luns, std::string *why)
{
    luns->clear();
    Run ls = run({"iscsi-ls", "-s", "iscsi://127.0.0.1:" + std::to_string(t.port())});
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
        l.number = std::atoi(line.c_str() + 4);
        size_t type = line.find("Type:");
        if (type != std::string::npos)
            l.type = line.substr(type + 5, line.find(' ', type) - type - 5);
        luns->push_back(l);
    }
    for (ToolLun &l : *luns) {
        Run inq = run({"iscsi-inq", "-e", "1", "-c", "128", t.url(l.number)});
        const std::string serial = after(inq.output, "Unit Serial Number:[");
        if (inq.status != 0 || serial.empty() || serial.back() != ']') {
            *why = "iscsi-inq failed: " + inq.output;
            return false;
        }
        l.serial = serial.substr(0, serial.size() - 1);
        Run cap = run({"iscsi-readcapacity16", t.url(l.number)});
        if (cap.status == 0) {
            l.total_bytes = std::strtoull(after(cap.output, "Total size:").c_str(), nullptr, 10);
            l.block_length =
                static_cast<uint32_t>(std::strtoul(after(cap.output, "LOGICAL BLOCK LENGTH IN BYTES:").c_str(), nullptr, 10));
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
