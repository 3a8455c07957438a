#pragma once

// Threads of a window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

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
