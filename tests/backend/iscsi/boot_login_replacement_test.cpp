// Boot logins the library replaces (removes from the adapter and adds again
// under their qualifier): the renewal that ConfigureCHAP or DeleteCHAP makes
// of a boot login no live session uses, and a Login that takes one over. A
// replacement the adapter refuses, or whose saved file fails, leaves the
// boot login as it found it; a Login that answers a failure leaves no
// session open; one that cannot put the login back, or that a kill cut at
// any of its changes, is completed by its repeat or by an AddTarget of its
// portal, and the start says so until then. A renewal keeps the boot mark
// the login was made with. A reboot of the simulated adapter shows what the
// adapter logs in to.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "backend/iscsi_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/fault_plan.h"
#include "sim/flash/converged_flash.h"
#include "sim/iscsi/iscsi_login_model.h"
#include "sim/machine.h"
#include "support/change_killer.h"
#include "support/open_faults.h"
#include "support/sim_host.h"

namespace
{
namespace boot_login_replacement_test
{

using namespace backendtest;
using namespace iscsitest;
using json = nlohmann::json;

const char kSerial[] = "AW3RPL01";
const char kOpen[] = "iqn.2001-04.com.example:open"; // takes a login without CHAP only
const char kChap[] = "iqn.2001-04.com.example:t1";   // takes a login only with kChapName and kSecret
const char kDir[] = "/etc/config/TAQ/vexo";
const char kSaved[] = "/etc/config/TAQ/vexo/savetgt.txt";
const char kRecords[] = "/etc/config/TAQ/vexo/pendrpl.txt";
const char kMarks[] = "/etc/config/TAQ/vexo/bootmrk.txt";
const char kFirst[] = "10.0.0.9", kSecond[] = "10.0.0.10";

std::string machine()
{
    return one_function_aw3(kSerial, "00:00:C9:B3:00:3A",
                            json::array({{{"id", 1}, {"name", kOpen}},
                                         {{"id", 2}, {"name", kChap}, {"chap", one_way_chap(kChapName, kSecret)}}}))
        .dump();
}

// What replaces the boot login of the first portal.
enum Road {
    CONFIGURE_CHAP, // ConfigureCHAP on kChap, whose add gave the login no CHAP
    DELETE_CHAP,    // DeleteCHAP on kOpen, whose login a ConfigureCHAP gave CHAP
    LOGIN,          // a Login of kOpen at the first portal, which takes its boot login over
    OPTION,         // ImmediateData "No" set on kOpen's TargetLoginOptions
};

struct Given {
    Road road;
    bool boot = false;        // the add asked for a boot target
    bool two_portals = false; // a second portal added to the target
};

std::string road_name(Road r)
{
    return r == CONFIGURE_CHAP ? "ConfigureCHAP"
           : r == DELETE_CHAP  ? "DeleteCHAP"
           : r == LOGIN        ? "Login"
                               : "ImmediateData";
}

// One boot login as the adapter holds it.
struct Held {
    std::string ip;
    long qualifier;
    long flags;
    std::string chap;
    bool operator==(const Held &o) const
    {
        return ip == o.ip && qualifier == o.qualifier && flags == o.flags && chap == o.chap;
    }
    bool operator<(const Held &o) const { return ip < o.ip || (ip == o.ip && qualifier < o.qualifier); }
};

std::ostream &operator<<(std::ostream &os, const Held &h)
{
    return os << "{" << h.ip << " isid " << h.qualifier << " flags " << h.flags << " " << h.chap << "}";
}

std::string real(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

class Replacement : public IscsiHost
{
protected:
    void TearDown() override
    {
        if (started_)
            hlvdsim::fault_clear(host_->root());
        stop();
    }
    const char *name() const { return setup_.road == CONFIGURE_CHAP ? kChap : kOpen; }
    node *target() { return find_target(lhba_, name()); }
    void restart() { IscsiHost::restart(kSerial); }

    // A fresh host whose target has the boot login of each portal and no
    // session.
    void prepare(const Given &s)
    {
        setup_ = s;
        fresh_host(machine(), kSerial);
        Outcome o = act(lhba_, "AddTarget", {name(), kFirst, "", s.boot ? "True" : ""});
        ASSERT_EQ(0, o.result) << o.status << " " << o.text;
        if (s.two_portals) {
            o = act(target(), "AddTargetPortal", {kSecond});
            ASSERT_EQ(0, o.result) << o.status << " " << o.text;
        }
        if (s.road == DELETE_CHAP) {
            o = act(auth_of(target()), "ConfigureCHAP", {"One-Way CHAP", "", "", kChapName, kSecret, "Required"});
            ASSERT_EQ(0, o.result) << o.status << " " << o.text;
            ASSERT_EQ("one-way", held(kFirst).at(0).chap);
        }
        ASSERT_EQ(nullptr, get_first_instance(target(), "Session"));
    }
    Outcome run()
    {
        if (setup_.road == CONFIGURE_CHAP)
            return act(auth_of(target()), "ConfigureCHAP", {"One-Way CHAP", "", "", kChapName, kSecret, "Required"});
        if (setup_.road == DELETE_CHAP)
            return act(auth_of(target()), "DeleteCHAP");
        if (setup_.road == OPTION) {
            node *options = internal_get_node(target(), "TargetLoginOptions", VEXO_NODE_GROUP);
            node *immediate = internal_get_node(options, "ImmediateData", VEXO_NODE_PROPERTY);
            char value[VEXO_VALUE_SIZE] = "No";
            vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
            Outcome o;
            o.result = VEXO_set_property_val(options->node_tag, immediate->node_tag, value, sizeof value);
            std::tie(o.status, o.text) = last_status();
            return o;
        }
        return act(target(), "Login", {kFirst});
    }
    Outcome add_first() { return act(lhba_, "AddTarget", {name(), kFirst}); }

    // The adapter's boot logins of the target at `ip`, by qualifier.
    std::vector<Held> held(const std::string &ip)
    {
        std::vector<Held> out;
        for (const json &p : initiator().value("persistent", json::array()))
            if (p.value("target", "") == name() && p.value("ip", "") == ip)
                out.push_back({ip, p.value("isid", -1L), p.value("flags", -1L),
                               p.value("chap", json::object()).value("method", "none")});
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<Held> held_all()
    {
        std::vector<Held> out = held(kFirst);
        for (const Held &h : held(kSecond))
            out.push_back(h);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string text_of(const std::string &path)
    {
        return hlvdtest::file_exists(path) ? hlvdtest::read_file(path) : "";
    }
    // The target's persistent-login lines (those with a qualifier), in file order.
    std::vector<std::string> login_lines()
    {
        std::vector<std::string> out;
        for (const std::string &l : lines_of(text_of(host_->path(kSaved)))) {
            const std::string at = std::string(",") + name() + ",";
            const size_t p = l.find(at);
            if (p == std::string::npos)
                continue;
            // key, name, ip, port, then the qualifier
            size_t q = p + at.size();
            q = l.find(',', q) + 1;
            q = l.find(',', q) + 1;
            if (l[q] != ',')
                out.push_back(l);
        }
        return out;
    }
    // The (ip, qualifier) of each saved login line of the target.
    std::set<std::pair<std::string, long>> saved_logins()
    {
        std::set<std::pair<std::string, long>> out;
        for (const std::string &l : login_lines()) {
            const size_t p = l.find(std::string(",") + name() + ",") + std::strlen(name()) + 2;
            const size_t port = l.find(',', p), q = l.find(',', port + 1);
            out.insert({l.substr(p, port - p), std::strtol(l.c_str() + q + 1, nullptr, 10)});
        }
        return out;
    }
    std::set<std::pair<std::string, long>> adapter_logins()
    {
        std::set<std::pair<std::string, long>> out;
        for (const Held &h : held_all())
            out.insert({h.ip, h.qualifier});
        return out;
    }
    std::string records() { return text_of(host_->path(kRecords)); }
    // The adapter's sessions of the target, open or not.
    size_t adapter_sessions()
    {
        size_t n = 0;
        for (const json &s : initiator().value("sessions", json::array()))
            n += s.value("target", "") == name();
        return n;
    }
    // The adapter rebooted, the back end stopped first: each session of the
    // target it logged in to again, as "ip isid".
    std::vector<std::string> sessions_after_reboot()
    {
        stop();
        std::string err;
        EXPECT_TRUE(hlvdsim::reboot_adapters(host_->root(), "", nullptr, &err)) << err;
        std::vector<std::string> out;
        for (const json &s : initiator().value("sessions", json::array()))
            if (s.value("target", "") == name())
                out.push_back(s["connection"].value("dest_ip", "") + " " + s.value("isid", ""));
        std::sort(out.begin(), out.end());
        return out;
    }

    // What the boot logins of the portals are once the road went through:
    // the first portal's is replaced, the second's is renewed too by a
    // change of the target's CHAP.
    std::vector<Held> wanted()
    {
        const long flags = setup_.boot ? 0x140 : 0x40;
        const std::string chap = setup_.road == CONFIGURE_CHAP ? "one-way" : "none";
        std::vector<Held> out = {{kFirst, 0, flags, chap}};
        if (setup_.two_portals)
            out.push_back({kSecond, 1, 0x40, chap});
        std::sort(out.begin(), out.end());
        return out;
    }
    Held wanted_at(const std::string &ip)
    {
        for (const Held &h : wanted())
            if (h.ip == ip)
                return h;
        return {};
    }
    void edit_initiator(const std::function<void(json &)> &edit)
    {
        hlvdsim::Machine m;
        ASSERT_TRUE(hlvdsim::load_adapter(host_->root(), 0, m, nullptr));
        edit(m.doc["adapters"][0]["functions"][0]["initiator"]);
        ASSERT_TRUE(hlvdsim::save_adapter(host_->root(), 0, m, nullptr));
    }
    // The road went through: the adapter holds what `wanted` says, each with
    // its saved line and none without, no record is left, and the adapter
    // logs in at each portal after a reboot.
    void expect_whole(bool reboot)
    {
        EXPECT_EQ(wanted(), held_all());
        EXPECT_EQ(adapter_logins(), saved_logins());
        EXPECT_EQ("", records());
        if (!reboot)
            return;
        std::vector<std::string> want = {std::string(kFirst) + " 00023d000000"};
        if (setup_.two_portals)
            want.push_back(std::string(kSecond) + " 00023d000001");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, sessions_after_reboot());
    }

    // Every file of the host's configuration folder and the adapter's state.
    std::vector<std::pair<std::string, std::string>> snapshot()
    {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string dir = host_->path(kDir);
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_type == DT_REG)
                    out.push_back({dir + "/" + e->d_name, hlvdtest::read_file(dir + "/" + e->d_name)});
            closedir(d);
        }
        out.push_back({adapter_state(), hlvdtest::read_file(adapter_state())});
        return out;
    }
    void put_back(const std::vector<std::pair<std::string, std::string>> &files)
    {
        const std::string dir = host_->path(kDir);
        if (DIR *d = opendir(dir.c_str())) {
            std::vector<std::string> names;
            while (dirent *e = readdir(d))
                if (e->d_type == DT_REG)
                    names.push_back(dir + "/" + e->d_name);
            closedir(d);
            for (const std::string &n : names)
                unlink(n.c_str());
        }
        for (const auto &f : files)
            hlvdtest::write_file(f.first, f.second);
    }
    std::string adapter_state() { return hlvdsim::state_dir(host_->root()) + "/adapters/0.json"; }
    // The host as prepare() left it, started again.
    void again(const std::vector<std::pair<std::string, std::string>> &files)
    {
        stop();
        put_back(files);
        restart();
    }

    Given setup_ = {CONFIGURE_CHAP};
};

// A replacement that fails (the adapter refuses the new login, once; or an
// open of the saved targets file fails) leaves each boot login as it was,
// with its line, and no record; a Login that fails leaves no session open.
// The repeat then goes through.
TEST_F(Replacement, FailureLeavesTheBootLoginsAsTheyWere)
{
    const struct {
        Given given;
        bool file_faults; // each open of the saved targets file failed in turn (the renewal's road is
                          // DeleteCHAP's too)
    } setups[] = {
        {{CONFIGURE_CHAP, true, false}, true}, {{CONFIGURE_CHAP, true, true}, false},
        {{DELETE_CHAP, true, true}, false},     {{LOGIN, false, false}, true},
        {{LOGIN, true, false}, false},
    };
    for (const auto &row : setups) {
        const Given &s = row.given;
        prepare(s);
        if (HasFatalFailure())
            return;
        const auto prepared = snapshot();
        // The first refusal, and with two portals the second portal's.
        for (int refused = 1; refused <= (s.two_portals ? 2 : 1); ++refused) {
            SCOPED_TRACE(road_name(s.road) + (s.boot ? " boot" : "") + ", 6/27 number " + std::to_string(refused) +
                         " refused");
            again(prepared);
            const std::vector<Held> before = held_all();
            const std::vector<std::string> lines = login_lines();
            plan_status(host_->root(), 6, 27, 1, 4, false, refused);
            const Outcome o = run();
            hlvdsim::fault_clear(host_->root());
            EXPECT_EQ(1, o.result);
            EXPECT_NE(VEXO_STATUS_SUCCESS, o.status) << o.text;
            EXPECT_EQ(0u, adapter_sessions()) << "a failed Login leaves no session";
            EXPECT_EQ("", records());
            if (refused == 1) {
                EXPECT_EQ(before, held_all());
                EXPECT_EQ(lines, login_lines());
            } else {
                // The first portal's went through; the second's is as it was.
                EXPECT_EQ(std::vector<Held>{wanted_at(kFirst)}, held(kFirst));
                std::vector<Held> second;
                for (const Held &h : before)
                    if (h.ip == kSecond)
                        second.push_back(h);
                EXPECT_EQ(second, held(kSecond));
            }
            const Outcome again = run();
            EXPECT_EQ(0, again.result) << again.status << " " << again.text;
            expect_whole(true);
        }
        int failed = 0;
        for (int n = 1; row.file_faults; ++n) {
            SCOPED_TRACE(road_name(s.road) + (s.boot ? " boot" : "") + ", open " + std::to_string(n) + " fails");
            again(prepared);
            const std::vector<Held> before = held_all();
            const std::vector<std::string> lines = login_lines();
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
                ++failed;
                EXPECT_NE(VEXO_STATUS_SUCCESS, o.status);
                EXPECT_EQ(0u, adapter_sessions()) << "a failed Login leaves no session";
                EXPECT_EQ("", records());
                EXPECT_EQ(adapter_logins(), saved_logins());
                // Each boot login is as it was, or (the first portal's
                // renewed before the second's failed) as the repeat makes it,
                // which runs as the refusals above run it.
                if (held_all() == before) {
                    EXPECT_EQ(lines, login_lines());
                    continue;
                }
                EXPECT_TRUE(s.two_portals);
                const Outcome again = run();
                EXPECT_EQ(0, again.result) << again.status << " " << again.text;
            }
            expect_whole(false);
        }
        EXPECT_TRUE(failed > 0 || !row.file_faults) << "no failed open failed the replacement";
    }
}

// A Login that asks for a boot target takes over a boot login made without
// the mark: the mark kept for it changes too. When the file of marks cannot
// be opened, the Login fails and leaves the boot login, its mark and its
// line as they were, and no session; its repeat gives the mark.
TEST_F(Replacement, MarkThatCannotBeKeptLeavesTheBootLoginAsItWas)
{
    prepare({LOGIN});
    if (HasFatalFailure())
        return;
    const auto prepared = snapshot();
    int failed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("open " + std::to_string(n) + " of the marks fails");
        again(prepared);
        const std::vector<std::string> lines = login_lines();
        const std::string marks = text_of(host_->path(kMarks));
        Outcome o;
        bool fired = false;
        {
            hlvdtest::OpenFault fault(host_->path(kMarks), n, EIO);
            o = act(target(), "Login", {kFirst, "", "", "", "True"});
            fired = fault.fired();
        }
        if (!fired)
            break;
        if (o.result != VEXO_STATUS_SUCCESS) {
            ++failed;
            EXPECT_EQ(std::string(kMarks) + ": " + std::strerror(EIO), o.text);
            EXPECT_EQ((std::vector<Held>{{kFirst, 0, 0x40, "none"}}), held(kFirst));
            EXPECT_EQ(0u, adapter_sessions());
            EXPECT_EQ(lines, login_lines());
            EXPECT_EQ(marks, text_of(host_->path(kMarks)));
            EXPECT_EQ("", records());
            o = act(target(), "Login", {kFirst, "", "", "", "True"});
        }
        EXPECT_EQ(0, o.result) << o.status << " " << o.text;
        EXPECT_EQ((std::vector<Held>{{kFirst, 0, 0x140, "none"}}), held(kFirst));
        EXPECT_EQ("", records());
    }
    EXPECT_LT(0, failed) << "no failed open failed the Login";
}

