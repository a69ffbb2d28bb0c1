/*
 * Readers for the network side of an iSCSI function and for link states. Each reader walks from
 * the function's tag to a named group with find_path or child_group. It then fills the caller's
 * record through read_group, which runs the typed readers of mal_readers.h. The ARP and route
 * tables share read_table, which first gathers the tags of the numbered entry groups. It then
 * reads each entry's properties through a per-table lambda. The two logical-link readers share
 * logical_link, which differs only in the group it starts from.
 */
#include "mal/mal_network_readers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::child_group;
using mal_ops::find_path;
using mal_ops::member_tags;
using mal_ops::read_group;
using mal_ops::read_text;

namespace
{

// Longest "IPv6State" text taken.
const size_t kIpv6StateChars = 34;
// Entries of the ARP and route tables read at most.
const int kTableEntries = 64;
// The tags array below and the caller's entries array both hold kTableEntries. This assert keeps
// the 64-entry caller arrays and the read limit in step.
static_assert(MAL_ARP_TABLE_ENTRIES == kTableEntries && MAL_ROUTE_TABLE_ENTRIES == kTableEntries,
              "the callers' tables");

// The entries of the table group `name` of an iSCSI function's TCP/IP
// configuration: the tags of its first members `base`<n>, then each entry's
// properties through `read`; a failing read ends the walk. *count is set
// only when every entry was read.
template <typename Entry, typename Read>
RM_STATUS read_table(node_tag_t iscsi, const char *name, const char *base, int *count, Entry *entries, Read read)
{
    if (!count || !entries)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t table;
    RM_STATUS r = find_path(iscsi, {"Network", "TCPIPConfiguration", name}, &table);
    if (r != RM_STATUS_OK)
        return r;
    node_tag_t tags[kTableEntries];
    int found = 0;
    // member_tags caps found at kTableEntries, so at most 64 entries are touched.
    if ((r = member_tags(table, base, kTableEntries, tags, &found)) != RM_STATUS_OK)
        return r;
    for (int i = 0; i < found; ++i)
        entries[i].Tag = static_cast<uint32_t>(tags[i]);
    for (int i = 0; i < found; ++i)
        if ((r = read(static_cast<node_tag_t>(entries[i].Tag), &entries[i])) != RM_STATUS_OK)
            return r;
    *count = found;
    return RM_STATUS_OK;
}

// The logical link status of `group`: 114 when missing, else the read's
// result with "n/a" for a failed read.
RM_STATUS logical_link(node_tag_t group, char *text)
{
    node_tag_t tag = VEXO_NO_TAG;
    RM_STATUS r = MAL_get_node_tag(group, "LogicalLinkStatus", &tag, MAL_NODE_PROPERTY);
    // When the property is missing, `text` is left untouched and the lookup's status is returned.
    if (r != RM_STATUS_OK)
        return r;
    char value[MAL_VALUE_SIZE] = "";
    r = MAL_get_property_val(group, tag, value, MAL_VALUE_SIZE);
    // `text` receives at most MAL_VALUE_SIZE bytes, terminated. A failed read still returns its
    // status, with "n/a" in the text.
    std::snprintf(text, MAL_VALUE_SIZE, "%s", r == RM_STATUS_OK ? value : "n/a");
    return r;
}

} // namespace

