/*
 * Records, reads and removes per-login boot marks kept as lines in the boot marks file. Both entry
 * points fill a Mark with the LogicalHBA's three key fields and the login, and names() decides
 * whether a file line describes that login. vexo_kept_boot_mark walks the lines to answer.
 * vexo_keep_boot_mark asks first, then rewrites the file through drop_named, which drops each
 * matching line; a new line is added only when marking.
 */
#include "mgmt/aw/vexo-backend/iscsi/boot_marks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/iscsi/iscsi_login.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

// Search state shared with the line callbacks: key comes from vexo_lhba_instance_key, login points
// at the caller's login, and found tells whether a line matched.
struct Mark {
    char key[3][VEXO_FIELD_SIZE];
    const vexo_boot_login *login;
    bool found;
};

// A line that does not parse into a login never matches; a parsed one must agree on key fields,
// name (letter case ignored), portal and qualifier.
bool names(const Mark &m, const char (*f)[VEXO_FIELD_SIZE])
{
    vexo_boot_login l;
    return vexo_same_lhba_key(f, m.key) && vexo_record_login_from_fields(f, &l) &&
           strcasecmp(l.name, m.login->name) == 0 && vexo_same_portal(l.ip, l.port, m.login->ip, m.login->port) &&
           l.qualifier == m.login->qualifier;
}

int drop_named(const char *, char (*f)[VEXO_FIELD_SIZE], int, void *ctx)
{
    Mark *m = static_cast<Mark *>(ctx);
    if (!names(*m, f))
        return VEXO_LINE_KEEP;
    m->found = true;
    return VEXO_LINE_DROP;
}

} // namespace

int vexo_kept_boot_mark(node *n, const vexo_boot_login &login, bool *marked)
{
    Mark m = {};
    m.login = &login;
    if (!marked || vexo_lhba_instance_key(n, m.key) != 0)
        return 1;
    // found is overwritten on each line visited, and the lambda returns false on the line that
    // matches.
    auto each = [&m](const char (*f)[VEXO_FIELD_SIZE]) {
        m.found = names(m, f);
        return !m.found;
    };
    if (vexo_walk_lines_if_any(VEXO_BOOT_MARKS_FILE, VEXO_BOOTMRK_FIELDS, m.key, nullptr, each) != 0)
        return 1;
    *marked = m.found;
    return 0;
}

int vexo_keep_boot_mark(node *n, const vexo_boot_login &login, bool marked)
{
    bool kept = false;
    if (vexo_kept_boot_mark(n, login, &kept) != 0)
        return 1;
    if (kept == marked)
        return 0;
    Mark m = {};
    m.login = &login;
    if (vexo_lhba_instance_key(n, m.key) != 0)
        return 1;
    char qualifier[16];
    std::snprintf(qualifier, sizeof qualifier, "%d", login.qualifier);
    const char *const fields[VEXO_BOOTMRK_FIELDS] = {m.key[0], m.key[1], m.key[2], login.name,
                                                     login.ip, login.port, qualifier};
    std::string line;
    for (int i = 0; marked && i < VEXO_BOOTMRK_FIELDS; ++i) {
        if (!vexo_field_storable(fields[i])) {
            vexo_set_fixed_status(VEXO_STATUS_INVALID_VALUE);
            return 1;
        }
        line += i ? "," : "";
        line += fields[i];
    }
    if (marked)
        line += '\n';
    if (vexo_rewrite_persistence_file(VEXO_BOOT_MARKS_FILE, VEXO_BOOTMRK_FIELDS, drop_named, &m,
                                      marked ? line.c_str() : nullptr, marked) != 0) {
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:the boot mark of a login is not kept.\n", __func__);
        // A status the rewrite already set is kept; only an unset status becomes a generic
        // failure.
        if (vexo_last_status_code == VEXO_STATUS_SUCCESS)
            vexo_set_fixed_status(VEXO_STATUS_FAILURE);
        return 1;
    }
    return 0;
}
