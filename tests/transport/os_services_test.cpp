// The back end's OS services on a simulated host: host identity, file
// locks between processes, directories, compression, clocks and time.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "support/device_node.h"
#include "support/sim_host.h"

namespace
{
namespace os_services_test
{

// A host described only by the identity files a test writes.
const char kBareMachine[] = R"({"adapters": []})";

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails. So a
// missing path never matches an expected mode such as 0755.
mode_t mode_of(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

TEST(OsServices, HostKindFromIssueAndBanner)
{
    // VEXO_get_esx_version gives 2 when /etc/banner exists, whatever it holds, even when empty, or
    // when /etc/issue.net names VMware ESXi; otherwise it gives 3.
    struct Row {
        const char *issue;  // null: no file
        const char *banner; // null: no file
        int kind;
    } rows[] = {
        {"Welcome\nVMware ESXi 6.7.0\n", nullptr, 2},
        {"Debian GNU/Linux\n", nullptr, 3},
        {nullptr, "anything", 2},
        {"Debian GNU/Linux\n", "", 2},
        {nullptr, nullptr, 3},
    };
    for (const Row &r : rows) {
        // Each row gets a fresh simulated host, so files from one row do not reach the next.
        hlvdtest::SimHost host(kBareMachine);
        if (r.issue)
            hlvdtest::write_file(host.path("/etc/issue.net"), r.issue);
        if (r.banner)
            hlvdtest::write_file(host.path("/etc/banner"), r.banner);
        EXPECT_EQ(r.kind, VEXO_get_esx_version()) << (r.issue ? r.issue : "-") << " / " << (r.banner ? r.banner : "-");
    }
}

TEST(OsServices, VersionFromTheHostFiles)
{
    // The banner is read whenever it exists; /etc/vmware-release is read only without it. Version
    // substrings are tried in a fixed order, 6.5 before 5.5. An unlisted version still returns 0
    // and sets the name, but leaves major and minor untouched. No file gives 1 and writes nothing.
    struct Row {
        const char *banner;
        const char *release;
        int rc, major, minor;
    } rows[] = {
        {"VMware ESXi 6.5.0 build-1\n", nullptr, 0, 6, 5},
        {nullptr, "VMware ESX 6.0.0 build-2\n", 0, 6, 0},
        {"line one\nVMware ESXi 4.1.0\n", nullptr, 0, 4, 1},
        {"5.5 and 6.5 on one line\n", nullptr, 0, 6, 5},   // the substrings are tried in order
        {"VMware ESXi 7.0.3\n", nullptr, 0, -1, -1},       // none of them: left as they were
        {"no version\n", "VMware ESX 5.1.0\n", 0, -1, -1}, // the banner wins when it exists
        {nullptr, nullptr, 1, -1, -1},
    };
    for (const Row &r : rows) {
        hlvdtest::SimHost host(kBareMachine);
        if (r.banner)
            hlvdtest::write_file(host.path("/etc/banner"), r.banner);
        if (r.release)
            hlvdtest::write_file(host.path("/etc/vmware-release"), r.release);
        // -1 and "untouched" mark outputs the call did not write.
        int major = -1, minor = -1;
        char name[256] = "untouched";
        SCOPED_TRACE(r.banner ? r.banner : (r.release ? r.release : "no files"));
        EXPECT_EQ(r.rc, VEXO_get_os_info(&major, &minor, name));
        EXPECT_EQ(r.major, major);
        EXPECT_EQ(r.minor, minor);
        EXPECT_STREQ(r.rc == 0 ? "VMWare ESX Server" : "untouched", name);
    }
}

TEST(OsServices, CompressionRoundTripAndBounds)
{
    // The bounds fit len + 6 + 5 for each started 16384-byte block. 0 gives 6, 16384 gives 16384 +
    // 6 + 5 = 16395, and 16385, two blocks, gives 16385 + 6 + 10 = 16401.
    EXPECT_EQ(6, GetMaxCompressedLen(0));
    EXPECT_EQ(16395, GetMaxCompressedLen(16384));
    EXPECT_EQ(16401, GetMaxCompressedLen(16385));

    std::vector<unsigned char> src(50000);
    // A repeating pattern with period 251, which compresses well.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>((i * 7) % 251);
    // The destination is sized by the bound, so compression cannot run out of room.
    std::vector<unsigned char> packed(static_cast<size_t>(GetMaxCompressedLen(static_cast<int>(src.size()))));
    int n = CompressData(src.data(), static_cast<int>(src.size()), packed.data(), static_cast<int>(packed.size()));
    ASSERT_GT(n, 2);
    EXPECT_EQ(0x78, packed[0]) << "zlib stream format";
    std::vector<unsigned char> back(src.size());
    EXPECT_EQ(static_cast<int>(src.size()),
              UncompressData(packed.data(), n, back.data(), static_cast<int>(back.size())));
    EXPECT_EQ(src, back);

    unsigned char tiny[1];
    // Each call returns -1 when its destination cannot hold the result.
    EXPECT_EQ(-1, CompressData(src.data(), static_cast<int>(src.size()), tiny, 1));
    EXPECT_EQ(-1, UncompressData(packed.data(), n, back.data(), 100)) << "a destination too small";
    // Flipping one byte of the compressed stream makes decompression fail with -1.
    packed[5] ^= 0xFF;
    EXPECT_EQ(-1, UncompressData(packed.data(), n, back.data(), static_cast<int>(back.size())));
    // An uncompressible worst case still fits the bound.
    std::vector<unsigned char> noise(40000);
    // A linear congruential generator; bits 16 and up of each step give bytes with no usable
    // pattern, so the output nears the bound.
    unsigned int x = 12345;
    for (unsigned char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 16);
    }
    std::vector<unsigned char> out(static_cast<size_t>(GetMaxCompressedLen(40000)));
    EXPECT_GT(CompressData(noise.data(), 40000, out.data(), static_cast<int>(out.size())), 0);
}

// A child process holds the whole-file lock for `hold_ms`, then exits.
pid_t hold_lock(const std::string &path, int hold_ms, int ready_fd)
{
    // The child reports its lock result as 'y' or 'n' through the pipe, so the parent proceeds
    // only once the lock is held.
    pid_t pid = fork();
    if (pid == 0) {
        FILE *fp = VEXO_file_open(path.c_str(), "a");
        int ok = fp && vexo_lock_file(fp) == 0;
        char c = ok ? 'y' : 'n';
        if (write(ready_fd, &c, 1) != 1)
            _exit(2);
        // For example, 300 ms becomes {0 s, 300000000 ns}.
        struct timespec ts = {hold_ms / 1000, (hold_ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
        // _exit leaves without running atexit handlers or flushing stdio buffers copied from the
        // parent; status 0 means the lock was held.
        _exit(ok ? 0 : 1);
    }
    return pid;
}

TEST(OsServices, LockWaitsForAnotherProcessButNotForever)
{
    hlvdtest::SimHost host(kBareMachine);
    std::string path = host.path("/etc/config/TAQ/vexo/savetgt.txt");
    // The pipe carries the child's one-byte report; reading it blocks until the child has taken
    // the lock.
    int pipefd[2];
    ASSERT_EQ(0, pipe(pipefd));

    // Released after 300 ms: the lock is taken once it is free.
    pid_t pid = hold_lock(path, 300, pipefd[1]);
    char c = 0;
    ASSERT_EQ(1, read(pipefd[0], &c, 1));
    ASSERT_EQ('y', c);
    FILE *fp = VEXO_file_open(path.c_str(), "a");
    ASSERT_NE(nullptr, fp);
    // The child still holds the lock, so this call waits until it is released after about 300 ms.
    EXPECT_EQ(0, vexo_lock_file(fp));
    EXPECT_EQ(0, vexo_lock_file(fp)) << "a second lock of the same process does not wait";
    EXPECT_EQ(0, vexo_unlock_file(fp));
    int status = 0;
    // The first child is reaped before a second one takes the lock.
    waitpid(pid, &status, 0);

    // Held for longer than the bound: the wait ends with a failure.
    pid = hold_lock(path, VEXO_LOCK_WAIT_MS + 20000, pipefd[1]);
    ASSERT_EQ(1, read(pipefd[0], &c, 1));
    ASSERT_EQ('y', c);
    time_t before = time(nullptr);
    // Returns 1 after waiting about VEXO_LOCK_WAIT_MS; the check allows 5 seconds over that bound.
    EXPECT_EQ(1, vexo_lock_file(fp));
    EXPECT_LE(time(nullptr) - before, VEXO_LOCK_WAIT_MS / 1000 + 5);
    // Killed so the test does not sit out the rest of the hold.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    VEXO_file_close(fp);
    close(pipefd[0]);
    close(pipefd[1]);
    // A null stream makes both calls return 1.
    EXPECT_EQ(1, vexo_lock_file(nullptr));
    EXPECT_EQ(1, vexo_unlock_file(nullptr));
}

TEST(OsServices, DirectoriesAreMadeWithoutAShellAndCanBeEntered)
{
    // Not ESXi: /scratch is looked after as well.
    hlvdtest::SimHost host(kBareMachine);
    // With the tree removed, the call recreates /var/log/TAQ/vexo at 0755 and raises /scratch from
    // 0700 to 0755.
    hlvdtest::remove_tree(host.path("/var/log/TAQ"));
    chmod(host.path("/scratch").c_str(), 0700);
    EXPECT_EQ(0, VEXO_config_log_dir_permissions());
    EXPECT_EQ(0755u, mode_of(host.path("/var/log/TAQ/vexo")));
    EXPECT_EQ(0755u, mode_of(host.path("/scratch")));

    // A second run resets a tightened directory to 0755, and the log file inside from 0600 to
    // 0644.
    hlvdtest::write_file(host.path("/var/log/TAQ/vexo/vexo2d.log"), "x\n");
    chmod(host.path("/var/log/TAQ/vexo/vexo2d.log").c_str(), 0600);
    chmod(host.path("/var/log/TAQ/vexo").c_str(), 0700);
    EXPECT_EQ(0, VEXO_config_log_dir_permissions());
    EXPECT_EQ(0755u, mode_of(host.path("/var/log/TAQ/vexo")));
    EXPECT_EQ(0644u, mode_of(host.path("/var/log/TAQ/vexo/vexo2d.log")));

    hlvdtest::remove_tree(host.path("/etc/config"));
    // 99 marks a slot of the clock table, so its clearing by VEXO_config_dir_permssions can be
    // seen.
    vexo_glob_timer[3][0].tv_sec = 99;
    EXPECT_EQ(0, VEXO_config_dir_permssions());
    EXPECT_EQ(0755u, mode_of(host.path("/etc/config/TAQ/vexo")));
    EXPECT_EQ(0, vexo_glob_timer[3][0].tv_sec) << "the clock table is cleared";
    // A file already in the config directory keeps its 0600 mode across the call.
    hlvdtest::write_file(host.path("/etc/config/TAQ/vexo/savetgt.txt"), "");
    chmod(host.path("/etc/config/TAQ/vexo/savetgt.txt").c_str(), 0600);
    EXPECT_EQ(0, VEXO_config_dir_permssions());
    EXPECT_EQ(0600u, mode_of(host.path("/etc/config/TAQ/vexo/savetgt.txt")));
}

TEST(OsServices, ScratchIsLeftAloneOnEsxi)
{
    hlvdtest::SimHost host; // the default machine has a banner
    // As the host counts as ESXi, /scratch keeps the 0700 set here.
    chmod(host.path("/scratch").c_str(), 0700);
    VEXO_config_log_dir_permissions();
    EXPECT_EQ(0700u, mode_of(host.path("/scratch")));
}

TEST(OsServices, FilesOpenCloseDeleteAndModes)
{
    hlvdtest::SimHost host(kBareMachine);
    std::string path = host.path("/tmp/f.txt");
    // A null path or null mode gives null, as does "r" on a file that does not exist yet.
    EXPECT_EQ(nullptr, VEXO_file_open(nullptr, "r"));
    EXPECT_EQ(nullptr, VEXO_file_open(path.c_str(), nullptr));
    EXPECT_EQ(nullptr, VEXO_file_open(path.c_str(), "r"));
    FILE *fp = VEXO_file_open(path.c_str(), "w");
    ASSERT_NE(nullptr, fp);
    VEXO_file_close(fp);
    // Closing null is accepted.
    VEXO_file_close(nullptr);
    chmod(path.c_str(), 0600);
    // The mode becomes 0644; a path that does not exist is tolerated.
    VEXO_change_permissions_file(path.c_str());
    EXPECT_EQ(0644u, mode_of(path));
    VEXO_change_permissions_file(host.path("/tmp/none").c_str());
    // Deleting a file twice, and deleting null, are both accepted.
    VEXO_delete_file(path.c_str());
    EXPECT_FALSE(hlvdtest::file_exists(path));
    VEXO_delete_file(path.c_str());
    VEXO_delete_file(nullptr);
}

// Any mode fopen takes, whatever stands at the name, as fopen would have
// it; but the open never waits: a FIFO's writer without a reader fails at
// once, and its reader does not wait for a writer.
TEST(OsServices, FileOpenTakesWhatFopenTakesWithoutWaiting)
{
    hlvdtest::SimHost host(kBareMachine);
    const std::string path = host.path("/tmp/f.txt");
    auto put = [](FILE *fp, const char *text) {
        ASSERT_NE(nullptr, fp);
        EXPECT_GE(std::fputs(text, fp), 0);
        VEXO_file_close(fp);
    };
    // "wx" creates exclusively, so a second "wx" on the existing file returns null with EEXIST.
    put(VEXO_file_open(path.c_str(), "wx"), "one");
    errno = 0;
    EXPECT_EQ(nullptr, VEXO_file_open(path.c_str(), "wx")) << "it exists";
    EXPECT_EQ(EEXIST, errno);
    // The ",ccs=" suffix is accepted. "w" truncates "one", then "ab+" appends, leaving "twothree",
    // the 8 bytes each read below returns.
    put(VEXO_file_open(path.c_str(), "w,ccs=UTF-8"), "two");
    put(VEXO_file_open(path.c_str(), "ab+"), "three");
    EXPECT_EQ("twothree", hlvdtest::read_file(path));
    errno = 0;
    // An unknown mode fails with EINVAL.
    EXPECT_EQ(nullptr, VEXO_file_open(path.c_str(), "q"));
    EXPECT_EQ(EINVAL, errno);
    for (const char *mode : {"r", "re", "rbm"}) {
        SCOPED_TRACE(mode);
        FILE *fp = VEXO_file_open(path.c_str(), mode);
        ASSERT_NE(nullptr, fp);
        // Only "re" asks for close-on-exec; in "rbm" the second letter is 'b', so the flag must be
        // clear.
        EXPECT_EQ(mode[1] == 'e', (fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC) != 0);
        char buf[16] = "";
        EXPECT_EQ(8u, std::fread(buf, 1, sizeof buf, fp));
        VEXO_file_close(fp);
    }

    const std::string fifo = host.path("/tmp/fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // SIGALRM's default action ends the process, so a blocking open becomes a failed run instead
    // of a hang.
    alarm(20); // an open that waits ends the test here
    // Each write-capable mode, r+ included, fails at once with ENXIO while the FIFO has no reader.
    for (const char *mode : {"w", "a", "a+", "r+"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(nullptr, VEXO_file_open(fifo.c_str(), mode)) << "no reader";
        EXPECT_EQ(ENXIO, errno);
    }
    FILE *in = VEXO_file_open(fifo.c_str(), "r");
    ASSERT_NE(nullptr, in) << "a reader does not wait for a writer";
    // With a reader open, "a+" succeeds, and a line written through it comes back whole.
    FILE *out = VEXO_file_open(fifo.c_str(), "a+");
    ASSERT_NE(nullptr, out);
    put(out, "through\n");
    char line[16] = "";
    EXPECT_NE(nullptr, std::fgets(line, sizeof line, in));
    EXPECT_STREQ("through\n", line);
    VEXO_file_close(in);
    // Cancels the pending alarm.
    alarm(0);
}

TEST(OsServices, FileOpenReadsAndWritesADevice)
{
    hlvdtest::SimHost host(kBareMachine);
    const std::string device = host.path("/tmp/null");
    if (!hlvdtest::make_null_device(device, 0600))
        GTEST_SKIP() << "making a device node needs root";
    // The device opens read-write: reading gives EOF at once, and a write is accepted.
    FILE *fp = VEXO_file_open(device.c_str(), "r+");
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ(EOF, std::fgetc(fp));
    EXPECT_GE(std::fputs("gone", fp), 0);
    VEXO_file_close(fp);
}

TEST(OsServices, ClocksTimeAndNames)
{
    node plain;
    std::memset(&plain, 0, sizeof plain);
    plain.node_type = VEXO_NODE_PROPERTY; // not an instance: row 0
    EXPECT_EQ(0, VEXO_start_clock(&plain));
    // start and stop return 0, and the elapsed time comes back in ms between 0 and 10000; a null
    // node makes both return 1.
    int ms = -1;
    EXPECT_EQ(0, VEXO_stop_clock(&plain, &ms));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(1, VEXO_start_clock(nullptr));
    EXPECT_EQ(1, VEXO_stop_clock(nullptr, &ms));

    setenv("TZ", "UTC-1", 1); // one hour east of Greenwich
    tzset();
    short month = 0, year = 0, hour = -1, day = 0, second = -1, minute = -1, msec = 1234, bias = 0;
    EXPECT_EQ(0, VEXO_get_system_time(&month, &year, &hour, &day, &second, &minute, &msec, &bias));
    // The bias counts minutes east of UTC, opposite in sign to the TZ offset: "UTC-1" gives 60 and
    // "UTC+5" gives -300.
    EXPECT_EQ(60, bias);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(year, 2024);
    EXPECT_GE(day, 1);
    EXPECT_EQ(1234, msec) << "milliseconds are left as the caller set them";
    setenv("TZ", "UTC+5", 1);
    tzset();
    VEXO_get_system_time(&month, &year, &hour, &day, &second, &minute, &msec, &bias);
    EXPECT_EQ(-300, bias);

    char value[256] = "";
    // The secure jumper state for 0 reads as "N/A".
    EXPECT_EQ(0, VEXO_get_secure_jumper_state(0, value));
    EXPECT_STREQ("N/A", value);
    char name[256] = "";
    // The system name comes back non-empty.
    EXPECT_EQ(0, VEXO_get_system_name(name));
    EXPECT_NE('\0', name[0]);
}

} // namespace os_services_test
} // namespace
