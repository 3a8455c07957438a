#pragma once

// Shared helpers of the test suites.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/desktop.h"

namespace testsupport {

// The recording desktop services the test runner installed; Reset() clears what they hold.
platform::RecordingDesktop& Desktop();
void ResetDesktop();

// Path of a committed fixture file (tests/fixtures/<name>).
std::string Fixture(const std::string& name);

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name, const std::string& content = "") const;

 private:
  std::string path_;
};

}  // namespace testsupport
