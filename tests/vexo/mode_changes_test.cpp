// The start's mode changes (the log and configuration directories, the
// management log, the log-level file, the owner file of the saved lines and
// the configured-profile file) through VEXO_init: a mode is set only on a
// regular file or a directory that stands at the name itself, never through
// a link to a private file, a device or a directory, nor on a directory
// where a file belongs.
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/machine.h"
#include "support/device_node.h"
#include "vexo_test_tree.h"

namespace {
namespace mode_changes_test {

using hlvdtest::SimHost;
using hlvdtest::write_file;

const char kLevelFile[] = "/etc/config/TAQ/vexo/libvexo.conf";
const char kLogFile[] = "/var/log/TAQ/vexo/vexo2d.log";
const char kLogDir[] = "/var/log/TAQ/vexo";
const char kConfigDir[] = "/etc/config/TAQ/vexo";

unsigned mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A start and stop of the management library, its log opened afresh.
void start_and_stop()
{
    vexo_log_close();
    VEXO_init();
    while (vexo_client_count > 0)
        VEXO_exit();
    vexo_log_close();
}

// What stands at `name` of the host taken away, its folder left.
std::string cleared(const SimHost &host, const char *name)
{
    const std::string path = host.path(name);
    hlvdtest::remove_tree(path);
    hlvdsim::make_dirs(path.substr(0, path.rfind('/')));
    return path;
}

void link_at(const SimHost &host, const char *name, const std::string &target)
{
    ASSERT_EQ(0, symlink(target.c_str(), cleared(host, name).c_str())) << name;
}

enum What { LINK_TO_FILE, LINK_TO_DIR, DIR_THERE };

TEST(ModeChanges, NothingBehindALinkNorADirectoryWhereAFileBelongs)
{
    const struct {
        const char *name;
        What what;
    } cases[] = {
        {kLogFile, LINK_TO_FILE},  {kLevelFile, LINK_TO_FILE}, {kLogFile, DIR_THERE},
        {kLevelFile, DIR_THERE},   {kLogDir, LINK_TO_DIR},     {kConfigDir, LINK_TO_DIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " case " + std::to_string(c.what));
        SimHost host(vexotest::kNoAdapterMachine);
        // The private things of someone else on the machine.
        const std::string own = host.path("/private");
        ASSERT_EQ(0, mkdir(own.c_str(), 0700));
        const std::string file = own + "/file", dir = own + "/dir";
        write_file(file, "VEXOLogLevel 3\n");
        ASSERT_EQ(0, chmod(file.c_str(), 0600));
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
        if (c.what == DIR_THERE) {
            ASSERT_EQ(0, mkdir(cleared(host, c.name).c_str(), 0700));
        } else {
            link_at(host, c.name, c.what == LINK_TO_FILE ? file : dir);
        }
        start_and_stop();
        EXPECT_EQ(0700u, mode_of(own));
        EXPECT_EQ(0600u, mode_of(file));
        EXPECT_EQ(0700u, mode_of(dir));
        if (c.what == DIR_THERE) {
            EXPECT_EQ(0700u, mode_of(host.path(c.name)));
        }
    }

    // What stands at the names itself still gets its mode.
    SimHost host(vexotest::kNoAdapterMachine);
    write_file(host.path(kLogFile), "");
    write_file(host.path(kLevelFile), "VEXOLogLevel 3\n");
    for (const char *name : {kLogFile, kLevelFile})
        ASSERT_EQ(0, chmod(host.path(name).c_str(), 0600));
    for (const char *name : {kLogDir, kConfigDir})
        ASSERT_EQ(0, chmod(host.path(name).c_str(), 0700));
    start_and_stop();
    EXPECT_EQ(0644u, mode_of(host.path(kLogFile)));
    EXPECT_EQ(0644u, mode_of(host.path(kLevelFile)));
    EXPECT_EQ(0755u, mode_of(host.path(kLogDir)));
    EXPECT_EQ(0755u, mode_of(host.path(kConfigDir)));
}

TEST(ModeChanges, AKeptFileBehindALinkKeepsItsMode)
{
    const char *const names[] = {"/etc/config/TAQ/vexo/saveown.txt", "/etc/config/TAQ/vexo/config_prof.txt"};
    // What stands in each at first: the owner file holds a record of another
    // adapter (an empty one would number no adapter).
    const char *const texts[] = {"Arcwright9,OTHER\n", ""};
    // The default machine: the start writes both files.
    SimHost host;
    const std::string own = host.path("/private");
    ASSERT_EQ(0, mkdir(own.c_str(), 0700));
    for (size_t i = 0; i < 2; ++i) {
        const std::string file = own + std::string(names[i]).substr(std::string(names[i]).rfind('/'));
        write_file(file, texts[i]);
        ASSERT_EQ(0, chmod(file.c_str(), 0600));
        link_at(host, names[i], file);
    }
    start_and_stop();
    for (size_t i = 0; i < 2; ++i) {
        const char *name = names[i];
        SCOPED_TRACE(name);
        const std::string file = own + std::string(name).substr(std::string(name).rfind('/'));
        EXPECT_EQ(0600u, mode_of(file));
        EXPECT_NE(texts[i], hlvdtest::read_file(file)) << "written where the link leads";
        struct stat st;
        ASSERT_EQ(0, lstat(host.path(name).c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }

    // Standing at their names, they are readable by all.
    SimHost plain;
    for (size_t i = 0; i < 2; ++i) {
        write_file(plain.path(names[i]), texts[i]);
        ASSERT_EQ(0, chmod(plain.path(names[i]).c_str(), 0600));
    }
    start_and_stop();
    for (const char *name : names)
        EXPECT_EQ(0644u, mode_of(plain.path(name))) << name;
}

TEST(ModeChanges, NoDeviceBehindALink)
{
    SimHost host(vexotest::kNoAdapterMachine);
    const std::string device = host.path("/null");
    if (!hlvdtest::make_null_device(device, 0600))
        GTEST_SKIP() << "making a device node needs root";
    for (const char *name : {kLogFile, kLevelFile})
        link_at(host, name, device);
    start_and_stop();
    EXPECT_EQ(0600, hlvdtest::char_device_mode(device));
}

} // namespace mode_changes_test
} // namespace
