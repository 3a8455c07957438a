#pragma once

// Reads the frame number that bench/films/make_films.sh (and, for numbered-320x180.film,
// tests/fixtures/make_fixtures.sh) draws into the top tenth of every frame:
// 18 cells of equal width, cell 0 white and cell 17 black as guards, cells 1 to 16 the number in
// binary (most significant bit first, white for 1). Works on a picture shown at any size, given
// the rectangle the film occupies in it (letterbox bars excluded).
#include <cstddef>
#include <cstdint>

namespace bench {

// Luma of the pixel at (x, y) of a 32-bit picture in memory order B, G, R, X (Qt's RGB32 on a
// little-endian machine, mpv's "bgr0", X11's 24-bit visuals).
inline int LumaAt(const uint8_t* pixels, size_t stride, int x, int y) {
  const uint8_t* p = pixels + size_t(y) * stride + size_t(x) * 4;
  return (p[2] * 299 + p[1] * 587 + p[0] * 114) / 1000;
}

// The frame number, or -1 when the picture holds no readable strip. (left, top, width, height)
// is where the film's picture lies within the given pixels.
inline int ReadFrameNumber(const uint8_t* pixels, size_t stride, int left, int top, int width, int height) {
  if (width < 36 || height < 20) return -1;
  const int y = top + height / 20;  // the middle of the strip
  auto bit = [&](int cell, bool* sure) {
    // Average a few pixels around the cell's middle: scaling and compression blur the edges.
    const int cx = left + int((cell + 0.5) * width / 18.0);
    const int half = width / 18 / 4;
    int sum = 0, n = 0;
    for (int dx = -half; dx <= half; ++dx) {
      sum += LumaAt(pixels, stride, cx + dx, y);
      ++n;
    }
    const int luma = sum / n;
    *sure = luma < 64 || luma > 192;
    return luma > 128;
  };
  bool sure = true;
  if (!bit(0, &sure) || !sure) return -1;
  if (bit(17, &sure) || !sure) return -1;
  int number = 0;
  for (int cell = 1; cell <= 16; ++cell) {
    const bool one = bit(cell, &sure);
    if (!sure) return -1;
    number = number * 2 + (one ? 1 : 0);
  }
  return number;
}

}  // namespace bench
