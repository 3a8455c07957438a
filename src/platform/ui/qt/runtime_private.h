#pragma once

// The runtime's hooks for the rest of the layer (defined in runtime.cpp).

namespace platform::detail {

// Makes full-screen windows take this size instead of the screen's; 0, 0 undoes it.
void OverrideScreenSize(int width, int height);

}  // namespace platform::detail
