/*
 * Builds the JSON machine descriptions that the client-layer tests run on, and implements the
 * fixtures declared with them. Each description is assembled from small helpers: generation()
 * looks up a generation's firmware and PCI ids, adapter(), nic() and iscsi() build adapter and
 * function objects from those ids, and machine() wraps the adapters into the serialized document
 * the simulated host reads. The fixtures start the library or the client layer in SetUp and stop
 * it in TearDown. They compare vexo_counter before and after to catch counted memory that was left
 * behind. MachineTest's helpers walk the client layer's node tree by slash-separated names, and
 * reach the simulator's command log and fault plan through the host's root.
 */
#include "mal_fixture.h"

#include <cstring>
#include <stdexcept>

#include "flash/engine_log.h"
#include "mal/mal_core.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/command_log.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"

using nlohmann::json;

namespace maltest {

// An empty adapters array; TreeTest starts the library on this description and expects VEXO_init
// to return 1.
const char kNoAdapterMachine[] = R"({
  "comment": "no converged adapter",
  "host": { "release": "VMware ESXi 6.7.0 build-8169922", "banner": "VMware ESXi 6.7.0" },
  "adapters": []
})";

namespace {

// What the machines give each generation: its firmware (the same version
// active and on flash), the bus of its functions and the ids of its NIC
// functions.
struct Generation {
    const char *name;
    const char *version;
    const char *boot;
    int bus;
    const char *vendor;
    const char *device;
    const char *subdevice;
};
// Looked up only by name through generation(), so the order of rows does not matter; Varrow is the
// one row with a different vendor id.
const Generation kGenerations[] = {
    {"AW2", "4.2.433.604", "4.2.433.1", 3, "0x19A2", "0x0700", "0xE602"},
    {"AW3", "10.2.370.15", "10.2.370.1", 4, "0x19A2", "0x0710", "0xE70E"},
    {"Trelmont", "11.1.183.23", "11.1.183.1", 5, "0x19A2", "0x0720", "0xE81E"},
    {"Varrow", "11.4.204.20", "11.4.204.1", 6, "0x10DF", "0xE228", "0xE222"},
};

// A linear search for an exact name match. An unknown name throws std::invalid_argument, which
// propagates out of whichever machine builder asked for it, e.g. adapter("x", "AW4", ...).
const Generation &generation(const std::string &name)
{
    for (const Generation &g : kGenerations)
        if (name == g.name)
            return g;
    throw std::invalid_argument("no generation " + name);
}

// A converged adapter with its generation's firmware; `more` adds members
// or replaces them. The functions are a vector, so that a braced list of one
// function is an array with clang too, not a copy of that function.
json adapter(const char *name, const char *gen, const char *serial, std::vector<json> functions,
             const json &more = json::object())
{
    const Generation &g = generation(gen);
    // The active and flash versions both come from the table. A caller that needs them to differ
    // must replace the whole firmware object through `more`.
    json a = {{"name", name},
              {"family", "converged"},
              {"generation", gen},
              {"serial", serial},
              {"firmware", {{"active", g.version}, {"flash", g.version}, {"boot", g.boot}}},
              {"functions", std::move(functions)}};
    a.update(more);
    return a;
}

// A NIC function on its generation's bus with the generation's ids, the
// subsystem's included; `more` adds members, and a null member removes one.
json nic(const char *gen, int function, int port, const char *mac, const json &more = json::object())
{
    const Generation &g = generation(gen);
    json f = {{"bus", g.bus},          {"function", function},     {"kind", "nic"},
              {"vendor", g.vendor},    {"device_id", g.device},    {"port", port},
              {"subvendor", "0x10DF"}, {"subdevice", g.subdevice}, {"mac", mac}};
    // merge_patch rather than update: a null in `more` deletes the member, and nested objects are
    // merged. With kNoSubsystem, for example, the function loses both subvendor and subdevice.
    f.merge_patch(more);
    return f;
}

// An iSCSI function of an AW3 adapter.
json iscsi(int bus, int function, const char *mac, const json &more = json::object())
{
    // Unlike nic(), the bus is passed in, and vendor, device id and port 0 are fixed. No subsystem
    // ids are set unless `more` adds them.
    json f = {{"bus", bus},         {"function", function},  {"kind", "iscsi"},
              {"vendor", "0x19A2"}, {"device_id", "0x0712"}, {"port", 0},
              {"mac", mac}};
    // Plain update, so a null in `more` would be stored as a null member rather than removing one.
    f.update(more);
    return f;
}

// Meant for nic(), whose merge_patch turns these nulls into removals.
const json kNoSubsystem = {{"subvendor", nullptr}, {"subdevice", nullptr}};
// Meant for iscsi(), which has no subsystem ids of its own.
const json kAw3Subsystem = {{"subvendor", "0x10DF"}, {"subdevice", "0xE70E"}};

// Trace snapshots: RAM and flash entries, and the strings behind them.
const json kTraceLog = {{"ram", 20}, {"flash", 10}, {"strings", 100}};
// Zero RAM entries and a single flash entry, for the case of an empty RAM trace.
const json kEmptyRamTrace = {{"ram", 0}, {"flash", 1}, {"strings", 100}};

// A vector for the same reason as the functions of adapter().
std::string machine(std::vector<json> adapters, const json &more = json::object())
{
    json m = {{"adapters", std::move(adapters)}};
    // `more` adds document-level members such as "host" next to the adapters.
    m.update(more);
    return m.dump();
}

// An AW3 whose iSCSI function has this initiator.
std::string initiator_machine(const char *serial, const json &initiator)
{
    // An AW3 with a single iSCSI function at bus 4, function 2; the initiator becomes that
    // function's "initiator" member.
    return machine({adapter("aw3", "AW3", serial, {iscsi(4, 2, "00:00:C9:B3:00:22", {{"initiator", initiator}})})});
}

} // namespace

