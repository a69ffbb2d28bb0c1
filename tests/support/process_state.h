// Process-wide state kept across the tests of one test program.
//
// Run whole (every test in one process, in any order with --gtest_shuffle),
// a test must find the process as the program started it, whatever the tests
// before it did. One listener, installed by the tests' main, saves before each
// test the state tests change (the environment, the working directory, the
// umask, resource limits, signal dispositions, and the product's switches
// and levels registered below) and puts it back when the test has ended.
#ifndef HLVD_TESTS_SUPPORT_PROCESS_STATE_H
#define HLVD_TESTS_SUPPORT_PROCESS_STATE_H

#include <cstddef>

namespace hlvdtest {

// Keeps the `size` bytes at `addr` (a plain global: a switch, a level, a
// fixed text) across each test. Called before main, by static initialisers.
void keep_across_tests(void *addr, size_t size);

// Installs the listener; the tests' main calls it once.
void guard_process_state();

} // namespace hlvdtest

#endif
