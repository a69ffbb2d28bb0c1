#include "mgmt/aw/vexo-backend/iscsi/boot_login_replacement.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_marks.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/iscsi_logout.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_replacements.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// The first of the nine login values of a saved target's line.
const int kLineValues = 8;

// The saved line of one login: key, target name (letter case ignored),
// portal (by value) and qualifier.
struct SavedLine {
    bool found = false;
    char fields[VEXO_SAVETGT_FIELDS][VEXO_FIELD_SIZE];
};

struct LineOf {
    char key[3][VEXO_FIELD_SIZE];
    const vexo_boot_login *login;
};

bool names_login(const LineOf &m, const char (*f)[VEXO_FIELD_SIZE])
{
    vexo_boot_login l;
    return vexo_same_lhba_key(f, m.key) && vexo_boot_login_from_fields(f, &l) &&
           strcasecmp(l.name, m.login->name) == 0 && vexo_same_portal(l.ip, l.port, m.login->ip, m.login->port) &&
           l.qualifier == m.login->qualifier;
}

// 0 with `out` filled (found or not), or 1 when the file cannot be read or
// the adapter has no file number (the last status says why).
int saved_line_of(node *lhba, const vexo_boot_login &login, SavedLine *out)
{
    LineOf m = {};
    m.login = &login;
    if (vexo_lhba_instance_key(lhba, m.key) != 0)
        return 1;
    auto each = [&](const char (*f)[VEXO_FIELD_SIZE]) {
        if (!names_login(m, f))
            return true;
        std::memcpy(out->fields, f, sizeof out->fields);
        out->found = true;
        return false;
    };
    return vexo_walk_lines_if_any(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, m.key, nullptr, each) == 0 ? 0 : 1;
}

int drop_login_lines(const char *, char (*f)[VEXO_FIELD_SIZE], int, void *ctx)
{
    return names_login(*static_cast<const LineOf *>(ctx), f) ? VEXO_LINE_DROP : VEXO_LINE_KEEP;
}

// The login's line written from the Target's values in place of the ones it
// had, at the end of the file, in one rewrite. 0, or 1 with the file
// unchanged.
int write_line(node *lhba, node *target, const vexo_boot_login &login)
{
    std::vector<std::string> fields;
    LineOf m = {};
    m.login = &login;
    if (vexo_lhba_instance_key(lhba, m.key) != 0 ||
        vexo_login_line_fields(lhba, target, login.ip, login.port, login.qualifier, "True", &fields) != 0)
        return 1;
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + fields[i];
    line += '\n';
    if (vexo_rewrite_persistence_file(VEXO_SAVED_TARGETS_FILE, VEXO_SAVETGT_FIELDS, drop_login_lines, &m,
                                      line.c_str(), true) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s: the persistent login line was not written\n", __func__);
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_ADD_PERSIST_FAILED);
        return 1;
    }
    return 0;
}

// One replacement under way.
struct Replacing {
    node *target;
    node *lhba;
    const vexo_boot_login &old;
    const vexo_replacement &r;
    int aw_port_number;
    unsigned int domainid, phba_port;
    bool known;                 // the old login's line was read as options
    bool saved;                 // it had a line
    MGMT_LOGIN_OPTIONS before;  // its options, as its line holds them
    bool old_mark, mark;        // its mark, and the new login's
    bool marked;                // the new mark was kept in place of the old
};

void end_record(const Replacing &x)
{
    if (vexo_unfinished_replacement_end(x.lhba, x.old) != 0)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the record of the replacement stays.\n",
               "vexo_replace_boot_login");
}

// The old login back on the adapter, after `added` the new one: removed
// again, the old one sent as its line holds it, the old mark kept again.
// The record goes once that is done; the failure that called for it stays
// the last status.
void put_back(const Replacing &x, bool added)
{
    const vexo_kept_status why = vexo_keep_status();
    bool back = false;
    if (!x.saved) {
        // Nothing saved told what it was: there is nothing to put back.
        back = !added || delete_persistent(x.aw_port_number, x.domainid, x.phba_port, x.target, x.old.name,
                                           x.old.ip, x.old.port, x.old.qualifier, x.old.initiator, 1) == 0;
    } else if (x.known) {
        back = (!added || delete_persistent(x.aw_port_number, x.domainid, x.phba_port, x.target, x.old.name,
                                            x.old.ip, x.old.port, x.old.qualifier, x.old.initiator, 1) == 0) &&
               vexo_send_persistent_login(x.target, x.old.ip, x.old.port, x.old.qualifier, &x.before, x.old_mark,
                                          x.old.initiator, x.r.eto) == 0 &&
               (!x.marked || vexo_keep_boot_mark(x.lhba, x.old, x.old_mark) == 0);
    }
    if (back)
        end_record(x);
    else
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the boot login cannot be put back: the replacement stays "
                                                 "unfinished.\n", "vexo_replace_boot_login");
    vexo_restore_status(why);
}

} // namespace

