// Saved lines stay with their adapter: a start that numbers the adapters
// otherwise (one of them missing) shows each adapter its own saved targets,
// send-target portals and login options, and a missing adapter's lines
// nowhere, untouched. The owner file that records which adapter each number
// of the files belongs to is rewritten whole, so a writer killed at any
// point leaves a start that still gives each adapter its own lines; when it
// cannot be read, no adapter shows saved lines and the target actions fail
// saying why. An iSCSI function whose attributes came back short is left out
// as one that cannot be read, so its lines are shown nowhere, and the read of
// the attributes tells a whole answer from a short one by the response
// length of its header.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "backend/backend_fixture.h"
#include "mal/mal_core.h"
#include "mal/mal_path.h"
#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"
#include "support/change_killer.h"
#include "support/device_child.h"
#include "support/host_program.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace saved_owners_test
{

using namespace backendtest;
using json = nlohmann::json;

const char kAw3[] = "AW3SIM00001";
const char kTrelmont[] = "TRLSIM00001";
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kConfig[] = "/etc/config/TAQ/vexo";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kPortals[] = "/etc/config/TAQ/vexo/savestp.txt";
const char kOwners[] = "/etc/config/TAQ/vexo/saveown.txt";
// Places in the default machine's description.
const size_t kAw3Index = 1;
const size_t kTrelmontIndex = 2;

std::string lhba(const std::string &adapter)
{
    return adapter + "/iSCSIPhysicalHBA0/LogicalHBA0";
}

// The default machine: the AW3 and the Trelmont have an iSCSI function each.
class SavedOwners : public ::testing::Test
{
protected:
    explicit SavedOwners(const std::string &machine = std::string()) : host_(machine) {}
    void SetUp() override { start(); }
    void TearDown() override { stop(); }
    void start()
    {
        count_ = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        started_ = true;
    }
    void stop()
    {
        if (!started_)
            return;
        started_ = false;
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(count_, vexo_counter) << "counted memory left behind";
    }
    void restart()
    {
        stop();
        start();
    }
    std::string file(const char *f) { return hlvdtest::read_file(host_.path(f)); }
    // Names of the Targets, or the "address:port" of the SendTargetPortals,
    // the LogicalHBA of an adapter shows.
    std::vector<std::string> targets(const std::string &adapter)
    {
        std::vector<std::string> out;
        node *l = get_node(tag_at(lhba(adapter), VEXO_NODE_GROUP));
        for (node *t = l ? get_first_instance(l, "Target") : nullptr; t; t = next_group_instance(t))
            out.push_back(value_at(lhba(adapter) + "/Target" + std::to_string(t->u.grp->multi_instance->instance) +
                                   "/TargetISCSIName"));
        return out;
    }
    std::vector<std::string> portals(const std::string &adapter)
    {
        std::vector<std::string> out;
        const std::string d = lhba(adapter) + "/Discovery/SendTargetPortal";
        for (int i = 0; i < 16; ++i)
            if (tag_at(d + std::to_string(i), VEXO_NODE_GROUP) >= 0)
                out.push_back(value_at(d + std::to_string(i) + "/IPAddress") + ":" +
                              value_at(d + std::to_string(i) + "/PortNumber"));
        return out;
    }
    bool shows(const std::vector<std::string> &names, const std::string &name)
    {
        for (const std::string &n : names)
            if (n == name)
                return true;
        return false;
    }
    // The targets of the persistent logins of an adapter (in machine order).
    std::vector<std::string> logins(size_t adapter)
    {
        hlvdsim::Machine m;
        EXPECT_TRUE(hlvdsim::load_adapter(host_.root(), adapter, m, nullptr));
        std::vector<std::string> out;
        for (const json &f : m.doc["adapters"][0]["functions"])
            for (const json &p : f.value("initiator", json::object()).value("persistent", json::array()))
                out.push_back(p.value("target", ""));
        return out;
    }

    hlvdtest::SimHost host_;
    int count_ = 0;
    bool started_ = false;
};

TEST_F(SavedOwners, AdapterMissingAtAStartKeepsItsLinesAndShowsThemNowhere)
{
    const std::string aw3 = adapter_path(kAw3), trelmont = adapter_path(kTrelmont);
    ASSERT_EQ("Arcwright0", aw3);
    ASSERT_EQ("Arcwright1", trelmont);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba(aw3), "AddTarget", {kAdded, "10.0.0.9"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba(aw3) + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    ASSERT_TRUE(shows(logins(1), kAdded));
    const std::string saved = file(kSaved), portals_saved = file(kPortals);

    stop();
    plan_adapter_gone(host_.root(), "aw3");
    start();
    ASSERT_EQ("Arcwright0", adapter_path(kTrelmont));
    ASSERT_GT(0, tag_at(adapter_path(kAw3) + "/iSCSIPhysicalHBA0", VEXO_NODE_GROUP));
    EXPECT_FALSE(shows(targets("Arcwright0"), kAdded));
    EXPECT_TRUE(portals("Arcwright0").empty());
    // The Trelmont's own lines stay under its own number: nothing changes.
    EXPECT_EQ(saved, file(kSaved));
    EXPECT_EQ(portals_saved, file(kPortals));

    // Back, the AW3 has its own lines and the Trelmont none of them.
    hlvdsim::fault_clear(host_.root());
    restart();
    ASSERT_EQ(aw3, adapter_path(kAw3));
    EXPECT_TRUE(shows(targets(aw3), kAdded));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.20:3260"}, portals(aw3));
    EXPECT_FALSE(shows(targets(trelmont), kAdded));
    EXPECT_TRUE(portals(trelmont).empty());
    node *t = find_target(get_node(tag_at(lhba(aw3), VEXO_NODE_GROUP)), kAdded);
    ASSERT_NE(nullptr, t);
    Outcome o = act_at(lhba(aw3), "DeleteTarget", {std::to_string(t->u.grp->multi_instance->instance).c_str()});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    EXPECT_FALSE(shows(logins(1), kAdded));
    EXPECT_EQ(std::string::npos, file(kSaved).find(kAdded));
}

TEST_F(SavedOwners, RenumberedAdapterTakesItsLinesAlong)
{
    const std::string trelmont = adapter_path(kTrelmont);
    ASSERT_EQ("Arcwright1", trelmont);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba(adapter_path(kAw3)) + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba(trelmont) + "/Discovery", "AddSendTargetPortal", {"10.0.0.30", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, set_at(lhba(trelmont) + "/InitiatorLoginOptions/ImmediateData", "No"));

    stop();
    plan_adapter_gone(host_.root(), "aw3");
    start();
    ASSERT_EQ("Arcwright0", adapter_path(kTrelmont));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.30:3260"}, portals("Arcwright0"));
    EXPECT_EQ("No", value_at(lhba("Arcwright0") + "/InitiatorLoginOptions/ImmediateData"));
    // What it saves now goes under its own number, and what it removes is its own.
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright0") + "/Discovery", "AddSendTargetPortal", {"10.0.0.31", "3260"}).result);
    Outcome o = act_at(lhba("Arcwright0") + "/Discovery", "DeleteSendTargetPortal", {"0"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    const std::string lines = file(kPortals);
    EXPECT_EQ(std::string::npos, lines.find(",10.0.0.30,")) << lines;
    EXPECT_NE(std::string::npos, lines.find("Arcwright1,iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.31,")) << lines;
    EXPECT_NE(std::string::npos, lines.find("Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.20,")) << lines;

    hlvdsim::fault_clear(host_.root());
    restart();
    EXPECT_EQ(std::vector<std::string>{"10.0.0.20:3260"}, portals(adapter_path(kAw3)));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.31:3260"}, portals(trelmont));
    EXPECT_EQ("Yes", value_at(lhba(adapter_path(kAw3)) + "/InitiatorLoginOptions/ImmediateData"));
    EXPECT_EQ("No", value_at(lhba(trelmont) + "/InitiatorLoginOptions/ImmediateData"));
}

// A Unix socket made at `path` (bound where the name is short enough, then
// moved there); false when none can be made.
bool make_socket(const std::string &path)
{
    const std::string dir = hlvdtest::make_temp_dir("sock");
    const std::string at = dir + "/s";
    sockaddr_un a;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    bool made = false;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && at.size() < sizeof a.sun_path) {
        std::memcpy(a.sun_path, at.c_str(), at.size());
        made = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && rename(at.c_str(), path.c_str()) == 0;
    }
    if (fd >= 0)
        close(fd);
    hlvdtest::remove_tree(dir);
    return made;
}

mode_t kind_at(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The numbers differ from the instance numbers, so a file rewritten by
// instance would give each adapter the other's lines.
const char kSwapped[] = "Arcwright1,AW3SIM00001\nArcwright0,TRLSIM00001\n";

// The instance number of the Target of that name an adapter shows; "" for none.
std::string target_instance(const std::string &adapter, const char *name)
{
    node *t = find_target(get_node(tag_at(lhba(adapter), VEXO_NODE_GROUP)), name);
    return t ? std::to_string(t->u.grp->multi_instance->instance) : std::string();
}

const char kTrelmontTarget[] = "iqn.2001-04.com.example:trlt";

TEST_F(SavedOwners, UnreadableOwnerFileShowsNoLinesAndTheTargetActionsSayWhy)
{
    stop();
    hlvdtest::write_file(host_.path(kOwners), kSwapped);
    start();
    const std::string aw3 = adapter_path(kAw3), trelmont = adapter_path(kTrelmont);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba(aw3) + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba(trelmont) + "/Discovery", "AddSendTargetPortal", {"10.0.0.30", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba(aw3), "AddTarget", {kAdded, "10.0.0.9"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba(trelmont), "AddTarget", {kTrelmontTarget, "10.0.0.10"}).result);
    ASSERT_NE(std::string::npos, file(kPortals).find("Arcwright1,iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.20,"));
    // Where each adapter's own saved target stands; given the other's
    // number, each would show the other's target there.
    const std::string aw3_target = target_instance(aw3, kAdded);
    const std::string trelmont_target = target_instance(trelmont, kTrelmontTarget);
    ASSERT_NE("", aw3_target);
    ASSERT_NE("", trelmont_target);
    const std::string owners = file(kOwners), path = host_.path(kOwners);
    const std::string unsound = std::string(kOwners) +
                                ": a line is not an adapter's record; no adapter has a number until the file is "
                                "mended or removed.";
    enum Fault { TEXT, FIFO, DIRECTORY, SOCKET, LOOP, DANGLING, UNREADABLE };
    const struct {
        const char *what;
        Fault fault;
        std::string text; // of a TEXT
        std::string why;
    } cases[] = {
        {"CRLF line ends", TEXT, "Arcwright1,AW3SIM00001\r\nArcwright0,TRLSIM00001\r\n", unsound},
        {"no record", TEXT, "",
         std::string(kOwners) + ": holds no record; no adapter has a number until the file is mended or removed."},
        {"a blank line at the end", TEXT, owners + "\n", unsound},
        {"no newline at the end", TEXT, owners.substr(0, owners.size() - 1), unsound},
        {"a number twice", TEXT, owners + "Arcwright1,OTHER\n", unsound},
        {"past the bound", TEXT, owners + std::string(256 * 1024, 'x'),
         std::string(kOwners) + ": " + std::strerror(EFBIG)},
        {"a FIFO", FIFO, "", std::string(kOwners) + ": not a regular file"},
        {"a directory", DIRECTORY, "", std::string(kOwners) + ": " + std::strerror(EISDIR)},
        {"a socket", SOCKET, "", std::string(kOwners) + ": not a regular file"},
        {"a link that loops", LOOP, "", std::string(kOwners) + ": " + std::strerror(ELOOP)},
        {"a link that leads nowhere", DANGLING, "", std::string(kOwners) + ": a link that leads nowhere"},
        {"a read that fails", UNREADABLE, "", std::string(kOwners) + ": " + std::strerror(EIO)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        stop();
        const std::string saved = file(kSaved), portals_saved = file(kPortals);
        ASSERT_EQ(0, unlink(path.c_str()));
        mode_t kind = S_IFREG;
        switch (c.fault) {
        case TEXT:
        case UNREADABLE:
            hlvdtest::write_file(path, c.fault == TEXT ? c.text : owners);
            break;
        case FIFO:
            ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
            kind = S_IFIFO;
            break;
        case DIRECTORY:
            ASSERT_EQ(0, mkdir(path.c_str(), 0755));
            kind = S_IFDIR;
            break;
        case SOCKET:
            if (!make_socket(path)) {
                hlvdtest::write_file(path, owners);
                continue;
            }
            kind = S_IFSOCK;
            break;
        case LOOP:
        case DANGLING:
            ASSERT_EQ(0, symlink(c.fault == LOOP ? "saveown.txt" : "nowhere", path.c_str()));
            kind = S_IFLNK;
            break;
        }
        const std::string standing = c.fault == TEXT ? c.text : owners;
        // This start and the next, until someone mends it.
        for (int again = 0; again < (c.fault == UNREADABLE ? 1 : 2); ++again) {
            SCOPED_TRACE(again ? "the next start" : "the start");
            std::pair<VEXO_status_t, std::string> started;
            if (c.fault == UNREADABLE) {
                hlvdtest::OpenFault fault(path, 1, EIO);
                start();
                started = last_status();
            } else {
                start();
                started = last_status();
            }
            EXPECT_EQ(std::make_pair(VEXO_STATUS_FAILURE, c.why), started);
            EXPECT_TRUE(portals(aw3).empty());
            EXPECT_TRUE(portals(trelmont).empty());
            // Left as it stands: not rewritten, not moved aside.
            EXPECT_EQ(kind, kind_at(path));
            if (kind == S_IFREG) {
                EXPECT_EQ(standing, file(kOwners));
            }
            EXPECT_EQ(0, kind_at(path + ".not-regular-" + (kind == S_IFIFO ? "fifo" : "directory")));
            EXPECT_EQ(0, kind_at(host_.path(kConfig) + "/nowhere"));
            EXPECT_FALSE(shows(targets(aw3), kTrelmontTarget));
            EXPECT_FALSE(shows(targets(trelmont), kAdded));
            clear_log(host_.root());
            Outcome o = act_at(lhba(aw3), "AddTarget", {kAdded, "10.0.0.9"});
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
            EXPECT_EQ(c.why, o.text);
            o = act_at(lhba(trelmont) + "/Discovery", "AddSendTargetPortal", {"10.0.0.21", "3260"});
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
            EXPECT_EQ(c.why, o.text);
            // A path to what the saved lines would have built says why too.
            const std::string gone = "/" + lhba(aw3) + "/Discovery/SendTargetPortal0/DiscoverTargets";
            VEXO_status_t status = VEXO_STATUS_SUCCESS;
            EXPECT_EQ(RM_STATUS_ERROR_PATH_NOT_FOUND, MAL_DoActionFromPath(gone.c_str(), 0, nullptr, &status));
            EXPECT_EQ(std::make_pair(VEXO_STATUS_FAILURE, c.why), last_status());
            // A delete of a target the start left out says why, and touches
            // none of the lines.
            o = act_at(lhba(aw3), "DeleteTarget", {aw3_target.c_str()});
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
            EXPECT_EQ(c.why, o.text);
            o = act_at(lhba(trelmont), "DeleteTarget", {trelmont_target.c_str()});
            EXPECT_EQ(c.why, o.text);
            o = act_at(lhba(aw3) + "/Discovery", "DeleteSendTargetPortal", {"0"});
            EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
            EXPECT_EQ(c.why, o.text);
            EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
            EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
            EXPECT_EQ(saved, file(kSaved));
            EXPECT_EQ(portals_saved, file(kPortals));
            stop();
        }

        // Mended by hand, each adapter has its own lines again.
        hlvdtest::remove_tree(path);
        hlvdtest::write_file(path, owners);
        start();
        EXPECT_EQ(std::vector<std::string>{"10.0.0.20:3260"}, portals(aw3));
        EXPECT_EQ(std::vector<std::string>{"10.0.0.30:3260"}, portals(trelmont));
        EXPECT_EQ(aw3_target, target_instance(aw3, kAdded));
        EXPECT_EQ(trelmont_target, target_instance(trelmont, kTrelmontTarget));
        EXPECT_EQ(owners, file(kOwners));
    }
}

// On an adapter without a number, a call that succeeds (a logout of a
// session the firmware made) carries no failing last status; the host
// program shows why the start left lines out before what its command prints.
TEST_F(SavedOwners, ACallThatSucceedsCarriesNoFailureAndTheHostShowsTheStartsReason)
{
    stop();
    hlvdtest::write_file(host_.path(kOwners), "Arcwright0,AW3SIM00001\r\nArcwright1,TRLSIM00001\r\n");
    const std::string why = std::string(kOwners) +
                            ": a line is not an adapter's record; no adapter has a number until the file is mended "
                            "or removed.";
    start();
    const std::string trelmont = adapter_path(kTrelmont);
    ASSERT_LE(0, tag_at(lhba(trelmont) + "/Target0/Session0", VEXO_NODE_GROUP));
    const std::string saved = file(kSaved);
    const Outcome o = act_at(lhba(trelmont) + "/Target0", "Logout");
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.text;
    EXPECT_EQ(std::make_pair(VEXO_STATUS_SUCCESS, std::string()), last_status());
    EXPECT_GT(0, tag_at(lhba(trelmont) + "/Target0/Session0", VEXO_NODE_GROUP));
    EXPECT_EQ(saved, file(kSaved));
    stop();

    int status = -1;
    const std::string started = "start: 0\nlast status: 1 (" + why + ")\n";
    std::string out = hlvdtest::run_hlvdhost({"get", "/" + trelmont + "/SerialNumber"}, status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(started + "get /" + trelmont + "/SerialNumber: 0\nvalue: " + kTrelmont + "\nstatus: 0\nlast status: 0\n",
              out);
    out = hlvdtest::run_hlvdhost({"tree", "/" + lhba(trelmont)}, status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0u, out.find(started + "/" + lhba(trelmont) + "\n")) << out.substr(0, 400);
}

TEST_F(SavedOwners, AnOwnerFileThatCannotBeWrittenStillServes)
{
    const std::string aw3 = adapter_path(kAw3), trelmont = adapter_path(kTrelmont);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba(aw3) + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    const std::string owners = file(kOwners), path = host_.path(kOwners);
    stop();
    {
        // As on a read-only mount: every open to write fails.
        hlvdtest::OpenFault fault(path, 1, EROFS, true);
        start();
        EXPECT_FALSE(fault.fired());
    }
    EXPECT_EQ(std::vector<std::string>{"10.0.0.20:3260"}, portals(aw3));

    // Only a new record needs the write: the Trelmont's is missing.
    stop();
    hlvdtest::write_file(path, owners.substr(0, owners.find('\n') + 1));
    const std::string standing = file(kOwners);
    {
        hlvdtest::OpenFault fault(path, 1, EROFS, true);
        start();
        EXPECT_TRUE(fault.fired());
    }
    EXPECT_EQ(std::vector<std::string>{"10.0.0.20:3260"}, portals(aw3));
    const Outcome o = act_at(lhba(trelmont), "AddTarget", {kAdded, "10.0.0.9"});
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(std::string(kOwners) + ": the adapter's record could not be written: " + std::strerror(EROFS), o.text);
    EXPECT_EQ(standing, file(kOwners));
}

TEST_F(SavedOwners, ARecordPastTheBoundIsNotWritten)
{
    const std::string aw3 = adapter_path(kAw3), trelmont = adapter_path(kTrelmont);
    stop();
    // Other adapters' records, leaving room for one more record only.
    const size_t record = std::strlen("Arcwright0,AW3SIM00001\n");
    const size_t size = VEXO_OWNERS_MAX_BYTES - record - 5;
    std::string others;
    int n = 2;
    char line[64];
    for (; others.size() + 40 < size; ++n) {
        std::snprintf(line, sizeof line, "Arcwright%d,OTHER%d\n", n, n);
        others += line;
    }
    // The last record's identity takes what is left over.
    const int prefix = std::snprintf(line, sizeof line, "Arcwright%d,", n);
    others += line + std::string(size - others.size() - static_cast<size_t>(prefix) - 1, 'X') + "\n";
    ASSERT_EQ(size, others.size());
    hlvdtest::write_file(host_.path(kOwners), others);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again ? "the next start" : "the start");
        start();
        ASSERT_EQ(VEXO_STATUS_SUCCESS,
                  act_at(lhba(aw3) + "/Discovery", "AddSendTargetPortal", {again ? "10.0.0.21" : "10.0.0.20", "3260"})
                      .result);
        const Outcome o = act_at(lhba(trelmont), "AddTarget", {kAdded, "10.0.0.9"});
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(std::string(kOwners) + ": the adapter's record would pass the file's bound of " +
                      std::to_string(VEXO_OWNERS_MAX_BYTES) + " bytes.",
                  o.text);
        EXPECT_EQ(others + "Arcwright0,AW3SIM00001\n", file(kOwners));
        stop();
    }
    start();
    EXPECT_EQ((std::vector<std::string>{"10.0.0.20:3260", "10.0.0.21:3260"}), portals(aw3));
}

// The driver lists an adapter whose start fails: its controller attributes
// cannot be read.
void plan_start_fails(const std::string &sysroot, const char *adapter)
{
    hlvdsim::FaultSpec fails;
    fails.adapter = adapter;
    fails.kind = "status";
    fails.subsystem = 1;
    fails.opcode = 32;
    fails.status = 1;
    fails.always = true;
    std::string err;
    ASSERT_GT(hlvdsim::fault_add(sysroot, fails, &err), 0) << err;
}

// A start that finds no owner file, while the AW3, whose lines are saved,
// is missing: listed by the driver but failing its start, or gone from the
// machine (the driver lists it no more). The records written by hand are
// the way out.
TEST_F(SavedOwners, AStartWithoutOwnerRecordsAndAnAdapterMissingHandsNoLinesOn)
{
    const std::string aw3 = adapter_path(kAw3), trelmont = adapter_path(kTrelmont);
    const char kAw3Target[] = "iqn.2001-04.com.example:aw3t";
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba(aw3), "AddTarget", {kAw3Target, "10.0.0.9"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act_at(lhba(trelmont), "AddTarget", {kTrelmontTarget, "10.0.0.10"}).result);
    // The files of a version that kept no owner file.
    stop();
    ASSERT_EQ(0, unlink(host_.path(kOwners).c_str()));
    const std::string saved = file(kSaved);
    const std::string by_hand = std::string("its record can be written to ") + kOwners + " by hand, as the README says.";
    enum Missing { FAILING, GONE };
    const struct {
        const char *what;
        Missing missing;
        std::string why;
    } cases[] = {
        {"listed, failing its start", FAILING,
         "The adapter has no record, and saved lines have no owner while an adapter the driver lists has not "
         "started; " + by_hand},
        {"gone from the machine", GONE,
         "The adapter has no record, and saved lines carry a number that no record covers and no adapter here "
         "has; " + by_hand},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.missing == FAILING)
            plan_start_fails(host_.root(), "aw3");
        for (int f = 0; c.missing == GONE && f < 3; ++f)
            set_function_driver(host_.root(), static_cast<int>(kAw3Index), f, "none");
        start();
        EXPECT_EQ(std::make_pair(VEXO_STATUS_FAILURE, c.why), last_status());
        ASSERT_EQ("Arcwright0", adapter_path(kTrelmont));
        EXPECT_FALSE(shows(targets("Arcwright0"), kAw3Target));
        EXPECT_FALSE(shows(targets("Arcwright0"), kTrelmontTarget));
        Outcome o = act_at(lhba("Arcwright0"), "AddTarget", {kAdded, "10.0.0.11"});
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(c.why, o.text);
        EXPECT_EQ(saved, file(kSaved));
        EXPECT_FALSE(hlvdtest::file_exists(host_.path(kOwners)));
        stop();

        // The Trelmont's record by hand: it takes its own lines, and those of
        // the missing adapter stay shown nowhere.
        hlvdtest::write_file(host_.path(kOwners), "Arcwright1,TRLSIM00001\n");
        start();
        EXPECT_TRUE(shows(targets("Arcwright0"), kTrelmontTarget));
        EXPECT_FALSE(shows(targets("Arcwright0"), kAw3Target));
        stop();
        ASSERT_EQ(0, unlink(host_.path(kOwners).c_str()));
        hlvdsim::fault_clear(host_.root());
        for (int f = 0; c.missing == GONE && f < 3; ++f)
            set_function_driver(host_.root(), static_cast<int>(kAw3Index), f, "callback");
    }

    // Every adapter back, each takes its instance number and its own lines.
    start();
    EXPECT_TRUE(shows(targets(aw3), kAw3Target));
    EXPECT_FALSE(shows(targets(aw3), kTrelmontTarget));
    EXPECT_TRUE(shows(targets(trelmont), kTrelmontTarget));
    EXPECT_FALSE(shows(targets(trelmont), kAw3Target));
    EXPECT_EQ("Arcwright0,AW3SIM00001\nArcwright1,TRLSIM00001\n", file(kOwners));
}

TEST(SavedOwnersFreshHost, AnAdapterFailingItsStartLeavesTheOthersWorkingWhereNoLineIsSaved)
{
    hlvdtest::SimHost host;
    plan_start_fails(host.root(), "aw3");
    const int count = vexo_counter;
    ASSERT_EQ(0, VEXO_init());
    const std::string trelmont = adapter_path(kTrelmont);
    ASSERT_EQ("Arcwright0", trelmont);
    const Outcome o = act_at(lhba(trelmont), "AddTarget", {kAdded, "10.0.0.9"});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.text;
    EXPECT_EQ("Arcwright0,TRLSIM00001\n", hlvdtest::read_file(host.path(kOwners)));
    EXPECT_EQ(0, VEXO_exit());
    EXPECT_EQ(count, vexo_counter);
}

TEST_F(SavedOwners, NumbersGoToRecordsThenToFreeInstanceNumbersThenToTheLowestFree)
{
    stop();
    // Number 0 belongs to an adapter of another time, which is missing.
    const std::string gone =
        "Arcwright0,iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.40,3260,,Yes,Yes,None,None,None,,,,,,,\n";
    hlvdtest::write_file(host_.path(kOwners), "Arcwright0,GONE0001\n");
    hlvdtest::write_file(host_.path(kPortals), gone);
    start();
    ASSERT_EQ("Arcwright0", adapter_path(kAw3));
    ASSERT_EQ("Arcwright1", adapter_path(kTrelmont));
    EXPECT_EQ("Arcwright0,GONE0001\nArcwright2,AW3SIM00001\nArcwright1,TRLSIM00001\n", file(kOwners));
    EXPECT_TRUE(portals("Arcwright0").empty());
    EXPECT_TRUE(portals("Arcwright1").empty());
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright0") + "/Discovery", "AddSendTargetPortal", {"10.0.0.41", "3260"}).result);
    const std::string lines = file(kPortals);
    EXPECT_EQ(0u, lines.find(gone + "Arcwright2,iSCSIPhysicalHBA0,LogicalHBA0,10.0.0.41,3260,")) << lines;
    restart();
    EXPECT_EQ(std::vector<std::string>{"10.0.0.41:3260"}, portals("Arcwright0"));
    EXPECT_TRUE(portals("Arcwright1").empty());
}

// The files of the configuration directory, by name.
std::map<std::string, std::string> config_files(const std::string &dir)
{
    std::map<std::string, std::string> out;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (e->d_type == DT_REG)
            out[e->d_name] = hlvdtest::read_file(dir + "/" + e->d_name);
    if (d)
        closedir(d);
    return out;
}

void put_back(const std::string &dir, const std::map<std::string, std::string> &files)
{
    for (const auto &f : config_files(dir))
        if (!files.count(f.first))
            unlink((dir + "/" + f.first).c_str());
    for (const auto &f : files)
        hlvdtest::write_file(dir + "/" + f.first, f.second);
}

// Two AW3 adapters; the first is missing at the first start, so the second
// records its instance number 0, which the first has at the next start.
std::string two_aw3()
{
    json one = json::parse(R"({ "name": "first", "family": "converged", "generation": "AW3", "serial": "AW3OWN01",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [ { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712",
                       "port": 0, "mac": "00:00:C9:B3:00:40" } ] })");
    one["functions"][0]["initiator"] = {{"name", "iqn.1998-01.com.example:host"}, {"targets", json::array()}};
    json two = one;
    two["name"] = "second";
    two["serial"] = "AW3OWN02";
    two["functions"][0]["bus"] = 5;
    two["functions"][0]["mac"] = "00:00:C9:B3:00:50";
    return json{{"adapters", json::array({one, two})}}.dump();
}

