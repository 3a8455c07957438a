#include "platform/ui/runtime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <clocale>

#include "platform/core/desktop.h"
#include "platform/ui/qt/app_event_filter.h"
#include "platform/ui/qt/eventloop_private.h"
#include "platform/ui/qt/menu_actions.h"
#include "platform/ui/qt/menu_window.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/runtime_private.h"
#include "platform/ui/qt/window_registry.h"

namespace platform {

namespace {

QApplication* app = nullptr;
int screen_override_w = 0, screen_override_h = 0;

}  // namespace

Runtime::Runtime(int& argc, char** argv) {
  app = new QApplication(argc, argv);
  detail::OpenPostedWork();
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
  detail::DestroyMenuWindow();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  detail::ReleaseMenuActions();
  detail::ClosePostedWork();
  RemoveQtEventFilter();
  QApplication* ending = app;
  app = nullptr;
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

namespace detail {

void OverrideScreenSize(int width, int height) {
  screen_override_w = width;
  screen_override_h = height;
}

}  // namespace detail

}  // namespace platform
