/*
 * Reads the iSCSI parts of the management tree into caller records. Each reader builds tables of
 * property descriptors that point at record fields, then hands them to the shared typed readers,
 * either for the group it is given or for a named child it looks up first. Composite readers for
 * the logical HBA, sessions and targets call the per-group readers in a fixed order and stop at
 * the first failure, with the few exceptions each notes. Addresses are read as IPv4 or IPv6
 * depending on how their text reads, and a flags byte in the record tells which family was stored.
 */
#include "mal/mal_iscsi_readers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "mal/mal_core.h"
#include "mal/mal_ops_util.h"
#include "mal/mal_readers.h"

using mal_ops::child_group;
using mal_ops::read_child;
using mal_ops::read_group;
using mal_ops::read_text;

namespace
{

// Longest child name MAL_GetGroup_LoginOptions forms.
const size_t kLoginOptionsName = 34;
// An iSNS address text of up to this length is IPv4.
const size_t kIpv4TextChars = 15;

// An address read by its text: IPv4 into `ipv4`, else IPv6 into `ipv6` and
// its text; bit 0 of `flags` tells which. Stored only when the read
// succeeds; the read's result.
template <typename Address>
RM_STATUS read_address(node_tag_t group, const char *name, bool v4, Address *out, uint8_t *flags)
{
    // The IPv4 branch reads into a local buffer first, so a failed read leaves both the stored
    // address and the flag bit as they were.
    if (v4) {
        uint8_t ip[4] = {};
        const MAL_PropertyDesc t[] = {{name, ip, sizeof ip}};
        RM_STATUS r = MAL_GetIpAddrProperties(group, 1, t);
        if (r == RM_STATUS_OK) {
            std::memcpy(out->ipv4, ip, sizeof ip);
            *flags = static_cast<uint8_t>(*flags & ~MAL_ADDRESS_IPV6);
        }
        return r;
    }
    // The IPv6 value is zeroed before the read. On success its 16 bytes and their text form from
    // Ipv6AddressToString go into the record. The snprintf copy never writes past the record's
    // text width, which is 40 bytes for a connection address and 64 for a portal one.
    MAL_IPv6Address ip;
    std::memset(&ip, 0, sizeof ip);
    const MAL_PropertyDesc t[] = {{name, &ip, sizeof ip}};
    RM_STATUS r = MAL_GetIpV6AddrProperties(group, 1, t);
    if (r == RM_STATUS_OK) {
        std::memcpy(out->ipv6, ip.address, sizeof ip.address);
        char text[MAL_IPV6_STRING_SIZE];
        Ipv6AddressToString(ip.address, text);
        std::snprintf(out->ipv6_text, sizeof out->ipv6_text, "%s", text);
        *flags = static_cast<uint8_t>(*flags | MAL_ADDRESS_IPV6);
    }
    return r;
}

// Whether the address text of the property reads as IPv4.
bool address_is_v4(node_tag_t group, const char *name)
{
    // The text starts empty and the read's own status is not checked, so after a failed read
    // IsIpv4 is handed an empty string.
    char text[MAL_VALUE_SIZE] = "";
    const MAL_PropertyDesc t[] = {{name, text, sizeof text}};
    MAL_GetStringProperties(group, 1, t);
    return IsIpv4(text);
}

// The Authentication group of the login-options child `options` of `owner`.
RM_STATUS read_authentication(node_tag_t owner, const char *options, MAL_AuthenticationProperties *rec)
{
    // There are two lookups: first the named login-options child, then its Authentication child.
    // The status of whichever fails first is returned, and in that case the record is not touched.
    node_tag_t group, auth;
    RM_STATUS r;
    if ((r = child_group(owner, options, &group)) != RM_STATUS_OK ||
        (r = child_group(group, "Authentication", &auth)) != RM_STATUS_OK)
        return r;
    return MAL_GetGroup_Authentication(auth, rec);
}

} // namespace

