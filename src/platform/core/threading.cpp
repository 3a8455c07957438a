#include "platform/core/threading.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {
std::atomic<uint64_t> yields{0};
}

void YieldToNextThread() {
  yields.fetch_add(1, std::memory_order_relaxed);
  std::this_thread::yield();
}

uint64_t YieldCount() { return yields.load(std::memory_order_relaxed); }

}  // namespace platform
