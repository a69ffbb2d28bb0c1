// A simulated iSCSI function with sessions on three targets, for the boot
// target and boot setting tests: the tree's Target and Session nodes are
// built with the object model's builders over the sim's "sessions".
#ifndef HLVD_TESTS_BOOT_FIXTURE_H
#define HLVD_TESTS_BOOT_FIXTURE_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend_fixture.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_api.h"
#include "sim/iscsi/iscsi_region_model.h"
#include "sim/machine.h"
#include "support/sim_host.h"

namespace boottest
{

// Region 3 and region 2 as the adapter holds them at first: one foreign
// entry (type 0x20) in region 3; an MPIO entry (off) and a foreign entry
// in region 2.
const char kRegion3[] = "00000000080000000000000000000000" "200500aabbccddee";
const char kRegion2[] = "5a5a5a5a080000000100000000000000" "1202000700" "210000";

// Builds the machine description as JSON text: one converged adapter with serial BOOT0001, whose
// iSCSI function at bus 5 function 2 has four sessions (handles 1 to 4) on targets a, b, b and c,
// and a second iSCSI function on port 1 with no initiator data.
inline std::string machine(const std::string &generation, const std::string &device_id)
{
    std::string s = R"({ "adapters": [
  { "name": "a", "family": "converged", "generation": "GEN", "serial": "BOOT0001",
    "firmware": { "active": "11.1.183.23", "flash": "11.1.183.23", "boot": "11.1.183.23" },
    "iscsi_regions": { "/iscsidata/Port0/Instance0/Region3": ")" +
                    std::string(kRegion3) + R"(",
                       "/iscsidata/Port0/Instance0/Region2": ")" +
                    std::string(kRegion2) + R"(" },
    "iscsi_bios": { "auto_discovery_flags": 0, "bios_int13_enabled": 1, "ibft_pci_address": [5, 0, 2],
                    "bios_ver": 1234 },
    "functions": [
      { "bus": 5, "function": 2, "kind": "iscsi", "vendor": "0x19A2", "device_id": "DEV", "port": 0,
        "mac": "00:00:C9:B5:00:02",
        "initiator": { "sessions": [
          { "handle": 1, "target": "iqn.2001-04.com.example:a", "isid": "00023d000001", "flags": 0,
            "connection": { "handle": 101, "cid": 1, "status": 1, "dest_ip": "10.0.0.1", "dest_port": 3260 } },
          { "handle": 2, "target": "iqn.2001-04.com.example:b", "isid": "00023d000002", "flags": 0,
            "connection": { "handle": 102, "cid": 2, "status": 1, "dest_ip": "10.0.0.2", "dest_port": 3260 } },
          { "handle": 3, "target": "iqn.2001-04.com.example:b", "isid": "00023d000003", "flags": 0,
            "connection": { "handle": 103, "cid": 3, "status": 1, "dest_ip": "10.0.0.2", "dest_port": 3260 } },
          { "handle": 4, "target": "iqn.2001-04.com.example:c", "isid": "00023d000004", "flags": 0,
            "connection": { "handle": 104, "cid": 4, "status": 1, "dest_ip": "10.0.0.3", "dest_port": 3260 } }
        ] } },
      { "bus": 5, "function": 3, "kind": "iscsi", "vendor": "0x19A2", "device_id": "DEV", "port": 1,
        "mac": "00:00:C9:B5:00:03" } ] } ] })";
    // The placeholders GEN and DEV are replaced by the arguments in this order; each find starts
    // again from the front, so every occurrence is replaced, not only the first.
    const std::pair<std::string, std::string> subst[] = {{"GEN", generation}, {"DEV", device_id}};
    for (const auto &r : subst)
        for (size_t at; (at = s.find(r.first)) != std::string::npos;)
            s.replace(at, r.first.size(), r.second);
    return s;
}

