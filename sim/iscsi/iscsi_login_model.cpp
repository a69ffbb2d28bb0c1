/*
 * Handles target logins, logouts and the persistent-login table of an iSCSI function; state lives
 * in the function's "initiator" JSON under "targets", "sessions" and "persistent". A login first
 * lets the discovery model take discovery requests, then finds the named target. For a simulated
 * target it judges the description's reachability, CHAP and digest rules; for a target backed by a
 * real one it logs in there with the request's CHAP and digests. open_session then adds or
 * reinstates the session record. Logouts remove sessions by handle, and deletions remove table
 * entries by target, portal and ISID. login_reboot clears the sessions and reopens one for each
 * persistent login its target accepts, in table order.
 */
#include "sim/iscsi/iscsi_login_model.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/iscsi/iscsi_discovery_model.h"
#include "sim/iscsi/iscsi_model_util.h"
#include "sim/iscsi/real_session.h"
#include "sim/wire.h"

namespace hlvdsim
{

namespace
{

using json = nlohmann::json;

// LOGIN_TARGET_PARAMS (also the persistent-login request).
const uint32_t kLoginSize = 1420;
// Offsets in the 1420-byte login request. Target and initiator names are 224-byte fields, and the
// login options span 600 bytes from 528; the answer copies them to its byte 16.
const size_t kTgtName = 0, kNameSize = 224, kIp = 224, kPort = 248, kSessionFlags = 508, kEto = 520, kIsid = 524,
             kOptions = 528, kOptionsSize = 600, kInitiatorName = 1128;
// Inside the login options.
const size_t kHeaderDigest = 21, kDataDigest = 22, kAuthType = 40, kChapFlags = 44, kIntrName = 48,
             kIntrSecret = 304, kTgtChapName = 320, kTgtSecret = 576, kIntrNameLen = 592, kIntrSecretLen = 594,
             kTgtNameLen = 596, kTgtSecretLen = 598, kSecretRoom = 16, kChapNameRoom = 256;
// LOGIN_TARGET_PARAMS_OUT
const size_t kOutConnHandle = 8, kOutFlags = 12, kOutOptions = 16;
// DELETE_PERSISTENT_LOGIN_PARAMS_IN
const uint32_t kDeleteSize = 480;
const size_t kDelPortal = 224, kDelPort = 248, kDelIsid = 252;

const size_t kMaxSessions = 64;
const uint16_t kAddlUnreachable = 19, kAddlConnection = 21, kAddlAuth = 44, kAddlNotFound = 46, kAddlDigest = 100;
const uint8_t kStatusTableFull = 20;

// Byte 3 of the portal record chooses the family: any of the low three bits reads four IPv4 bytes,
// otherwise any of the high four bits reads sixteen IPv6 bytes. With neither set the result is an
// empty string.
std::string ip_text(const uint8_t *rec)
{
    char buf[INET6_ADDRSTRLEN] = "";
    if (rec[3] & 0x07)
        inet_ntop(AF_INET, rec + 4, buf, sizeof buf);
    else if (rec[3] & 0xF0)
        inet_ntop(AF_INET6, rec + 4, buf, sizeof buf);
    return buf;
}

// The CHAP a login or a persistent login offers; secrets are their bytes.
struct ChapOffer {
    bool offered = false, mutual = false, whole = true;
    std::string target_name, target_secret, initiator_name, initiator_secret;
};

// A name must end inside its field at the length the record gives.
bool name_at(const uint8_t *p, uint16_t len, std::string *out)
{
    *out = field(p, kChapNameRoom);
    // The given length must be under 256 and equal the size of the text that field reads from the
    // record, so a length that disagrees with the stored name fails.
    return len < kChapNameRoom && out->size() == len;
}

// Secrets are raw bytes of at most 16, taken by length, so they may contain NUL bytes.
bool secret_at(const uint8_t *p, uint16_t len, std::string *out)
{
    if (len > kSecretRoom)
        return false;
    out->assign(reinterpret_cast<const char *>(p), len);
    return true;
}

// CHAP fields are read only when the auth-type byte is 1; otherwise whole stays true and the names
// and secrets stay empty.
ChapOffer offer_in(const uint8_t *o)
{
    ChapOffer c;
    c.offered = o[kAuthType] == 1;
    c.mutual = (get32(o + kChapFlags) & 1) != 0;
    if (c.offered)
        c.whole = name_at(o + kTgtChapName, get16(o + kTgtNameLen), &c.target_name) &&
                  secret_at(o + kTgtSecret, get16(o + kTgtSecretLen), &c.target_secret) &&
                  name_at(o + kIntrName, get16(o + kIntrNameLen), &c.initiator_name) &&
                  secret_at(o + kIntrSecret, get16(o + kIntrSecretLen), &c.initiator_secret);
    return c;
}

// Lowercase hex with a 0x prefix, e.g. the bytes 01 AB give "0x01ab"; offer_from and judge_chap
// read stored secrets back through secret_bytes.
std::string hex_form(const std::string &bytes)
{
    std::string out = "0x";
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// As a persistent login keeps it, in the keys of a target's "chap".
json offer_json(const ChapOffer &c)
{
    // An offer that did not fit its fields is stored as "invalid" with no names or secrets, and
    // judge_chap refuses such an offer at reboot.
    if (!c.offered || !c.whole)
        return {{"method", c.offered ? "invalid" : "none"}};
    return {{"method", c.mutual ? "mutual" : "one-way"},
            {"target_name", c.target_name},
            {"target_secret", hex_form(c.target_secret)},
            {"initiator_name", c.initiator_name},
            {"initiator_secret", hex_form(c.initiator_secret)}};
}

// Rebuilds an offer from a stored persistent login; a missing "chap" reads as the method "none",
// meaning nothing offered.
ChapOffer offer_from(const json &p)
{
    ChapOffer c;
    json chap = p.contains("chap") ? p.at("chap") : json::object();
    std::string method = text(chap, "method", "none");
    c.offered = method != "none";
    c.mutual = method == "mutual";
    c.whole = method != "invalid";
    c.target_name = text(chap, "target_name");
    c.target_secret = secret_bytes(text(chap, "target_secret"));
    c.initiator_name = text(chap, "initiator_name");
    c.initiator_secret = secret_bytes(text(chap, "initiator_secret"));
    return c;
}

// Additional status of a refused authentication, or 0.
uint16_t judge_chap(const json &t, const ChapOffer &o)
{
    // A target without CHAP refuses any offer. With one-way CHAP, only the offer's target name and
    // secret must match, and the initiator pair is ignored.
    json chap = t.contains("chap") ? t.at("chap") : json::object();
    std::string method = text(chap, "method", "none");
    if (method == "none")
        return o.offered ? kAddlAuth : 0;
    // The target's own CHAP name and secret are what every CHAP login
    // proves; mutual CHAP adds the initiator's pair the target answers to.
    if (!o.offered || !o.whole || o.target_name != text(chap, "target_name") ||
        o.target_secret != secret_bytes(text(chap, "target_secret")))
        return kAddlAuth;
    if (method != "mutual")
        return 0;
    if (!o.mutual || o.initiator_name != text(chap, "initiator_name") ||
        o.initiator_secret != secret_bytes(text(chap, "initiator_secret")))
        return kAddlAuth;
    return 0;
}

// The target's "digest" policy for each direction: "crc32c" needs the request byte to be 1, and
// "none" needs 0. Any other value, or no policy, accepts either.
bool digest_ok(const json &t, const char *which, uint8_t asked)
{
    json d = t.contains("digest") ? t.at("digest") : json::object();
    std::string policy = text(d, which, "any");
    if (policy == "crc32c")
        return asked == 1;
    if (policy == "none")
        return asked == 0;
    return true;
}

// Returns the first target whose "name" matches exactly, or null.
json *find_target(json &ini, const std::string &name)
{
    for (json &t : array_in(ini, "targets"))
        if (text(t, "name") == name)
            return &t;
    return nullptr;
}

// A session that has a persistent login persists (bit 0x1 clear) and takes
// its boot bit.
uint32_t session_flags(json &ini, const std::string &target, uint16_t qualifier, uint32_t flags)
{
    // Matching uses target and ISID only, whatever the portal; with several matches, the last
    // one's boot bit wins.
    for (const json &p : array_in(ini, "persistent"))
        if (text(p, "target") == target && desc_number(p, "isid", -1) == qualifier)
            flags = (flags & ~1u) | (static_cast<uint32_t>(desc_number(p, "flags", 0)) & 0x100);
    return flags;
}

// The handle and TSIH of the session a login of `target` with `isid` opens.
// A login again to the same target and ISID reinstates that session under
// its old handles.
void session_ids(json &sessions, const std::string &target, const std::string &isid, long *handle, long *tsih)
{
    // New handles and TSIHs are one past the largest in use, e.g. handles 1 and 4 give 5. A
    // reinstated session keeps its handle but still gets a fresh TSIH.
    long most = 0;
    *tsih = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        most = std::max(most, desc_number(sessions[i], "handle", 0));
        *tsih = std::max(*tsih, desc_number(sessions[i], "tsih", 0));
    }
    *tsih += 1;
    *handle = most + 1;
    for (size_t i = 0; i < sessions.size(); ++i)
        if (text(sessions[i], "target") == target && text(sessions[i], "isid") == isid) {
            *handle = desc_number(sessions[i], "handle", *handle);
            return;
        }
}

// Opens (or reinstates) the session of `target` with `qualifier`.
json &open_session(json &ini, const std::string &target, const std::string &ip, long port, uint16_t qualifier,
                   uint32_t flags, const std::string &initiator)
{
    json &sessions = array_in(ini, "sessions");
    std::string isid = isid_text(qualifier);
    long own = 0, tsih = 0;
    session_ids(sessions, target, isid, &own, &tsih);
    // A new session's connection handle is its handle plus 1000, e.g. session 5 gets connection
    // 1005.
    long connection = 1000 + own;
    for (size_t i = 0; i < sessions.size(); ++i)
        if (text(sessions[i], "target") == target && text(sessions[i], "isid") == isid) {
            // Its connection keeps its handle too: the library reuses the
            // session's nodes with their handles.
            if (sessions[i].contains("connection"))
                connection = desc_number(sessions[i]["connection"], "handle", connection);
            // The old record is erased before the new one is appended, so a reinstated session
            // moves to the end of the array.
            sessions.erase(sessions.begin() + static_cast<long>(i));
            break;
        }
    // The source address is made up: a link-local IPv6 one when the target IP text has a colon, an
    // IPv4 one otherwise. The source port is 49152 plus the handle.
    json s = {{"handle", own},
              {"target", target},
              {"isid", isid},
              {"tsih", tsih},
              {"status", 1},
              {"flags", session_flags(ini, target, qualifier, flags)},
              {"initiator", initiator},
              {"unit_attention", false},
              {"connection",
               {{"handle", connection},
                {"cid", 1},
                {"status", 1},
                {"src_ip", ip.find(':') != std::string::npos ? "fe80::100" : "10.0.0.100"},
                {"src_port", 49152 + own},
                {"dest_ip", ip},
                {"dest_port", port}}}};
    sessions.push_back(s);
    // The reference points into the array and holds only until the array next changes.
    return sessions.back();
}

// A portal that only persistent logins put in the target's record goes with
// the last of them: the firmware keeps no portal a user added by hand.
void forget_login_portal(json &ini, const std::string &name, const std::string &ip, long port)
{
    // While any persistent login still names this target and portal, the portal stays.
    for (const json &p : array_in(ini, "persistent"))
        if (text(p, "target") == name && text(p, "ip") == ip && desc_number(p, "port", -1) == port)
            return;
    json *t = find_target(ini, name);
    if (!t)
        return;
    json &ps = array_in(*t, "portals");
    // Walks backwards so that an erase does not skip the next entry; only entries marked
    // "from_login" are removed.
    for (size_t i = ps.size(); i-- > 0;)
        if (desc_number(ps[i], "from_login", 0) && text(ps[i], "ip") == ip &&
            desc_number(ps[i], "port", 3260) == port)
            ps.erase(ps.begin() + static_cast<long>(i));
}

} // namespace

// A fixed prefix followed by the 16-bit qualifier in four lowercase hex digits, e.g. qualifier
// 0x12 ends in "0012".
std::string isid_text(uint16_t qualifier)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "00023d00%04x", qualifier);
    return buf;
}

