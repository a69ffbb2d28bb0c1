#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>

#include "mgmt/aw/vexo-backend/backend_util.h"
#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
#include "mgmt/aw/vexo-backend/iscsi/unfinished_adds.h"
#include "mgmt/aw/vexo-backend/linux/os_services.h"
#include "mgmt/aw/vexo-backend/linux/vexo_transport.h"
#include "mgmt/aw/vexo-backend/node_helpers.h"
#include "mgmt/vexo/core/debug.h"
#include "mgmt/vexo/core/hm.h"
#include "mgmt/vexo/core/vexo_status.h"
#include "os/host_file.h"

namespace
{

const char kPrefix[] = "Arcwright";
const size_t kPrefixLen = sizeof kPrefix - 1;
// The way out of a start that cannot tell whose the unowned lines are.
const char kByHand[] = "its record can be written to " VEXO_SAVED_OWNERS_FILE " by hand, as the README says.";

// The files whose lines are keyed by a file number.
const char *const kKeyedFiles[] = {VEXO_SAVED_TARGETS_FILE, VEXO_SAVED_PORTALS_FILE, VEXO_SAVED_LOGOPTS_FILE,
                                   VEXO_UNFINISHED_ADDS_FILE, VEXO_UNFINISHED_DISCOVERIES_FILE,
                                   VEXO_UNFINISHED_REPLACEMENTS_FILE, VEXO_BOOT_MARKS_FILE};

struct Record {
    int number;
    char identity[VEXO_FIELD_SIZE];
};

// The number of a key "Arcwright<N>" of `len` bytes, in the one form a
// record names it; -1 for any other text. One number has one text: the key
// that names it in a saved line is compared as text.
int key_number(const char *key, size_t len)
{
    if (len <= kPrefixLen || strncasecmp(key, kPrefix, kPrefixLen) != 0)
        return -1;
    if (key[kPrefixLen] == '0' && len > kPrefixLen + 1)
        return -1;
    long number = 0;
    for (size_t at = kPrefixLen; at < len; ++at) {
        if (key[at] < '0' || key[at] > '9')
            return -1;
        number = number * 10 + (key[at] - '0');
        if (number > VEXO_OWNERS_MAX_NUMBER)
            return -1;
    }
    return static_cast<int>(number);
}

// The record of one line of `len` bytes; false when it holds none by its form.
bool owner_line(const char *line, size_t len, Record *out)
{
    const void *comma = std::memchr(line, ',', len);
    if (!comma)
        return false;
    const size_t at = static_cast<size_t>(static_cast<const char *>(comma) - line);
    const int number = key_number(line, at);
    const char *identity = line + at + 1;
    const size_t size = len - at - 1;
    if (number < 0 || size == 0 || size >= VEXO_FIELD_SIZE)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(identity[i]);
        if (c <= ' ' || c >= 0x7F || c == ',')
            return false;
    }
    out->number = number;
    std::memcpy(out->identity, identity, size);
    out->identity[size] = '\0';
    return true;
}

// The records of an owner file's text, by identity, and the numbers they
// hold; false when the text is not records alone (one or more lines, every
// one ended by a newline, no number or identity twice). No text (no file)
// holds none.
bool owner_records(const char *text, size_t size, std::map<std::string, int> *recorded, std::set<int> *numbers)
{
    // The library never writes an empty owner file: one that stands is not
    // the first start of a version that kept none.
    if (text && size == 0)
        return false;
    size_t start = 0;
    while (start < size) {
        const void *nl = std::memchr(text + start, '\n', size - start);
        if (!nl)
            return false;
        const size_t end = static_cast<size_t>(static_cast<const char *>(nl) - text);
        Record r;
        if (!owner_line(text + start, end - start, &r) || !numbers->insert(r.number).second ||
            !recorded->emplace(r.identity, r.number).second)
            return false;
        start = end + 1;
    }
    return true;
}

// The start's claims and what became of them under the file's lock.
struct Numbering {
    std::vector<vexo_owner_claim> claims;
    vexo_owner_rules rules;
    int result; // of vexo_claim_file_numbers; it ran when not -2
};

int number_claims(const char *text, size_t size, std::string *out, void *ctx)
{
    Numbering *n = static_cast<Numbering *>(ctx);
    n->result = vexo_claim_file_numbers(text, size, &n->claims, n->rules, out);
    if (n->result == VEXO_OWNERS_UNSOUND)
        return -1;
    return n->result == VEXO_OWNERS_WRITE ? 1 : 0;
}

