// The adapter's boot logins (the persistent logins it logs in again by
// itself at a reboot) through adds, logins and deletes of a target: each
// portal an add gives a target has a qualifier of its own, a login at a
// portal takes over the boot login it finds there instead of adding a second
// one, a login that fails leaves the boot logins and saved lines it found,
// and an add that answers 0 leaves a boot login, also after its target was
// deleted or an earlier add was taken back. A reboot of the simulated
// adapter shows what the adapter logs in to.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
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
    Outcome login(const char *name, const std::vector<std::string> &given = {})
    {
        return act(target(name), "Login", given);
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
    void edit_initiator(const std::function<void(json &)> &edit)
    {
        hlvdsim::Machine m;
        ASSERT_TRUE(hlvdsim::load_adapter(host_->root(), 0, m, nullptr));
        edit(m.doc["adapters"][0]["functions"][0]["initiator"]);
        ASSERT_TRUE(hlvdsim::save_adapter(host_->root(), 0, m, nullptr));
    }
    void edit_target(const char *name, const std::function<void(json &)> &edit)
    {
        edit_initiator([&](json &ini) {
            for (json &t : ini["targets"])
                if (t.value("name", "") == name)
                    edit(t);
        });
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
    std::string saved()
    {
        const std::string path = host_->path(kSaved);
        return hlvdtest::file_exists(path) ? hlvdtest::read_file(path) : "";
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

// A login that fails leaves the add's boot login and its line as they were:
// once the target takes it, the adapter logs in at the reboot.
TEST_F(BootLogins, FailedLoginLeavesTheBootLoginItFound)
{
    const struct {
        const char *why;
        const char *name;
        VEXO_status_t status;
        std::function<void(json &)> refuse, take;
    } cases[] = {
        {"no CHAP for a target that wants it", kChap, VEXO_STATUS_AUTHENTICATION_FAILURE, [](json &) {},
         [](json &t) { t.erase("chap"); }},
        {"portal unreachable", kOpen, VEXO_STATUS_LOGIN_FAILED, [](json &t) { t["unreachable"] = true; },
         [](json &t) { t.erase("unreachable"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        ASSERT_EQ(0, add(c.name, "10.0.0.9").result);
        ASSERT_EQ((std::vector<Held>{{"10.0.0.9", 0, 0x40, "none"}}), held(c.name));
        const std::string lines = saved();
        edit_target(c.name, c.refuse);
        const Outcome o = login(c.name);
        EXPECT_EQ(1, o.result);
        EXPECT_EQ(c.status, o.status) << o.text;
        EXPECT_EQ((std::vector<Held>{{"10.0.0.9", 0, 0x40, "none"}}), held(c.name));
        EXPECT_EQ(lines, saved());
        edit_target(c.name, c.take);
        EXPECT_EQ(std::vector<std::string>{"10.0.0.9 00023d000000"}, sessions_after_reboot(c.name));
    }
}

// A login at a portal whose boot login no live session uses takes it over
// with its qualifier: the adapter keeps one, with the options the login was
// accepted with and its boot mark, and one line.
TEST_F(BootLogins, LoginTakesOverTheBootLoginOfItsPortal)
{
    const struct {
        const char *why;
        std::function<void()> before; // makes the boot login
        std::vector<std::string> login;
        Held kept;
    } cases[] = {
        {"an add's", [this] { ASSERT_EQ(0, add(kOpen, "10.0.0.9").result); }, {}, {"10.0.0.9", 0, 0x40, "none"}},
        {"an add's, the login asking for a boot target",
         [this] { ASSERT_EQ(0, add(kOpen, "10.0.0.9").result); },
         {"", "", "", "", "True"},
         {"10.0.0.9", 0, 0x140, "none"}},
        // The add's boot login offers the initiator's CHAP, which the target
        // refuses; the login is accepted without it.
        {"an add's that offers CHAP",
         [this] {
             configure_chap(nullptr, "Preferred");
             ASSERT_EQ(0, add(kOpen, "10.0.0.9").result);
             ASSERT_EQ("one-way", held(kOpen).at(0).chap);
         },
         {},
         {"10.0.0.9", 0, 0x40, "none"}},
        // A closed boot session's: the login keeps its boot mark.
        {"a closed boot session's",
         [this] {
             ASSERT_EQ(0, add(kOpen, "10.0.0.9").result);
             ASSERT_EQ(0, login(kOpen, {"", "", "", "", "True"}).result);
             edit_initiator([](json &ini) { ini["sessions"][0]["status"] = 0x20; });
             ASSERT_EQ("Closed", prop(get_first_instance(target(kOpen), "Session"), "SessionStatus"));
         },
         {},
         {"10.0.0.9", 0, 0x140, "none"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        c.before();
        if (HasFatalFailure())
            return;
        const Outcome o = login(kOpen, c.login);
        EXPECT_EQ(0, o.result) << o.status << " " << o.text;
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
        EXPECT_EQ("0000", prop(get_first_instance(target(kOpen), "Session"), "ISIDQualifier"));
        EXPECT_EQ(std::vector<Held>{c.kept}, held(kOpen));
        EXPECT_EQ(std::vector<long>{0}, saved_logins(kOpen, "10.0.0.9"));
        EXPECT_EQ(std::vector<std::string>{"10.0.0.9 00023d000000"}, sessions_after_reboot(kOpen));
    }
}

// Every portal an add gives a target has a qualifier of its own, and a
// login chooses none that another portal's boot login holds: the reboot
// logs in at each portal.
TEST_F(BootLogins, EachPortalKeepsAQualifierOfItsOwn)
{
    ASSERT_EQ(0, add(kOpen, "10.0.0.9").result);
    ASSERT_EQ(0, add_portal(kOpen, "10.0.0.10").result);
    ASSERT_EQ(0, add_portal(kOpen, "10.0.0.11", "3262").result);
    const std::vector<Held> added = {
        {"10.0.0.9", 0, 0x40, "none"}, {"10.0.0.10", 1, 0x40, "none"}, {"10.0.0.11", 2, 0x40, "none"}};
    EXPECT_EQ(added, held(kOpen));

    ASSERT_EQ(0, login(kOpen).result);
    const std::string lines = saved();
    Outcome o = login(kOpen, {"10.0.0.10", "", "", "2"});
    EXPECT_EQ(1, o.result);
    EXPECT_EQ(VEXO_STATUS_ISID_ALREADY_IN_USE, o.status) << o.text;
    EXPECT_EQ(added, held(kOpen));
    EXPECT_EQ(lines, saved());
    o = login(kOpen, {"10.0.0.10", "", "", "1"});
    EXPECT_EQ(0, o.result) << o.status << " " << o.text;

    EXPECT_EQ(added, held(kOpen));
    EXPECT_EQ(std::vector<long>{0}, saved_logins(kOpen, "10.0.0.9"));
    EXPECT_EQ(std::vector<long>{1}, saved_logins(kOpen, "10.0.0.10"));
    EXPECT_EQ(std::vector<long>{2}, saved_logins(kOpen, "10.0.0.11"));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.10 00023d000001", "10.0.0.11 00023d000002",
                                        "10.0.0.9 00023d000000"}),
              sessions_after_reboot(kOpen));
}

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

// A target the firmware lists with a session at the portal: the start saves
// its line. A session the firmware reports as persisting across a reboot is
// a boot login the adapter holds by itself, which no saved line names: an
// AddTarget of that portal answers 0 and gives it no second one. A session
// that does not persist is none, and the add gives the portal its own.
TEST_F(BootLogins, AddGivesNoSecondBootLoginWhereTheFirmwareHoldsItsOwn)
{
    const struct {
        const char *why;
        long session_flags;
        bool firmware_login;
        size_t sent;
        std::vector<Held> held;
        std::vector<std::string> after;
    } cases[] = {
        {"the firmware's own boot login", 0, true, 0, {{"10.0.0.9", 5, 0x40, "none"}}, {"10.0.0.9 00023d000005"}},
        {"a session that does not persist", 1, false, 1, {{"10.0.0.9", 0, 0x40, "none"}}, {"10.0.0.9 00023d000000"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        edit_initiator([&](json &ini) {
            for (json &t : ini["targets"])
                if (t.value("name", "") == kOpen)
                    t["portals"] = json::array({{{"ip", "10.0.0.9"}, {"port", 3260}, {"tag", 1}}});
            ini["sessions"] = json::array(
                {{{"handle", 1}, {"target", kOpen}, {"isid", "00023d000005"}, {"tsih", 1}, {"status", 1},
                  {"flags", c.session_flags}, {"initiator", kInitiator},
                  {"connection",
                   {{"handle", 101}, {"cid", 1}, {"status", 1}, {"dest_ip", "10.0.0.9"}, {"dest_port", 3260}}}}});
            ini["persistent"] = json::array();
            if (c.firmware_login)
                ini["persistent"].push_back({{"target", kOpen}, {"ip", "10.0.0.9"}, {"port", 3260}, {"isid", 5},
                                             {"flags", 0x40}, {"initiator", kInitiator}});
        });
        restart();
        ASSERT_NE(std::string::npos, saved().find(std::string(",") + kOpen + ",10.0.0.9,3260,,")) << saved();
        clear_log(host_->root());
        const Outcome o = add(kOpen, "10.0.0.9");
        EXPECT_EQ(0, o.result) << o.status << " " << o.text;
        EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << o.text;
        EXPECT_EQ(c.sent, fw_sent(host_->root(), 6, 27).size());
        EXPECT_EQ(c.held, held(kOpen));
        EXPECT_EQ(c.after, sessions_after_reboot(kOpen));
    }
}

// A Logout removes its session's boot login from the adapter, then the
// login's line. When the line cannot be removed for a failed open of the
// file, the Logout fails with the file's status instead of answering 0 over
// a line left for a login the adapter no longer holds; it sends what a
// logout that holds sends.
TEST_F(BootLogins, LogoutWhoseLoginLineStaysFailsWithTheFilesStatus)
{
    int failed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("open " + std::to_string(n) + " fails");
        fresh();
        ASSERT_EQ(0, add(kOpen, "10.0.0.9").result);
        ASSERT_EQ(0, login(kOpen).result);
        ASSERT_EQ(std::vector<long>{0}, saved_logins(kOpen, "10.0.0.9"));
        clear_log(host_->root());
        Outcome o;
        bool fired = false;
        {
            hlvdtest::OpenFault fault(host_->path(kSaved), n, EIO);
            o = act(target(kOpen), "Logout");
            fired = fault.fired();
        }
        EXPECT_EQ(1u, fw_sent(host_->root(), 6, 24).size());
        EXPECT_EQ(1u, fw_sent(host_->root(), 6, 28).size());
        EXPECT_TRUE(held(kOpen).empty());
        EXPECT_EQ(nullptr, get_first_instance(target(kOpen), "Session"));
        if (o.result == VEXO_STATUS_SUCCESS) {
            EXPECT_EQ(VEXO_STATUS_SUCCESS, o.status) << "0 with a failing last status: " << o.text;
            EXPECT_TRUE(saved_logins(kOpen, "10.0.0.9").empty());
            if (!fired)
                break;
            continue;
        }
        ++failed;
        EXPECT_EQ(VEXO_STATUS_FAILURE, o.status);
        EXPECT_EQ(std::string(kSaved) + ": " + std::strerror(EIO), o.text);
        EXPECT_EQ(std::vector<long>{0}, saved_logins(kOpen, "10.0.0.9"));
        if (!fired)
            break;
    }
    EXPECT_LT(0, failed) << "no failed open failed the logout";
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
