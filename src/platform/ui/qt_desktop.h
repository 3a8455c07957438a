#pragma once

// Private to the platform's Qt implementation: the desktop services over Qt, and the
// application-wide event filter (shortcut enabling, mouse movement over windows).

#include <memory>

#include "platform/core/desktop.h"

namespace platform {

std::shared_ptr<DesktopServices> MakeQtDesktopServices();

// Installs the application's event filter when a runtime starts, and removes it when the
// runtime ends, before the Qt application goes.
void InstallQtEventFilter();
void RemoveQtEventFilter();

}  // namespace platform
