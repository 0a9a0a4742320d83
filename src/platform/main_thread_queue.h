#pragma once
// Work handed to the main thread (the thread of the window event loop) by other threads: the
// GLib form of a posted window message. Tasks run on the main thread only, in the order they
// were posted, while the event loop runs; once the loop has ended the queue is closed and
// every task still waiting or posted later is dropped unrun, so that no reply or event is
// ever carried out on a worker thread or against windows that are gone.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrabel {

class MainThreadQueue {
 public:
  using Task = std::function<void()>;

  // The constructing thread is the main thread. `wake` asks the event loop to call
  // run_posted() at its next turn; it is called from any thread, at most once per batch.
  explicit MainThreadQueue(std::function<void()> wake);
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Runs `task` on the main thread: at once when called there, else at the loop's next turn.
  // Once closed the task is dropped: released unrun, on the calling thread.
  void run(Task task);

  // Main thread: runs the tasks posted so far. The event loop calls it after a wake.
  void run_posted();

  // Main thread, when the event loop has ended: drops the waiting tasks and all later ones.
  void close();
  bool closed() const;

 private:
  const std::thread::id main_thread_;
  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::vector<Task> posted_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

}  // namespace ostrabel
