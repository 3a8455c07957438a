#pragma once

// Reverse play by seeks, while the shuttle cannot serve the film: the paused film is sought back
// along a clock that started at an anchor position. Pure arithmetic, so that it is testable
// without a player or a window.

#include <cstdint>

namespace platform {

// A seek slower than this makes reverse play seek to keyframes only.
constexpr int64_t kSlowSeekMs = 120;

// Whether reverse play keeps exact seeks after one that took seek_ms.
constexpr bool SeekStaysExact(int64_t seek_ms) { return seek_ms < kSlowSeekMs; }

struct ReverseStep {
  enum class Kind {
    Wait,        // the clock has not moved by a frame from what is shown
    Seek,        // seek to target
    ReachStart,  // the clock has passed the start of the film
  };
  Kind kind = Kind::Wait;
  double target = 0;
};

// The next step of reverse play at rate (negative or positive: its size counts) elapsed_ms after
// the clock started at anchor, with the film showing position `shown`.
ReverseStep NextReverseStep(double anchor, int64_t elapsed_ms, double rate, double shown,
                            double frame_duration);

}  // namespace platform
