// The default simulated machine shows every road: a walk of its whole
// management tree through the public API, the way a host lists the tree,
// finds unreadable only what its adapters do not offer; and the AW3's iSCSI
// configuration, with its persistent session, can be erased.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend_fixture.h"
#include "mal/mal_core.h"
#include "mal/mal_path.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm_types.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "support/sim_host.h"

namespace {
namespace default_machine_test {

using hlvdtest::SimHost;
using namespace backendtest;

const unsigned kChildRoom = 8192;

class DefaultMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<SimHost>();
        start();
    }
    void TearDown() override { stop(); }

    void start()
    {
        counter_ = vexo_counter;
        char service[MAL_VALUE_SIZE], hierarchy[MAL_VALUE_SIZE];
        ASSERT_EQ(RM_STATUS_OK, MAL_VEXO_Init(service, hierarchy));
        aw2_ = adapter_path("AW2SIM00001");
        aw3_ = adapter_path("AW3SIM00001");
        trl_ = adapter_path("TRLSIM00001");
        vrw_ = adapter_path("VRWSIM00001");
        ASSERT_FALSE(aw2_.empty() || aw3_.empty() || trl_.empty() || vrw_.empty());
    }
    void stop()
    {
        while (vexo_client_count > 0)
            EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(counter_, vexo_counter) << "counted memory left behind";
    }

    std::vector<node_tag_t> children(node_tag_t group, int kind)
    {
        std::vector<node_tag_t> tags(kChildRoom);
        unsigned int count = kChildRoom;
        if (VEXO_get_child_tags(group, tags.data(), &count, kind) != VEXO_STATUS_SUCCESS || count > kChildRoom)
            count = 0;
        tags.resize(count);
        return tags;
    }

    std::string name_of(node_tag_t tag, int kind)
    {
        char name[VEXO_MAX_NAME_SIZE] = "";
        EXPECT_EQ(VEXO_STATUS_SUCCESS, VEXO_get_node_name(tag, name, kind));
        return name;
    }

    // Every property below `group` with the client layer's answer to its
    // read: its properties first, then its subgroups, as the host lists them.
    void walk(node_tag_t group, const std::string &path, std::map<std::string, RM_STATUS> &reads)
    {
        for (node_tag_t p : children(group, VEXO_CHILD_PROPERTIES)) {
            char value[MAL_VALUE_SIZE] = "";
            reads[path + name_of(p, VEXO_NODE_PROPERTY)] = MAL_get_property_val(group, p, value, sizeof value);
        }
        for (node_tag_t g : children(group, VEXO_CHILD_GROUPS))
            walk(g, path + name_of(g, VEXO_NODE_GROUP) + "/", reads);
    }

    std::unique_ptr<SimHost> host_;
    int counter_ = 0;
    std::string aw2_, aw3_, trl_, vrw_;
};

bool covers(const std::string &entry, const std::string &path)
{
    return entry.back() == '/' ? path.compare(0, entry.size(), entry) == 0 : path == entry;
}

TEST_F(DefaultMachine, TheWholeTreeReadsButWhatTheAdaptersDoNotOffer)
{
    // A property, or every property below a group (ending in '/').
    std::vector<std::string> unreadable;
    const char *const ports[] = {"/PortDiscoveryAndConfiguration0", "/PortDiscoveryAndConfiguration1"};
    for (const std::string &a : {aw2_, aw3_, vrw_})
        for (const char *port : ports)
            // QCN is offered on Trelmont only.
            unreadable.push_back(a + port + "/DCBX/QCN/");
    for (const char *n : {"1", "2"})
        // The AW3 knows no IPv6: its interface refuses the IPv6 query, and the
        // routable addresses do not look at the generation first.
        unreadable.push_back(aw3_ + "/iSCSIPhysicalHBA0/Network/TCPIPConfiguration/IPv6Configuration/"
                                    "InitiatorRoutableAddress" + n);
    for (const char *port : ports)
        // The AW3's SFP+ ports have no 10GBASE-T statistics: the first read of
        // the group answers "not supported" and leaves the others "N/A".
        unreadable.push_back(aw3_ + port + "/BaseT10G/10GBaseTDiagStatus");
    for (const char *p : {"/PCIExpressLinkSpeed", "/PCIExpressBusWidth"})
        // A Varrow's link is read through the legacy NIC device, which the
        // callback NIC driver does not offer.
        unreadable.push_back(vrw_ + p);
    for (const char *f : {"/NICPhysicalHBA0", "/NICPhysicalHBA1"})
        // The vNIC queries are not offered on Varrow.
        unreadable.push_back(vrw_ + f + "/vNIC/");
    for (const char *f : {"/NICPhysicalHBA0", "/NICPhysicalHBA1"})
        // A Varrow refuses the NIC maximum bandwidth before any command.
        unreadable.push_back(vrw_ + f + "/MaxBitsPerSecond");

    std::map<std::string, RM_STATUS> reads;
    walk(0, "", reads);
    ASSERT_FALSE(reads.empty());
    std::map<std::string, int> covered;
    for (const auto &r : reads) {
        bool expected = false;
        for (const std::string &e : unreadable)
            if (covers(e, r.first)) {
                expected = true;
                ++covered[e];
            }
        EXPECT_EQ(expected, r.second != RM_STATUS_OK) << r.first << " answers " << r.second;
    }
    for (const std::string &e : unreadable)
        EXPECT_LT(0, covered[e]) << e << " is not in the tree";
}

TEST_F(DefaultMachine, TheAw3sIscsiConfigurationIsErased)
{
    struct Case {
        const char *group; // below the AW3
        const char *action;
    } cases[] = {{"/iSCSIPhysicalHBA0", "EraseConfiguration"}, {"", "EraseAllConfiguration"}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.action);
        if (i > 0) {
            // Each erase on a fresh host.
            stop();
            host_ = std::make_unique<SimHost>();
            start();
        }
        const std::string saved = host_->path("/etc/config/TAQ/vexo/savetgt.txt");
        ASSERT_NE(std::string::npos, hlvdtest::read_file(saved).find(aw3_ + ",iSCSIPhysicalHBA0,"));
        const std::string path = "/" + aw3_ + c.group + "/" + c.action;
        VEXO_status_t status = VEXO_STATUS_FAILURE;
        EXPECT_EQ(0, MAL_DoActionFromPath(path.c_str(), 0, nullptr, &status));
        EXPECT_EQ(VEXO_STATUS_SUCCESS, status);
        EXPECT_EQ(std::string::npos, hlvdtest::read_file(saved).find(aw3_ + ",iSCSIPhysicalHBA0,"));
    }
}

} // namespace default_machine_test
} // namespace
