// The one open of a host file: a regular file, followed through a link, is
// opened; anything else is refused at once, without waiting on a FIFO; only
// a name where nothing stands is missing. And the moving aside of what
// stands where a file should.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/host_file.h"
#include "support/device_node.h"
#include "support/sim_host.h"

namespace {
namespace host_file_test {

using hlvdtest::read_file;
using hlvdtest::write_file;

class HostFile : public ::testing::Test {
protected:
    std::string dir = hlvdtest::make_temp_dir("hlvdhostfile");
    void TearDown() override { hlvdtest::remove_tree(dir); }
    std::string at(const std::string &rel) const { return dir + "/" + rel; }
};

// The open's answer to a user who is not root, so that permissions count:
// run in a child that gives up root, from within the folder, so that the
// folders above (a private TMPDIR) need not let that user through.
// kCannotDrop when root cannot be given up.
const int kCannotDrop = 253;
int open_as_nobody(const std::string &dir, const char *name)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(kCannotDrop);
        int fd = -1;
        int err = host_file_open(name, O_RDONLY, 0, &fd);
        _exit(err == HOST_FILE_NOT_REGULAR ? 254 : err);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -100;
    return WEXITSTATUS(status);
}

TEST_F(HostFile, OnlyARegularFileIsOpenedAndNothingWaits)
{
    write_file(at("plain"), "text");
    ASSERT_EQ(0, mkdir(at("d").c_str(), 0755));
    ASSERT_EQ(0, mkfifo(at("fifo").c_str(), 0644));
    ASSERT_EQ(0, symlink("plain", at("to-plain").c_str()));
    ASSERT_EQ(0, symlink("fifo", at("to-fifo").c_str()));
    ASSERT_EQ(0, symlink("d", at("to-d").c_str()));
    ASSERT_EQ(0, symlink("nowhere", at("dangling").c_str()));
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at("sock").c_str());
    ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr));

    struct Case {
        const char *name;
        int flags;
        int err;
    } cases[] = {
        {"plain", O_RDONLY, 0},
        {"plain", O_WRONLY | O_APPEND | O_CREAT, 0},
        {"to-plain", O_RDWR, 0},
        {"missing", O_RDONLY, ENOENT},
        {"missing", O_RDWR, ENOENT},
        {"dangling", O_RDONLY, ENOENT},
        {"no/such/dir", O_WRONLY | O_CREAT, ENOENT},
        {"d", O_RDONLY, EISDIR},
        {"d", O_WRONLY | O_APPEND | O_CREAT, EISDIR},
        {"to-d", O_RDONLY, EISDIR},
        // Either end of a FIFO would wait for the other.
        {"fifo", O_RDONLY, HOST_FILE_NOT_REGULAR},
        {"fifo", O_WRONLY | O_APPEND | O_CREAT, HOST_FILE_NOT_REGULAR},
        {"fifo", O_RDWR, HOST_FILE_NOT_REGULAR},
        {"to-fifo", O_RDONLY, HOST_FILE_NOT_REGULAR},
        {"sock", O_RDONLY, HOST_FILE_NOT_REGULAR},
    };
    alarm(20); // a FIFO that is waited on ends the test here
    for (const Case &c : cases) {
        const std::string path = at(c.name);
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        int fd = -1;
        EXPECT_EQ(c.err, host_file_open(path.c_str(), c.flags, 0644, &fd));
        if (c.err == 0) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK) << "reads and writes wait as usual";
            EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
            close(fd);
        } else {
            EXPECT_EQ(-1, fd);
        }
        int err = 0;
        const char *mode = (c.flags & O_CREAT) ? "a+" : (c.flags & O_ACCMODE) == O_RDWR ? "r+" : "r";
        FILE *fp = host_file_fopen(path.c_str(), mode, &err);
        EXPECT_EQ(c.err, err);
        EXPECT_EQ(c.err == 0, fp != nullptr);
        if (fp)
            std::fclose(fp);
    }
    alarm(0);
    close(sock);
    EXPECT_EQ("text", read_file(at("plain")));
    struct stat st;
    EXPECT_NE(0, stat(at("no/such/dir").c_str(), &st));

    // Created when missing, with the mode under the umask.
    mode_t old = umask(022);
    int fd = -1;
    EXPECT_EQ(0, host_file_open(at("new").c_str(), O_WRONLY | O_CREAT, 0666, &fd));
    umask(old);
    close(fd);
    ASSERT_EQ(0, stat(at("new").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0644u, st.st_mode & 07777);

    // A link that leads nowhere takes its name; nothing at a name does not.
    for (const char *name : {"plain", "to-plain", "missing", "no/such/dir", "to-fifo", "to-d"})
        EXPECT_FALSE(host_file_dangling(at(name).c_str())) << name;
    EXPECT_TRUE(host_file_dangling(at("dangling").c_str()));

    EXPECT_STREQ("not a regular file", host_file_error_text(HOST_FILE_NOT_REGULAR));
    EXPECT_STREQ("a link that leads nowhere", host_file_error_text(HOST_FILE_DANGLING));
    EXPECT_STREQ(std::strerror(EIO), host_file_error_text(EIO));
}

