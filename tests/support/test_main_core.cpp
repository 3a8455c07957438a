// Test runner of the layers below the user interface: the recording desktop services in place
// of the desktop's, and no toolkit at all.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/desktop.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::SetDesktopServices(std::make_shared<platform::RecordingDesktop>());
  return RUN_ALL_TESTS();
}