std::string dump_machine()
{
    // Allows three components, and describes only component "2", with two segments of maximum
    // lengths 100 and 70000.
    const json coredump = json::parse(R"({ "max_components": 3,
        "components": { "2": { "segments": [ { "max_length": 100 }, { "max_length": 70000 } ] } } })");
    return machine({
        adapter("aw3", "AW3", "AW3DG0001", {nic("AW3", 0, 0, "00:00:C9:B3:00:20")},
                {{"trace_log", kTraceLog}, {"coredump", coredump}}),
        adapter("trelmont", "Trelmont", "TRLDG0001", {nic("Trelmont", 0, 0, "00:00:C9:C4:00:30")},
                {{"trace_log", kEmptyRamTrace}}),
    });
}

std::string trace_config_machine()
{
    const json trace = json::parse(R"({ "max_log_entries": 4096, "log_entry_size": 64, "logging_type": 1,
        "max_logging_functions": 8, "max_logging_ports": 4, "supported_modes": 3,
        "modules": [
          { "name": "Common", "id": 1, "modes": [
            { "mode": 0, "port_mask": 255, "trace_level": 48, "function_mask": 511 },
            { "mode": 1, "port_mask": 3, "trace_level": 32, "function_mask": 15 } ] },
          { "name": "NIC", "id": 2, "modes": [
            { "mode": 0, "port_mask": 1, "trace_level": 64, "function_mask": 1 },
            { "mode": 1, "port_mask": 2, "trace_level": 5, "function_mask": 2 } ] } ] })");
    const json boot = {{"boot_status", 1}, {"bios_instance", 5}, {"native_mode", 1}, {"boot_method", 1}};
    // The NIC drops its subsystem ids through kNoSubsystem's nulls.
    return machine({adapter("trl", "Trelmont", "TRLNET01", {nic("Trelmont", 0, 0, "00:00:C9:C4:00:30", kNoSubsystem)},
                            {{"boot_config", boot}, {"ext_trace", trace}})});
}