// Logs in at a real target with the base login's session, initiator and ISID plus the request's
// CHAP and digest choices. On success it returns 0 and fills record with what the session keeps.
// Otherwise it stores the reason in where's "real_error" and returns the additional status that
// real_refusal_status gives.
uint16_t real_login_from_request(FwContext &c, json &where, const RealTarget &real, const RealLogin &base,
                                 json *record)
{
    const uint8_t *o = c.req + kOptions;
    const ChapOffer offer = offer_in(o);
    RealLogin l = base;
    l.chap = offer.offered;
    l.mutual = offer.offered && offer.mutual;
    l.chap_name = offer.target_name;
    l.chap_secret = offer.target_secret;
    l.mutual_name = offer.initiator_name;
    l.mutual_secret = offer.initiator_secret;
    l.header_digest = o[kHeaderDigest] == 1;
    l.data_digest = o[kDataDigest] == 1;
    std::string why;
    RealRefusal r = REAL_AUTHENTICATION;
    // An offer that does not fit its fields is refused as an authentication failure without
    // contacting the real target.
    if (offer.offered && !offer.whole)
        why = (l.discovery ? "discovery login at " + real.address : "login to " + real.name) +
              " not sent: a CHAP name or secret does not fit its field";
    else
        r = real_target_login(real, l, &why);
    if (r != REAL_LOGGED_IN) {
        where["real_error"] = why;
        c.dirty = true;
        return real_refusal_status(r);
    }
    // A success clears the error left by an earlier attempt.
    if (where.contains("real_error")) {
        where.erase("real_error");
        c.dirty = true;
    }
    *record = {{"chap", offer_json(offer)},
               {"header_digest", l.header_digest ? 1 : 0},
               {"data_digest", l.data_digest ? 1 : 0}};
    return 0;
}

