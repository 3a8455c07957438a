#pragma once

// Timers of a window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Timer;

namespace test_hooks {
// How many times the timer's Action has run (declared with the other hooks in test_hooks.h).
uint64_t TimesFired(const Timer& t);
}  // namespace test_hooks

// A timer that fires on the event loop. Mode 0 is off, 1 a single shot, 2 repeating; Period is
// in milliseconds. Setting Mode 1 (re)starts the count-down from the full period. Setting Mode
// or Period to the value it has already changes nothing, so a repeating timer keeps its rhythm;
// any other change restarts the count-down of a running timer.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  int32_t Mode() const { return mode_; }
  void Mode(int32_t mode);
  int32_t Period() const { return period_; }
  void Period(int32_t ms);
  // Mode 0 for good: no further Action, whatever is set later. Used when the window closes.
  void Shutdown();

  std::string Name;
  std::function<void()> Action;

  struct Impl;

 private:
  friend uint64_t test_hooks::TimesFired(const Timer& t);
  void Apply(bool restart);
  int32_t mode_ = 2;
  int32_t period_ = 1000;
  uint64_t fired_ = 0;
  bool shut_down_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
