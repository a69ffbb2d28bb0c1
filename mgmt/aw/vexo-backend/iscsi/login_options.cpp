/*
 * Converts iSCSI login options between the tree and MGMT_LOGIN_OPTIONS records, and backs the
 * editable login-option groups with the persistence files. get_login_options and the conditional
 * variants read a group and its Authentication child into a record, always on a copy that reaches
 * the caller only when every read succeeds. The set_*_login_options functions write a negotiated
 * or stored record back into the tree's property caches. vexo_walk_lines_if_any reads a file and
 * hands each line of one owner, parsed into fields, to a callback. The property handlers at the
 * end load an owner's line into the cache on a get, and on a set check the value, rewrite the
 * owner's line and then update the cache.
 */
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/chap_config.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/set_prop_val.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "os/host_env.h"
#include "os/host_file.h"

namespace
{

// Fields not set here stay zero, so the error recovery level and auth_method_type are 0, which
// method_text reports as None.
MGMT_LOGIN_OPTIONS make_default_login_options()
{
    MGMT_LOGIN_OPTIONS d;
    std::memset(&d, 0, sizeof d);
    d.sess_login_opts.flags = LOGIN_FLAG_INITIAL_R2T | LOGIN_FLAG_IMMEDIATE_DATA | LOGIN_FLAG_DATA_PDU_IN_ORDER |
                              LOGIN_FLAG_DATA_SEQUENCE_IN_ORDER;
    d.sess_login_opts.first_burst_length = 8192;
    d.sess_login_opts.max_burst_length = 262144;
    d.sess_login_opts.max_connections = 1;
    d.sess_login_opts.max_outstanding_r2t = 1;
    d.sess_login_opts.default_time2wait = 2;
    d.sess_login_opts.default_time2retain = 20;
    d.conn_login_opts.max_recv_datasegment_len_ini = 65536;
    d.conn_login_opts.max_recv_datasegment_len_tgt = 65536;
    d.conn_login_opts.tcp_window_size = 16000;
    MGMT_CHAP_FORMAT &chap = d.conn_login_opts.auth_data.chap_srp_format.chap;
    chap.intr_secret[0] = ' ';
    chap.target_secret[0] = ' ';
    return d;
}

// Built once at static initialisation; get_default_login_options hands out its address, so callers
// share one read-only record.
const MGMT_LOGIN_OPTIONS kDefaultLoginOptions = make_default_login_options();

} // namespace

// value is cleared before the read and again on failure, so a caller never sees half a value; a
// success is cut at VEXO_VALUE_SIZE - 1 bytes.
VEXO_status_t read_option(node *group, const char *name, char *value)
{
    value[0] = '\0';
    VEXO_status_t rc = internal_get_property(group, name, value);
    if (rc != VEXO_STATUS_SUCCESS) {
        value[0] = '\0';
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s cannot be read.\n", __func__, name);
        // A handler that failed without saying why still fails the caller.
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(rc);
        return rc;
    }
    value[VEXO_VALUE_SIZE - 1] = '\0';
    return VEXO_STATUS_SUCCESS;
}

