#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"

namespace
{

const char kPrefix[] = "Arcwright";

struct Record {
    int number;
    char identity[VEXO_FIELD_SIZE];
};
const size_t kPrefixLen = sizeof kPrefix - 1;

// The record of one line of `len` bytes; false when it holds none by its form.
bool owner_line(const char *line, size_t len, Record *out)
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
    bool take(const char *line, size_t len, Record *r)
    {
        if (!owner_line(line, len, r) || numbers.count(r->number) || identities.count(r->identity))
            return false;
        numbers.insert(r->number);
        identities.insert(r->identity);
        return true;
    }
};

// Calls `each(record, line, len)` for every line of the text that holds a
// record, `held` gathering their numbers and identities; the number of the
// other lines that are not empty.
template <typename F> int walk_records(const char *text, size_t size, Held *held, F each)
{
    int unsound = 0;
    vexo_walk_text_lines(text, size, [&](const char *line, size_t len) {
        Record r;
        if (held->take(line, len, &r))
            each(r, line, len);
        else
            ++unsound;
        return true;
    });
    return unsound;
}

// The start's claims and what became of the owner file's text.
struct Numbering {
    std::vector<vexo_owner_claim> claims;
    bool read; // the claims were given their numbers
    int why;   // why the file was refused, when it was
};

int number_claims(const char *text, size_t size, std::string *out, void *ctx)
{
    Numbering *n = static_cast<Numbering *>(ctx);
    n->read = true;
    return vexo_claim_file_numbers(text, size, &n->claims, out) ? 1 : 0;
}

void refuse(const char *why)
{
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s\n", "vexo_file_key", why);
    vexo_set_last_status(VEXO_STATUS_FAILURE, why);
}

} // namespace

bool vexo_claim_file_numbers(const char *text, size_t size, std::vector<vexo_owner_claim> *claims, std::string *out)
{
    // The lines that hold a record stay as they are.
    Held held;
    std::map<std::string, int> recorded;
    const int unsound = walk_records(text, size, &held, [&](const Record &r, const char *line, size_t len) {
        recorded[r.identity] = r.number;
        out->append(line, len);
        *out += '\n';
    });
    if (unsound)
        pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%d lines of %s hold no record\n", __func__, unsound,
               VEXO_SAVED_OWNERS_FILE);
    std::vector<vexo_owner_claim *> waiting, later;
    for (vexo_owner_claim &c : *claims) {
        const auto r = recorded.find(c.identity);
        c.fresh = r == recorded.end();
        if (c.fresh)
            waiting.push_back(&c);
        else
            c.number = r->second;
    }
    // The others take their instance numbers where no identity holds them,
    // then the lowest numbers none holds.
    for (vexo_owner_claim *c : waiting) {
        if (held.numbers.insert(c->instance).second)
            c->number = c->instance;
        else
            later.push_back(c);
    }
    int lowest = 0;
    for (vexo_owner_claim *c : later) {
        while (held.numbers.count(lowest))
            ++lowest;
        held.numbers.insert(lowest);
        c->number = lowest;
    }
    char line[VEXO_FIELD_SIZE + 32];
    for (const vexo_owner_claim *c : waiting) {
        std::snprintf(line, sizeof line, "%s%d,%s\n", kPrefix, c->number, c->identity);
        *out += line;
    }
    return !waiting.empty();
}

int vexo_give_file_numbers(void)
{
    // Each adapter with an iSCSI function, in instance order, with what it
    // is given.
    struct Adapter {
        node *group;
        vexo_owner_claim claim;
        vexo_file_number given;
    };
    std::vector<Adapter> adapters;
    std::map<std::string, int> keys;
    node *root = get_node(0);
    for (node *a = root ? get_first_instance(root, "Arcwright") : nullptr; a && vexo_is_instance(a);
         a = next_group_instance(a)) {
        if (!get_first_instance(a, "iSCSIPhysicalHBA"))
            continue;
        Adapter d;
        std::memset(&d, 0, sizeof d);
        d.group = a;
        d.claim.instance = instance_number(a);
        if (vexo_unfinished_add_identity(a, d.claim.identity) != 0)
            d.given.state = VEXO_FILE_NUMBER_NO_IDENTITY;
        else
            ++keys[d.claim.identity];
        adapters.push_back(d);
    }
    Numbering n;
    n.read = false;
    n.why = 0;
    for (Adapter &d : adapters) {
        // Adapters of one lock key cannot tell their lines apart: none of
        // them has any.
        if (d.given.state == VEXO_FILE_NUMBER_NONE && keys[d.claim.identity] > 1)
            d.given.state = VEXO_FILE_NUMBER_SHARED;
        if (d.given.state == VEXO_FILE_NUMBER_NONE)
            n.claims.push_back(d.claim);
    }

    int rc = 0;
    if (!n.claims.empty() &&
        vexo_update_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, number_claims, &n, &n.why) != 0)
        rc = 1;
    size_t k = 0;
    for (Adapter &d : adapters) {
        if (d.given.state == VEXO_FILE_NUMBER_NONE) {
            const vexo_owner_claim &c = n.claims[k++];
            if (!n.read)
                d.given = {0, VEXO_FILE_NUMBER_UNREAD, static_cast<int16_t>(n.why)};
            else if (rc != 0 && c.fresh)
                // A number not recorded could go to another adapter at the next start.
                d.given = {0, VEXO_FILE_NUMBER_UNWRITTEN, 0};
            else
                d.given = {c.number, VEXO_FILE_NUMBER_GIVEN, 0};
        }
        // Kept in the handle of each of the adapter's iSCSI functions.
        for (node *fn = get_first_instance(d.group, "iSCSIPhysicalHBA"); fn && vexo_is_instance(fn);
             fn = next_group_instance(fn))
            if (node_handle *h = group_handle(fn))
                h->file_number = d.given;
    }
    return rc;
}

int vexo_file_key(node *n, char out[VEXO_FIELD_SIZE])
{
    while (n && n->parent != n && !node_named(n, "iSCSIPhysicalHBA"))
        n = n->parent;
    const node_handle *h = node_named(n, "iSCSIPhysicalHBA") ? group_handle(n) : nullptr;
    const vexo_file_number f = h ? h->file_number : vexo_file_number{0, VEXO_FILE_NUMBER_NONE, 0};
    char why[VEXO_LAST_STATUS_SIZE];
    switch (f.state) {
    case VEXO_FILE_NUMBER_GIVEN:
        std::snprintf(out, VEXO_FIELD_SIZE, "%s%d", kPrefix, f.number);
        return 0;
    case VEXO_FILE_NUMBER_UNREAD:
        vexo_file_failure_again(VEXO_SAVED_OWNERS_FILE, f.err);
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
