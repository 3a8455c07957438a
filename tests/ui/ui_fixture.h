#pragma once

// Shared pieces of the user-interface tests: a window that records its events, and a fixture
// that leaves no window open behind a test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/eventloop.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/window.h"
#include "support/test_support.h"
#include "support/waits.h"

namespace uitest {

class RecordingWindow : public platform::Window {
 public:
  void Layout() override {
    events.push_back("Layout");
    Visible(true);
  }
  void CreateControls() override { events.push_back("CreateControls"); }
  void AddMenuHandlers(platform::Window&) override { events.push_back("AddMenuHandlers"); }
  void Open() override { events.push_back("Open"); }
  bool KeyDown(const std::string& key) override {
    keys.push_back(key);
    return true;
  }
  void MouseMove(int32_t x, int32_t y) override { moves.emplace_back(x, y); }
  void Resized() override {
    ++resized;
    resized_to.emplace_back(Width(), Height());
  }
  void EnableMenuItems() override {
    ++enable_calls;
    if (on_enable) on_enable();
  }
  void Closing() override { ++closing; }

  std::vector<std::string> events;
  std::vector<std::string> keys;
  std::vector<std::pair<int32_t, int32_t>> moves;
  std::vector<std::pair<int32_t, int32_t>> resized_to;
  int resized = 0, enable_calls = 0, closing = 0;
  std::function<void()> on_enable;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetDesktop();
    platform::test_hooks::OverrideScreenSize(0, 0);
  }
  void TearDown() override {
    for (auto& w : platform::Window::OpenWindows()) w->Close();
    testsupport::RunPostedWork();
    platform::test_hooks::OverrideScreenSize(0, 0);
  }
  // Lets the window system deliver what the code asked for. Offscreen, where these tests run, it
  // queues its answers (geometry, exposure) at once; a pass of the loop delivers them, and the
  // next pass what they posted in turn.
  static void Settle() {
    ASSERT_TRUE(testsupport::RunPostedWork());
    ASSERT_TRUE(testsupport::RunPostedWork());
  }
};

}  // namespace uitest
