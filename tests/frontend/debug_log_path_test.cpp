// The debug log goes where the host names it, through oem_get_debug_info:
// a pipe or FIFO with a reader, a terminal or a device serve as fopen would
// have them, and the open never waits: a FIFO that nobody reads fails at
// once.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flash/ovnflashlib.h"
#include "support/device_node.h"
#include "support/sim_host.h"

namespace {
namespace debug_log_path_test {

const char kEnabled[] = "oem_get_debug_info: log enabled with log file ";

class DebugLogPath : public ::testing::Test {
protected:
    std::string dir = hlvdtest::make_temp_dir("hlvddebuglog");
    void TearDown() override
    {
        oem_text_for_error_code(0); // closes the log
        hlvdtest::remove_tree(dir);
    }
};

// What `fd` gives within a few seconds, until `want` is among it.
std::string read_until(int fd, const std::string &want)
{
    std::string got;
    for (int i = 0; i < 50 && got.find(want) == std::string::npos; ++i) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST_F(DebugLogPath, APipeOrFifoWithAReaderServesAndOneWithoutFailsAtOnce)
{
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A pipe by the name /dev/stderr gives when the standard error is one.
    int p[2];
    ASSERT_EQ(0, pipe2(p, O_CLOEXEC));
    const std::string pipe_name = "/proc/self/fd/" + std::to_string(p[1]);

    alarm(30); // an open that waits ends the test here
    const struct {
        std::string path;
        int reader;
    } cases[] = {{fifo, reader}, {pipe_name, p[0]}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(0, oem_get_debug_info(c.path.c_str()));
        const std::string line = kEnabled + c.path + "\n";
        EXPECT_EQ(line, read_until(c.reader, line));
        oem_text_for_error_code(0);
    }
    close(reader);
    EXPECT_EQ(6, oem_get_debug_info(fifo.c_str())) << "no reader";
    alarm(0);
    close(p[0]);
    close(p[1]);
}

TEST_F(DebugLogPath, ATerminalServes)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
        if (master >= 0)
            close(master);
        GTEST_SKIP() << "no pseudo-terminal to be had";
    }
    const std::string terminal = ptsname(master);
    alarm(30);
    ASSERT_EQ(0, oem_get_debug_info(terminal.c_str()));
    const std::string line = kEnabled + terminal;
    EXPECT_NE(std::string::npos, read_until(master, line).find(line));
    alarm(0);
    oem_text_for_error_code(0);
    close(master);
}

TEST_F(DebugLogPath, ADeviceServesAndKeepsItsMode)
{
    const std::string device = dir + "/null";
    if (!hlvdtest::make_null_device(device, 0600))
        GTEST_SKIP() << "making a device node needs root";
    EXPECT_EQ(0, oem_get_debug_info(device.c_str()));
    oem_do_discovery_with_files(nullptr, nullptr);
    oem_text_for_error_code(0);
    EXPECT_EQ(0600, hlvdtest::char_device_mode(device));
}

} // namespace debug_log_path_test
} // namespace
