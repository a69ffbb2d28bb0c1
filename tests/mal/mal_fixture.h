// What the client layer's tests share: the machine descriptions they run
// on, and their fixtures, which start the library on an empty tree for tests
// that build their own groups, or the client layer on a simulated machine.
#ifndef HLVD_TESTS_MAL_FIXTURE_H
#define HLVD_TESTS_MAL_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mal/mal_core.h"
#include "mal_recorder.h"
#include "mal_tree.h"
#include "mgmt/vexo/core/hm_types.h"
#include "support/sim_host.h"

namespace maltest {

// Machine descriptions.
// No converged adapter: the library's start leaves only the root, and the
// tests add the groups they need.
extern const char kNoAdapterMachine[];
// An AW3 with a trace log and a core dump; a Trelmont whose RAM trace is
// empty.
std::string dump_machine();
// A Trelmont with one NIC function, network-boot data and a trace
// configuration of the modules Common and NIC in the modes UART and RAM.
std::string trace_config_machine();
// An AW2, an AW3 with a NIC and an iSCSI function, and a Varrow, with PCI
// revisions and configured MAC addresses.
std::string function_macs_machine();
// An AW3 whose iSCSI function has an initiator with two targets, the second
// one behind one-way CHAP.
std::string iscsi_targets_machine();
// An AW3 whose iSCSI function has an initiator with a logged-in session and
// login statistics.
std::string iscsi_session_machine();
// An adapter of each converged generation.
std::string generations_machine();
// A Trelmont with a 10GBASE-T PHY on ports 0 and 1 and an empty trace
// snapshot; an AW3 without the PHY but with a trace log; a Varrow, whose
// core dump is its trailer alone; an adapter with iSCSI functions only.
std::string maintenance_machine();
// An AW3 with one iSCSI function.
std::string iscsi_function_machine();
// The default machine's Trelmont adapter with its network functions only
// (an iSCSI function would make it the first adapter found), preceded by a
// copy of it that answers as a virtual function.
std::string vf_first_machine();

// The library started (VEXO_init) on an empty machine; the library's counted
// memory must be back where it was once it stops.
class TreeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    hlvdtest::SimHost host_{kNoAdapterMachine};
    int start_ = 0;
};

// TreeTest with the small adapter tree of mal_tree.h below the root (and the
// tree's handler state reset).
class AdapterTreeTest : public TreeTest {
  protected:
    void SetUp() override;

    node *adapter_ = nullptr;
    node_tag_t a_ = -1;
};

// TreeTest with one group of `type` below the root, standing in for what
// the operations under test address; the recorded handlers of
// mal_recorder.h start with nothing recorded and no outcome set.
class RecordedUnitTest : public TreeTest {
  protected:
    explicit RecordedUnitTest(const hm_group_type *type) : type_(type) {}
    void SetUp() override;

    const hm_group_type *type_;
    node *unit_ = nullptr;
    node_tag_t u_ = -1;
};

// The client layer started (MAL_VEXO_Init) on a simulated machine, the
// default one unless a description is given; its counted memory must be
// back where it was once it stops.
class MachineTest : public ::testing::Test {
  protected:
    explicit MachineTest(const std::string &machine = std::string()) : host_(machine) {}
    void SetUp() override;
    void TearDown() override;

    // The adapter groups in the order a client enumerates them.
    std::vector<node_tag_t> adapters();
    // The adapter group with this serial number, found as a client finds it.
    node_tag_t adapter(const char *serial);
    // The functions of one kind (MAL_HBA_*) of an adapter.
    std::vector<node_tag_t> functions(node_tag_t adapter, int kind);
    // The machine's one adapter, and an adapter's one function of a kind: a
    // fatal failure when there is not exactly one.
    void only_adapter(node_tag_t *adapter);
    void only_function(node_tag_t adapter, int kind, node_tag_t *function);
    // The node at a path of names below `parent` ("ExtFATData/ExtFATModule1"),
    // groups up to the last name, which is of `type`; each name must be there.
    node_tag_t child(node_tag_t parent, const std::string &path, int type = MAL_NODE_GROUP);
    // The group at a path of names, or VEXO_NO_TAG when one is missing.
    node_tag_t group_at(node_tag_t parent, const std::string &path);
    // The value of the property at a path of names, or "error".
    std::string value(node_tag_t parent, const std::string &path);

    // Every command the machine logged, and the firmware commands of one
    // subsystem and opcode (-1: any).
    std::vector<nlohmann::json> commands();
    std::vector<nlohmann::json> fw_sent(int subsystem = -1, int opcode = -1);
    // Every later firmware command of this subsystem and opcode fails with
    // `status`.
    void plan_status(int subsystem, int opcode, int status = 2, int additional_status = 0);

    hlvdtest::SimHost host_;
    int start_ = 0;
    char service_[MAL_VALUE_SIZE] = "";
    char hierarchy_[MAL_VALUE_SIZE] = "";
};

// MachineTest on a machine of one adapter with an iSCSI function: that
// function and its logical HBA (made when the back end has not made it),
// as nodes and as tags.
class InitiatorTest : public MachineTest {
  protected:
    using MachineTest::MachineTest;
    void SetUp() override;

    node *function_ = nullptr;
    node *logical_ = nullptr;
    node_tag_t iscsi_ = VEXO_NO_TAG;
    node_tag_t lhba_ = VEXO_NO_TAG;
};

} // namespace maltest

#endif
