/*
 * Reads, adds, removes and reports the records of unfinished boot-login replacements for one
 * LogicalHBA on its own adapter. Each public call first fills a Match with the LogicalHBA's key
 * and adapter identity through owner_of, and stops with 1 if that fails. It then either reads
 * lines through read_matching or rewrites the file through drop_matching. A record counts only
 * when its key and adapter agree, and when the asked login, or the asked target and portal, agree
 * too.
 */
#include "mgmt/aw/vexo-backend/iscsi/unfinished_replacements.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Field positions of a line after the LogicalHBA's key.
enum { kName = 3, kIp, kPort, kQualifier, kInitiator, kRoad, kBoot, kAdapter };

// The records of one LogicalHBA and adapter, of one login unless `login` is
// null, else of one target and portal unless they are null.
struct Match {
    // Filled by owner_of; the other fields are read only after it returns 0.
    char key[3][VEXO_FIELD_SIZE];
    char adapter[VEXO_FIELD_SIZE];
    const vexo_boot_login *login;
    const char *name, *ip, *port;
};

// The adapter must agree first. With a login set, name, portal and qualifier must all agree.
// Otherwise a null name or ip widens the match: name "t" with a null ip matches every portal of
// target "t" on the adapter.
bool matches(const Match &m, const vexo_unfinished_replacement &r)
{
    if (std::strcmp(r.adapter, m.adapter) != 0)
        return false;
    if (m.login)
        return vexo_replacement_of(r, *m.login);
    return (!m.name || strcasecmp(r.login.name, m.name) == 0) &&
           (!m.ip || vexo_same_portal(r.login.ip, r.login.port, m.ip, m.port));
}

bool owner_of(node *lhba, Match *m)
{
    return vexo_record_owner(lhba, m->key, m->adapter) == 0;
}

// Lines of other LogicalHBAs, lines that do not parse and records that do not match are all kept,
// so a malformed line survives every rewrite.
int drop_matching(const char *, char (*f)[VEXO_FIELD_SIZE], int, void *ctx)
{
    const Match *m = static_cast<const Match *>(ctx);
    vexo_unfinished_replacement r;
    if (!vexo_same_lhba_key(f, m->key) || !vexo_unfinished_replacement_from_fields(f, &r) || !matches(*m, r))
        return VEXO_LINE_KEEP;
    return VEXO_LINE_DROP;
}

int read_matching(const Match &m, std::vector<vexo_unfinished_replacement> *out)
{
    return vexo_read_records(VEXO_UNFINISHED_REPLACEMENTS_FILE, VEXO_PENDRPL_FIELDS, m.key,
                             "vexo_unfinished_replacements", vexo_unfinished_replacement_from_fields,
                             [&m](const vexo_unfinished_replacement &r) { return matches(m, r); }, out);
}

} // namespace

// Initiator, road, boot mark and adapter must be non-empty. Road and mark must equal their
// constants exactly, letter case included. `out` is cleared before filling, so its unused bytes
// are zero, and it is left untouched on false.
bool vexo_unfinished_replacement_from_fields(const char (*f)[VEXO_FIELD_SIZE], vexo_unfinished_replacement *out)
{
    vexo_boot_login login;
    if (!out || !vexo_record_login_from_fields(f, &login))
        return false;
    for (int i = kInitiator; i <= kAdapter; ++i)
        if (f[i][0] == '\0')
            return false;
    if (std::strcmp(f[kRoad], VEXO_REPLACED_BY_RENEWAL) != 0 && std::strcmp(f[kRoad], VEXO_REPLACED_BY_LOGIN) != 0)
        return false;
    if (std::strcmp(f[kBoot], "True") != 0 && std::strcmp(f[kBoot], "False") != 0)
        return false;
    std::memset(out, 0, sizeof *out);
    out->login = login;
    std::memcpy(out->login.initiator, f[kInitiator], VEXO_FIELD_SIZE);
    std::memcpy(out->road, f[kRoad], VEXO_FIELD_SIZE);
    out->boot = std::strcmp(f[kBoot], "True") == 0;
    std::memcpy(out->adapter, f[kAdapter], VEXO_FIELD_SIZE);
    return true;
}

bool vexo_replacement_of(const vexo_unfinished_replacement &r, const vexo_boot_login &login)
{
    return strcasecmp(r.login.name, login.name) == 0 &&
           vexo_same_portal(r.login.ip, r.login.port, login.ip, login.port) && r.login.qualifier == login.qualifier;
}

