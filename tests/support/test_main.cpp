// Test runner: the framework runs offscreen, with the recording desktop services in place of
// the desktop's, so message boxes, beeps and addresses are recorded instead of shown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/desktop.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/runtime.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  platform::SetDesktopServices(std::make_shared<platform::RecordingDesktop>());
  platform::Runtime runtime(argc, argv);
  return RUN_ALL_TESTS();
}
