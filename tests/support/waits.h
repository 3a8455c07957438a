#pragma once

// Waits of the user-interface tests. A test waits for the event it needs, with a limit generous
// enough for a loaded two-core machine, never for a fixed time.

#include <functional>
#include <memory>

#include "platform/ui/eventloop.h"

namespace testsupport {

// Runs the event loop until done() holds or ms milliseconds have passed; gives done().
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  platform::ProcessEvents(ms, done);
  return done();
}

// Runs the event loop until the work posted to it so far has run: what a call posted for later
// (a notification, a deletion) has happened, or will not. Gives whether it came to that.
inline bool RunPostedWork(int ms = 20000) {
  auto ran = std::make_shared<bool>(false);
  platform::PostToEventLoop([ran] { *ran = true; });
  return WaitFor([ran] { return *ran; }, ms);
}

}  // namespace testsupport