// The checks run in this order: discovery, length, known target, then reachability (19), CHAP (44)
// and digests (100) for a simulated target only, and last the session-table limit.
void cmd_login_target(FwContext &c)
{
    if (discovery_login(c))
        return;
    if (c.req_len < kLoginSize)
        return refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
    json &ini = state(c);
    std::string name = field(c.req + kTgtName, kNameSize);
    json *t = find_target(ini, name);
    if (!t)
        return refuse(c, FW_STATUS_FAILED, kAddlNotFound);
    // A real target answers for itself: the description's reachability,
    // CHAP and digests are the simulated target's.
    RealTarget real;
    // real_target_at decides from the target record and the portal the request names.
    const bool is_real = real_target_at(ini, *t, ip_text(c.req + kIp), get16(c.req + kPort), &real);
    const uint8_t *o = c.req + kOptions;
    if (!is_real && desc_number(*t, "unreachable", 0))
        return refuse(c, FW_STATUS_FAILED, kAddlUnreachable);
    if (!is_real) {
        if (uint16_t addl = judge_chap(*t, offer_in(o)))
            return refuse(c, FW_STATUS_FAILED, addl);
    }
    if (!is_real && (!digest_ok(*t, "header", o[kHeaderDigest]) || !digest_ok(*t, "data", o[kDataDigest])))
        return refuse(c, FW_STATUS_FAILED, kAddlDigest);
    uint16_t qualifier = get16(c.req + kIsid);
    json &sessions = array_in(ini, "sessions");
    bool replaces = false;
    // A login for a target and ISID that already have a session replaces it, so it passes even
    // with 64 sessions open; any other login at that point gets status 20 with additional 0.
    for (const json &s : sessions)
        replaces = replaces || (text(s, "target") == name && text(s, "isid") == isid_text(qualifier));
    if (!replaces && sessions.size() >= kMaxSessions)
        return refuse(c, kStatusTableFull, 0);
    uint32_t flags = get32(c.req + kSessionFlags);
    const std::string initiator = field(c.req + kInitiatorName, kNameSize);
    json record;
    if (is_real) {
        RealLogin l;
        long handle = 0;
        // The handle and TSIH are computed exactly as open_session will compute them, so the real
        // session key matches the handle the session then gets.
        session_ids(sessions, name, isid_text(qualifier), &handle, &l.tsih);
        l.session = real_session_key(c, handle);
        // An empty initiator name in the request falls back to the function's "name", or to a
        // default IQN.
        l.initiator = initiator.empty() ? text(ini, "name", "iqn.1998-01.com.example:hlvdsim") : initiator;
        l.isid = isid_text(qualifier);
        if (uint16_t addl = real_login_from_request(c, *t, real, l, &record))
            return refuse(c, FW_STATUS_FAILED, addl);
    }
    json &s = open_session(ini, name, ip_text(c.req + kIp), get16(c.req + kPort), qualifier, flags, initiator);
    if (is_real)
        s["real_login"] = record;
    // Answer: the request echoed, with the session handle at 0, 1 at 4, the connection handle at
    // 8, the requested flags at 12 (not those session_flags stored) and the options from 16.
    c.answer.assign(c.req, c.req + c.req_len);
    put32(c.answer, 0, static_cast<uint32_t>(desc_number(s, "handle", 0)));
    put32(c.answer, 4, 1);
    put32(c.answer, kOutConnHandle, static_cast<uint32_t>(desc_number(s["connection"], "handle", 0)));
    put32(c.answer, kOutFlags, flags);
    std::memmove(&c.answer[kOutOptions], c.req + kOptions, kOptionsSize);
    c.dirty = true;
}

