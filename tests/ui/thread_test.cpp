// Threads of a window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/ui/eventloop.h"
#include "platform/ui/thread.h"
#include "support/test_support.h"

namespace {

using platform::ProcessEvents;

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
  for (int i = 0; i < 2000 && !ended->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
  for (int i = 0; i < 2000 && !ended->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended->load());
}

}  // namespace
