// Saved lines read by value: a port or address that an earlier version saved
// as it was typed ("03260", " 3260", "+3260", "010.000.000.009") is the
// portal of its value, in the tree the start builds, in the duplicate checks
// of the adds, and in the deletes, which remove such lines as they stand.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "support/sim_host.h"

namespace
{
namespace saved_values_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3VAL01";
const char kAdded[] = "iqn.2001-04.com.example:t1";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kPortals[] = "/etc/config/TAQ/vexo/savestp.txt";

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int instance(node *n)
{
    return n->u.grp->multi_instance->instance;
}

class SavedValues : public IscsiHost
{
protected:
    void SetUp() override { fresh(); }
    void fresh()
    {
        stop();
        host_.reset(new hlvdtest::SimHost(two_target_machine(kSerial, "AW3", "0x0712").dump()));
        boot(kSerial, true);
    }
    void restart()
    {
        stop();
        boot(kSerial, true);
    }
    std::string saved(const char *file) { return hlvdtest::read_file(host_->path(file)); }
    size_t logins() { return initiator().value("persistent", json::array()).size(); }
    int portals(node *target)
    {
        int n = 0;
        for (node *p = get_first_instance(target, "TargetPortal"); p; p = next_group_instance(p))
            ++n;
        return n;
    }
};

TEST_F(SavedValues, PortalSavedInAnotherFormIsOneWithItsValue)
{
    const struct {
        const char *saved_as; // address and port as the lines hold them
        bool login_line_only; // the portal's own line keeps "10.0.0.9,3260"
    } cases[] = {
        {"10.0.0.9,03260", false}, {"10.0.0.9, 3260", false}, {"10.0.0.9,+3260", false},
        {"010.000.000.009,3260", false}, {"10.0.0.9,03260", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.saved_as) + (c.login_line_only ? ", login line only" : ""));
        fresh();
        ASSERT_EQ(VEXO_STATUS_SUCCESS, act(lhba_, "AddTarget", {kAdded, "10.0.0.9"}).result);
        ASSERT_EQ(1u, logins());
        stop();
        const std::string plain = saved(kSaved);
        const std::string login = std::string(",") + kAdded + ",10.0.0.9,3260,0,";
        const std::string odd = c.login_line_only
                                    ? replaced(plain, login, std::string(",") + kAdded + "," + c.saved_as + ",0,")
                                    : replaced(plain, ",10.0.0.9,3260,", std::string(",") + c.saved_as + ",");
        ASSERT_NE(plain, odd);
        hlvdtest::write_file(host_->path(kSaved), odd);
        boot(kSerial, true);

        // One portal, shown by its value.
        node *t = find_target(lhba_, kAdded);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(1, portals(t));
        node *portal = find_target_portal(t, "10.0.0.9", "3260");
        ASSERT_NE(nullptr, portal);

        // The adds find it saved and send nothing.
        clear_log(host_->root());
        Outcome o = act(t, "AddTargetPortal", {"10.0.0.9", "3260"});
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.result);
        EXPECT_EQ(VEXO_STATUS_PORTAL_FOUND, o.status) << o.text;
        o = act(lhba_, "AddTarget", {kAdded, "10.0.0.9", "3260"});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
        EXPECT_TRUE(fw_sent(host_->root(), 6, 27).empty());
        EXPECT_TRUE(fw_sent(host_->root(), 6, 28).empty());
        EXPECT_EQ(1u, logins());
        EXPECT_EQ(1, portals(t));
        EXPECT_EQ(odd, saved(kSaved));

        // The delete takes the login and every line of the portal.
        o = act(t, "DeleteTargetPortal", {std::to_string(instance(portal))});
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
        EXPECT_EQ(0u, logins());
        EXPECT_EQ(std::string::npos, saved(kSaved).find(kAdded)) << saved(kSaved);
    }
}

TEST_F(SavedValues, SendTargetPortalSavedInAnotherFormKeepsItsLine)
{
    const std::string key = adapter_path(kSerial) + ",iSCSIPhysicalHBA0,LogicalHBA0";
    const std::string line = key + ",10.0.0.5,03260,00:00:C9:B3:00:36,Yes,Yes,None,None,None,,,,,,,\n";
    hlvdtest::write_file(host_->path(kPortals), line);
    restart();
    node *discovery = internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP);
    node *stp = get_first_instance(discovery, "SendTargetPortal");
    ASSERT_NE(nullptr, stp);
    EXPECT_EQ(nullptr, next_group_instance(stp));
    EXPECT_EQ("3260", prop(stp, "PortNumber"));

    // A set of its options is saved in its line, the port left as it stands.
    node *options = internal_get_node(stp, "SendTargetPortalLoginOptions", VEXO_NODE_GROUP);
    char no[VEXO_VALUE_SIZE] = "No";
    ASSERT_EQ(VEXO_STATUS_SUCCESS, internal_set_property(options, "InitialR2T", no));
    EXPECT_EQ(replaced(line, ",Yes,Yes,", ",No,Yes,"), saved(kPortals));

    // An add of its value is a duplicate; its delete removes the line.
    Outcome o = act(discovery, "AddSendTargetPortal", {"10.0.0.5", "3260"});
    EXPECT_EQ(VEXO_STATUS_DUPLICATE_STP, o.status);
    EXPECT_EQ(replaced(line, ",Yes,Yes,", ",No,Yes,"), saved(kPortals));
    o = act(discovery, "DeleteSendTargetPortal", {std::to_string(instance(stp))});
    EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
    EXPECT_EQ("", saved(kPortals));
    restart();
    EXPECT_EQ(nullptr, get_first_instance(internal_get_node(lhba_, "Discovery", VEXO_NODE_GROUP), "SendTargetPortal"));
}

} // namespace saved_values_test
} // namespace
