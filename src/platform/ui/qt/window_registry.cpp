#include "platform/ui/qt/window_registry.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <map>

#include "platform/ui/qt/eventloop_private.h"
#include "platform/ui/window.h"

namespace platform::detail {

namespace {

std::vector<std::shared_ptr<Window>> open_windows;
// Closed windows waiting to be released on the event loop.
std::vector<std::shared_ptr<Window>> closed_windows;
bool release_scheduled = false;

int last_subscription = 0;
std::map<int, std::function<void()>> subscribers;

void Changed() {
  // A copy: a subscriber may subscribe or leave while it is told.
  const auto told = subscribers;
  for (const auto& [id, changed] : told)
    if (changed) changed();
}

void ReleaseClosedWindows() {
  auto releasing = std::move(closed_windows);
  closed_windows.clear();
  releasing.clear();
}

// A closed window is released only when no program call is under way, so that no method of a
// window ever runs on a destroyed object (a handler may close its own window and go on).
void ScheduleRelease() {
  if (release_scheduled || QCoreApplication::instance() == nullptr) return;
  release_scheduled = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    release_scheduled = false;
    if (DispatchDepth() > 0) {
      release_scheduled = true;
      QTimer::singleShot(10, QCoreApplication::instance(), [] {
        release_scheduled = false;
        ScheduleRelease();
      });
      return;
    }
    ReleaseClosedWindows();
  });
}

}  // namespace

const std::vector<std::shared_ptr<Window>>& OpenWindows() { return open_windows; }

void RegisterWindow(std::shared_ptr<Window> w) {
  if (!w) return;
  open_windows.insert(open_windows.begin(), std::move(w));
  Changed();
}

void UnregisterWindow(Window* w) {
  auto it =
      std::find_if(open_windows.begin(), open_windows.end(), [w](const auto& p) { return p.get() == w; });
  if (it != open_windows.end()) {
    closed_windows.push_back(*it);
    open_windows.erase(it);
    ScheduleRelease();
  }
  Changed();
}

void MoveToFront(Window* w) {
  auto it =
      std::find_if(open_windows.begin(), open_windows.end(), [w](const auto& p) { return p.get() == w; });
  if (it == open_windows.end() || it == open_windows.begin()) return;
  std::rotate(open_windows.begin(), it, it + 1);
}

void CloseAllWindows() {
  for (auto& w : std::vector<std::shared_ptr<Window>>(open_windows)) w->Close();
  ReleaseClosedWindows();
}

int SubscribeToOpenWindows(std::function<void()> changed) {
  subscribers[++last_subscription] = std::move(changed);
  return last_subscription;
}

void UnsubscribeFromOpenWindows(int subscription) { subscribers.erase(subscription); }

}  // namespace platform::detail