void Ipv6AddressToString(const uint8_t address[16], char text[MAL_IPV6_STRING_SIZE])
{
    // A null text buffer makes the call do nothing; a null address prints as all zeros.
    if (!text)
        return;
    static const uint8_t kZero[16] = {};
    const uint8_t *a = address ? address : kZero;
    // Eight groups of four digits plus seven colons make 39 characters, which with the terminator
    // exactly fill MAL_IPV6_STRING_SIZE (40). For example, leading bytes 0xfe 0x80 start the text
    // as "fe80:".
    std::snprintf(text, MAL_IPV6_STRING_SIZE, "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                  a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                  a[15]);
}

RM_STATUS MAL_GetGroup_Authentication(node_tag_t authentication, MAL_AuthenticationProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // All five fields are text. read_group runs MAL_GetStringProperties over the whole table on
    // the Authentication group, which the composite readers reach through read_authentication.
    const MAL_PropertyDesc t[] = {MAL_FIELD(rec, AuthenticationMethod), MAL_FIELD(rec, InitiatorCHAPName),
                                  MAL_FIELD(rec, InitiatorSecret), MAL_FIELD(rec, TargetCHAPName),
                                  MAL_FIELD(rec, TargetSecret)};
    return read_group(authentication, {{MAL_GetStringProperties, t}});
}

RM_STATUS MAL_GetGroup_LoginOptions(node_tag_t group, const char *prefix, MAL_LoginOptions *rec)
{
    if (!rec || !prefix)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char name[kLoginOptionsName + 1];
    // snprintf returns the length the full name would need, so a name that does not fit shows up
    // as n above 34. For example, prefix "InitiatorDefault" gives 16 + 12 = 28 and passes, while a
    // 23-character prefix gives 35 and is refused.
    int n = std::snprintf(name, sizeof name, "%sLoginOptions", prefix);
    // A name that does not fit is refused, never cut.
    if (n < 0 || static_cast<size_t>(n) > kLoginOptionsName)
        return RM_STATUS_ERROR_MANAGEMENT_LIBRARY;
    // All four options are read as text from the child named by prefix plus LoginOptions.
    const MAL_PropertyDesc t[] = {MAL_FIELD(rec, DataDigest), MAL_FIELD(rec, HeaderDigest),
                                  MAL_FIELD(rec, ImmediateData), MAL_FIELD(rec, InitialR2T)};
    return read_child(group, name, {{MAL_GetStringProperties, t}});
}

RM_STATUS MAL_GetGroup_InitiatorDefaultLoginOptions(node_tag_t logical_hba, MAL_DefaultLoginOptions *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The ten numeric defaults come as integers from the InitiatorDefaultLoginOptions child. Their
    // text options are filled separately, by MAL_GetGroup_LoginOptions with the "InitiatorDefault"
    // prefix, which MAL_GetiSCSILogicalProperties does last.
    const MAL_PropertyDesc t[] = {
        MAL_FIELD(rec, MaxConnections),     MAL_FIELD(rec, MaxOutstandingR2T),  MAL_FIELD(rec, FirstBurstLength),
        MAL_FIELD(rec, MaxBurstLength),     MAL_FIELD(rec, DefaultTime2Wait),   MAL_FIELD(rec, DefaultTime2Retain),
        MAL_FIELD(rec, ErrorRecoveryLevel), MAL_FIELD(rec, DataPDUInOrder),     MAL_FIELD(rec, DataSequenceInOrder),
        MAL_FIELD(rec, MaxRecvDataSegmentLength)};
    return read_child(logical_hba, "InitiatorDefaultLoginOptions", {{MAL_GetIntProperties, t}});
}

RM_STATUS MAL_GetGroup_InitiatoriSCSIName(node_tag_t logical_hba, MAL_iSCSILogicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The alias and the iSCSI name both come from the child named InitiatoriSCSIName and are
    // written straight into the logical-properties record.
    const MAL_PropertyDesc t[] = {MAL_FIELD(rec, InitiatorAlias), MAL_FIELD(rec, InitiatoriSCSIName)};
    return read_child(logical_hba, "InitiatoriSCSIName", {{MAL_GetStringProperties, t}});
}

RM_STATUS MAL_GetGroup_iSCSIQoS(node_tag_t logical_hba, MAL_iSCSIQoS *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Reads four integer limits from the iSCSIQoS child. A missing child is reported here, but the
    // composite reader turns that failure into zeroed limits.
    const MAL_PropertyDesc t[] = {MAL_FIELD(rec, MinBitsPerSecond), MAL_FIELD(rec, MaxBitsPerSecond),
                                  MAL_FIELD(rec, MaxBytesPerSecond), MAL_FIELD(rec, MaxIosPerSecond)};
    return read_child(logical_hba, "iSCSIQoS", {{MAL_GetIntProperties, t}});
}

RM_STATUS MAL_GetiSCSILogicalProperties(node_tag_t logical_hba, MAL_iSCSILogicalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Enabled is a property of the HBA group itself and is read as a boolean before any child is
    // looked up.
    const MAL_PropertyDesc enabled[] = {MAL_FIELD(rec, Enabled)};
    RM_STATUS r;
    // These four reads are required: the first failure is returned, and every field read after it
    // stays as the caller left it.
    if ((r = read_group(logical_hba, {{MAL_GetBoolProperties, enabled}})) != RM_STATUS_OK ||
        (r = read_authentication(logical_hba, "InitiatorLoginOptions", &rec->Authentication)) != RM_STATUS_OK ||
        (r = MAL_GetGroup_InitiatorDefaultLoginOptions(logical_hba, &rec->DefaultLoginOptions)) != RM_STATUS_OK ||
        (r = MAL_GetGroup_InitiatoriSCSIName(logical_hba, rec)) != RM_STATUS_OK)
        return r;
    // QoS is optional: any failure here zeroes the four limits instead of aborting, so the rest of
    // the record is still read.
    if (MAL_GetGroup_iSCSIQoS(logical_hba, &rec->QoS) != RM_STATUS_OK)
        std::memset(&rec->QoS, 0, sizeof rec->QoS);
    // The text login options come last: once for the initiator, and once into the options part of
    // the default login options, whose numbers were read above.
    if ((r = MAL_GetGroup_LoginOptions(logical_hba, "Initiator", &rec->InitiatorLoginOptions)) != RM_STATUS_OK)
        return r;
    return MAL_GetGroup_LoginOptions(logical_hba, "InitiatorDefault", &rec->DefaultLoginOptions.options);
}

RM_STATUS MAL_GetGroup_iSCSIStatistics(node_tag_t logical_hba, MAL_iSCSIStatistics *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Five text fields and twenty-two counters come from the iSCSIStatistics child. read_child
    // applies the text table before the integer table.
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, LastFailureType), MAL_FIELD(rec, LastSessionFailureType),
                                      MAL_FIELD(rec, LastSessionRmtNodeName), MAL_FIELD(rec, LastTgtFailureAddr),
                                      MAL_FIELD(rec, LastTgtFailureName)};
    const MAL_PropertyDesc numbers[] = {MAL_FIELD(rec, LastFailureTime),     MAL_FIELD(rec, LoginAcceptRsps),
                                        MAL_FIELD(rec, LoginAuthFailRsps),   MAL_FIELD(rec, LoginAuthFails),
                                        MAL_FIELD(rec, LoginFailures),       MAL_FIELD(rec, LoginNegoFails),
                                        MAL_FIELD(rec, LoginOtherFailRsps),  MAL_FIELD(rec, LoginRedirectRsps),
                                        MAL_FIELD(rec, LogoutNormals),       MAL_FIELD(rec, LogoutOthers),
                                        MAL_FIELD(rec, NodeCount),           MAL_FIELD(rec, NodeRoles),
                                        MAL_FIELD(rec, PortalCount),         MAL_FIELD(rec, PortalProtocol),
                                        MAL_FIELD(rec, PortalRole),          MAL_FIELD(rec, PortalTag),
                                        MAL_FIELD(rec, PortRowStatus),       MAL_FIELD(rec, SessionConnectionTimeout),
                                        MAL_FIELD(rec, SessionCount),        MAL_FIELD(rec, SessionDigestErrors),
                                        MAL_FIELD(rec, SessionFailureCount), MAL_FIELD(rec, SessionFormatErrors)};
    return read_child(logical_hba, "iSCSIStatistics",
                      {{MAL_GetStringProperties, texts}, {MAL_GetIntProperties, numbers}});
}

