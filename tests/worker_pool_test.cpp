// The worker pool: every task runs, a busy pool grows up to its bound so that a quick task
// never waits behind long ones, and stopping ends it without running what was still queued.
#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ostrabel {
namespace {

using namespace std::chrono_literals;

// Released once; every task that waits on it blocks until then.
class Latch {
 public:
  void release() { promise_.set_value(); }
  void wait() const { future_.wait(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
};

// Submits a task that tells when it started and then waits for `latch`.
std::future<void> submit_blocked(WorkerPool& pool, const Latch& latch) {
  auto started = std::make_shared<std::promise<void>>();
  std::future<void> future = started->get_future();
  pool.submit([started, &latch] {
    started->set_value();
    latch.wait();
  });
  return future;
}

TEST(WorkerPool, RunsEveryQueuedTask) {
  std::atomic<int> done{0};
  std::promise<void> all;
  {
    WorkerPool pool(3, "test-pool");
    for (int i = 0; i < 100; ++i)
      pool.submit([&] {
        if (++done == 100) all.set_value();
      });
    EXPECT_EQ(all.get_future().wait_for(60s), std::future_status::ready);
  }
  EXPECT_EQ(done.load(), 100);
}

TEST(WorkerPool, AQuickTaskRunsWhileEveryThreadItStartedWithIsBlocked) {
  Latch latch;
  WorkerPool pool(2, 16, "test-grow");
  std::vector<std::future<void>> blocked;
  blocked.reserve(6);
  for (int i = 0; i < 6; ++i) blocked.push_back(submit_blocked(pool, latch));
  for (auto& started : blocked) ASSERT_EQ(started.wait_for(60s), std::future_status::ready);

  std::promise<void> quick;
  pool.submit([&] { quick.set_value(); });
  EXPECT_EQ(quick.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_EQ(pool.threads(), 7u);  // one thread per task that found none free
  latch.release();
}

TEST(WorkerPool, PastItsBoundTasksWaitForAThreadToComeFree) {
  Latch latch;
  WorkerPool pool(0, 2, "test-bound");
  EXPECT_EQ(pool.threads(), 0u);
  auto first = submit_blocked(pool, latch);
  auto second = submit_blocked(pool, latch);
  ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(60s), std::future_status::ready);

  std::promise<void> third;
  pool.submit([&] { third.set_value(); });
  EXPECT_EQ(pool.threads(), 2u);
  latch.release();  // now a thread comes free for it
  EXPECT_EQ(third.get_future().wait_for(60s), std::future_status::ready);
}

TEST(WorkerPool, StoppingWaitsForRunningTasksAndDropsTheQueuedOnesUnrun) {
  Latch latch;
  auto pool = std::make_unique<WorkerPool>(1, "test-stop");
  std::atomic<bool> running_finished{false};
  auto started = std::make_shared<std::promise<void>>();
  pool->submit([&, started] {
    started->set_value();
    latch.wait();
    running_finished = true;
  });
  ASSERT_EQ(started->get_future().wait_for(60s), std::future_status::ready);

  // Queued behind the running task: never runs, and what it holds is released.
  std::atomic<bool> queued_ran{false};
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  pool->submit([&queued_ran, held = std::move(held)] { queued_ran = true; });

  std::thread stopper([&] { pool->stop(); });
  // The pool refuses new tasks from the moment it has dropped its queue; only then may the
  // running task end (else the worker would take the next one). Tasks accepted until then
  // are queued, and dropped unrun as well.
  while (pool->submit([&queued_ran] { queued_ran = true; })) std::this_thread::yield();
  latch.release();
  stopper.join();
  EXPECT_TRUE(running_finished);
  EXPECT_FALSE(queued_ran);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(pool->threads(), 0u);

  // Submitted after stopping: refused, released, never run.
  auto late = std::make_shared<int>(0);
  std::weak_ptr<int> late_watch = late;
  EXPECT_FALSE(pool->submit([&queued_ran, late = std::move(late)] { queued_ran = true; }));
  EXPECT_TRUE(late_watch.expired());
  pool->stop();  // a second stop does nothing
  EXPECT_FALSE(queued_ran);
}

}  // namespace
}  // namespace ostrabel
