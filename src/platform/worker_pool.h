#pragma once
// Worker threads taking tasks from one queue, in the order they were submitted. A pool starts
// with its smallest number of threads and adds one whenever a task arrives while every thread
// is busy, up to its largest number; only then do tasks wait for a thread to come free. A pool
// of exactly one thread runs its tasks strictly one after the other.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrabel {

class WorkerPool {
 public:
  // `name` names the threads (shown by debuggers and `ps -L`), at most 15 characters.
  WorkerPool(std::size_t threads, std::string name) : WorkerPool(threads, threads, std::move(name)) {}
  // At least `min_threads` (none until the first task when 0), at most `max_threads` (>= 1).
  WorkerPool(std::size_t min_threads, std::size_t max_threads, std::string name);
  ~WorkerPool();  // stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; it runs on one of the pool's threads. Nobody waits for it. Once the pool
  // has stopped the task is dropped unrun (and false answered).
  bool submit(std::function<void()> task);

  // Drops the queued tasks unrun, waits for the running ones to end and ends the threads.
  // Later submissions are dropped. Idempotent; never call it from one of the pool's threads.
  void stop();

  // The number of threads the pool has now.
  std::size_t threads() const;

 private:
  void add_thread();  // with the lock held
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;  // threads not running a task
  bool stopping_ = false;
  const std::size_t max_threads_;
  std::string name_;
  std::vector<std::thread> threads_;
};

}  // namespace ostrabel
