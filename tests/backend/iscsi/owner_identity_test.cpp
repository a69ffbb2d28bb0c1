// An adapter's identity in the owner file of the saved iSCSI lines is read
// from its controller attributes; an answer that comes back short (status 0,
// fewer bytes than the record) leaves zeros that read as an empty serial and
// bus 0, which two adapters would share. Such an adapter gets no number: it
// shows no saved line of anyone, its target actions fail saying why, and
// once it answers whole it has its own lines again. The read itself tells a
// whole answer from a short one by the response length of its header.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"
#include "support/device_child.h"
#include "support/sim_host.h"

namespace
{
namespace owner_identity_test
{

using namespace backendtest;
using json = nlohmann::json;

const char kAw3[] = "AW3SIM00001";
const char kTrelmont[] = "TRLSIM00001";
const char kTheirs[] = "iqn.2001-04.com.example:x";
const char kWhy[] = "The adapter's identity could not be read whole.";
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

// The adapter's iSCSI function answers the controller attributes with only
// `length` payload bytes, once.
void plan_short(const std::string &sysroot, const char *adapter, long length)
{
    hlvdsim::FaultSpec f;
    f.adapter = adapter;
    f.driver = "iscsi";
    f.subsystem = 1;
    f.opcode = 32;
    f.kind = "short";
    f.length = length;
    std::string err;
    ASSERT_GT(hlvdsim::fault_add(sysroot, f, &err), 0) << err;
}

// The default machine: the AW3 and the Trelmont have an iSCSI function
// each, enumerated in that order. Each test starts the back end itself.
class OwnerIdentity : public ::testing::Test
{
protected:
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
    // A file's text; a missing one is told apart from an empty one.
    std::string file(const char *f)
    {
        return hlvdtest::file_exists(host_.path(f)) ? hlvdtest::read_file(host_.path(f)) : "(missing)";
    }
    // Names of the Targets the LogicalHBA of an adapter shows.
    std::vector<std::string> targets(const std::string &adapter)
    {
        std::vector<std::string> out;
        node *l = get_node(tag_at(lhba(adapter), VEXO_NODE_GROUP));
        for (node *t = l ? get_first_instance(l, "Target") : nullptr; t; t = next_group_instance(t))
            out.push_back(value_at(lhba(adapter) + "/Target" + std::to_string(t->u.grp->multi_instance->instance) +
                                   "/TargetISCSIName"));
        return out;
    }
    // "address:port" of the SendTargetPortals the LogicalHBA of an adapter shows.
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
    static bool shows(const std::vector<std::string> &names, const std::string &name)
    {
        for (const std::string &n : names)
            if (n == name)
                return true;
        return false;
    }
    // The targets of the persistent logins the adapter keeps.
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

TEST_F(OwnerIdentity, AdapterWhoseAttributesCameBackShortHasNoSavedLines)
{
    // The Trelmont answers short at a start: it is given no number, so the
    // start saves none of its targets and its add fails before anything
    // reaches the adapter or the files.
    plan_short(host_.root(), "trelmont", 40);
    ASSERT_NO_FATAL_FAILURE(start());
    // The tree is built as from any answer: the short one has no serial.
    ASSERT_LE(0, tag_at(lhba("Arcwright1"), VEXO_NODE_GROUP));
    EXPECT_EQ("", value_at("Arcwright1/SerialNumber"));
    EXPECT_EQ("Arcwright0,AW3SIM00001\n", file(kOwners));
    const std::string saved_before = file(kSaved);
    EXPECT_EQ(std::string::npos, saved_before.find("Arcwright1,")) << saved_before;
    clear_log(host_.root());
    Outcome o = act_at(lhba("Arcwright1"), "AddTarget", {kTheirs, "10.0.0.9"});
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(kWhy, o.text);
    o = act_at(lhba("Arcwright1") + "/Discovery", "AddSendTargetPortal", {"10.0.0.30", "3260"});
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(kWhy, o.text);
    EXPECT_TRUE(fw_sent(host_.root(), 6, 27).empty());
    EXPECT_FALSE(shows(logins(kTrelmontIndex), kTheirs));
    EXPECT_EQ(saved_before, file(kSaved));
    EXPECT_EQ("Arcwright0,AW3SIM00001\n", file(kOwners));

    // Whole again, each adapter saves lines of its own.
    stop();
    hlvdsim::fault_clear(host_.root());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ("Arcwright0", adapter_path(kAw3));
    ASSERT_EQ("Arcwright1", adapter_path(kTrelmont));
    o = act_at(lhba("Arcwright1"), "AddTarget", {kTheirs, "10.0.0.9"});
    ASSERT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright1") + "/Discovery", "AddSendTargetPortal", {"10.0.0.30", "3260"}).result);
    ASSERT_EQ(VEXO_STATUS_SUCCESS,
              act_at(lhba("Arcwright0") + "/Discovery", "AddSendTargetPortal", {"10.0.0.20", "3260"}).result);
    ASSERT_TRUE(shows(logins(kTrelmontIndex), kTheirs));
    const std::string owners = file(kOwners), saved = file(kSaved), portals_saved = file(kPortals);
    EXPECT_EQ("Arcwright0,AW3SIM00001\nArcwright1,TRLSIM00001\n", owners);

    // The AW3 answers short: none of the lines is its, neither its own nor
    // the Trelmont's, and a delete of one of its targets fails saying why.
    stop();
    plan_short(host_.root(), "aw3", 40);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_LE(0, tag_at(lhba("Arcwright0"), VEXO_NODE_GROUP));
    EXPECT_EQ("", value_at("Arcwright0/SerialNumber"));
    const std::vector<std::string> shown = targets("Arcwright0");
    EXPECT_FALSE(shows(shown, kTheirs));
    EXPECT_TRUE(portals("Arcwright0").empty());
    const std::vector<std::string> aw3_logins = logins(kAw3Index);
    // A target of its own without a session (one with a session may not go).
    node *idle = get_first_instance(get_node(tag_at(lhba("Arcwright0"), VEXO_NODE_GROUP)), "Target");
    while (idle && get_first_instance(idle, "Session"))
        idle = next_group_instance(idle);
    ASSERT_NE(nullptr, idle) << shown.size() << " targets shown";
    clear_log(host_.root());
    o = act_at(lhba("Arcwright0"), "DeleteTarget", {std::to_string(idle->u.grp->multi_instance->instance).c_str()});
    EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
    EXPECT_EQ(kWhy, o.text);
    EXPECT_TRUE(fw_sent(host_.root(), 6, 28).empty());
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

} // namespace owner_identity_test
} // namespace