std::string function_macs_machine()
{
    return machine({
        adapter(
            "aw2", "AW2", "AW2R0001",
            {nic("AW2", 0, 0, "00:00:C9:A2:00:10", {{"revision", "0x02"}, {"permanent_mac", "02:00:C9:A2:01:10"}})}),
        adapter("aw3r", "AW3", "AW3R0001",
                {nic("AW3", 0, 0, "00:00:C9:B3:00:20", {{"revision", "0x10"}, {"permanent_mac", "02:00:C9:B3:01:20"}}),
                 iscsi(4, 2, "00:00:C9:B3:00:22",
                       {{"subvendor", "0x10DF"},
                        {"subdevice", "0xE70E"},
                        {"revision", "0x10"},
                        {"permanent_mac", "02:00:C9:B3:01:22"}})}),
        adapter("varrow", "Varrow", "VRWR0001",
                {nic("Varrow", 0, 0, "00:00:C9:D5:00:40", {{"subdevice", "0xE22A"}, {"revision", "0x21"}})}),
    });
}

std::string iscsi_targets_machine()
{
    return initiator_machine("AW3OPS01", json::parse(R"({
        "name": "iqn.1998-01.com.example:host", "alias": "host-a",
        "targets": [
          { "id": 1, "name": "iqn.2001-04.com.example:open" },
          { "id": 2, "name": "iqn.2001-04.com.example:chap",
            "chap": { "method": "one-way", "target_name": "ini", "target_secret": "secret123456" } }
        ] })"));
}

std::string iscsi_session_machine()
{
    return initiator_machine("AW3MIR01", json::parse(R"({
        "name": "iqn.1998-01.com.example:host", "alias": "host-a",
        "instance_stats": { "session_count": 1, "last_failure_type": 1 },
        "login_stats": { "failures": 3, "last_failure_type": 4, "last_tgt_addr": "10.0.0.7",
                         "last_tgt_name": "iqn.2001-04.com.example:t" },
        "sessions": [
          { "handle": 7, "target": "iqn.2001-04.com.example:t", "isid": "00023d000005", "tsih": 12,
            "status": 33, "flags": 1, "initiator": "iqn.1998-01.com.example:host",
            "connection": { "handle": 70, "cid": 1, "status": 1, "src_ip": "fe80::5", "src_port": 50000,
                            "dest_ip": "2001:db8::1", "dest_port": 3260 },
            "stats": { "direction": 2, "target_alias": "disk-a", "cmd_pdus": 40, "rsp_pdus": 41,
                       "tx_octets": 4096, "rx_octets": 8192, "digest_errors": 1, "cxn_timeout_errors": 2 } }
        ] })"));
}

std::string generations_machine()
{
    const json aw3 = {{"firmware", {{"active", "10.2.370.15"}, {"flash", "10.2.370.19"}, {"boot", "10.2.370.2"}}},
                      {"description", "Converged network adapter, two ports"},
                      {"temperature", 300},
                      {"fat_log_size", 4096}};
    return machine(
        {
            adapter("aw3", "AW3", "AW3M0001",
                    {nic("AW3", 0, 0, "00:00:C9:B3:00:20", {{"mtu", 9000}}), nic("AW3", 1, 1, "00:00:C9:B3:00:21"),
                     iscsi(4, 2, "00:00:C9:B3:00:22", kAw3Subsystem)},
                    aw3),
            adapter("aw2", "AW2", "AW2M0001", {nic("AW2", 0, 0, "00:00:C9:A2:00:10")}),
            adapter("trelmont", "Trelmont", "TRLM0001", {nic("Trelmont", 0, 0, "00:00:C9:C4:00:30")},
                    {{"fat_log_size", 64}}),
            adapter("varrow", "Varrow", "VRWM0001", {nic("Varrow", 0, 0, "00:00:C9:D5:00:40")}),
        },
        {{"host", {{"release", "VMware ESXi 6.7.0 build-8169922"}}}});
}

