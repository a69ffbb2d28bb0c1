/*
 * Shared helpers for the backend tests drive the library through its public API and the simulated
 * machine. BackendTest brings the library up, takes it down again and checks that counted memory
 * balances. tag_at turns a slash-separated path into a node tag one level at a time, and value_at,
 * set_at and act_at build on it, capturing the last status after each call. The rest reads the
 * simulator's command log for firmware entries, edits the machine document under its state lock
 * and adds planned faults, so a test can stage the host before it acts.
 */
#include "backend_fixture.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "sim/command_log.h"
#include "sim/fault_plan.h"
#include "sim/machine.h"

namespace backendtest {

// A machine description with two adapters: the first has two NIC functions and an iSCSI one, the
// second two NIC functions.
const char kTwoAdapters[] = R"({
  "host": { "release": "VMware ESXi 6.7.0 build-8169922", "banner": "VMware ESXi 6.7.0" },
  "adapters": [
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3E2E0001",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.19", "boot": "10.2.370.2" },
      "manufacturer": "Tranquilforge", "model": "TF-AW3-2P", "supported_modes": 19, "hba_status": 0,
      "temperature": 61,
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710",
          "subvendor": "0x10DF", "subdevice": "0xE70E", "revision": "0x01", "port": 0,
          "mac": "00:00:C9:B3:00:20", "vfs": 2, "mtu": 9000 },
        { "bus": 4, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710",
          "subvendor": "0x10DF", "subdevice": "0xE70E", "revision": "0x01", "port": 1,
          "mac": "00:00:C9:B3:00:21" },
        { "segment": 1, "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712",
          "subvendor": "0x10DF", "subdevice": "0xE70E", "revision": "0x01", "port": 0,
          "mac": "00:00:C9:B3:00:22" }
      ] },
    { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLE2E0001",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "functions": [
        { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720",
          "subvendor": "0x10DF", "subdevice": "0xE81E", "revision": "0x10", "port": 0,
          "mac": "00:00:C9:C4:00:30" },
        { "bus": 5, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720",
          "subvendor": "0x10DF", "subdevice": "0xE81E", "revision": "0x10", "port": 1,
          "mac": "00:00:C9:C4:00:31" }
      ] }
  ]
})";

// A machine description with four adapters, one of each generation named in it.
const char kEveryGeneration[] = R"({
  "host": { "release": "VMware ESXi 6.7.0 build-8169922" },
  "adapters": [
    { "name": "aw2", "family": "converged", "generation": "AW2", "serial": "AW2G0001",
      "firmware": { "active": "4.2.433.604", "flash": "4.2.433.604", "boot": "4.2.433.1" },
      "functions": [
        { "bus": 3, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0700", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE602", "mac": "00:00:C9:A2:00:10" },
        { "bus": 3, "function": 1, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0700", "port": 1,
          "subvendor": "0x10DF", "subdevice": "0xE602", "mac": "00:00:C9:A2:00:11" }
      ] },
    { "name": "aw3", "family": "converged", "generation": "AW3", "serial": "AW3G0001",
      "firmware": { "active": "10.2.370.15", "flash": "10.2.370.15", "boot": "10.2.370.1" },
      "functions": [
        { "bus": 4, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0710", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE70E", "mac": "00:00:C9:B3:00:20" },
        { "bus": 4, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "0x0712", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE70E", "mac": "00:00:C9:B3:00:22" }
      ] },
    { "name": "trelmont", "family": "converged", "generation": "Trelmont", "serial": "TRLG0001",
      "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.1" },
      "base_t": 1,
      "functions": [
        { "bus": 5, "function": 0, "kind": "nic", "vendor": "0x19A2", "device_id": "0x0720", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE81E", "mac": "00:00:C9:C4:00:30" }
      ] },
    { "name": "varrow", "family": "converged", "generation": "Varrow", "serial": "VRWG0001",
      "firmware": { "active": "11.4.204.20", "flash": "11.4.204.21", "boot": "11.4.204.1" },
      "oem": { "orvane_serial": "5652010203040506", "oem_serial": "DELL-77", "personality_mgmt_word": 5 },
      "functions": [
        { "bus": 6, "function": 0, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 0,
          "subvendor": "0x10DF", "subdevice": "0xE222", "mac": "00:00:C9:D5:00:40" },
        { "bus": 6, "function": 1, "kind": "nic", "vendor": "0x10DF", "device_id": "0xE228", "port": 1,
          "subvendor": "0x10DF", "subdevice": "0xE222", "mac": "00:00:C9:D5:00:41" }
      ] }
  ]
})";

