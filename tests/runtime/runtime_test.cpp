// Runtimes one after another in one process. This runner has its own main and no runtime of
// its own: each test makes the runtimes it needs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/desktop.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/runtime.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/window.h"
#include "ui/ui_fixture.h"

namespace {

TEST(RuntimeTest, EachRuntimeInTurnFiltersTheApplicationsEvents) {
  for (int round = 1; round <= 3; ++round) {
    char name[] = "runtime_tests";
    char* argv[] = {name, nullptr};
    int argc = 1;
    platform::Runtime runtime(argc, argv);
    auto w = platform::Window::Create<uitest::RecordingWindow>();
    // A pointer movement over the content reaches the window only through the application's
    // filter.
    platform::test_hooks::SimulateMouseMove(*w, 12, 7);
    EXPECT_EQ(w->moves, (std::vector<std::pair<int32_t, int32_t>>{{12, 7}})) << "runtime " << round;
    w->Close();
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  platform::SetDesktopServices(std::make_shared<platform::RecordingDesktop>());
  return RUN_ALL_TESTS();
}