RM_STATUS MAL_GetGroup_Network(node_tag_t iscsi, MAL_TcpIpProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t tcpip, ipv6;
    RM_STATUS r;
    // Both groups must exist before any field is read. A missing IPv6Configuration fails the call
    // even when IPv6 turns out to be "N/A".
    if ((r = find_path(iscsi, {"Network", "TCPIPConfiguration"}, &tcpip)) != RM_STATUS_OK ||
        (r = child_group(tcpip, "IPv6Configuration", &ipv6)) != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc bools[] = {MAL_FIELD(rec, DHCPEnabled), MAL_FIELD(rec, VLANEnabled)};
    const MAL_PropertyDesc ints[] = {MAL_FIELD(rec, Priority), MAL_FIELD(rec, VLANId)};
    // The buffer holds 35 bytes, so a longer IPv6State value is cut to 34 characters.
    char state[kIpv6StateChars + 1] = "";
    const MAL_PropertyDesc state_t[] = {{"IPv6State", state, sizeof state}};
    const MAL_PropertyDesc v4[] = {MAL_FIELD(rec, DefaultGateway), MAL_FIELD(rec, InitiatorIPAddress),
                                   MAL_FIELD(rec, InitiatorSubnetMask)};
    // The reads run in this order and stop at the first failure, leaving the fields already read
    // filled in.
    if ((r = read_group(tcpip, {{MAL_GetBoolProperties, bools}, {MAL_GetIntProperties, ints}})) != RM_STATUS_OK ||
        (r = read_group(ipv6, {{MAL_GetStringProperties, state_t}})) != RM_STATUS_OK ||
        (r = read_group(tcpip, {{MAL_GetIpAddrProperties, v4}})) != RM_STATUS_OK)
        return r;
    // The match is case-sensitive. With "N/A", the IPv6 address fields are not read and keep the
    // caller's zero fill.
    if (std::strcmp(state, "N/A") == 0) {
        rec->IPv6Enabled = 0;
        rec->IPv6AutoAssign = 0;
        return RM_STATUS_OK;
    }
    rec->IPv6Enabled = 1;
    // Any other state, for example "Static", gives IPv6Enabled 1 and IPv6AutoAssign 0. The four
    // IPv6 addresses are then read.
    rec->IPv6AutoAssign = std::strcmp(state, "AutoAssign") == 0 ? 1 : 0;
    const MAL_PropertyDesc v6[] = {MAL_FIELD(rec, DefaultIPv6Gateway), MAL_FIELD(rec, InitiatorLinkLocalAddress),
                                   MAL_FIELD(rec, InitiatorRoutableAddress1),
                                   MAL_FIELD(rec, InitiatorRoutableAddress2)};
    return read_group(ipv6, {{MAL_GetIpV6AddrProperties, v6}});
}

RM_STATUS MAL_GetTcpIpConfig(node_tag_t iscsi, MAL_TcpIpProperties *rec)
{
    return MAL_GetGroup_Network(iscsi, rec);
}

RM_STATUS MAL_GetArpTable(node_tag_t iscsi, int *count, MAL_ArpTableEntry *entries)
{
    return read_table(iscsi, "ARPTable", "ARPTableEntry", count, entries, [](node_tag_t group, MAL_ArpTableEntry *e) {
        const MAL_PropertyDesc ip[] = {MAL_FIELD(e, IPAddress)};
        const MAL_PropertyDesc mac[] = {MAL_FIELD(e, MACAddress)};
        // The entry's IPv4 address is read first; if that fails, the MAC is not read.
        return read_group(group, {{MAL_GetIpAddrProperties, ip}, {MAL_GetMacAddrProperties, mac}});
    });
}

RM_STATUS MAL_GetRouteTable(node_tag_t iscsi, int *count, MAL_RouteTableEntry *entries)
{
    return read_table(iscsi, "RouteTable", "RouteTableEntry", count, entries,
                      [](node_tag_t group, MAL_RouteTableEntry *e) {
                          const MAL_PropertyDesc t[] = {MAL_FIELD(e, Destination), MAL_FIELD(e, Gateway),
                                                        MAL_FIELD(e, SubnetMask)};
                          return read_group(group, {{MAL_GetIpAddrProperties, t}});
                      });
}

RM_STATUS MAL_GetPhysicalLinkStatus(node_tag_t port, char *text, int32_t *state)
{
    if (!text || !state)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The PhysicalLinkStatus text goes straight into the caller's buffer, up to MAL_VALUE_SIZE
    // bytes.
    const MAL_PropertyDesc link[] = {{"PhysicalLinkStatus", text, MAL_VALUE_SIZE}};
    // The answer ignores this read; only the PortState lookup, read and value decide it.
    read_group(port, {{MAL_GetStringProperties, link}});
    char value[MAL_VALUE_SIZE] = "";
    RM_STATUS r = read_text(port, "PortState", value);
    if (r != RM_STATUS_OK)
        return r;
    // The empty string is in the list, so an empty PortState gives 2. All comparisons ignore case,
    // so "n/a" also gives 2.
    static const char *const not_given[] = {"Not Supported", "NA", "N/A", ""};
    if (strcasecmp(value, "disabled") == 0) {
        *state = 0;
        return RM_STATUS_OK;
    }
    if (strcasecmp(value, "enabled") == 0) {
        *state = 1;
        return RM_STATUS_OK;
    }
    for (const char *n : not_given)
        if (strcasecmp(value, n) == 0) {
            *state = 2;
            return RM_STATUS_OK;
        }
    // Any other text, for example "Unknown", gives 114 and leaves *state unchanged.
    return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
}

RM_STATUS MAL_GetLogicalLinkStatus(node_tag_t nic, char *text)
{
    if (!text)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    return logical_link(nic, text);
}

RM_STATUS MAL_GetiSCSILogicalLinkStatus(node_tag_t iscsi, char *text)
{
    if (!text)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t config;
    // For an iSCSI function, the link state sits under Network/NICConfiguration rather than on the
    // node passed in.
    RM_STATUS r = find_path(iscsi, {"Network", "NICConfiguration"}, &config);
    if (r != RM_STATUS_OK)
        return r;
    return logical_link(config, text);
}
