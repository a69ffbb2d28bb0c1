#include "sim/iscsi/iscsi_discovery_model.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/converged/converged_adapter.h"
#include "sim/iscsi/initiator_model.h"
#include "sim/iscsi/iscsi_login_model.h"
#include "sim/iscsi/iscsi_model_util.h"
#include "sim/iscsi/real_session.h"
#include "sim/wire.h"

namespace hlvdsim {

namespace {

// LOGIN_TARGET_PARAMS
const uint32_t kLoginRecord = 1420;
const size_t kLoginAddress = 224, kLoginPort = 248, kLoginFlags = 508, kLoginIsid = 524, kLoginInitiator = 1128,
             kNameSize = 224;
const uint32_t kDiscoverySessionFlag = 0x0010;
// SendTargets request and the parsed answer
const size_t kSendTargetsRequest = 264, kTextKey = 8, kTextKeySize = 256;
const size_t kEntryHead = 228, kAddrEntry = 32;
const size_t kInfoRequest = 12;
// DISCOVERY_PARAMS, iSNS part
const size_t kDiscovery = 888, kIsnsFlags = 544, kSrvCount = 772, kServers = 776;
const uint16_t kIsnsByDhcp = 0x40;
const uint16_t kAddlConnectionFailed = 21, kAddlUnreachable = 19;
const uint8_t kStatusInvalidSession = 31;
const uint32_t kFirstDiscoveryHandle = 0x4000;
const uint32_t kSessionOpen = 0x0001;

// The text of an IP_ADDRESS_FORMAT record, as the machine description writes
// addresses.
std::string ip_text(const uint8_t *rec)
{
    char s[INET6_ADDRSTRLEN] = {0};
    if (rec[3] == 16)
        inet_ntop(AF_INET6, rec + 4, s, sizeof s);
    else
        inet_ntop(AF_INET, rec + 4, s, sizeof s);
    return s;
}

// An IP_ADDRESS_FORMAT record, made room for and written even for an empty
// text.
void put_ip_record(std::vector<uint8_t> &b, size_t at, const std::string &ip)
{
    if (b.size() < at + 24)
        b.resize(at + 24);
    put16(b, at, 24);
    bool v6 = ip.find(':') != std::string::npos;
    b[at + 3] = v6 ? 16 : 1;
    inet_pton(v6 ? AF_INET6 : AF_INET, ip.c_str(), &b[at + 4]);
}

json *find_portal(FwContext &c, const std::string &ip, long port)
{
    return sendtargets_portal(state(c), ip, port);
}

// The portal of the description that stands for the real portal at
// `address` and `port`: the one asked, `asked`, when it does, else the
// first; null when none does.
const json *standing_for(FwContext &c, const json &asked, const std::string &address, int port)
{
    RealTarget real;
    if (real_target_of(asked, &real) && same_ip(real.address, address) && real.port == port)
        return &asked;
    for (const json &p : array_in(state(c), "sendtargets_portals"))
        if (real_target_of(p, &real) && same_ip(real.address, address) && real.port == port)
            return &p;
    return nullptr;
}

// The targets a real portal answered, as a portal's "targets" lists them:
// a portal the description stands for by one of its own (`asked` first) by
// that one's address and port, which is where the library reaches it.
json targets_of(FwContext &c, const json &asked, const std::vector<RealFound> &found)
{
    json out = json::array();
    for (const RealFound &f : found) {
        json portals = json::array();
        for (const RealPortal &p : f.portals) {
            const json *own = standing_for(c, asked, p.address, p.port);
            portals.push_back({{"ip", own ? text(*own, "ip") : p.address},
                               {"port", own ? desc_number(*own, "port", 3260) : p.port},
                               {"tag", p.tag}});
        }
        out.push_back({{"name", f.name}, {"portals", portals}});
    }
    return out;
}

// The firmware keeps the targets a real portal answered in its target list,
// so that a login to one reaches it: a target it did not know is added as
// found (reached where its login goes), one found before gets the portals
// it did not have; a target the description lists stays as described. A
// scripted portal that asks for it (`real` false) has its targets added as
// plain ones, with their portals.
void learn_targets(FwContext &c, const json &targets, bool real = true)
{
    json &list = array_in(state(c), "targets");
    for (const json &t : targets) {
        const std::string name = text(t, "name");
        json *known = nullptr;
        long id = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            id = std::max(id, desc_number(list[i], "id", static_cast<long>(i + 1)));
            if (text(list[i], "name") == name)
                known = &list[i];
        }
        if (name.empty() || (known && (!known->contains("real") || !(*known)["real"].is_object() ||
                                       (*known)["real"].contains("address"))))
            continue;
        if (!known) {
            list.push_back({{"id", id + 1}, {"name", name}, {"portals", json::array()}});
            if (real)
                list.back()["real"] = {{"name", name}};
            known = &list.back();
        }
        json &portals = array_in(*known, "portals");
        const json none = json::array();
        for (const json &p : t.contains("portals") && t.at("portals").is_array() ? t.at("portals") : none) {
            bool listed = false;
            for (json &q : portals)
                if (same_ip(text(q, "ip"), text(p, "ip")) && desc_number(q, "port", 3260) == desc_number(p, "port", 3260)) {
                    if (p.contains("tag"))
                        q["tag"] = p.at("tag");
                    q.erase("from_login"); // found, it stays when the login goes
                    listed = true;
                }
            if (!listed)
                portals.push_back(p);
        }
        c.dirty = true;
    }
}

// The targets a portal reports for a text key, in its order.
json answer_targets(const json &portal, const std::string &key)
{
    json out = json::array();
    if (!portal.contains("targets") || !portal.at("targets").is_array())
        return out;
    const std::string prefix = "SendTargets=";
    if (key.compare(0, prefix.size(), prefix) != 0)
        return out;
    std::string which = key.substr(prefix.size());
    for (const json &t : portal.at("targets"))
        if (which == "All" || text(t, "name") == which)
            out.push_back(t);
    return out;
}

// Packs targets [first, end) into the parsed answer, as many as `room`
// bytes hold; status 4 when some did not fit.
void put_parsed(FwContext &c, const json &targets, size_t first, size_t end, size_t room)
{
    std::vector<uint8_t> &b = c.answer;
    b.assign(4, 0);
    uint32_t count = 0;
    size_t at = 4;
    end = std::min(end, targets.size());
    for (size_t i = first; i < end; ++i) {
        const json &t = targets[i];
        const json empty = json::array();
        const json &portals = t.contains("portals") && t.at("portals").is_array() ? t.at("portals") : empty;
        size_t size = kEntryHead + kAddrEntry * std::max<size_t>(portals.size(), 1);
        if (at + size > room) {
            c.status = FW_STATUS_INSUFFICIENT_BUFFER;
            break;
        }
        b.resize(at + size, 0);
        put32(b, at, static_cast<uint32_t>(portals.size()));
        std::string name = text(t, "name");
        std::memcpy(&b[at + 4], name.data(), std::min(name.size(), kNameSize - 1));
        size_t e = at + kEntryHead;
        for (const json &p : portals) {
            put_ip_record(b, e, text(p, "ip"));
            put16(b, e + 24, static_cast<uint16_t>(desc_number(p, "port", 3260)));
            put32(b, e + 28, static_cast<uint32_t>(desc_number(p, "tag", 1)));
            e += kAddrEntry;
        }
        at += size;
        ++count;
    }
    put32(b, 0, count);
}

json *find_discovery_session(FwContext &c, uint32_t handle)
{
    for (json &s : array_in(state(c), "discovery_sessions"))
        if (static_cast<uint32_t>(desc_number(s, "handle", -1)) == handle)
            return &s;
    return nullptr;
}

} // namespace

