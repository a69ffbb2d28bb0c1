#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>

#include <sys/stat.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "os/host_env.h"
#include "os/host_file.h"

namespace
{

const char kPrefix[] = "Arcwright";
const size_t kPrefixLen = sizeof kPrefix - 1;

// The record of one line of `len` bytes; false when it holds none by its form.
bool owner_line(const char *line, size_t len, vexo_saved_owner *out)
{
    if (len <= kPrefixLen || strncasecmp(line, kPrefix, kPrefixLen) != 0)
        return false;
    size_t at = kPrefixLen;
    const size_t digits = at;
    long number = 0;
    for (; at < len && line[at] >= '0' && line[at] <= '9'; ++at) {
        number = number * 10 + (line[at] - '0');
        if (number > VEXO_OWNERS_MAX_NUMBER)
            return false;
    }
    // One number has one text: the key that names it is compared as text.
    if (at == digits || (line[digits] == '0' && at - digits > 1) || at >= len || line[at] != ',')
        return false;
    const char *identity = line + at + 1;
    const size_t size = len - at - 1;
    if (size == 0 || size >= VEXO_FIELD_SIZE)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(identity[i]);
        if (c <= ' ' || c >= 0x7F || c == ',')
            return false;
    }
    out->number = static_cast<int>(number);
    std::memcpy(out->identity, identity, size);
    out->identity[size] = '\0';
    return true;
}

// The numbers and identities the lines read so far hold.
struct Held {
    std::set<int> numbers;
    std::set<std::string> identities;

    // Takes the record of a line; false when the line holds none.
    bool take(const char *line, size_t len, vexo_saved_owner *r)
    {
        if (!owner_line(line, len, r) || numbers.count(r->number) || identities.count(r->identity))
            return false;
        numbers.insert(r->number);
        identities.insert(r->identity);
        return true;
    }
};

int keep_sound_line(const char *line, char (*)[VEXO_FIELD_SIZE], int, void *ctx)
{
    vexo_saved_owner r;
    if (static_cast<Held *>(ctx)->take(line, std::strlen(line), &r))
        return VEXO_LINE_KEEP;
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:dropping a line of %s that holds no record\n", __func__,
           VEXO_SAVED_OWNERS_FILE);
    return VEXO_LINE_DROP;
}

// One adapter with an iSCSI function at this start.
struct Present {
    node *adapter;
    char identity[VEXO_FIELD_SIZE];
    vexo_file_number given;
    bool fresh; // its record is new
};

void give(Present *p, int number, int state)
{
    p->given.number = number;
    p->given.state = state;
}

// Keeps what the adapter was given in the handle of each of its iSCSI
// functions.
void keep(const Present &p)
{
    for (node *fn = get_first_instance(p.adapter, "iSCSIPhysicalHBA"); fn && vexo_is_instance(fn);
         fn = next_group_instance(fn))
        if (node_handle *h = group_handle(fn))
            h->file_number = p.given;
}

void refuse(const char *why)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s\n", "vexo_file_key", why);
    vexo_set_last_status(VEXO_STATUS_FAILURE, why);
}

} // namespace

void vexo_parse_saved_owners(const char *text, size_t size, std::vector<vexo_saved_owner> *out, int *unsound)
{
    Held held;
    int bad = 0;
    for (size_t start = 0; start < size;) {
        const void *nl = std::memchr(text + start, '\n', size - start);
        const size_t end = nl ? static_cast<size_t>(static_cast<const char *>(nl) - text) : size;
        vexo_saved_owner r;
        if (held.take(text + start, end - start, &r))
            out->push_back(r);
        else if (end > start)
            ++bad;
        start = end + 1;
    }
    if (unsound)
        *unsound = bad;
}

int vexo_read_saved_owners(std::vector<vexo_saved_owner> *out)
{
    int err = 0;
    FILE *fp = host_file_fopen(host_path(std::string(VEXO_SAVED_OWNERS_FILE)).c_str(), "r", &err);
    char *buf = nullptr;
    int size = 0, lines = 0;
    if (fp) {
        struct stat st;
        if (fstat(fileno(fp), &st) != 0)
            err = errno;
        else if (st.st_size > VEXO_OWNERS_MAX_BYTES)
            err = EFBIG;
        else
            err = vexo_read_file_data(fp, &buf, &size, &lines);
        std::fclose(fp);
        // Grown meanwhile past the bound: refused all the same.
        if (err == 0 && size > VEXO_OWNERS_MAX_BYTES)
            err = EFBIG;
    } else if (err == ENOENT) {
        err = 0;
    }
    if (err != 0) {
        vexo_dfree(buf);
        vexo_file_failure(VEXO_SAVED_OWNERS_FILE, err);
        return err;
    }
    int unsound = 0;
    if (buf)
        vexo_parse_saved_owners(buf, static_cast<size_t>(size), out, &unsound);
    vexo_dfree(buf);
    if (unsound)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%d lines of %s hold no record\n", __func__, unsound,
               VEXO_SAVED_OWNERS_FILE);
    return 0;
}

