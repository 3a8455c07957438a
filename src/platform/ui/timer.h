#pragma once

// Timers and threads of a window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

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

  // How many times Action has run (tests).
  uint64_t Fired() const { return fired_; }

  struct Impl;

 private:
  void Apply(bool restart);
  int32_t mode_ = 2;
  int32_t period_ = 1000;
  uint64_t fired_ = 0;
  bool shut_down_ = false;
  std::unique_ptr<Impl> impl_;
};

// A worker thread whose Run event runs on its own OS thread. Run starts a run unless one is
// running; the thread object joins its last run when it is destroyed, unless the run was handed
// off (Detach) or the object is destroyed by its own run, which then goes on detached.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts RunEvent on a new thread; does nothing while a run is in progress. Gives whether a
  // run was started.
  bool Run();
  bool Running() const { return running_->load(); }
  // Waits for the run in progress, if any. Called from the run itself, it cannot wait for
  // itself: the run is detached instead and ends on its own.
  void Join();
  // Hands the run in progress off: it goes on without this object, which no longer waits for
  // it. Whatever the run uses must then be its own (its copy of RunEvent and what that holds).
  void Detach();

  std::string Name;
  int32_t Priority = 5;
  int32_t StackSize = 0;
  std::function<void()> RunEvent;

 private:
  std::mutex mutex_;
  std::thread thread_;
  // Shared with the run, which clears it at its end even when this object is gone by then.
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace platform
