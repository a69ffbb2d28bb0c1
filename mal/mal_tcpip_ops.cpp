/*
 * Applies a change request to an iSCSI function's TCP/IP settings, edits its ARP and route tables
 * and runs pings, all by finding named groups below the given tag and running their named actions
 * through the mal_ops helpers. MAL_SetTcpIpConfig finds Network, TCPIPConfiguration and
 * IPv6Configuration, then takes the VLAN, DHCP, IPv4 gateway, IPv4 address and IPv6 steps in that
 * order, noting whether any step was asked for. The first failing step returns its status, and
 * what earlier steps changed stays. A DHCP error after a successful enable is seen only through
 * last_code, so that check follows the run. Table deletes turn the caller's entry tag into an
 * instance number before they run the delete action.
 */
#include "mal/mal_tcpip_ops.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "mal/mal_core.h"
#include "mal/mal_iscsi_readers.h"
#include "mal/mal_ops_util.h"
#include "mgmt/vexo/core/vexo_status.h"

using mal_ops::find;
using mal_ops::find_path;
using mal_ops::ipv4_text;
using mal_ops::kNotGiven;
using mal_ops::last_code;
using mal_ops::mac_text;
using mal_ops::read_text;
using mal_ops::write_text;

namespace
{

// Runs the named action of `group`, without pass-through, with its slot
// texts (null: an empty slot; kNotGiven: the parameter left out).
RM_STATUS run(node_tag_t group, const char *name, std::initializer_list<const char *> texts = {})
{
    // With no texts, the action runs with no slots; the library's status is cast straight to
    // RM_STATUS.
    return static_cast<RM_STATUS>(mal_ops::run_texts(group, name, texts, 0));
}

// A gateway write the library refused: 21 when the gateway lies outside the
// address's subnet.
RM_STATUS gateway_failure()
{
    // Reads the status left by the refused write. Any status other than the subnet one maps to the
    // management-library error.
    return last_code() == VEXO_STATUS_NOT_IN_SAME_SUBNET ? RM_STATUS_ERROR_INVALID_VALUE
                                                         : RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
}

// After a VLAN change the firmware must take a fresh DHCP lease: when DHCP
// is on, turn it off and on again. 121 only for a DHCP error reported by a
// successful enable; everything else answers 0.
RM_STATUS toggle_dhcp(node_tag_t tcpip)
{
    char value[MAL_VALUE_SIZE];
    // When DHCP is off or its state can't be read, there is no lease to renew, so the VLAN change
    // stands and 0 is returned.
    if (read_text(tcpip, "DHCPEnabled", value) != RM_STATUS_OK || std::strcmp(value, "True") != 0)
        return RM_STATUS_OK;
    node_tag_t disable = 0;
    node_tag_t enable = 0;
    // Both actions are found before DHCP is disabled, so a missing enable action never leaves DHCP
    // turned off. A failed disable also gives 0.
    if (find(tcpip, "DHCPDisable", MAL_NODE_ACTION, &disable) != RM_STATUS_OK ||
        find(tcpip, "DHCPEnable", MAL_NODE_ACTION, &enable) != RM_STATUS_OK ||
        run(tcpip, "DHCPDisable") != RM_STATUS_OK)
        return RM_STATUS_OK;
    // A failed enable is run once more and its result is ignored; the answer is 0 either way.
    if (run(tcpip, "DHCPEnable") != RM_STATUS_OK) {
        run(tcpip, "DHCPEnable");
        return RM_STATUS_OK;
    }
    // The enable succeeded, but the firmware may still have flagged a DHCP error in the last code.
    return last_code() == VEXO_STATUS_DHCP_ERROR ? RM_STATUS_ERROR_DHCP : RM_STATUS_OK;
}

// Slot text of a VLAN value: the request's, or the current one ("0" when
// the property is empty).
RM_STATUS vlan_slot(node_tag_t tcpip, const char *name, int32_t wanted, char text[MAL_VALUE_SIZE])
{
    // -1 keeps the current value. A given value becomes decimal text, for example 5 gives "5".
    if (wanted != -1) {
        std::snprintf(text, MAL_VALUE_SIZE, "%d", wanted);
        return RM_STATUS_OK;
    }
    RM_STATUS st = read_text(tcpip, name, text);
    // An empty current value is sent as "0" so the ConfigureVLAN slot holds a number. A failed
    // read returns its status, and the caller stops.
    if (st == RM_STATUS_OK && text[0] == '\0')
        std::snprintf(text, MAL_VALUE_SIZE, "0");
    return st;
}

// Slot text of an IPv4 value: the request's when new, else the current one
// with the unset address replaced by `unset`.
RM_STATUS ipv4_slot(node_tag_t tcpip, const char *name, const uint8_t wanted[4], const char *unset,
                    char text[MAL_VALUE_SIZE])
{
    if (isNewIpAddress(wanted)) {
        ipv4_text(wanted, text);
        return RM_STATUS_OK;
    }
    RM_STATUS st = read_text(tcpip, name, text);
    if (st == RM_STATUS_OK && std::strcmp(text, "0.0.0.0") == 0)
        std::snprintf(text, MAL_VALUE_SIZE, "%s", unset);
    return st;
}

// The IPv6 steps. Automatic assignment ends the whole request (*final).
RM_STATUS set_ipv6(node_tag_t ipv6, const MAL_TcpIpProperties *r, bool *changed, bool *final)
{
    // Automatic assignment skips the address and gateway steps. The caller then returns this
    // action's status as it stands, so a success answers 0 even if nothing else changed.
    if (r->IPv6AutoAssign != 0) {
        *final = true;
        return run(ipv6, "AutoAssignEnable", {"Auto"});
    }
    // kNotGiven leaves the action's parameter out rather than sending an empty slot.
    RM_STATUS st = run(ipv6, "AutoAssignDisable", {kNotGiven});
    if (st != RM_STATUS_OK)
        return st;
    const MAL_IPv6Address *addresses[] = {&r->InitiatorLinkLocalAddress, &r->InitiatorRoutableAddress1,
                                          &r->InitiatorRoutableAddress2};
    static const char *const names[] = {"InitiatorLinkLocalAddress", "InitiatorRoutableAddress1",
                                        "InitiatorRoutableAddress2"};
    static const char *const types[] = {"0", "1", "2"};
    // All three addresses are sent once any one of them is new, and the others are read back from
    // their current values. For example, when only routable address 1 is new, the link-local
    // address is read and re-sent as type "0", the new address is sent as "1", and routable
    // address 2 is read and re-sent as "2".
    bool any = false;
    for (const MAL_IPv6Address *a : addresses)
        any = any || isNewIpv6Address(a->address);
    if (any) {
        *changed = true;
        for (int i = 0; i < 3; ++i) {
            char text[MAL_VALUE_SIZE];
            if (isNewIpv6Address(addresses[i]->address)) {
                Ipv6AddressToString(addresses[i]->address, text);
            } else if ((st = read_text(ipv6, names[i], text)) != RM_STATUS_OK) {
                return st;
            }
            st = run(ipv6, "ConfigureIPv6Address", {types[i], text});
            if (st != RM_STATUS_OK)
                return st;
        }
    }
    // A new gateway is written. An all-zero gateway is deleted. Any other value, such as all 0xFF,
    // leaves the gateway alone.
    if (isNewIpv6Address(r->DefaultIPv6Gateway.address)) {
        *changed = true;
        char text[MAL_IPV6_STRING_SIZE];
        Ipv6AddressToString(r->DefaultIPv6Gateway.address, text);
        if (write_text(ipv6, "DefaultIPv6Gateway", text) != RM_STATUS_OK)
            return gateway_failure();
    } else if (isIpv6AddressAllZeros(r->DefaultIPv6Gateway.address)) {
        *changed = true;
        st = run(ipv6, "DeleteDefaultIpv6Gateway");
        if (st != RM_STATUS_OK)
            return st;
    }
    return RM_STATUS_OK;
}

} // namespace

