#pragma once

// A test fixture for player windows: clears the recorded desktop calls, and closes every window
// a test left open (and lets the event loop destroy it) so tests don't leak windows into each
// other.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/folderitem.h"
#include "platform/core/movie.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/window.h"
#include "player/main_window.h"
#include "support/test_support.h"

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetDesktop(); }

  void TearDown() override {
    platform::test_hooks::OverrideScreenSize(0, 0);
    CloseAll();
  }

  static void CloseAll() {
    for (auto& w : platform::Window::OpenWindows()) w->Close();
    platform::ProcessEvents(5000, [] { return platform::Window::OpenWindows().empty(); });
  }

  static std::shared_ptr<Main> NewWindow() { return platform::Window::Create<Main>(); }

  // A window whose player holds an engine-less film of that size, shown as after opening.
  static std::shared_ptr<Main> WindowWithFilm(int32_t w, int32_t h, bool controller = true) {
    auto win = NewWindow();
    win->Player().Controller(controller ? 2 : 0);
    win->Player().Movie(platform::Movie::WithSize(w, h));
    win->Player().Visible(true);
    return win;
  }

  static std::shared_ptr<platform::FolderItem> FixtureFile(const std::string& name) {
    return std::make_shared<platform::FolderItem>(testsupport::Fixture(name));
  }

  static const std::vector<std::string>& Calls() { return testsupport::Desktop().calls; }

  static int CountCalls(const std::string& prefix) {
    int n = 0;
    for (const auto& c : Calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};
