// The start and odd things at the names of the saved iSCSI files: a link
// that loops at the records of unfinished adds or discoveries or at the
// login options file is moved aside as anything else that is no regular
// file, and the target actions work again; of the older folders the start
// migrates from, only a regular file takes a saved file's place. Until the
// start moves it, such a thing fails the target actions, logged under the
// name of its reader.
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace
{
namespace start_odd_names_test
{

using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3ODD01";
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kOther[] = "iqn.2001-04.com.example:t2";
const char kDir[] = "/etc/config/TAQ/vexo/";
const char kOlder[] = "/scratch/Orvane/";

class StartOddNames : public IscsiHost
{
protected:
    // A new host holding one target added whole, with its persistent login.
    void SetUp() override
    {
        host_.reset(new hlvdtest::SimHost(two_target_machine(kSerial, "AW3", "0x0712").dump()));
        boot(kSerial, true);
        ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
        ASSERT_EQ(1u, logins().size());
    }
    json logins() { return initiator().value("persistent", json::array()); }
    static std::string instance(node *n) { return std::to_string(n->u.grp->multi_instance->instance); }
    static bool is(const std::string &path, mode_t kind)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
    }
};

TEST_F(StartOddNames, ALoopAtASavedFileIsMovedAsideAndTheTargetActionsWorkAgain)
{
    for (const char *name : {"pendtgt.txt", "pendstp.txt", "intr_logopts.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = host_->path(std::string(kDir) + name);
        unlink(path.c_str());
        ASSERT_EQ(0, symlink(name, path.c_str())) << "a link to itself";
        stop();
        boot(kSerial, true);
        EXPECT_TRUE(is(path + ".not-regular-loop", S_IFLNK));
        EXPECT_FALSE(is(path, S_IFLNK));

        ASSERT_EQ(0, act(lhba_, "AddTarget", {kOther, "10.0.0.7"}).result);
        node *other = find_target(lhba_, kOther);
        ASSERT_NE(nullptr, other);
        EXPECT_EQ(0, act(lhba_, "DeleteTarget", {instance(other)}).result);
        EXPECT_EQ(nullptr, find_target(lhba_, kOther));
    }
    EXPECT_NE(nullptr, find_target(lhba_, kAdded));
    EXPECT_EQ(1u, logins().size());
}

TEST_F(StartOddNames, OnlyARegularFileOfAnOlderFolderTakesASavedFilesPlace)
{
    const std::string saved = host_->path(std::string(kDir) + "savetgt.txt");
    const std::string targets = hlvdtest::read_file(saved);
    ASSERT_NE(std::string::npos, targets.find(kAdded));
    const std::string older = host_->path(kOlder);
    ASSERT_TRUE(hlvdsim::make_dirs(older));
    ASSERT_EQ(0, mkfifo((older + "savetgt.txt").c_str(), 0600));
    hlvdtest::write_file(older + "real.txt", "");
    ASSERT_EQ(0, symlink("real.txt", (older + "savestp.txt").c_str()));
    // A regular file still moves, and holds secrets: owner only.
    hlvdtest::write_file(older + "intr_logopts.txt", "");
    ASSERT_EQ(0, chmod((older + "intr_logopts.txt").c_str(), 0644));
    stop();
    boot(kSerial, true);

    ASSERT_TRUE(is(saved, S_IFREG));
    EXPECT_EQ(targets, hlvdtest::read_file(saved));
    EXPECT_TRUE(is(older + "savetgt.txt", S_IFIFO)) << "left where it is";
    EXPECT_TRUE(is(older + "savestp.txt", S_IFLNK)) << "left where it is";
    EXPECT_FALSE(is(host_->path(std::string(kDir) + "savestp.txt"), S_IFLNK));
    EXPECT_FALSE(hlvdtest::file_exists(older + "intr_logopts.txt"));
    struct stat st;
    ASSERT_EQ(0, lstat(host_->path(std::string(kDir) + "intr_logopts.txt").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // The target and the adapter's login it saved are one still, and the
    // next start finds them too.
    EXPECT_NE(nullptr, find_target(lhba_, kAdded));
    EXPECT_EQ(1u, logins().size());
    stop();
    boot(kSerial, true);
    EXPECT_EQ(targets, hlvdtest::read_file(saved));
    EXPECT_NE(nullptr, find_target(lhba_, kAdded));
}

TEST_F(StartOddNames, AFailedReadIsLoggedUnderItsReader)
{
    const std::string saved = host_->path(std::string(kDir) + "savetgt.txt");
    ASSERT_EQ(0, unlink(saved.c_str()));
    ASSERT_EQ(0, mkfifo(saved.c_str(), 0600));
    const int held = vexo_debug_level;
    vexo_debug_level = VEXO_LOG_ERROR;
    const Outcome o = act(lhba_, "DeleteTarget", {instance(find_target(lhba_, kAdded))});
    vexo_debug_level = held;
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    const std::string log = hlvdtest::read_file(host_->path("/var/log/TAQ/vexo/vexo2d.log"));
    EXPECT_NE(std::string::npos,
              log.find("vexo_walk_lines_if_any:/etc/config/TAQ/vexo/savetgt.txt: not a regular file\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("vexo_file_failure"));
}

} // namespace start_odd_names_test
} // namespace