int vexo_unfinished_replacements(node *lhba, const char *name, const char *ip, const char *port,
                                 std::vector<vexo_unfinished_replacement> *out)
{
    Match m = {};
    m.name = name;
    // An ip without a port means no portal filter, so vexo_same_portal never gets a null port.
    m.ip = ip && port ? ip : nullptr;
    m.port = port;
    if (!out || !owner_of(lhba, &m))
        return 1;
    return read_matching(m, out);
}

int vexo_unfinished_replacement_begin(node *lhba, vexo_unfinished_replacement r)
{
    Match m = {};
    m.login = &r.login;
    if (!owner_of(lhba, &m))
        return 1;
    // The identity from owner_of replaces whatever the caller put in `r`.
    std::memcpy(r.adapter, m.adapter, sizeof r.adapter);
    char qualifier[16];
    // Written in decimal; 16 bytes hold any int with its sign.
    std::snprintf(qualifier, sizeof qualifier, "%d", r.login.qualifier);
    const char *const fields[VEXO_PENDRPL_FIELDS] = {m.key[0],   m.key[1],          m.key[2],
                                                     r.login.name, r.login.ip,     r.login.port,
                                                     qualifier,  r.login.initiator, r.road,
                                                     r.boot ? "True" : "False",    r.adapter};
    std::string line;
    for (int i = 0; i < VEXO_PENDRPL_FIELDS; ++i) {
        // An empty or unstorable field stops the call before the file is touched. An empty field
        // would write a line that vexo_unfinished_replacement_from_fields rejects.
        if (fields[i][0] == '\0' || !vexo_field_storable(fields[i])) {
            vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
            return 1;
        }
        line += i ? "," : "";
        line += fields[i];
    }
    line += '\n';
    // The drop of an earlier record of the same login and the append of the new line happen in one
    // rewrite.
    return vexo_rewrite_persistence_file(VEXO_UNFINISHED_REPLACEMENTS_FILE, VEXO_PENDRPL_FIELDS, drop_matching, &m,
                                         line.c_str(), true);
}

int vexo_unfinished_replacement_end(node *lhba, const vexo_boot_login &login)
{
    Match m = {};
    m.login = &login;
    if (!owner_of(lhba, &m))
        return 1;
    std::vector<vexo_unfinished_replacement> met;
    // Reading first means that, with no record, the call returns 0 without rewriting; a failed
    // read returns 1.
    if (read_matching(m, &met) != 0)
        return 1;
    if (met.empty())
        return 0;
    return vexo_rewrite_persistence_file(VEXO_UNFINISHED_REPLACEMENTS_FILE, VEXO_PENDRPL_FIELDS, drop_matching, &m);
}

void vexo_tell_unfinished_replacement(const vexo_unfinished_replacement &r)
{
    char why[VEXO_LAST_STATUS_SIZE];
    // Any road other than Login, which means Renewal, gets the second text. The %.64s and %.16s
    // bounds limit each name and the port.
    if (std::strcmp(r.road, VEXO_REPLACED_BY_LOGIN) == 0)
        std::snprintf(why, sizeof why,
                      "The Login to %.64s at %.64s:%.16s did not finish: its boot login is made again when it is "
                      "repeated or by the next action on that target.",
                      r.login.name, r.login.ip, r.login.port);
    else
        std::snprintf(why, sizeof why,
                      "The change of the boot login of %.64s at %.64s:%.16s did not finish: it is completed when "
                      "the change is repeated or by the next action on that target.",
                      r.login.name, r.login.ip, r.login.port);
    vexo_set_last_status(VEXO_STATUS_FAILURE, why);
}

bool vexo_tell_unfinished_replacements(node *lhba)
{
    // Without a number in the saved files the adapter has no records, and
    // its own reason is told by whoever asks for its lines.
    char key[3][VEXO_FIELD_SIZE];
    // No key means no records, so nothing is stored and false is returned.
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return false;
    std::vector<vexo_unfinished_replacement> records;
    // A failed read returns true, since the read has already set the last status.
    if (vexo_unfinished_replacements(lhba, nullptr, nullptr, nullptr, &records) != 0)
        return true;
    if (records.empty())
        return false;
    // Only the first record is told, even when several stand.
    vexo_tell_unfinished_replacement(records.front());
    return true;
}
