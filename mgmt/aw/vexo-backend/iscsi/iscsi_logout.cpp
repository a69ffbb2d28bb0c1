/*
 * Logs a Target out of a session and keeps the adapter's persistent logins, their boot marks and
 * the saved-targets lines in step. do_Logout picks a Session, refuses an open boot session and
 * clears a dead one's boot mark, readies the LUN devices for removal, sends the logout up to three
 * times, then deletes the Connection and Session nodes and rebuilds the LUNs. For a persistent
 * session it then deletes the adapter's persistent login and its saved line, and settles any
 * replacement of it. make_session_persistent goes the other way: it keeps the boot mark, sends the
 * request built by fill_persistent_request, then writes the line with VEXO_update_tgt_entry, and
 * on a failure takes back each earlier step. The last status code is shared state: several steps
 * save it and put it back, so the reason a caller reads is the first real failure.
 */
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "mgmt/aw/vexo-backend/iscsi/iscsi_regions.h"
#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_login_replacement.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_marks.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_targets.h"
#include "mgmt/aw/vexo-backend/transport/byte_order.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_luns.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_objects.h"
#include "mgmt/aw/vexo-backend/linux/driver_queries.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/aw/vexo-backend/transport/vexo_convert.h"
#include "mgmt/aw/vexo-backend/transport/vexo_ioctl.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// LOGIN_TARGET_PARAMS_IN, the layout of a persistent-login request.
const size_t kTgtName = 0, kNameSize = 224, kIp = 224, kPort = 248, kSessionFlags = 508, kEto = 520, kIsid = 524,
             kOptions = 528, kInitiatorName = 1128, kAlias = 1352, kAliasSize = 32, kBtl = 1384;
// Offsets inside the BTL mapping block that starts at kBtl; fill_persistent_request writes 0xFFFF
// to both.
const size_t kBtlOsBus = 14, kBtlOsTarget = 16;
// DELETE_PERSISTENT_LOGIN_PARAMS_IN
const size_t kDelPortal = 224, kDelPort = 248, kDelFlags = 250, kDelIsid = 252, kDelInitiator = 256;
// do_Logout sends the logout ioctl at most this many times and stops at the first success.
const int kLogoutTries = 3;
// clear_dead_boot_session reads these four bytes little-endian, whatever the host byte order.
const size_t kRecordFlags = 16; // session_flags in the session record

// Cut to the field and always ended; a longer text is meant to be cut.
void put_text(uint8_t *p, size_t room, const char *s)
{
    // Copies at most room - 1 bytes so the NUL always fits: with room 224, a 300-character name
    // keeps 223 bytes and ends at byte 223. A null text gives an empty field. room must be at
    // least 1.
    const size_t n = s ? strnlen(s, room - 1) : 0;
    if (n)
        std::memcpy(p, s, n);
    p[n] = '\0';
}

// The adapter group of `n` as found below ROOT by its instance.
node *adapter_of(node *n)
{
    // Callers treat a null result as a failure, so the log line names the adapter instance that
    // could not be found.
    node *adapter = adapter_group_of(n);
    if (!adapter)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get Arcwright%d node\n", __func__, get_aw_instance(n));
    return adapter;
}

// True when the saved-targets file holds the persistent-login line of this
// key, target, portal and qualifier.
struct DuplicateQuery {
    // Points at the three LHBA key fields of the line being written. The walk stops as soon as
    // found turns true.
    const char (*key)[VEXO_FIELD_SIZE];
    const char *name, *address, *port, *qualifier;
    bool found;
};

// Walk callback: returning true goes on to the next line. A line of another LHBA key is skipped.
// Fields 3 to 6 are target name, address, port and qualifier: the name ignores letter case, the
// portal compares by value ("03260" matches "3260"), and the qualifier must match its decimal text
// exactly.
bool duplicate_line(const char (*f)[VEXO_FIELD_SIZE], void *ctx)
{
    DuplicateQuery *q = static_cast<DuplicateQuery *>(ctx);
    if (!vexo_same_lhba_key(f, q->key))
        return true;
    q->found = strcasecmp(f[3], q->name) == 0 && vexo_same_portal(f[4], f[5], q->address, q->port) &&
               std::strcmp(f[6], q->qualifier) == 0;
    return !q->found;
}

