#pragma once

// The event loop. All user-interface work runs on it; other threads hand work to it with
// PostToEventLoop. No exception ever leaves a handler into the loop: the platform catches at
// each event it dispatches and reports it in a message box.

#include <functional>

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

}  // namespace platform
