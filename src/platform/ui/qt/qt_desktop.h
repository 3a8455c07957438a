#pragma once

// The desktop services over Qt: message boxes, the beep, addresses, quitting, the open-file
// dialog and the mouse pointer. No Qt type in this header: the program's runner and the tests
// make the services too.

#include <memory>

#include "platform/core/desktop.h"

namespace platform {

std::shared_ptr<DesktopServices> MakeQtDesktopServices();

}  // namespace platform