int vexo_replace_boot_login(node *target, const vexo_boot_login &old, const vexo_replacement &r)
{
    node *lhba = target ? target->parent : nullptr;
    if (!lhba || !r.road)
        return 1;
    Replacing x = {target, lhba, old, r, get_port_number(target), get_domain_id(target), get_phba_port_number(target),
                   false, false, *get_default_login_options(), false, false, false};
    // Everything either login carries is read before anything goes.
    MGMT_LOGIN_OPTIONS fresh = *get_default_login_options();
    if (r.options)
        fresh = *r.options;
    else if (get_login_options(child_group(target, "TargetLoginOptions"), &fresh, 2) != VEXO_STATUS_SUCCESS)
        return 1;
    SavedLine line;
    if (saved_line_of(lhba, old, &line) != 0 || vexo_kept_boot_mark(lhba, old, &x.old_mark) != 0)
        return 1;
    x.saved = line.found;
    if (x.saved) {
        // A line whose secret no login could carry leaves nothing to put
        // back; its own status is not this replacement's.
        const vexo_kept_status before = vexo_keep_status();
        x.known = vexo_saved_login_options(line.fields + kLineValues, &x.before) == VEXO_STATUS_SUCCESS;
        vexo_restore_status(before);
    }
    x.mark = r.boot < 0 ? x.old_mark : r.boot != 0;
    const char *initiator = r.initiator ? r.initiator : old.initiator;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_DEBUG, "%s:isid = %d boot = %s\n", __func__, old.qualifier,
           x.mark ? "True" : "False");

    vexo_unfinished_replacement record = {};
    record.login = old;
    std::snprintf(record.road, sizeof record.road, "%s", r.road);
    record.boot = x.mark;
    if (vexo_unfinished_replacement_begin(lhba, record) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the replacement cannot be recorded.\n", __func__);
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_FAILURE);
        return 1;
    }
    const vexo_kept_status before_removal = vexo_keep_status();
    int st = delete_persistent(x.aw_port_number, x.domainid, x.phba_port, target, old.name, old.ip, old.port,
                               old.qualifier, old.initiator, 1);
    if (st != 0 && r.removal_decides) {
        // The adapter keeps the old login: nothing changed.
        const vexo_kept_status why = vexo_keep_status();
        end_record(x);
        vexo_restore_status(why);
        return st;
    }
    if (st != 0)
        vexo_restore_status(before_removal); // its answer does not decide
    st = vexo_send_persistent_login(target, old.ip, old.port, old.qualifier, &fresh, x.mark, initiator, r.eto);
    if (st != 0) {
        put_back(x, false);
        return st;
    }
    if (x.mark != x.old_mark) {
        if (vexo_keep_boot_mark(lhba, old, x.mark) != 0) {
            put_back(x, true);
            return 1;
        }
        x.marked = true;
    }
    if ((r.line_anew || !x.saved) && write_line(lhba, target, old) != 0) {
        put_back(x, true);
        return 1;
    }
    // Whole: a record left would only have it replaced again.
    if (vexo_unfinished_replacement_end(lhba, old) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the record of the replacement stays: it is unfinished.\n",
               __func__);
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_FAILURE);
        return 1;
    }
    return 0;
}

int vexo_settle_replacements(node *lhba, node *target, const char *name, const char *ip, const char *port,
                             const vexo_boot_login *only, std::vector<vexo_boot_login> *settled)
{
    std::vector<vexo_unfinished_replacement> records;
    if (vexo_unfinished_replacements(lhba, name, ip, port, &records) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:unfinished replacements cannot be read.\n", __func__);
        return 1;
    }
    for (const vexo_unfinished_replacement &rec : records) {
        if (only && !vexo_replacement_of(rec, *only))
            continue;
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_INFO, "%s:settling the unfinished replacement of qualifier %d\n", __func__,
               rec.login.qualifier);
        SavedLine line;
        if (saved_line_of(lhba, rec.login, &line) != 0)
            return 1;
        if (line.found) {
            if (!target) {
                vexo_tell_unfinished_replacement(rec);
                return 1;
            }
            int eto = 0;
            if (std::strcmp(rec.road, VEXO_REPLACED_BY_RENEWAL) == 0) {
                char eto_text[VEXO_VALUE_SIZE];
                if (!read_property_text(target, "ETO", eto_text))
                    return 1;
                eto = std::atoi(eto_text);
            }
            const vexo_replacement again = {nullptr, rec.boot ? 1 : 0, eto, nullptr, true, true, rec.road};
            if (vexo_replace_boot_login(target, rec.login, again) != 0)
                return 1;
        } else {
            // Its line went meanwhile, by a delete or a logout: so does the login.
            if (vexo_portal_sendable(rec.login.ip, rec.login.port) &&
                delete_persistent(get_port_number(lhba), get_domain_id(lhba), get_phba_port_number(lhba), lhba,
                                  rec.login.name, rec.login.ip, rec.login.port, rec.login.qualifier,
                                  rec.login.initiator, 1) != 0)
                return 1;
            if (vexo_unfinished_replacement_end(lhba, rec.login) != 0)
                return 1;
        }
        if (settled)
            settled->push_back(rec.login);
    }
    return 0;
}
