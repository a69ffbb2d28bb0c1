// The owner file of the saved iSCSI lines, holding the input, as the back
// end's start reads it (vexo_read_saved_owners) and as it rewrites it with no
// record added (vexo_add_saved_owners): every record has a number within its
// bound and an identity that ends within its field, no number or identity is
// given twice, the read agrees with the parse of the bytes, and the rewrite
// leaves exactly the records read, which read back alike.
#include <cerrno>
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

bool same(const std::vector<vexo_saved_owner> &a, const std::vector<vexo_saved_owner> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || std::strcmp(a[i].identity, b[i].identity) != 0)
            return false;
    return true;
}

void check(const std::vector<vexo_saved_owner> &records, size_t size)
{
    std::set<int> numbers;
    std::set<std::string> identities;
    for (const vexo_saved_owner &r : records) {
        const char *end = static_cast<const char *>(std::memchr(r.identity, '\0', sizeof r.identity));
        if (!end || end == r.identity || r.number < 0 || r.number > VEXO_OWNERS_MAX_NUMBER)
            std::abort();
        for (const char *p = r.identity; p < end; ++p)
            if (*p <= ' ' || *p >= 0x7F || *p == ',')
                std::abort();
        if (!numbers.insert(r.number).second || !identities.insert(r.identity).second)
            std::abort();
    }
    // Each record takes a line of at least "Arcwright0,x".
    if (records.size() * 12 > size)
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
    hlvdfuzz::write_file(gRoot + VEXO_SAVED_OWNERS_FILE, data, size);
    std::vector<vexo_saved_owner> read;
    const int err = vexo_read_saved_owners(&read);
    if (err != 0) {
        // Only a file past the bound is refused, and then with nothing read.
        if (err != EFBIG || size <= VEXO_OWNERS_MAX_BYTES || !read.empty())
            std::abort();
        return 0;
    }
    check(read, size);
    std::vector<vexo_saved_owner> parsed;
    vexo_parse_saved_owners(reinterpret_cast<const char *>(data), size, &parsed, nullptr);
    if (!same(read, parsed))
        std::abort();

    if (vexo_add_saved_owners({}) != 0)
        std::abort();
    std::vector<vexo_saved_owner> again;
    int unsound = -1;
    const std::string text = hlvdfuzz::read_file(gRoot + VEXO_SAVED_OWNERS_FILE);
    vexo_parse_saved_owners(text.data(), text.size(), &again, &unsound);
    if (unsound != 0 || !same(read, again))
        std::abort();
    if (vexo_counter != counted)
        std::abort();
    return 0;
}