// Each adapter with an iSCSI function, in instance order, with what it is
// given.
struct Adapter {
    node *group;
    vexo_owner_claim claim;
    vexo_file_number given;
};

// Calls `each(handle)` for the handle of each iSCSI function of an adapter.
template <typename F> void for_each_function(node *adapter, F each)
{
    for (node *fn = get_first_instance(adapter, "iSCSIPhysicalHBA"); fn && vexo_is_instance(fn);
         fn = next_group_instance(fn))
        if (node_handle *h = group_handle(fn))
            each(h);
}

// Whether every iSCSI function the driver lists has its place in the tree.
bool every_listed_function_started(const std::vector<Adapter> &adapters)
{
    const int listed = vexo_glob.iscsi.valid_hba;
    if (listed < 0 || listed > VEXO_MAX_HBA)
        return false;
    std::set<int> started;
    for (const Adapter &d : adapters)
        for_each_function(d.group, [&started](const node_handle *h) { started.insert(h->aw_port_number); });
    for (int n = 1; n <= listed; ++n)
        if (!started.count(n))
            return false;
    return true;
}

// The file number of the adapter of the iSCSI function `n` is, or is below.
vexo_file_number number_of(node *n)
{
    while (n && n->parent != n && !node_named(n, "iSCSIPhysicalHBA"))
        n = n->parent;
    const node_handle *h = node_named(n, "iSCSIPhysicalHBA") ? group_handle(n) : nullptr;
    return h ? h->file_number : vexo_file_number{0, VEXO_FILE_NUMBER_NONE, 0};
}

// Why an adapter has no number, as its target actions tell it.
void why_none(const vexo_file_number &f, char *why, size_t size)
{
    switch (f.state) {
    case VEXO_FILE_NUMBER_UNREAD:
        std::snprintf(why, size, "%s: %s", VEXO_SAVED_OWNERS_FILE, host_file_error_text(f.err));
        break;
    case VEXO_FILE_NUMBER_UNWRITTEN:
        std::snprintf(why, size, "%s: the adapter's record could not be written: %s", VEXO_SAVED_OWNERS_FILE,
                      f.err == EBUSY ? "locked by another process past the wait" : host_file_error_text(f.err));
        break;
    case VEXO_FILE_NUMBER_UNSOUND:
        std::snprintf(why, size,
                      "%s: a line is not an adapter's record; no adapter has a number until the file is mended or "
                      "removed.",
                      VEXO_SAVED_OWNERS_FILE);
        break;
    case VEXO_FILE_NUMBER_EMPTY:
        std::snprintf(why, size, "%s: holds no record; no adapter has a number until the file is mended or removed.",
                      VEXO_SAVED_OWNERS_FILE);
        break;
    case VEXO_FILE_NUMBER_UNSURE:
        if (f.err != 0)
            std::snprintf(why, size,
                          "The adapter has no record, and the saved files cannot be read to tell whose lines they "
                          "hold: %s",
                          host_file_error_text(f.err));
        else
            std::snprintf(why, size,
                          "The adapter has no record, and saved lines have no owner while an adapter the driver "
                          "lists has not started; %s",
                          kByHand);
        break;
    case VEXO_FILE_NUMBER_GONE:
        std::snprintf(why, size,
                      "The adapter has no record, and saved lines carry a number that no record covers and no "
                      "adapter here has; %s",
                      kByHand);
        break;
    case VEXO_FILE_NUMBER_FULL:
        std::snprintf(why, size, "%s: the adapter's record would pass the file's bound of %d bytes.",
                      VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES);
        break;
    case VEXO_FILE_NUMBER_NO_IDENTITY:
        std::snprintf(why, size, "The adapter's lock key cannot be recorded.");
        break;
    case VEXO_FILE_NUMBER_SHARED:
        std::snprintf(why, size, "Another adapter has the same lock key.");
        break;
    default:
        std::snprintf(why, size, "The adapter has no number in the saved files.");
        break;
    }
}

} // namespace

