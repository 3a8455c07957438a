#pragma once

// The framework's lifetime in a process.

namespace platform {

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
};

}  // namespace platform
