#include "platform/ui/eventloop.h"

#include <cxxabi.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "platform/core/desktop.h"
#include "platform/core/exceptions.h"
#include "platform/ui/qt_desktop.h"
#include "platform/ui/ui_internal.h"

namespace platform {

namespace {

// Guards the application object's life against threads that post work while it ends.
std::mutex app_mutex;
QApplication* app = nullptr;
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
  if (app == nullptr) return;  // the loop has ended: nothing will run the work
  QMetaObject::invokeMethod(
      app, [fn = std::move(fn)] { Dispatch(fn); }, Qt::QueuedConnection);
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
  }
  // No application display name: Qt would append it to every window title, and a window's title
  // is exactly what the program sets.
  // The application object decides when the program ends, not the last window.
  QApplication::setQuitOnLastWindowClosed(false);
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
  QApplication* ending = nullptr;
  {
    std::lock_guard lock(app_mutex);
    ending = app;
    app = nullptr;
  }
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