bool discovery_login(FwContext &c)
{
    if (c.req_len < kLoginRecord || !(get32(c.req + kLoginFlags) & kDiscoverySessionFlag))
        return false;
    if (refused(c, kLoginRecord))
        return true;
    std::string ip = ip_text(c.req + kLoginAddress);
    long port = get16(c.req + kLoginPort);
    json *portal = find_portal(c, ip, port);
    RealTarget real;
    const bool is_real = portal && real_target_of(*portal, &real);
    if (!portal || (!is_real && desc_number(*portal, "down", 0))) {
        refuse(c, FW_STATUS_FAILED, kAddlConnectionFailed);
        return true;
    }
    uint32_t handle = kFirstDiscoveryHandle;
    while (find_discovery_session(c, handle))
        ++handle;
    json session = {{"handle", handle}, {"ip", ip}, {"port", port}};
    if (is_real) {
        // A discovery session there, with the request's CHAP and digests.
        json &st = state(c);
        RealLogin l;
        l.discovery = true;
        l.session = real_session_key(c, handle, true);
        l.tsih = desc_number(st, "discovery_logins", 0) + 1;
        l.initiator = field(c.req + kLoginInitiator, kNameSize);
        if (l.initiator.empty())
            l.initiator = text(st, "name", "iqn.1998-01.com.example:hlvdsim");
        l.isid = isid_text(get16(c.req + kLoginIsid));
        st["discovery_logins"] = l.tsih;
        c.dirty = true;
        json record;
        if (uint16_t addl = real_login_from_request(c, *portal, real, l, &record)) {
            refuse(c, FW_STATUS_FAILED, addl);
            return true;
        }
        session["tsih"] = l.tsih;
        session["initiator"] = l.initiator;
        session["isid"] = l.isid;
        session["real_login"] = record;
    }
    array_in(state(c), "discovery_sessions").push_back(session);
    c.dirty = true;
    c.answer.assign(c.req, c.req + kLoginRecord);
    put32(c.answer, 0, handle);
    put32(c.answer, 4, kSessionOpen);
    return true;
}

