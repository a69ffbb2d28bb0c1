// The saved-line walk that the login-option loaders and the saved-target
// readers use, on a saved targets file holding the input: every field handed
// out ends within its 256 bytes, zero to its end, and the walk ends; a walk
// for one owner sees exactly the lines of the whole walk that have its key.
// A boot login read from a line has a qualifier from 0 to 65535 and texts
// that end within their fields, and its qualifier written back reads the same.
// The same input as the file of unfinished target adds: a record read from a
// line has a qualifier from 0 to 65535 and texts that end within their
// fields, and written back as a line it reads the same. And as the file of
// unfinished discoveries: a record read has no empty text, its texts end
// within their fields, and the target it names is the one it asked for. And
// as the files of unfinished replacements of a boot login and of boot marks:
// a record or mark read has a qualifier from 0 to 65535, texts that end
// within their fields, and written back as a line it reads the same (a
// record names its own login).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/persistent_targets.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/iscsi/boot_marks.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_discoveries.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_replacements.h"
#include "mgmt/aw/vexo-backend/adapter/persistence_files.h"
#include "support/fuzz_util.h"

namespace
{

std::string gRoot;
const char kFile[] = "/etc/config/TAQ/vexo/savetgt.txt";

const char kKey[3][VEXO_FIELD_SIZE] = {"Arcwright0", "iSCSIPhysicalHBA1", "LogicalHBA0"};

struct Count {
    int lines = 0;
    int owned = 0;
};

bool check_line(const char (*fields)[VEXO_FIELD_SIZE], void *ctx)
{
    Count *c = static_cast<Count *>(ctx);
    bool owned = true;
    for (int i = 0; i < VEXO_SAVETGT_FIELDS; ++i) {
        const char *end = static_cast<const char *>(std::memchr(fields[i], '\0', VEXO_FIELD_SIZE));
        if (!end)
            std::abort();
        for (const char *p = end; p < fields[i] + VEXO_FIELD_SIZE; ++p)
            if (*p != '\0')
                std::abort();
        if (i < 3)
            owned = owned && strcasecmp(fields[i], kKey[i]) == 0;
    }
    ++c->lines;
    c->owned += owned;
    return true;
}

bool ends_within(const char *text)
{
    return std::memchr(text, '\0', VEXO_FIELD_SIZE) != nullptr;
}

bool check_boot_login(const char (*fields)[VEXO_FIELD_SIZE], void *)
{
    vexo_boot_login l;
    if (!vexo_boot_login_from_fields(fields, &l))
        return true;
    if (l.qualifier < 0 || l.qualifier > 0xFFFF || !ends_within(l.name) || !ends_within(l.ip) ||
        !ends_within(l.port) || !ends_within(l.initiator))
        std::abort();
    char again[VEXO_SAVETGT_FIELDS][VEXO_FIELD_SIZE];
    std::memcpy(again, fields, sizeof again);
    std::snprintf(again[6], VEXO_FIELD_SIZE, "%d", l.qualifier);
    vexo_boot_login back;
    if (!vexo_boot_login_from_fields(again, &back) || back.qualifier != l.qualifier)
        std::abort();
    return true;
}

bool check_record(const char (*fields)[VEXO_FIELD_SIZE], void *)
{
    vexo_unfinished_add r;
    if (!vexo_unfinished_add_from_fields(fields, &r))
        return true;
    if (r.qualifier < 0 || r.qualifier > 0xFFFF || !ends_within(r.name) || !ends_within(r.ip) ||
        !ends_within(r.port) || !ends_within(r.initiator) || !ends_within(r.adapter))
        std::abort();
    char again[VEXO_PENDTGT_FIELDS][VEXO_FIELD_SIZE];
    std::memset(again, 0, sizeof again);
    std::snprintf(again[3], VEXO_FIELD_SIZE, "%s", r.name);
    std::snprintf(again[4], VEXO_FIELD_SIZE, "%s", r.ip);
    std::snprintf(again[5], VEXO_FIELD_SIZE, "%s", r.port);
    std::snprintf(again[6], VEXO_FIELD_SIZE, "%d", r.qualifier);
    std::snprintf(again[7], VEXO_FIELD_SIZE, "%s", r.initiator);
    std::snprintf(again[8], VEXO_FIELD_SIZE, "%s", r.adapter);
    vexo_unfinished_add back;
    if (!vexo_unfinished_add_from_fields(again, &back) || !vexo_same_unfinished_add(r, back))
        std::abort();
    return true;
}

bool check_discovery(const char (*fields)[VEXO_FIELD_SIZE], void *)
{
    vexo_unfinished_discovery d;
    if (!vexo_unfinished_discovery_from_fields(fields, &d))
        return true;
    const char *const texts[] = {d.ip, d.port, d.which, d.adapter};
    for (const char *t : texts)
        if (!ends_within(t) || t[0] == '\0')
            std::abort();
    if (!vexo_unfinished_discovery_names(d, d.which))
        std::abort();
    // A record for one target names no other one; one for all names any.
    const bool all = std::strcmp(d.which, VEXO_DISCOVERY_ALL) == 0;
    if (vexo_unfinished_discovery_names(d, "iqn.2001-04.com.example:none-such") != all &&
        strcasecmp(d.which, "iqn.2001-04.com.example:none-such") != 0)
        std::abort();
    return true;
}

bool check_replacement(const char (*fields)[VEXO_FIELD_SIZE], void *)
{
    vexo_unfinished_replacement r;
    if (!vexo_unfinished_replacement_from_fields(fields, &r))
        return true;
    const vexo_boot_login &l = r.login;
    const char *const texts[] = {l.name, l.ip, l.port, l.initiator, r.road, r.adapter};
    for (const char *t : texts)
        if (!ends_within(t) || t[0] == '\0')
            std::abort();
    if (l.qualifier < 0 || l.qualifier > 0xFFFF || !vexo_replacement_of(r, l))
        std::abort();
    char again[VEXO_PENDRPL_FIELDS][VEXO_FIELD_SIZE];
    std::memset(again, 0, sizeof again);
    std::snprintf(again[3], VEXO_FIELD_SIZE, "%s", l.name);
    std::snprintf(again[4], VEXO_FIELD_SIZE, "%s", l.ip);
    std::snprintf(again[5], VEXO_FIELD_SIZE, "%s", l.port);
    std::snprintf(again[6], VEXO_FIELD_SIZE, "%d", l.qualifier);
    std::snprintf(again[7], VEXO_FIELD_SIZE, "%s", l.initiator);
    std::snprintf(again[8], VEXO_FIELD_SIZE, "%s", r.road);
    std::snprintf(again[9], VEXO_FIELD_SIZE, "%s", r.boot ? "True" : "False");
    std::snprintf(again[10], VEXO_FIELD_SIZE, "%s", r.adapter);
    vexo_unfinished_replacement back;
    if (!vexo_unfinished_replacement_from_fields(again, &back) || !vexo_replacement_of(back, l) ||
        std::strcmp(back.road, r.road) != 0 || back.boot != r.boot || std::strcmp(back.adapter, r.adapter) != 0 ||
        std::strcmp(back.login.initiator, l.initiator) != 0)
        std::abort();
    return true;
}

bool check_mark(const char (*fields)[VEXO_FIELD_SIZE], void *)
{
    vexo_boot_login l;
    if (!vexo_record_login_from_fields(fields, &l))
        return true;
    const char *const texts[] = {l.name, l.ip, l.port};
    for (const char *t : texts)
        if (!ends_within(t) || t[0] == '\0')
            std::abort();
    if (l.qualifier < 0 || l.qualifier > 0xFFFF)
        std::abort();
    char again[VEXO_BOOTMRK_FIELDS][VEXO_FIELD_SIZE];
    std::memcpy(again, fields, sizeof again);
    std::snprintf(again[6], VEXO_FIELD_SIZE, "%d", l.qualifier);
    vexo_boot_login back;
    if (!vexo_record_login_from_fields(again, &back) || back.qualifier != l.qualifier ||
        std::strcmp(back.name, l.name) != 0)
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gRoot = hlvdfuzz::scratch_dir("savedlines");
    hlvdfuzz::make_dirs(gRoot + "/etc/config/TAQ/vexo");
    setenv("HLVD_SYSROOT", gRoot.c_str(), 1);
    setenv("HLVD_NO_SLEEP", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hlvdfuzz::write_file(gRoot + kFile, data, size);
    Count all, mine;
    bool missing = false;
    vexo_walk_lines_if_any(kFile, VEXO_SAVETGT_FIELDS, nullptr, &missing, check_line, &all);
    if (static_cast<size_t>(all.lines) > size)
        std::abort();
    vexo_walk_lines_if_any(kFile, VEXO_SAVETGT_FIELDS, kKey, &missing, check_line, &mine);
    if (mine.lines != all.owned || mine.owned != all.owned)
        std::abort();
    vexo_walk_lines_if_any(kFile, VEXO_SAVETGT_FIELDS, nullptr, &missing, check_boot_login, nullptr);
    vexo_walk_lines_if_any(kFile, VEXO_PENDTGT_FIELDS, nullptr, &missing, check_record, nullptr);
    vexo_walk_lines_if_any(kFile, VEXO_PENDSTP_FIELDS, nullptr, &missing, check_discovery, nullptr);
    vexo_walk_lines_if_any(kFile, VEXO_PENDRPL_FIELDS, nullptr, &missing, check_replacement, nullptr);
    vexo_walk_lines_if_any(kFile, VEXO_BOOTMRK_FIELDS, nullptr, &missing, check_mark, nullptr);
    return 0;
}
