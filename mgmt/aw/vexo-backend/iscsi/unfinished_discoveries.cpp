/*
 * Keeps the record file of unfinished discoveries through a send-target portal. A line carries the
 * LogicalHBA key, IP, port, the target it names (or VEXO_DISCOVERY_ALL) and the adapter identity.
 * A Match picks records by adapter and, optionally, by portal and target. drop_matching uses it to
 * remove lines during a rewrite, and read_matching uses it to collect them. begin replaces
 * matching records with a new one, end removes them, and the tell functions turn a record into the
 * last status.
 */
#include "mgmt/aw/vexo-backend/iscsi/unfinished_discoveries.h"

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
enum { kIp = 3, kPort, kWhich, kAdapter };

bool is_all(const char *which)
{
    return std::strcmp(which, VEXO_DISCOVERY_ALL) == 0;
}

// One target name, or all of them, on both sides.
bool same_which(const char *a, const char *b)
{
    return is_all(a) ? is_all(b) : !is_all(b) && strcasecmp(a, b) == 0;
}

// The records of one LogicalHBA and adapter, of one portal unless `ip` is
// null, for one `which` unless it is null.
struct Match {
    char key[3][VEXO_FIELD_SIZE];
    char adapter[VEXO_FIELD_SIZE];
    const char *ip, *port, *which;
    bool met; // a rewrite dropped one
};

bool matches(const Match &m, const vexo_unfinished_discovery &r)
{
    // The adapter is compared exactly, and parsing requires it to be non-empty, so a record
    // without an identity never matches.
    return std::strcmp(r.adapter, m.adapter) == 0 &&
           (!m.ip || (vexo_same_portal_value(VEXO_PORTAL_ADDRESS, r.ip, m.ip) &&
                      vexo_same_portal_value(VEXO_PORTAL_PORT, r.port, m.port))) &&
           (!m.which || same_which(r.which, m.which));
}

bool owner_of(node *lhba, Match *m)
{
    return vexo_record_owner(lhba, m->key, m->adapter) == 0;
}

// Sets `met` on each line it drops, so a caller can tell whether any earlier record was replaced.
int drop_matching(const char *, char (*f)[VEXO_FIELD_SIZE], int, void *ctx)
{
    Match *m = static_cast<Match *>(ctx);
    vexo_unfinished_discovery r;
    if (!vexo_same_lhba_key(f, m->key) || !vexo_unfinished_discovery_from_fields(f, &r) || !matches(*m, r))
        return VEXO_LINE_KEEP;
    m->met = true;
    return VEXO_LINE_DROP;
}

int read_matching(const Match &m, std::vector<vexo_unfinished_discovery> *out)
{
    return vexo_read_records(VEXO_UNFINISHED_DISCOVERIES_FILE, VEXO_PENDSTP_FIELDS, m.key,
                             "vexo_unfinished_discoveries", vexo_unfinished_discovery_from_fields,
                             [&m](const vexo_unfinished_discovery &r) { return matches(m, r); }, out);
}

} // namespace

bool vexo_unfinished_discovery_from_fields(const char (*f)[VEXO_FIELD_SIZE], vexo_unfinished_discovery *out)
{
    if (!f || !out)
        return false;
    for (int i = kIp; i <= kAdapter; ++i)
        if (f[i][0] == '\0')
            return false;
    std::memcpy(out->ip, f[kIp], VEXO_FIELD_SIZE);
    std::memcpy(out->port, f[kPort], VEXO_FIELD_SIZE);
    std::memcpy(out->which, f[kWhich], VEXO_FIELD_SIZE);
    std::memcpy(out->adapter, f[kAdapter], VEXO_FIELD_SIZE);
    return true;
}

bool vexo_unfinished_discovery_names(const vexo_unfinished_discovery &d, const char *name)
{
    // A record for "all" names every target. A null name matches only such a record.
    return is_all(d.which) || (name && strcasecmp(d.which, name) == 0);
}

int vexo_unfinished_discoveries(node *lhba, const char *ip, const char *port,
                                std::vector<vexo_unfinished_discovery> *out)
{
    Match m = {};
    // The portal filters only when both the IP and the port are given; otherwise every portal's
    // records are read.
    m.ip = ip && port ? ip : nullptr;
    m.port = port;
    if (!out || !owner_of(lhba, &m))
        return 1;
    return read_matching(m, out);
}

int vexo_unfinished_discovery_begin(node *lhba, const char *ip, const char *port, const char *which, bool *stood)
{
    // Cleared first, so any failure leaves `stood` false.
    if (stood)
        *stood = false;
    Match m = {};
    m.ip = ip;
    m.port = port;
    m.which = which;
    if (!ip || !port || !which || !owner_of(lhba, &m))
        return 1;
    const char *const fields[VEXO_PENDSTP_FIELDS] = {m.key[0], m.key[1], m.key[2], ip, port, which, m.adapter};
    std::string line;
    for (int i = 0; i < VEXO_PENDSTP_FIELDS; ++i) {
        // An empty field is refused here, because parsing would reject the line anyway.
        if (fields[i][0] == '\0' || !vexo_field_storable(fields[i])) {
            vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
            return 1;
        }
        line += i ? "," : "";
        line += fields[i];
    }
    line += '\n';
    if (vexo_rewrite_persistence_file(VEXO_UNFINISHED_DISCOVERIES_FILE, VEXO_PENDSTP_FIELDS, drop_matching, &m,
                                      line.c_str(), true) != 0)
        return 1;
    if (stood)
        *stood = m.met;
    return 0;
}

int vexo_unfinished_discovery_end(node *lhba, const char *ip, const char *port, const char *which, bool exact)
{
    Match m = {};
    m.ip = ip;
    m.port = port;
    // A non-exact end for "all" drops every record of the portal. An exact one drops only the
    // "all" records, and a named target drops only its own records.
    m.which = which && (exact || !is_all(which)) ? which : nullptr;
    if (!ip || !port || !owner_of(lhba, &m))
        return 1;
    std::vector<vexo_unfinished_discovery> met;
    // Read first so that the file is rewritten only when something matches.
    if (read_matching(m, &met) != 0)
        return 1;
    if (met.empty())
        return 0;
    return vexo_rewrite_persistence_file(VEXO_UNFINISHED_DISCOVERIES_FILE, VEXO_PENDSTP_FIELDS, drop_matching, &m);
}

void vexo_tell_unfinished_discovery(const vexo_unfinished_discovery &d)
{
    char why[VEXO_VALUE_SIZE];
    // The precisions cap the IP and port so that the text fits `why`.
    std::snprintf(why, sizeof why,
                  "The discovery through %.64s:%.16s did not finish: the targets it found are saved when it is "
                  "repeated.",
                  d.ip, d.port);
    vexo_set_last_status(VEXO_STATUS_FAILURE, why);
}

// True when a reason is stored in the last status, either the read's own failure or the first
// record found.
bool vexo_tell_unfinished_discoveries(node *lhba)
{
    // Without a number in the saved files the adapter has no records, and
    // its own reason is told by whoever asks for its lines.
    char key[3][VEXO_FIELD_SIZE];
    if (vexo_lhba_instance_key(lhba, key) != 0)
        return false;
    std::vector<vexo_unfinished_discovery> records;
    // A failure stores why; the start left out every target such a record
    // could have named.
    if (vexo_unfinished_discoveries(lhba, nullptr, nullptr, &records) != 0)
        return true;
    if (records.empty())
        return false;
    vexo_tell_unfinished_discovery(records.front());
    return true;
}
