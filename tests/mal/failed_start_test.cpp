// A start of the management library that fails before it has opened any
// driver device (the sysroot is missing, or another process holds the start
// lock) and the stop after it: the caller's descriptors, the lowest ones
// included, stay open on their files, and the host program still prints
// what went wrong.
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flash/ovnflashlib.h"
#include "mal/mal_core.h"
#include "mgmt/vexo/linux/vexod_lock.h"
#include "support/host_program.h"
#include "support/lock_holder.h"
#include "support/sim_host.h"

namespace {
namespace failed_start_test {

// The lowest descriptors: the host's standard streams and the first one it
// opens itself.
const int kCallerFds = 4;

// Puts a file of its own on each of descriptors 0 to kCallerFds - 1 for the
// time of a call and gives the process its own back afterwards.
class CallerFds {
public:
    explicit CallerFds(const std::string &dir)
    {
        for (int fd = 0; fd < kCallerFds; ++fd) {
            saved_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 100);
            std::string path = dir + "/caller-fd-" + std::to_string(fd);
            int own = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (own >= 0 && own != fd) {
                dup2(own, fd);
                close(own);
            }
            struct stat st;
            if (fstat(fd, &st) == 0) {
                dev_[fd] = st.st_dev;
                ino_[fd] = st.st_ino;
            }
        }
    }
    // Which descriptors no longer stand for the file put there; the
    // process's own descriptors are back afterwards.
    std::vector<int> lost()
    {
        std::vector<int> out;
        for (int fd = 0; fd < kCallerFds; ++fd) {
            struct stat st;
            if (fstat(fd, &st) != 0 || st.st_dev != dev_[fd] || st.st_ino != ino_[fd])
                out.push_back(fd);
        }
        restore();
        return out;
    }
    ~CallerFds() { restore(); }

private:
    void restore()
    {
        for (int fd = 0; fd < kCallerFds; ++fd) {
            if (saved_[fd] == -2)
                continue;
            if (saved_[fd] >= 0) {
                dup2(saved_[fd], fd);
                close(saved_[fd]);
            } else {
                close(fd);
            }
            saved_[fd] = -2;
        }
    }
    int saved_[kCallerFds] = {};
    dev_t dev_[kCallerFds] = {};
    ino_t ino_[kCallerFds] = {};
};

enum class Failure { NoSysroot, StartLockHeld };
enum class Road { MalStartStop, Discovery };

struct Case {
    const char *name;
    Failure failure;
    Road road;
};

const Case kCases[] = {
    {"MissingSysrootMalStartAndStop", Failure::NoSysroot, Road::MalStartStop},
    {"MissingSysrootDiscovery", Failure::NoSysroot, Road::Discovery},
    {"StartLockHeldMalStartAndStop", Failure::StartLockHeld, Road::MalStartStop},
    {"StartLockHeldDiscovery", Failure::StartLockHeld, Road::Discovery},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class FailedStartFds : public ::testing::TestWithParam<Case> {};

// Each case in a process of its own: a stop after the first start of a
// process is the one that finds the driver tables as they were loaded.
TEST_P(FailedStartFds, ClosesNoDescriptorOfTheCaller)
{
    const Case &c = GetParam();
    hlvdtest::SimHost host;
    const std::string scratch = hlvdtest::make_temp_dir("hlvdfds");
    std::unique_ptr<hlvdtest::LockHolder> holder;
    if (c.failure == Failure::NoSysroot)
        setenv("HLVD_SYSROOT", (host.root() + "/missing").c_str(), 1);
    else
        holder.reset(new hlvdtest::LockHolder(host.path(VEXO_INIT_LOCK_FILE)));
    const std::string xml = scratch + "/discovery.xml", images = scratch + "/images";
    ASSERT_EQ(0, mkdir(images.c_str(), 0755));

    std::vector<int> lost;
    int started = -1, stopped = -1, discovered = -1;
    {
        CallerFds fds(scratch);
        if (c.road == Road::MalStartStop) {
            char service[MAL_VALUE_SIZE] = "", hierarchy[MAL_VALUE_SIZE] = "";
            started = MAL_VEXO_Init(service, hierarchy);
            stopped = MAL_VEXO_Exit();
        } else {
            discovered = oem_do_discovery_with_files(xml.c_str(), images.c_str());
        }
        lost = fds.lost();
    }
    if (c.road == Road::MalStartStop) {
        EXPECT_NE(0, started);
        EXPECT_EQ(0, stopped);
    } else {
        EXPECT_NE(0, discovered);
    }
    EXPECT_TRUE(lost.empty()) << "descriptor " << (lost.empty() ? -1 : lost[0]) << " and " << lost.size() - 1
                              << " more lost";
    hlvdtest::remove_tree(scratch);
}

INSTANTIATE_TEST_SUITE_P(Roads, FailedStartFds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The sanitized host program still prints its start's failure when it
// stops (its leak check must not end it first).
TEST(FailedStart, HostProgramPrintsTheFailure)
{
    hlvdtest::SimHost host;
    {
        hlvdtest::LockHolder holder(host.path(VEXO_INIT_LOCK_FILE));
        int status = -1;
        std::string out = hlvdtest::run_hlvdhost({"get", "/VEXODebugLevel"}, status);
        EXPECT_EQ(1, status) << out;
        EXPECT_EQ(0u, out.find("start: 64\nlast status: 14 (")) << out;
    }
    setenv("HLVD_SYSROOT", (host.root() + "/missing").c_str(), 1);
    int status = -1;
    std::string out = hlvdtest::run_hlvdhost({"get", "/VEXODebugLevel"}, status);
    EXPECT_EQ(1, status) << out;
    EXPECT_EQ(0u, out.find("start: 64\nlast status: 14 (")) << out;
}

} // namespace failed_start_test
} // namespace