RM_STATUS MAL_SetTcpIpConfig(node_tag_t iscsi, const MAL_TcpIpProperties *r)
{
    if (!r)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Refused before any step runs, so a bad request changes nothing.
    if (r->DHCPEnabled != 1 && r->DHCPEnabled != 0 && r->DHCPEnabled != -1)
        return RM_STATUS_ERROR_INVALID_VALUE;
    node_tag_t network = 0;
    node_tag_t tcpip = 0;
    node_tag_t ipv6 = 0;
    // All three groups are found before any step runs, so even a request that leaves IPv6 alone
    // fails with nothing changed when IPv6Configuration is missing.
    RM_STATUS st = find(iscsi, "Network", MAL_NODE_GROUP, &network);
    if (st == RM_STATUS_OK)
        st = find(network, "TCPIPConfiguration", MAL_NODE_GROUP, &tcpip);
    if (st == RM_STATUS_OK)
        st = find(tcpip, "IPv6Configuration", MAL_NODE_GROUP, &ipv6);
    if (st != RM_STATUS_OK)
        return st;
    bool changed = false;

    // VLANEnabled 0 disables the VLAN only when it is currently "True". Any other VLANEnabled
    // value configures the VLAN only when an ID or priority is given.
    if (r->VLANEnabled == 0) {
        char current[MAL_VALUE_SIZE];
        if (read_text(tcpip, "VLANEnabled", current) == RM_STATUS_OK && std::strcmp(current, "True") == 0) {
            changed = true;
            if ((st = run(tcpip, "VLANDisable")) != RM_STATUS_OK)
                return st;
            // The lease is renewed only when the request leaves DHCP alone (-1); an explicit 1 or
            // 0 gets its own step below. Only a DHCP error ends the request here.
            if (r->DHCPEnabled == -1 && toggle_dhcp(tcpip) == RM_STATUS_ERROR_DHCP)
                return RM_STATUS_ERROR_DHCP;
        }
    } else if (r->VLANId != -1 || r->Priority != -1) {
        changed = true;
        char id[MAL_VALUE_SIZE];
        char priority[MAL_VALUE_SIZE];
        // The slot not given keeps its current value. For example, VLANId 10 with Priority -1
        // sends "10" with the current priority.
        if ((st = vlan_slot(tcpip, "VLANId", r->VLANId, id)) != RM_STATUS_OK ||
            (st = vlan_slot(tcpip, "Priority", r->Priority, priority)) != RM_STATUS_OK ||
            (st = run(tcpip, "ConfigureVLAN", {id, priority})) != RM_STATUS_OK)
            return st;
        if (r->DHCPEnabled == -1 && (st = toggle_dhcp(tcpip)) != RM_STATUS_OK)
            return st;
    }

    // The DHCP error is checked after a successful run because the action itself reports success.
    if (r->DHCPEnabled == 1) {
        changed = true;
        if ((st = run(tcpip, "DHCPEnable")) != RM_STATUS_OK)
            return st;
        if (last_code() == VEXO_STATUS_DHCP_ERROR)
            return RM_STATUS_ERROR_DHCP;
    } else if (r->DHCPEnabled == 0) {
        changed = true;
        if ((st = run(tcpip, "DHCPDisable")) != RM_STATUS_OK)
            return st;
    }

    if (isNewIpAddress(r->DefaultGateway)) {
        changed = true;
        char text[16];
        ipv4_text(r->DefaultGateway, text);
        if (write_text(tcpip, "DefaultGateway", text) != RM_STATUS_OK)
            return gateway_failure();
    } else if (isIpAddressAllZeros(r->DefaultGateway)) {
        changed = true;
        if ((st = run(tcpip, "DeleteDefaultGateway")) != RM_STATUS_OK)
            return st;
    }

    // Address and mask go in one action, so a new value for either one sends both; the one not
    // given comes from ipv4_slot.
    if (isNewIpAddress(r->InitiatorIPAddress) || isNewIpAddress(r->InitiatorSubnetMask)) {
        changed = true;
        char address[MAL_VALUE_SIZE];
        char mask[MAL_VALUE_SIZE];
        if ((st = ipv4_slot(tcpip, "InitiatorIPAddress", r->InitiatorIPAddress, "169.254.1.109", address)) !=
                RM_STATUS_OK ||
            (st = ipv4_slot(tcpip, "InitiatorSubnetMask", r->InitiatorSubnetMask, "255.255.255.0", mask)) !=
                RM_STATUS_OK ||
            (st = run(tcpip, "ConfigureIPAddress", {address, mask})) != RM_STATUS_OK)
            return st;
    }

    // IPv6Enabled 0 leaves every IPv6 setting alone.
    if (r->IPv6Enabled != 0) {
        bool final = false;
        st = set_ipv6(ipv6, r, &changed, &final);
        if (st != RM_STATUS_OK || final)
            return st;
    }
    // 215 tells the caller that the request asked for nothing.
    return changed ? RM_STATUS_OK : RM_STATUS_ERROR_NOTHING_TO_SET;
}