bool discovery_logout(FwContext &c)
{
    if (c.req_len < 4)
        return false;
    uint32_t handle = get32(c.req);
    json &sessions = array_in(state(c), "discovery_sessions");
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (static_cast<uint32_t>(desc_number(sessions[i], "handle", -1)) == handle) {
            if (sessions[i].contains("real_login"))
                real_target_logout(real_session_key(c, handle, true));
            sessions.erase(i);
            c.dirty = true;
            c.answer.assign(c.req, c.req + 4);
            return true;
        }
    }
    return false;
}

void cmd_sendtargets(FwContext &c)
{
    if (refused(c, kSendTargetsRequest))
        return;
    json *s = find_discovery_session(c, get32(c.req));
    if (!s) {
        refuse(c, kStatusInvalidSession, 0);
        return;
    }
    std::string ip = text(*s, "ip");
    long port = desc_number(*s, "port", 0);
    std::string key = field(c.req + kTextKey, kTextKeySize);
    json *portal = find_portal(c, ip, port);
    if (!portal) {
        refuse(c, FW_STATUS_FAILED, kAddlConnectionFailed);
        return;
    }
    json last = {{"ip", ip}, {"port", port}, {"key", key}};
    json targets;
    RealTarget real;
    if (s->contains("real_login") && real_target_of(*portal, &real)) {
        // What the real portal answers; a key for one target takes that
        // one, as the target answers it.
        std::vector<RealFound> found;
        std::string why;
        if (!real_target_sendtargets(real, real_login_of(c, state(c), *s, true), &found, &why)) {
            // Kept with the portal, as a refused login's reason is: the
            // session goes with its logout.
            (*portal)["real_error"] = why;
            c.dirty = true;
            refuse(c, FW_STATUS_FAILED, kAddlConnectionFailed);
            return;
        }
        targets = answer_targets(json{{"targets", targets_of(c, *portal, found)}}, key);
        learn_targets(c, targets);
        last["targets"] = targets;
    } else {
        targets = answer_targets(*portal, key);
        if (desc_number(*portal, "learn", 0))
            learn_targets(c, targets, false);
    }
    state(c)["last_sendtargets"] = last;
    c.dirty = true;
    put_parsed(c, targets, 0, targets.size(), c.req_len);
}

void cmd_sendtargets_info(FwContext &c)
{
    if (refused(c, kInfoRequest))
        return;
    json &st = state(c);
    const json *portal = nullptr;
    std::string key;
    json targets;
    if (st.contains("last_sendtargets") && st["last_sendtargets"].is_object()) {
        const json &last = st["last_sendtargets"];
        portal = find_portal(c, text(last, "ip"), desc_number(last, "port", 0));
        key = text(last, "key");
        // A real portal's answer is kept as it came.
        if (last.contains("targets") && last["targets"].is_array())
            targets = last["targets"];
    }
    if (!portal && targets.is_null()) {
        refuse(c, FW_STATUS_FAILED, FW_ADDL_INVALID_REQUEST);
        return;
    }
    size_t first = get16(c.req);
    size_t count = get16(c.req + 2);
    if (targets.is_null())
        targets = answer_targets(*portal, key);
    put_parsed(c, targets, first, first + count, c.req_len);
}

void cmd_set_discovery_params(FwContext &c)
{
    cmd_set_discovery(c);
    if (c.status != FW_STATUS_SUCCESS || c.req_len < kDiscovery)
        return;
    json &st = state(c);
    json &d = st["discovery"];
    uint16_t flags = get16(c.req + kIsnsFlags);
    if ((flags & kIsnsByDhcp) && st.contains("isns_dhcp_server") && st["isns_dhcp_server"].is_object()) {
        const json &srv = st["isns_dhcp_server"];
        std::vector<uint8_t> rec(24, 0);
        put_ip_record(rec, 0, text(srv, "ip"));
        char hex[33] = {0};
        for (size_t i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", rec[4 + i]);
        d["srv_count"] = 1;
        d["servers"] = json::array({{{"size", 24},
                                     {"reserved", 0},
                                     {"type", rec[3]},
                                     {"address", std::string(hex)},
                                     {"rsvd0", 0},
                                     {"tcp_port", desc_number(srv, "port", 3205)},
                                     {"udp_port", 0}}});
    }
    if (get32(c.req + kSrvCount) > 0 && st.contains("isns_unreachable") && st["isns_unreachable"].is_array()) {
        std::string first = ip_text(c.req + kServers);
        for (const json &u : st["isns_unreachable"])
            if (u.is_string() && same_ip(u.get<std::string>(), first)) {
                c.status = FW_STATUS_FAILED;
                c.additional = kAddlUnreachable;
                c.answer.clear();
                break;
            }
    }
}

} // namespace hlvdsim