// Tests derive from this and call start() themselves, so one test can choose the generation and
// device id; TearDown does nothing unless start() got through VEXO_init.
class BootHost : public ::testing::Test
{
protected:
    // Makes the host and starts the back end; once per test.
    void start(const std::string &generation = "Trelmont", const std::string &device_id = "0x0722")
    {
        host_.reset(new hlvdtest::SimHost(machine(generation, device_id)));
        // Taken before VEXO_init so TearDown can check that VEXO_exit gives back every counted
        // allocation made from here on.
        start_count_ = vexo_counter;
        ASSERT_EQ(0, VEXO_init());
        // Set only after a successful init; an ASSERT failure above returns early, and TearDown
        // then skips the exit and the memory check.
        started_ = true;
        // For example "Arcwright0/iSCSIPhysicalHBA0" when the only adapter is the first group;
        // this is the function at bus 5 function 2, which carries the sessions.
        fn_ = backendtest::adapter_path("BOOT0001") + "/iSCSIPhysicalHBA0";
        phba_ = get_node(backendtest::tag_at(fn_, VEXO_NODE_GROUP));
        ASSERT_NE(nullptr, phba_);
        lhba_ = get_first_instance(phba_, "LogicalHBA");
        // The start may not have built a LogicalHBA, so one is built here with zeroed parameters,
        // giving every tree the same starting point.
        if (!lhba_) {
            char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE] = {};
            lhba_ = initialize_LogicalHBA(phba_, nullptr, nullptr, params);
        }
        ASSERT_NE(nullptr, lhba_);
    }
    void TearDown() override
    {
        // Nothing was started, so there is nothing to exit or count.
        if (!started_)
            return;
        // Handle records go before their nodes.
        for (node *t = get_first_instance(lhba_, "Target"); t; t = next(t))
            for (node *s = get_first_instance(t, "Session"); s; s = next(s)) {
                // Walks the session's children as a ring: the sibling chain ends back at the
                // session itself, so the loop stops there; only groups with a handle record are
                // freed.
                for (node *g = s->u.grp->next_child; g != s; g = g->next_sibling)
                    if (g->node_type == VEXO_NODE_GROUP && g->u.grp->handle) {
                        vexo_dfree(g->u.grp->handle);
                        g->u.grp->handle = nullptr;
                    }
                // The handle is cleared after vexo_dfree so no later step frees it again.
                vexo_dfree(s->u.grp->handle);
                s->u.grp->handle = nullptr;
            }
        // Runs only after the handle records are freed, so that the exit does not find them still
        // hanging from their nodes.
        EXPECT_EQ(0, VEXO_exit());
        EXPECT_EQ(start_count_, vexo_counter) << "counted memory left behind";
    }
    static node *next(node *n)
    {
        // The next instance counts only when it is an instance and its number is not -1; anything
        // else returns null, which ends the loops in TearDown.
        node *x = n->u.grp->multi_instance->next_instance;
        return x && vexo_is_instance(x) && x->u.grp->multi_instance->instance != -1 ? x : nullptr;
    }
    node *target(const char *name)
    {
        std::string full = std::string("iqn.2001-04.com.example:") + name;
        node *t = find_target(lhba_, full.c_str());
        // A target already in the tree is reused, so repeated calls with the same name give the
        // same node.
        return t ? t : setup_target(lhba_, full.c_str(), nullptr, nullptr, nullptr, 0);
    }
    // A Session node for sim session `handle` below target `name`.
    node *session(const char *name, int handle)
    {
        // The port comes from the LogicalHBA; the session is tied to the sim's session `handle`.
        node *s = setup_session(target(name), get_port_number(lhba_), handle, 0, nullptr, nullptr, nullptr, nullptr,
                                "1");
        if (s) {
            // The connection handle is 100 plus the session handle, matching the description:
            // session 3 gets connection 103.
            setup_connection(s, 100 + handle, nullptr, nullptr, nullptr, nullptr);
            // The session's ISIDQualifier and the rest of its properties.
            EXPECT_EQ(0, get_session_attribs(get_port_number(lhba_), get_domain_id(lhba_),
                                             get_phba_port_number(lhba_), s));
        }
        // Null when setup_session fails, in which case no connection is set up and no attributes
        // are read.
        return s;
    }
    static node *prop(node *group, const char *name)
    {
        return internal_get_node(group, name, VEXO_NODE_PROPERTY);
    }
    // A property through the management API: its value or "error N".
    static std::string get(node *group, const char *name)
    {
        char v[VEXO_VALUE_SIZE] = "";
        node *p = prop(group, name);
        if (!p)
            return "missing";
        // Reads through VEXO_get_property_val, the same path a client takes, rather than reading
        // the node directly; "missing" stands for no such property and "error N" for a failed
        // read.
        VEXO_status_t st = VEXO_get_property_val(group->node_tag, p->node_tag, v, sizeof v);
        return st == VEXO_STATUS_SUCCESS ? std::string(v) : "error " + std::to_string(st);
    }
    static VEXO_status_t set(node *group, const char *name, const char *value)
    {
        char v[VEXO_VALUE_SIZE];
        // Copied into a VEXO_VALUE_SIZE buffer, so a longer value is cut short; the full buffer
        // size is passed to the API.
        std::snprintf(v, sizeof v, "%s", value);
        node *p = prop(group, name);
        return p ? VEXO_set_property_val(group->node_tag, p->node_tag, v, sizeof v) : VEXO_STATUS_FAILURE;
    }
    static VEXO_status_t act(node *group, const char *name, std::vector<const char *> given)
    {
        char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        // Zeroed so that every parameter past `given` is an empty string.
        std::memset(params, 0, sizeof params);
        for (size_t i = 0; i < given.size(); ++i)
            std::snprintf(params[i], VEXO_VALUE_SIZE, "%s", given[i]);
        node *a = internal_get_node(group, name, VEXO_NODE_ACTION);
        // Room for the tags of any nodes the action creates; the test does not read them.
        std::vector<node_tag_t> tags(VEXO_MAX_NEW_TAGS);
        return a ? VEXO_do_action(group->node_tag, a->node_tag, params, tags.data()) : VEXO_STATUS_FAILURE;
    }
    hlvdsim::Machine load() const
    {
        hlvdsim::Machine m;
        std::string err;
        // A load failure is reported but does not stop the test; the machine is then returned as
        // it stands.
        EXPECT_TRUE(hlvdsim::load_machine(host_->root(), m, &err)) << err;
        return m;
    }
    // The firmware's flags of sim session `handle`.
    long flags(int handle) const
    {
        hlvdsim::Machine m = load();
        // Looks only at the first function of the first adapter, the one with the sessions; the
        // flags are those the sim holds now, so they show what the back end wrote.
        for (const auto &s : m.doc["adapters"][0]["functions"][0]["initiator"]["sessions"])
            if (s.value("handle", -1) == handle)
                return s.value("flags", 0L);
        // -1 when no session has this handle; a session without flags reads 0.
        return -1;
    }
    std::vector<uint8_t> region(int number) const
    {
        hlvdsim::Machine m = load();
        std::vector<uint8_t> out;
        // Region contents of port 0, instance 0, for example "/iscsidata/Port0/Instance0/Region3"
        // when number is 3.
        hlvdsim::iscsi_region_contents(m, host_->root(),
                                       0, "/iscsidata/Port0/Instance0/Region" + std::to_string(number), out);
        return out;
    }
    int sent(int subsystem, int opcode) const
    {
        int n = 0;
        for (const auto &c : backendtest::fw_commands(host_->root()))
            n += c.first == subsystem && c.second == opcode;
        return n;
    }

    std::unique_ptr<hlvdtest::SimHost> host_;
    std::string fn_;
    node *phba_ = nullptr, *lhba_ = nullptr;
    int start_count_ = 0;
    bool started_ = false;
};