// Rebuilds the Target's LUNs after sessions went away; the rebuild's result.
VEXO_status_t rebuild_luns(node *target, unsigned int domainid, unsigned int phba_port)
{
    // get_all_luns gets zeroed params and an empty check text. The Target serves as both context
    // and target, and ReScanLUNS is the action it acts for.
    char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE];
    std::memset(params, 0, sizeof params);
    char check[VEXO_VALUE_SIZE] = "";
    node *rescan = internal_get_node(target, "ReScanLUNS", VEXO_NODE_ACTION);
    return get_all_luns(target, domainid, phba_port, target, rescan, params, check);
}

} // namespace

// Clears the iSCSIBoot mark of a session that is no longer open, reading its flags from the
// session record the adapter returns for its handle. On Trelmont adapters the boot-target TLV is
// deleted as well. Returns 0 or 1, and the record is freed on every path after it is obtained.
int clear_dead_boot_session(const char *who, node *session, int aw_port_number, unsigned int domainid,
                            unsigned int phba_port, int family)
{
    node_handle *sh = group_handle(session);
    if (!sh) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Failed: Invalid session handle.\n", who);
        return 1;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:session_info->session_handle = %d\n", who, sh->session_handle);
    GET_A_SESSION_PARAMS *record = VEXO_get_session_params(sh->session_handle, aw_port_number, domainid, phba_port);
    if (!record) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:pGetASessionParams is NULL.\n", who);
        return 1;
    }
    // The flags are rebuilt byte by byte, so they read the same on any host.
    const uint8_t *f = record->data + kRecordFlags;
    uint32_t flags = static_cast<uint32_t>(f[0]) | static_cast<uint32_t>(f[1]) << 8 |
                     static_cast<uint32_t>(f[2]) << 16 | static_cast<uint32_t>(f[3]) << 24;
    int rc = 0;
    if (VEXO_configure_boot_target(session, flags, "False", aw_port_number, domainid, phba_port) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Failed to set iSCSIBoot property to False.\n", who);
        rc = 1;
    } else if (family == AW_TYPE_TRELMONT &&
               VEXO_delete_boottarget_tlv(aw_port_number, domainid, phba_port, record) != 0) {
        // The entry stays in region 3: so does the mark, or the adapter
        // would boot from a session the firmware no longer calls a boot one.
        if (VEXO_configure_boot_target(session, flags, "True", aw_port_number, domainid, phba_port) != 0)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to restore the boot mark\n", who);
        // Set after the restore attempt, so the reason left behind is the TLV delete and not
        // whatever the restore reported.
        vexo_set_fixed_status(VEXO_STATUS_DELETE_BOOT_TLV_FAILED);
        rc = 1;
    }
    vexo_dfree(record);
    return rc;
}

namespace
{

// VEXO_update_target_params; `check_qualifier` false for a login the
// adapter held under that qualifier until a moment ago.
int fill_persistent_request(ADD_PERSISTENT_LOGIN_PARAMS *request, node *lhba, node *target, int qualifier,
                            const char *address, const char *port, const char *boot_text, const char *initiator_name,
                            int eto, node *own_session, bool check_qualifier)
{
    // Fills a request the caller has already zeroed: the initiator name and alias, the target
    // name, the qualifier, the flags, the ETO, the BTL fields and the portal. It returns 1 as soon
    // as a property cannot be read, and leaves a partly filled request for the caller to free.
    if (!request || !lhba || !target || !address || !port || !initiator_name)
        return 1;
    uint8_t *r = request->data;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "InitiatoriSCSIName = %s\n", initiator_name);
    put_text(r + kInitiatorName, kNameSize, initiator_name);
    char alias[VEXO_VALUE_SIZE], name[VEXO_VALUE_SIZE];
    if (!read_property_text(child_group(lhba, "InitiatoriSCSIName"), "InitiatorAlias", alias))
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "InitiatorAlias = %s\n", alias);
    put_text(r + kAlias, kAliasSize, alias);
    if (!read_property_text(target, "TargetISCSIName", name))
        return 1;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "TargetiSCSIName = %s\n", name);
    put_text(r + kTgtName, kNameSize, name);

    // own_session is left out of the check, so a session made persistent again does not collide
    // with its own qualifier.
    if (check_qualifier && check_for_isid_existence(qualifier, own_session)) {
        vexo_set_fixed_status(VEXO_STATUS_ISID_ALREADY_IN_USE);
        return 1;
    }
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "ISID_Qualifier = %d\n", qualifier);
    // Only the low 16 bits are sent: 0x1234A is written as 0x234A.
    put_le16(r + kIsid, static_cast<uint16_t>(static_cast<uint32_t>(qualifier) & 0xFFFF));

    // Every persistent login is flagged as a target session; "True" in any letter case adds the
    // boot flag.
    uint32_t flags = ISCSI_SESSION_TARGET;
    if (boot_text && strcasecmp(boot_text, "True") == 0)
        flags |= ISCSI_SESSION_BOOT;
    put_le32(r + kSessionFlags, flags);
    // An ETO of 0 is written as 0xFFFFFFFF; any other value is written as it is.
    put_le32(r + kEto, eto == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(eto));
    put_le16(r + kBtl + kBtlOsBus, 0xFFFF);
    put_le16(r + kBtl + kBtlOsTarget, 0xFFFF);

    uint16_t tcp_port = 0;
    // A failure here also returns 1, with the names and qualifier already written into the
    // request.
    if (!fill_ip(r + kIp, address) || !port_number(port, &tcp_port))
        return 1;
    put_le16(r + kPort, tcp_port);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ipaddress = %s\n", "VEXO_update_target_params", address);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "TCPPort = %d\n", tcp_port);
    return 0;
}

} // namespace

