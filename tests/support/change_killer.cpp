/*
 * Stops a child process at its file changes. run_killed_before_change forks the body under ptrace
 * and halts it at each system-call entry. change_of reads the call's registers and turns them into
 * a change and an absolute path, found through the child's /proc links and memory. A change counts
 * only when below() puts its path under one of the directories. die_past_file_size and
 * quiet_growing_logs instead prepare a child to be killed at a file size.
 */
#include "support/change_killer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/machine.h"
#include "support/device_node.h"

#if defined(__x86_64__)
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#endif

namespace hlvdtest {

namespace {

// Turns the file-size signal into SIGKILL, so the child ends as one killed from outside would,
// rather than seeing its write fail.
void die_by_kill(int)
{
    kill(getpid(), SIGKILL);
}

} // namespace

void die_past_file_size(unsigned long long limit)
{
    std::signal(SIGXFSZ, die_by_kill);
    // Soft and hard limit both at `limit`, so the child cannot raise its own limit back.
    struct rlimit lim = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &lim);
}

bool quiet_growing_logs(const std::string &sysroot)
{
    for (const std::string &grows :
         {hlvdsim::state_dir(sysroot) + "/commands.log", sysroot + "/var/log/TAQ/vexo/vexo2d.log"}) {
        unlink(grows.c_str());
        // A null device of the test's own, never the machine's: what is done
        // to the name reaches no one else. Where no device can be made, a
        // directory, which takes no write at all.
        if (!make_null_device(grows, 0666) && mkdir(grows.c_str(), 0755) != 0)
            return false;
    }
    return true;
}

#if defined(__x86_64__)

namespace {

std::string link_of(pid_t pid, const std::string &what)
{
    char buf[PATH_MAX];
    std::string path = "/proc/" + std::to_string(pid) + "/" + what;
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string text_at(pid_t pid, unsigned long long addr)
{
    std::string out;
    char buf[256];
    // Reads the child's memory 256 bytes at a time until a NUL ends the name, giving up past
    // PATH_MAX bytes or when a read fails.
    while (out.size() < PATH_MAX) {
        iovec local = {buf, sizeof buf}, remote = {reinterpret_cast<void *>(addr + out.size()), sizeof buf};
        ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n <= 0)
            break;
        size_t len = strnlen(buf, static_cast<size_t>(n));
        out.append(buf, len);
        if (len < static_cast<size_t>(n))
            break;
    }
    return out;
}

// The absolute path a name given to a call stands for.
std::string path_at(pid_t pid, long dirfd, unsigned long long addr)
{
    std::string name = text_at(pid, addr);
    // An empty name stays empty and so is never below any directory; an absolute name needs no
    // base.
    if (name.empty() || name[0] == '/')
        return name;
    std::string dir = dirfd == AT_FDCWD ? link_of(pid, "cwd") : link_of(pid, "fd/" + std::to_string(dirfd));
    return dir + "/" + name;
}

bool below(const std::string &path, const std::vector<std::string> &dirs)
{
    // Only strictly inside: with d = "/s", "/s/a" counts, but "/s" itself and "/sx/a" do not.
    for (const std::string &d : dirs)
        if (path.size() > d.size() && path.compare(0, d.size(), d) == 0 && path[d.size()] == '/')
            return true;
    return false;
}

// The change a call about to run makes below `dirs`, or "".
std::string change_of(pid_t pid, const user_regs_struct &r, const std::vector<std::string> &dirs)
{
    std::string call, path;
    // The arguments sit in the x86-64 system-call registers rdi, rsi, rdx, r10, in that order.
    switch (r.orig_rax) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
        call = "write";
        path = link_of(pid, "fd/" + std::to_string(static_cast<int>(r.rdi)));
        break;
    case SYS_rename:
        call = "rename";
        // A rename counts by its new name (the second argument), the name it lands on.
        path = path_at(pid, AT_FDCWD, r.rsi);
        break;
    case SYS_renameat:
    case SYS_renameat2:
        call = "rename";
        path = path_at(pid, static_cast<int>(r.rdx), r.r10);
        break;
    case SYS_unlink:
        call = "unlink";
        path = path_at(pid, AT_FDCWD, r.rdi);
        break;
    case SYS_unlinkat:
        call = "unlink";
        path = path_at(pid, static_cast<int>(r.rdi), r.rsi);
        break;
    default:
        return "";
    }
    return below(path, dirs) ? call + " " + path : "";
}

} // namespace

bool change_killer_available()
{
    return true;
}

bool run_killed_before_change(int n, const std::vector<std::string> &dirs, const std::function<int()> &body,
                              KilledRun *out)
{
    *out = KilledRun();
    pid_t pid = fork();
    if (pid < 0)
        return false;
    // The child stops itself right after asking to be traced, so the options below are set before
    // body makes a single call. Its result is cut to 0..255, as an exit status is.
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(127);
        raise(SIGSTOP);
        _exit(body() & 0xFF);
    }
    int status = 0;
    // TRACESYSGOOD marks system-call stops with SIGTRAP|0x80, which sets them apart from real
    // signals; EXITKILL kills the child if the tracer ends.
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    bool entering = true;
    int deliver = 0;
    for (;;) {
        // Resumes the child to its next system-call entry or exit, handing on any signal that
        // stopped it.
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(deliver))) != 0)
            break;
        deliver = 0;
        if (waitpid(pid, &status, 0) != pid) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (WIFEXITED(status)) {
            out->exit_code = WEXITSTATUS(status);
            return true;
        }
        if (WIFSIGNALED(status))
            return true;
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // Any other stop is a signal meant for the child; it is delivered on the next resume,
            // not swallowed.
            deliver = WSTOPSIG(status);
            continue;
        }
        // Stops alternate between entry and exit, so only every other one is an entry. With dirs
        // {"/s"}, a body that writes /s/a.tmp and then renames it to /s/a is killed at "write
        // /s/a.tmp" with n = 1 and at "rename /s/a" with n = 2, each time before the call runs.
        if (entering) {
            user_regs_struct regs;
            if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
                std::string what = change_of(pid, regs, dirs);
                if (!what.empty() && ++out->changes == n) {
                    out->killed = true;
                    out->what = what;
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    return true;
                }
            }
        }
        entering = !entering;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

#else

bool change_killer_available()
{
    return false;
}

bool run_killed_before_change(int, const std::vector<std::string> &, const std::function<int()> &, KilledRun *out)
{
    *out = KilledRun();
    return false;
}

#endif

} // namespace hlvdtest
