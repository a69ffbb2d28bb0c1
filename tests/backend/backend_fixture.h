// Simulated hosts for the back end's start and its handlers, and access to
// the tree by path through the management API.
#ifndef HLVD_TESTS_BACKEND_FIXTURE_H
#define HLVD_TESTS_BACKEND_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mgmt/vexo/core/hm_types.h"
#include "support/sim_host.h"

namespace backendtest {

// A test on its own simulated host made from a machine description: the
// back end is started before the test and stopped after it (every client
// still open), and no counted memory may be left behind.
class BackendTest : public ::testing::Test {
protected:
    explicit BackendTest(const std::string &machine) : host_(machine) {}
    void SetUp() override;
    void TearDown() override;
    const std::string &root() const { return host_.root(); }

    hlvdtest::SimHost host_;
    int start_ = 0;
};

// The result of a write or an action through the management API and the
// last status after it.
struct Outcome {
    VEXO_status_t result;
    VEXO_status_t status;
    std::string text;
};

// Runs the action `name` of the group at `group` (a path from ROOT) with the
// given parameters; a null one, and every one past the list, is left out.
// The last status is cleared first.
Outcome act_at(const std::string &group, const char *name, const std::vector<const char *> &given = {});
// act_at with every text given as it stands, an empty one too.
Outcome act_texts(const std::string &group, const char *name, const std::vector<std::string> &given);
// Sets a property by path (set_at) and takes the last status after it.
Outcome set_outcome(const std::string &path, const std::string &value);

// One AW3 adapter (an iSCSI function and two NIC functions) and one
// Trelmont adapter (NIC functions only), all served through callbacks.
extern const char kTwoAdapters[];
// Adapters of every generation, with the NIC functions of one of them on
// the legacy device.
extern const char kEveryGeneration[];

// Tag of a node by path from ROOT ("Arcwright0/PCI"); -1 when missing.
node_tag_t tag_at(const std::string &path, int type);
// Value of a property by path through the management API, or "error N".
std::string value_at(const std::string &path);
// "ArcwrightN" of the adapter group whose SerialNumber is `serial`; empty
// when there is none.
std::string adapter_path(const std::string &serial);
// Sets a property by path; the API's status.
VEXO_status_t set_at(const std::string &path, const std::string &value);
// The last status.
std::pair<VEXO_status_t, std::string> last_status();
// The first LogicalHBA of the iSCSI function at `function` (a path), built
// when the start has not built one; null when there is no such function.
node *initiator_at(const std::string &function);
// A SendTargetPortal of the LogicalHBA's Discovery group at ip:port; null
// when it cannot be built.
node *add_send_target_portal(node *lhba, const char *ip, const char *port);

// The firmware commands of the command log as (subsystem, opcode) pairs.
std::vector<std::pair<int, int>> fw_commands(const std::string &sysroot);
std::vector<nlohmann::json> fw_entries(const std::string &sysroot);
// The firmware commands of the log with this subsystem and opcode.
std::vector<nlohmann::json> fw_sent(const std::string &sysroot, int subsystem, int opcode);
void clear_log(const std::string &sysroot);
// The bytes of a command log payload given as hexadecimal text.
std::vector<uint8_t> hex_bytes(const std::string &hex);
// The little-endian word at byte `at` of such a text; bytes past its end
// count as 0.
uint32_t hex_word(const std::string &hex, size_t at);
// The little-endian word at byte `at` of `bytes`; 0xDEADBEEF when it does
// not fit.
uint32_t le32_of(const std::vector<uint8_t> &bytes, size_t at);

// Changes the machine state: the driver of function `function` of adapter
// `adapter` ("callback", "legacy", "none"), or a field of an adapter.
void set_function_driver(const std::string &sysroot, int adapter, int function, const std::string &driver);
void set_adapter_field(const std::string &sysroot, int adapter, const std::string &key, const nlohmann::json &value);
// Plans a status for the command, from its `from`-th call on (always) or for
// that call only.
void plan_status(const std::string &sysroot, int subsystem, int opcode, int status, int additional = 0,
                 bool always = true, int from = 1);
// The functions of the adapter named `adapter` in the machine description,
// through the driver `driver` ("iscsi", "nic", or empty for both), answer
// the controller attributes (1/32) with only `length` payload bytes, once
// or always.
void plan_short_attributes(const std::string &sysroot, const char *adapter, const char *driver, long length,
                           bool always);
// The adapter takes the next persistent login (6/27) while it answers a
// failure, then refuses the login's take-back (6/28): a login it keeps.
void plan_kept_login(const std::string &sysroot);
// The driver of the adapter named `adapter` in the machine description fails
// at the next start: the adapters after it take its numbers.
void plan_adapter_gone(const std::string &sysroot, const char *adapter);

} // namespace backendtest

#endif