namespace
{

// A value of the tree's own cache, as just set there; empty when it cannot
// be read. Not for a value that is saved in a file.
void read_or_empty(node *group, const char *name, char *value)
{
    // Unlike read_option, a failure sets no status and is not logged.
    value[0] = '\0';
    if (internal_get_property(group, name, value) != VEXO_STATUS_SUCCESS)
        value[0] = '\0';
    value[VEXO_VALUE_SIZE - 1] = '\0';
}

bool has_hex_prefix(const char *s)
{
    return s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// A saved secret must have a form CHAP configuration accepts: 12 to 16
// characters, or "0x" and 24 to 32 hexadecimal digits in an even number.
// Anything else could not fit the record's 16 bytes. Empty: no secret.
VEXO_status_t check_secret(const char *which, const char *s)
{
    // An empty secret passes, and fill_secret then leaves its field zeroed with length 0.
    size_t len = std::strlen(s);
    if (len == 0)
        return VEXO_STATUS_SUCCESS;
    char text[128];
    if (has_hex_prefix(s)) {
        // The length includes the prefix, so 26 to 34 characters are 24 to 32 digits; "0x" and 25
        // digits passes here and fails the even check below.
        if (len < 26 || len > 34) {
            std::snprintf(text, sizeof text, "%s: Number of characters should be from 24 to 32.", which);
            vexo_set_last_status(VEXO_STATUS_INVALID_SIZE, text);
            return VEXO_STATUS_INVALID_SIZE;
        }
        // Checked before the parity, so a bad digit is reported even when the count is odd.
        for (size_t i = 2; i < len; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) {
                vexo_set_last_status(VEXO_STATUS_INVALID_VALUE,
                                     "Invalid value. The valid values are 0-9, a-f and A-F.");
                return VEXO_STATUS_INVALID_VALUE;
            }
        if ((len - 2) % 2 != 0) {
            vexo_set_last_status(VEXO_STATUS_INVALID_VALUE, "Invalid value. Odd number of characters are not allowed.");
            return VEXO_STATUS_INVALID_VALUE;
        }
        return VEXO_STATUS_SUCCESS;
    }
    // Plain text counts every character: 12 to 16 bytes go into the field as they stand.
    if (len < 12 || len > 16) {
        std::snprintf(text, sizeof text, "%s: Number of characters should be from 12 to 16.", which);
        vexo_set_last_status(VEXO_STATUS_INVALID_SIZE, text);
        return VEXO_STATUS_INVALID_SIZE;
    }
    return VEXO_STATUS_SUCCESS;
}

// Called only on digits check_secret accepted, so a non-decimal character is a to f in either
// case: 'B' gives 11.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// A checked secret into its 16-byte field.
void fill_secret(const char *s, uint8_t *field, uint16_t *length)
{
    std::memset(field, 0, MGMT_CHAP_SECRET_SIZE);
    size_t len = std::strlen(s);
    if (has_hex_prefix(s)) {
        // Two digits make one byte: "0x" and 32 digits gives 16 bytes, the first from characters 2
        // and 3.
        size_t bytes = (len - 2) / 2;
        for (size_t i = 0; i < bytes && i < MGMT_CHAP_SECRET_SIZE; ++i)
            field[i] = static_cast<uint8_t>(hex_value(s[2 + 2 * i]) << 4 | hex_value(s[3 + 2 * i]));
        *length = static_cast<uint16_t>(bytes);
        return;
    }
    // A 16-character secret fills the field with no terminating zero; the length field carries the
    // size.
    size_t n = len < MGMT_CHAP_SECRET_SIZE ? len : MGMT_CHAP_SECRET_SIZE;
    std::memcpy(field, s, n);
    *length = static_cast<uint16_t>(n);
}

void fill_name(const char *s, char *field, uint16_t *length)
{
    std::memset(field, 0, MGMT_CHAP_NAME_SIZE);
    // A name of MGMT_CHAP_NAME_SIZE bytes or more is cut to the field and stored without a
    // terminator.
    size_t n = strnlen(s, MGMT_CHAP_NAME_SIZE);
    std::memcpy(field, s, n);
    *length = static_cast<uint16_t>(n);
}

// The CHAP part from its five texts; both secrets are checked before
// anything is written.
VEXO_status_t fill_chap_texts(const char *method, const char *iname, const char *isecret, const char *tname,
                              const char *tsecret, MGMT_LOGIN_OPTIONS *p)
{
    // The target secret is checked only when the initiator secret passed, so the status is that of
    // the first bad one.
    VEXO_status_t rc = check_secret("InitiatorSecret", isecret);
    if (rc == VEXO_STATUS_SUCCESS)
        rc = check_secret("TargetSecret", tsecret);
    if (rc != VEXO_STATUS_SUCCESS) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a saved CHAP secret is not valid.\n", "fill_chap");
        return rc;
    }
    MGMT_AUTH_METHOD_FORMAT &a = p->conn_login_opts.auth_data;
    MGMT_CHAP_FORMAT &chap = a.chap_srp_format.chap;
    // Only the two CHAP methods change auth_method_type, and Mutual CHAP also sets chap.flags to
    // 1; any other method text leaves both as the record had them.
    if (strcasecmp(method, "One-Way CHAP") == 0 || strcasecmp(method, "Mutual CHAP") == 0) {
        a.auth_method_type = 1;
        if (strcasecmp(method, "Mutual CHAP") == 0)
            chap.flags = 1;
    }
    fill_name(iname, chap.intr_chap_name, &chap.intr_chap_name_length);
    fill_secret(isecret, chap.intr_secret, &chap.intr_secret_length);
    fill_name(tname, chap.target_chap_name, &chap.target_chap_name_length);
    fill_secret(tsecret, chap.target_secret, &chap.target_secret_length);
    return VEXO_STATUS_SUCCESS;
}

// The CHAP part from the Authentication group.
VEXO_status_t fill_chap(node *auth, MGMT_LOGIN_OPTIONS *p)
{
    char method[VEXO_VALUE_SIZE], iname[VEXO_VALUE_SIZE], isecret[VEXO_VALUE_SIZE], tname[VEXO_VALUE_SIZE],
        tsecret[VEXO_VALUE_SIZE];
    const struct {
        const char *name;
        char *value;
    } reads[] = {{"AuthenticationMethod", method},
                 {"InitiatorCHAPName", iname},
                 {"InitiatorSecret", isecret},
                 {"TargetCHAPName", tname},
                 {"TargetSecret", tsecret}};
    // Read in the listed order; the first failed read returns its status and fill_chap_texts is
    // never reached.
    for (const auto &r : reads) {
        VEXO_status_t st = read_option(auth, r.name, r.value);
        if (st != VEXO_STATUS_SUCCESS)
            return st;
    }
    return fill_chap_texts(method, iname, isecret, tname, tsecret, p);
}

// Compared case-insensitively: "crc32c" gives 1, and "None", an empty text or anything else gives
// 0.
uint8_t digest_byte(const char *text)
{
    return strcasecmp(text, "CRC32C") == 0 ? 1 : 0;
}

// The digest byte of HeaderDigest or DataDigest: 1 for "CRC32C", else 0.
// 0, or the read's status with `byte` unchanged.
VEXO_status_t digest_of(node *group, const char *name, uint8_t *byte)
{
    char v[VEXO_VALUE_SIZE];
    VEXO_status_t rc = read_option(group, name, v);
    if (rc == VEXO_STATUS_SUCCESS)
        *byte = digest_byte(v);
    return rc;
}

// A yes-or-no flag's bit from its text.
void put_flag(MGMT_LOGIN_OPTIONS *p, uint8_t bit, const char *text)
{
    // Only "Yes" in any case sets the bit; "No", an empty text or any other text clears it.
    if (strcasecmp(text, "Yes") == 0)
        p->sess_login_opts.flags = static_cast<uint8_t>(p->sess_login_opts.flags | bit);
    else
        p->sess_login_opts.flags = static_cast<uint8_t>(p->sess_login_opts.flags & ~bit);
}

// InitialR2T and ImmediateData into the session flags; a failed read ends
// with its status.
VEXO_status_t fill_yes_no_flags(node *group, MGMT_LOGIN_OPTIONS *p)
{
    const struct {
        const char *name;
        uint8_t bit;
    } flags[] = {{"InitialR2T", LOGIN_FLAG_INITIAL_R2T}, {"ImmediateData", LOGIN_FLAG_IMMEDIATE_DATA}};
    for (const auto &f : flags) {
        char v[VEXO_VALUE_SIZE] = "";
        // Read with internal_get_property rather than read_option, so a failure here is logged but
        // sets no fixed status.
        VEXO_status_t rc = internal_get_property(group, f.name, v);
        if (rc != VEXO_STATUS_SUCCESS) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s cannot be read.\n", __func__, f.name);
            return rc;
        }
        v[VEXO_VALUE_SIZE - 1] = '\0';
        put_flag(p, f.bit, v);
    }
    return VEXO_STATUS_SUCCESS;
}

