// A start of the back end killed at every step it takes on the
// configured-profile file, or midway through writing it: another process
// then finds the file as it was before the start or as the start writes it,
// never missing or empty when it stood before, never cut to some adapters'
// lines; and the next start writes it whole. A start that finds the file's
// lock held by another process leaves the file to it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/machine.h"
#include "support/change_killer.h"
#include "support/sim_host.h"

namespace {
namespace configured_profile_kill_test {

// Two Trelmont adapters, each with lines of its own.
const char kMachine[] = R"({
  "adapters": [
    { "name": "trla", "family": "converged", "generation": "Trelmont", "serial": "TRLKLA",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "max_pf_count": 6, "active_profile": 5, "capabilities": 520,
      "pf_counts": { "nic": 2, "iscsi": 1, "fcoe": 0, "roce": 1, "storage": 1 },
      "profiles": [ { "id": 5, "description": "NIC RoCE", "caps": ["nic", "roce"], "counts": { "nic": 3, "roce": 2 } } ],
      "ports": [ { "mc_type": 5 }, { "mc_type": 5 } ],
      "functions": [
        { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "mac": "00:00:C9:C4:00:30", "roce": 1 },
        { "bus": 5, "function": 1, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0722", "port": 0,
          "mac": "00:00:C9:C4:00:31" },
        { "bus": 5, "function": 2, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 1,
          "mac": "00:00:C9:C4:00:32" } ] },
    { "name": "trlb", "family": "converged", "generation": "Trelmont", "serial": "TRLKLB",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "max_pf_count": 4, "active_profile": 5, "capabilities": 520,
      "profiles": [ { "id": 5, "description": "NIC", "caps": ["nic"] } ],
      "ports": [ { "mc_type": 5 } ],
      "functions": [
        { "bus": 7, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "mac": "00:00:C9:C5:00:40" } ] }
  ]
})";

// An adapter whose build stages no configured-profile lines.
const char kNoLinesMachine[] = R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3KLC",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "mac": "00:00:C9:B3:00:20" } ] }
  ]
})";

const char kDir[] = "/etc/config/TAQ/vexo";
const char kName[] = "config_prof.txt";
const std::string kTmpPrefix = std::string(".") + kName + ".tmp.";

// A start and a stop in a process of its own, as another host process does,
// logging to its host's log.
pid_t start_child()
{
    pid_t pid = fork();
    if (pid == 0) {
        vexo_log_close();
        _exit(VEXO_init() == VEXO_STATUS_SUCCESS && VEXO_exit() == VEXO_STATUS_SUCCESS ? 0 : 3);
    }
    return pid;
}

int wait_child(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool about_the_file(const inotify_event *e)
{
    if (e->len == 0)
        return false;
    std::string name(e->name);
    return name == kName || name.compare(0, kTmpPrefix.size(), kTmpPrefix) == 0;
}

// Runs a start and sends it `sig` at its `step`-th step on the file (the
// watch's k-th event naming the file or one of its temporaries). The start's
// process, or -1 when it ended before that step.
pid_t start_signalled_at(const std::string &dir, int step, int sig)
{
    int watch = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, dir.c_str(), IN_ALL_EVENTS), 0);
    pid_t pid = start_child();
    EXPECT_GT(pid, 0);
    int seen = 0;
    bool killed = false;
    alignas(inotify_event) char buf[8192];
    while (!killed) {
        pollfd pfd = {watch, POLLIN, 0};
        // A start that ended and left no event unread has no step left.
        int status = 0;
        if (poll(&pfd, 1, 50) == 0 && waitpid(pid, &status, WNOHANG) == pid) {
            close(watch);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            return -1;
        }
        if (!(pfd.revents & POLLIN))
            continue;
        ssize_t n = read(watch, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (char *p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len) {
            if (about_the_file(reinterpret_cast<inotify_event *>(p)) && ++seen == step) {
                kill(pid, sig);
                killed = true;
                break;
            }
        }
    }
    close(watch);
    return pid;
}