int vexo_claim_file_numbers(const char *text, size_t size, std::vector<vexo_owner_claim> *claims,
                            const vexo_owner_rules &rules, std::string *out)
{
    std::map<std::string, int> recorded;
    std::set<int> held;
    const bool sound = owner_records(text, size, &recorded, &held);
    for (vexo_owner_claim &c : *claims) {
        c.number = -1;
        c.state = text && size == 0 ? VEXO_FILE_NUMBER_EMPTY : VEXO_FILE_NUMBER_UNSOUND;
        c.fresh = false;
    }
    if (!sound)
        return VEXO_OWNERS_UNSOUND;

    std::vector<vexo_owner_claim *> waiting, later;
    for (vexo_owner_claim &c : *claims) {
        const auto r = recorded.find(c.identity);
        c.fresh = r == recorded.end();
        c.state = VEXO_FILE_NUMBER_GIVEN;
        if (c.fresh)
            waiting.push_back(&c);
        else
            c.number = r->second;
    }
    // A number a saved line carries and no record covers may be any
    // adapter's: one listed but not started now, or one gone from the
    // machine. Once every adapter listed has started, it goes to the adapter
    // whose instance number it is, when one is there.
    bool may_number = rules.line_numbers != nullptr;
    if (may_number)
        for (int n : *rules.line_numbers)
            may_number = may_number && (held.count(n) || (rules.all_started && rules.instances &&
                                                          rules.instances->count(n)));
    if (!may_number) {
        for (vexo_owner_claim *c : waiting)
            c->state = rules.line_numbers && rules.all_started ? VEXO_FILE_NUMBER_GONE : VEXO_FILE_NUMBER_UNSURE;
        return VEXO_OWNERS_KEPT;
    }
    // Their instance numbers where no record holds them, then the lowest
    // numbers that neither a record nor a saved line holds.
    for (vexo_owner_claim *c : waiting) {
        if (c->instance >= 0 && held.insert(c->instance).second)
            c->number = c->instance;
        else
            later.push_back(c);
    }
    int lowest = 0;
    for (vexo_owner_claim *c : later) {
        while (held.count(lowest) || rules.line_numbers->count(lowest))
            ++lowest;
        held.insert(lowest);
        c->number = lowest;
    }
    if (text)
        out->assign(text, size);
    else
        out->clear();
    bool added = false;
    char line[VEXO_FIELD_SIZE + 32];
    for (vexo_owner_claim *c : waiting) {
        const int len = std::snprintf(line, sizeof line, "%s%d,%s\n", kPrefix, c->number, c->identity);
        if (len < 0 || out->size() + static_cast<size_t>(len) > rules.max_size) {
            c->number = -1;
            c->state = VEXO_FILE_NUMBER_FULL;
            continue;
        }
        out->append(line, static_cast<size_t>(len));
        added = true;
    }
    return added ? VEXO_OWNERS_WRITE : VEXO_OWNERS_KEPT;
}

int vexo_saved_line_numbers(const char *path, std::set<int> *numbers)
{
    auto take = [numbers](const char (*f)[VEXO_FIELD_SIZE]) {
        const int n = key_number(f[0], std::strlen(f[0]));
        if (n >= 0)
            numbers->insert(n);
        return true;
    };
    return vexo_walk_lines_if_any(path, 1, nullptr, nullptr, take);
}

