// The adapter's boot logins (the persistent logins it logs in again by
// itself at a reboot) through adds and deletes of a target: an add that
// answers 0 leaves a boot login, also after its target was deleted or an
// earlier add was taken back. A reboot of the simulated adapter shows what
// the adapter logs in to.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/flash/converged_flash.h"
#include "sim/iscsi/iscsi_login_model.h"
#include "sim/machine.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace boot_logins_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3BLG01";
const char kOpen[] = "iqn.2001-04.com.example:open"; // takes a login without CHAP
const char kChap[] = "iqn.2001-04.com.example:t1";   // takes a login only with kChapName and kSecret
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kChapName[] = "tc";
const char kSecret[] = "secret123456";

std::string machine()
{
    return one_function_aw3(kSerial, "00:00:C9:B3:00:38",
                            json::array({{{"id", 1}, {"name", kOpen}},
                                         {{"id", 2}, {"name", kChap}, {"chap", one_way_chap(kChapName, kSecret)}}}))
        .dump();
}

// The boot login of a target's portal as the adapter holds it.
struct Held {
    std::string ip;
    long qualifier;
    long flags;
    std::string chap;
    bool operator==(const Held &o) const
    {
        return ip == o.ip && qualifier == o.qualifier && flags == o.flags && chap == o.chap;
    }
};

std::ostream &operator<<(std::ostream &os, const Held &h)
{
    return os << "{" << h.ip << " isid " << h.qualifier << " flags " << h.flags << " " << h.chap << "}";
}