// The adapter refuses the new login and its put-back alike: the action
// fails with the boot login missing and its record standing, and the start
// says so. Once the adapter accepts again, the repeat, or an AddTarget of
// the portal, gives the adapter the login with the target's options and its
// boot mark, and the reboot logs in there.
TEST_F(Replacement, ReplacementNotPutBackIsCompletedByTheNextAction)
{
    const struct {
        Given setup;
        bool add; // the next action is an AddTarget of the portal, else the repeat
        const char *told;
    } cases[] = {
        {{CONFIGURE_CHAP, true}, false, "The change of the boot login of "},
        {{CONFIGURE_CHAP, false}, true, "The change of the boot login of "},
        {{DELETE_CHAP, true}, true, "The change of the boot login of "},
        {{LOGIN, true}, false, "The Login to "},
        {{LOGIN, false}, true, "The Login to "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(road_name(c.setup.road) + (c.add ? ", then AddTarget" : ", then the repeat"));
        prepare(c.setup);
        if (HasFatalFailure())
            return;
        plan_status(host_->root(), 6, 27, 1, 4, true);
        const Outcome o = run();
        hlvdsim::fault_clear(host_->root());
        EXPECT_EQ(1, o.result);
        EXPECT_TRUE(held(kFirst).empty());
        EXPECT_EQ(0u, adapter_sessions());
        EXPECT_EQ(1u, lines_of(records()).size()) << records();
        const std::set<std::pair<std::string, long>> line = {{kFirst, 0}};
        EXPECT_EQ(line, saved_logins());

        restart();
        EXPECT_EQ(VEXO_STATUS_FAILURE, start_status_.first);
        EXPECT_EQ(std::string(c.told) + name() + " at 10.0.0.9:3260 did not finish: " +
                      (c.setup.road == LOGIN ? "its boot login is made again when it is repeated"
                                             : "it is completed when the change is repeated") +
                      " or by the next action on that target.",
                  start_status_.second);
        EXPECT_TRUE(held(kFirst).empty()) << "the start sends nothing for it";

        const Outcome next = c.add ? add_first() : run();
        EXPECT_EQ(0, next.result) << next.status << " " << next.text;
        EXPECT_EQ(VEXO_STATUS_SUCCESS, next.status) << next.text;
        expect_whole(true);
    }
}

// A renewal gives each boot login again the boot mark this library made it
// with, which the adapter offers no read of; one made without the mark gets
// none, and one made before the marks were kept gets none either. A Login
// that asks for a boot target gives the mark to the boot login it takes
// over, and a later renewal keeps it.
TEST_F(Replacement, RenewalKeepsTheBootMarkTheLoginWasMadeWith)
{
    const struct {
        const char *why;
        Road road;
        bool boot;
        bool forget_marks; // the marks file removed: logins made before it was kept
        bool login_boot;   // a Login with BootTarget takes the login over, its session then gone
        long flags;
    } cases[] = {
        {"DeleteCHAP of a boot add", DELETE_CHAP, true, false, false, 0x140},
        {"ConfigureCHAP of a boot add", CONFIGURE_CHAP, true, false, false, 0x140},
        {"ConfigureCHAP of an add without the mark", CONFIGURE_CHAP, false, false, false, 0x40},
        {"DeleteCHAP of a login made before marks were kept", DELETE_CHAP, true, true, false, 0x40},
        {"DeleteCHAP after a boot Login took the add's login over", LOGIN, false, false, true, 0x140},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        prepare({c.road, c.boot});
        if (HasFatalFailure())
            return;
        if (c.forget_marks) {
            ASSERT_EQ(0, unlink(host_->path(kMarks).c_str()));
        }
        if (c.login_boot) {
            const Outcome o = act(target(), "Login", {kFirst, "", "", "", "True"});
            ASSERT_EQ(0, o.result) << o.status << " " << o.text;
            ASSERT_EQ(0x140, held(kFirst).at(0).flags);
            // The session ends without a logout (the link went): its boot
            // login stays, and no session tells its mark.
            stop();
            edit_initiator([](json &ini) { ini["sessions"] = json::array(); });
            restart();
            ASSERT_EQ(nullptr, get_first_instance(target(), "Session"));
        }
        const Outcome o = c.login_boot ? act(auth_of(target()), "DeleteCHAP") : run();
        EXPECT_EQ(0, o.result) << o.status << " " << o.text;
        ASSERT_EQ(1u, held(kFirst).size());
        EXPECT_EQ(c.flags, held(kFirst).at(0).flags);
        EXPECT_EQ(std::vector<std::string>{"10.0.0.9 00023d000000"}, sessions_after_reboot());
        long session_flags = -1;
        for (const json &s : initiator().value("sessions", json::array()))
            if (s.value("target", "") == name())
                session_flags = s.value("flags", -1L);
        EXPECT_EQ(c.flags & 0x100, session_flags & 0x100) << "the boot mark of the session after the reboot";
    }
}

// A renewal (for a change of the target's login options) or a takeover
// killed before any one of its changes to the host's files or the adapter's
// state, then met after a start by its repeat or by an AddTarget of its
// portal: the start says it did not finish while its record stands, and the
// next call answers 0 with the adapter's boot logins equal to the saved
// login lines, the replaced one among them with its boot mark, and no
// record left.
struct KillCase {
    const char *name;
    Road road;
    bool add; // the next call is an AddTarget of the portal, else the repeat
    bool boot;
};

class ReplacementKill : public Replacement, public ::testing::WithParamInterface<KillCase>
{
};

TEST_P(ReplacementKill, EveryKillIsCompletedByTheNextCall)
{
    if (!hlvdtest::change_killer_available())
        GTEST_SKIP() << "no ptrace here";
    const KillCase &c = GetParam();
    prepare({c.road, c.boot});
    if (HasFatalFailure())
        return;
    const auto start = snapshot();
    const std::vector<std::string> dirs = {real(host_->path(kDir)),
                                           real(hlvdsim::state_dir(host_->root()) + "/adapters")};
    int ran_through = 0, told = 0;
    for (int n = 1; !ran_through; ++n) {
        again(start);
        hlvdtest::KilledRun run_;
        ASSERT_TRUE(hlvdtest::run_killed_before_change(n, dirs, [&] { return run().result; }, &run_));
        SCOPED_TRACE("killed before change " + std::to_string(n) + ": " + (run_.killed ? run_.what : "none"));
        if (!run_.killed) {
            ASSERT_EQ(0, run_.exit_code);
            ran_through = n;
        }

        restart();
        const bool recorded = !records().empty();
        told += recorded;
        EXPECT_EQ(recorded, start_status_.second.find("did not finish") != std::string::npos)
            << start_status_.second;
        const Outcome o = c.add ? add_first() : run();
        EXPECT_EQ(0, o.result) << o.status << " " << o.text;
        EXPECT_EQ("", records());
        EXPECT_EQ(adapter_logins(), saved_logins());
        // The replaced login is there once, with its mark; a repeated Login
        // whose killed run left its session open logs in under another
        // qualifier.
        const std::vector<Held> first = held(kFirst);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(0, first.at(0).qualifier);
        EXPECT_EQ(c.boot ? 0x140 : 0x40, first.at(0).flags);
        if (!c.add && c.road == OPTION) {
            EXPECT_NE(std::string::npos, login_lines().at(0).find(",Yes,No,None,None,")) << "the line holds the option";
        }
    }
    // The renewal writes its record, removes and adds the login, writes its
    // line and removes its record; the takeover all but the line.
    EXPECT_GE(ran_through, c.road == LOGIN ? 5 : 6);
    EXPECT_LT(0, told) << "no kill left a record";
}

INSTANTIATE_TEST_SUITE_P(Roads, ReplacementKill,
                         ::testing::Values(KillCase{"LoginOptionChangeThenRepeat", OPTION, false, true},
                                           KillCase{"LoginOptionChangeThenAddTarget", OPTION, true, false},
                                           KillCase{"LoginThenRepeat", LOGIN, false, true},
                                           KillCase{"LoginThenAddTarget", LOGIN, true, false}),
                         [](const ::testing::TestParamInfo<KillCase> &i) { return std::string(i.param.name); });

} // namespace boot_login_replacement_test
} // namespace