const char *yes_no(uint8_t flags, uint8_t bit)
{
    return (flags & bit) ? "Yes" : "No";
}

const char *digest_text(uint8_t byte)
{
    return byte == 1 ? "CRC32C" : "None";
}

// "None", "One-Way CHAP", "Mutual CHAP", or null for a combination the
// record should not hold (the value is then left).
const char *method_text(const MGMT_LOGIN_OPTIONS *p)
{
    const MGMT_AUTH_METHOD_FORMAT &a = p->conn_login_opts.auth_data;
    // auth_method_type 1 with chap.flags other than 0 or 1, or any other type, falls through to
    // null.
    if (a.auth_method_type == 0)
        return "None";
    if (a.auth_method_type == 1 && a.chap_srp_format.chap.flags == 0)
        return "One-Way CHAP";
    if (a.auth_method_type == 1 && a.chap_srp_format.chap.flags == 1)
        return "Mutual CHAP";
    return nullptr;
}

// The group itself when it has that name, else its child of that name.
node *negotiated_group(node *login_node, const char *name)
{
    // Lets a caller pass either a login node or the negotiated group itself.
    if (!login_node)
        return nullptr;
    if (node_named(login_node, name))
        return login_node;
    return child_group(login_node, name);
}

} // namespace

const MGMT_LOGIN_OPTIONS *get_default_login_options()
{
    return &kDefaultLoginOptions;
}

VEXO_status_t get_login_options(node *loginparam_node, MGMT_LOGIN_OPTIONS *p, int loginopt_type)
{
    // Types outside 0 to 3 are refused before anything is read; type 1 only checks that the
    // Authentication group exists.
    if (loginopt_type < 0 || loginopt_type > 3 || !p) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:invalid login option type %d.\n", __func__, loginopt_type);
        return VEXO_STATUS_FAILURE;
    }
    node *auth = child_group(loginparam_node, "Authentication");
    if (!auth) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:no Authentication group.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    if (loginopt_type == 1)
        return VEXO_STATUS_SUCCESS;
    // Filled on a copy, so a failure leaves the caller's record as it was.
    MGMT_LOGIN_OPTIONS work = *p;
    VEXO_status_t rc = fill_chap(auth, &work);
    if (rc != VEXO_STATUS_SUCCESS)
        return rc;
    // Type 3 takes only the CHAP part; types 0 and 2 also take both digests and the two yes-or-no
    // flags.
    if (loginopt_type != 3) {
        rc = digest_of(loginparam_node, "DataDigest", &work.conn_login_opts.data_digest);
        if (rc == VEXO_STATUS_SUCCESS)
            rc = digest_of(loginparam_node, "HeaderDigest", &work.conn_login_opts.header_digest);
        if (rc == VEXO_STATUS_SUCCESS)
            rc = fill_yes_no_flags(loginparam_node, &work);
        if (rc != VEXO_STATUS_SUCCESS)
            return rc;
    }
    *p = work;
    return VEXO_STATUS_SUCCESS;
}

