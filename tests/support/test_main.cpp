// The main of every test program: GoogleTest's, with the process-wide state
// kept across tests.
#include <gtest/gtest.h>

#include "support/process_state.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    hlvdtest::guard_process_state();
    return RUN_ALL_TESTS();
}
