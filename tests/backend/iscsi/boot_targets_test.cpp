// Boot sessions: the firmware's boot mark, the priority check and the
// boot target entries of region 3, through iSCSIBoot, BootTargetPriority
// and ConfigureBootTarget on a simulated iSCSI function; and the host
// initiator's calls for a boot session.
#include "backend/boot_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_targets.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_target.h"

namespace
{
namespace boot_targets_test
{

using namespace boottest;
using backendtest::last_status;

class BootTargets : public BootHost
{
};

TEST_F(BootTargets, ConfigureOnTrelmontMarksWritesEntriesAndRefusesAUsedPriority)
{
    start();
    node *a = session("a", 1), *b = session("b", 2), *c = session("c", 4);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ("N/A", get(a, "BootTargetPriority"));

    const struct {
        node *s;
        int handle;
        const char *boot, *priority;
        VEXO_status_t result;
        long flags_after;
        std::vector<std::vector<int>> boot_entries; // {qualifier, priority, target_num}
    } rows[] = {
        {a, 1, "True", "Primary", VEXO_STATUS_SUCCESS, 0x100, {{1, 1, 1}}},
        // Already so: nothing changes.
        {a, 1, "true", "primary", VEXO_STATUS_SUCCESS, 0x100, {{1, 1, 1}}},
        // Primary is taken: refused before anything is marked.
        {b, 2, "True", "Primary", VEXO_STATUS_BOOT_TARGET_TYPE_EXISTS, 0, {{1, 1, 1}}},
        // The primary's entry survives the secondary's add.
        {b, 2, "True", "Secondary", VEXO_STATUS_SUCCESS, 0x100, {{1, 1, 1}, {2, 2, 2}}},
        // "None": code 0.
        {c, 4, "True", "None", VEXO_STATUS_SUCCESS, 0x100, {{1, 1, 1}, {2, 2, 2}, {4, 0, 3}}},
        {a, 1, "False", "None", VEXO_STATUS_SUCCESS, 0, {{2, 2, 2}, {4, 0, 3}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.boot) + "/" + r.priority + " on " + std::to_string(r.handle));
        backendtest::clear_log(host_->root());
        EXPECT_EQ(r.result, act(r.s, "ConfigureBootTarget", {r.boot, r.priority}));
        if (r.result != VEXO_STATUS_SUCCESS) {
            EXPECT_EQ(r.result, last_status().first);
        }
        EXPECT_EQ(r.flags_after, flags(r.handle));
        Entries e = entries(region(3));
        EXPECT_EQ(r.boot_entries, e.boot);
        EXPECT_EQ(std::vector<int>{0x20}, e.others) << "foreign entries are kept";
    }
    EXPECT_EQ("Secondary", get(b, "BootTargetPriority"));
    EXPECT_EQ("None", get(c, "BootTargetPriority"));
    EXPECT_EQ("N/A", get(a, "BootTargetPriority"));
}

TEST_F(BootTargets, SettingIsciBootPicksTheFreePriorityAndSendsNothingWhenUnchanged)
{
    start();
    node *a = session("a", 1), *b = session("b", 2), *c = session("c", 4);
    ASSERT_TRUE(a && b && c);
    const struct {
        node *s;
        int handle;
        const char *priority;
    } rows[] = {{a, 1, "Primary"}, {b, 2, "Secondary"}, {c, 4, "None"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.handle);
        EXPECT_EQ("False", get(r.s, "iSCSIBoot"));
        EXPECT_EQ(VEXO_STATUS_SUCCESS, set(r.s, "iSCSIBoot", "True"));
        EXPECT_EQ(0x100, flags(r.handle));
        EXPECT_EQ("True", get(r.s, "iSCSIBoot"));
        EXPECT_EQ(r.priority, get(r.s, "BootTargetPriority"));
    }
    backendtest::clear_log(host_->root());
    EXPECT_EQ(VEXO_STATUS_SUCCESS, set(a, "iSCSIBoot", "TRUE"));
    EXPECT_EQ(0, sent(6, 53));
}

TEST_F(BootTargets, FailuresAfterTheCheckLeaveNoMark)
{
    start();
    node *a = session("a", 1);
    ASSERT_NE(nullptr, a);
    // The firmware refuses the mark.
    backendtest::plan_status(host_->root(), 6, 53, 2);
    EXPECT_EQ(VEXO_STATUS_FAILURE, set(a, "iSCSIBoot", "True"));
    EXPECT_EQ(VEXO_STATUS_SET_BOOT_TARGET, last_status().first);
    EXPECT_EQ(0, flags(1));
    EXPECT_EQ(0u, entries(region(3)).boot.size());
}

// A Target without a Session (one added, not yet logged in) is no boot
// target: it holds no priority and is not counted in a boot entry's number.
TEST_F(BootTargets, TargetWithoutASessionNeitherHoldsAPriorityNorCounts)
{
    start();
    ASSERT_NE(nullptr, target("empty"));
    node *a = session("a", 1), *b = session("b", 2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, act(a, "ConfigureBootTarget", {"True", "Primary"}));
    EXPECT_EQ(VEXO_STATUS_SUCCESS, last_status().first);
    EXPECT_EQ(VEXO_STATUS_SUCCESS, set(b, "iSCSIBoot", "True"));
    EXPECT_EQ("Secondary", get(b, "BootTargetPriority"));
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1, 1}, {2, 2, 2}}), entries(region(3)).boot);
}

