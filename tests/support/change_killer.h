// Kills a process just before one of its changes to the files of a host, so
// that a test can stop an action at every write, rename and removal it makes
// (an adapter command of the simulated machine is one: its state file is
// written and renamed into place); or in the middle of a write, at a size.
//
// The body runs in a child traced with ptrace; at the entry of each system
// call that writes to a file below one of the directories, or renames or
// removes a name there, a count goes up, and at the n-th the child is killed
// before the call runs. Only the child's first thread is watched.
#ifndef HLVD_TESTS_SUPPORT_CHANGE_KILLER_H
#define HLVD_TESTS_SUPPORT_CHANGE_KILLER_H

#include <functional>
#include <string>
#include <vector>

namespace hlvdtest {

struct KilledRun {
    bool killed = false; // at the n-th change
    int exit_code = -1;  // the body's result, when it ran to its end
    int changes = 0;     // changes seen before the kill or the end
    std::string what;    // the change killed at: the call and its path
};

// False where processes cannot be traced this way (only x86-64 is known; the
// 32-bit build runs under an emulator that has no ptrace).
bool change_killer_available();

// Runs `body` in a child and kills it before its n-th change (n >= 1) below
// `dirs` (absolute paths, no trailing slash). False when the child could not
// be run or traced.
bool run_killed_before_change(int n, const std::vector<std::string> &dirs, const std::function<int()> &body,
                              KilledRun *out);

// In a child about to run an action: the moment one of its writes would
// make a file larger than `limit` bytes, the child is killed (SIGKILL), as a
// writer killed midway would be.
void die_past_file_size(unsigned long long limit);

// The simulated machine's command log and the management log grow with
// every call: made a null device of the sysroot's own (a directory where
// devices cannot be made), a size limit falls only on the file a test aims
// at. False when they could not be replaced.
bool quiet_growing_logs(const std::string &sysroot);

} // namespace hlvdtest

#endif
