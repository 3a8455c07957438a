#pragma once

// Private to the platform's Qt implementation: the desktop services over Qt, and the
// application-wide event filter (shortcut enabling, mouse movement over windows).

#include <memory>

#include "platform/core/desktop.h"

namespace platform {

std::shared_ptr<DesktopServices> MakeQtDesktopServices();

// Installs the application's event filter; called once when the runtime starts.
void InstallQtEventFilter();

}  // namespace platform