// A Session whose boot state cannot be read fails the count and the
// priority check of a boot AddTarget with a status that says so.
TEST_F(BootTargets, UnreadableBootStateFailsWithAStatus)
{
    start();
    node *a = session("a", 1);
    ASSERT_NE(nullptr, a);
    // Its handle record gone, nothing of the session can be asked.
    vexo_dfree(a->u.grp->handle);
    a->u.grp->handle = nullptr;
    // "None" asks no priority check: the count alone meets the session.
    for (const char *priority : {"None", "Primary"}) {
        SCOPED_TRACE(priority);
        EXPECT_EQ(VEXO_STATUS_FAILURE,
                  act(lhba_, "AddTarget", {"iqn.2001-04.com.example:new", "10.0.0.9", "3260", "True", priority}));
        EXPECT_EQ(VEXO_STATUS_CANNOT_GET_BOOT_TARGET, last_status().first);
    }
}

TEST_F(BootTargets, TheRegionWriteFailingTakesTheMarkBack)
{
    start();
    node *a = session("a", 1);
    ASSERT_NE(nullptr, a);
    backendtest::plan_status(host_->root(), 1, 172, 2);
    EXPECT_EQ(VEXO_STATUS_FAILURE, act(a, "ConfigureBootTarget", {"True", "Primary"}));
    EXPECT_EQ(VEXO_STATUS_ADD_BOOT_TLV_FAILED, last_status().first);
    EXPECT_EQ(0, flags(1));
}

TEST_F(BootTargets, OtherGenerationsChangeOnlyTheFirmwareMark)
{
    const struct {
        const char *generation, *device_id;
    } rows[] = {{"AW3", "0x0712"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.generation);
        start(r.generation, r.device_id);
        node *a = session("a", 1);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(VEXO_STATUS_SUCCESS, act(a, "ConfigureBootTarget", {"True", "Primary"}));
        EXPECT_EQ(0x100, flags(1));
        EXPECT_EQ(0, sent(1, 172));
        // A set equal to the cached value returns at once, so read first.
        EXPECT_EQ("True", get(a, "iSCSIBoot"));
        EXPECT_EQ(VEXO_STATUS_SUCCESS, set(a, "iSCSIBoot", "False"));
        EXPECT_EQ(0, flags(1));
        EXPECT_EQ(0, sent(1, 172));
    }
}

// The host initiator's logout and login again of a boot session: the
// firmware's boot mark, its sessions and region 3 are not touched.
TEST_F(BootTargets, HostInitiatorBootSessionCallsLeaveTheFirmwarePathAlone)
{
    start();
    node *a = session("a", 1);
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(VEXO_STATUS_SUCCESS, act(a, "ConfigureBootTarget", {"True", "Primary"}));
    const std::vector<uint8_t> region3 = region(3);
    backendtest::clear_log(host_->root());

    EXPECT_EQ(0, VEXO_remove_boot_session(a));
    // Logging in again needs the portal the session was opened on.
    EXPECT_EQ(1, VEXO_refresh_boot_session(a));
    ASSERT_NE(nullptr, setup_portal(target("a"), "10.0.0.1", "3260", "1", nullptr, nullptr, nullptr));
    EXPECT_EQ(0, VEXO_refresh_boot_session(a));

    for (int opcode : {23, 24, 27, 28, 53})
        EXPECT_EQ(0, sent(6, opcode)) << opcode;
    EXPECT_EQ(0x100, flags(1));
    EXPECT_EQ(region3, region(3));
    EXPECT_EQ(a, get_first_instance(target("a"), "Session"));

    // Only a Session of a Target of a LogicalHBA, with its connection.
    node *bare = initialize_Session(target("b"), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, bare);
    for (node *n : {static_cast<node *>(nullptr), target("a"), lhba_, phba_, bare}) {
        EXPECT_EQ(1, VEXO_remove_boot_session(n));
        EXPECT_EQ(1, VEXO_refresh_boot_session(n));
    }
}

} // namespace boot_targets_test
} // namespace
