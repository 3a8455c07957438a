#pragma once

// The event loop. All user-interface work runs on it; other threads hand work to it with
// PostToEventLoop. No exception ever leaves a handler into the loop: the platform catches at
// each event it dispatches and reports it in a message box.

#include <functional>
#include <memory>

namespace platform {

// Runs fn on the event loop, after the events already queued. Safe from any thread.
void PostToEventLoop(std::function<void()> fn);

// True on the event loop's thread.
bool OnEventLoop();

// Runs fn, reporting any exception it raises in a message box instead of passing it on. Every
// dispatch of the platform into the program goes through it.
void Dispatch(const std::function<void()>& fn);

// Processes pending events for up to `ms` milliseconds, or until done() is true. For tests and
// for waits that must keep the interface alive.
void ProcessEvents(int ms, const std::function<bool()>& done = {});

// Starts the framework: makes the Qt application, installs the Qt desktop services (unless
// services are installed already, as tests do) and the numeric "C" locale that the playback
// engine needs. One at a time, made first thing in main() and in the test runner; a later one
// in the same process starts afresh.
class Runtime {
 public:
  Runtime(int& argc, char** argv);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The screen's size, as a window in full screen gets it.
  static int ScreenWidth();
  static int ScreenHeight();
  // Makes full-screen windows take this size instead of the screen's (tests); 0, 0 undoes it.
  static void OverrideScreenSize(int width, int height);
};

}  // namespace platform
