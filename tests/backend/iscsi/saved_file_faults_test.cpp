// The saved targets file and the record of unfinished adds when they cannot
// be read: an open that fails, or something other than a regular file at
// their names. The target actions then fail at once with the file's failure
// as the last status and change nothing; the start moves a name that is no
// regular file aside, and the actions work again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mal/mal_core.h"
#include "mal/mal_path.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace saved_file_faults_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3FIL01";
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kOther[] = "iqn.2001-04.com.example:t2";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kRecords[] = "/etc/config/TAQ/vexo/pendtgt.txt";

std::string machine()
{
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3FIL01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:35" } ] } ] })");
    m["adapters"][0]["functions"][0]["initiator"] = {{"name", kInitiator}, {"targets", json::array()}};
    return m.dump();
}

// Runs `body` in a child that is ended after `seconds`; what it returns
// comes back in *out. False when it did not finish: it waited, or died.
bool run_bounded(unsigned seconds, const std::function<std::string()> &body, std::string *out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(seconds);
        const std::string text = body();
        for (size_t done = 0; done < text.size();) {
            ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                _exit(2);
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    out->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SavedFileFaults : public IscsiHost
{
protected:
    void SetUp() override { fresh(); }
    // A new host holding one target added whole, with its persistent login.
    void fresh()
    {
        stop();
        host_.reset(new hlvdtest::SimHost(machine()));
        boot(kSerial, true);
        ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
        ASSERT_EQ(1u, logins().size());
        ASSERT_TRUE(hlvdtest::file_exists(host_->path(kRecords))) << "a whole add leaves the record file";
    }
    std::string lhba_path() { return "/" + adapter_path(kSerial) + "/iSCSIPhysicalHBA0/LogicalHBA0"; }
    node *added() { return find_target(lhba_, kAdded); }
    std::string instance(node *n) { return std::to_string(n->u.grp->multi_instance->instance); }
    json logins() { return initiator().value("persistent", json::array()); }

    // The saved files' bytes, the adapter's persistent logins and the target.
    std::string state()
    {
        std::string s;
        for (const char *f : {kSaved, kRecords}) {
            const std::string p = host_->path(f);
            struct stat st;
            s += f;
            if (stat(p.c_str(), &st) != 0)
                s += " missing\n";
            else if (!S_ISREG(st.st_mode))
                s += " mode " + std::to_string(st.st_mode) + "\n";
            else
                s += "=" + hlvdtest::read_file(p) + "\n";
        }
        return s + logins().dump() + (added() ? " target" : " no target");
    }
};

TEST_F(SavedFileFaults, FailedOpenFailsDeleteTargetAndChangesNothing)
{
    const struct {
        const char *file;
        int err;
    } cases[] = {{kSaved, EIO}, {kSaved, EMFILE}, {kRecords, EIO}, {kRecords, EMFILE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::strerror(c.err));
        ASSERT_NE(nullptr, added());
        const std::string before = state();
        Outcome o;
        {
            hlvdtest::OpenFault fault(host_->path(c.file), 1, c.err);
            o = act(lhba_, "DeleteTarget", {instance(added())});
            EXPECT_TRUE(fault.fired());
        }
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.status);
        // The path as the product knows it, never the sysroot.
        EXPECT_EQ(std::string(c.file) + ": " + std::strerror(c.err), o.text);
        EXPECT_EQ(before, state());
    }
    // Nothing stuck: the delete goes through once the files can be read.
    EXPECT_EQ(0, act(lhba_, "DeleteTarget", {instance(added())}).result);
    EXPECT_EQ(json::array(), logins());
    EXPECT_EQ(nullptr, added());
}

// Each open of the saved targets file failing in turn during a DeleteTarget:
// 0 is answered only once the adapter's login and the target's lines are
// gone, and a failed delete is completed by its repeat.
TEST_F(SavedFileFaults, DeleteAnswersZeroOnlyWithItsLinesGone)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE("open " + std::to_string(n) + " fails");
        fresh();
        Outcome o;
        bool fired = false;
        {
            hlvdtest::OpenFault fault(host_->path(kSaved), n, EIO);
            o = act(lhba_, "DeleteTarget", {instance(added())});
            fired = fault.fired();
        }
        if (!fired) {
            EXPECT_EQ(0, o.result);
            break;
        }
        const std::string lines = hlvdtest::read_file(host_->path(kSaved));
        if (o.result == VEXO_STATUS_SUCCESS) {
            EXPECT_EQ(std::string::npos, lines.find(kAdded)) << "answered 0 with the lines left";
            EXPECT_EQ(json::array(), logins());
        } else {
            EXPECT_NE(VEXO_STATUS_SUCCESS, o.status);
            ASSERT_NE(nullptr, added());
            EXPECT_EQ(0, act(lhba_, "DeleteTarget", {instance(added())}).result);
        }
        EXPECT_EQ(nullptr, added());
        EXPECT_EQ(std::string::npos, hlvdtest::read_file(host_->path(kSaved)).find(kAdded));
        EXPECT_EQ(json::array(), logins());
    }
}

