// A fault seam of the test programs: the n-th fsync of a descriptor open on
// one file fails with a given errno, as a flush to a failing disk does:
// what was written stays written. The hook is the program's own fsync, which
// takes the place of the C library's for the product's objects linked into
// the program, as open_faults.h does for the opens.
#ifndef HLVD_TESTS_SUPPORT_SYNC_FAULTS_H
#define HLVD_TESTS_SUPPORT_SYNC_FAULTS_H

#include <string>

namespace hlvdtest {

// Armed while it lives (one at a time): the `nth` fsync (from 1) of a
// descriptor of the file at `path` (the same inode) fails with `err`; the
// others are made.
class SyncFault {
public:
    SyncFault(const std::string &path, int nth, int err);
    ~SyncFault();
    SyncFault(const SyncFault &) = delete;
    SyncFault &operator=(const SyncFault &) = delete;

    // Whether the fault was answered.
    bool fired() const;
};

} // namespace hlvdtest

#endif
