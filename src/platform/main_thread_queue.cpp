#include "platform/main_thread_queue.h"

namespace ostrabel {

MainThreadQueue::MainThreadQueue(std::function<void()> wake)
    : main_thread_(std::this_thread::get_id()), wake_(std::move(wake)) {}

void MainThreadQueue::run(Task task) {
  if (on_main_thread()) {
    if (!closed()) task();  // only the main thread closes the queue: no race here
    return;
  }
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      posted_.push_back(std::move(task));
      wake = !wake_pending_;
      wake_pending_ = true;
    }
  }
  if (wake) wake_();
  // A dropped task is released as this returns, outside the lock: what it holds may post again.
}

void MainThreadQueue::run_posted() {
  std::vector<Task> batch;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    batch.swap(posted_);
    wake_pending_ = false;
  }
  for (Task& task : batch) {
    if (closed()) break;  // a task closed the queue: the rest are dropped
    task();
    task = nullptr;
  }
}

void MainThreadQueue::close() {
  std::vector<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(posted_);
  }
}

bool MainThreadQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace ostrabel