std::string maintenance_machine()
{
    const json trelmont = json::parse(R"({
        "base_t": 1, "temperature": 61,
        "base_t_stats": { "status": "0x8001", "PairASNR": "0x1a2b", "PairDSNR": "0xfffffff0", "LinkTimeHi": 3,
                          "LinkTimeLo": 9, "PairCAvgMSE": -7, "LDPCFrameErrsHi": 4, "LDPCFrameErrsLo": 17,
                          "PHYCRC8ErrsLo": 5, "MDIPLLEventCtr": 2, "EMI10GEventCtr": 6,
                          "PHYFrameCtrLo": 2, "PHYFrameCtrHi": 1 },
        "tdr": { "pair_status": "0x2131", "lengths": [7, 12, 9, 30] },
        "self_test_result": 3,
        "transceiver": { "A2": ["0xFEDCBA98", "0x0"] } })");
    // A copy, so that the trace snapshot is added to the Trelmont's extras without altering the
    // parsed object.
    json with_trace = trelmont;
    with_trace["trace_log"] = kEmptyRamTrace;
    return machine({
        adapter("trelmont", "Trelmont", "TRLMT0001",
                {nic("Trelmont", 0, 0, "00:00:C9:C4:00:30", {{"link_down_reason", 4}}),
                 nic("Trelmont", 1, 1, "00:00:C9:C4:00:31")},
                with_trace),
        adapter("aw3", "AW3", "AW3MT0001", {nic("AW3", 0, 0, "00:00:C9:B3:00:20")}, {{"trace_log", kTraceLog}}),
        adapter("varrow", "Varrow", "VRWMT0001", {nic("Varrow", 0, 0, "00:00:C9:D5:00:40")}),
        adapter("iscsionly", "AW3", "AW3MTISCS", {iscsi(9, 0, "00:00:C9:B3:00:90")}),
    });
}

std::string iscsi_function_machine()
{
    return machine({adapter("aw3", "AW3", "AW3TCPIP1", {iscsi(9, 0, "00:00:C9:B3:00:90")})});
}

std::string vf_first_machine()
{
    // Starts from the simulator's default machine file rather than from these helpers.
    json doc = json::parse(hlvdtest::read_file(hlvdsim::default_machine_path()));
    json physical;
    // If several adapters are named trelmont, the last one found wins.
    for (const json &a : doc["adapters"])
        if (a["name"] == "trelmont")
            physical = a;
    json nics = json::array();
    // Only the NIC functions are kept; the other kinds are dropped from the adapter.
    for (const json &f : physical["functions"])
        if (f["kind"] == "nic")
            nics.push_back(f);
    physical["functions"] = nics;
    json vf = physical;
    vf["name"] = "trelvf";
    vf["serial"] = "TRLVF00001";
    // The copy's single function is the first NIC function, moved to bus 2 with its own MAC and
    // permanent MAC, and marked with "vf" 1.
    json f = physical["functions"][0];
    f["bus"] = 2;
    f["mac"] = "00:00:C9:C4:00:10";
    f["permanent_mac"] = "02:00:C9:C4:01:10";
    f["vf"] = 1;
    vf["functions"] = json::array({f});
    // The copy is placed ahead of the physical adapter so that it comes first in the document's
    // adapter order.
    doc["adapters"] = json::array({vf, physical});
    return doc.dump();
}

void TreeTest::SetUp()
{
    // The counter is recorded before the library starts, so TearDown can tell whether every
    // counted allocation was released.
    start_ = vexo_counter;
    ASSERT_EQ(1, VEXO_init()); // the machine has no converged adapter
}