// Permissions are a failure of their own, not a missing file.
TEST_F(HostFile, PermissionsAreAFailureOfTheirOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving up root for another user needs root";
    ASSERT_EQ(0, chmod(dir.c_str(), 0755));
    write_file(at("plain"), "text");
    write_file(at("secret"), "text");
    ASSERT_EQ(0, chmod(at("secret").c_str(), 0600));
    ASSERT_EQ(0, mkfifo(at("fifo").c_str(), 0666));
    if (open_as_nobody(dir, "plain") == kCannotDrop)
        GTEST_SKIP() << "user 65534 cannot be taken here";
    EXPECT_EQ(0, open_as_nobody(dir, "plain"));
    EXPECT_EQ(EACCES, open_as_nobody(dir, "secret"));
    EXPECT_EQ(ENOENT, open_as_nobody(dir, "missing"));
    EXPECT_EQ(254, open_as_nobody(dir, "fifo"));
}

// A device is never opened, nor its mode changed, through a link either.
TEST_F(HostFile, ADeviceIsNeitherOpenedNorChanged)
{
    if (!hlvdtest::make_null_device(at("null"), 0600))
        GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(0, symlink("null", at("to-null").c_str()));
    for (const char *name : {"null", "to-null"}) {
        SCOPED_TRACE(name);
        int fd = -1;
        EXPECT_EQ(HOST_FILE_NOT_REGULAR, host_file_open(at(name).c_str(), O_RDONLY, 0, &fd));
        EXPECT_EQ(nullptr, host_file_fopen(at(name).c_str(), "a"));
        EXPECT_STREQ("device", host_file_odd_kind(at(name).c_str()));
        EXPECT_EQ(HOST_FILE_NOT_REGULAR, host_file_set_mode(at(name).c_str(), 0, 0644));
        EXPECT_NE(0, host_dir_set_mode(at(name).c_str(), 0755));
    }
    EXPECT_EQ(0600, hlvdtest::char_device_mode(at("null")));
}