TEST_F(SavedFileFaults, NoRegularFileFailsTheTargetActionsAtOnceUntilTheStartMovesItAside)
{
    const struct {
        const char *file;
        bool fifo;
    } cases[] = {{kRecords, false}, {kRecords, true}, {kSaved, false}, {kSaved, true}};
    for (const auto &c : cases) {
        const std::string kind = c.fifo ? "fifo" : "directory";
        SCOPED_TRACE(std::string(c.file) + " as a " + kind);
        fresh();
        const std::string path = host_->path(c.file);
        ASSERT_EQ(0, unlink(path.c_str()));
        ASSERT_EQ(0, c.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700));
        const std::string before = state();

        // Through the client layer, each in a child that may not wait.
        const std::string lhba = lhba_path(), target = lhba + "/Target" + instance(added());
        const std::string portal = instance(find_target_portal(added(), "10.0.0.9", "3260"));
        const struct {
            std::string path;
            std::vector<std::string> params;
        } calls[] = {
            {lhba + "/AddTarget", {std::string("TargetName=") + kOther, "IPAddress=10.0.0.7"}},
            {target + "/AddTargetPortal", {"IPAddress=10.0.0.10"}},
            {target + "/DeleteTargetPortal", {"InstanceNumber=" + portal}},
            {lhba + "/DeleteTarget", {"InstanceNumber=" + instance(added())}},
        };
        const std::string reason = c.fifo ? "not a regular file" : std::strerror(EISDIR);
        for (const auto &call : calls) {
            SCOPED_TRACE(call.path);
            std::string answer;
            ASSERT_TRUE(run_bounded(20,
                                    [&] {
                                        std::vector<const char *> p;
                                        for (const std::string &s : call.params)
                                            p.push_back(s.c_str());
                                        VEXO_status_t status = VEXO_STATUS_SUCCESS;
                                        int32_t rc = MAL_DoActionFromPath(call.path.c_str(), static_cast<int>(p.size()),
                                                                          p.data(), &status);
                                        const auto last = last_status();
                                        return std::to_string(rc) + " " + std::to_string(status) + " " +
                                               std::to_string(last.first) + " " + last.second;
                                    },
                                    &answer))
                << "the call did not return";
            EXPECT_EQ("114 1 1 " + std::string(c.file) + ": " + reason, answer);
        }
        EXPECT_EQ(before, state());

        // The start moves it aside, whole, and does not wait on it either.
        stop();
        std::string started;
        ASSERT_TRUE(run_bounded(20,
                                [] {
                                    char service[MAL_VALUE_SIZE], hierarchy[MAL_VALUE_SIZE];
                                    return std::to_string(MAL_VEXO_Init(service, hierarchy));
                                },
                                &started))
            << "the start did not return";
        EXPECT_EQ("0", started);
        struct stat st;
        ASSERT_EQ(0, lstat((path + ".not-regular-" + kind).c_str(), &st));
        EXPECT_EQ(c.fifo, S_ISFIFO(st.st_mode));
        EXPECT_EQ(!c.fifo, S_ISDIR(st.st_mode));
        EXPECT_TRUE(lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode));

        boot(kSerial, true);
        EXPECT_EQ(0, act(lhba_, "AddTarget", {kOther, "10.0.0.7"}).result);
        node *other = find_target(lhba_, kOther);
        ASSERT_NE(nullptr, other);
        EXPECT_EQ(0, act(lhba_, "DeleteTarget", {instance(other)}).result);
        if (added()) {
            EXPECT_EQ(0, act(lhba_, "DeleteTarget", {instance(added())}).result);
        }
    }
}

} // namespace saved_file_faults_test
} // namespace
