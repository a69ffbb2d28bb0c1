/*
 * Gives the backend's handlers their tree lookups and their cleanup. Most lookups climb from a
 * node through find_up to the nearest matching group, bounded in depth and stopping below ROOT.
 * From that group they read the port number, adapter instance, domain or physical port, giving -1
 * or 0 when nothing matches. get_aw_type classifies an adapter by its first function's PCI
 * DeviceID, using the inclusive ranges in kFamilies, and caches the answer in the adapter group
 * against hm_tree_generation. The delete helpers free a group's handle record only where the group
 * owns it, and purge_nodes_within removes connections and iSCSI handle records before their
 * parents.
 */
#include "mgmt/aw/vexo-backend/node_helpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/adapter/function_enum.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/network/dcbx_features.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/aw/vexo-backend/transport/vexo_mailbox.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"

// Subsystem device IDs matched by the subsystem check in this file; the search stops at the
// trailing 0 entry.
const uint16_t DellSupportedPciSubSysDevIdTable[DELL_SUBSYS_ID_COUNT] = {
    0xE820, 0xE824, 0x1F7E, 0xE822, 0x1F81, 0xE823, 0xE821, 0xE825, 0xE826, 0xE82B, 0xE827, 0xE82C, 0xE828,
    0xE82D, 0xE829, 0xE82E, 0xE831, 0xE835, 0xE832, 0xE836, 0xE833, 0xE837, 0xE834, 0xE838, 0xE839, 0,
};

namespace
{

// Bounds every walk up the tree, whatever its shape.
const int kMaxDepth = 4096;

// The first group at or above `n`, below ROOT, for which `match` holds.
template <typename Match> node *find_up(node *n, Match match)
{
    // Each step moves to the parent, and the walk ends at null, at ROOT (which is never returned)
    // or after 4096 steps, so a parent cycle cannot loop forever; only group nodes are offered to
    // `match`.
    for (int depth = 0; n && depth < kMaxDepth && !node_named(n, "ROOT"); ++depth, n = n->parent) {
        if (vexo_is_group(n) && match(n))
            return n;
    }
    return nullptr;
}

// A PCI property of the adapter's first function as read through its
// handler; false when anything on the way is missing.
bool function_pci_property(node *adapter, const char *name, char value[VEXO_VALUE_SIZE])
{
    node *f = target_function(adapter);
    node *pci = f ? internal_get_node(f, "PCI", VEXO_NODE_GROUP) : nullptr;
    if (!pci)
        return false;
    // Emptied first, so a failed read leaves no stale text in the caller's buffer.
    value[0] = '\0';
    return internal_get_property(pci, name, value) == VEXO_STATUS_SUCCESS;
}

// A hexadecimal text that is read whole and is not negative.
bool parse_hex(const char *text, long *out)
{
    if (!text || !text[0])
        return false;
    char *end = nullptr;
    // strtol in base 16 also accepts leading spaces, a sign and a "0x" prefix; the whole text must
    // be consumed and the value must not be negative, e.g. "0722" gives 0x722 while "72g" and "-1"
    // fail.
    long v = std::strtol(text, &end, 16);
    if (end == text || *end != '\0' || v < 0)
        return false;
    *out = v;
    return true;
}

// An inclusive range of PCI DeviceIDs and the adapter family it maps to.
struct FamilyRange {
    long low, high;
    int family;
};

// Searched in order, and the first match wins; an ID in no range gives AW_TYPE_UNKNOWN, while e.g.
// 0x0722 falls in {0x0722, 0x0723} and gives AW_TYPE_TRELMONT.
const FamilyRange kFamilies[] = {
    {0x0210, 0x0217, AW_TYPE_AW2},      {0x0700, 0x0703, AW_TYPE_AW2},      {0x0220, 0x0227, AW_TYPE_AW3},
    {0x0710, 0x0710, AW_TYPE_AW3},      {0x0712, 0x0712, AW_TYPE_AW3},      {0x0714, 0x0714, AW_TYPE_AW3},
    {0xE220, 0xE220, AW_TYPE_VARROW},   {0xE228, 0xE228, AW_TYPE_VARROW},   {0x0720, 0x0720, AW_TYPE_TRELMONT},
    {0x0722, 0x0723, AW_TYPE_TRELMONT}, {0x0728, 0x0728, AW_TYPE_TRELMONT},
};

// Deletes one instance and, when it is gone, releases its node handle. A
// port group holds its function's handle, which only the function frees.
VEXO_status_t delete_instance(node *n)
{
    // A port group's DCBX entry indexes are released before the node is deleted.
    if (node_named(n, "PortDiscoveryAndConfiguration"))
        dcbx_release_port_entry_indexes(n);
    // The handle is read before delete_node, since the group cannot be reached afterwards; port
    // groups are excluded because their handle belongs to the function.
    void *handle = vexo_is_group(n) && !node_named(n, "PortDiscoveryAndConfiguration") ? n->u.grp->handle : nullptr;
    VEXO_status_t st = delete_node(n);
    // A node that stays keeps its handle.
    if (st == VEXO_STATUS_SUCCESS && handle)
        vexo_dfree(handle);
    return st;
}

} // namespace

