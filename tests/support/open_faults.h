// Fault seams of the test programs: the n-th open of one path in this
// process fails with a given errno, and so does the n-th fsync of one file.
// The hooks are the program's own open, openat and fopen (and their 64-bit
// forms) and fsync, which take the place of the C library's for the
// product's objects linked into the program; every other call goes through
// untouched. They need no tracing, so they work under the 32-bit emulator
// too.
#ifndef HLVD_TESTS_SUPPORT_OPEN_FAULTS_H
#define HLVD_TESTS_SUPPORT_OPEN_FAULTS_H

#include <string>

namespace hlvdtest {

// Armed while it lives (one at a time): the `nth` open (from 1) of exactly
// `path` fails with `err`, the opens before and after it are made. With
// `writes` only the opens that ask to write are counted, as a file on a
// read-only mount answers them (EROFS).
class OpenFault {
public:
    OpenFault(const std::string &path, int nth, int err, bool writes = false);
    ~OpenFault();
    OpenFault(const OpenFault &) = delete;
    OpenFault &operator=(const OpenFault &) = delete;

    // Opens of the path seen so far, and whether the fault was answered.
    int opens() const;
    bool fired() const;
};

// Armed while it lives (one at a time): the `nth` fsync (from 1) of a
// descriptor of the file at `path` (the same inode) fails with `err`, as a
// flush to a failing disk does: what was written stays written.
class SyncFault {
public:
    SyncFault(const std::string &path, int nth, int err);
    ~SyncFault();
    SyncFault(const SyncFault &) = delete;
    SyncFault &operator=(const SyncFault &) = delete;

    bool fired() const;
};

} // namespace hlvdtest

#endif
