#pragma once
// A fixed set of worker threads taking tasks from one queue. A pool of one thread runs its
// tasks strictly in order (the SQL service gives each connection such a pool).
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
  WorkerPool(std::size_t threads, std::string name);
  ~WorkerPool();  // finishes the running tasks, drops the queued ones, joins the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; it runs on one of the pool's threads. Nobody waits for it.
  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::string name_;
  std::vector<std::thread> threads_;
};

}  // namespace ostrabel
