// A simulated host with one iSCSI function for the back end's login tests:
// its machine, the start and exit of the back end with the counted-memory
// check, actions run by name, and the simulator's initiator document.
#ifndef HLVD_TESTS_ISCSI_FIXTURE_H
#define HLVD_TESTS_ISCSI_FIXTURE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend_fixture.h"
#include "mgmt/vexo/core/hm_types.h"
#include "support/sim_host.h"

namespace iscsitest {

const char kPlain[] = "iqn.2001-04.com.example:plain";
const char kMutual[] = "iqn.2001-04.com.example:mutual";
const char kInitiator[] = "iqn.1998-01.com.example:host";

// One iSCSI function with a static address, a plain target and one that
// wants mutual CHAP (initiator "ini"/"inisecret123", target
// "tgt"/"tgtsecret123").
nlohmann::json two_target_machine(const char *serial, const char *generation, const char *device_id);

// One AW3 adapter of serial `serial` with one iSCSI function (MAC address
// `mac`) whose initiator is named kInitiator and knows `targets`.
nlohmann::json one_function_aw3(const char *serial, const char *mac, const nlohmann::json &targets);
// The simulator's description of a target that takes a login only with
// one-way CHAP of that name and secret.
nlohmann::json one_way_chap(const char *name, const char *secret);
// True when a persistent login the simulator holds offers one-way CHAP of
// that name and secret.
bool offers_one_way_chap(const nlohmann::json &login, const char *name, const char *secret);

// A send-target portal 10.0.0.1:3260 that answers kFound at 10.0.0.1:3260
// (tag 1) and 10.0.0.2:3261 (tag 2), on an AW3 whose firmware lists kKept
// at 10.0.0.9:3260 of its own; the tests give the portal one-way CHAP
// (kChapName, kSecret).
const char kFound[] = "iqn.2001-04.com.example:found";
const char kKept[] = "iqn.2001-04.com.example:kept";
const char kChapName[] = "tc";
const char kSecret[] = "secret123456";
nlohmann::json found_target_machine(const char *serial, const char *mac);
// The saved line of a target a clean discovery through that portal found,
// at one of its portals.
std::string discovered_line(const std::string &name, const char *ip, const char *port);

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string &text);

using Outcome = backendtest::Outcome;

// An action of `group`; a parameter given empty is absent.
Outcome act(node *group, const char *name, const std::vector<std::string> &given = {});

class IscsiHost : public ::testing::Test
{
protected:
    // The back end's start on the host as it is; `make_lhba` adds the
    // LogicalHBA when the start found none.
    void boot(const std::string &serial, bool make_lhba);
    void stop();
    void TearDown() override { stop(); }
    // The back end stopped, a new host made from `machine` and the back end
    // started on it (with a LogicalHBA).
    void fresh_host(const std::string &machine, const std::string &serial);
    // The back end stopped and started again on the host as it stands.
    void restart(const std::string &serial);

    nlohmann::json initiator();
    static node *auth_of(node *t);
    static std::string prop(node *group, const char *name);

    std::unique_ptr<hlvdtest::SimHost> host_;
    node *lhba_ = nullptr;
    // The last status the start left.
    std::pair<VEXO_status_t, std::string> start_status_;
    int count_ = 0;
    bool started_ = false;
};

// A host made from found_target_machine (or a description built from it),
// started, with its send-target portal added and given one-way CHAP.
class FoundTargetHost : public IscsiHost
{
protected:
    void start_with_portal(const std::string &machine, const char *serial);
    node *portal();
    node *auth_of_portal();
};

} // namespace iscsitest

#endif