// The nine texts in the file's value order: InitialR2T, ImmediateData, HeaderDigest, DataDigest,
// then method, initiator name and secret, target name and secret.
VEXO_status_t vexo_saved_login_options(const char (*values)[VEXO_FIELD_SIZE], MGMT_LOGIN_OPTIONS *p)
{
    if (!values || !p)
        return VEXO_STATUS_FAILURE;
    MGMT_LOGIN_OPTIONS work = *p;
    // The secrets are checked first, so invalid saved CHAP texts leave the record untouched.
    VEXO_status_t rc = fill_chap_texts(values[4], values[5], values[6], values[7], values[8], &work);
    if (rc != VEXO_STATUS_SUCCESS)
        return rc;
    work.conn_login_opts.data_digest = digest_byte(values[3]);
    work.conn_login_opts.header_digest = digest_byte(values[2]);
    put_flag(&work, LOGIN_FLAG_INITIAL_R2T, values[0]);
    put_flag(&work, LOGIN_FLAG_IMMEDIATE_DATA, values[1]);
    *p = work;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t update_chap_details(node *loginparam_node, MGMT_LOGIN_OPTIONS *p, int chap_param)
{
    node *auth = child_group(loginparam_node, "Authentication");
    if (!auth || !p)
        return VEXO_STATUS_FAILURE;
    MGMT_LOGIN_OPTIONS work = *p;
    // The CHAP part is read only when chap_param is 1; the yes-or-no flags are read whatever its
    // value.
    VEXO_status_t rc = chap_param == 1 ? fill_chap(auth, &work) : VEXO_STATUS_SUCCESS;
    if (rc == VEXO_STATUS_SUCCESS)
        rc = fill_yes_no_flags(loginparam_node, &work);
    if (rc == VEXO_STATUS_SUCCESS)
        *p = work;
    return rc;
}

VEXO_status_t update_header_digest_details(node *loginparam_node, MGMT_LOGIN_OPTIONS *p, int header_param)
{
    if (!child_group(loginparam_node, "Authentication") || !p)
        return VEXO_STATUS_FAILURE;
    // With header_param other than 1 the digest is turned off; a failed read leaves it as it was.
    if (header_param == 1)
        return digest_of(loginparam_node, "HeaderDigest", &p->conn_login_opts.header_digest);
    p->conn_login_opts.header_digest = 0;
    return VEXO_STATUS_SUCCESS;
}

// Same as the header variant, for the data digest and data_param.
VEXO_status_t update_data_digest_details(node *loginparam_node, MGMT_LOGIN_OPTIONS *p, int data_param)
{
    if (!child_group(loginparam_node, "Authentication") || !p)
        return VEXO_STATUS_FAILURE;
    if (data_param == 1)
        return digest_of(loginparam_node, "DataDigest", &p->conn_login_opts.data_digest);
    p->conn_login_opts.data_digest = 0;
    return VEXO_STATUS_SUCCESS;
}

VEXO_status_t conditional_get_login_options(node *loginparam_node, MGMT_LOGIN_OPTIONS *p, int chap_param,
                                            int header_param, int data_param)
{
    if (!p)
        return VEXO_STATUS_FAILURE;
    MGMT_LOGIN_OPTIONS work = *p;
    // Order is CHAP, then data digest, then header digest, all on one copy, so any failure leaves
    // p unchanged.
    VEXO_status_t rc = update_chap_details(loginparam_node, &work, chap_param);
    if (rc == VEXO_STATUS_SUCCESS)
        rc = update_data_digest_details(loginparam_node, &work, data_param);
    if (rc == VEXO_STATUS_SUCCESS)
        rc = update_header_digest_details(loginparam_node, &work, header_param);
    if (rc == VEXO_STATUS_SUCCESS)
        *p = work;
    return rc;
}

VEXO_status_t set_session_login_options(node *login_node, const MGMT_LOGIN_OPTIONS *p)
{
    node *g = negotiated_group(login_node, "SessionNegotiatedLoginOptions");
    if (!g || !p)
        return VEXO_STATUS_FAILURE;
    const MGMT_SESSION_LOGIN_OPTIONS &s = p->sess_login_opts;
    int rc = 0;
    // Each set's result is ORed in and the remaining values are still written, so one failure does
    // not stop the others.
    rc |= set_prop_val(g, "InitialR2T", "%s", yes_no(s.flags, LOGIN_FLAG_INITIAL_R2T));
    rc |= set_prop_val(g, "ImmediateData", "%s", yes_no(s.flags, LOGIN_FLAG_IMMEDIATE_DATA));
    rc |= set_prop_val(g, "DataPDUInOrder", "%s", yes_no(s.flags, LOGIN_FLAG_DATA_PDU_IN_ORDER));
    rc |= set_prop_val(g, "DataSequenceInOrder", "%s", yes_no(s.flags, LOGIN_FLAG_DATA_SEQUENCE_IN_ORDER));
    // FirstBurstLength means nothing when no unsolicited data may be sent.
    char r2t[VEXO_VALUE_SIZE] = "", immediate[VEXO_VALUE_SIZE] = "";
    // Read back from the cache just written rather than from the flags, so the test sees the texts
    // stored there: with ImmediateData clear and InitialR2T set, FirstBurstLength becomes
    // "Irrelevant".
    read_or_empty(g, "InitialR2T", r2t);
    read_or_empty(g, "ImmediateData", immediate);
    if (strcasecmp(immediate, "No") == 0 && strcasecmp(r2t, "Yes") == 0)
        rc |= set_prop_val(g, "FirstBurstLength", "%s", "Irrelevant");
    else
        rc |= set_prop_val(g, "FirstBurstLength", "%u", static_cast<unsigned>(s.first_burst_length));
    rc |= set_prop_val(g, "MaxConnections", "%u", static_cast<unsigned>(s.max_connections));
    rc |= set_prop_val(g, "MaxBurstLength", "%u", static_cast<unsigned>(s.max_burst_length));
    rc |= set_prop_val(g, "MaxOutstandingR2T", "%u", static_cast<unsigned>(s.max_outstanding_r2t));
    rc |= set_prop_val(g, "DefaultTime2Wait", "%u", static_cast<unsigned>(s.default_time2wait));
    rc |= set_prop_val(g, "DefaultTime2Retain", "%u", static_cast<unsigned>(s.default_time2retain));
    rc |= set_prop_val(g, "ErrorRecoveryLevel", "%u", static_cast<unsigned>(s.error_recovery_level));
    if (rc)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a negotiated value cannot be set.\n", __func__);
    return rc ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

VEXO_status_t set_connection_login_options(node *login_node, const MGMT_LOGIN_OPTIONS *p)
{
    node *g = negotiated_group(login_node, "ConnectionNegotiatedLoginOptions");
    if (!g || !p)
        return VEXO_STATUS_FAILURE;
    const MGMT_CONN_LOGIN_OPTIONS &c = p->conn_login_opts;
    int rc = 0;
    rc |= set_prop_val(g, "HeaderDigest", "%s", digest_text(c.header_digest));
    rc |= set_prop_val(g, "DataDigest", "%s", digest_text(c.data_digest));
    rc |= set_prop_val(g, "TCPMSS", "%u", static_cast<unsigned>(c.tcp_mss));
    // A combination method_text cannot name leaves the cached AuthenticationMethod as it was.
    if (const char *m = method_text(p))
        rc |= set_prop_val(g, "AuthenticationMethod", "%s", m);
    if (rc)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a negotiated value cannot be set.\n", __func__);
    return rc ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

VEXO_status_t setup_initiator_target_loginopts(node *parent, const MGMT_LOGIN_OPTIONS *p)
{
    if (!parent || !p)
        return VEXO_STATUS_FAILURE;
    // A Target's options go into TargetLoginOptions; any other parent is taken as a session and
    // uses SessionLoginOptions.
    node *g = child_group(parent, node_named(parent, "Target") ? "TargetLoginOptions" : "SessionLoginOptions");
    node *auth = child_group(g, "Authentication");
    if (!g || !auth) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:login-option group missing.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    const MGMT_CONN_LOGIN_OPTIONS &c = p->conn_login_opts;
    const MGMT_CHAP_FORMAT &chap = c.auth_data.chap_srp_format.chap;
    // Names are cut at 255 bytes and secrets at 16, so an unterminated field stops at its end.
    int rc = 0;
    rc |= set_prop_val(g, "HeaderDigest", "%s", digest_text(c.header_digest));
    rc |= set_prop_val(g, "DataDigest", "%s", digest_text(c.data_digest));
    if (const char *m = method_text(p))
        rc |= set_prop_val(auth, "AuthenticationMethod", "%s", m);
    // Names and secrets need not be terminated inside their fields.
    rc |= set_prop_val(auth, "InitiatorCHAPName", "%.*s", static_cast<int>(strnlen(chap.intr_chap_name, 255)),
                       chap.intr_chap_name);
    rc |= set_prop_val(auth, "InitiatorSecret", "%.*s",
                       static_cast<int>(strnlen(reinterpret_cast<const char *>(chap.intr_secret), 16)),
                       reinterpret_cast<const char *>(chap.intr_secret));
    rc |= set_prop_val(auth, "TargetCHAPName", "%.*s", static_cast<int>(strnlen(chap.target_chap_name, 255)),
                       chap.target_chap_name);
    rc |= set_prop_val(auth, "TargetSecret", "%.*s",
                       static_cast<int>(strnlen(reinterpret_cast<const char *>(chap.target_secret), 16)),
                       reinterpret_cast<const char *>(chap.target_secret));
    if (rc)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:a login option cannot be set.\n", __func__);
    return rc ? VEXO_STATUS_FAILURE : VEXO_STATUS_SUCCESS;
}

namespace
{

// Whether the first three fields of `line` are `key`, each as split_line
// keeps it (at most VEXO_FIELD_SIZE - 1 bytes; a missing field is empty).
bool line_has_key(const char *line, const char (*key)[VEXO_FIELD_SIZE])
{
    // Walks three comma-separated fields; a line with fewer than three matches only when the key's
    // remaining texts are empty.
    const char *p = line;
    for (int i = 0; i < 3; ++i) {
        if (!p)
            return key[i][0] == '\0';
        size_t len = std::strcspn(p, ",\n");
        // A field longer than VEXO_FIELD_SIZE - 1 is compared by its kept prefix, as split_line
        // keeps it; the compare is case-insensitive.
        size_t keep = len < VEXO_FIELD_SIZE - 1 ? len : VEXO_FIELD_SIZE - 1;
        if (strnlen(key[i], VEXO_FIELD_SIZE) != keep || strncasecmp(p, key[i], keep) != 0)
            return false;
        // A newline or the end of the text ends the fields, so later key texts are matched against
        // a missing field.
        p = p[len] == ',' ? p + len + 1 : nullptr;
    }
    return true;
}

} // namespace

// Returns 0 when the file was read or is missing, EINVAL for bad arguments, or the open or read
// error.
int vexo_walk_lines_if_any(const char *path, int field_count, const char (*key)[VEXO_FIELD_SIZE], bool *missing,
                           vexo_saved_line_fn each, void *ctx)
{
    if (missing)
        *missing = false;
    // field_count is limited to 1 to 64 fields.
    if (!path || !each || field_count <= 0 || field_count > 64)
        return EINVAL;
    int err = 0;
    FILE *fp = host_file_fopen(host_path(std::string(path)).c_str(), "r", &err);
    if (!fp) {
        // A missing file is not a failure: 0, with *missing set when the caller asked for it.
        if (err != ENOENT) {
            vexo_file_failure(__func__, path, err);
            return err;
        }
        if (missing)
            *missing = true;
        return 0;
    }
    int size = 0, lines = 0;
    char *buf = nullptr;
    err = vexo_read_file_data(fp, &buf, &size, &lines);
    std::fclose(fp);
    if (err != 0) {
        vexo_file_failure(__func__, path, err);
        return err;
    }
    // An empty file leaves no buffer and walks no line.
    if (!buf)
        return 0;
    // Taken at the first line walked: an owner may have none.
    char(*fields)[VEXO_FIELD_SIZE] = nullptr;
    // Lines are cut in place in the buffer; the last one needs no trailing newline.
    for (char *p = buf; p < buf + size;) {
        char *nl = static_cast<char *>(std::memchr(p, '\n', static_cast<size_t>(buf + size - p)));
        char *end = nl ? nl : buf + size;
        if (end > p)
            *end = '\0';
        // Empty lines are skipped; with no key every other line goes to the callback.
        if (end > p && (!key || line_has_key(p, key))) {
            // Allocated zeroed once and reused for every line.
            if (!fields)
                fields = new char[field_count][VEXO_FIELD_SIZE]();
            VEXO_get_iscsi_data_from_file(p, nullptr, fields, field_count, 0);
            bool more = each(fields, ctx);
            // Every line starts from zeroed fields: clearing what this one
            // wrote costs its length, not the fields' whole size.
            for (int i = 0; i < field_count; ++i)
                std::memset(fields[i], 0, strnlen(fields[i], VEXO_FIELD_SIZE));
            if (!more)
                break;
        }
        // After the last line this passes the end of the buffer, which ends the loop.
        p = end + 1;
    }
    delete[] fields;
    vexo_dfree(buf);
    return 0;
}

// ---- the three editable groups and their files ----

namespace
{

// The twelve values of a login-option group and its Authentication group,
// in the order of every file's line.
#define LOGIN_VALUE_COUNT 12
// Index i is the value's position; field_of maps it to the field of each file's line.
const char *const kValueNames[LOGIN_VALUE_COUNT] = {
    "InitialR2T",    "ImmediateData",  "HeaderDigest", "DataDigest", "AuthenticationMethod", "InitiatorCHAPName",
    "InitiatorSecret", "TargetCHAPName", "TargetSecret", "CHAPParam",  "HeaderParam",          "DataParam"};
// Values 4 to 9 belong to the Authentication group.
bool in_auth_group(int i)
{
    return i >= 4 && i <= 9;
}

// Where the values stand in a file's line: from field `base` on, the
// last three `gap` fields further (a saved target's type stands between).
struct FileLayout {
    const char *path;
    int fields;
    int base;
    int gap;
};
// Initiator lines carry the values from field 3, right after the three key fields.
const FileLayout kInitiatorFile = {VEXO_SAVED_LOGOPTS_FILE, VEXO_LOGOPTS_FIELDS, 3, 0};
const FileLayout kTargetFile = {VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, 8, 1};
const FileLayout kPortalFile = {VEXO_SAVED_PORTALS_FILE, VEXO_SAVESTP_FIELDS, 6, 0};
// Fields of a saved target's line that are not values.
#define TGT_NAME_FIELD 3
// A non-empty ISID marks a line that is not a target-portal line; only lines with it empty hold
// the target's options.
#define TGT_ISID_FIELD 6
// The field edit_line sets to "True" on each target line it edits.
#define TGT_PERSISTENT_FIELD 21
#define STP_IP_FIELD 3
#define STP_PORT_FIELD 4

// Values 9 to 11 (the three levels) move gap fields on: in a target line TargetSecret (8) is field
// 16 and CHAPParam (9) is 8 + 9 + 1 = 18, past the type at 17.
int field_of(const FileLayout &f, int i)
{
    return f.base + i + (i >= 9 ? f.gap : 0);
}

// -1 for an unknown or null name; edit_line then changes no value but still rewrites the matched
// line.
int value_index(const char *name)
{
    for (int i = 0; i < LOGIN_VALUE_COUNT; ++i)
        if (name && strcasecmp(name, kValueNames[i]) == 0)
            return i;
    return -1;
}

// The values of a parsed line into the two groups; an empty level is
// "Prohibited".
int apply_line(const FileLayout &f, const char (*fields)[VEXO_FIELD_SIZE], node *group, node *auth)
{
    // Every value is written even after a failure; names, secrets and options are cut at 255
    // bytes.
    int rc = 0;
    for (int i = 0; i < LOGIN_VALUE_COUNT; ++i) {
        const char *v = fields[field_of(f, i)];
        if (i >= 9 && v[0] == '\0')
            v = "Prohibited";
        rc |= set_prop_val(in_auth_group(i) ? auth : group, kValueNames[i], "%.255s", v);
    }
    return rc ? 1 : 0;
}

// The lines of one owner only: every property read walks the whole file.
// A missing file holds none (see vexo_walk_lines_if_any).
template <typename F>
int for_each_owner_line(const FileLayout &f, const char (*key)[VEXO_FIELD_SIZE], bool *missing, F each)
{
    // The key makes the walk hand over only lines whose first three fields are the owner's.
    return vexo_walk_lines_if_any(f.path, f.fields, key, missing, each);
}

// What a writer changes: the lines of one owner, one value.
struct LineEdit {
    const FileLayout *layout;
    char key[3][VEXO_FIELD_SIZE];
    const char *match[2]; // further fields to match: name (targets) or IP address and port (portals)
    // Set per write by rewrite_value from the property's name.
    int value;            // index of the value, -1 for none
    const char *text;
};

// The owner key must match first; a target line also needs its name and an empty ISID, a portal
// line its address and port.
bool edit_matches(const LineEdit &e, const char (*fields)[VEXO_FIELD_SIZE])
{
    if (!vexo_same_lhba_key(fields, e.key))
        return false;
    if (e.layout == &kTargetFile)
        return strcasecmp(fields[TGT_NAME_FIELD], e.match[0]) == 0 && fields[TGT_ISID_FIELD][0] == '\0';
    if (e.layout == &kPortalFile)
        return vexo_same_portal(fields[STP_IP_FIELD], fields[STP_PORT_FIELD], e.match[0], e.match[1]);
    return true;
}

// The callback of vexo_rewrite_persistence_file; lines that do not match are kept as they stand.
int edit_line(const char *, char (*fields)[VEXO_FIELD_SIZE], int, void *ctx)
{
    const LineEdit &e = *static_cast<const LineEdit *>(ctx);
    if (!edit_matches(e, fields))
        return VEXO_LINE_KEEP;
    if (e.value >= 0)
        std::snprintf(fields[field_of(*e.layout, e.value)], VEXO_FIELD_SIZE, "%.255s", e.text);
    // A target line is also marked persistent with its ISID kept empty.
    if (e.layout == &kTargetFile) {
        fields[TGT_ISID_FIELD][0] = '\0';
        std::snprintf(fields[TGT_PERSISTENT_FIELD], VEXO_FIELD_SIZE, "%s", "True");
    }
    return VEXO_LINE_CHANGE;
}

int rewrite_value(LineEdit *e, const char *prop_name, const char *value)
{
    e->value = value_index(prop_name);
    // A null value is written as an empty field.
    e->text = value ? value : "";
    if (vexo_rewrite_persistence_file(e->layout->path, e->layout->fields, edit_line, e) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s not rewritten.\n", __func__, e->layout->path);
        return 1;
    }
    return 0;
}

// The owner, login-option group and Authentication group of a property.
struct Owner {
    node *owner;
    node *group;
    node *auth;
};

// The property's parent is the login-option group and the group's parent the owner; the
// Authentication group is the group's child.
bool owner_of_option(node *property, Owner *o)
{
    o->group = property ? property->parent : nullptr;
    o->owner = o->group ? o->group->parent : nullptr;
    o->auth = child_group(o->group, "Authentication");
    return o->owner && o->auth;
}

// For a property of an Authentication group: the group is one level further up and the owner two.
bool owner_of_auth(node *property, Owner *o)
{
    o->auth = property ? property->parent : nullptr;
    o->group = o->auth ? o->auth->parent : nullptr;
    o->owner = o->group ? o->group->parent : nullptr;
    return o->owner != nullptr;
}

// The loader fills the owner's cached values from its file line; the writer rewrites one value in
// that line. Both give 0 on success.
typedef int (*loader_fn)(node *, node *, node *, const char *);
typedef int (*writer_fn)(node *, node *, node *, const char *, const char *);

// The loader refreshes every value of the line, then the property's own cached value is answered.
VEXO_status_t get_option(node *property, char *value, const Owner &o, loader_fn load)
{
    if (load(o.owner, o.group, o.auth, property->node_name) != 0)
        return VEXO_STATUS_FAILURE;
    answer_cached(property, value);
    return VEXO_STATUS_SUCCESS;
}

// A digest level may be Preferred only while its digest is not None, and
// a digest may become None only while its level is not Preferred.
VEXO_status_t check_digest_pair(node *group, const char *name, const char *value)
{
    // Example: setting HeaderParam to Preferred while HeaderDigest is None fails with
    // VEXO_STATUS_CANNOT_SET_PREFFERED.
    const struct {
        const char *set, *when, *sibling, *sibling_is;
        VEXO_status_t status;
    } rules[] = {
        {"HeaderParam", "Preferred", "HeaderDigest", "None", VEXO_STATUS_CANNOT_SET_PREFFERED},
        {"DataParam", "Preferred", "DataDigest", "None", VEXO_STATUS_CANNOT_SET_PREFFERED},
        {"HeaderDigest", "None", "HeaderParam", "Preferred", VEXO_STATUS_CANNOT_SET_NONE},
        {"DataDigest", "None", "DataParam", "Preferred", VEXO_STATUS_CANNOT_SET_NONE},
    };
    for (const auto &r : rules) {
        if (strcasecmp(name, r.set) != 0 || strcasecmp(value, r.when) != 0)
            continue;
        char sibling[VEXO_VALUE_SIZE];
        // A sibling that cannot be read fails the set.
        if (!read_value(group, r.sibling, sibling))
            return VEXO_STATUS_FAILURE;
        if (strcasecmp(sibling, r.sibling_is) == 0) {
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s %s refused while %s is %s.\n", __func__, name, value,
                   r.sibling, sibling);
            vexo_set_fixed_status(r.status);
            return VEXO_STATUS_FAILURE;
        }
    }
    return VEXO_STATUS_SUCCESS;
}

// `renew`: a Target's dead sessions take the new options into their
// persistent logins once the file holds them. `checked`: the digest pair
// is kept consistent.
VEXO_status_t set_option(node *property, char *value, const Owner &o, writer_fn write, bool renew, bool checked)
{
    // Order matters: the pair check comes before the file write, and the cache is changed only
    // after the file holds the value.
    if (!value)
        return VEXO_STATUS_FAILURE;
    if (checked && check_digest_pair(o.group, property->node_name, value) != VEXO_STATUS_SUCCESS)
        return VEXO_STATUS_FAILURE;
    // When the file write fails, neither the renewal nor the cache update happens.
    if (write(o.owner, o.group, o.auth, property->node_name, value) != 0)
        return VEXO_STATUS_FAILURE;
    // The file already holds the value, so the cache follows it either way;
    // a renewal that failed is still this set's failure.
    const bool renewed = !renew || vexo_renew_target_sessions(o.owner);
    const VEXO_status_t st = handle_internal_property(property, value, 1);
    return renewed ? st : VEXO_STATUS_FAILURE;
}

// type 0 gets and type 1 sets; any other type succeeds without doing anything.
VEXO_status_t handle_option(node *property, char *value, int type, loader_fn load, writer_fn write,
                            bool renew = false, bool checked = true)
{
    Owner o;
    if (!owner_of_option(property, &o)) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:login-option group incomplete.\n", __func__);
        return VEXO_STATUS_FAILURE;
    }
    if (type == 0)
        return get_option(property, value, o, load);
    if (type == 1)
        return set_option(property, value, o, write, renew, checked);
    return VEXO_STATUS_SUCCESS;
}

} // namespace

extern "C" int VEXO_get_initiator_loginoptions(node *logical_hba, node *intr_loginoptions, node *auth_node,
                                               const char *)
{
    char key[3][VEXO_FIELD_SIZE];
    // The owner key of the LogicalHBA comes from vexo_lhba_instance_key; without it nothing is
    // read.
    if (!intr_loginoptions || !auth_node || vexo_lhba_instance_key(logical_hba, key) != 0)
        return 1;
    int rc = 0;
    bool missing = false;
    // A later line of the LogicalHBA overrides an earlier one.
    if (for_each_owner_line(kInitiatorFile, key, &missing, [&](const char (*fields)[VEXO_FIELD_SIZE]) {
            // A missing file gives 1; a LogicalHBA with no line leaves its cache as it was and
            // gives 0.
            if (vexo_same_lhba_key(fields, key))
                rc |= apply_line(kInitiatorFile, fields, intr_loginoptions, auth_node);
            return true;
        }) != 0 ||
        missing)
        return 1;
    return rc;
}

// Loads the first target-portal line of this Target's name into its cache.
extern "C" int VEXO_get_target_loginoptions(node *target, node *target_loginoptions, node *auth_node, const char *)
{
    char key[3][VEXO_FIELD_SIZE], name[VEXO_VALUE_SIZE];
    if (!target_loginoptions || !auth_node || vexo_lhba_instance_key(target, key) != 0 ||
        !read_value(target, "TargetISCSIName", name))
        return 1;
    int rc = 0;
    // Only a target-portal line holds the target's options.
    if (for_each_owner_line(kTargetFile, key, nullptr, [&](const char (*fields)[VEXO_FIELD_SIZE]) {
            // No missing flag is asked for, so a missing file gives 0 and sets nothing.
            if (!vexo_same_lhba_key(fields, key) || strcasecmp(fields[TGT_NAME_FIELD], name) != 0 ||
                fields[TGT_ISID_FIELD][0] != '\0')
                return true;
            rc = apply_line(kTargetFile, fields, target_loginoptions, auth_node);
            return false;
        }) != 0)
        return 1;
    return rc;
}

// Loads the first line whose portal matches the portal's IPAddress and PortNumber; a missing file
// gives 1.
extern "C" int VEXO_get_stploginoptions(node *send_target_portal, node *sendtarget_loginoptions, node *auth_node,
                                        const char *)
{
    char key[3][VEXO_FIELD_SIZE], ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
    if (!sendtarget_loginoptions || !auth_node || vexo_lhba_instance_key(send_target_portal, key) != 0 ||
        !read_value(send_target_portal, "IPAddress", ip) || !read_value(send_target_portal, "PortNumber", port))
        return 1;
    int rc = 0;
    bool missing = false;
    if (for_each_owner_line(kPortalFile, key, &missing, [&](const char (*fields)[VEXO_FIELD_SIZE]) {
            if (!vexo_same_lhba_key(fields, key) ||
                !vexo_same_portal(fields[STP_IP_FIELD], fields[STP_PORT_FIELD], ip, port))
                return true;
            rc = apply_line(kPortalFile, fields, sendtarget_loginoptions, auth_node);
            return false;
        }) != 0 ||
        missing)
        return 1;
    return rc;
}

extern "C" int VEXO_set_initiator_loginoptions(node *logical_hba, node *, node *, const char *prop_name,
                                               const char *value)
{
    LineEdit e;
    // Zeroing leaves match empty, so an initiator line is matched by the key alone.
    std::memset(&e, 0, sizeof e);
    e.layout = &kInitiatorFile;
    if (vexo_lhba_instance_key(logical_hba, e.key) != 0)
        return 1;
    return rewrite_value(&e, prop_name, value);
}

extern "C" int VEXO_set_target_loginoptions(node *target, node *, node *, const char *prop_name, const char *value)
{
    LineEdit e;
    std::memset(&e, 0, sizeof e);
    e.layout = &kTargetFile;
    char name[VEXO_VALUE_SIZE];
    if (vexo_lhba_instance_key(target, e.key) != 0 || !read_value(target, "TargetISCSIName", name))
        return 1;
    // Points into this stack buffer, which lives until rewrite_value returns.
    e.match[0] = name;
    return rewrite_value(&e, prop_name, value);
}

extern "C" int VEXO_set_stploginoptions(node *send_target_portal, node *, node *, const char *prop_name,
                                        const char *value)
{
    LineEdit e;
    std::memset(&e, 0, sizeof e);
    e.layout = &kPortalFile;
    char ip[VEXO_VALUE_SIZE], port[VEXO_VALUE_SIZE];
    if (vexo_lhba_instance_key(send_target_portal, e.key) != 0 || !read_value(send_target_portal, "IPAddress", ip) ||
        !read_value(send_target_portal, "PortNumber", port))
        return 1;
    // Address and port as cached in the tree; vexo_same_portal compares them with each line's
    // fields.
    e.match[0] = ip;
    e.match[1] = port;
    return rewrite_value(&e, prop_name, value);
}

VEXO_status_t handle_initiator_loginoptions(node *property, char *value, int type)
{
    return handle_option(property, value, type, VEXO_get_initiator_loginoptions, VEXO_set_initiator_loginoptions);
}

// A Target's set also renews its dead sessions, with the digest pair checked.
VEXO_status_t handle_target_loginoptions(node *property, char *value, int type)
{
    return handle_option(property, value, type, VEXO_get_target_loginoptions, VEXO_set_target_loginoptions, true);
}

// As handle_target_loginoptions but without the digest-pair check.
VEXO_status_t handle_target_loginopts(node *property, char *value, int type)
{
    return handle_option(property, value, type, VEXO_get_target_loginoptions, VEXO_set_target_loginoptions, true,
                         false);
}

// Portal options are neither renewed nor left unchecked: the defaults of handle_option apply.
VEXO_status_t handle_stploginoptions(node *property, char *value, int type)
{
    return handle_option(property, value, type, VEXO_get_stploginoptions, VEXO_set_stploginoptions);
}

// The CHAP values change only through the CHAP actions and their writers:
// a set through these handlers stores nothing.
VEXO_status_t handle_authentication_initiator_loginoptions(node *property, char *value, int)
{
    // The type is not looked at: a set here loads the file's values and answers the cached one, as
    // a get does.
    Owner o;
    if (!owner_of_auth(property, &o))
        return VEXO_STATUS_FAILURE;
    return get_option(property, value, o, VEXO_get_initiator_loginoptions);
}

VEXO_status_t handle_authentication_target_loginopts(node *property, char *value, int)
{
    Owner o;
    if (!owner_of_auth(property, &o))
        return VEXO_STATUS_FAILURE;
    return get_option(property, value, o, VEXO_get_target_loginoptions);
}

VEXO_status_t handle_authentication_stploginoptions(node *property, char *value, int type)
{
    Owner o;
    if (!owner_of_auth(property, &o))
        return VEXO_STATUS_FAILURE;
    // A set goes into the tree's cache only, not into the saved-portals file.
    if (type == 1)
        return handle_internal_property(property, value, 1);
    return get_option(property, value, o, VEXO_get_stploginoptions);
}