class KilledOwnerWriter : public SavedOwners
{
protected:
    KilledOwnerWriter() : SavedOwners(two_aw3()) {}
    void SetUp() override
    {
        plan_adapter_gone(host_.root(), "first");
        start();
    }
};

TEST_F(KilledOwnerWriter, LeavesAStartThatGivesEachAdapterItsOwnLines)
{
    if (!hlvdtest::change_killer_available())
        GTEST_SKIP() << "no ptrace here";
    ASSERT_EQ("Arcwright0", adapter_path("AW3OWN02"));
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright0") + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    stop();
    hlvdsim::fault_clear(host_.root());

    char real[PATH_MAX];
    ASSERT_NE(nullptr, realpath(host_.path(kConfig).c_str(), real));
    const std::string dir = real, owners = dir + "/saveown.txt";
    const auto recorded = config_files(dir);
    auto unrecorded = recorded;
    unrecorded.erase("saveown.txt");
    const struct {
        const char *what;
        std::map<std::string, std::string> files;
        const char *shown_by; // the adapter that shows the saved portal
    } cases[] = {
        {"a record added", recorded, "AW3OWN02"},
        // As a version that kept no owner file left it: the lines go to the
        // adapter whose instance number they carry.
        {"the owner file made", unrecorded, "AW3OWN01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int ran_through = 0;
        for (int n = 1; !ran_through && n < 200; ++n) {
            put_back(dir, c.files);
            hlvdtest::KilledRun run;
            ASSERT_TRUE(hlvdtest::run_killed_before_change(
                n, {dir}, [] { return VEXO_init() == 0 ? VEXO_exit() : 1; }, &run));
            SCOPED_TRACE("killed before change " + std::to_string(n) + ": " + (run.killed ? run.what : "none"));
            if (!run.killed) {
                ASSERT_EQ(0, run.exit_code);
                ran_through = n;
            }
            // An owner file stands whole or not at all.
            EXPECT_NE("", hlvdtest::file_exists(owners) ? hlvdtest::read_file(owners) : "missing");
            start();
            for (const char *adapter : {"AW3OWN01", "AW3OWN02"})
                EXPECT_EQ(std::strcmp(adapter, c.shown_by) == 0 ? std::vector<std::string>{"10.0.0.20:3260"}
                                                                 : std::vector<std::string>{},
                          portals(adapter_path(adapter)))
                    << adapter;
            stop();
        }
        EXPECT_GT(ran_through, 1) << "the start changed no file";
    }
}

// An adapter's identity is read from its controller attributes; an answer
// that comes back short (status 0, fewer bytes than the record) leaves zeros
// that read as an empty serial and bus 0, which two adapters would share.
const char kTheirs[] = "iqn.2001-04.com.example:x";

// The default machine, the AW3 and the Trelmont enumerated in that order;
// each test starts the back end itself.
class OwnerIdentity : public SavedOwners
{
protected:
    void SetUp() override {}
    // Whether the adapter of this serial shows an iSCSI function.
    static bool has_iscsi(const char *serial)
    {
        return tag_at(adapter_path(serial) + "/iSCSIPhysicalHBA0", VEXO_NODE_GROUP) >= 0;
    }
};

TEST_F(OwnerIdentity, AdapterWhoseAttributesCameBackShortHasNoSavedLines)
{
    // The Trelmont's iSCSI function answers short at a start: it is left out
    // as one whose attributes cannot be read, so the start numbers and saves
    // nothing of it, and the AW3 keeps its own number.
    plan_short_attributes(host_.root(), "trelmont", "iscsi", 40, false);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ("Arcwright0", adapter_path(kAw3));
    ASSERT_NE("", adapter_path(kTrelmont)) << "its NIC functions still make its adapter";
    EXPECT_FALSE(has_iscsi(kTrelmont));
    EXPECT_EQ("Arcwright0,AW3SIM00001\n", file(kOwners));
    const std::string saved_before = file(kSaved);
    EXPECT_EQ(std::string::npos, saved_before.find("Arcwright1,")) << saved_before;

    // Whole again, each adapter saves lines of its own.
    stop();
    hlvdsim::fault_clear(host_.root());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ("Arcwright0", adapter_path(kAw3));
    ASSERT_EQ("Arcwright1", adapter_path(kTrelmont));
    Outcome o = act_at(lhba("Arcwright1"), "AddTarget", {kTheirs, "10.0.0.9"});
    ASSERT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright1") + "/Discovery", "AddSendTargetPortal", {"10.0.0.30", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright0") + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    ASSERT_TRUE(shows(logins(kTrelmontIndex), kTheirs));
    const std::string owners = file(kOwners), saved = file(kSaved), portals_saved = file(kPortals);
    EXPECT_EQ("Arcwright0,AW3SIM00001\nArcwright1,TRLSIM00001\n", owners);
    const std::vector<std::string> aw3_logins = logins(kAw3Index);

    // The AW3's iSCSI function answers short: the Trelmont's comes first now
    // and takes its own number, with its own lines and none of the AW3's,
    // which are shown nowhere and stay as they are.
    stop();
    plan_short_attributes(host_.root(), "aw3", "iscsi", 40, false);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(has_iscsi(kAw3));
    ASSERT_EQ("Arcwright0", adapter_path(kTrelmont));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.30:3260"}, portals("Arcwright0"));
    EXPECT_TRUE(shows(targets("Arcwright0"), kTheirs));
    EXPECT_EQ(aw3_logins, logins(kAw3Index));
    EXPECT_TRUE(shows(logins(kTrelmontIndex), kTheirs));
    EXPECT_EQ(owners, file(kOwners));
    EXPECT_EQ(saved, file(kSaved));
    EXPECT_EQ(portals_saved, file(kPortals));

    // Whole again, each has its own lines and none of the other's.
    stop();
    hlvdsim::fault_clear(host_.root());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ("Arcwright0", adapter_path(kAw3));
    ASSERT_EQ("Arcwright1", adapter_path(kTrelmont));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.20:3260"}, portals("Arcwright0"));
    EXPECT_FALSE(shows(targets("Arcwright0"), kTheirs));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.30:3260"}, portals("Arcwright1"));
    EXPECT_TRUE(shows(targets("Arcwright1"), kTheirs));
    EXPECT_EQ(owners, file(kOwners));
}