bool iscsi_by_callback(int aw_port_number)
{
    // Port numbers are 1-based, so port 1 reads entry 0; an invalid number gives false without any
    // indexing.
    return vexo_valid_port_number(aw_port_number) &&
           (vexo_glob.iscsi.driver_type[aw_port_number - 1] & VEXO_DRV_CALLBACK);
}

bool nic_by_callback(int aw_port_number)
{
    return vexo_valid_port_number(aw_port_number) &&
           (vexo_glob.nic.driver_type[aw_port_number - 1] & VEXO_DRV_CALLBACK);
}

int get_port_number(node *n)
{
    // The nearest group whose handle carries a nonzero port number; -1 when none is found below
    // ROOT.
    node *g = find_up(n, [](node *x) {
        node_handle *h = group_handle(x);
        return h && h->aw_port_number != 0;
    });
    return g ? group_handle(g)->aw_port_number : -1;
}

int get_aw_instance(node *n)
{
    node *g = find_up(n, [](node *x) { return node_named(x, "Arcwright"); });
    return g ? instance_number(g) : 0;
}

unsigned int get_domain_id(node *n)
{
    node *g = find_up(n, [](node *x) { return node_named(x, "LogicalHBA"); });
    return g ? static_cast<unsigned int>(instance_number(g)) : 0;
}

unsigned int get_phba_port_number(node *n)
{
    node *g = find_up(n, [](node *x) {
        return node_named(x, "iSCSIPhysicalHBA") || node_named(x, "PortDiscoveryAndConfiguration") ||
               node_named(x, "NICPhysicalHBA");
    });
    if (!g)
        return 0;
    char value[VEXO_VALUE_SIZE] = "";
    if (internal_get_property(g, "PortNumber", value) != VEXO_STATUS_SUCCESS)
        return 0;
    // PortNumber is parsed as decimal; a missing group, a failed read or non-numeric text all give
    // 0.
    return static_cast<unsigned int>(std::strtoul(value, nullptr, 10));
}

node *adapter_group_of(node *n)
{
    char name[VEXO_MAX_NAME_SIZE];
    // For example, a node inside instance 2 looks up "Arcwright2" directly under the root; a node
    // with no adapter group gives instance 0.
    std::snprintf(name, sizeof name, "Arcwright%d", get_aw_instance(n));
    return internal_get_node(get_node(0), name, VEXO_NODE_GROUP);
}

int get_aw_type(node *adapter)
{
    // Handlers ask on every property read; the answer holds until the tree
    // or a cached value changes. A failure is not kept: it sets the status
    // each time.
    group *g = vexo_is_group(adapter) ? adapter->u.grp : nullptr;
    // Cache hit: the stored family is reused while derived_generation equals the current tree
    // generation.
    if (g && g->derived_generation == hm_tree_generation)
        return g->derived_value;
    // Taken before the reads, so if the tree changes during them the stored generation is already
    // stale and the next call reads again.
    const uint32_t generation = hm_tree_generation;
    char value[VEXO_VALUE_SIZE];
    long id = 0;
    // An unreadable, missing or non-hex DeviceID sets the status on every call and is never
    // cached.
    if (!adapter || !function_pci_property(adapter, "DeviceID", value) || !parse_hex(value, &id)) {
        vexo_set_fixed_status(VEXO_STATUS_FAILED_GET_AWTYPE);
        return AW_TYPE_UNREADABLE;
    }
    int family = AW_TYPE_UNKNOWN;
    for (const FamilyRange &r : kFamilies)
        if (id >= r.low && id <= r.high) {
            family = r.family;
            break;
        }
    if (g) {
        g->derived_generation = generation;
        g->derived_value = family;
    }
    return family;
}