// False when the start ended before its `step`-th step on the file.
bool start_killed_at(const std::string &dir, int step)
{
    pid_t pid = start_signalled_at(dir, step, SIGKILL);
    if (pid > 0)
        wait_child(pid);
    return pid > 0;
}

std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name).compare(0, kTmpPrefix.size(), kTmpPrefix) == 0)
            out.push_back(e->d_name);
    if (d)
        closedir(d);
    return out;
}

TEST(ConfiguredProfileKill, KilledStartLeavesTheOldOrTheNewFile)
{
    hlvdtest::SimHost host(kMachine);
    const std::string dir = host.path(kDir), path = dir + "/" + kName;
    ASSERT_EQ(0, wait_child(start_child()));
    const std::string fresh = hlvdtest::read_file(path);
    ASSERT_NE(std::string::npos, fresh.find("TRLKLA,")) << fresh;
    ASSERT_NE(std::string::npos, fresh.find("TRLKLB,")) << fresh;

    // What an earlier session left: a profile id staged on every line and
    // the lines of an adapter that is gone since.
    std::string staged;
    for (size_t at = 0, nl; (nl = fresh.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = fresh.substr(at, nl - at + 1);
        line.replace(line.find(",5,"), 3, ",7,");
        staged += line;
    }
    staged += "TRLGONE,0x9,1,None,0x0,NIC,Disabled\n";

    const struct {
        const char *before;
        bool file;
    } cases[] = {{"a file staged by an earlier session", true}, {"no file yet", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            ASSERT_LT(step, 200) << "a start takes no more steps on the file";
            if (c.file)
                hlvdtest::write_file(path, staged);
            else
                unlink(path.c_str());
            if (!start_killed_at(dir, step))
                break;
            const bool there = hlvdtest::file_exists(path);
            const std::string now = there ? hlvdtest::read_file(path) : "";
            if (c.file)
                EXPECT_TRUE(there && (now == staged || now == fresh)) << (there ? "a file of:\n" + now : "no file");
            else
                EXPECT_TRUE(!there || now == fresh) << "a file of:\n" << now;

            // The next start writes the file whole and removes what the
            // killed one left.
            ASSERT_EQ(0, wait_child(start_child()));
            EXPECT_EQ(fresh, hlvdtest::read_file(path));
            EXPECT_TRUE(temporaries(dir).empty());
        }
        EXPECT_GT(step, 2) << "the start was never killed on its way";
        EXPECT_EQ(fresh, hlvdtest::read_file(path));
    }
}

TEST(ConfiguredProfileKill, StartKilledMidwayThroughItsWriteLeavesTheFileWhole)
{
    hlvdtest::SimHost host(kMachine);
    const std::string dir = host.path(kDir), path = dir + "/" + kName;
    ASSERT_EQ(0, wait_child(start_child()));
    const std::string fresh = hlvdtest::read_file(path);
    const std::string staged = "TRLGONE,0x9,1,None,0x0,NIC,Disabled\n";
    ASSERT_TRUE(hlvdtest::quiet_growing_logs(host.root()));
    // Three quarters into the new file, above the other files the start
    // rewrites (the iSCSI function's login options), so that the start dies
    // in this file's write.
    const rlim_t midway = fresh.size() * 3 / 4;
    for (bool stood : {true, false}) {
        SCOPED_TRACE(stood ? "a file staged by an earlier session" : "no file yet");
        if (stood)
            hlvdtest::write_file(path, staged);
        else
            unlink(path.c_str());
        pid_t pid = fork();
        ASSERT_NE(-1, pid);
        if (pid == 0) {
            vexo_log_close();
            hlvdtest::die_past_file_size(midway);
            _exit(VEXO_init() == VEXO_STATUS_SUCCESS ? 0 : 3);
        }
        int status = wait_child(pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(stood, hlvdtest::file_exists(path));
        if (stood) {
            EXPECT_EQ(staged, hlvdtest::read_file(path));
        }
        // It died in its temporary, partly written.
        std::vector<std::string> left = temporaries(dir);
        ASSERT_EQ(1u, left.size());
        EXPECT_EQ(midway, hlvdtest::read_file(dir + "/" + left[0]).size());

        ASSERT_EQ(0, wait_child(start_child()));
        EXPECT_EQ(fresh, hlvdtest::read_file(path));
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Another process holds the file's lock, the way its writers take it, while
// a start runs: the start leaves the file as the holder has it, byte for
// byte, and says so in the log; once the lock is free, the next start puts
// its own file. With the file missing when the start looks, the holder makes
// it before the start puts its own.
TEST(ConfiguredProfileLock, StartLeavesTheFileToTheHolderOfItsLock)
{
    const struct {
        const char *name;
        const char *machine;
        bool stands; // the file stands when the start begins
    } cases[] = {
        {"lines staged, over a file that stands", kMachine, true},
        {"no lines staged, a file that stands", kNoLinesMachine, true},
        {"lines staged, a file made while the start was on its way", kMachine, false},
    };
    const std::string held = "TRLHELD,0x9,3,None,0x0,NIC,Disabled\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hlvdtest::SimHost host(c.machine);
        const std::string dir = host.path(kDir), path = dir + "/" + kName;
        const std::string log = host.path("/var/log/TAQ/vexo/vexo2d.log");
        hlvdtest::write_file(dir + "/libvexo.conf", "VEXOLogLevel 4\n");
        FILE *holder = nullptr;
        pid_t pid = -1;
        if (c.stands) {
            hlvdtest::write_file(path, held);
            holder = std::fopen(path.c_str(), "r+");
            ASSERT_NE(nullptr, holder);
            ASSERT_EQ(0, vexo_lock_file(holder));
            pid = start_child();
        } else {
            // Stopped at its first step on the file: the stop must come
            // before the file stands, which it nearly always does.
            for (int attempt = 0; attempt < 20 && !holder; ++attempt) {
                unlink(path.c_str());
                pid = start_signalled_at(dir, 1, SIGSTOP);
                ASSERT_GT(pid, 0);
                int status = 0;
                ASSERT_EQ(pid, waitpid(pid, &status, WUNTRACED));
                ASSERT_TRUE(WIFSTOPPED(status)) << status;
                if (!hlvdtest::file_exists(path)) {
                    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    ASSERT_GE(fd, 0);
                    holder = fdopen(fd, "r+");
                    ASSERT_NE(nullptr, holder);
                    ASSERT_EQ(0, vexo_lock_file(holder));
                    ASSERT_EQ(static_cast<ssize_t>(held.size()), write(fd, held.data(), held.size()));
                }
                kill(pid, SIGCONT);
                if (!holder) {
                    ASSERT_EQ(0, wait_child(pid));
                }
            }
            ASSERT_NE(nullptr, holder) << "the start was never stopped before its file stood";
        }
        ASSERT_EQ(0, wait_child(pid));
        EXPECT_EQ(held, hlvdtest::file_exists(path) ? hlvdtest::read_file(path) : "no file");
        EXPECT_TRUE(temporaries(dir).empty());
        const std::string text = hlvdtest::file_exists(log) ? hlvdtest::read_file(log) : "";
        EXPECT_EQ(1u, count_of(text, std::string(kDir) + "/" + kName + " left to the process holding its lock.\n"))
            << text;

        std::fclose(holder);
        ASSERT_EQ(0, wait_child(start_child()));
        if (c.machine == kNoLinesMachine) {
            EXPECT_FALSE(hlvdtest::file_exists(path));
        } else {
            EXPECT_NE(std::string::npos, hlvdtest::read_file(path).find("TRLKLA,")) << hlvdtest::read_file(path);
        }
    }
}

} // namespace configured_profile_kill_test
} // namespace