void TreeTest::TearDown()
{
    EXPECT_EQ(0, VEXO_exit());
    // A difference means counted memory stayed allocated between VEXO_init and VEXO_exit.
    EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
}

void AdapterTreeTest::SetUp()
{
    // The tree's handler state is reset before the base starts, so nothing from an earlier test
    // carries over.
    tree_state = TreeState();
    // ASSERT_NO_FATAL_FAILURE stops this SetUp when the base's start assertion failed.
    ASSERT_NO_FATAL_FAILURE(TreeTest::SetUp());
    adapter_ = build_adapter();
    ASSERT_TRUE(adapter_);
    a_ = adapter_->node_tag;
}

void RecordedUnitTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(TreeTest::SetUp());
    // The group is built below the node with tag 0.
    unit_ = build_group(type_, get_node(0));
    ASSERT_TRUE(unit_);
    u_ = unit_->node_tag;
    // Cleared after the group is built, so a test's expectations see only what is recorded from
    // here on.
    calls.clear();
    outcomes.clear();
}

void MachineTest::SetUp()
{
    start_ = vexo_counter;
    // service_ and hierarchy_ are passed as empty strings unless a derived fixture fills them
    // first.
    ASSERT_EQ(RM_STATUS_OK, MAL_VEXO_Init(service_, hierarchy_));
}

void MachineTest::TearDown()
{
    // The log mode is reset before the client layer stops, so a test that changed it does not
    // affect later ones.
    Options.LOG_MODE = 0;
    EXPECT_EQ(RM_STATUS_OK, MAL_VEXO_Exit());
    EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
}

std::vector<node_tag_t> MachineTest::adapters()
{
    uint32_t tags[MAL_MAX_TAGS];
    // An in/out count: the buffer's capacity on the way in, and the number of tags found on the
    // way out.
    int count = MAL_MAX_TAGS;
    RM_STATUS r = MAL_EnumerateArcwrights(&count, tags);
    EXPECT_EQ(RM_STATUS_OK, r);
    // On failure a non-fatal expectation is recorded and an empty vector is returned, so callers
    // still get a usable result.
    return r == RM_STATUS_OK ? std::vector<node_tag_t>(tags, tags + count) : std::vector<node_tag_t>();
}

node_tag_t MachineTest::adapter(const char *serial)
{
    for (node_tag_t a : adapters())
        if (value(a, "SerialNumber") == serial)
            return a;
    ADD_FAILURE() << serial << " not found";
    // -1 after a non-fatal failure, so the test continues with a tag no lookup will find.
    return -1;
}

std::vector<node_tag_t> MachineTest::functions(node_tag_t adapter, int kind)
{
    uint32_t tags[MAL_MAX_TAGS];
    int count = MAL_MAX_TAGS;
    RM_STATUS r = MAL_EnumerateHbas(adapter, kind, &count, tags);
    EXPECT_EQ(RM_STATUS_OK, r);
    return r == RM_STATUS_OK ? std::vector<node_tag_t>(tags, tags + count) : std::vector<node_tag_t>();
}

void MachineTest::only_adapter(node_tag_t *adapter)
{
    std::vector<node_tag_t> all = adapters();
    // An ASSERT in a void helper returns only from the helper, leaving *adapter unchanged; callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_EQ(1u, all.size());
    *adapter = all[0];
}

void MachineTest::only_function(node_tag_t adapter, int kind, node_tag_t *function)
{
    std::vector<node_tag_t> all = functions(adapter, kind);
    ASSERT_EQ(1u, all.size());
    *function = all[0];
}

