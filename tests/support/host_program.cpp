/*
 * Runs programs as children and gathers what they print. run_program forks and execs with standard
 * output, and standard error when asked, on pipes. It reads both until they close, enforces the
 * time limit and reaps the child. run_hlvdhost and run_self go through it, putting qemu-i386 first
 * in the 32-bit build.
 */
#include "support/host_program.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/sim_host.h"

namespace hlvdtest {

namespace {

// hlvdhost and its arguments, under the emulator in the 32-bit build.
std::vector<std::string> hlvdhost_argv(const std::vector<std::string> &args)
{
    std::vector<std::string> all;
#if defined(__i386__)
    all.push_back("qemu-i386"); // the 32-bit tool runs under the emulator
#endif
    all.push_back(hlvdtest::binary_path("bin/hlvdhost"));
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

} // namespace

std::string run_program(const std::vector<std::string> &args, int &status, std::string *err, int timeout_seconds)
{
    std::vector<std::string> all = args;
    std::vector<char *> argv;
    // Works on a copy of the arguments, so execvp gets writable char pointers into strings that
    // live until the call.
    for (std::string &a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // err_fds stay -1 when standard error is not captured; the closing loop skips them and so does
    // poll.
    int out_fds[2], err_fds[2] = {-1, -1};
    status = -1;
    if (pipe(out_fds) != 0)
        return std::string();
    if (err && pipe(err_fds) != 0) {
        close(out_fds[0]);
        close(out_fds[1]);
        return std::string();
    }
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The program ends with the test, also when the test is killed: a
        // tool left behind may spin on a connection its target dropped.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl ran, and then no signal would ever come, so the
        // child leaves at once.
        if (getppid() != parent)
            _exit(127);
        dup2(out_fds[1], 1);
        if (err)
            dup2(err_fds[1], 2);
        // The child drops every pipe end it inherited, keeping only its dup'ed 1 and 2, so the
        // parent sees end of file once the program closes those.
        for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]})
            if (fd >= 0)
                close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write ends for the same reason; otherwise its reads would never reach
    // end of file.
    close(out_fds[1]);
    if (err)
        close(err_fds[1]);
    std::string out;
    std::string *sinks[2] = {&out, err};
    struct pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err ? err_fds[0] : -1, POLLIN, 0}};
    const time_t deadline = time(nullptr) + timeout_seconds;
    bool killed = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int wait_ms = -1;
        if (timeout_seconds > 0) {
            time_t left = deadline - time(nullptr);
            // Past the deadline the child is killed once, and the loop keeps reading, polling each
            // second, until its pipes close.
            if (left <= 0 && !killed) {
                kill(pid, SIGKILL);
                killed = true;
            }
            wait_ms = left > 0 ? static_cast<int>(left) * 1000 : 1000;
        }
        if (poll(fds, 2, wait_ms) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A killed run answers -1 even if it then exited, as does a run ended by a signal.
    status = !killed && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string run_self(const std::vector<std::string> &args, int &status)
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    status = -1;
    if (n <= 0)
        return std::string();
    // readlink does not terminate what it writes.
    exe[n] = '\0';
    std::vector<std::string> all;
#if defined(__i386__)
    all.push_back("qemu-i386"); // the 32-bit test program runs under the emulator
#endif
    all.push_back(exe);
    all.insert(all.end(), args.begin(), args.end());
    // No time limit, and standard error goes to the test's own.
    return run_program(all, status, nullptr, 0);
}

std::string tool_command(const std::string &rel)
{
#if defined(__i386__)
    return "qemu-i386 " + binary_path(rel);
#else
    return binary_path(rel);
#endif
}

std::string run_hlvdhost(const std::vector<std::string> &args, int &status)
{
    return run_program(hlvdhost_argv(args), status, nullptr, 0);
}

std::string run_hlvdhost(const std::vector<std::string> &args, int &status, std::string &err, int timeout_seconds)
{
    err.clear();
    return run_program(hlvdhost_argv(args), status, &err, timeout_seconds);
}

} // namespace hlvdtest
