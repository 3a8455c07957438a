#pragma once

// Helpers of the robustness tests: the process's memory and threads as the kernel reports them,
// and a probe of the event loop's responsiveness.

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/ui/eventloop.h"

namespace robustness {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline long StatusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      std::istringstream fields(line.substr(key.size() + 1));
      long kb = -1;
      fields >> kb;
      return kb;
    }
  }
  return -1;
}

// Restarts the peak resident size (VmHWM) from the present one. Gives false where the kernel
// does not allow it; VmHWM then keeps the peak of the whole run.
inline bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// How far the resident size rose above its level at construction, at its peak since then.
class PeakRssGrowth {
 public:
  PeakRssGrowth() : reset_(ResetPeakRss()), start_kb_(StatusKb(reset_ ? "VmRSS" : "VmHWM")) {}
  long Kb() const { return StatusKb("VmHWM") - start_kb_; }
  bool Exact() const { return reset_; }

 private:
  bool reset_;
  long start_kb_;
};

inline int ThreadCount() {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++n;
  }
  return n;
}

// Starts a 50 ms single-shot timer, runs work, then keeps the event loop turning until the
// timer has fired or bound_ms have passed. Gives the milliseconds from the start to the firing,
// or -1 when it did not fire within the bound: a loop blocked by work, or by what work left
// behind, shows as a late or missing firing.
inline double TimerLatencyMs(const std::function<void()>& work, int bound_ms = 20000) {
  auto fired_after = std::make_shared<double>(-1);
  const auto start = Clock::now();
  QTimer::singleShot(50, [fired_after, start] { *fired_after = MsSince(start); });
  if (work) work();
  const int left = bound_ms - static_cast<int>(MsSince(start));
  if (*fired_after < 0 && left > 0) platform::ProcessEvents(left, [&] { return *fired_after >= 0; });
  return *fired_after;
}

// A line of figures for the run's log.
inline void Figure(const std::string& text) {
  std::printf("[figure] %s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace robustness