node_tag_t MachineTest::child(node_tag_t parent, const std::string &path, int type)
{
    node_tag_t at = parent;
    size_t from = 0;
    for (;;) {
        size_t slash = path.find('/', from);
        // Every name before the last is looked up as a group and the last one as `type`. For
        // "ExtFATData/ExtFATModule1", ExtFATData is found as a group and ExtFATModule1 as `type`.
        bool last = slash == std::string::npos;
        std::string name = path.substr(from, last ? std::string::npos : slash - from);
        node_tag_t next = -1;
        // A failed lookup is recorded, but the walk goes on from whatever tag the lookup left in
        // `next`.
        EXPECT_EQ(RM_STATUS_OK, MAL_get_node_tag(at, name.c_str(), &next, last ? type : MAL_NODE_GROUP)) << path;
        at = next;
        if (last)
            return at;
        from = slash + 1;
    }
}

node_tag_t MachineTest::group_at(node_tag_t parent, const std::string &path)
{
    node_tag_t at = parent;
    size_t from = 0;
    // Stops at the first name that is not a group below the current one and returns VEXO_NO_TAG,
    // without recording a failure.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        node_tag_t next = VEXO_NO_TAG;
        if (MAL_get_node_tag(at, name.c_str(), &next, MAL_NODE_GROUP) != RM_STATUS_OK)
            return VEXO_NO_TAG;
        at = next;
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return at;
}

std::string MachineTest::value(node_tag_t parent, const std::string &path)
{
    // Splits at the last slash: "A/B/Prop" reads Prop from the group at "A/B", while a name with
    // no slash is read directly below `parent`.
    size_t slash = path.rfind('/');
    node_tag_t group = slash == std::string::npos ? parent : group_at(parent, path.substr(0, slash));
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    node_tag_t tag = VEXO_NO_TAG;
    char text[MAL_VALUE_SIZE] = "";
    // Either a failed property lookup or a failed read gives "error"; both test helpers and tests
    // compare against that text.
    if (MAL_get_node_tag(group, name.c_str(), &tag, MAL_NODE_PROPERTY) != RM_STATUS_OK ||
        MAL_get_property_val(group, tag, text, MAL_VALUE_SIZE) != RM_STATUS_OK)
        return "error";
    return text;
}

std::vector<json> MachineTest::commands()
{
    return hlvdsim::log_read(host_.root());
}

std::vector<json> MachineTest::fw_sent(int subsystem, int opcode)
{
    std::vector<json> out;
    for (const json &e : commands())
        if (e.value("kind", "") == "fw" && (subsystem < 0 || e.value("subsystem", -1) == subsystem) &&
            (opcode < 0 || e.value("opcode", -1) == opcode))
            out.push_back(e);
    return out;
}

void MachineTest::plan_status(int subsystem, int opcode, int status, int additional_status)
{
    hlvdsim::FaultSpec f;
    f.subsystem = subsystem;
    f.opcode = opcode;
    f.kind = "status";
    f.status = status;
    f.additional_status = additional_status;
    // always makes the fault apply to every later matching command instead of only one.
    f.always = true;
    std::string err;
    // fault_add returns a positive number when the fault was added; otherwise `err` carries its
    // message into the assertion.
    ASSERT_GT(hlvdsim::fault_add(host_.root(), f, &err), 0) << err;
}

void InitiatorTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(MachineTest::SetUp());
    node_tag_t tag = -1;
    ASSERT_NO_FATAL_FAILURE(only_adapter(&tag));
    node *adapter = get_node(tag);
    // The first iSCSIPhysicalHBA instance below the one adapter; if the adapter node is missing,
    // the function stays null and the next assertion fails.
    function_ = adapter ? get_first_instance(adapter, "iSCSIPhysicalHBA") : nullptr;
    ASSERT_NE(nullptr, function_);
    iscsi_ = function_->node_tag;
    logical_ = get_first_instance(function_, "LogicalHBA");
    if (!logical_) {
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
        // When the back end made no logical HBA, one is created with all parameters zeroed.
        logical_ = initialize_LogicalHBA(function_, nullptr, nullptr, params);
    }
    ASSERT_NE(nullptr, logical_);
    lhba_ = logical_->node_tag;
}

} // namespace maltest
