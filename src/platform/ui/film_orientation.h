#pragma once

// How a film's picture is shown, from how it is stored: turned by quarter turns, mirrored, or
// both, as the display matrix of its video track says. Both of the program's decoders show the
// picture the same way: mpv through a filter, the shuttle by mirroring its kept frames.

#include <cstdint>
#include <string>

namespace platform {

struct Orientation {
  // Rows become columns (the picture's width and height change places); then the mirrors.
  bool transpose = false;
  bool mirror_x = false;  // left and right change places
  bool mirror_y = false;  // top and bottom change places

  bool Upright() const { return !transpose && !mirror_x && !mirror_y; }
  // The filter of mpv's vf option that shows the picture so; empty when upright.
  std::string Filter() const;

  // From a display matrix as libavformat gives it (3×3, 16.16 fixed point, row by row: a point
  // (x, y) of the stored picture is shown at (a·x + c·y, b·x + d·y)). A turn that is no
  // multiple of a quarter leaves the picture upright.
  static Orientation FromMatrix(const int32_t matrix[9]);
  // From a rotation in degrees, clockwise (mpv's reading of the matrix).
  static Orientation FromRotation(int degrees);
};

// The orientation of the first video track of an MP4 or QuickTime file, from its track header
// and movie header (the header boxes alone are read); false when the file is of another kind or
// cannot be read.
bool ReadMp4Orientation(const std::string& path, Orientation* out);

}  // namespace platform