// The counter is read before init, so TearDown can compare it after the last exit.
void BackendTest::SetUp()
{
    start_ = vexo_counter;
    ASSERT_EQ(0, VEXO_init());
}

void BackendTest::TearDown()
{
    // Exit is called once per remaining client, so extra inits a test made are undone too, and
    // each exit must succeed.
    while (vexo_client_count > 0)
        EXPECT_EQ(0, VEXO_exit());
    EXPECT_EQ(start_, vexo_counter) << "counted memory left behind";
}

// Each non-null text is copied into its slot; null entries and slots past given stay filled with
// the marker, and texts past VEXO_MAX_PARAMS are dropped. The status is reset first, so the
// outcome holds only this action's status; any new tags are discarded.
Outcome act_at(const std::string &group, const char *name, const std::vector<const char *> &given)
{
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    std::memset(params, 0xFF, sizeof params); // not given
    for (size_t i = 0; i < given.size() && i < VEXO_MAX_PARAMS; ++i)
        if (given[i])
            std::snprintf(params[i], VEXO_VALUE_SIZE, "%s", given[i]);
    std::vector<node_tag_t> tags(VEXO_MAX_NEW_TAGS);
    vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
    Outcome o;
    o.result = VEXO_do_action(tag_at(group, VEXO_NODE_GROUP), tag_at(group + "/" + name, VEXO_NODE_ACTION), params,
                              tags.data());
    auto last = last_status();
    o.status = last.first;
    o.text = last.second;
    return o;
}

// The pointers stay valid because given outlives the call.
Outcome act_texts(const std::string &group, const char *name, const std::vector<std::string> &given)
{
    std::vector<const char *> texts;
    for (const std::string &g : given)
        texts.push_back(g.c_str());
    return act_at(group, name, texts);
}

Outcome set_outcome(const std::string &path, const std::string &value)
{
    Outcome o;
    o.result = set_at(path, value);
    auto last = last_status();
    o.status = last.first;
    o.text = last.second;
    return o;
}

// Every part but the last is looked up as a group under the tag found so far, starting from 0; the
// last uses type. "Arcwright0/SerialNumber" with a property type finds the group Arcwright0, then
// the property under it. Any failed step gives -1; an empty path gives 0.
node_tag_t tag_at(const std::string &path, int type)
{
    node_tag_t parent = 0;
    std::stringstream ss(path);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(ss, part, '/'))
        parts.push_back(part);
    for (size_t i = 0; i < parts.size(); ++i) {
        char name[VEXO_VALUE_SIZE];
        std::snprintf(name, sizeof name, "%s", parts[i].c_str());
        node_tag_t t = -1;
        if (VEXO_get_node_tag(parent, name, &t, i + 1 == parts.size() ? type : VEXO_NODE_GROUP) !=
            VEXO_STATUS_SUCCESS)
            return -1;
        parent = t;
    }
    return parent;
}

namespace {

// The group is the path before the last slash, or 0 when there is none; both tags must resolve.
bool split_property(const std::string &path, node_tag_t *group, node_tag_t *prop)
{
    size_t slash = path.rfind('/');
    *group = slash == std::string::npos ? 0 : tag_at(path.substr(0, slash), VEXO_NODE_GROUP);
    *prop = tag_at(path, VEXO_NODE_PROPERTY);
    return *group >= 0 && *prop >= 0;
}

} // namespace

