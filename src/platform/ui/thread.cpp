#include "platform/ui/thread.h"

#include "platform/core/desktop.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/qt/eventloop_private.h"

namespace platform {

Thread::~Thread() { Join(); }

bool Thread::Run() {
  std::lock_guard lock(mutex_);
  if (running_->load()) return false;
  if (thread_.joinable()) thread_.join();  // the last run has ended; collect it
  running_->store(true);
  // The run holds only its own copies, never this object, which may go before the run ends.
  thread_ = std::thread([running = running_, run = RunEvent] {
    try {
      if (run) run();
    } catch (...) {
      const std::string text = detail::UnhandledExceptionText(std::current_exception());
      PostToEventLoop([text] { MsgBox(text); });
    }
    running->store(false);
  });
  return true;
}

void Thread::Join() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

void Thread::Detach() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) thread_.detach();
}

}  // namespace platform
