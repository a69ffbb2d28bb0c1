/*
 * Ties simulated sessions to logins at real targets. It reads where a described target or
 * SendTargets portal stands, builds the login a session stands for, maps refusals to additional
 * statuses, and fails a session whose real login no longer stands. real_session_look runs before a
 * session is reported. It resolves the target through session_target and real_session_target, and
 * asks real_target_session, which keeps one login per real_session_key. It then either marks the
 * session failed or clears an old "real_error", setting c.dirty whenever it changes the document.
 */
#include "sim/iscsi/real_session.h"

#include "sim/iscsi/iscsi_model_util.h"
#include "sim/wire.h"

namespace hlvdsim
{

using json = nlohmann::json;

namespace
{

// Session status bits as the firmware reports them.
const long kSessionOpen = 0x1;
// Replaces the whole status, so the open bit goes and real_session_open is false afterwards.
const long kSessionLoginFailed = 0x100;
// A login's refusals as the firmware answers them.
const uint16_t kAddlUnreachable = 19, kAddlConnection = 21, kAddlInitiatorError = 43, kAddlAuth = 44,
               kAddlAuthorization = 45, kAddlNotFound = 46, kAddlServiceUnavailable = 56, kAddlDigest = 100;

// Falls back to a static empty object, so lookups through missing keys yield their defaults.
const json &object_at(const json &j, const char *key)
{
    static const json none = json::object();
    return j.is_object() && j.contains(key) && j.at(key).is_object() ? j.at(key) : none;
}

} // namespace

bool real_target_of(const json &target, RealTarget *out)
{
    if (!target.is_object() || !target.contains("real") || !target["real"].is_object())
        return false;
    const json &r = target["real"];
    out->name = text(r, "name");
    out->address = text(r, "address");
    // The port defaults to 3260 when "real" names none.
    out->port = static_cast<int>(desc_number(r, "port", 3260));
    return true;
}

bool real_target_at(json &init, const json &target, const std::string &ip, long port, RealTarget *out)
{
    if (!real_target_of(target, out))
        return false;
    // An address given in "real" takes precedence over where the login goes.
    if (target["real"].contains("address"))
        return true;
    // Found by discovery: where the login goes, which may be a portal of
    // the description that stands for a real one.
    RealTarget portal;
    const json *described = sendtargets_portal(init, ip, port);
    if (described && real_target_of(*described, &portal)) {
        out->address = portal.address;
        out->port = portal.port;
    } else {
        out->address = ip;
        out->port = static_cast<int>(port);
    }
    return true;
}

bool real_session_target(json &init, const json &target, const json &session, RealTarget *out)
{
    const json &connection = object_at(session, "connection");
    // A connection without "dest_port" uses 3260, and one without "dest_ip" gives an empty
    // address.
    return real_target_at(init, target, text(connection, "dest_ip"), desc_number(connection, "dest_port", 3260), out);
}

std::string real_session_key(const FwContext &c, long handle, bool discovery)
{
    // For example, with no sysroot, adapter 0, function 1 and handle 5, this gives "|0|1|5", or
    // "|0|1|discovery 5" for discovery, so the two kinds keep separate logins.
    return (c.sysroot ? *c.sysroot : std::string()) + "|" + std::to_string(c.adapter) + "|" +
           std::to_string(c.function) + "|" + (discovery ? "discovery " : "") + std::to_string(handle);
}

RealLogin real_login_of(const FwContext &c, const json &init, const json &session, bool discovery)
{
    RealLogin l;
    // A session without "handle" is keyed as -1.
    l.session = real_session_key(c, desc_number(session, "handle", -1), discovery);
    l.discovery = discovery;
    l.tsih = desc_number(session, "tsih", 0);
    l.initiator = text(session, "initiator");
    // The session's own initiator name comes first, then the initiator's "name", then a fixed
    // default.
    if (l.initiator.empty())
        l.initiator = text(init, "name", "iqn.1998-01.com.example:hlvdsim");
    l.isid = text(session, "isid");
    const json &login = object_at(session, "real_login");
    const json &chap = object_at(login, "chap");
    // Any method but "one-way" or "mutual", including a missing one, logs in without CHAP;
    // "mutual" sets both flags.
    const std::string method = text(chap, "method", "none");
    l.chap = method == "one-way" || method == "mutual";
    l.mutual = method == "mutual";
    l.chap_name = text(chap, "target_name");
    l.chap_secret = secret_bytes(text(chap, "target_secret"));
    l.mutual_name = text(chap, "initiator_name");
    l.mutual_secret = secret_bytes(text(chap, "initiator_secret"));
    // Only the exact value 1 turns a digest on.
    l.header_digest = desc_number(login, "header_digest", 0) == 1;
    l.data_digest = desc_number(login, "data_digest", 0) == 1;
    return l;
}

uint16_t real_refusal_status(RealRefusal r)
{
    // Any refusal not listed, REAL_FAILED included, is reported as the connection status 21.
    switch (r) {
    case REAL_LOGGED_IN:
        return 0;
    case REAL_UNREACHABLE:
        return kAddlUnreachable;
    case REAL_AUTHENTICATION:
        return kAddlAuth;
    case REAL_AUTHORIZATION:
        return kAddlAuthorization;
    case REAL_NOT_FOUND:
        return kAddlNotFound;
    case REAL_DIGEST:
        return kAddlDigest;
    case REAL_INITIATOR_ERROR:
        return kAddlInitiatorError;
    case REAL_TARGET_ERROR:
        return kAddlServiceUnavailable;
    case REAL_FAILED:
        break;
    }
    return kAddlConnection;
}

bool real_session_open(const json &session)
{
    return (desc_number(session, "status", 0) & kSessionOpen) != 0;
}

void real_session_failed(FwContext &c, json &session, const std::string &why)
{
    session["status"] = kSessionLoginFailed;
    if (session.contains("connection") && session["connection"].is_object())
        session["connection"]["status"] = 0;
    // Kept where a test or a person looking at the host finds it.
    session["real_error"] = why;
    // Marks the machine document as changed.
    c.dirty = true;
}

void real_session_look(FwContext &c, json &init, json &session)
{
    RealTarget real;
    const json *target = session_target(init, session);
    // A session that is not open, has no target, or whose target has no "real" is left as it is.
    if (!real_session_open(session) || !target || !real_session_target(init, *target, session, &real))
        return;
    std::string why;
    if (!real_target_session(real, real_login_of(c, init, session), &why)) {
        real_session_failed(c, session, why);
    } else if (session.contains("real_error")) {
        session.erase("real_error");
        c.dirty = true;
    }
}

} // namespace hlvdsim