RM_STATUS MAL_GetiSCSIStatistics(node_tag_t logical_hba, MAL_iSCSIStatistics *rec)
{
    // Gives the same result as MAL_GetGroup_iSCSIStatistics under another name.
    return MAL_GetGroup_iSCSIStatistics(logical_hba, rec);
}

RM_STATUS MAL_GetGroup_iSCSISessionStatistics(node_tag_t session, MAL_SessionProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t child;
    // Only this lookup of the child can make the reader fail.
    RM_STATUS r = child_group(session, "iSCSISessionStatistics", &child);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, SessionDirection), MAL_FIELD(rec, SessionTargetAlias)};
    const MAL_PropertyDesc numbers[] = {MAL_FIELD(rec, CmdPdus),          MAL_FIELD(rec, RspPdus),
                                        MAL_FIELD(rec, TxDataOctetsHigh), MAL_FIELD(rec, RxDataOctetsHigh),
                                        MAL_FIELD(rec, DigestErrors),     MAL_FIELD(rec, CxnTimeoutErrors)};
    // Both tables are read whatever the first answers.
    read_group(child, {{MAL_GetStringProperties, texts}});
    read_group(child, {{MAL_GetIntProperties, numbers}});
    // Read results are discarded: once the child exists, the answer is RM_STATUS_OK even if some
    // fields were not filled.
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetGroup_Session(node_tag_t session, MAL_SessionProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The session group needs five property types, so there are five descriptor tables passed to a
    // single read_group call: four texts, the TSIH as an integer, the qualifier as hex, the ISID
    // as 64-bit hex and Persistent as a boolean.
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, iSCSIBoot), MAL_FIELD(rec, SessionInitiatorName),
                                      MAL_FIELD(rec, SessionStatus), MAL_FIELD(rec, BootTargetPriority)};
    const MAL_PropertyDesc tsih[] = {MAL_FIELD(rec, SessionTSIH)};
    const MAL_PropertyDesc qualifier[] = {MAL_FIELD(rec, ISIDQualifier)};
    const MAL_PropertyDesc isid[] = {MAL_FIELD(rec, ISID)};
    const MAL_PropertyDesc persistent[] = {MAL_FIELD(rec, Persistent)};
    return read_group(session, {{MAL_GetStringProperties, texts},
                                {MAL_GetIntProperties, tsih},
                                {MAL_GetHexProperties, qualifier},
                                {MAL_GetHex64Properties, isid},
                                {MAL_GetBoolProperties, persistent}});
}

