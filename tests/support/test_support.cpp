/*
 * Gives access to the recording desktop services that the runner installed, builds fixture paths,
 * and keeps a temporary folder for as long as a TempDir lives.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {

platform::RecordingDesktop& Desktop() {
  // The cast yields null when other services are installed, so a test run under the wrong runner
  // stops here with an error.
  auto* d = dynamic_cast<platform::RecordingDesktop*>(platform::Desktop().get());
  if (d == nullptr) throw std::runtime_error("the recording desktop services are not installed");
  return *d;
}

void ResetDesktop() {
  auto& d = Desktop();
  d.calls.clear();
  d.open_answers.clear();
  d.pointer_hides = 0;
}

std::string Fixture(const std::string& name) { return std::string(VIDARNO_TEST_FIXTURES) + "/" + name; }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vidarno-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place, so the template lives in a writable string.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name, const std::string& content) const {
  std::string p = path_ + "/" + name;
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

}  // namespace testsupport
