#include "platform/ui/eventloop.h"

#include <cxxabi.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <typeinfo>

#include "platform/core/desktop.h"
#include "platform/ui/qt/eventloop_private.h"

namespace platform {

namespace {

// Work posted to the event loop waits in this queue; the queue, not Qt, owns it. A poster only
// appends under the mutex and rings the bell (an eventfd); the loop takes each job out under the
// same mutex, runs it and destroys it. So no thread touches a job after handing it over, and the
// hand-over is ordered by a mutex that ThreadSanitizer can see. (A Qt event made by the poster
// would not do: the loop's event filters read it before any code of ours could order the access.)
std::mutex jobs_mutex;
std::deque<std::function<void()>> jobs;
int job_bell = -1;
QSocketNotifier* job_notifier = nullptr;

// Runs the posted jobs in order, one at a time: a job may run a nested event loop, which runs
// the jobs after it.
void RunPostedJobs() {
  if (job_bell >= 0) {
    uint64_t rung = 0;
    [[maybe_unused]] ssize_t n = ::read(job_bell, &rung, sizeof rung);
  }
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(jobs_mutex);
      if (jobs.empty()) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    Dispatch(job);
  }
}

int dispatch_depth = 0;

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  // The message names the class alone, as the user knows it, without its namespace.
  const auto colon = name.rfind("::");
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

}  // namespace

namespace detail {

std::string UnhandledExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::string text = "An exception of class " + ClassNameOf(typeid(ex)) + " was not handled";
    const std::string what = ex.what();
    return what.empty() ? text + "." : text + ": " + what;
  } catch (...) {
    return "An exception of an unknown class was not handled.";
  }
}

int DispatchDepth() { return dispatch_depth; }

void OpenPostedWork() {
  {
    std::lock_guard lock(jobs_mutex);
    job_bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  if (job_bell >= 0) {
    job_notifier = new QSocketNotifier(job_bell, QSocketNotifier::Read);
    QObject::connect(job_notifier, &QSocketNotifier::activated, [] { RunPostedJobs(); });
  }
}

void ClosePostedWork() {
  RunPostedJobs();
  std::deque<std::function<void()>> dropped;
  int bell = -1;
  {
    std::lock_guard lock(jobs_mutex);
    dropped.swap(jobs);
    bell = job_bell;
    job_bell = -1;
  }
  dropped.clear();  // outside the lock: a job's captures may post again
  delete job_notifier;
  job_notifier = nullptr;
  if (bell >= 0) ::close(bell);
}

}  // namespace detail

void PostToEventLoop(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(jobs_mutex);
  if (job_bell < 0) return;  // the loop has ended: nothing will run the work
  jobs.push_back(std::move(fn));
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(job_bell, &one, sizeof one);
}

bool OnEventLoop() {
  auto* instance = QCoreApplication::instance();
  return instance != nullptr && QThread::currentThread() == instance->thread();
}

void Dispatch(const std::function<void()>& fn) {
  if (!fn) return;
  ++dispatch_depth;
  try {
    fn();
  } catch (...) {
    const std::string text = detail::UnhandledExceptionText(std::current_exception());
    try {
      MsgBox(text);
    } catch (...) {
      // The report itself failed; there is nobody left to tell.
    }
  }
  --dispatch_depth;
}

void ProcessEvents(int ms, const std::function<bool()>& done) {
  if (QCoreApplication::instance() == nullptr) return;
  QElapsedTimer clock;
  clock.start();
  // Wakes the wait below at least every few milliseconds, so that done() is asked often and
  // the time limit holds without spinning.
  QTimer tick;
  tick.start(5);
  for (;;) {
    if (done && done()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Outside a running loop Qt would keep objects scheduled for deletion forever.
    if (dispatch_depth == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (done && done()) return;
    if (clock.elapsed() >= ms) return;
  }
}

}  // namespace platform