void cmd_logout_target(FwContext &c)
{
    if (discovery_logout(c))
        return;
    if (c.req_len < 4)
        return refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
    json &ini = state(c);
    // "logout_refusals" counts down: each of the next n logouts is refused with additional 21, and
    // the session stays.
    long refusals = desc_number(ini, "logout_refusals", 0);
    if (refusals > 0) {
        ini["logout_refusals"] = refusals - 1;
        c.dirty = true;
        return refuse(c, FW_STATUS_FAILED, kAddlConnection);
    }
    json &sessions = array_in(ini, "sessions");
    long handle = static_cast<long>(get32(c.req));
    for (size_t i = 0; i < sessions.size(); ++i)
        if (desc_number(sessions[i], "handle", -1) == handle) {
            RealTarget real;
            // For a real target, the session is logged out there before its record is removed.
            const json *t = session_target(ini, sessions[i]);
            if (t && real_target_of(*t, &real))
                real_target_logout(real_session_key(c, handle));
            sessions.erase(sessions.begin() + static_cast<long>(i));
            c.answer.assign(c.req_len, 0);
            put32(c.answer, 0, 0x20); // closed
            c.dirty = true;
            return;
        }
    // An unknown handle fails with invalid request.
    refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
}

void cmd_add_persistent_login(FwContext &c)
{
    if (c.req_len < kLoginSize)
        return refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
    json &ini = state(c);
    json &table = array_in(ini, "persistent");
    std::string name = field(c.req + kTgtName, kNameSize), ip = ip_text(c.req + kIp);
    long port = get16(c.req + kPort);
    // The firmware keeps the portal of a persistent login in its target
    // list, so the target's record shows it from now on (and after a reboot).
    if (json *t = find_target(ini, name)) {
        json &ps = array_in(*t, "portals");
        bool known = false;
        // A new portal gets a tag one above the largest in the list (a portal without a tag counts
        // as 1), e.g. tags 1 and 2 give 3. It is added only when the target is already listed.
        long tag = 0;
        for (const json &p : ps) {
            known = known || (text(p, "ip") == ip && desc_number(p, "port", 3260) == port);
            tag = std::max(tag, desc_number(p, "tag", 1));
        }
        if (!known)
            ps.push_back({{"ip", ip}, {"port", port}, {"tag", tag + 1}, {"from_login", true}});
    }
    // One login per target, portal and ISID: a request for one the table
    // holds takes its place, as the deletion takes them by that key.
    const long isid = get16(c.req + kIsid);
    // The flags are stored raw; session_flags later takes their 0x100 boot bit. The CHAP offer is
    // stored in the form offer_json gives.
    const json login = {{"target", name},
                        {"ip", ip},
                        {"port", port},
                        {"isid", isid},
                        {"flags", get32(c.req + kSessionFlags)},
                        {"eto", get32(c.req + kEto)},
                        {"initiator", field(c.req + kInitiatorName, kNameSize)},
                        {"chap", offer_json(offer_in(c.req + kOptions))}};
    size_t at = 0;
    while (at < table.size() &&
           !(text(table[at], "target") == name && text(table[at], "ip") == ip &&
             desc_number(table[at], "port", -1) == port && desc_number(table[at], "isid", -1) == isid))
        ++at;
    if (at < table.size())
        table[at] = login;
    else
        table.push_back(login);
    c.answer.assign(c.req_len, 0);
    // The answer word is the 1-based position of the entry in the table, including when it
    // replaced an existing one.
    put32(c.answer, 0, static_cast<uint32_t>(at + 1));
    c.dirty = true;
}

