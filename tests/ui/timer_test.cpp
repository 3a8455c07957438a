// Timers of a window.
#include <gtest/gtest.h>

#include <memory>

#include <QElapsedTimer>
#include <QTimer>

#include "platform/core/exceptions.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/timer.h"
#include "support/test_support.h"

namespace {

using platform::ProcessEvents;
using platform::Timer;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetDesktop(); }
  // Runs the event loop until a timer of ms milliseconds, started now, has fired: every timer due
  // before it has had its turn, however late the loop ran.
  static void RunTimersFor(int ms) {
    bool fired = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, [&] { fired = true; });
    ProcessEvents(60000, [&] { return fired; });
    ASSERT_TRUE(fired);
  }
};

TEST_F(TimerTest, SingleShotFiresOnce) {
  Timer t;
  int runs = 0;
  t.Action = [&] { ++runs; };
  t.Period(20);
  t.Mode(1);
  ProcessEvents(5000, [&] { return runs > 0; });
  RunTimersFor(150);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(platform::test_hooks::TimesFired(t), 1u);
  EXPECT_EQ(t.Mode(), 1);
  t.Mode(1);  // setting it again arms one more shot
  ProcessEvents(5000, [&] { return runs > 1; });
  RunTimersFor(100);
  EXPECT_EQ(runs, 2);
}

TEST_F(TimerTest, SettingSingleShotAgainRestartsTheCountDown) {
  Timer t;
  t.Mode(0);
  t.Period(1500);
  QElapsedTimer clock;
  t.Mode(1);
  clock.start();
  // Re-arm for a while, well inside the period each time: it must not fire meanwhile.
  while (clock.elapsed() < 2500) {
    RunTimersFor(20);
    t.Mode(1);
  }
  EXPECT_EQ(platform::test_hooks::TimesFired(t), 0u);
  ProcessEvents(5000, [&] { return platform::test_hooks::TimesFired(t) > 0; });
  EXPECT_EQ(platform::test_hooks::TimesFired(t), 1u);
}

TEST_F(TimerTest, RepeatingTimerKeepsItsRhythmWhenItsValuesAreSetAgain) {
  Timer t;
  t.Mode(2);
  t.Period(100);
  QElapsedTimer clock;
  clock.start();
  // Setting the same values every 20 ms would starve a timer that restarted on each set.
  while (clock.elapsed() < 1000) {
    RunTimersFor(20);
    t.Mode(2);
    t.Period(100);
  }
  EXPECT_GE(platform::test_hooks::TimesFired(t), 3u);
}

TEST_F(TimerTest, ChangingThePeriodOfARunningTimerRestartsIt) {
  Timer t;
  t.Mode(2);
  t.Period(40);
  ProcessEvents(5000, [&] { return platform::test_hooks::TimesFired(t) >= 1; });
  t.Period(100000);
  const auto fired = platform::test_hooks::TimesFired(t);
  RunTimersFor(200);
  EXPECT_EQ(platform::test_hooks::TimesFired(t), fired);
}

TEST_F(TimerTest, ModeZeroAndShutdownStopIt) {
  Timer t;
  t.Period(10);
  t.Mode(0);
  RunTimersFor(100);
  EXPECT_EQ(platform::test_hooks::TimesFired(t), 0u);
  t.Mode(2);
  ProcessEvents(5000, [&] { return platform::test_hooks::TimesFired(t) > 0; });
  t.Shutdown();
  const auto fired = platform::test_hooks::TimesFired(t);
  t.Mode(1);
  t.Mode(2);
  t.Period(5);
  RunTimersFor(100);
  EXPECT_EQ(platform::test_hooks::TimesFired(t), fired) << "nothing brings a shut-down timer back";
}

TEST_F(TimerTest, AnExceptionInTheActionIsReportedAndTheTimerGoesOn) {
  Timer t;
  t.Period(10);
  t.Action = [] { throw platform::NilObjectException("no movie"); };
  t.Mode(2);
  ProcessEvents(5000, [&] { return platform::test_hooks::TimesFired(t) >= 2; });
  t.Shutdown();
  ASSERT_GE(testsupport::Desktop().calls.size(), 2u);
  EXPECT_EQ(testsupport::Desktop().calls[0],
            "MsgBox: An exception of class NilObjectException was not handled: no movie");
}

}  // namespace
