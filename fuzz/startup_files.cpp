// The files the management library reads when it starts: the log-level
// file and the persistence files it checks for corrupt lines. Input: one
// byte choosing the file, then its contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "mgmt/aw/vexo-backend/backend.h"
#include "mgmt/aw/vexo-backend/adapter/log_level.h"
#include "mgmt/vexo/core/debug.h"
#include "support/fuzz_util.h"

namespace
{

// Scratch root set once in LLVMFuzzerInitialize; every file in kFiles is written below it, and
// HLVD_SYSROOT is pointed at the same place.
std::string gRoot;

// Index 0 is the log-level file, and the test body tells it apart by comparing the chosen pointer
// with kFiles[0]; the other three entries go through the corrupt-line check.
const char *const kFiles[] = {
    VEXO_LOG_LEVEL_FILE,
    "/etc/config/TAQ/vexo/savetgt.txt",
    "/etc/config/TAQ/vexo/savestp.txt",
    "/etc/config/TAQ/vexo/intr_logopts.txt",
};
const size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gRoot = hlvdfuzz::scratch_dir("startup");
    hlvdfuzz::make_dirs(gRoot + VEXO_CONFIG_DIR);
    // Both variables are set before any input runs, so every read the library makes during a test
    // happens under gRoot.
    setenv("HLVD_SYSROOT", gRoot.c_str(), 1);
    setenv("HLVD_NO_SLEEP", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // All four files are removed first so that only the one chosen by this input exists; a file
    // left from an earlier input would otherwise be read as well.
    for (const char *f : kFiles)
        unlink((gRoot + f).c_str());
    // The first byte picks the file modulo the count, e.g. 5 % 4 = 1 picks the second entry; the
    // remaining size - 1 bytes become its contents.
    const char *file = kFiles[data[0] % kFileCount];
    hlvdfuzz::write_file(gRoot + file, data + 1, size - 1);

    if (file == kFiles[0]) {
        // A known in-range level is stored first, so any value outside
        // VEXO_LOG_DISABLED..VEXO_LOG_DEBUG after the read can only have come from the file.
        const int kept = VEXO_LOG_WARNING;
        vexo_debug_level = kept;
        VEXO_get_debug_level();
        if (vexo_debug_level < VEXO_LOG_DISABLED || vexo_debug_level > VEXO_LOG_DEBUG) {
            std::fprintf(stderr, "log level %d taken from the file\n", vexo_debug_level);
            std::abort();
        }
        // The level is put back before VEXO_update_loglevel, then left at VEXO_LOG_DISABLED for
        // the next input.
        vexo_debug_level = kept;
        VEXO_update_loglevel();
        vexo_debug_level = VEXO_LOG_DISABLED;
    } else {
        VEXO_check_for_corrupted_database();
    }
    return 0;
}
