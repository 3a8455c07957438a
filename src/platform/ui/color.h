/*
 * An 8-bit-per-channel RGB colour compared member by member; RGB builds one.
 */
#pragma once

#include <cstdint>

namespace platform {

struct Color {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

inline Color RGB(uint8_t r, uint8_t g, uint8_t b) { return Color{r, g, b}; }

}  // namespace platform
