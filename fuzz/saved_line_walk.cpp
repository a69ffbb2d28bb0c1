// The saved-line walk that the login-option loaders and the saved-target
// readers use, on a saved targets file holding the input: every field handed
// out ends within its 256 bytes, zero to its end, and the walk ends; a walk
// for one owner sees exactly the lines of the whole walk that have its key.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "mgmt/aw/vexo-backend/iscsi/login_options.h"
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
    vexo_walk_saved_lines(kFile, VEXO_SAVETGT_FIELDS, &missing, check_line, &all);
    if (static_cast<size_t>(all.lines) > size)
        std::abort();
    vexo_walk_owner_lines(kFile, VEXO_SAVETGT_FIELDS, kKey, &missing, check_line, &mine);
    if (mine.lines != all.owned || mine.owned != all.owned)
        std::abort();
    return 0;
}