// Failures come back as text ("missing", "error N"), so a test can compare any result with one
// string.
std::string value_at(const std::string &path)
{
    node_tag_t group = -1, prop = -1;
    if (!split_property(path, &group, &prop))
        return "missing";
    char value[VEXO_VALUE_SIZE] = "";
    VEXO_status_t r = VEXO_get_property_val(group, prop, value, sizeof value);
    return r == VEXO_STATUS_SUCCESS ? std::string(value) : "error " + std::to_string(r);
}

// Tries Arcwright0 to Arcwright15 in turn and returns "" when no serial matches.
std::string adapter_path(const std::string &serial)
{
    for (int a = 0; a < 16; ++a) {
        std::string path = "Arcwright" + std::to_string(a);
        if (value_at(path + "/SerialNumber") == serial)
            return path;
    }
    return "";
}

VEXO_status_t set_at(const std::string &path, const std::string &value)
{
    node_tag_t group = -1, prop = -1;
    if (!split_property(path, &group, &prop))
        return VEXO_STATUS_FAILURE;
    // The value is copied into a fixed buffer, cutting longer text, and the buffer's full size is
    // passed.
    char v[VEXO_VALUE_SIZE];
    std::snprintf(v, sizeof v, "%s", value.c_str());
    return VEXO_set_property_val(group, prop, v, sizeof v);
}

std::pair<VEXO_status_t, std::string> last_status()
{
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[VEXO_LAST_STATUS_SIZE] = "";
    VEXO_get_last_status(&code, text);
    return {code, text};
}

// Reuses the function's first LogicalHBA or creates one when there is none; when get_node yields
// no node, the result is null.
node *initiator_at(const std::string &function)
{
    node *fn = get_node(tag_at(function, VEXO_NODE_GROUP));
    node *lhba = fn ? get_first_instance(fn, "LogicalHBA") : nullptr;
    return fn && !lhba ? initialize_LogicalHBA(fn, nullptr, nullptr, nullptr) : lhba;
}

// The portal is created under the LHBA's Discovery group, then given its address and port; null
// when there is no Discovery group or creation fails.
node *add_send_target_portal(node *lhba, const char *ip, const char *port)
{
    node *d = internal_get_node(lhba, "Discovery", VEXO_NODE_GROUP);
    node *p = d ? initialize_SendTargetPortal(d, nullptr, nullptr, nullptr) : nullptr;
    if (p) {
        set_prop_val(p, "IPAddress", "%s", ip);
        set_prop_val(p, "PortNumber", "%s", port);
    }
    return p;
}

// Entries with no "kind" read as "" and are skipped.
std::vector<nlohmann::json> fw_entries(const std::string &sysroot)
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json &e : hlvdsim::log_read(sysroot))
        if (e.value("kind", "") == "fw")
            out.push_back(e);
    return out;
}

// A missing subsystem or opcode reads as -1, so it never matches a non-negative request.
std::vector<nlohmann::json> fw_sent(const std::string &sysroot, int subsystem, int opcode)
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json &e : fw_entries(sysroot))
        if (e.value("subsystem", -1) == subsystem && e.value("opcode", -1) == opcode)
            out.push_back(e);
    return out;
}

// Keeps log order, with -1 for any missing field.
std::vector<std::pair<int, int>> fw_commands(const std::string &sysroot)
{
    std::vector<std::pair<int, int>> out;
    for (const nlohmann::json &e : fw_entries(sysroot))
        out.emplace_back(e.value("subsystem", -1), e.value("opcode", -1));
    return out;
}

void clear_log(const std::string &sysroot)
{
    hlvdsim::log_clear(sysroot);
}

