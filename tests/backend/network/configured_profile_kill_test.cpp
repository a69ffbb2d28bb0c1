// A start of the back end killed at every step it takes on the
// configured-profile file: another process then finds the file as it was
// before the start or as the start writes it, never missing or empty when
// it stood before, never cut to some adapters' lines; and the next start
// writes it whole.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mgmt/vexo/core/vexo_api.h"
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

const char kDir[] = "/etc/config/TAQ/vexo";
const char kName[] = "config_prof.txt";
const std::string kTmpPrefix = std::string(".") + kName + ".tmp.";

// A start and a stop in a process of its own, as another host process does.
pid_t start_child()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(VEXO_init() == VEXO_STATUS_SUCCESS && VEXO_exit() == VEXO_STATUS_SUCCESS ? 0 : 3);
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

// Runs a start and kills it at its `step`-th step on the file (the watch's
// k-th event naming the file or one of its temporaries). False when the
// start ended before that step.
bool start_killed_at(const std::string &dir, int step)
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
            return false;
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
                kill(pid, SIGKILL);
                killed = true;
                break;
            }
        }
    }
    close(watch);
    wait_child(pid);
    return true;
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

} // namespace configured_profile_kill_test
} // namespace
