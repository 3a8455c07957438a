// The event loop: posting from threads, and exceptions reported instead of escaping.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/ui/eventloop.h"
#include "support/test_support.h"

namespace {

// Each test starts from an empty desktop record, so the message boxes a test expects are the only
// calls it finds there.
class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetDesktop(); }
};

TEST_F(EventLoopTest, DispatchReportsEveryKindOfException) {
  // Each case throws one kind of thing: a platform exception, a standard library exception
  // (reported by its class name without the std namespace) and a plain int, which has no class and
  // gets the shorter message.
  struct Case {
    std::function<void()> fn;
    std::string want;
  } cases[] = {
      {[] { throw platform::NilObjectException("Nil object"); },
       "MsgBox: An exception of class NilObjectException was not handled: Nil object"},
      {[] { throw std::out_of_range("index 3"); },
       "MsgBox: An exception of class out_of_range was not handled: index 3"},
      {[] { throw 42; }, "MsgBox: An exception of an unknown class was not handled."},
  };
  for (const auto& c : cases) {
    // Reset per case, so each case's expected record holds exactly its own single message box.
    testsupport::ResetDesktop();
    EXPECT_NO_THROW(platform::Dispatch(c.fn));
    EXPECT_EQ(testsupport::Desktop().calls, std::vector<std::string>{c.want});
  }
}

TEST_F(EventLoopTest, PostedWorkRunsOnTheLoopInOrderAndAFailureDoesNotStopIt) {
  std::vector<int> order;
  std::atomic<bool> posted{false};
  // Everything is posted from a thread that is not the loop's, and the join below makes sure all
  // three posts are made before the loop runs any of them.
  std::thread worker([&] {
    platform::PostToEventLoop([&] {
      EXPECT_TRUE(platform::OnEventLoop());
      order.push_back(1);
    });
    // The middle item throws: it adds nothing to order, and its failure shows only as a message
    // box, while the third item still runs.
    platform::PostToEventLoop([] { throw platform::NilObjectException("gone"); });
    platform::PostToEventLoop([&] { order.push_back(3); });
    posted = true;
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "posted work waits for the loop";
  // Runs the loop until the predicate holds or 5000 ms pass; two entries, not three, is the goal
  // because the throwing item pushes none.
  platform::ProcessEvents(5000, [&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(
      testsupport::Desktop().calls,
      std::vector<std::string>{"MsgBox: An exception of class NilObjectException was not handled: gone"});
  // A fresh thread is never the loop thread; on starts true, so the check fails if the thread did
  // not store a false.
  EXPECT_FALSE([] {
    bool on = true;
    std::thread t([&] { on = platform::OnEventLoop(); });
    t.join();
    return on;
  }());
}

// The limit is a minute: a ProcessEvents that ignored the predicate would make this test take that
// long instead of returning once the posted work has set the flag.
TEST_F(EventLoopTest, ProcessEventsReturnsAsSoonAsDone) {
  bool flag = false;
  platform::PostToEventLoop([&] { flag = true; });
  platform::ProcessEvents(60000, [&] { return flag; });
  EXPECT_TRUE(flag);
}

}  // namespace
