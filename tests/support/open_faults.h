// A fault seam of the test programs: the n-th open of one path in this
// process fails with a given errno. The hook is the program's own open,
// openat and fopen (and their 64-bit forms), which take the place of the C
// library's for the product's objects linked into the program; every other
// open goes through untouched. It needs no tracing, so it works under the
// 32-bit emulator too.
#ifndef HLVD_TESTS_SUPPORT_OPEN_FAULTS_H
#define HLVD_TESTS_SUPPORT_OPEN_FAULTS_H

#include <string>

namespace hlvdtest {

// Armed while it lives (one at a time): the `nth` open (from 1) of exactly
// `path` fails with `err`, the opens before and after it are made.
class OpenFault {
public:
    OpenFault(const std::string &path, int nth, int err);
    ~OpenFault();
    OpenFault(const OpenFault &) = delete;
    OpenFault &operator=(const OpenFault &) = delete;

    // Opens of the path seen so far, and whether the fault was answered.
    int opens() const;
    bool fired() const;
};

} // namespace hlvdtest

#endif