// The public entry always checks the qualifier against the Sessions of the tree, other than
// own_session.
int VEXO_update_target_params(ADD_PERSISTENT_LOGIN_PARAMS *request, node *lhba, node *target, int qualifier,
                              const char *address, const char *port, const char *boot_text,
                              const char *initiator_name, int eto, node *own_session)
{
    return fill_persistent_request(request, lhba, target, qualifier, address, port, boot_text, initiator_name, eto,
                                   own_session, true);
}

// Builds the saved-targets line in field order: the three LHBA key fields, target name, address,
// port, qualifier, initiator name, InitialR2T, ImmediateData, HeaderDigest, DataDigest, the five
// Authentication values, TargetType, CHAPParam, HeaderParam, DataParam and the persistence text.
// That is 22 fields. Returns 1 when a property cannot be read or a field cannot be stored.
int vexo_login_line_fields(node *lhba, node *target, const char *address, const char *port, int qualifier,
                           const char *persistence_text, std::vector<std::string> *fields)
{
    if (!lhba || !target || !address || !port || !fields)
        return 1;
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return 1;
    node *opts = child_group(target, "TargetLoginOptions");
    node *auth = child_group(opts, "Authentication");
    if (!opts || !auth)
        return 1;

    char ini[VEXO_VALUE_SIZE], name[VEXO_VALUE_SIZE], type[VEXO_VALUE_SIZE];
    char chap_param[VEXO_VALUE_SIZE], header_param[VEXO_VALUE_SIZE], data_param[VEXO_VALUE_SIZE];
    if (!read_property_text(child_group(lhba, "InitiatoriSCSIName"), "InitiatoriSCSIName", ini) ||
        !read_property_text(target, "TargetISCSIName", name) || !read_property_text(target, "TargetType", type) ||
        !read_property_text(auth, "CHAPParam", chap_param) || !read_property_text(opts, "HeaderParam", header_param) ||
        !read_property_text(opts, "DataParam", data_param))
        return 1;
    static const char *const kOptionNames[] = {"InitialR2T", "ImmediateData", "HeaderDigest", "DataDigest"};
    static const char *const kAuthNames[] = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                                             "TargetCHAPName", "TargetSecret"};
    char values[9][VEXO_VALUE_SIZE];
    for (int i = 0; i < 4; ++i)
        if (!read_property_text(opts, kOptionNames[i], values[i]))
            return 1;
    for (int i = 0; i < 5; ++i)
        if (!read_property_text(auth, kAuthNames[i], values[4 + i]))
            return 1;

    // The line keeps the qualifier in decimal, while the tree shows it as "%02x%02x": qualifier
    // 0x0102 is saved as "258". duplicate_line compares against this text.
    char qualifier_text[16];
    std::snprintf(qualifier_text, sizeof qualifier_text, "%d", qualifier);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:path = %s,%s,%s,%s,%s,%s,%s\n", "VEXO_update_tgt_entry", key[0],
           key[1], key[2], name, address, port, qualifier_text);
    *fields = {key[0],    key[1],    key[2],    name,      address,    port,         qualifier_text, ini,
               values[0], values[1], values[2], values[3], values[4],  values[5],    values[6],      values[7],
               values[8], type,      chap_param, header_param, data_param, persistence_text ? persistence_text : ""};
    // The line mirrors a firmware entry: a line that is not written is a
    // failure the caller has to undo, not a silent gap.
    for (const std::string &f : *fields)
        if (!vexo_field_storable(f.c_str())) {
            vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
            return 1;
        }
    return 0;
}

