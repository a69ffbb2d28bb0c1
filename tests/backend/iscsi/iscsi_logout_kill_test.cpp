// A Logout whose rewrite of the saved-targets file (dropping the persistent
// login's line) is killed mid-way: the file stays whole, the dead writer's
// temporary is never taken for it, and the next start and rewrite work.
// A DeleteTarget, an AddTarget or an AddTargetPortal killed at any point is
// completed by the next one.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/machine.h"
#include "support/change_killer.h"
#include "support/sim_host.h"

namespace
{
namespace iscsi_logout_kill_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kTarget[] = "iqn.2001-04.com.example:open";
const char kSerial[] = "AW3KIL01";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
// Lines of other targets around the persistent login's line, enough that a
// size limit of half the new file falls inside the rewrite and above every
// other file the logout writes.
const int kOtherLines = 300;

std::string machine()
{
    json m = json::parse(R"({
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3KIL01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "mac": "00:00:C9:B3:00:32" } ] } ] })");
    json init;
    init["name"] = "iqn.1998-01.com.example:host";
    init["targets"] = json::array({{{"id", 1}, {"name", kTarget}}});
    m["adapters"][0]["functions"][0]["initiator"] = init;
    return m.dump();
}

std::vector<std::string> temporaries(const std::string &dir, const std::string &name)
{
    std::vector<std::string> out;
    const std::string prefix = "." + name + ".tmp.";
    DIR *d = opendir(dir.c_str());
    while (d) {
        dirent *e = readdir(d);
        if (!e)
            break;
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
            out.push_back(e->d_name);
    }
    if (d)
        closedir(d);
    return out;
}

class LogoutKill : public IscsiHost
{
protected:
    void SetUp() override
    {
        host_.reset(new hlvdtest::SimHost(machine()));
        start();
    }
    void start() { boot(kSerial, true); }
    node *target()
    {
        node *t = find_target(lhba_, kTarget);
        if (t)
            return t;
        t = setup_target(lhba_, kTarget, nullptr, nullptr, nullptr, 0);
        if (!t)
            return nullptr;
        setup_portal(t, "10.0.0.1", "3260", "1", nullptr, nullptr, nullptr);
        node *opts = internal_get_node(t, "TargetLoginOptions", VEXO_NODE_GROUP);
        set_prop_val(opts, "HeaderParam", "%s", "Prohibited");
        set_prop_val(opts, "DataParam", "%s", "Prohibited");
        return t;
    }
    void quiet_logs() { ASSERT_TRUE(hlvdtest::quiet_growing_logs(host_->root())); }
};

