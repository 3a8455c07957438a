// Timers and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <QElapsedTimer>

#include "platform/core/exceptions.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/thread.h"
#include "platform/ui/timer.h"
#include "support/test_support.h"

namespace {

using platform::ProcessEvents;
using platform::Timer;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetDesktop(); }
};

TEST_F(TimerTest, SingleShotFiresOnce) {
  Timer t;
  int runs = 0;
  t.Action = [&] { ++runs; };
  t.Period(20);
  t.Mode(1);
  ProcessEvents(5000, [&] { return runs > 0; });
  ProcessEvents(150);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(t.Fired(), 1u);
  EXPECT_EQ(t.Mode(), 1);
  t.Mode(1);  // setting it again arms one more shot
  ProcessEvents(5000, [&] { return runs > 1; });
  ProcessEvents(100);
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
    ProcessEvents(20);
    t.Mode(1);
  }
  EXPECT_EQ(t.Fired(), 0u);
  ProcessEvents(5000, [&] { return t.Fired() > 0; });
  EXPECT_EQ(t.Fired(), 1u);
}

TEST_F(TimerTest, RepeatingTimerKeepsItsRhythmWhenItsValuesAreSetAgain) {
  Timer t;
  t.Mode(2);
  t.Period(100);
  QElapsedTimer clock;
  clock.start();
  // Setting the same values every 20 ms would starve a timer that restarted on each set.
  while (clock.elapsed() < 1000) {
    ProcessEvents(20);
    t.Mode(2);
    t.Period(100);
  }
  EXPECT_GE(t.Fired(), 3u);
}

TEST_F(TimerTest, ChangingThePeriodOfARunningTimerRestartsIt) {
  Timer t;
  t.Mode(2);
  t.Period(40);
  ProcessEvents(5000, [&] { return t.Fired() >= 1; });
  t.Period(100000);
  const auto fired = t.Fired();
  ProcessEvents(200);
  EXPECT_EQ(t.Fired(), fired);
}

TEST_F(TimerTest, ModeZeroAndShutdownStopIt) {
  Timer t;
  t.Period(10);
  t.Mode(0);
  ProcessEvents(100);
  EXPECT_EQ(t.Fired(), 0u);
  t.Mode(2);
  ProcessEvents(5000, [&] { return t.Fired() > 0; });
  t.Shutdown();
  const auto fired = t.Fired();
  t.Mode(1);
  t.Mode(2);
  t.Period(5);
  ProcessEvents(100);
  EXPECT_EQ(t.Fired(), fired) << "nothing brings a shut-down timer back";
}

TEST_F(TimerTest, AnExceptionInTheActionIsReportedAndTheTimerGoesOn) {
  Timer t;
  t.Period(10);
  t.Action = [] { throw platform::NilObjectException("no movie"); };
  t.Mode(2);
  ProcessEvents(5000, [&] { return t.Fired() >= 2; });
  t.Shutdown();
  ASSERT_GE(testsupport::Desktop().calls.size(), 2u);
  EXPECT_EQ(testsupport::Desktop().calls[0],
            "MsgBox: An exception of class NilObjectException was not handled: no movie");
}

TEST(ThreadTest, RunWhileRunningStartsNothing) {
  platform::Thread th;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> runs{0};
  th.RunEvent = [&] {
    ++runs;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
  };
  EXPECT_TRUE(th.Run());
  EXPECT_TRUE(th.Running());
  EXPECT_FALSE(th.Run());
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  th.Join();
  EXPECT_FALSE(th.Running());
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(th.Run()) << "a finished run lets the next one start";
  th.Join();
  EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadTest, AnExceptionOnTheThreadIsReportedOnTheEventLoop) {
  testsupport::ResetDesktop();
  {
    platform::Thread th;
    th.RunEvent = [] { throw std::runtime_error("fetch failed"); };
    th.Run();
    th.Join();
    EXPECT_FALSE(th.Running()) << "the running flag clears even after an exception";
  }
  ProcessEvents(5000, [] { return !testsupport::Desktop().calls.empty(); });
  ASSERT_EQ(testsupport::Desktop().calls.size(), 1u);
  EXPECT_EQ(testsupport::Desktop().calls[0],
            "MsgBox: An exception of class runtime_error was not handled: fetch failed");
}

TEST(ThreadTest, ARunThatDropsTheLastReferenceToItsThreadEndsCleanly) {
  // The run destroys its own Thread, whose destructor cannot wait for the thread it runs on:
  // the run goes on detached and ends normally instead of taking the process down.
  auto holder = std::make_shared<std::shared_ptr<platform::Thread>>(std::make_shared<platform::Thread>());
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  (*holder)->RunEvent = [holder, started, ended] {
    started.wait();
    holder->reset();
    ended->store(true);
  };
  ASSERT_TRUE((*holder)->Run());
  go.set_value();  // only now: Run has returned and no longer uses the object
  for (int i = 0; i < 500 && !ended->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended->load());
  EXPECT_EQ(*holder, nullptr);
}

TEST(ThreadTest, ARunHandedOffGoesOnWithoutItsThread) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    platform::Thread th;
    th.RunEvent = [released, ended] {
      released.wait();
      ended->store(true);
    };
    ASSERT_TRUE(th.Run());
    th.Detach();
    EXPECT_TRUE(th.Running());
  }  // destroyed while its run still waits: nothing waits for the run
  EXPECT_FALSE(ended->load());
  release->set_value();
  for (int i = 0; i < 500 && !ended->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended->load());
}

}  // namespace