namespace {

// The lock is held across load, change and save, so they happen as one step against other holders.
// A failed ASSERT returns from this function only, skipping f and the save.
template <typename F> void edit_machine(const std::string &sysroot, F f)
{
    hlvdsim::StateLock lock(sysroot);
    hlvdsim::Machine m;
    std::string err;
    ASSERT_TRUE(hlvdsim::load_machine(sysroot, m, &err)) << err;
    f(m.doc);
    ASSERT_TRUE(hlvdsim::save_machine(sysroot, m, &err)) << err;
}

} // namespace

void set_function_driver(const std::string &sysroot, int adapter, int function, const std::string &driver)
{
    // nlohmann's operator[] on a non-const array grows it with nulls when the index is past the
    // end.
    edit_machine(sysroot, [&](nlohmann::json &doc) { doc["adapters"][adapter]["functions"][function]["driver"] = driver; });
}

void set_adapter_field(const std::string &sysroot, int adapter, const std::string &key, const nlohmann::json &value)
{
    edit_machine(sysroot, [&](nlohmann::json &doc) { doc["adapters"][adapter][key] = value; });
}

void plan_status(const std::string &sysroot, int subsystem, int opcode, int status, int additional, bool always,
                 int from)
{
    hlvdsim::FaultSpec f;
    f.subsystem = subsystem;
    f.opcode = opcode;
    f.kind = "status";
    f.status = status;
    f.additional_status = additional;
    f.always = always;
    f.from = from;
    std::string err;
    // fault_add must return a positive value for the plan to count as added.
    ASSERT_GT(hlvdsim::fault_add(sysroot, f, &err), 0) << err;
}

// A "short" fault of the given length on one fixed command, limited to one adapter and driver.
void plan_short_attributes(const std::string &sysroot, const char *adapter, const char *driver, long length,
                           bool always)
{
    hlvdsim::FaultSpec f;
    f.adapter = adapter;
    f.driver = driver;
    f.subsystem = 1;
    f.opcode = 32;
    f.kind = "short";
    f.length = length;
    f.always = always;
    std::string err;
    ASSERT_GT(hlvdsim::fault_add(sysroot, f, &err), 0) << err;
}

// Two plans: a status fault with an answer on command 6/27, then a one-time status fault on 6/28.
void plan_kept_login(const std::string &sysroot)
{
    hlvdsim::FaultSpec kept;
    kept.subsystem = 6;
    kept.opcode = 27;
    kept.kind = "status";
    kept.status = 1;
    kept.answer = true;
    std::string err;
    ASSERT_GT(hlvdsim::fault_add(sysroot, kept, &err), 0) << err;
    plan_status(sysroot, 6, 28, 1, 0, false);
}

void plan_adapter_gone(const std::string &sysroot, const char *adapter)
{
    hlvdsim::FaultSpec gone;
    gone.adapter = adapter;
    gone.kind = "transport";
    gone.how = "driver";
    std::string err;
    ASSERT_GT(hlvdsim::fault_add(sysroot, gone, &err), 0) << err;
}

// Two hex digits make one byte; an odd last digit is ignored, so "0a1" gives {0x0a}.
std::vector<uint8_t> hex_bytes(const std::string &hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Reads four bytes starting at byte at, low byte first; bytes past the string add 0. "01020304" at
// 0 gives 0x04030201.
uint32_t hex_word(const std::string &hex, size_t at)
{
    uint32_t w = 0;
    for (size_t i = 0; i < 4 && 2 * (at + i) + 1 < hex.size(); ++i)
        w |= static_cast<uint32_t>(std::stoul(hex.substr(2 * (at + i), 2), nullptr, 16)) << (8 * i);
    return w;
}

// Returns a fixed sentinel when fewer than four bytes remain. The top byte is widened before its
// shift of 24, since a byte of 0x80 or more shifted as int would not fit.
uint32_t le32_of(const std::vector<uint8_t> &bytes, size_t at)
{
    if (at + 4 > bytes.size())
        return 0xDEADBEEF;
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

} // namespace backendtest