TEST_F(LogoutKill, KilledRewriteLeavesTheOldFileWhole)
{
    node *t = target();
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(0, act(t, "Login", {"10.0.0.1"}).result);
    ASSERT_EQ(1u, initiator()["persistent"].size());
    const std::string path = host_->path(kSaved);
    const std::string line = hlvdtest::read_file(path);
    ASSERT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;

    // The login's line among many of other targets of the same LogicalHBA.
    std::string before, after;
    for (int i = 0; i < kOtherLines; ++i) {
        std::string other = line;
        other.replace(other.find(kTarget), sizeof kTarget - 1, std::string(kTarget) + "-" + std::to_string(i));
        (i < kOtherLines / 2 ? before : after) += other;
    }
    const std::string old_text = before + line + after, new_text = before + after;
    hlvdtest::write_file(path, old_text);
    ASSERT_EQ(0, chmod(path.c_str(), 0600));
    quiet_logs();
    const rlim_t midway = new_text.size() / 2;

    pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
        hlvdtest::die_past_file_size(midway);
        _exit(act(t, "Logout").result == 0 ? 0 : 3);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    // The firmware side was done before the rewrite.
    EXPECT_EQ(0u, initiator().value("sessions", json::array()).size());
    EXPECT_EQ(0u, initiator()["persistent"].size());
    // The old file, whole; the dead writer's temporary stays beside it.
    const std::string dir = path.substr(0, path.rfind('/')), name = path.substr(path.rfind('/') + 1);
    EXPECT_TRUE(hlvdtest::read_file(path) == old_text) << "a file of " << hlvdtest::read_file(path).size();
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    std::vector<std::string> left = temporaries(dir, name);
    ASSERT_EQ(1u, left.size()) << "the dead writer's temporary";
    ASSERT_EQ(0, stat((dir + "/" + left[0]).c_str(), &st));
    EXPECT_EQ(static_cast<off_t>(midway), st.st_size);

    // The next start reads the file as it is, and the rewrite the logout
    // did not finish then succeeds, counted memory and all.
    EXPECT_EQ(0, VEXO_exit());
    started_ = false;
    EXPECT_EQ(count_, vexo_counter);
    start();
    EXPECT_TRUE(hlvdtest::read_file(path) == old_text);
    int before_rewrite = vexo_counter;
    EXPECT_EQ(0, VEXO_remove_entry_from_file(lhba_, kTarget, "10.0.0.1", "3260", 0, VEXO_FILE_SAVED_TARGET));
    EXPECT_EQ(before_rewrite, vexo_counter);
    EXPECT_TRUE(hlvdtest::read_file(path) == new_text) << "a file of " << hlvdtest::read_file(path).size();
    EXPECT_TRUE(temporaries(dir, name).empty()) << "the next rewrite removes the dead writer's temporary";
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// The kill points of a DeleteTarget whose target has one portal and one
// persistent login: its two writes are the adapter's state (the persistent
// login's delete) and then the saved-targets file.
class DeleteTargetKill : public LogoutKill
{
protected:
    static constexpr const char *kAdded = "iqn.2001-04.com.example:t1";
    std::string saved() { return hlvdtest::read_file(host_->path(kSaved)); }
    std::string adapter_state() { return hlvdsim::state_dir(host_->root()) + "/adapters/0.json"; }
    void restart()
    {
        EXPECT_EQ(0, VEXO_exit());
        started_ = false;
        EXPECT_EQ(count_, vexo_counter);
        start();
    }
    node *added() { return find_target(lhba_, kAdded); }
    Outcome delete_added()
    {
        node *t = added();
        EXPECT_NE(nullptr, t);
        return act(lhba_, "DeleteTarget", {t ? std::to_string(t->u.grp->multi_instance->instance) : "0"});
    }
    void kill_at_every_write(const std::function<Outcome()> &add, const char *ip, VEXO_status_t whole);
};

TEST_F(DeleteTargetKill, EveryKilledDeleteIsCompletedByTheNext)
{
    ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
    ASSERT_EQ(1u, initiator()["persistent"].size());
    const std::string lines = saved();
    ASSERT_NE(std::string::npos, lines.find(kAdded));

    // Lines of another adapter's initiator behind the target's, so that the
    // file's rewrite is the larger of the two writes.
    const std::string firmware = hlvdtest::read_file(adapter_state());
    std::string others;
    for (int i = 0; others.size() < 2 * firmware.size() + 4096; ++i) {
        std::string other = lines;
        for (size_t at; (at = other.find("Arcwright0,")) != std::string::npos;)
            other.replace(at, 10, "Arcwright9");
        for (size_t at = 0; (at = other.find(kAdded, at)) != std::string::npos; at += std::strlen(kAdded))
            other.insert(at + std::strlen(kAdded), "-" + std::to_string(i));
        others += other;
    }
    const std::string before = lines + others;
    quiet_logs();

    const struct {
        const char *point;
        rlim_t limit; // 0: not killed
        bool firmware_done, file_done;
    } points[] = {
        {"during the persistent login's delete", static_cast<rlim_t>(firmware.size() / 2), false, false},
        {"during the file's rewrite", static_cast<rlim_t>(firmware.size() + (others.size() - firmware.size()) / 2),
         true, false},
        {"not at all", 0, true, true},
    };
    for (const auto &p : points) {
        SCOPED_TRACE(p.point);
        hlvdtest::write_file(adapter_state(), firmware);
        hlvdtest::write_file(host_->path(kSaved), before);
        restart();
        ASSERT_NE(nullptr, added());

        node *t = added();
        const std::string instance = std::to_string(t->u.grp->multi_instance->instance);
        pid_t pid = fork();
        ASSERT_NE(-1, pid);
        if (pid == 0) {
            if (p.limit)
                hlvdtest::die_past_file_size(p.limit);
            _exit(act(lhba_, "DeleteTarget", {instance}).result == 0 ? 0 : 3);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (p.limit)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(p.firmware_done ? 0u : 1u, initiator()["persistent"].size());
        EXPECT_TRUE(saved() == (p.file_done ? others : before));

        // Started again, the tree holds the target while the file does; a
        // second DeleteTarget removes it from tree, file and adapter.
        restart();
        EXPECT_EQ(!p.file_done, added() != nullptr);
        if (added()) {
            Outcome o = delete_added();
            EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result);
            EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status);
            EXPECT_EQ(nullptr, added());
        }
        EXPECT_TRUE(saved() == others);
        EXPECT_EQ(0u, initiator()["persistent"].size());
    }
}

