// The owner file of the saved iSCSI lines, holding the input, as the back
// end's start reads it (vexo_read_persistence_file, vexo_claim_file_numbers)
// and, for a new record, rewrites it under its lock
// (vexo_update_persistence_file) for three adapters: a file past the bound
// is refused unread; one that is not records alone (an empty one too)
// numbers no adapter and is left as it was, also by the locked rewrite;
// otherwise every adapter numbered has a number of its own, a file written
// keeps the input before the new records, stays within the bound and gives
// the same numbers again without a write; and an adapter without a record is
// numbered only where no saved line lacks a record, or every listed adapter
// started and each line without a record is one of theirs by its number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mgmt/aw/vexo-backend/adapter/saved_owners.h"
#include "mgmt/vexo/core/debug.h"
#include "support/fuzz_util.h"

namespace
{

std::string gRoot;

std::vector<vexo_owner_claim> claims()
{
    const char *const identities[] = {"AW3SIM00001", "TRLSIM00001", "AW3%2C02"};
    std::vector<vexo_owner_claim> out;
    for (int i = 0; i < 3; ++i) {
        vexo_owner_claim c;
        std::memset(&c, 0, sizeof c);
        std::strcpy(c.identity, identities[i]);
        c.instance = i;
        c.number = -1;
        out.push_back(c);
    }
    return out;
}

struct Start {
    std::vector<vexo_owner_claim> claims;
    vexo_owner_rules rules;
    int result;
};

int number(const char *text, size_t size, std::string *out, void *ctx)
{
    Start *s = static_cast<Start *>(ctx);
    s->result = vexo_claim_file_numbers(text, size, &s->claims, s->rules, out);
    return s->result == VEXO_OWNERS_UNSOUND ? -1 : s->result;
}

// The numbers given are distinct, and only claims given one have one.
void check_numbers(const std::vector<vexo_owner_claim> &given)
{
    std::set<int> numbers;
    for (const vexo_owner_claim &c : given)
        if ((c.state == VEXO_FILE_NUMBER_GIVEN) != (c.number >= 0) ||
            (c.number >= 0 && !numbers.insert(c.number).second))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gRoot = hlvdfuzz::scratch_dir("owners");
    hlvdfuzz::make_dirs(gRoot + "/etc/config/TAQ/vexo");
    setenv("HLVD_SYSROOT", gRoot.c_str(), 1);
    setenv("HLVD_NO_SLEEP", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int counted = vexo_counter;
    const std::string path = gRoot + VEXO_SAVED_OWNERS_FILE;
    const std::string input(reinterpret_cast<const char *>(data), size);
    hlvdfuzz::write_file(path, data, size);
    std::string text;
    const int err = vexo_read_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, &text);
    if (size > VEXO_OWNERS_MAX_BYTES) {
        if (err != EFBIG || !text.empty())
            std::abort();
        return 0;
    }
    if (err != 0 || text != input)
        std::abort();

    // Lines of numbers 0 to 3; only a record of each makes them owned. An
    // adapter listed has not started, or all have and none has instance 3.
    const std::set<int> lines = {0, 1, 2, 3}, present = {0, 1, 2}, all = {0, 1, 2, 3};
    int r = 0;
    for (const bool started : {false, true}) {
        Start unsure = {claims(), {started, &present, &lines, VEXO_OWNERS_MAX_BYTES}, 0};
        std::string out;
        r = vexo_claim_file_numbers(text.data(), text.size(), &unsure.claims, unsure.rules, &out);
        check_numbers(unsure.claims);
        // The adapters without a record are all numbered or none is.
        const int none = started ? VEXO_FILE_NUMBER_GONE : VEXO_FILE_NUMBER_UNSURE;
        int without = 0, unnumbered = 0;
        for (const vexo_owner_claim &c : unsure.claims) {
            if (r == VEXO_OWNERS_UNSOUND
                    ? c.state != (size == 0 ? VEXO_FILE_NUMBER_EMPTY : VEXO_FILE_NUMBER_UNSOUND)
                    : c.state == none && !c.fresh)
                std::abort();
            without += c.fresh;
            unnumbered += c.state == none;
        }
        if (unnumbered != 0 && unnumbered != without)
            std::abort();
    }

    // Every adapter listed started, each line's number one of theirs: the
    // locked rewrite as the start runs it.
    Start first = {claims(), {true, &all, &lines, VEXO_OWNERS_MAX_BYTES}, -2};
    const int rc = vexo_update_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, number, &first, nullptr);
    const std::string after = hlvdfuzz::read_file(path);
    if (first.result == VEXO_OWNERS_UNSOUND) {
        // Never rewritten over, nor does any adapter get a number.
        if (rc == 0 || r != VEXO_OWNERS_UNSOUND || after != input)
            std::abort();
        for (const vexo_owner_claim &c : first.claims)
            if (c.number >= 0)
                std::abort();
        if (vexo_counter != counted)
            std::abort();
        return 0;
    }
    check_numbers(first.claims);
    bool fresh = false;
    for (const vexo_owner_claim &c : first.claims) {
        fresh = fresh || (c.fresh && c.state == VEXO_FILE_NUMBER_GIVEN);
        if (c.state != VEXO_FILE_NUMBER_GIVEN && c.state != VEXO_FILE_NUMBER_FULL)
            std::abort();
    }
    if (rc != 0 || after.size() > VEXO_OWNERS_MAX_BYTES || after.compare(0, input.size(), input) != 0 ||
        (fresh != (after != input)))
        std::abort();
    Start again = {claims(), {false, nullptr, nullptr, VEXO_OWNERS_MAX_BYTES}, -2};
    if (vexo_update_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, number, &again, nullptr) != 0 ||
        again.result == VEXO_OWNERS_WRITE || hlvdfuzz::read_file(path) != after)
        std::abort();
    for (size_t i = 0; i < again.claims.size(); ++i)
        if (first.claims[i].state == VEXO_FILE_NUMBER_GIVEN &&
            (again.claims[i].fresh || again.claims[i].number != first.claims[i].number))
            std::abort();
    if (vexo_counter != counted)
        std::abort();
    return 0;
}