VEXO_status_t get_initiator_name(node *n, char *name, unsigned int domain)
{
    if (!n || !name)
        return VEXO_STATUS_FAILURE;
    node *function = n->parent;
    char lhba[35]; // "LogicalHBA" and any 32-bit number fit
    // For example, domain 3 looks for "LogicalHBA3" under n's parent, then for its
    // InitiatoriSCSIName group and the property of the same name inside it.
    std::snprintf(lhba, sizeof lhba, "LogicalHBA%u", domain);
    node *l = function ? internal_get_node(function, lhba, VEXO_NODE_GROUP) : nullptr;
    node *g = l ? internal_get_node(l, "InitiatoriSCSIName", VEXO_NODE_GROUP) : nullptr;
    if (!g)
        return VEXO_STATUS_FAILURE;
    if (internal_get_property(g, "InitiatoriSCSIName", name) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    return VEXO_STATUS_SUCCESS;
}

node *get_selected_group_node(node *context, const char *group_name, const char *instance)
{
    if (!context || !group_name || !instance)
        return nullptr;
    char joined[VEXO_VALUE_SIZE];
    // For example, "Target" and "3" give "Target3"; a joined name that would be truncated returns
    // null rather than looking up a shortened name.
    int n = std::snprintf(joined, sizeof joined, "%s%s", group_name, instance);
    if (n < 0 || static_cast<size_t>(n) >= sizeof joined)
        return nullptr;
    return internal_get_node(context, joined, VEXO_NODE_GROUP);
}

int get_lhba_count(node *phba, char *bus, char *device, char *function, char *port)
{
    if (!phba || !bus || !device || !function || !port)
        return 1;
    MGMT_CONTROLLER_ATTRIBUTES attrs;
    std::memset(&attrs, 0, sizeof attrs);
    // Controller attributes are fetched for the phba's port; null arguments or a failed fetch give
    // 1.
    if (ioctl_fetch_controller_attribs(get_port_number(phba), &attrs, 0, 0, 1) != VEXO_STATUS_SUCCESS)
        return 1;
    // Each output is written as decimal text and must hold VEXO_VALUE_SIZE bytes; the return value
    // is the controller's maximum number of supported domains.
    std::snprintf(bus, VEXO_VALUE_SIZE, "%d", attrs.pci_bus_number);
    std::snprintf(device, VEXO_VALUE_SIZE, "%d", attrs.pci_device_number);
    std::snprintf(function, VEXO_VALUE_SIZE, "%d", attrs.pci_function_number);
    std::snprintf(port, VEXO_VALUE_SIZE, "%d", attrs.hba_attribs.phy_port);
    return attrs.hba_attribs.max_domains_supported;
}

// The groups inside an iSCSI function that own a handle record: its
// interface, and the sessions and LUNs of its initiator's targets.
static void release_initiator_handles(node *iscsi)
{
    node *network = internal_get_node(iscsi, "Network", VEXO_NODE_GROUP);
    node *tcpip = network ? internal_get_node(network, "TCPIPConfiguration", VEXO_NODE_GROUP) : nullptr;
    // The handle is nulled after freeing, so a later delete does not free it again.
    if (vexo_is_group(tcpip) && tcpip->u.grp->handle) {
        vexo_dfree(tcpip->u.grp->handle);
        tcpip->u.grp->handle = nullptr;
    }
    node *lhba = get_first_instance(iscsi, "LogicalHBA");
    // Only the targets of the first LogicalHBA are visited; the next target is read before the
    // purges, and the targets themselves are kept.
    for (node *t = get_first_instance(lhba, "Target"); t;) {
        node *next = t->u.grp->multi_instance->next_instance;
        purge_nodes_within(t, "Session");
        purge_nodes_within(t, "LUN");
        t = next && vexo_is_instance(next) ? next : nullptr;
    }
}

bool read_value(node *owner, const char *name, char *value)
{
    // Empty on failure; on success the last byte is forced to a terminator, so the text always
    // ends within VEXO_VALUE_SIZE.
    value[0] = '\0';
    if (!owner || internal_get_property(owner, name, value) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s cannot be read.\n", __func__, name);
        return false;
    }
    value[VEXO_VALUE_SIZE - 1] = '\0';
    return true;
}

VEXO_status_t purge_nodes_within(node *parent, const char *name)
{
    node *cur = get_first_instance(parent, name);
    while (cur) {
        // The next instance is taken before deleting, since the current node is gone afterwards.
        node *next = cur->u.grp->multi_instance->next_instance;
        if (!next || !vexo_is_instance(next))
            next = nullptr; // the definition entry ends the ring
        // A session's first Connection instance is deleted before the session itself.
        if (node_named(cur, "Session")) {
            node *conn = get_first_instance(cur, "Connection");
            if (conn)
                delete_instance(conn);
        }
        if (node_named(cur, "iSCSIPhysicalHBA"))
            release_initiator_handles(cur);
        VEXO_status_t st = delete_instance(cur);
        // Stops at the first failed deletion and returns its status, leaving the later instances
        // in place.
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        cur = next;
    }
    return VEXO_STATUS_SUCCESS;
}

// `caller` names the calling function in the log messages.
bool function_number_text(node *function, char *text, const char *caller)
{
    node *pci = internal_get_node(function, "PCI", VEXO_NODE_GROUP);
    if (!pci) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get pci node\n", caller);
        return false;
    }
    text[0] = '\0';
    if (internal_get_property(pci, "FunctionNumber", text) != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get function number\n", caller);
        return false;
    }
    return true;
}