namespace
{

// The path lengths given to find_path (3, 3, 2) match these arrays.
const char *const kArpPath[] = {"Network", "TCPIPConfiguration", "ARPTable"};
const char *const kRoutePath[] = {"Network", "TCPIPConfiguration", "RouteTable"};
const char *const kTcpIpPath[] = {"Network", "TCPIPConfiguration"};

// Runs `action` of the table group with the instance number `instance`.
RM_STATUS delete_instance(node_tag_t table, const char *action, int instance)
{
    // Checking for the action first makes a missing one end with the find's status before anything
    // runs.
    node_tag_t tag = 0;
    RM_STATUS st = find(table, action, MAL_NODE_ACTION, &tag);
    if (st != RM_STATUS_OK)
        return st;
    char text[16];
    std::snprintf(text, sizeof text, "%d", instance);
    return run(table, action, {text});
}

// Both ping forms use the Ping action of TCPIPConfiguration.
RM_STATUS ping(node_tag_t iscsi, const char *address)
{
    node_tag_t tcpip = 0;
    RM_STATUS st = find_path(iscsi, kTcpIpPath, 2, &tcpip);
    if (st != RM_STATUS_OK)
        return st;
    return run(tcpip, "Ping", {address});
}

} // namespace

RM_STATUS MAL_AddArpTableEntry(node_tag_t iscsi, const MAL_ArpTableEntry *entry)
{
    // Checked before the refresh so a refused entry sends nothing.
    if (!entry || !isNewIpAddress(entry->IPAddress) || !isNewMacAddress(entry->MACAddress))
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The action tag is only used to confirm the add action exists.
    node_tag_t table = 0;
    node_tag_t action = 0;
    RM_STATUS st = find_path(iscsi, kArpPath, 3, &table);
    // The table is refreshed before each add.
    if (st == RM_STATUS_OK)
        st = run(table, "RefreshARPTableEntry");
    if (st == RM_STATUS_OK)
        st = find(table, "AddARPTableEntry", MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    char ip[16];
    char mac[18];
    ipv4_text(entry->IPAddress, ip);
    mac_text(entry->MACAddress, mac);
    return run(table, "AddARPTableEntry", {ip, mac});
}

RM_STATUS MAL_DeleteArpTableEntry(node_tag_t iscsi, node_tag_t entry)
{
    node_tag_t table = 0;
    RM_STATUS st = find_path(iscsi, kArpPath, 3, &table);
    if (st != RM_STATUS_OK)
        return st;
    // The refresh rebuilds the entries under new tags, so the caller's tag
    // is turned into its instance number first.
    int instance = 0;
    // A tag with no ARP entry fails here, before the refresh runs.
    if ((st = MAL_TagToInstance(table, "ARPTableEntry", entry, &instance)) != RM_STATUS_OK ||
        (st = run(table, "RefreshARPTableEntry")) != RM_STATUS_OK)
        return st;
    return delete_instance(table, "DeleteARPTableEntry", instance);
}

// The subnet mask isn't checked like the other two addresses; it is sent as given.
RM_STATUS MAL_AddRouteTableEntry(node_tag_t iscsi, const MAL_RouteTableEntry *entry)
{
    if (!entry || !isNewIpAddress(entry->Destination) || !isNewIpAddress(entry->Gateway))
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t table = 0;
    node_tag_t action = 0;
    RM_STATUS st = find_path(iscsi, kRoutePath, 3, &table);
    if (st == RM_STATUS_OK)
        st = find(table, "AddRouteTableEntry", MAL_NODE_ACTION, &action);
    if (st != RM_STATUS_OK)
        return st;
    char destination[16];
    char mask[16];
    char gateway[16];
    ipv4_text(entry->Destination, destination);
    ipv4_text(entry->SubnetMask, mask);
    ipv4_text(entry->Gateway, gateway);
    return run(table, "AddRouteTableEntry", {destination, mask, gateway});
}

RM_STATUS MAL_DeleteRouteTableEntry(node_tag_t iscsi, node_tag_t entry)
{
    node_tag_t table = 0;
    RM_STATUS st = find_path(iscsi, kRoutePath, 3, &table);
    if (st != RM_STATUS_OK)
        return st;
    int instance = 0;
    // No refresh runs here, so the instance number is used with the table's current entries.
    if ((st = MAL_TagToInstance(table, "RouteTableEntry", entry, &instance)) != RM_STATUS_OK)
        return st;
    return delete_instance(table, "DeleteRouteTableEntry", instance);
}

RM_STATUS MAL_RefreshArpTable(void)
{
    return RM_STATUS_ERROR_NOT_SUPPORTED;
}

RM_STATUS MAL_RefreshRouteTable(void)
{
    return RM_STATUS_ERROR_NOT_SUPPORTED;
}

RM_STATUS MAL_Ping(node_tag_t iscsi, const uint8_t address[4])
{
    if (!address || !isNewIpAddress(address))
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char text[16];
    ipv4_text(address, text);
    // The address goes to the Ping slot as dotted text.
    return ping(iscsi, text);
}

RM_STATUS MAL_PingIPv6(node_tag_t iscsi, const uint8_t address[16])
{
    if (!address || !isNewIpv6Address(address))
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char text[MAL_IPV6_STRING_SIZE];
    // The address goes to the Ping slot in IPv6 text form.
    Ipv6AddressToString(address, text);
    return ping(iscsi, text);
}