int vexo_give_file_numbers(void)
{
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
        if (d.given.state == VEXO_FILE_NUMBER_NONE)
            ++keys[d.claim.identity];
        adapters.push_back(d);
    }
    Numbering n;
    n.rules = {false, nullptr, nullptr, VEXO_OWNERS_MAX_BYTES};
    n.result = -2;
    std::set<int> instances;
    for (Adapter &d : adapters) {
        instances.insert(d.claim.instance);
        // Adapters of one lock key cannot tell their lines apart: none of
        // them has any.
        if (d.given.state == VEXO_FILE_NUMBER_NONE && keys[d.claim.identity] > 1)
            d.given.state = VEXO_FILE_NUMBER_SHARED;
        if (d.given.state == VEXO_FILE_NUMBER_NONE)
            n.claims.push_back(d.claim);
    }

    // Read without the lock; written only for a new record.
    std::string text, out;
    const int unread =
        n.claims.empty() ? 0 : vexo_read_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, &text);
    std::set<int> line_numbers;
    int lines_unread = 0;
    if (unread == 0 || unread == ENOENT) {
        const char *standing = unread == ENOENT ? nullptr : text.data();
        // The saved lines are looked at only for an adapter without a record.
        std::map<std::string, int> recorded;
        std::set<int> held;
        bool fresh = false;
        if (owner_records(standing, text.size(), &recorded, &held))
            for (const vexo_owner_claim &c : n.claims)
                fresh = fresh || !recorded.count(c.identity);
        for (const char *path : kKeyedFiles)
            if (fresh && lines_unread == 0)
                lines_unread = vexo_saved_line_numbers(path, &line_numbers);
        n.rules = {every_listed_function_started(adapters), &instances, lines_unread == 0 ? &line_numbers : nullptr,
                   VEXO_OWNERS_MAX_BYTES};
        n.result = vexo_claim_file_numbers(standing, text.size(), &n.claims, n.rules, &out);
    }
    int wrote = 0;
    if (n.result == VEXO_OWNERS_WRITE) {
        // Decided again from the text under the lock, which another start
        // may have changed meanwhile.
        const std::vector<vexo_owner_claim> read = n.claims;
        n.result = -2;
        if (vexo_update_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, number_claims, &n, &wrote) ==
            0) {
            wrote = 0;
        } else if (n.result == -2 || n.result == VEXO_OWNERS_WRITE) {
            // Not read, or read and not written: a new number could go to
            // another adapter at the next start.
            if (n.result == -2)
                n.claims = read;
            for (vexo_owner_claim &c : n.claims)
                if (c.fresh && c.state == VEXO_FILE_NUMBER_GIVEN)
                    c.state = VEXO_FILE_NUMBER_UNWRITTEN;
        }
    }

    size_t k = 0;
    int rc = 0;
    for (Adapter &d : adapters) {
        if (d.given.state == VEXO_FILE_NUMBER_NONE) {
            const vexo_owner_claim &c = n.claims[k++];
            if (unread != 0 && unread != ENOENT)
                d.given = {0, VEXO_FILE_NUMBER_UNREAD, static_cast<int16_t>(unread)};
            else if (c.state == VEXO_FILE_NUMBER_GIVEN)
                d.given = {c.number, VEXO_FILE_NUMBER_GIVEN, 0};
            else if (c.state == VEXO_FILE_NUMBER_UNWRITTEN)
                d.given = {0, VEXO_FILE_NUMBER_UNWRITTEN, static_cast<int16_t>(wrote)};
            else if (c.state == VEXO_FILE_NUMBER_UNSURE)
                d.given = {0, VEXO_FILE_NUMBER_UNSURE, static_cast<int16_t>(lines_unread)};
            else
                d.given = {0, static_cast<int16_t>(c.state), 0};
        }
        // Kept in the handle of each of the adapter's iSCSI functions.
        for_each_function(d.group, [&d](node_handle *h) { h->file_number = d.given; });
        if (d.given.state != VEXO_FILE_NUMBER_GIVEN) {
            char why[VEXO_LAST_STATUS_SIZE];
            why_none(d.given, why, sizeof why);
            pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:Arcwright%d has no number in the saved files: %s\n",
                   __func__, d.claim.instance, why);
            rc = 1;
        }
    }
    return rc;
}

bool vexo_has_file_number(node *n)
{
    return number_of(n).state == VEXO_FILE_NUMBER_GIVEN;
}

bool vexo_tell_no_file_number(node *n)
{
    const vexo_file_number f = number_of(n);
    if (f.state == VEXO_FILE_NUMBER_GIVEN)
        return false;
    char why[VEXO_LAST_STATUS_SIZE];
    why_none(f, why, sizeof why);
    vexo_set_last_status(VEXO_STATUS_FAILURE, why);
    return true;
}

int vexo_file_key(node *n, char out[VEXO_FIELD_SIZE])
{
    const vexo_file_number f = number_of(n);
    if (f.state == VEXO_FILE_NUMBER_GIVEN) {
        std::snprintf(out, VEXO_FIELD_SIZE, "%s%d", kPrefix, f.number);
        return 0;
    }
    char why[VEXO_LAST_STATUS_SIZE];
    why_none(f, why, sizeof why);
    pdebug(VEXO_LOG_BACKEND, VEXO_LOG_ERROR, "%s:%s\n", __func__, why);
    vexo_set_last_status(VEXO_STATUS_FAILURE, why);
    return 1;
}
