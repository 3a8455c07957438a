#pragma once

// Kept for the files that still reach the controls' and windows' widgets through this name; the
// declarations are in the headers named for the files that define them.

#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/window_widgets.h"