// The controller attributes of a function with whether they came whole.
struct Read {
    VEXO_status_t status;
    bool whole;
};

Read read_attributes(int slot, int driver_type)
{
    MGMT_CONTROLLER_ATTRIBUTES rec;
    std::memset(&rec, 0, sizeof rec);
    // Set beforehand: a read that leaves it alone does not pass for whole.
    Read r = {VEXO_STATUS_FAILURE, true};
    r.status = ioctl_fetch_controller_attribs(slot, &rec, 0, 0, driver_type, &r.whole);
    return r;
}

// The command log's entries without their sequence numbers.
std::vector<json> sent_commands(const std::string &sysroot)
{
    std::vector<json> out = fw_entries(sysroot);
    for (json &e : out)
        e.erase("seq");
    return out;
}

TEST_F(OwnerIdentity, AttributesReadIsWholeOnlyWhenTheAnswerFillsTheRecord)
{
    // The iSCSI functions on their legacy devices, the NIC functions
    // through the driver's callbacks: the answer's header comes back either way.
    RUN_WITH_DEVICES();
    for (size_t adapter : {kAw3Index, kTrelmontIndex})
        set_function_driver(host_.root(), static_cast<int>(adapter), 2, "legacy");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(2, vexo_glob.iscsi.valid_hba);
    for (const char *adapter : {"Arcwright0", "Arcwright1"})
        ASSERT_EQ("aw2iscsi.o", value_at(std::string(adapter) + "/iSCSIPhysicalHBA0/Driver/DriverName"));
    // Every function of every generation answers the whole record, and the
    // read that tells so sends what the plain read sends.
    const struct {
        int driver;
        int count;
    } kinds[] = {{VEXO_DRIVER_ISCSI, vexo_glob.iscsi.valid_hba}, {VEXO_DRIVER_NIC, vexo_glob.nic.valid_hba}};
    int functions = 0;
    for (const auto &k : kinds) {
        for (int slot = 1; slot <= k.count; ++slot, ++functions) {
            SCOPED_TRACE(testing::Message() << "driver " << k.driver << " slot " << slot);
            MGMT_CONTROLLER_ATTRIBUTES plain;
            std::memset(&plain, 0, sizeof plain);
            clear_log(host_.root());
            ASSERT_EQ(VEXO_STATUS_SUCCESS, ioctl_fetch_controller_attribs(slot, &plain, 0, 0, k.driver));
            const std::vector<json> plain_sent = sent_commands(host_.root());
            clear_log(host_.root());
            const Read r = read_attributes(slot, k.driver);
            EXPECT_EQ(VEXO_STATUS_SUCCESS, r.status);
            EXPECT_TRUE(r.whole);
            EXPECT_EQ(plain_sent, sent_commands(host_.root()));
        }
    }
    EXPECT_EQ(10, functions) << "the default machine's converged functions";

    // The AW3's iSCSI function, slot 1 on its legacy device, with a planned answer.
    enum Plan { SHORT, STATUS, TRANSPORT };
    const struct {
        const char *what;
        Plan plan;
        long value;     // SHORT: bytes kept; STATUS: the status
        int additional; // STATUS: additional status
        bool answer;    // STATUS: the answer's bytes come back with it
        bool succeeds;  // the read's result, as it has always been
    } cases[] = {
        {"short, 40 bytes", SHORT, 40, 0, false, true},
        {"short by one byte", SHORT, 539, 0, false, true},
        {"status 1 taken as success, with the whole answer", STATUS, 1, 24, true, true},
        {"status 2", STATUS, 2, 0, false, false},
        {"not delivered", TRANSPORT, 0, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hlvdsim::FaultSpec f;
        f.adapter = "aw3";
        f.driver = "iscsi";
        f.subsystem = 1;
        f.opcode = 32;
        if (c.plan == SHORT) {
            f.kind = "short";
            f.length = c.value;
        } else if (c.plan == STATUS) {
            f.kind = "status";
            f.status = static_cast<int>(c.value);
            f.additional_status = c.additional;
            f.answer = c.answer;
        } else {
            f.kind = "transport";
            f.how = "errno";
        }
        std::string err;
        ASSERT_GT(hlvdsim::fault_add(host_.root(), f, &err), 0) << err;
        const Read r = read_attributes(1, VEXO_DRIVER_ISCSI);
        EXPECT_EQ(c.succeeds, r.status == VEXO_STATUS_SUCCESS) << r.status;
        EXPECT_FALSE(r.whole);
        hlvdsim::fault_clear(host_.root());
    }
    // The same function answers whole again.
    const Read r = read_attributes(1, VEXO_DRIVER_ISCSI);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, r.status);
    EXPECT_TRUE(r.whole);
}

} // namespace saved_owners_test
} // namespace