// A mode goes only to the regular file or folder that stands at the name;
// a link there is followed to a regular file only when the caller asks.
TEST_F(HostFile, ModesChangeOnlyWhatStandsAtTheName)
{
    write_file(at("file"), "text");
    ASSERT_EQ(0, mkdir(at("d").c_str(), 0700));
    ASSERT_EQ(0, mkfifo(at("fifo").c_str(), 0600));
    ASSERT_EQ(0, symlink("file", at("to-file").c_str()));
    ASSERT_EQ(0, symlink("d", at("to-d").c_str()));
    struct Case {
        const char *name;
        int flags; // -1: a folder's mode
        int err;
    } cases[] = {
        {"to-file", O_NOFOLLOW, ELOOP},
        {"d", 0, EISDIR},
        {"fifo", 0, HOST_FILE_NOT_REGULAR},
        {"missing", 0, ENOENT},
        {"to-d", -1, ENOTDIR},
        {"to-d/", -1, ENOTDIR},
        {"file", -1, ENOTDIR},
        {"fifo", -1, ENOTDIR},
        {"file", O_NOFOLLOW, 0},
        {"to-file", 0, 0},
        {"d/", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        ASSERT_EQ(0, chmod(at("file").c_str(), 0600));
        ASSERT_EQ(0, chmod(at("d").c_str(), 0700));
        const mode_t mode = c.flags < 0 ? 0755 : 0644;
        EXPECT_EQ(c.err, c.flags < 0 ? host_dir_set_mode(at(c.name).c_str(), mode)
                                     : host_file_set_mode(at(c.name).c_str(), c.flags, mode));
        struct stat st;
        ASSERT_EQ(0, stat(at("file").c_str(), &st));
        EXPECT_EQ(c.err == 0 && c.flags >= 0 ? 0644u : 0600u, st.st_mode & 07777);
        ASSERT_EQ(0, stat(at("d").c_str(), &st));
        EXPECT_EQ(c.err == 0 && c.flags < 0 ? 0755u : 0700u, st.st_mode & 07777);
        ASSERT_EQ(0, stat(at("fifo").c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777);
    }
}

TEST_F(HostFile, WhatIsNoRegularFileIsMovedAsideAndNothingIsReplaced)
{
    write_file(at("plain"), "text");
    ASSERT_EQ(0, mkdir(at("f").c_str(), 0755));
    write_file(at("f/inside"), "kept");
    ASSERT_EQ(0, mkfifo(at("p").c_str(), 0644));
    EXPECT_EQ(nullptr, host_file_odd_kind(at("plain").c_str()));
    EXPECT_EQ(nullptr, host_file_odd_kind(at("missing").c_str()));
    EXPECT_STREQ("directory", host_file_odd_kind(at("f").c_str()));
    EXPECT_STREQ("fifo", host_file_odd_kind(at("p").c_str()));
    ASSERT_EQ(0, symlink("loop", at("loop").c_str()));
    EXPECT_STREQ("loop", host_file_odd_kind(at("loop").c_str()));
    EXPECT_EQ(nullptr, host_file_odd_kind(at("loop/below").c_str())) << "what lies past it is not looked at";

    char aside[4096];
    ASSERT_EQ(0, host_file_set_aside(at("f").c_str(), "directory", aside, sizeof aside));
    EXPECT_EQ(at("f.not-regular-directory"), aside);
    EXPECT_EQ("kept", read_file(at("f.not-regular-directory/inside")));
    // A second one there, empty, does not take the place of the first.
    ASSERT_EQ(0, mkdir(at("f").c_str(), 0755));
    ASSERT_EQ(0, host_file_set_aside(at("f").c_str(), "directory", aside, sizeof aside));
    EXPECT_EQ(at("f.not-regular-directory.1"), aside);
    EXPECT_EQ("kept", read_file(at("f.not-regular-directory/inside")));
    // Nor does a FIFO take the place of a file.
    write_file(at("p.not-regular-fifo"), "older");
    ASSERT_EQ(0, host_file_set_aside(at("p").c_str(), "fifo", aside, sizeof aside));
    EXPECT_EQ(at("p.not-regular-fifo.1"), aside);
    EXPECT_EQ("older", read_file(at("p.not-regular-fifo")));
    struct stat st;
    EXPECT_NE(0, lstat(at("p").c_str(), &st));
    // A name that does not fit is refused, nothing moved.
    ASSERT_EQ(0, mkfifo(at("p").c_str(), 0644));
    EXPECT_EQ(ENAMETOOLONG, host_file_set_aside(at("p").c_str(), "fifo", aside, at("p").size() + 4));
    EXPECT_EQ(0, lstat(at("p").c_str(), &st));
}

} // namespace host_file_test
} // namespace
