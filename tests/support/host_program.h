// Runs the host program hlvdhost as a host would, for tests that check
// what it prints, and the simulator's tool from a shell command.
#ifndef HLVD_TESTS_SUPPORT_HOST_PROGRAM_H
#define HLVD_TESTS_SUPPORT_HOST_PROGRAM_H

#include <string>
#include <vector>

namespace hlvdtest {

// Runs the built hlvdhost with `args` (under qemu-i386 in the 32-bit
// build); answers its standard output, with its exit status in `status`
// (-1 when it could not run or did not exit).
std::string run_hlvdhost(const std::vector<std::string> &args, int &status);

// As above, with its standard error in `err`; a run still going after
// `timeout_seconds` is killed and answers -1 in `status`.
std::string run_hlvdhost(const std::vector<std::string> &args, int &status, std::string &err, int timeout_seconds);

// Runs `argv` (no shell: argv[0] is looked up in PATH) and answers its
// standard output, with its exit status in `status` (-1 when it could not
// run, did not exit, or was killed). `err` null leaves its standard error to
// the test's; a run still going after `timeout_seconds` (0: no limit) is
// killed. The program is killed when the test process ends, however it ends.
std::string run_program(const std::vector<std::string> &argv, int &status, std::string *err, int timeout_seconds);

// Runs this test program again with `args` (under qemu-i386 in the 32-bit
// build), in the environment the test has now; answers its standard output,
// with its exit status in `status` as run_program gives it.
std::string run_self(const std::vector<std::string> &args, int &status);

// The start of a shell command that runs a built tool, e.g.
// tool_command("bin/hlvdsim"): under qemu-i386 in the 32-bit build.
std::string tool_command(const std::string &rel);

} // namespace hlvdtest

#endif
