#pragma once

#include <cstdint>

namespace platform {

// Lets the application's other threads run. Counted, so that tests can see how often a loop
// yields.
void YieldToNextThread();
uint64_t YieldCount();

}  // namespace platform