RM_STATUS MAL_GetGroup_SessionNegotiatedLoginOptions(node_tag_t session, MAL_SessionProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // ImmediateData and InitialR2T come back as text and the nine negotiated numbers as integers.
    // Both tables read the SessionNegotiatedLoginOptions child into the session record itself.
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, ImmediateData), MAL_FIELD(rec, InitialR2T)};
    const MAL_PropertyDesc numbers[] = {
        MAL_FIELD(rec, MaxConnections),     MAL_FIELD(rec, MaxOutstandingR2T), MAL_FIELD(rec, FirstBurstLength),
        MAL_FIELD(rec, MaxBurstLength),     MAL_FIELD(rec, DefaultTime2Wait),  MAL_FIELD(rec, DefaultTime2Retain),
        MAL_FIELD(rec, ErrorRecoveryLevel), MAL_FIELD(rec, DataPDUInOrder),    MAL_FIELD(rec, DataSequenceInOrder)};
    return read_child(session, "SessionNegotiatedLoginOptions",
                      {{MAL_GetStringProperties, texts}, {MAL_GetIntProperties, numbers}});
}

RM_STATUS MAL_GetGroup_Connection(node_tag_t session, MAL_ConnectionProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t conn;
    // Only the child named Connection0 is read.
    RM_STATUS r = child_group(session, "Connection0", &conn);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc status[] = {MAL_FIELD(rec, Status)};
    const MAL_PropertyDesc numbers[] = {MAL_FIELD(rec, DestinationPortNumber), MAL_FIELD(rec, iSCSIConnectionID),
                                        MAL_FIELD(rec, RedirectedDestinationPort), MAL_FIELD(rec, SourcePortNumber)};
    // Status and the four port numbers must read successfully before any address is tried.
    if ((r = read_group(conn, {{MAL_GetStringProperties, status}, {MAL_GetIntProperties, numbers}})) != RM_STATUS_OK)
        return r;
    // The family is decided once, from the destination address, and applied to all three
    // addresses, so the source and redirected addresses are read as that same family.
    bool v4 = address_is_v4(conn, "DestinationIPAddress");
    const char *names[] = {"DestinationIPAddress", "RedirectedDestinationIPAddress", "SourceIPAddress"};
    MAL_AddressRecord *dest[] = {&rec->DestinationIPAddress, &rec->RedirectedDestinationIPAddress,
                                 &rec->SourceIPAddress};
    // The three are read as one table: the result is the last failure.
    RM_STATUS result = RM_STATUS_OK;
    // AddressFlags is shared: each successful read sets or clears bit 0, so after the loop the bit
    // reflects the last address that read successfully. A busy adapter stops the loop at once; any
    // other failure is remembered and the next address is still tried.
    for (int i = 0; i < 3; ++i) {
        r = read_address(conn, names[i], v4, dest[i], &rec->AddressFlags);
        if (r == RM_STATUS_ERROR_ADAPTER_BUSY)
            return r;
        if (r != RM_STATUS_OK)
            result = r;
    }
    return result;
}

