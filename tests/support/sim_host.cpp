#include "support/sim_host.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/machine.h"

namespace hlvdtest {

namespace {

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// What the test sends the keeper when it removed the host itself.
const char kRemoved = 'r';
// Seconds the keeper may take to make the directory.
const int kKeeperSeconds = 10;

std::string temp_template(const char *tag)
{
    const char *base = std::getenv("TMPDIR");
    return std::string(base && base[0] ? base : "/tmp") + "/" + tag + ".XXXXXX";
}

// The keeper of a host directory: makes it from `templ`, tells the test its
// path on `up`, and when the test's end of `down` closes without word (the
// test process ended) removes it and the machine file beside it. Orphaned,
// in a session of its own and with nothing else open, so that neither a
// kill of the test's process group nor another keeper's test holds it.
[[noreturn]] void keep_host(int down, int up, char *templ)
{
    setsid();
    signal(SIGPIPE, SIG_IGN);
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        dup2(null, fd);
    const unsigned low = static_cast<unsigned>(down < up ? down : up), high = static_cast<unsigned>(down < up ? up : down);
    close_range(3, low - 1, 0);
    close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0u, 0);
    if (!mkdtemp(templ))
        _exit(1);
    const std::string root = templ;
    const std::string line = root + "\n";
    if (write(up, line.data(), line.size()) < 0) {
        // The test is gone: the read below sees its end.
    }
    char word = 0;
    ssize_t n;
    while ((n = read(down, &word, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1 || word != kRemoved) {
        remove_tree(root);
        ::unlink((root + ".machine.json").c_str());
    }
    _exit(0);
}

// Starts a keeper; the directory it made, with the pipe ends to it.
std::string start_keeper(const char *tag, int *to_keeper, int *from_keeper)
{
    std::string templ = temp_template(tag);
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    const pid_t first = fork();
    if (first == 0) {
        if (fork() != 0)
            _exit(0);
        close(down[1]);
        close(up[0]);
        keep_host(down[0], up[1], &templ[0]);
    }
    close(down[0]);
    close(up[1]);
    *to_keeper = down[1];
    *from_keeper = up[0];
    if (first > 0)
        waitpid(first, nullptr, 0);
    // Its one line: the directory's path.
    std::string line;
    const time_t until = time(nullptr) + kKeeperSeconds;
    char b[256];
    while (first > 0 && line.find('\n') == std::string::npos) {
        pollfd p = {*from_keeper, POLLIN, 0};
        const time_t left = until - time(nullptr);
        const int r = left > 0 ? poll(&p, 1, static_cast<int>(left) * 1000) : 0;
        if (r < 0 && errno == EINTR)
            continue;
        const ssize_t n = r > 0 ? read(*from_keeper, b, sizeof b) : 0;
        if (n <= 0)
            break;
        line.append(b, static_cast<size_t>(n));
    }
    if (line.empty() || line.back() != '\n') {
        close(*to_keeper);
        close(*from_keeper);
        *to_keeper = *from_keeper = -1;
        throw std::runtime_error("the keeper of a simulated host could not make " + templ);
    }
    line.pop_back();
    return line;
}

} // namespace

std::string make_temp_dir(const char *tag)
{
    std::string templ = temp_template(tag);
    std::string buf = templ;
    if (!mkdtemp(&buf[0]))
        throw std::runtime_error("mkdtemp failed for " + templ);
    return buf;
}

void remove_tree(const std::string &path)
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << data;
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string source_path(const std::string &rel)
{
    return std::string(HLVD_SOURCE_DIR) + "/" + rel;
}

std::string binary_path(const std::string &rel)
{
    return std::string(HLVD_BINARY_DIR) + "/" + rel;
}

SimHost::SimHost(const std::string &machine_json, Cleanup cleanup)
{
    root_ = cleanup == Cleanup::keeper ? start_keeper("hlvdhost", &to_keeper_, &from_keeper_)
                                       : make_temp_dir("hlvdhost");
    std::string machine = hlvdsim::default_machine_path();
    if (!machine_json.empty())
        machine = root_ + ".machine.json";
    std::string err;
    bool ok = true;
    try {
        if (!machine_json.empty())
            write_file(machine, machine_json);
        ok = hlvdsim::create_host(root_, machine, &err);
    } catch (const std::exception &e) {
        ok = false;
        err = e.what();
    }
    if (!machine_json.empty())
        ::unlink(machine.c_str());
    if (!ok) {
        remove_tree(root_);
        release_keeper();
        throw std::runtime_error("cannot create simulated host: " + err);
    }
    setenv("HLVD_SYSROOT", root_.c_str(), 1);
    setenv("HLVD_NO_SLEEP", "1", 1);
}

SimHost::~SimHost()
{
    // A host that replaced this one (reset(new SimHost)) is built first and
    // keeps the sysroot pointing at itself.
    const char *current = getenv("HLVD_SYSROOT");
    if (current && root_ == current)
        unsetenv("HLVD_SYSROOT");
    remove_tree(root_);
    release_keeper();
}

void SimHost::release_keeper()
{
    if (to_keeper_ < 0)
        return;
    if (write(to_keeper_, &kRemoved, 1) != 1) {
        // The keeper is gone or will remove the directory again: either way
        // nothing is left.
    }
    close(to_keeper_);
    close(from_keeper_);
    to_keeper_ = from_keeper_ = -1;
}

} // namespace hlvdtest