// Writes the line only when no matching line exists, so a second call for the same login leaves
// one line. The key goes back into fixed arrays because the walk callback reads it in that form.
int VEXO_update_tgt_entry(node *lhba, node *target, const char *address, const char *port, int qualifier,
                          const char *persistence_text)
{
    std::vector<std::string> line;
    if (vexo_login_line_fields(lhba, target, address, port, qualifier, persistence_text, &line) != 0)
        return 1;
    char key[3][VEXO_FIELD_SIZE];
    for (int i = 0; i < 3; ++i)
        std::snprintf(key[i], VEXO_FIELD_SIZE, "%s", line[static_cast<size_t>(i)].c_str());
    // line[3] is the target name and line[6] the decimal qualifier text, the fields duplicate_line
    // compares.
    DuplicateQuery q = {key, line[3].c_str(), address, port, line[6].c_str(), false};
    // A file that cannot be read gets no second copy of a line it may hold.
    if (vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, nullptr, nullptr, duplicate_line, &q) !=
        0)
        return 1;
    if (q.found)
        return 0;
    const char *fields[VEXO_SAVETGT_FIELDS];
    for (int i = 0; i < VEXO_SAVETGT_FIELDS; ++i)
        fields[i] = line[static_cast<size_t>(i)].c_str();
    if (vexo_append_persistence_line(VEXO_SAVED_TARGETS_FILE, fields, VEXO_SAVETGT_FIELDS) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: the persistent login line was not written\n", __func__);
        vexo_set_fixed_status(VEXO_STATUS_ADD_PERSIST_FAILED);
        return 1;
    }
    return 0;
}

namespace
{

// Sends the persistent login alone: no line, no mark. `check_qualifier` as
// in fill_persistent_request.
int send_persistent(node *target, const char *address, const char *port, int qualifier,
                    const MGMT_LOGIN_OPTIONS *login_options, const char *boot_text, const char *initiator_name,
                    int eto, node *own_session, bool check_qualifier)
{
    // The LHBA is the Target's parent. TargetLoginOptions must exist even when login_options are
    // given.
    if (!target || !address || !port || !boot_text || !initiator_name)
        return 1;
    node *lhba = target->parent;
    node *opts = child_group(target, "TargetLoginOptions");
    if (!lhba || !opts)
        return 1;
    int aw_port_number = get_port_number(target);
    unsigned int domainid = get_domain_id(target), phba_port = get_phba_port_number(target);

    ADD_PERSISTENT_LOGIN_PARAMS *request =
        static_cast<ADD_PERSISTENT_LOGIN_PARAMS *>(vexo_dmalloc(sizeof(ADD_PERSISTENT_LOGIN_PARAMS)));
    if (!request) {
        vexo_set_fixed_status(VEXO_STATUS_INSUFFICIENT_MEMORY);
        return 1;
    }
    // fill_persistent_request writes only some fields, so each field it skips stays zero.
    std::memset(request, 0, sizeof *request);
    int rc = fill_persistent_request(request, lhba, target, qualifier, address, port, boot_text, initiator_name, eto,
                                     own_session, check_qualifier);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:status of VEXO_update_target_params = %d\n",
           "make_session_persistent", rc);
    if (rc != 0) {
        vexo_dfree(request);
        return 1;
    }
    // Without given options, the defaults are read first and TargetLoginOptions is laid over them.
    MGMT_LOGIN_OPTIONS options;
    if (login_options) {
        options = *login_options;
    } else {
        options = *get_default_login_options();
        if (get_login_options(opts, &options, 2) != VEXO_STATUS_SUCCESS) {
            vexo_dfree(request);
            return 1;
        }
    }
    // The options are copied raw into the 600 bytes between offset 528 and the initiator name at
    // 1128.
    std::memcpy(request->data + kOptions, &options, sizeof options);

