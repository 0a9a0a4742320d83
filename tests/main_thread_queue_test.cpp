// Tasks handed to the main thread: they run there only, in order, while the loop runs; once
// the loop has ended nothing handed over runs at all, on any thread.
#include "platform/main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace ostrabel {
namespace {

// This test's thread plays the main thread; the "loop" runs the posted tasks when asked.
struct Loop {
  std::atomic<int> wakes{0};
  MainThreadQueue queue{[this] { ++wakes; }};
};

// Runs `fn` on a thread of its own and waits for it.
template <typename Fn>
void on_other_thread(Fn fn) {
  std::thread(fn).join();
}

TEST(MainThreadQueue, TasksOfOtherThreadsRunOnTheMainThreadInTheOrderPosted) {
  Loop loop;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  on_other_thread([&] {
    for (int i = 0; i < 3; ++i)
      loop.queue.run([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
  });
  EXPECT_TRUE(order.empty());       // nothing ran on the posting thread
  EXPECT_EQ(loop.wakes.load(), 1);  // one wake for the batch
  loop.queue.run_posted();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());

  on_other_thread([&] { loop.queue.run([&] { order.push_back(3); }); });
  EXPECT_EQ(loop.wakes.load(), 2);  // a new batch wakes the loop again
  loop.queue.run_posted();
  EXPECT_EQ(order.back(), 3);
}

TEST(MainThreadQueue, OnTheMainThreadATaskRunsAtOnce) {
  Loop loop;
  bool ran = false;
  loop.queue.run([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(loop.wakes.load(), 0);
}

TEST(MainThreadQueue, OnceClosedNothingRunsAnywhereAndWhatTasksHoldIsReleased) {
  Loop loop;
  std::atomic<int> ran{0};
  auto waiting = std::make_shared<int>(0);
  std::weak_ptr<int> waiting_watch = waiting;
  // Posted while the loop ran, but the loop ended before getting to it (a late reply).
  on_other_thread(
      [&, waiting = std::move(waiting)]() mutable { loop.queue.run([&ran, waiting = std::move(waiting)] { ++ran; }); });
  loop.queue.close();
  EXPECT_TRUE(loop.queue.closed());
  EXPECT_TRUE(waiting_watch.expired());

  // Posted after the end, from another thread (a reply of a command still running) and from
  // the main thread itself.
  auto late = std::make_shared<int>(0);
  std::weak_ptr<int> late_watch = late;
  on_other_thread([&, late = std::move(late)]() mutable { loop.queue.run([&ran, late = std::move(late)] { ++ran; }); });
  loop.queue.run([&] { ++ran; });
  loop.queue.run_posted();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(late_watch.expired());
}

TEST(MainThreadQueue, ATaskThatClosesTheQueueDropsTheRestOfItsBatch) {
  Loop loop;
  std::vector<int> order;
  on_other_thread([&] {
    loop.queue.run([&] { order.push_back(1); });
    loop.queue.run([&] {
      order.push_back(2);
      loop.queue.close();
    });
    loop.queue.run([&] { order.push_back(3); });
  });
  loop.queue.run_posted();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace ostrabel