VEXO_status_t delete_with_handle(node *group)
{
    // Unlike delete_instance, this frees and nulls the handle before delete_node, whatever
    // delete_node then returns.
    if (vexo_is_group(group) && group->u.grp->handle) {
        vexo_dfree(group->u.grp->handle);
        group->u.grp->handle = nullptr;
    }
    return delete_node(group);
}

VEXO_status_t backend_make_persistent(node *grp, node *context, node *action,
                                      char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!vexo_is_group(grp))
        return VEXO_STATUS_FAILURE;
    persistency &p = grp->u.grp->persistency_info;
    // A priority is assigned only once, from a global counter that then advances, so
    // re-registering keeps the group's first place in the order; action and context are replaced
    // on each call.
    if (p.priority == 0)
        p.priority = persistency_priority++;
    p.action = action;
    p.context = context;
    // A null params keeps the parameters already stored.
    if (params)
        std::memcpy(p.params, params, sizeof p.params);
    return VEXO_STATUS_SUCCESS;
}

extern "C" VEXO_status_t VEXO_set_config_signature(int aw_port_number, int chip)
{
    IOCTL_COMMON_SET_CONFIG_SIGNATURE_PARAMS sig;
    std::memset(&sig, 0, sizeof sig);
    // A zeroed request with only the change source set is sent through the ioctl for the given
    // chip.
    sig.request.config_change_source = 3;
    return ioctl_set_config_sign(aw_port_number, &sig, 0, 0, chip);
}

extern "C" VEXO_status_t VEXO_DetermineIfDellSystem(node *adapter)
{
    // An unreadable adapter family fails before the subsystem ID is read.
    if (!adapter || get_aw_type(adapter) == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    char value[VEXO_VALUE_SIZE];
    if (!function_pci_property(adapter, "SubsysDeviceID", value))
        return VEXO_STATUS_FAILURE;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:subsys_dev_id = %s\n", __func__, value);
    long id = 0;
    if (!parse_hex(value, &id))
        return VEXO_STATUS_FAILURE;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:pci_ssd_id = 0x%lx\n", __func__, id);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:NumIds = %d and sizeof(DellSupportedPciSubSysDevIdTable) = %d\n",
           __func__, DELL_SUBSYS_ID_COUNT, static_cast<int>(sizeof DellSupportedPciSubSysDevIdTable));
    // Searched in order up to DELL_SUBSYS_ID_COUNT entries or the first 0 entry; a parsed ID equal
    // to any entry before that point means success.
    for (int i = 0; i < DELL_SUBSYS_ID_COUNT && DellSupportedPciSubSysDevIdTable[i] != 0; ++i) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:DellSupportedPciSubSysDevIdTable[%d] = %d\n", __func__, i,
               DellSupportedPciSubSysDevIdTable[i]);
        if (DellSupportedPciSubSysDevIdTable[i] == id)
            return VEXO_STATUS_SUCCESS;
    }
    return VEXO_STATUS_FAILURE;
}

bool route_of_port(node *port, PortRoute *r)
{
    node *adapter = port ? port->parent : nullptr;
    if (!port || !adapter)
        return false;
    r->port = port;
    r->adapter = adapter;
    r->aw_port_number = get_port_number(port);
    r->domain = get_domain_id(port);
    r->phba_port = get_phba_port_number(port);
    // The driver bitmap is looked up by adapter instance and physical port number.
    r->driver = get_port_bitmap(get_aw_instance(port), static_cast<int>(r->phba_port));
    return true;
}

bool route_of_property(node *property, PortRoute *r)
{
    // Only a property node with property data is routed; its parent is taken as the port.
    if (!property || property->node_type != VEXO_NODE_PROPERTY || !property->u.prop)
        return false;
    return route_of_port(property->parent, r);
}

node *next_group_instance(node *cur)
{
    if (!vexo_is_group(cur) || !cur->u.grp->multi_instance)
        return nullptr;
    node *next = cur->u.grp->multi_instance->next_instance;
    // The ring ends at a node that is not an instance or has instance -1; both give null.
    if (!next || !vexo_is_instance(next) || next->u.grp->multi_instance->instance == -1)
        return nullptr;
    return next;
}

bool read_property_text(node *owner, const char *name, char *value)
{
    // The same as read_value, but without the log message.
    value[0] = '\0';
    if (!owner || internal_get_property(owner, name, value) != VEXO_STATUS_SUCCESS)
        return false;
    value[VEXO_VALUE_SIZE - 1] = '\0';
    return true;
}