RM_STATUS MAL_GetGroup_ConnectionNegotiatedLoginOptions(node_tag_t session, MAL_ConnectionProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t conn;
    // Looks Connection0 up again, then reads three texts and two integers from its
    // ConnectionNegotiatedLoginOptions child.
    RM_STATUS r = child_group(session, "Connection0", &conn);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, AuthenticationMethod), MAL_FIELD(rec, DataDigest),
                                      MAL_FIELD(rec, HeaderDigest)};
    const MAL_PropertyDesc numbers[] = {MAL_FIELD(rec, MaxSendDataSegmentLength), MAL_FIELD(rec, TCPMSS)};
    return read_child(conn, "ConnectionNegotiatedLoginOptions",
                      {{MAL_GetStringProperties, texts}, {MAL_GetIntProperties, numbers}});
}

RM_STATUS MAL_GetSessionProperties(node_tag_t session, MAL_SessionProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    RM_STATUS r;
    // The order is session fields, negotiated options, statistics, then the connection and its
    // negotiated options. The statistics reader fails only when its child is missing, and in that
    // case the connection is never read.
    if ((r = MAL_GetGroup_Session(session, rec)) != RM_STATUS_OK ||
        (r = MAL_GetGroup_SessionNegotiatedLoginOptions(session, rec)) != RM_STATUS_OK ||
        (r = MAL_GetGroup_iSCSISessionStatistics(session, rec)) != RM_STATUS_OK ||
        (r = MAL_GetGroup_Connection(session, &rec->Connection)) != RM_STATUS_OK)
        return r;
    return MAL_GetGroup_ConnectionNegotiatedLoginOptions(session, &rec->Connection);
}

RM_STATUS MAL_GetGroup_Target(node_tag_t target, MAL_TargetProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    const MAL_PropertyDesc alias[] = {MAL_FIELD(rec, TargetAlias)};
    // An alias that cannot be read stays empty and is not reported.
    if (read_group(target, {{MAL_GetStringProperties, alias}}) != RM_STATUS_OK)
        rec->TargetAlias[0] = '\0';
    // TargetISCSIName and ETO are read together, and their status is the reader's result.
    const MAL_PropertyDesc name[] = {MAL_FIELD(rec, TargetISCSIName)};
    const MAL_PropertyDesc eto[] = {MAL_FIELD(rec, ETO)};
    return read_group(target, {{MAL_GetStringProperties, name}, {MAL_GetIntProperties, eto}});
}

RM_STATUS MAL_GetGroup_TargetPortal(node_tag_t portal, MAL_TargetPortalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // The port number and portal group tag must read successfully before the address is tried.
    const MAL_PropertyDesc numbers[] = {MAL_FIELD(rec, TargetPortNumber), MAL_FIELD(rec, PortalGroupTag)};
    RM_STATUS r = read_group(portal, {{MAL_GetIntProperties, numbers}});
    if (r != RM_STATUS_OK)
        return r;
    // The portal's own address text decides IPv4 or IPv6, and bit 0 of AddressFlags records which
    // family was stored.
    bool v4 = address_is_v4(portal, "TargetIPAddress");
    return read_address(portal, "TargetIPAddress", v4, &rec->TargetIPAddress, &rec->AddressFlags);
}

