// The main of every test program: GoogleTest's, with the process-wide state
// kept across tests.
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/process_state.h"

int main(int argc, char **argv)
{
    // The seams of the product and of hlvdhost reach a test only from the
    // test itself: a shell that still exports them (a simulated host tried
    // by hand) must not point a test at that host, make it skip its waits
    // or load another library. A test that needs one sets it (SimHost sets
    // both seams).
    for (const char *seam : {"HLVD_SYSROOT", "HLVD_NO_SLEEP", "HLVD_FLASH_LIBRARY"})
        unsetenv(seam);
    ::testing::InitGoogleTest(&argc, argv);
    hlvdtest::guard_process_state();
    return RUN_ALL_TESTS();
}
