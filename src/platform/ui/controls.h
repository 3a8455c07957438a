#pragma once

// The controls a window is built of.

#include "platform/ui/image_well.h"
#include "platform/ui/rect_control.h"
#include "platform/ui/round_rectangle.h"
#include "platform/ui/static_text.h"