// The deletion request has its own layout: the name at 0, the portal at 224, the port at 248 and
// an ISID word at 252 whose low 16 bits are matched. Every matching entry is removed.
void cmd_del_persistent_login(FwContext &c)
{
    if (c.req_len < kDeleteSize)
        return refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
    json &table = array_in(state(c), "persistent");
    std::string name = field(c.req, kNameSize), ip = ip_text(c.req + kDelPortal);
    long port = get16(c.req + kDelPort);
    uint32_t isid = get32(c.req + kDelIsid);
    bool removed = false;
    for (size_t i = table.size(); i-- > 0;) {
        const json &p = table[i];
        if (text(p, "target") == name && text(p, "ip") == ip && desc_number(p, "port", -1) == port &&
            desc_number(p, "isid", -1) == static_cast<long>(isid & 0xFFFF)) {
            table.erase(table.begin() + static_cast<long>(i));
            removed = true;
        }
    }
    if (!removed)
        return refuse(c, FW_STATUS_FAILED, kAddlNotFound);
    // Once the entries are gone, the portal also leaves the target's list if only persistent
    // logins had put it there.
    forget_login_portal(state(c), name, ip, port);
    c.answer.assign(c.req_len, 0);
    c.dirty = true;
}

// Works on the adapter document directly, function by function. A function without an "initiator"
// object is left alone, and sessions are cleared even when there is no persistent table.
void login_reboot(json &adapter_doc)
{
    if (!adapter_doc.contains("functions") || !adapter_doc["functions"].is_array())
        return;
    for (json &f : adapter_doc["functions"]) {
        if (!f.contains("initiator") || !f["initiator"].is_object())
            continue;
        json &ini = f["initiator"];
        ini["sessions"] = json::array();
        if (!ini.contains("persistent") || !ini["persistent"].is_array())
            continue;
        for (const json &p : ini["persistent"]) {
            std::string name = text(p, "target");
            json *t = find_target(ini, name);
            // The firmware logs in with the CHAP it kept; a target that
            // refuses it stays without a session. A real target answers
            // the first time the session is used (sim/iscsi/real_session.h).
            RealTarget real;
            const bool is_real = t && real_target_of(*t, &real);
            // A missing target or a full table skips the entry. A simulated target must also be
            // reachable and accept the stored CHAP; digests are not checked here.
            if (!t || ini["sessions"].size() >= kMaxSessions ||
                (!is_real && (desc_number(*t, "unreachable", 0) || judge_chap(*t, offer_from(p)) != 0)))
                continue;
            json &s = open_session(ini, name, text(p, "ip"), desc_number(p, "port", 0),
                                   static_cast<uint16_t>(desc_number(p, "isid", 0)),
                                   static_cast<uint32_t>(desc_number(p, "flags", 0)), text(p, "initiator"));
            // Without a stored "chap" the session records the method "none".
            if (is_real)
                s["real_login"] = {{"chap", p.contains("chap") ? p.at("chap") : json({{"method", "none"}})}};
        }
    }
}

} // namespace hlvdsim
