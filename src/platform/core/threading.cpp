#include "platform/core/threading.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {
std::atomic<uint64_t> yields{0};
// Our threads are pre-emptive, so a yield only has to keep a long loop from hogging its core;
// giving up the processor on every call would cost a system call per XML element.
constexpr uint64_t kYieldEvery = 64;
}  // namespace

void YieldToNextThread() {
  const uint64_t n = yields.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n % kYieldEvery == 0) std::this_thread::yield();
}

uint64_t YieldCount() { return yields.load(std::memory_order_relaxed); }

}  // namespace platform
