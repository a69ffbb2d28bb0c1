// A device node of a test's own, so that no product path a test names ever
// leads to a node the machine shares (its /dev/null above all).
#ifndef HLVD_TESTS_SUPPORT_DEVICE_NODE_H
#define HLVD_TESTS_SUPPORT_DEVICE_NODE_H

#include <string>

#include <sys/types.h>

namespace hlvdtest {

// A null device (what /dev/null is) at `path` with exactly `mode`. False
// where devices cannot be made: a test then skips, saying it needs root.
bool make_null_device(const std::string &path, mode_t mode);

// The permission bits of the character device at `path` (a link there is
// not followed), or -1 when none stands there.
int char_device_mode(const std::string &path);

} // namespace hlvdtest

#endif