int vexo_add_saved_owners(const std::vector<vexo_saved_owner> &added)
{
    std::string lines;
    char line[VEXO_FIELD_SIZE + 32];
    for (const vexo_saved_owner &r : added) {
        std::snprintf(line, sizeof line, "%s%d,%s\n", kPrefix, r.number, r.identity);
        lines += line;
    }
    Held held;
    return vexo_rewrite_persistence_file(VEXO_SAVED_OWNERS_FILE, 0, keep_sound_line, &held, lines.c_str(), true);
}

int vexo_give_file_numbers(void)
{
    std::vector<Present> present;
    node *root = get_node(0);
    for (node *a = root ? get_first_instance(root, "Arcwright") : nullptr; a && vexo_is_instance(a);
         a = next_group_instance(a)) {
        if (!get_first_instance(a, "iSCSIPhysicalHBA"))
            continue;
        Present p;
        std::memset(&p, 0, sizeof p);
        p.adapter = a;
        if (vexo_unfinished_add_identity(a, p.identity) != 0)
            give(&p, 0, VEXO_FILE_NUMBER_NO_IDENTITY);
        // Adapters of one lock key cannot tell their lines apart: none of
        // them has any.
        for (Present &q : present)
            if (p.given.state == VEXO_FILE_NUMBER_NONE && q.given.state != VEXO_FILE_NUMBER_NO_IDENTITY &&
                std::strcmp(q.identity, p.identity) == 0) {
                give(&q, 0, VEXO_FILE_NUMBER_SHARED);
                give(&p, 0, VEXO_FILE_NUMBER_SHARED);
            }
        present.push_back(p);
    }

    std::vector<vexo_saved_owner> records;
    const int err = vexo_read_saved_owners(&records);
    std::map<std::string, int> recorded;
    std::set<int> held;
    for (const vexo_saved_owner &r : records) {
        recorded[r.identity] = r.number;
        held.insert(r.number);
    }
    auto waiting = [&](Present &p) { return p.given.state == VEXO_FILE_NUMBER_NONE; };
    auto take = [&](Present &p, int number) {
        held.insert(number);
        give(&p, number, VEXO_FILE_NUMBER_GIVEN);
        p.fresh = true;
    };
    for (Present &p : present) {
        if (!waiting(p))
            continue;
        const auto r = recorded.find(p.identity);
        if (err != 0)
            give(&p, err, VEXO_FILE_NUMBER_UNREAD);
        else if (r != recorded.end())
            give(&p, r->second, VEXO_FILE_NUMBER_GIVEN);
    }
    // The others take their instance numbers where no identity holds them,
    // then the lowest numbers none holds.
    for (Present &p : present)
        if (waiting(p) && !held.count(instance_number(p.adapter)))
            take(p, instance_number(p.adapter));
    int lowest = 0;
    for (Present &p : present) {
        if (!waiting(p))
            continue;
        while (held.count(lowest))
            ++lowest;
        take(p, lowest);
    }

    std::vector<vexo_saved_owner> added;
    for (const Present &p : present)
        if (p.fresh) {
            vexo_saved_owner r;
            r.number = p.given.number;
            std::memcpy(r.identity, p.identity, sizeof r.identity);
            added.push_back(r);
        }
    // A number not recorded could go to another adapter at the next start.
    const bool unwritten = !added.empty() && vexo_add_saved_owners(added) != 0;
    for (Present &p : present) {
        if (p.fresh && unwritten)
            give(&p, 0, VEXO_FILE_NUMBER_UNWRITTEN);
        keep(p);
    }
    return err != 0 || unwritten ? 1 : 0;
}

int vexo_file_key(node *n, char out[VEXO_FIELD_SIZE])
{
    while (n && n->parent != n && !node_named(n, "iSCSIPhysicalHBA"))
        n = n->parent;
    const node_handle *h = node_named(n, "iSCSIPhysicalHBA") ? group_handle(n) : nullptr;
    const vexo_file_number f = h ? h->file_number : vexo_file_number{0, VEXO_FILE_NUMBER_NONE};
    char why[VEXO_LAST_STATUS_SIZE];
    switch (f.state) {
    case VEXO_FILE_NUMBER_GIVEN:
        std::snprintf(out, VEXO_FIELD_SIZE, "%s%d", kPrefix, f.number);
        return 0;
    case VEXO_FILE_NUMBER_UNREAD:
        vexo_file_failure(VEXO_SAVED_OWNERS_FILE, f.number);
        return 1;
    case VEXO_FILE_NUMBER_UNWRITTEN:
        std::snprintf(why, sizeof why, "%s: the adapter's record could not be written.", VEXO_SAVED_OWNERS_FILE);
        refuse(why);
        return 1;
    case VEXO_FILE_NUMBER_NO_IDENTITY:
        refuse("The adapter's lock key cannot be recorded.");
        return 1;
    case VEXO_FILE_NUMBER_SHARED:
        refuse("Another adapter has the same lock key.");
        return 1;
    default:
        refuse("The adapter has no number in the saved files.");
        return 1;
    }
}
