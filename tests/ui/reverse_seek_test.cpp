// Reverse play by seeks along the engine's clock, without a player.
#include "platform/ui/qt/reverse_seek.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ReverseSeekTest, TheClockRunsBackAtTheRateAndWaitsForAWholeFrame) {
  struct Case {
    const char* what;
    double anchor;
    int64_t elapsed_ms;
    double rate;
    double shown;
    ReverseStep::Kind kind;
    double target;
  };
  constexpr double kFrame = 0.04;
  const Case cases[] = {
      {"less than half a frame back: nothing to show", 10, 10, -1, 10, ReverseStep::Kind::Wait, 9.99},
      {"more than half a frame back at normal speed", 10, 30, -1, 10, ReverseStep::Kind::Seek, 9.97},
      {"the rate's size counts, not its sign", 10, 500, 4, 10, ReverseStep::Kind::Seek, 8},
      {"the clock is measured from the anchor, not from what is shown", 10, 1000, -2, 5,
       ReverseStep::Kind::Seek, 8},
      {"the clock reaches the start exactly", 1, 1000, -1, 0.5, ReverseStep::Kind::ReachStart, 0},
      {"the clock has passed the start", 1, 300, -8, 0.5, ReverseStep::Kind::ReachStart, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReverseStep step = NextReverseStep(c.anchor, c.elapsed_ms, c.rate, c.shown, kFrame);
    EXPECT_EQ(step.kind, c.kind);
    // The target is checked for every kind, Wait included.
    EXPECT_NEAR(step.target, c.target, 1e-9);
  }
}

// The bound is exclusive: a seek of exactly kSlowSeekMs already counts as slow.
TEST(ReverseSeekTest, ASlowSeekEndsExactSeeking) {
  EXPECT_TRUE(SeekStaysExact(0));
  EXPECT_TRUE(SeekStaysExact(kSlowSeekMs - 1));
  EXPECT_FALSE(SeekStaysExact(kSlowSeekMs));
}

}  // namespace
}  // namespace platform
