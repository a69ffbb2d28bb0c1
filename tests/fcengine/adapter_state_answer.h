// The adapter state the FC engine reads after a download's zeroize. The
// engine's own answer is always 0; the FC engine test binary is linked with
// that call wrapped (tests/CMakeLists.txt), so a test can make it answer
// another state for as long as an AdapterStateAnswer lives.
#ifndef HLVD_TESTS_FCENGINE_ADAPTER_STATE_ANSWER_H
#define HLVD_TESTS_FCENGINE_ADAPTER_STATE_ANSWER_H

#include <cstdint>

namespace fctest {

class AdapterStateAnswer {
public:
    explicit AdapterStateAnswer(uint32_t state);
    ~AdapterStateAnswer();
    AdapterStateAnswer(const AdapterStateAnswer &) = delete;
    AdapterStateAnswer &operator=(const AdapterStateAnswer &) = delete;
};

// The times the engine asked for the state since the program started.
unsigned adapter_state_reads();

} // namespace fctest

#endif