class BootLogins : public IscsiHost
{
protected:
    void SetUp() override { fresh(); }
    void fresh() { fresh_host(machine(), kSerial); }
    void restart() { IscsiHost::restart(kSerial); }
    node *target(const char *name) { return find_target(lhba_, name); }
    Outcome add(const char *name, const char *ip, const char *boot = "")
    {
        return act(lhba_, "AddTarget", {name, ip, "", boot});
    }
    Outcome add_portal(const char *name, const char *ip, const char *port = "")
    {
        return act(target(name), "AddTargetPortal", {ip, port});
    }
    // One-way CHAP with the secret kChap takes, on the target `name`, or
    // on the initiator for targets added after it.
    void configure_chap(const char *name, const char *level)
    {
        node *auth = name ? auth_of(target(name))
                          : internal_get_node(internal_get_node(lhba_, "InitiatorLoginOptions", VEXO_NODE_GROUP),
                                              "Authentication", VEXO_NODE_GROUP);
        const Outcome o = act(auth, "ConfigureCHAP", {"One-Way CHAP", "", "", kChapName, kSecret, level});
        ASSERT_EQ(0, o.result) << o.status << " " << o.text;
    }
    // The adapter's boot logins of the target, by qualifier.
    std::vector<Held> held(const char *name)
    {
        std::vector<Held> out;
        for (const json &p : initiator().value("persistent", json::array()))
            if (p.value("target", "") == name)
                out.push_back({p.value("ip", ""), p.value("isid", -1L), p.value("flags", -1L),
                               p.value("chap", json::object()).value("method", "none")});
        std::sort(out.begin(), out.end(), [](const Held &a, const Held &b) { return a.qualifier < b.qualifier; });
        return out;
    }
    // The qualifiers of the target's saved login lines at `ip`, in file order.
    std::vector<long> saved_logins(const char *name, const std::string &ip)
    {
        std::vector<long> out;
        const std::string path = host_->path(kSaved);
        const std::string text = hlvdtest::file_exists(path) ? hlvdtest::read_file(path) : "";
        const std::string portal = std::string(",") + name + "," + ip + ",";
        for (size_t at = text.find(portal); at != std::string::npos; at = text.find(portal, at + 1)) {
            const size_t qualifier = text.find(',', at + portal.size()) + 1;
            if (text[qualifier] != ',')
                out.push_back(std::strtol(text.c_str() + qualifier, nullptr, 10));
        }
        return out;
    }
    // The adapter rebooted, the back end stopped first: the destination and
    // ISID qualifier of each session of the target it logged in to again.
    std::vector<std::string> sessions_after_reboot(const char *name)
    {
        stop();
        std::string err;
        EXPECT_TRUE(hlvdsim::reboot_adapters(host_->root(), "", nullptr, &err)) << err;
        std::vector<std::string> out;
        for (const json &s : initiator().value("sessions", json::array()))
            if (s.value("target", "") == name)
                out.push_back(s["connection"].value("dest_ip", "") + " " + s.value("isid", ""));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A target deleted and added again, at a later start, boots again.
TEST_F(BootLogins, TargetAddedAgainAfterItsDeleteBootsAgain)
{
    ASSERT_EQ(0, add(kOpen, "10.0.0.9").result);
    ASSERT_EQ(0, act(lhba_, "DeleteTarget", {std::to_string(target(kOpen)->u.grp->multi_instance->instance)}).result);
    EXPECT_TRUE(held(kOpen).empty());
    restart();
    EXPECT_EQ(nullptr, target(kOpen)) << "nothing of the deleted target is left";
    ASSERT_EQ(0, add(kOpen, "10.0.0.9").result);
    EXPECT_EQ((std::vector<Held>{{"10.0.0.9", 0, 0x40, "none"}}), held(kOpen));
    EXPECT_EQ(std::vector<long>{0}, saved_logins(kOpen, "10.0.0.9"));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.9 00023d000000"}, sessions_after_reboot(kOpen));
}

// An add taken back because an open of the saved targets file failed is
// completed by its repeat at the next start: the adapter then holds the
// portal's boot login with the CHAP saved for it, and logs in with it at a
// reboot.
struct TakeBack {
    const char *name;
    bool portal; // AddTargetPortal of the target's CHAP, else AddTarget of the initiator's
    const char *ip, *port;
};

class TakenBackAdd : public BootLogins, public ::testing::WithParamInterface<TakeBack>
{
protected:
    void SetUp() override {}
    void prepare()
    {
        fresh();
        if (GetParam().portal) {
            ASSERT_EQ(0, add(kChap, "10.0.0.9").result);
            configure_chap(kChap, "Required");
        } else {
            configure_chap(nullptr, "Required");
        }
    }
    Outcome run()
    {
        return GetParam().portal ? add_portal(kChap, GetParam().ip, GetParam().port) : add(kChap, GetParam().ip);
    }
    // The adapter's boot logins of the added portal.
    std::vector<json> portal_logins()
    {
        std::vector<json> out;
        for (const json &p : initiator().value("persistent", json::array()))
            if (p.value("target", "") == kChap && p.value("ip", "") == GetParam().ip)
                out.push_back(p);
        return out;
    }
};

TEST_P(TakenBackAdd, RepeatAtTheNextStartLeavesTheBootLogin)
{
    int taken_back = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("open " + std::to_string(n) + " fails");
        prepare();
        if (HasFatalFailure())
            return;
        Outcome o;
        bool fired = false;
        {
            hlvdtest::OpenFault fault(host_->path(kSaved), n, EIO);
            o = run();
            fired = fault.fired();
        }
        if (!fired)
            break;
        if (o.result != VEXO_STATUS_SUCCESS) {
            ++taken_back;
            restart();
            o = run();
        }
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.result) << o.status << " " << o.text;
        const std::vector<json> logins = portal_logins();
        ASSERT_EQ(1u, logins.size());
        EXPECT_TRUE(offers_one_way_chap(logins[0], kChapName, kSecret)) << logins[0].dump();
        EXPECT_EQ(std::vector<long>{logins[0].value("isid", -1L)}, saved_logins(kChap, GetParam().ip));
        const std::vector<std::string> sessions = sessions_after_reboot(kChap);
        EXPECT_NE(sessions.end(), std::find(sessions.begin(), sessions.end(),
                                            std::string(GetParam().ip) + " " +
                                                hlvdsim::isid_text(static_cast<uint16_t>(logins[0].value("isid", 0)))))
            << "no session at the portal after the reboot";
    }
    EXPECT_LT(1, taken_back) << "no failed open took the add back";
}

INSTANTIATE_TEST_SUITE_P(Adds, TakenBackAdd,
                         ::testing::Values(TakeBack{"AddTarget", false, "10.0.0.9", ""},
                                           TakeBack{"AddTargetPortal", true, "10.0.0.11", "3262"}),
                         [](const ::testing::TestParamInfo<TakeBack> &i) { return std::string(i.param.name); });

} // namespace boot_logins_test
} // namespace