RM_STATUS MAL_GetTargetProperties(node_tag_t target, MAL_TargetProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    RM_STATUS r;
    // Reads target fields, then the Target login options, then the CHAP settings under
    // TargetLoginOptions/Authentication. The first failure ends the call before any portal is
    // enumerated.
    if ((r = MAL_GetGroup_Target(target, rec)) != RM_STATUS_OK ||
        (r = MAL_GetGroup_LoginOptions(target, "Target", &rec->LoginOptions)) != RM_STATUS_OK ||
        (r = read_authentication(target, "TargetLoginOptions", &rec->Authentication)) != RM_STATUS_OK)
        return r;
    static_assert(MAL_MAX_TAGS == 1024, "enumerations need 1024 entries");
    // The enumeration writes into a 1024-entry tag buffer, with count carrying that capacity in.
    uint32_t tags[MAL_MAX_TAGS];
    int count = MAL_MAX_TAGS;
    if ((r = MAL_EnumerateTargetSubGroup(target, MAL_TARGET_PORTAL, &count, tags)) != RM_STATUS_OK)
        return r;
    // Portals has 64 slots, so a target listing 70 portals fills slots 0 to 63 and the rest are
    // skipped. Slots past count are left untouched, and the first failing portal ends the call.
    if (count > MAL_TARGET_PORTALS)
        count = MAL_TARGET_PORTALS;
    for (int i = 0; i < count; ++i)
        if ((r = MAL_GetGroup_TargetPortal(static_cast<node_tag_t>(tags[i]), &rec->Portals[i])) != RM_STATUS_OK)
            return r;
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetGroup_SendTargetPortal(node_tag_t portal, MAL_SendTargetPortalProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Reads the port number, then the address, then the MAC address, each with its own typed
    // reader; each step stops the reader on failure.
    const MAL_PropertyDesc port[] = {MAL_FIELD(rec, PortNumber)};
    RM_STATUS r = read_group(portal, {{MAL_GetIntProperties, port}});
    if (r != RM_STATUS_OK)
        return r;
    bool v4 = address_is_v4(portal, "IpAddress");
    if ((r = read_address(portal, "IpAddress", v4, &rec->IpAddress, &rec->AddressFlags)) != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc mac[] = {MAL_FIELD(rec, PortMacAddress)};
    return read_group(portal, {{MAL_GetMacAddrProperties, mac}});
}

RM_STATUS MAL_GetSendTargetPortals(node_tag_t logical_hba, int *count, MAL_SendTargetPortalProperties *records)
{
    if (!count || !records)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // A caller array smaller than MAL_TARGET_PORTALS (64) is refused before enumeration, however
    // few portals exist.
    if (*count < MAL_TARGET_PORTALS)
        return RM_STATUS_ERROR_ARRAY_TOO_SMALL;
    uint32_t tags[MAL_MAX_TAGS];
    int found = MAL_MAX_TAGS;
    RM_STATUS r = MAL_EnumerateSendTargetPortals(logical_hba, &found, tags);
    if (r != RM_STATUS_OK)
        return r;
    // Never beyond the caller's array.
    if (found > MAL_SEND_TARGET_PORTALS)
        found = MAL_SEND_TARGET_PORTALS;
    // Example: with 150 found and a capacity of 100, the count is cut to 128, then to 100, and
    // *count becomes 100 before any record is read.
    if (found > *count)
        found = *count;
    *count = found;
    // *count is already set when a record read fails, so after a failure it holds the number of
    // records attempted, not the number completed.
    for (int i = 0; i < found; ++i)
        if ((r = MAL_GetGroup_SendTargetPortal(static_cast<node_tag_t>(tags[i]), &records[i])) != RM_STATUS_OK)
            return r;
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetSendTargetPortalProperties(node_tag_t portal, MAL_SendTargetPortalLoginProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // Reads CHAP settings from SendTargetPortalLoginOptions/Authentication first, then the text
    // login options of the same child. A failed authentication read leaves the login options
    // unread.
    RM_STATUS r = read_authentication(portal, "SendTargetPortalLoginOptions", &rec->Authentication);
    if (r != RM_STATUS_OK)
        return r;
    return MAL_GetGroup_LoginOptions(portal, "SendTargetPortal", &rec->LoginOptions);
}

RM_STATUS MAL_GetGroup_LUN(node_tag_t lun, MAL_LUNProperties *rec)
{
    if (!rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    // BootLUN is read as a boolean, six descriptive fields (including the LUN number and sizes) as
    // text, and LUNType as hex, all in one read_group call.
    const MAL_PropertyDesc boot[] = {MAL_FIELD(rec, BootLUN)};
    const MAL_PropertyDesc texts[] = {MAL_FIELD(rec, DeviceModelNumber), MAL_FIELD(rec, DeviceVendorName),
                                      MAL_FIELD(rec, LUNNumber),         MAL_FIELD(rec, LUNSerialNumber),
                                      MAL_FIELD(rec, LUNSize),           MAL_FIELD(rec, BlockSize)};
    const MAL_PropertyDesc type[] = {MAL_FIELD(rec, LUNType)};
    return read_group(lun,
                      {{MAL_GetBoolProperties, boot}, {MAL_GetStringProperties, texts}, {MAL_GetHexProperties, type}});
}

RM_STATUS MAL_GetLunProperties(node_tag_t lun, MAL_LUNProperties *rec)
{
    // Gives the same result as MAL_GetGroup_LUN.
    return MAL_GetGroup_LUN(lun, rec);
}

RM_STATUS MAL_Get_DiscoverBootTargetThruDHCP(node_tag_t group, uint8_t *enabled)
{
    if (!enabled)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    char text[MAL_VALUE_SIZE] = "";
    // The value is read as text, and only the word Enabled in any letter case counts as set:
    // "ENABLED" gives 1, while "Disabled" or an empty value gives 0.
    RM_STATUS r = read_text(group, "DiscoverBootTargetThruDHCP", text);
    if (r != RM_STATUS_OK)
        return r;
    *enabled = strcasecmp(text, "Enabled") == 0 ? 1 : 0;
    return RM_STATUS_OK;
}

RM_STATUS MAL_GetiSNSProperties(node_tag_t iscsi, int *count, MAL_iSNSProperties *rec)
{
    if (!count || !rec)
        return RM_STATUS_ERROR_INVALID_ARGUMENT;
    node_tag_t isns;
    // Only iSNSEnabled comes from the iSNS group itself; if that read fails, the call stops before
    // any server is listed.
    RM_STATUS r = child_group(iscsi, "iSNS", &isns);
    if (r != RM_STATUS_OK)
        return r;
    const MAL_PropertyDesc enabled[] = {MAL_FIELD(rec, iSNSEnabled)};
    if ((r = MAL_GetBoolProperties(isns, 1, enabled)) != RM_STATUS_OK)
        return r;
    node_tag_t tags[MAL_ISNS_SERVERS];
    int servers = 0;
    // Collects up to MAL_ISNS_SERVERS (4) iSNSServer member tags; servers holds the number
    // collected.
    if ((r = mal_ops::member_tags(isns, "iSNSServer", MAL_ISNS_SERVERS, tags, &servers)) != RM_STATUS_OK)
        return r;
    // All tags are stored in the record first; each server's group is then reached back through
    // its stored Tag.
    for (int i = 0; i < servers; ++i)
        rec->Servers[i].Tag = static_cast<uint32_t>(tags[i]);
    for (int i = 0; i < servers; ++i) {
        MAL_iSNSServer *s = &rec->Servers[i];
        node_tag_t group = static_cast<node_tag_t>(s->Tag);
        char text[MAL_VALUE_SIZE] = "";
        if ((r = read_text(group, "IPAddress", text)) != RM_STATUS_OK)
            return r;
        if (strnlen(text, MAL_VALUE_SIZE) <= kIpv4TextChars) {
            const MAL_PropertyDesc t[] = {{"IPAddress", s->IPAddress, sizeof s->IPAddress}};
            r = MAL_GetIpAddrProperties(group, 1, t);
            // The flag bit is updated before the read's status is checked, so even after a failed
            // read bit 0 matches the family that was tried.
            s->AddressFlags = static_cast<uint8_t>(s->AddressFlags & ~MAL_ADDRESS_IPV6);
        } else {
            const MAL_PropertyDesc t[] = {{"IPAddress", &s->IPv6Address, sizeof s->IPv6Address}};
            r = MAL_GetIpV6AddrProperties(group, 1, t);
            s->AddressFlags = static_cast<uint8_t>(s->AddressFlags | MAL_ADDRESS_IPV6);
        }
        // A failed address or port read ends the call with *count unchanged, though all tags and
        // the earlier servers' fields are already written.
        if (r != RM_STATUS_OK)
            return r;
        const MAL_PropertyDesc port[] = {MAL_FIELD(s, PortNumber)};
        if ((r = MAL_GetIntProperties(group, 1, port)) != RM_STATUS_OK)
            return r;
    }
    *count = servers;
    return RM_STATUS_OK;
}
