#include "platform/ui/eventloop.h"

#include <cxxabi.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <typeinfo>

#include "platform/core/desktop.h"
#include "platform/core/exceptions.h"
#include "platform/ui/qt_desktop.h"
#include "platform/ui/ui_internal.h"

namespace platform {

namespace {

// Work posted to the event loop waits in this queue; the queue, not Qt, owns it. A poster only
// appends under the mutex and rings the bell (an eventfd); the loop takes each job out under the
// same mutex, runs it and destroys it. So no thread touches a job after handing it over, and the
// hand-over is ordered by a mutex that ThreadSanitizer can see. (A Qt event made by the poster
// would not do: the loop's event filters read it before any code of ours could order the access.)
std::mutex app_mutex;  // also guards the application object's life against posting threads
QApplication* app = nullptr;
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
      std::lock_guard lock(app_mutex);
      if (jobs.empty()) return;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    Dispatch(job);
  }
}

int screen_override_w = 0, screen_override_h = 0;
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

}  // namespace detail

void PostToEventLoop(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(app_mutex);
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

Runtime::Runtime(int& argc, char** argv) {
  auto* created = new QApplication(argc, argv);
  {
    std::lock_guard lock(app_mutex);
    app = created;
    job_bell = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  if (job_bell >= 0) {
    job_notifier = new QSocketNotifier(job_bell, QSocketNotifier::Read);
    QObject::connect(job_notifier, &QSocketNotifier::activated, [] { RunPostedJobs(); });
  }
  // No application display name: Qt would append it to every window title, and a window's title
  // is exactly what the program sets.
  // The application object decides when the program ends, not the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  // Process-wide, so set once here before any other thread runs: Qt's image readers allocate no
  // more than a decoded poster may take.
  QImageReader::setAllocationLimit(64);
  // Qt sets the locale from the environment; the playback engine refuses to start unless numbers
  // are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  auto previous = SetDesktopServices(MakeQtDesktopServices());
  if (previous) SetDesktopServices(std::move(previous));
  InstallQtEventFilter();
}

Runtime::~Runtime() {
  detail::CloseAllWindows();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  detail::ReleaseMenuActions();
  RunPostedJobs();
  QApplication* ending = nullptr;
  std::deque<std::function<void()>> dropped;
  int bell = -1;
  {
    std::lock_guard lock(app_mutex);
    ending = app;
    app = nullptr;
    dropped.swap(jobs);
    bell = job_bell;
    job_bell = -1;
  }
  dropped.clear();  // outside the lock: a job's captures may post again
  delete job_notifier;
  job_notifier = nullptr;
  if (bell >= 0) ::close(bell);
  RemoveQtEventFilter();
  delete ending;
}

int Runtime::ScreenWidth() {
  if (screen_override_w > 0) return screen_override_w;
  auto* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 1024;
}

int Runtime::ScreenHeight() {
  if (screen_override_h > 0) return screen_override_h;
  auto* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 768;
}

void Runtime::OverrideScreenSize(int width, int height) {
  screen_override_w = width;
  screen_override_h = height;
}

}  // namespace platform
