// The owner file of the saved iSCSI lines, holding the input, as the back
// end's start reads and rewrites it under its lock
// (vexo_update_persistence_file with vexo_claim_file_numbers) for three
// adapters: every adapter gets a number of its own; a file written holds
// only lines that hold a record, one not written is left as it was, and
// either gives the same numbers when read again and then needs no write.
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
    bool read;
};

int number(const char *text, size_t size, std::string *out, void *ctx)
{
    Start *s = static_cast<Start *>(ctx);
    s->read = true;
    return vexo_claim_file_numbers(text, size, &s->claims, out) ? 1 : 0;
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
    hlvdfuzz::write_file(path, data, size);
    Start first = {claims(), false};
    if (vexo_update_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, number, &first, nullptr) != 0) {
        // Only a file past the bound is refused, unread.
        if (size <= VEXO_OWNERS_MAX_BYTES || first.read)
            std::abort();
        return 0;
    }
    std::set<int> numbers;
    for (const vexo_owner_claim &c : first.claims)
        if (c.number < 0 || !numbers.insert(c.number).second)
            std::abort();

    // A file written holds only records; one with every adapter recorded is
    // left as it was. Either gives the same numbers again.
    bool written = false;
    for (const vexo_owner_claim &c : first.claims)
        written = written || c.fresh;
    const std::string text = hlvdfuzz::read_file(path);
    std::vector<vexo_owner_claim> none;
    std::string kept;
    if (vexo_claim_file_numbers(text.data(), text.size(), &none, &kept) ||
        (written ? kept != text : text != std::string(reinterpret_cast<const char *>(data), size)))
        std::abort();
    Start again = {claims(), false};
    if (vexo_update_persistence_file(VEXO_SAVED_OWNERS_FILE, VEXO_OWNERS_MAX_BYTES, number, &again, nullptr) != 0 ||
        hlvdfuzz::read_file(path) != text)
        std::abort();
    for (size_t i = 0; i < again.claims.size(); ++i)
        if (again.claims[i].fresh || again.claims[i].number != first.claims[i].number)
            std::abort();
    if (vexo_counter != counted)
        std::abort();
    return 0;
}
