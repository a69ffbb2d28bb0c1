#include "adapter_state_answer.h"

#include "hba/mbox_commands.h"

namespace {

bool gAnswering = false;
uint32_t gAnswer = 0;
unsigned gReads = 0;

} // namespace

// The linker sends the engine's calls of GetAdapterState(int) here, and the
// original is reached as __real_.
extern "C" uint32_t __real__Z15GetAdapterStatei(int board);
extern "C" uint32_t __wrap__Z15GetAdapterStatei(int board)
{
    ++gReads;
    return gAnswering ? gAnswer : __real__Z15GetAdapterStatei(board);
}

namespace fctest {

AdapterStateAnswer::AdapterStateAnswer(uint32_t state)
{
    gAnswering = true;
    gAnswer = state;
}

AdapterStateAnswer::~AdapterStateAnswer()
{
    gAnswering = false;
}

unsigned adapter_state_reads()
{
    return gReads;
}

} // namespace fctest