// The boot target entries (type 3) of a region 3 image as
// {isid_qualifier, priority, target_num}, and the other entry types.
struct Entries {
    std::vector<std::vector<int>> boot;
    std::vector<int> others;
};
// Reads a region image: a 16-byte header whose bytes 4 and 5 give the length of the entries that
// follow, then entries of a type byte, a 2-byte little-endian length and that many bytes.
inline Entries entries(const std::vector<uint8_t> &r)
{
    Entries e;
    // An image too short for the header has no entries.
    if (r.size() < 16)
        return e;
    // For example, with 0x08 and 0x00 in bytes 4 and 5 the entries end at byte 24.
    size_t end = 16 + (r[4] | r[5] << 8);
    // An entry is read only if its 3-byte head fits both the declared length and the image.
    for (size_t at = 16; at + 3 <= end && at + 3 <= r.size();) {
        size_t len = r[at + 1] | r[at + 2] << 8;
        // A boot target entry is kept only when its bytes up to offset 18 are in the image;
        // entries of type 0xFF are not recorded at all.
        if (r[at] == 3 && at + 19 <= r.size())
            e.boot.push_back({r[at + 17] | r[at + 18] << 8, r[at + 5], r[at + 4]});
        else if (r[at] != 0xFF)
            e.others.push_back(r[at]);
        // Skips the head and the body: an entry of length 5 at byte 16 leads to the next at 24; a
        // length of 0 still moves 3 bytes.
        at += len + 3;
    }
    return e;
}

} // namespace boottest

#endif