    VEXO_status_t st = ioctl_add_persistent_target(aw_port_number, request, domainid, phba_port);
    vexo_dfree(request);
    if (st == VEXO_STATUS_SUCCESS)
        return 0;
    // These two refusals become the last status and give 1. Any other failure returns the status
    // code itself, so callers test for nonzero.
    if (st == VEXO_STATUS_AUTHENTICATION_FAILURE || st == VEXO_STATUS_LOGIN_DIGEST_ERROR) {
        vexo_set_fixed_status(st);
        return 1;
    }
    // A refusal the response mapping gave only as its result (116 for a
    // plain refusal) is the status too: the add or login that fails on it
    // says why.
    if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
        vexo_set_fixed_status(st);
    return st;
}

bool boot_text_marks(const char *boot_text)
{
    return boot_text && strcasecmp(boot_text, "True") == 0;
}

} // namespace

// Order: keep the boot mark, send the persistent login, write the saved line. A send failure puts
// the mark back. A line failure deletes the adapter entry too, with flag 1, so no file line is
// touched, and then puts the mark back. Either way the status of the first failure is restored.
int make_session_persistent(node *target, const char *address, const char *port, int qualifier,
                            const MGMT_LOGIN_OPTIONS *login_options, const char *boot_text,
                            const char *initiator_name, int eto, node *own_session)
{
    if (!target || !address || !port || !boot_text || !initiator_name)
        return 1;
    node *lhba = target->parent;
    // The mark this login is given is kept before it is sent, for a later
    // replacement of it to give again: the adapter offers no read of it.
    vexo_boot_login login = {};
    // kept is the mark already recorded for this login, and marked the one this call gives; the
    // mark is written only when they differ.
    bool kept = false;
    const bool marked = boot_text_marks(boot_text);
    // Address and port must fit the login record whole, as a cut text would name another portal.
    if (!read_property_text(target, "TargetISCSIName", login.name) ||
        std::strlen(address) >= sizeof login.ip || std::strlen(port) >= sizeof login.port)
        return 1;
    std::snprintf(login.ip, sizeof login.ip, "%s", address);
    std::snprintf(login.port, sizeof login.port, "%s", port);
    login.qualifier = qualifier;
    if (vexo_kept_boot_mark(lhba, login, &kept) != 0 ||
        (kept != marked && vexo_keep_boot_mark(lhba, login, marked) != 0))
        return 1;
    // The mark goes back with the login that does not stand.
    auto unmark = [&] {
        if (kept != marked && vexo_keep_boot_mark(lhba, login, kept) != 0)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the boot mark is not put back.\n", "make_session_persistent");
    };
    int rc = send_persistent(target, address, port, qualifier, login_options, boot_text, initiator_name, eto,
                             own_session, true);
    if (rc != 0) {
        // Saved first, because the mark calls may set a status of their own.
        const vexo_kept_status why = vexo_keep_status();
        unmark();
        vexo_restore_status(why);
        return rc;
    }
    rc = VEXO_update_tgt_entry(lhba, target, address, port, qualifier, "True");
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:VEXO_update_tgt_entry = %d\n", "make_session_persistent", rc);
    if (rc == 0)
        return 0;
    // Keep firmware and file in step: the entry without its line goes.
    const vexo_kept_status why = vexo_keep_status();
    // Flag 1 removes only the adapter's entry; the line it would remove was never written.
    delete_persistent(get_port_number(target), get_domain_id(target), get_phba_port_number(target), target,
                      login.name, address, port, qualifier, initiator_name, 1);
    unmark();
    vexo_restore_status(why);
    return 1;
}

// Sends with the qualifier check off and writes neither line nor mark, for a login the adapter
// held under that qualifier a moment ago.
int vexo_send_persistent_login(node *target, const char *address, const char *port, int qualifier,
                               const MGMT_LOGIN_OPTIONS *login_options, bool boot, const char *initiator_name,
                               int eto)
{
    return send_persistent(target, address, port, qualifier, login_options, boot ? "True" : "False",
                           initiator_name, eto, nullptr, false);
}

