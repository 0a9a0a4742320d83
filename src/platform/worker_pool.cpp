#include "platform/worker_pool.h"

#include <algorithm>

#include "core/host_thread.h"

namespace ostrabel {

WorkerPool::WorkerPool(std::size_t min_threads, std::size_t max_threads, std::string name)
    : max_threads_(std::max<std::size_t>(max_threads, 1)), name_(std::move(name)) {
  if (name_.size() > 15) name_.resize(15);
  std::lock_guard lock(mutex_);
  threads_.reserve(std::min(min_threads, max_threads_));
  while (threads_.size() < std::min(min_threads, max_threads_)) add_thread();
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::add_thread() {
  ++idle_;  // free until it takes a task
  threads_.push_back(start_host_thread(name_, [this] { work(); }));
}

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_)
      return false;  // `task` is released as this returns, outside the lock: what it
                     // holds may submit again
    queue_.push_back(std::move(task));
    // Every queued task beyond the free threads gets a thread of its own, while the bound allows.
    if (queue_.size() > idle_ && threads_.size() < max_threads_) add_thread();
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  dropped.clear();
  for (auto& t : threads) t.join();
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    lock.unlock();
    task();
    task = nullptr;  // what the task held goes before the thread counts as free again
    lock.lock();
    ++idle_;
  }
}

}  // namespace ostrabel
