/*
 * Fills the iSCSIStatistics and iSCSISessionStatistics groups from four firmware records: node
 * attributes, initiator instance statistics, login statistics and session attributes. A property
 * read enters through a handle_* function, which answer_from sends to the reader for its group's
 * owner. That reader fetches its record and writes the group's properties, and the requested
 * property is then answered through answer_cached. Fixed records come through read_record, and
 * most of their counters are laid out in CounterRow tables written by set_counter_rows. The
 * session reader first lists the active session handles, then asks for attributes in batches until
 * its own session's handle appears.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_statistics.h"

#include <cstring>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"

namespace
{

// MIB_NODE_ATTRIB inside GET_ISCSI_NODE_ATTRIB_PARAMS, and its first portal.
const size_t kNodeRoles = 12, kPortalCount = 14, kPortal = 720;
// MIB_INITIATOR_INSTANCE_STATISTICS
const size_t kRmtNodeName = 20, kNameSize = 224;
// MIB_INTR_LOGIN_STATISTICS
const size_t kTgtFailureName = 236, kTgtFailureAddr = 464, kLoginCounters = 488;
// GET_ALL_SESSION_ID_PARAMS and GET_SESSION_ATTRIBUTES_PARAMS
const uint32_t kActiveSessions = 0xC0, kSsnAttrMagic = 0xA1B2C3D4;
// Entry e of a batch answer starts at 8 + 1276*e, e.g. entry 2 at 2560. Each entry's first word is
// the session handle matched below.
const size_t kListHead = 8, kAttrHead = 8, kAttrEntry = 1276;
// The firmware answers a full batch in one buffer.
const size_t kBatchBuffer = ISCSI_SSN_ATTR_BATCH * ISCSI_SSN_ATTR_SLOT;
// Together the asserts keep one full batch inside the buffer and inside the 16-bit length the
// command carries.
static_assert(kBatchBuffer >= kAttrHead + ISCSI_SSN_ATTR_BATCH * kAttrEntry, "a batch answer fits its buffer");
static_assert(kBatchBuffer <= UINT16_MAX, "a batch travels in one command");

// Low word first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
uint64_t le64(const uint8_t *p)
{
    return static_cast<uint64_t>(le32_at(p)) | static_cast<uint64_t>(le32_at(p + 4)) << 32;
}

int d(uint32_t v)
{
    // Reinterprets the 32-bit word as int, so 0xFFFFFFFF prints as -1 under %d.
    return static_cast<int>(v);
}

int failed(VEXO_status_t s)
{
    // Gives 0 or 1, so the results of several writes can be ORed into one failure flag.
    return s == VEXO_STATUS_SUCCESS ? 0 : 1;
}

// Reads a statistics record through `ask` into counted memory; null, with
// `failure` as the last status, when memory is short or the command fails.
// `caller` and `command` name the failure in the log.
template <typename Rec>
Rec *read_record(VEXO_status_t (*ask)(int, Rec *, uint32_t, uint32_t), int aw_port_number, unsigned int domainid,
                 unsigned int phba_port, const char *caller, const char *command, VEXO_status_t failure)
{
    // Zeroed, so the record reads as zero wherever the firmware leaves it unwritten.
    Rec *rec = static_cast<Rec *>(vexo_dcalloc(sizeof(Rec)));
    if (!rec) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return nullptr;
    }
    VEXO_status_t st = ask(aw_port_number, rec, domainid, phba_port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s failed with status = %d\n", caller, command, st);
        vexo_dfree(rec);
        // The caller's `failure` status replaces the command's own.
        vexo_set_fixed_status(failure);
        return nullptr;
    }
    return rec;
}

// Writes straight into the cached value, as the node attribute reader does
// for its first three properties.
void cache(node *group, const char *name, const char *format, unsigned int v)
{
    // A property missing from the group is skipped without error.
    node *p = internal_get_node(group, name, VEXO_NODE_PROPERTY);
    if (p)
        SET_CACHE_PROP_VAL(p, format, v);
}

// Indexed by the record's failure type word; a type past the end leaves LastSessionFailureType
// unwritten.
const char *const kSessionFailureType[] = {"OtherErrors", "DigestErrors", "ConnectionTimeoutErrors",
                                           "FormatErrors"};
// Indexed by the login failure type word; a type past the end leaves LastFailureType unwritten.
const char *const kLoginFailureType[] = {"UnknownFailure",
                                         "LoginAcceptFailure",
                                         "OtherFailure",
                                         "LoginRedirectFailure",
                                         "LoginAuthorizationFailure",
                                         "LoginAuthenticationFailure",
                                         "LoginNegotiationFailure"};

// The counters of MIB_INITIATOR_INSTANCE_STATISTICS before and after the
// last failure's type and remote name.
const CounterRow kSessionCounts[] = {
    {"SessionCount", 8, COUNTER_SIGNED},
    {"SessionFailureCount", 12, COUNTER_SIGNED},
};
// These start at 244, right after the 224-byte remote name that begins at 20.
const CounterRow kSessionErrors[] = {
    {"SessionDigestErrors", 244, COUNTER_SIGNED},
    {"SessionConnectionTimeout", 248, COUNTER_SIGNED},
    {"SessionFormatErrors", 252, COUNTER_SIGNED},
};

// The counters of MIB_INTR_LOGIN_STATISTICS before the last failure, and
// the answer counters from kLoginCounters on.
const CounterRow kLoginFailures[] = {
    {"LoginFailures", 224, COUNTER_SIGNED},
    {"LastFailureTime", 228, COUNTER_SIGNED},
};
// Eight consecutive words, from 488 to 516.
const CounterRow kLoginAnswers[] = {
    {"LoginAcceptRsps", kLoginCounters, COUNTER_SIGNED},
    {"LoginOtherFailRsps", kLoginCounters + 4, COUNTER_SIGNED},
    {"LoginRedirectRsps", kLoginCounters + 8, COUNTER_SIGNED},
    {"LoginAuthFailRsps", kLoginCounters + 12, COUNTER_SIGNED},
    {"LoginAuthFails", kLoginCounters + 16, COUNTER_SIGNED},
    {"LoginNegoFails", kLoginCounters + 20, COUNTER_SIGNED},
    {"LogoutNormals", kLoginCounters + 24, COUNTER_SIGNED},
    {"LogoutOthers", kLoginCounters + 28, COUNTER_SIGNED},
};

// The counters of one MIB_SESSION_ATTRIBUTES entry around its two 64-bit
// octet counts; unsigned 32-bit counters read alike on both word sizes.
const CounterRow kSsnDirectionPdus[] = {
    {"SessionDirection", 4, COUNTER_SIGNED},
    {"CmdPdus", 72, COUNTER_UNSIGNED},
    {"RspPdus", 76, COUNTER_UNSIGNED},
};
// Written in this order: the timeout counter at 100 before the digest counter at 96.
const CounterRow kSsnErrors[] = {
    {"CxnTimeoutErrors", 100, COUNTER_SIGNED},
    {"DigestErrors", 96, COUNTER_SIGNED},
};

// The eight session statistics of one MIB_SESSION_ATTRIBUTES entry.
int write_session_stats(node *stats, const uint8_t *e)
{
    // Holds the 32-byte alias at offset 40 plus a terminator.
    char alias[33];
    field_text(alias, sizeof alias, e + 40, 32);
    int r = 0;
    r |= failed(set_prop_val(stats, "SessionTargetAlias", "%s", alias));
    r |= set_counter_rows(stats, e, kSsnDirectionPdus);
    // Each gets the full 64-bit value, from offsets 80 and 88.
    r |= failed(set_prop_val(stats, "TxDataOctetsHigh", "%llu", static_cast<unsigned long long>(le64(e + 80))));
    r |= failed(set_prop_val(stats, "RxDataOctetsHigh", "%llu", static_cast<unsigned long long>(le64(e + 88))));
    r |= set_counter_rows(stats, e, kSsnErrors);
    return r;
}

// One handler form for the four groups of readers.
typedef int (*stats_reader)(int, unsigned int, unsigned int, node *);

VEXO_status_t answer_from(stats_reader reader, node *property, char *value)
{
    // The property sits in a statistics group whose parent is the owner the reader wants. Without
    // that grandparent, the call returns FAILURE before anything is read.
    node *group = property ? property->parent : nullptr;
    node *owner = group ? group->parent : nullptr;
    if (!owner)
        return VEXO_STATUS_FAILURE;
    if (reader(get_port_number(property), get_domain_id(property), get_phba_port_number(property), owner) != 0)
        return VEXO_STATUS_FAILURE;
    // The reader has just written the group, so the answer comes from what it stored.
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

} // namespace

// NodeRoles, PortalCount and NodeCount go into the cache through cache(). The portal fields go
// through set_prop_val, and only those count toward the result.
int get_NodeAttr_Params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *owner)
{
    node *stats = child_group(owner, "iSCSIStatistics");
    if (!stats)
        return 1;
    GET_ISCSI_NODE_ATTRIB_PARAMS *rec = read_record(ioctl_get_node_params, aw_port_number, domainid, phba_port,
                                                    __func__, "ioctl_get_node_params", VEXO_STATUS_NODE_ATTRIB_FAILED);
    if (!rec)
        return 1;
    const uint8_t *b = rec->data;
    // Signed fields, shown as the hexadecimal of their 32-bit extension.
    cache(stats, "NodeRoles", "%x", static_cast<unsigned int>(static_cast<int16_t>(le16_at(b + kNodeRoles))));
    cache(stats, "PortalCount", "%x", static_cast<unsigned int>(static_cast<int16_t>(le16_at(b + kPortalCount))));
    cache(stats, "NodeCount", "%d", le32_at(b));
    // In the portal, the row status word is at 724, the role byte at 728, the protocol byte at 729
    // and the 16-bit tag at 732.
    const uint8_t *portal = b + kPortal;
    int r = 0;
    r |= failed(set_prop_val(stats, "PortRowStatus", "%d", d(le32_at(portal + 4))));
    r |= failed(set_prop_val(stats, "PortalRole", "%x", static_cast<unsigned int>(portal[8])));
    r |= failed(set_prop_val(stats, "PortalProtocol", "%x", static_cast<unsigned int>(portal[9])));
    r |= failed(set_prop_val(stats, "PortalTag", "%d", static_cast<int>(le16_at(portal + 12))));
    vexo_dfree(rec);
    return r;
}

int get_intr_stats_Params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *owner)
{
    node *stats = child_group(owner, "iSCSIStatistics");
    if (!stats)
        return 1;
    MIB_INITIATOR_INSTANCE_STATISTICS *rec =
        read_record(ioctl_get_intr_inst_params, aw_port_number, domainid, phba_port, __func__,
                    "ioctl_get_intr_inst_params", VEXO_STATUS_INTR_STATS);
    if (!rec)
        return 1;
    const uint8_t *b = rec->data;
    char name[kNameSize + 1];
    field_text(name, sizeof name, b + kRmtNodeName, kNameSize);
    // The failure type word is at 16, between the counters at 8 and 12 and the name at 20.
    uint32_t type = le32_at(b + 16);
    int r = set_counter_rows(stats, b, kSessionCounts);
    if (type < sizeof kSessionFailureType / sizeof kSessionFailureType[0])
        r |= failed(set_prop_val(stats, "LastSessionFailureType", "%s", kSessionFailureType[type]));
    r |= failed(set_prop_val(stats, "LastSessionRmtNodeName", "%s", name));
    r |= set_counter_rows(stats, b, kSessionErrors);
    vexo_dfree(rec);
    return r;
}

int get_login_stats_Params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *owner)
{
    node *stats = child_group(owner, "iSCSIStatistics");
    if (!stats)
        return 1;
    MIB_INTR_LOGIN_STATISTICS *rec = read_record(ioctl_get_login_params, aw_port_number, domainid, phba_port, __func__,
                                                 "ioctl_get_login_params", VEXO_STATUS_INTR_LOGIN_STATS);
    if (!rec)
        return 1;
    const uint8_t *b = rec->data;
    char name[kNameSize + 1];
    field_text(name, sizeof name, b + kTgtFailureName, kNameSize);
    char addr[ISCSI_IP_ADDRESS_TEXT] = "";
    // The address record at 464 keeps its type byte at 467 and the address from 468, the same
    // layout as PING_PARAMS.
    ipaddr_to_string(b + kTgtFailureAddr + 4, addr, b[kTgtFailureAddr + 3]);
    // The failure type word is at 232, just before the name at 236.
    uint32_t type = le32_at(b + 232);
    int r = set_counter_rows(stats, b, kLoginFailures);
    if (type < sizeof kLoginFailureType / sizeof kLoginFailureType[0])
        r |= failed(set_prop_val(stats, "LastFailureType", "%s", kLoginFailureType[type]));
    r |= failed(set_prop_val(stats, "LastTgtFailureName", "%s", name));
    r |= failed(set_prop_val(stats, "LastTgtFailureAddr", "%s", addr));
    r |= set_counter_rows(stats, b, kLoginAnswers);
    vexo_dfree(rec);
    return r;
}

int get_ssnAttr_Params(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *session)
{
    node *stats = child_group(session, "iSCSISessionStatistics");
    if (!stats)
        return 1;

    GET_ALL_SESSION_ID_PARAMS query;
    std::memset(&query, 0, sizeof query);
    put_le32(query.data, kActiveSessions);
    uint16_t length = 0;
    VEXO_status_t st = ioctl_get_activesessionidbuffersize(aw_port_number, &query, &length, domainid, phba_port);
    // A length below the 8-byte head means no session handle can be listed.
    if (st != VEXO_STATUS_SUCCESS || length < kListHead) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_WARNING, "session_buffer_size = 0\n");
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_BUFFER);
        // Without an active session this one is not running either.
        return 1;
    }

    uint8_t *list = static_cast<uint8_t *>(vexo_dcalloc(length));
    if (!list) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    // The query word is placed again because this buffer, not query, goes to the second call.
    put_le32(list, kActiveSessions);
    st = ioctl_get_activesessionid(aw_port_number, reinterpret_cast<GET_ALL_SESSION_ID_PARAMS *>(list), length,
                                   domainid, phba_port);
    if (st != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_activesessionid failed with status = %d\n", __func__,
               st);
        vexo_dfree(list);
        vexo_set_fixed_status(VEXO_STATUS_SESSION_ID_FAILURE);
        return 1;
    }
    // The count is the firmware's; the buffer bounds it.
    uint32_t count = le32_at(list);
    // Handles are 4 bytes each after the head, so a length of 24 gives room for 4.
    const uint32_t room = static_cast<uint32_t>((length - kListHead) / 4);
    if (count > room)
        count = room;

    uint8_t *batch = static_cast<uint8_t *>(vexo_dcalloc(kBatchBuffer));
    if (!batch) {
        vexo_dfree(list);
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    // Stays 1 when no batch matches. With no listed handles the loop never runs, and no status is
    // set.
    int result = 1;
    uint32_t filled = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Handles are packed into the batch from offset 8. If the batch held 4, six handles would
        // go as 4, then 2.
        std::memcpy(batch + kAttrHead + 4 * filled, list + kListHead + 4 * i, 4);
        ++filled;
        if (filled < ISCSI_SSN_ATTR_BATCH && i + 1 < count)
            continue;
        // The head is written just before the call: the magic word, then how many handles follow.
        put_le32(batch, kSsnAttrMagic);
        put_le32(batch + 4, filled);
        st = ioctl_get_SsnAttr_params(aw_port_number, reinterpret_cast<GET_SESSION_ATTRIBUTES_PARAMS *>(batch),
                                      static_cast<uint16_t>(kBatchBuffer), domainid, phba_port);
        if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_get_SsnAttr_params failed with status = %d\n",
                   __func__, st);
            vexo_set_fixed_status(st == VEXO_STATUS_SESSION_ALREADY_CLOSED ? VEXO_STATUS_SESSION_ALREADY_CLOSED
                                                                            : VEXO_STATUS_SESSION_ATTRIB_FAILED);
            result = 1;
            break;
        }
        // Looked up only after a successful answer; a session without a handle ends the search.
        node_handle *h = group_handle(session);
        if (!h) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:session has no handle\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_SESSION_ATTRIB_FAILED);
            result = 1;
            break;
        }
        // Entries the firmware reports, bounded by the handles asked for and
        // by the buffer.
        uint32_t answered = le32_at(batch + 4);
        // An answered count above the handles sent is cut to filled, which also keeps entries
        // inside the buffer.
        if (answered > filled)
            answered = filled;
        const uint8_t *match = nullptr;
        for (uint32_t e = 0; e < answered && !match; ++e) {
            const uint8_t *entry = batch + kAttrHead + kAttrEntry * e;
            if (le32_at(entry) == static_cast<uint32_t>(h->session_handle))
                match = entry;
        }
        if (match) {
            // The first batch holding this session's handle is the last one asked, and the result
            // is whatever its writes return.
            result = write_session_stats(stats, match);
            break;
        }
        // With no match, the batch is cleared and refilled from the next handle.
        result = 1;
        std::memset(batch, 0, kBatchBuffer);
        filled = 0;
    }
    vexo_dfree(batch);
    vexo_dfree(list);
    return result;
}

// Each handler ignores its int argument and sends the property to its group's reader.
VEXO_status_t handle_NodeAttr_properties(node *property, char *value, int)
{
    return answer_from(get_NodeAttr_Params, property, value);
}

VEXO_status_t handle_intrInstStat_properties(node *property, char *value, int)
{
    return answer_from(get_intr_stats_Params, property, value);
}

VEXO_status_t handle_intrLoginStat_properties(node *property, char *value, int)
{
    return answer_from(get_login_stats_Params, property, value);
}

VEXO_status_t handle_SsnAttr_properties(node *property, char *value, int)
{
    return answer_from(get_ssnAttr_Params, property, value);
}