// The delete ioctl is sent only when domainid is 0; otherwise only the saved lines are handled.
// Flag 1 stops before the lines.
int delete_persistent(int aw_port_number, unsigned int domainid, unsigned int phba_port, node *target,
                      const char *target_name, const char *address, const char *port, int qualifier,
                      const char *initiator_name, int flag)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:be_port_number = %d\n", __func__, aw_port_number);
    if (!target || !target_name || !address || !port || !initiator_name)
        return 1;
    if (domainid == 0) {
        DELETE_PERSISTENT_LOGIN_PARAMS_IN request;
        std::memset(&request, 0, sizeof request);
        uint8_t *r = request.data;
        put_text(r, kNameSize, target_name);
        uint16_t tcp_port = 0;
        if (!fill_ip(r + kDelPortal, address) || !port_number(port, &tcp_port))
            return 1;
        put_le16(r + kDelPort, tcp_port);
        put_le16(r + kDelFlags, 0);
        // The qualifier goes out with its top bit set: qualifier 5 is written as 0x80000005.
        put_le32(r + kDelIsid, (static_cast<uint32_t>(qualifier) & 0xFFFF) | 0x80000000u);
        put_text(r + kDelInitiator, kNameSize, initiator_name);
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:ipaddr = %s\n", __func__, address);
        // Saved so that a not-found answer leaves the last status as it was before the call.
        const VEXO_status_t before = vexo_last_status_code;
        char before_text[VEXO_LAST_STATUS_SIZE];
        std::memcpy(before_text, vexo_last_status_string, sizeof before_text);
        VEXO_status_t st = ioctl_del_persistent_target(aw_port_number, &request, 0, phba_port);
        if (st == VEXO_STATUS_LOGIN_NOT_FOUND) {
            // The adapter holds no such login (a delete stopped before its
            // lines went removed it already): counted as deleted, so the lines
            // still go instead of refusing every later delete for ever.
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:no such persistent login on the adapter\n", __func__);
            vexo_set_last_status(before, before_text);
        } else if (st != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:ioctl_del_persistent_target is failed\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_DEL_PERSIST_FAILED);
            // Returns the ioctl's own status code, not 1.
            return st;
        }
    }
    // An adapter without its number in the saved files shows none of their
    // lines, so none is its to remove: what the adapter did stands alone.
    if (flag == 1 || !vexo_has_file_number(target))
        return 0;
    // A line left would stand for a login the adapter no longer holds: the
    // caller learns of it. Nothing to remove from a file that is not there.
    if (VEXO_remove_entry_from_file(target->parent, target_name, address, port, qualifier, VEXO_FILE_SAVED_TARGET) !=
            0 &&
        !vexo_persistence_file_missing(VEXO_SAVED_TARGETS_FILE)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the persistent login's lines stay.\n", __func__);
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_FAILURE);
        return 1;
    }
    return 0;
}

