/*
 * Carries the discovery actions of a LogicalHBA: adding and deleting SendTargets portals,
 * discovering targets through one portal or all of them, and setting the iSNS servers and enable
 * flag in the firmware's discovery record. A discovery logs in a discovery session with the
 * portal's login options and sends a SendTargets text request. It turns the bounded answer into
 * Target nodes through BuildTargetInfoList and then logs out. The whole exchange is bracketed by
 * an unfinished-discovery record. Portals exist both as SendTargetPortal nodes and as lines of the
 * saved-portals file, and add and delete change both. iSNS changes read the whole DISCOVERY_PARAMS
 * record, edit bytes at the offsets below, write it back and rebuild the iSNSServer nodes from the
 * firmware.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/iscsi/initiator_name.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_firmware_lists.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_luns.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/nodes/nodes_initiator.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_discoveries.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/validate.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace {

// LOGIN_TARGET_PARAMS of a discovery session.
const size_t kLoginTargetName = 0, kLoginAddress = 224, kLoginPort = 248, kLoginEto = 520, kLoginInitiator = 1128,
             kLoginAlias = 1352, kLoginStatus = 4;
// The copies into these fields take at most 223 and 31 characters, so the zeroed record keeps a
// terminator.
const size_t kNameField = 224, kAliasField = 32;
// When the login leaves this bit clear, no SendTargets exchange is made and the discovery record
// is dropped.
const uint32_t kSessionOpen = 0x0001;
// ISCSI_SEND_TARGETS_PARAMS and ISCSI_RETRIEVE_PARSED_TARGET_INFO_PARAMS.
const size_t kTextKey = 8, kTextKeySize = 256;
// Written at offset 4 of the retrieve request, after the 16-bit start index and count.
const uint32_t kRetrieveFlags = 2;
// SEND_TARGETS_PARSED_DATA entries.
const size_t kEntryHead = 228, kAddrEntry = 32;
// DISCOVERY_PARAMS, iSNS part.
const size_t kIsnsFlags = 544, kEntity = 548, kSrvCount = 772, kSrvList = 776, kSrvSize = 28, kSrvMax = 4;
// Bits of the 16-bit word at 544. Configuring a server sets ByAddress and clears ByDhcp, and the
// DHCP action does the reverse, so one source is chosen at a time.
const uint16_t kIsnsEnabled = 0x01, kIsnsByAddress = 0x10, kIsnsByDhcp = 0x40;
// AW_FW_CFG: the send-queue count inside each of the two ULP entries.
const size_t kUlpSqCount = 16;
// Driver kind of the iSCSI function carrying the command.
const int kIscsiDriver = 1;

// The order matters: do_AddSendTargetPortal fills values[0..5] from this list and values[6..11]
// from the next, then picks them by index for the portal line.
const char *const kLoginValueNames[6] = {"InitialR2T", "ImmediateData", "HeaderDigest",
                                         "DataDigest", "HeaderParam",   "DataParam"};
const char *const kAuthValueNames[6] = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                                        "TargetCHAPName",       "TargetSecret",      "CHAPParam"};

// The nearest group of that name at or above `n`.
node *up(node *n, const char *name)
{
    // A null start returns null, so chained up() calls pass a missing level down to a single
    // check. A node that is its own parent ends the walk instead of looping.
    for (; n; n = n->parent) {
        if (node_named(n, name))
            return n;
        if (n->parent == n)
            break;
    }
    return nullptr;
}

// True only when Enabled reads as "False" in any case; an unreadable property counts as enabled.
bool disabled(node *lhba)
{
    char enabled[VEXO_VALUE_SIZE] = {0};
    return internal_get_property(lhba, "Enabled", enabled) == VEXO_STATUS_SUCCESS && strcasecmp(enabled, "False") == 0;
}

// A null source gives an empty string. The result is cut to room - 1 characters and always
// terminated.
void copy_text(char *dst, size_t room, const char *src)
{
    std::snprintf(dst, room, "%s", src ? src : "");
}

// A failure that left no status of its own gets a generic one, so the caller
// never sees a failure without a reason.
void keep_first_status(VEXO_status_t code)
{
    if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
        vexo_set_fixed_status(code);
}

VEXO_status_t read_discovery(int port, unsigned int domain, unsigned int phba, DISCOVERY_PARAMS *d)
{
    // Zeroed first so a failed read leaves no stale bytes for a caller that ignores the status.
    std::memset(d, 0, sizeof *d);
    VEXO_status_t st = ioctl_get_discoveryparams(port, d, domain, phba);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "read_discovery: ioctl_get_discoveryparams failed with status = %d\n",
               st);
        vexo_set_fixed_status(VEXO_STATUS_GET_DISCOVERY_FAILED);
    }
    return st;
}

// The initiator's name as the iSNS entity of the record.
VEXO_status_t put_entity(node *isns, unsigned int domain, DISCOVERY_PARAMS *d)
{
    char name[VEXO_VALUE_SIZE] = {0};
    VEXO_status_t st = get_initiator_name(isns, name, domain);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    std::memset(d->data + kEntity, 0, kNameField);
    // The entity field is zeroed and the name cut to 223 characters, so it stays terminated.
    std::memcpy(d->data + kEntity, name, std::min(std::strlen(name), kNameField - 1));
    return VEXO_STATUS_SUCCESS;
}

// Writes the record; 32 (unreachable server) is kept as the status and
// counts as written, any other failure becomes status 81.
VEXO_status_t write_discovery(int port, unsigned int domain, unsigned int phba, DISCOVERY_PARAMS *d)
{
    VEXO_status_t st = ioctl_set_discoveryparams(port, d, domain, phba);
    if (st == VEXO_STATUS_DEST_HOST_UNREACHABLE) {
        vexo_set_fixed_status(VEXO_STATUS_DEST_HOST_UNREACHABLE);
        return VEXO_STATUS_SUCCESS;
    }
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "write_discovery: ioctl_set_discoveryparams failed with status = %d\n",
               st);
        vexo_set_fixed_status(VEXO_STATUS_SET_DISCOVERY_FAILED);
    }
    return st;
}

// The IP_ADDRESS_FORMAT bytes of an address text: IPv4 up to 15 characters,
// else the full IPv6 form.
void put_login_address(uint8_t *rec, const char *ip)
{
    put_le16(rec, 24);
    if (std::strlen(ip) <= 15) {
        rec[3] = 1;
        validateIPAddress(ip, rec + 4, VEXO_IP_NO_RULE);
    } else {
        char v6[VEXO_VALUE_SIZE];
        copy_text(v6, sizeof v6, ip);
        rec[3] = 16;
        StrToU8IPv6(v6, rec + 4);
    }
}

// The iSNSServer nodes from the firmware's list. The reader adds the first
// server beside the nodes already there, so the old nodes go first: a
// replaced server must not stay in the tree.
VEXO_status_t rebuild_isns(node *iscsi, int port, unsigned int domain, unsigned int phba, node *isns, node *action)
{
    purge_nodes_within(isns, "iSNSServer");
    char work[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    std::memset(work, 0, sizeof work);
    // Any nonzero result from get_all_isns becomes a generic failure, and its own status stays.
    return get_all_isns(iscsi, port, domain, phba, isns, action, work) == 0 ? VEXO_STATUS_SUCCESS
                                                                             : VEXO_STATUS_FAILURE;
}

// A discovery that made no SendTargets exchange left the firmware nothing
// to keep: the record it made goes, one that stood before it stays.
// A failure already told stays the one told. False when the record stays.
bool drop_unexchanged(node *lhba, const char *ip, const char *port, const char *which, bool stood)
{
    if (stood)
        return true;
    VEXO_status_t code = VEXO_STATUS_SUCCESS;
    char text[VEXO_LAST_STATUS_SIZE];
    // The status already told is saved because the end call can replace it; it is put back only
    // when the end call fails.
    vexo_get_last_status(&code, text);
    if (vexo_unfinished_discovery_end(lhba, ip, port, which, true) == 0)
        return true;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "discover_targets: the record of the discovery through %s:%s stays\n",
           ip, port);
    if (code != VEXO_STATUS_SUCCESS)
        vexo_set_last_status(code, text);
    else
        keep_first_status(VEXO_STATUS_FAILURE);
    return false;
}

// One exchange's parsed answer into Target nodes.
VEXO_status_t build_answer(uint8_t *buf, node *lhba, node *stp, node *action,
                           char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE], uint32_t *count)
{
    *count = vexo_bound_sendtargets_answer(buf, VEXO_SENDTARGETS_BUFFER_SIZE);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "discover_targets: %u targets in the answer\n", *count);
    // The answer is bounded in place before BuildTargetInfoList reads it. The bounded count is
    // what the caller compares with the firmware's capacity.
    return BuildTargetInfoList(buf, VEXO_SENDTARGETS_BUFFER_SIZE, lhba, stp, action, params) == 0 ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}

} // namespace

// Walks the entries after the 4-byte count. Each entry is a 228-byte head (a 4-byte address count,
// then the 224-byte name) followed by 32 bytes per address, with at least one slot when the count
// is 0. It stops at the first entry that does not fit, and the count at offset 0 is rewritten to
// the entries kept. For example, with len 1000 and a first entry of 2 addresses, room is
// (1000-4-228)/32 = 24, and the next entry starts at 4+228+64 = 296.
uint32_t vexo_bound_sendtargets_answer(uint8_t *answer, size_t len)
{
    if (!answer || len < 4)
        return 0;
    uint32_t claimed = le32_at(answer);
    uint32_t kept = 0;
    size_t at = 4;
    // Because an entry is kept only when its addresses fit, `at` never passes `len`, so len - at
    // cannot wrap.
    while (kept < claimed && len - at >= kEntryHead) {
        uint32_t addrs = le32_at(answer + at);
        size_t room = (len - at - kEntryHead) / kAddrEntry;
        // An entry with no addresses still takes one 32-byte slot, so it needs room for at least
        // one.
        if (addrs > room || (addrs == 0 && room == 0))
            break;
        // Forces the last byte of the 224-byte name, at offset 4 + 223 of the entry, to end the
        // text.
        answer[at + 4 + kNameField - 1] = 0;
        at += kEntryHead + kAddrEntry * std::max<size_t>(addrs, 1);
        ++kept;
    }
    put_le32(answer, kept);
    return kept;
}

VEXO_status_t discover_targets(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *discovery = up(context, "Discovery");
    node *lhba = up(discovery, "LogicalHBA");
    node *iscsi = up(lhba, "iSCSIPhysicalHBA");
    node *adapter = up(iscsi, "Arcwright");
    // The chained up() calls pass null on, so this one check covers every missing level.
    if (!context || !discovery || !lhba || !iscsi || !adapter)
        return VEXO_STATUS_FAILURE;
    int aw = get_aw_type(adapter);
    if (aw == AW_TYPE_UNREADABLE)
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(context);
    unsigned int domain = get_domain_id(context), phba = get_phba_port_number(context);

    char key[kTextKeySize] = "SendTargets=All";
    char which[kNameField] = VEXO_DISCOVERY_ALL;
    // A named target narrows the key to that name, and the same validated name identifies the
    // unfinished-discovery record.
    if (params && params[0][0]) {
        char name[kNameField] = {0}; // the validator keeps at most 223 characters
        if (validateISCSIName(params[0], name) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        std::snprintf(key, sizeof key, "SendTargets=%s", name);
        std::memcpy(which, name, sizeof which);
    }

    // Set only for AW_TYPE_TRELMONT, as the sum of the two ULP send-queue counts. It bounds how
    // many parsed targets are asked for after a cut answer.
    uint32_t most = 0;
    if (aw == AW_TYPE_TRELMONT) {
        AW_FW_CFG cfg;
        std::memset(&cfg, 0, sizeof cfg);
        if (ioctl_get_fw_config(port, &cfg, domain, phba, kIscsiDriver) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
        most = le32_at(cfg.ulp[0] + kUlpSqCount) + le32_at(cfg.ulp[1] + kUlpSqCount);
    }

    char ip[VEXO_VALUE_SIZE] = {0}, portnum[VEXO_VALUE_SIZE] = {0};
    char initiator[VEXO_VALUE_SIZE] = {0}, alias[VEXO_VALUE_SIZE] = {0};
    node *names = child_group(lhba, "InitiatoriSCSIName");
    node *options = child_group(context, "SendTargetPortalLoginOptions");
    if (!names || !options || internal_get_property(names, "InitiatoriSCSIName", initiator) != VEXO_STATUS_SUCCESS ||
        internal_get_property(names, "InitiatorAlias", alias) != VEXO_STATUS_SUCCESS ||
        internal_get_property(context, "IPAddress", ip) != VEXO_STATUS_SUCCESS ||
        internal_get_property(context, "PortNumber", portnum) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;

    // The login record is freed on every path before the exchange, once session and status are
    // read from it.
    LOGIN_TARGET_PARAMS *login = static_cast<LOGIN_TARGET_PARAMS *>(vexo_dmalloc(sizeof(LOGIN_TARGET_PARAMS)));
    if (!login) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return VEXO_STATUS_FAILURE;
    }
    std::memset(login, 0, sizeof *login);
    uint8_t *rec = login->data;
    std::memcpy(rec + kLoginTargetName, "iSCSI", 5);
    put_login_address(rec + kLoginAddress, ip);
    put_le16(rec + kLoginPort, static_cast<uint16_t>(std::atoi(portnum)));
    put_le32(rec + kLoginEto, 0xFFFFFFFFu);
    std::memcpy(rec + kLoginInitiator, initiator, std::min(std::strlen(initiator), kNameField - 1));
    std::memcpy(rec + kLoginAlias, alias, std::min(std::strlen(alias), kAliasField - 1));

    // The node and the saved-portals file are made to agree before the login, so a failure here
    // stops before any firmware state changes.
    if (VEXO_sync_stp_with_file(adapter, iscsi, lhba, context, ip, portnum) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: the portal %s:%s is not saved\n", __func__, ip, portnum);
        vexo_dfree(login);
        return VEXO_STATUS_FAILURE;
    }
    // The firmware keeps what the exchange answers in its target list: from
    // the login on, a start must not take those targets for static ones
    // until their lines are saved.
    bool stood = false;
    // `stood` reports whether a record for this portal and target already existed.
    // drop_unexchanged keeps such a record.
    if (vexo_unfinished_discovery_begin(lhba, ip, portnum, which, &stood) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: the discovery through %s:%s cannot be recorded\n", __func__,
               ip, portnum);
        vexo_dfree(login);
        keep_first_status(VEXO_STATUS_FAILURE);
        return VEXO_STATUS_FAILURE;
    }
    // On a failed login, drop_unexchanged removes the record made by this discovery, with no
    // exchange having happened.
    if (VEXO_esx_login(action, options, login, params, initiator, 0, 0) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: discovery login to %s:%s failed\n", __func__, ip, portnum);
        vexo_dfree(login);
        drop_unexchanged(lhba, ip, portnum, which, stood);
        return VEXO_STATUS_FAILURE;
    }
    // The session id sits at offset 0 and its status at 4 of the login answer.
    uint32_t session = le32_at(rec);
    uint32_t session_status = le32_at(rec + kLoginStatus);
    vexo_dfree(login);

    VEXO_status_t result = VEXO_STATUS_SUCCESS;
    const bool exchanged = (session_status & kSessionOpen) != 0;
    if (exchanged) {
        uint8_t *buf = static_cast<uint8_t *>(vexo_dmalloc(VEXO_SENDTARGETS_BUFFER_SIZE));
        uint8_t *more = nullptr;
        if (!buf) {
            vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
            result = VEXO_STATUS_FAILURE;
        } else {
            std::memset(buf, 0, VEXO_SENDTARGETS_BUFFER_SIZE);
            // The request carries the session id at 0 and the text key at 8. The key is shorter
            // than its 256-byte field because snprintf bounded it.
            put_le32(buf, session);
            put_le32(buf + 4, 1);
            std::memcpy(buf + kTextKey, key, std::strlen(key));
            VEXO_status_t st = ioctl_sendtargets(port, reinterpret_cast<ISCSI_SEND_TARGETS_PARAMS *>(buf),
                                                 VEXO_SENDTARGETS_BUFFER_SIZE, domain, phba);
            // A cut answer still holds whole entries up to the buffer's end, so it is built like a
            // full one.
            bool cut = st == VEXO_STATUS_INSUFFICIENT_BUFFER;
            uint32_t count = 0;
            if (st != VEXO_STATUS_SUCCESS && !cut) {
                vexo_set_fixed_status(VEXO_STATUS_CANNOT_DISCOVER_TARGET);
                result = VEXO_STATUS_FAILURE;
            } else {
                result = build_answer(buf, lhba, context, action, params, &count);
            }
            // Only Trelmont firmware keeps the rest of a cut answer.
            if (result == VEXO_STATUS_SUCCESS && cut && aw == AW_TYPE_TRELMONT && most > count) {
                more = static_cast<uint8_t *>(vexo_dmalloc(VEXO_SENDTARGETS_BUFFER_SIZE));
                if (!more) {
                    vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
                    result = VEXO_STATUS_FAILURE;
                } else {
                    std::memset(more, 0, VEXO_SENDTARGETS_BUFFER_SIZE);
                    // Asks for the targets after those already built. For example, with most 128
                    // and 40 built, the start index is 40 and the count 88. The count is capped to
                    // 16 bits.
                    put_le16(more, static_cast<uint16_t>(count));
                    put_le16(more + 2, static_cast<uint16_t>(std::min<uint32_t>(most - count, 0xFFFF)));
                    put_le32(more + 4, kRetrieveFlags);
                    st = ioctl_sendtargets_info(
                        port, reinterpret_cast<ISCSI_RETRIEVE_PARSED_TARGET_INFO_PARAMS *>(more),
                        VEXO_SENDTARGETS_BUFFER_SIZE, domain, phba);
                    if (st != VEXO_STATUS_SUCCESS && st != VEXO_STATUS_INSUFFICIENT_BUFFER) {
                        vexo_set_fixed_status(VEXO_STATUS_CANNOT_DISCOVER_TARGET);
                        result = VEXO_STATUS_FAILURE;
                    } else {
                        uint32_t rest = 0;
                        // Only the result matters here; the second count is not compared.
                        result = build_answer(more, lhba, context, action, params, &rest);
                    }
                }
            }
        }
        if (more)
            vexo_dfree(more);
        if (buf)
            vexo_dfree(buf);
    }

    LOGOUT_TARGET_PARAMS out;
    std::memset(&out, 0, sizeof out);
    put_le32(out.data, session);
    // The session is logged out after every login, whatever the exchange did. The logout's result
    // is checked last so it never hides the discovery's own failure.
    VEXO_status_t logout = ioctl_logout_target(port, &out, domain, phba);
    // Without an exchange the record is dropped. Failing to drop it fails the discovery even when
    // nothing else did.
    if (!exchanged && !drop_unexchanged(lhba, ip, portnum, which, stood))
        result = VEXO_STATUS_FAILURE;
    if (result != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // Every found portal is saved whole: nothing is left for a start to
    // take for static.
    if (exchanged && vexo_unfinished_discovery_end(lhba, ip, portnum, which) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: the record of the discovery through %s:%s stays\n", __func__,
               ip, portnum);
        keep_first_status(VEXO_STATUS_FAILURE);
        return VEXO_STATUS_FAILURE;
    }
    if (logout != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: logout of discovery session %u failed with %d\n", __func__,
               session, logout);
        // A bare generic logout failure is reported as a discovery failure, and any other
        // transport status is kept. Both apply only when no status was told before.
        keep_first_status(logout == VEXO_STATUS_FAILURE ? VEXO_STATUS_CANNOT_DISCOVER_TARGET : logout);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

// The order is: load targets from the file and sync them, list the firmware's targets, and run
// every portal's discovery, counting failures without stopping. Then the list is read again when
// it held targets for unfinished discoveries, and finally sessions and every Target's LUNs are
// read. With 1 of 3 portals failing, the status text reads "1 out of 3 ...".
VEXO_status_t refresh_targets(node *lhba, unsigned int domainid, unsigned int phba_port, node *context, node *action,
                              char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    if (!lhba || !params)
        return VEXO_STATUS_FAILURE;
    if (add_target_from_file(lhba) != 0 || VEXO_sync_targets_with_file(lhba) != 0)
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(lhba);
    // `params` serves as scratch for each reader, so it is cleared before each use.
    std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
    int held = 0;
    if (vexo_firmware_targets(lhba, port, domainid, phba_port, 1, params, &held) != 0)
        return VEXO_STATUS_FAILURE;

    int portals = 0, failed = 0;
    for (node *stp = get_first_instance(child_group(lhba, "Discovery"), "SendTargetPortal"); stp;
         stp = next_group_instance(stp)) {
        ++portals;
        // Empty parameters make each portal's discovery ask for SendTargets=All.
        char none[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
        std::memset(none, 0, sizeof none);
        if (discover_targets(stp, internal_get_node(stp, "DiscoverTargets", VEXO_NODE_ACTION), none) !=
            VEXO_STATUS_SUCCESS)
            ++failed;
    }
    // Targets the list held for a discovery that had not finished: those
    // the discoveries above did not save are the list's again once their
    // records are gone.
    if (held) {
        std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
        if (vexo_firmware_targets(lhba, port, domainid, phba_port, 1, params, &held) != 0)
            return VEXO_STATUS_FAILURE;
    }

    std::memset(params, 0, sizeof(char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE]));
    get_all_sessions(lhba, port, domainid, phba_port, context, action, params);
    for (node *t = get_first_instance(lhba, "Target"); t; t = next_group_instance(t)) {
        char check[VEXO_VALUE_SIZE] = {0};
        get_all_luns(t, domainid, phba_port, t, internal_get_node(t, "ReScanLUNS", VEXO_NODE_ACTION), params, check);
    }

    if (failed) {
        char text[VEXO_VALUE_SIZE];
        std::snprintf(text, sizeof text, "%d out of %d SendTargetsPortals are failed to discover targets.", failed,
                      portals);
        vexo_set_last_status(VEXO_STATUS_REFRESH_TARGET_FAILURE, text);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_AddSendTargetPortal(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *lhba = up(context, "LogicalHBA");
    node *iscsi = up(lhba, "iSCSIPhysicalHBA");
    node *adapter = up(iscsi, "Arcwright");
    node *mac = internal_get_node(child_group(child_group(iscsi, "Network"), "NICConfiguration"), "MACAddress",
                                  VEXO_NODE_PROPERTY);
    if (!context || !lhba || !iscsi || !adapter || !mac)
        return VEXO_STATUS_FAILURE;
    // Validates the address and port before anything is read from them.
    if (vexo_portal_form(params[0], params[1]) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;

    char ip[VEXO_VALUE_SIZE];
    copy_text(ip, sizeof ip, params[0]);
    int aw = get_aw_type(adapter);
    // More than 15 characters cannot be a dotted IPv4 address, and these adapter types take IPv4
    // portals only.
    if ((aw == AW_TYPE_AW2 || aw == AW_TYPE_AW3) && std::strlen(ip) >= 16) {
        vexo_set_fixed_status(VEXO_STATUS_IPV6_NOT_SUPPORTED);
        return VEXO_STATUS_FAILURE;
    }
    if (disabled(lhba)) {
        vexo_set_fixed_status(VEXO_STATUS_ISCSI_NOT_ENABLED);
        return VEXO_STATUS_FAILURE;
    }
    for (node *stp = get_first_instance(context, "SendTargetPortal"); stp; stp = next_group_instance(stp)) {
        char sip[VEXO_VALUE_SIZE] = {0}, sport[VEXO_VALUE_SIZE] = {0};
        if (internal_get_property(stp, "IPAddress", sip) == VEXO_STATUS_SUCCESS &&
            internal_get_property(stp, "PortNumber", sport) == VEXO_STATUS_SUCCESS && std::strcmp(sip, ip) == 0 &&
            std::strcmp(sport, params[1]) == 0) {
            // Already a node: told, but not an error.
            vexo_set_fixed_status(VEXO_STATUS_DUPLICATE_STP);
            // A portal already present as a node is reported with the duplicate status but
            // succeeds. One found only in the file fails below.
            return VEXO_STATUS_SUCCESS;
        }
    }
    const int duplicate =
        VEXO_check_for_duplicate_tgt(adapter, iscsi, lhba, "", ip, params[1], VEXO_FILE_SAVED_PORTALS, 0);
    if (duplicate < 0)
        return VEXO_STATUS_FAILURE;
    if (duplicate == 1) {
        vexo_set_fixed_status(VEXO_STATUS_DUPLICATE_STP);
        return VEXO_STATUS_FAILURE;
    }

    char p[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    // initialize_SendTargetPortal works on a copy, so params stays as given for the port written
    // below.
    std::memcpy(p, params, sizeof p);
    node *stp = initialize_SendTargetPortal(context, context, action, p);
    if (!stp)
        return VEXO_STATUS_FAILURE;
    char values[12][VEXO_VALUE_SIZE];
    std::memset(values, 0, sizeof values);
    node *ini = child_group(lhba, "InitiatorLoginOptions");
    node *ini_auth = child_group(ini, "Authentication");
    node *opts = child_group(stp, "SendTargetPortalLoginOptions");
    node *auth = child_group(opts, "Authentication");
    // The portal inherits the initiator's login options and CHAP values, which the line below also
    // saves.
    bool ok = ini && ini_auth && opts && auth && set_prop_val(stp, "IPAddress", "%s", ip) == VEXO_STATUS_SUCCESS &&
              set_prop_val(stp, "PortNumber", "%d", std::atoi(params[1])) == VEXO_STATUS_SUCCESS &&
              set_prop_val(stp, "PortMacAddress", "%s", mac->u.prop->val) == VEXO_STATUS_SUCCESS;
    for (int i = 0; ok && i < 6; ++i)
        ok = internal_get_property(ini, kLoginValueNames[i], values[i]) == VEXO_STATUS_SUCCESS &&
             set_prop_val(opts, kLoginValueNames[i], "%s", values[i]) == VEXO_STATUS_SUCCESS;
    for (int i = 0; ok && i < 6; ++i)
        ok = internal_get_property(ini_auth, kAuthValueNames[i], values[6 + i]) == VEXO_STATUS_SUCCESS &&
             set_prop_val(auth, kAuthValueNames[i], "%s", values[6 + i]) == VEXO_STATUS_SUCCESS;
    char key[3][VEXO_FIELD_SIZE];
    ok = ok && vexo_lhba_instance_key(lhba, key) == 0;
    // The new node is deleted on any failure, so the tree never holds a portal the file lacks.
    if (!ok) {
        delete_node(stp);
        return VEXO_STATUS_FAILURE;
    }

    // Line order: key, address, port, MAC, then InitialR2T, ImmediateData,
    // HeaderDigest, DataDigest, the five CHAP values, CHAPParam, HeaderParam,
    // DataParam.
    const char *fields[VEXO_SAVESTP_FIELDS] = {key[0],     key[1],     key[2],     ip,         params[1],
                                               mac->u.prop->val,       values[0],  values[1],  values[2],
                                               values[3],  values[6],  values[7],  values[8],  values[9],
                                               values[10], values[11], values[4],  values[5]};
    if (vexo_append_persistence_line(VEXO_SAVED_PORTALS_FILE, fields, VEXO_SAVESTP_FIELDS) != 0) {
        // A portal the file does not hold could not be used for discovery.
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: the portal line could not be saved\n", __func__);
        delete_node(stp);
        keep_first_status(VEXO_STATUS_FAILURE);
        return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t do_DeleteSendTargetPortal(node *context, node *, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    // params[0] selects the portal instance.
    node *stp = get_selected_group_node(context, "SendTargetPortal", params[0]);
    if (!stp) {
        // One the start left out gets the adapter's own reason.
        if (!backend_missing_child(context, "SendTargetPortal"))
            vexo_set_fixed_status(VEXO_STATUS_INVALID_INSTANCE_NUM);
        return VEXO_STATUS_FAILURE;
    }
    char ip[VEXO_VALUE_SIZE] = {0}, port[VEXO_VALUE_SIZE] = {0};
    if (internal_get_property(stp, "IPAddress", ip) != VEXO_STATUS_SUCCESS ||
        internal_get_property(stp, "PortNumber", port) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // Its unfinished discoveries go first: once the portal is gone none can
    // be repeated, and the firmware's targets are then the start's to save.
    node *lhba = up(context, "LogicalHBA");
    if (vexo_unfinished_discovery_end(lhba, ip, port, nullptr) != 0) {
        keep_first_status(VEXO_STATUS_FAILURE);
        return VEXO_STATUS_FAILURE;
    }
    // The file line goes before the node; if its removal fails, the node stays, so both still
    // agree.
    if (VEXO_remove_entry_from_file(lhba, nullptr, ip, port, VEXO_ANY_ISID, VEXO_FILE_SAVED_PORTALS) != 0)
        return VEXO_STATUS_FAILURE;
    return delete_node(stp) == VEXO_STATUS_SUCCESS ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}

VEXO_status_t do_DiscoverTargets(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *lhba = up(context, "LogicalHBA");
    if (!lhba)
        return VEXO_STATUS_FAILURE;
    // Checked before any login, so a disabled LogicalHBA makes no firmware calls.
    if (disabled(lhba)) {
        vexo_set_fixed_status(VEXO_STATUS_ISCSI_NOT_ENABLED);
        return VEXO_STATUS_FAILURE;
    }
    return discover_targets(context, action, params) == VEXO_STATUS_SUCCESS ? VEXO_STATUS_SUCCESS
                                                                              : VEXO_STATUS_FAILURE;
}

VEXO_status_t do_RefreshAvailableTargets(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *lhba = up(context, "LogicalHBA");
    if (!lhba)
        return VEXO_STATUS_FAILURE;
    if (disabled(lhba)) {
        vexo_set_fixed_status(VEXO_STATUS_ISCSI_NOT_ENABLED);
        return VEXO_STATUS_FAILURE;
    }
    return refresh_targets(lhba, get_domain_id(context), get_phba_port_number(context), context, action, params);
}

VEXO_status_t do_ConfigureiSNSServer(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    int32_t tcp_port = VEXO_ISNS_DEFAULT_PORT;
    // tcp_port starts at VEXO_ISNS_DEFAULT_PORT before vexo_param_number reads params[1].
    if (vexo_param_number(action, params, 1, &tcp_port) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    node *iscsi = up(context, "iSCSIPhysicalHBA");
    node *adapter = up(iscsi, "Arcwright");
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    int aw = get_aw_type(adapter);
    // At least one LogicalHBA must exist under the physical HBA.
    if (aw == AW_TYPE_UNREADABLE || !get_first_instance(iscsi, "LogicalHBA"))
        return VEXO_STATUS_FAILURE;
    if (aw == AW_TYPE_AW3 && get_first_instance(context, "iSNSServer")) {
        // One server only on these adapters.
        vexo_set_fixed_status(VEXO_STATUS_SET_DISCOVERY_FAILED);
        return VEXO_STATUS_FAILURE;
    }
    uint8_t addr[16] = {0};
    uint8_t type = 1;
    // IPv4 is tried first; otherwise the text must be IPv6, stored as 16 bytes with type 16.
    if (!validateIPAddress(params[0], addr, VEXO_IP_HOST)) {
        char v6[40];
        copy_text(v6, sizeof v6, params[0]);
        if (validateIPv6Address(v6) != VEXO_STATUS_SUCCESS) {
            vexo_set_fixed_status(VEXO_STATUS_API_INVALID_VALUE);
            return VEXO_STATUS_FAILURE;
        }
        StrToU8IPv6(v6, addr);
        type = 16;
    }
    int port = get_port_number(context);
    unsigned int phba = get_phba_port_number(context);
    DISCOVERY_PARAMS d;
    VEXO_status_t st = read_discovery(port, 0, phba, &d);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    uint8_t *srv = d.data + kSrvList;
    // Only the first slot is written. An empty list gets count 1. A list of 2 keeps count 2, with
    // slot 0 replaced and slot 1 unchanged.
    if (le32_at(d.data + kSrvCount) == 0)
        put_le32(d.data + kSrvCount, 1);
    else
        std::memset(srv, 0, kSrvSize);
    srv[3] = type;
    std::memcpy(srv + 4, addr, type == 1 ? 4 : 16);
    // The TCP port sits at offset 24 of the 28-byte entry, after the 16-byte address at 4.
    put_le16(srv + 24, static_cast<uint16_t>(tcp_port));
    st = put_entity(context, 0, &d);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    uint16_t flags = le16_at(d.data + kIsnsFlags);
    put_le16(d.data + kIsnsFlags, static_cast<uint16_t>((flags | kIsnsByAddress) & ~kIsnsByDhcp));
    st = write_discovery(port, 0, phba, &d);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    return rebuild_isns(iscsi, port, 0, phba, context, action);
}

VEXO_status_t do_DeleteiSNSServer(node *context, node *action, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    int32_t index = -1;
    if (vexo_param_number(action, params, 0, &index) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    node *server = get_selected_group_node(context, "iSNSServer", params[0]);
    // The index must also lie inside the firmware's 4 slots, since it places the memmove below.
    if (!server || index < 0 || static_cast<size_t>(index) >= kSrvMax) {
        vexo_set_fixed_status(VEXO_STATUS_INVALID_INSTANCE_NUM);
        return VEXO_STATUS_FAILURE;
    }
    int port = get_port_number(context);
    unsigned int phba = get_phba_port_number(context);
    DISCOVERY_PARAMS d;
    VEXO_status_t st = read_discovery(port, 0, phba, &d);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    // Only the named server goes; the others, the entity and the SLP
    // settings stay as the firmware holds them.
    uint32_t count = std::min<uint32_t>(le32_at(d.data + kSrvCount), kSrvMax);
    uint32_t left = count ? count - 1 : 0;
    uint8_t *list = d.data + kSrvList;
    // Later entries shift down one slot. Deleting index 1 of 4 moves slots 2 and 3 to 1 and 2 and
    // clears slot 3.
    std::memmove(list + kSrvSize * index, list + kSrvSize * (index + 1), kSrvSize * (kSrvMax - index - 1));
    std::memset(list + kSrvSize * (kSrvMax - 1), 0, kSrvSize);
    put_le32(d.data + kSrvCount, left);
    uint16_t flags = le16_at(d.data + kIsnsFlags);
    // Keeps only the enable bit and sets ByAddress, which clears the DHCP source.
    put_le16(d.data + kIsnsFlags, static_cast<uint16_t>(kIsnsByAddress | (flags & kIsnsEnabled)));

    VEXO_status_t wrote = ioctl_set_discoveryparams(port, &d, 0, phba);
    // A failed write is checked against a fresh read. When the firmware already holds the
    // shortened count, the write took effect and the node is deleted anyway.
    if (wrote != VEXO_STATUS_SUCCESS) {
        DISCOVERY_PARAMS now;
        st = read_discovery(port, 0, phba, &now);
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        if (le32_at(now.data + kSrvCount) != left) {
            vexo_set_fixed_status(wrote == VEXO_STATUS_DEST_HOST_UNREACHABLE ? VEXO_STATUS_DEST_HOST_UNREACHABLE
                                                                              : VEXO_STATUS_SET_DISCOVERY_FAILED);
            return VEXO_STATUS_FAILURE;
        }
    }
    return delete_node(server) == VEXO_STATUS_SUCCESS ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}

VEXO_status_t do_DiscoveryiSNSThruDHCP(node *context, node *action, char[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *iscsi = up(context, "iSCSIPhysicalHBA");
    if (!iscsi)
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(context);
    unsigned int phba = get_phba_port_number(context);
    for (node *lhba = get_first_instance(iscsi, "LogicalHBA"); lhba; lhba = next_group_instance(lhba)) {
        // Each LogicalHBA's instance number is its domain.
        unsigned int domain = static_cast<unsigned int>(lhba->u.grp->multi_instance->instance);
        DISCOVERY_PARAMS d;
        VEXO_status_t st = read_discovery(port, domain, phba, &d);
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        uint16_t flags = le16_at(d.data + kIsnsFlags);
        put_le16(d.data + kIsnsFlags, static_cast<uint16_t>((flags | kIsnsByDhcp) & ~kIsnsByAddress));
        st = put_entity(context, domain, &d);
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        st = write_discovery(port, domain, phba, &d);
        if (st != VEXO_STATUS_SUCCESS)
            return st;
        // The loop stops at the first failing domain, and the domains before it stay written.
        if (rebuild_isns(iscsi, port, domain, phba, context, action) != VEXO_STATUS_SUCCESS)
            return VEXO_STATUS_FAILURE;
    }
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t handle_discoveryparams(node *property, char *value, int type)
{
    node *isns = property ? property->parent : nullptr;
    if (!isns || !value)
        return VEXO_STATUS_FAILURE;
    int port = get_port_number(isns);
    unsigned int phba = get_phba_port_number(isns);
    if (type == 0) {
        if (get_discovery_params(port, 0, phba, isns) != 0)
            return VEXO_STATUS_FAILURE;
        // The answer comes from the property just refreshed by get_discovery_params.
        copy_text(value, VEXO_VALUE_SIZE, property->u.prop->val);
        return VEXO_STATUS_SUCCESS;
    }
    DISCOVERY_PARAMS d;
    VEXO_status_t st = read_discovery(port, 0, phba, &d);
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    // Only "Yes", in any case, enables; any other value disables.
    bool yes = strcasecmp(value, "Yes") == 0;
    uint16_t flags = le16_at(d.data + kIsnsFlags);
    // Enabling what is already enabled writes nothing. Disabling is written even when the bit is
    // already clear.
    if (yes && (flags & kIsnsEnabled))
        return VEXO_STATUS_SUCCESS;
    // Only the enable bit changes: the configured servers stay.
    flags = static_cast<uint16_t>(yes ? (flags | kIsnsEnabled) : (flags & ~kIsnsEnabled));
    put_le16(d.data + kIsnsFlags, flags);
    st = ioctl_set_discoveryparams(port, &d, 0, phba);
    if (st != VEXO_STATUS_SUCCESS) {
        vexo_set_fixed_status(VEXO_STATUS_SET_DISCOVERY_FAILED);
        return st;
    }
    // Read back so iSNSEnabled shows what the firmware took.
    return get_discovery_params(port, 0, phba, isns) == 0 ? VEXO_STATUS_SUCCESS : VEXO_STATUS_FAILURE;
}