// The kill points of an add: its writes are the new portal's line, the
// adapter's persistent login, then the login's line. `add` adds the portal
// `ip`:3260 of the target kAdded; the state it starts from is the file and
// the adapter's as they are. A repeat of an add that was not killed answers
// `whole` (0, or the status that says the portal is there).
void DeleteTargetKill::kill_at_every_write(const std::function<Outcome()> &add, const char *ip, VEXO_status_t whole)
{
    quiet_logs();
    const std::string path = host_->path(kSaved), firmware = hlvdtest::read_file(adapter_state());
    const std::string start_text = hlvdtest::file_exists(path) ? saved() : "";
    auto portal = [&] { return added() ? find_target_portal(added(), ip, "3260") : nullptr; };
    // The add once as a host would make it: its two lines and the adapter's
    // logins after it are what every road must end with.
    ASSERT_EQ(0, add().result);
    const std::string lines = saved().substr(start_text.size());
    const size_t cut = lines.find('\n') + 1;
    const std::string portal_line = lines.substr(0, cut), login_line = lines.substr(cut);
    ASSERT_NE(std::string::npos, portal_line.find(std::string(kAdded) + "," + ip + ",3260,,"));
    // The login's line holds the portal's own qualifier.
    const std::string login_key = std::string(kAdded) + "," + ip + ",3260,";
    ASSERT_NE(std::string::npos, login_line.find(login_key));
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(login_line[login_line.find(login_key) + login_key.size()])));
    const json logins = initiator()["persistent"];
    const size_t firmware_after = hlvdtest::read_file(adapter_state()).size();

    // Lines of another adapter's initiator before the portal's make the
    // file larger than the adapter's state, so that a limit can fall after
    // the adapter's write and on the login's line.
    std::string others;
    for (int i = 0; others.size() < 2 * firmware_after + 4096; ++i) {
        std::string other = portal_line;
        other.replace(other.find("Arcwright0,"), 10, "Arcwright9");
        other.insert(other.find(kAdded) + std::strlen(kAdded), "-" + std::to_string(i));
        others += other;
    }

    const struct {
        const char *point;
        bool padded;
        int limit; // 0: the file's size; 1: inside the adapter's write; 2: after the portal's line; -1: not killed
        bool portal_saved, login_saved, login_added;
    } points[] = {
        {"on the portal's line", true, 0, false, false, false},
        {"during the persistent login's add", false, 1, true, false, false},
        {"on the persistent login's line", true, 2, true, false, true},
        {"not at all", true, -1, true, true, true},
    };
    for (const auto &p : points) {
        SCOPED_TRACE(p.point);
        hlvdtest::write_file(adapter_state(), firmware);
        hlvdtest::write_file(path, start_text + (p.padded ? others : ""));
        restart();
        ASSERT_EQ(nullptr, portal());
        const std::string before = saved();
        const rlim_t after_portal = before.size() + portal_line.size();
        rlim_t limit = p.limit == 0 ? before.size() : p.limit == 2 ? after_portal : 0;
        if (p.limit == 1) {
            ASSERT_LT(after_portal, firmware_after);
            limit = after_portal + (firmware_after - after_portal) / 2;
        }
        if (p.limit == 2) {
            ASSERT_GE(after_portal, firmware_after);
        }

        pid_t pid = fork();
        ASSERT_NE(-1, pid);
        if (pid == 0) {
            if (p.limit >= 0)
                hlvdtest::die_past_file_size(limit);
            _exit(add().result == 0 ? 0 : 3);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (p.limit >= 0)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(logins.size() - (p.login_added ? 0 : 1), initiator()["persistent"].size());
        const std::string left = (p.portal_saved ? portal_line : "") + (p.login_saved ? login_line : "");
        EXPECT_TRUE(saved() == before + left) << saved().substr(before.size());

        // Started again, the tree holds the portal while the file does; the
        // next add ends with the portal, both its lines and one login.
        restart();
        EXPECT_EQ(p.portal_saved, portal() != nullptr);
        Outcome o = add();
        const VEXO_status_t answer = p.login_saved ? whole : VEXO_STATUS_SUCCESS;
        EXPECT_EQ(answer ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS, o.result);
        EXPECT_EQ(answer, o.status);
        EXPECT_NE(nullptr, portal());
        EXPECT_TRUE(saved() == before + portal_line + login_line) << saved().substr(before.size());
        EXPECT_EQ(logins, initiator()["persistent"]);
    }
}

TEST_F(DeleteTargetKill, EveryKilledAddIsCompletedByTheNext)
{
    kill_at_every_write([&] { return act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}); }, "10.0.0.9", VEXO_STATUS_SUCCESS);
}

// A portal added to the target: the target's own lines and login stay as
// they are on every road.
TEST_F(DeleteTargetKill, EveryKilledPortalAddIsCompletedByTheNext)
{
    ASSERT_EQ(0, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
    ASSERT_EQ(1u, initiator()["persistent"].size());
    kill_at_every_write([&] { return act(added(), "AddTargetPortal", {"10.0.0.10"}); }, "10.0.0.10",
                        VEXO_STATUS_PORTAL_FOUND);
}

} // namespace iscsi_logout_kill_test
} // namespace