// params[0] names the Session instance. When it is empty, the first Session is used and its
// instance is written back into params[0].
VEXO_status_t do_Logout(node *context, node *action_node, char params[VEXO_MAX_PARAMS][VEXO_VALUE_SIZE])
{
    node *target = context;
    if (!target || !action_node || !params)
        return VEXO_STATUS_FAILURE;
    unsigned int domainid = get_domain_id(action_node), phba_port = get_phba_port_number(action_node);

    node *session = nullptr;
    if (params[0][0] == '\0') {
        session = get_first_instance(target, "Session");
        if (!session) {
            vexo_set_fixed_status(VEXO_STATUS_NO_ACTIVE_SESSIONS);
            return VEXO_STATUS_FAILURE;
        }
        std::snprintf(params[0], VEXO_VALUE_SIZE, "%d", session->u.grp->multi_instance->instance);
    } else {
        // The parameter check reads numbers with base detection: name the
        // instance in decimal.
        char instance[16];
        // Base 0 follows the parameter check: "0x10" selects instance 16 and "010" selects
        // instance 8.
        std::snprintf(instance, sizeof instance, "%ld", std::strtol(params[0], nullptr, 0));
        session = get_selected_group_node(target, "Session", instance);
        if (!session) {
            vexo_set_fixed_status(VEXO_STATUS_INVALID_INSTANCE_NUM);
            return VEXO_STATUS_FAILURE;
        }
    }

    node *adapter = adapter_of(action_node);
    if (!adapter)
        return VEXO_STATUS_FAILURE;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get be_type\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    char boot[VEXO_VALUE_SIZE], status[VEXO_VALUE_SIZE];
    if (!read_property_text(session, "iSCSIBoot", boot) || !read_property_text(session, "SessionStatus", status))
        return VEXO_STATUS_FAILURE;
    node_handle *sh = group_handle(session);
    if (!sh)
        return VEXO_STATUS_FAILURE;
    int aw_port_number = sh->aw_port_number;

    // An open boot session cannot be logged out. A boot session that is no longer open has its
    // boot mark cleared before the logout.
    if (strcasecmp(boot, "True") == 0) {
        if (strcasecmp(status, "Open") == 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:Boot Target is configured.\n", __func__);
            vexo_set_fixed_status(VEXO_STATUS_CANNOT_LOGOUT);
            return VEXO_STATUS_FAILURE;
        }
        if (clear_dead_boot_session(__func__, session, aw_port_number, domainid, phba_port, family) != 0)
            return VEXO_STATUS_FAILURE;
    }

    char name[VEXO_VALUE_SIZE], persistent[VEXO_VALUE_SIZE], address[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
    char isid[VEXO_VALUE_SIZE], initiator[VEXO_VALUE_SIZE];
    node *conn = get_first_instance(session, "Connection");
    // Every value the persistent delete needs is read now, because the Connection and Session
    // nodes are deleted after the logout.
    if (!read_property_text(target, "TargetISCSIName", name) ||
        !read_property_text(session, "Persistent", persistent) || !conn || !group_handle(conn) ||
        !read_property_text(conn, "DestinationIPAddress", address) ||
        !read_property_text(conn, "DestinationPortNumber", port) ||
        !read_property_text(session, "ISIDQualifier", isid) ||
        !read_property_text(session, "SessionInitiatorName", initiator))
        return VEXO_STATUS_FAILURE;
    // qualifier_of reads the tree's hex text; a negative result means it could not be read.
    long qualifier = qualifier_of(isid);
    if (qualifier < 0)
        return VEXO_STATUS_FAILURE;

    // A LUN whose device cannot be prepared is only logged; the logout goes on.
    for (node *lun = get_first_instance(target, "LUN"); lun; lun = next_group_instance(lun)) {
        char vendor[VEXO_VALUE_SIZE], model[VEXO_VALUE_SIZE];
        if (!read_property_text(lun, "DeviceVendorName", vendor) || !read_property_text(lun, "DeviceModelNumber", model))
            continue;
        if (os_prepare_device_for_removal(vendor, model) != 0)
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: could not safely remove device for vendor:%s model:%s\n",
                   __func__, vendor, model);
    }

    VEXO_status_t st = VEXO_STATUS_FAILURE;
    VEXO_status_t luns = VEXO_STATUS_SUCCESS;
    // Each try builds a fresh request from the session handle. After three refusals st holds the
    // last one.
    for (int retry = 0; retry < kLogoutTries; ++retry) {
        LOGOUT_TARGET_PARAMS request;
        std::memset(&request, 0, sizeof request);
        put_le32(request.data, static_cast<uint32_t>(sh->session_handle));
        st = ioctl_logout_target(aw_port_number, &request, domainid, phba_port);
        if (st == VEXO_STATUS_SUCCESS) {
            // An earlier refusal's status does not describe this outcome.
            if (retry > 0)
                vexo_set_last_status(VEXO_STATUS_SUCCESS, "");
            // The Connection is deleted before its Session.
            delete_with_handle(conn);
            delete_with_handle(session);
            luns = rebuild_luns(target, domainid, phba_port);
            break;
        }
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:retry_count = %d\n", __func__, retry + 1);
    }
    // A rebuild result of 90 sets this text as the last status, while the call still returns
    // success.
    if (luns == 90)
        vexo_set_last_status(static_cast<VEXO_status_t>(90),
                             "Logout succeeded but could not get LUN info for some sessions.");
    // luns keeps its initial success when no logout went through, so only this return applies.
    if (st != VEXO_STATUS_SUCCESS)
        return st;
    if (strcasecmp(persistent, "True") != 0)
        return VEXO_STATUS_SUCCESS;
    // Flag 0 removes the saved line along with the adapter's entry.
    if (delete_persistent(aw_port_number, domainid, phba_port, target, name, address, port,
                          static_cast<int>(qualifier), initiator, 0) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:delete_persistent failed\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    // A replacement of this login that did not finish ends with it.
    vexo_boot_login login = {};
    std::snprintf(login.name, sizeof login.name, "%s", name);
    std::snprintf(login.ip, sizeof login.ip, "%s", address);
    std::snprintf(login.port, sizeof login.port, "%s", port);
    login.qualifier = static_cast<int>(qualifier);
    // Only a target whose adapter has a file number has lines, and so replacements, to settle.
    if (vexo_has_file_number(target) &&
        vexo_settle_replacements(target->parent, target, name, address, port, &login, nullptr) != 0)
        return VEXO_STATUS_FAILURE;
    return VEXO_STATUS_SUCCESS;
}

// Walks the Target's Sessions; flag 1 limits the walk to those on the given portal.
// *active_session is only ever set to 1, so the caller sets it to 0 beforehand. A closed or failed
// session has its boot mark cleared and its persistent login deleted, lines included. Any
// unreadable property returns 1.
int VEXO_check_session_status(node *target, const char *target_name, int aw_port_number, int *active_session,
                              node *action_node, node *portal, int flag)
{
    if (!target || !target_name || !action_node || !active_session || (flag == 1 && !portal))
        return 1;
    unsigned int domainid = get_domain_id(action_node), phba_port = get_phba_port_number(action_node);
    node *adapter = adapter_of(target);
    if (!adapter)
        return 1;
    const int family = get_aw_type(adapter);
    if (family == AW_TYPE_UNREADABLE) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: Failed to get be_type\n", __func__);
        return 1;
    }
    for (node *s = get_first_instance(target, "Session"); s; s = next_group_instance(s)) {
        char status[VEXO_VALUE_SIZE], address[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
        node *conn = get_first_instance(s, "Connection");
        if (!read_property_text(s, "SessionStatus", status) || !read_property_text(conn, "DestinationIPAddress", address) ||
            !read_property_text(conn, "DestinationPortNumber", port))
            return 1;
        if (flag == 1) {
            char tip[VEXO_VALUE_SIZE], tport[VEXO_VALUE_SIZE];
            // The portal's address and port are compared by value, so a port typed with leading
            // zeros still matches.
            if (!read_property_text(portal, "TargetIPAddress", tip) || !read_property_text(portal, "TargetPortNumber", tport))
                return 1;
            if (!vexo_same_portal(tip, tport, address, port))
                continue;
        }
        // Any status other than "Closed" or "Login Failed" counts as active and is left untouched.
        if (strcasecmp(status, "Closed") != 0 && strcasecmp(status, "Login Failed") != 0) {
            *active_session = 1;
            continue;
        }
        char boot[VEXO_VALUE_SIZE];
        if (read_property_text(s, "iSCSIBoot", boot) && strcasecmp(boot, "True") == 0 &&
            clear_dead_boot_session(__func__, s, aw_port_number, domainid, phba_port, family) != 0)
            return 1;
        char isid[VEXO_VALUE_SIZE], initiator[VEXO_VALUE_SIZE];
        if (!read_property_text(s, "ISIDQualifier", isid) || !read_property_text(s, "SessionInitiatorName", initiator))
            return 1;
        long qualifier = qualifier_of(isid);
        if (qualifier < 0)
            return 1;
        delete_persistent(aw_port_number, domainid, phba_port, target, target_name, address, port,
                          static_cast<int>(qualifier), initiator, 0);
    }
    return 0;
}

// Each node is deleted only when it has a handle. st holds the result of the last delete done. The
// LUNs are rebuilt in every case, and the rebuild's result is not returned.
int VEXO_cleanup_sessions(node *target, node *session, unsigned int domainid, unsigned int phba_port)
{
    if (!target || !session)
        return 1;
    node *conn = get_first_instance(session, "Connection");
    if (!conn)
        return 1;
    int st = 0;
    if (group_handle(conn))
        st = delete_with_handle(conn);
    if (group_handle(session))
        st = delete_with_handle(session);
    rebuild_luns(target, domainid, phba_port);
    return st;
}
