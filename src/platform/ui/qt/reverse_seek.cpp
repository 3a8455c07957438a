#include "platform/ui/qt/reverse_seek.h"

#include <cmath>

namespace platform {

ReverseStep NextReverseStep(double anchor, int64_t elapsed_ms, double rate, double shown,
                            double frame_duration) {
  const double target = anchor - static_cast<double>(elapsed_ms) / 1000.0 * std::fabs(rate);
  if (target <= 0) return {ReverseStep::Kind::ReachStart, 0};
  // Nothing to show until the clock has moved by a frame.
  if (std::fabs(shown - target) < frame_duration * 0.5) return {ReverseStep::Kind::Wait, target};
  return {ReverseStep::Kind::Seek, target};
}

}  // namespace platform
