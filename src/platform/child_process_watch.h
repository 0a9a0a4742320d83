#pragma once
// Watching a child process of this program until it ends, without reaping it: whoever started
// it (here WebKit, through GLib) still collects its exit status.
#include <sys/types.h>

#include <string_view>
#include <vector>

namespace ostrabel {

// The children of `parent` whose executable's file name is `name` ("WebKitNetworkProcess"),
// from /proc. A process that ends while they are read is left out.
std::vector<pid_t> child_processes_named(pid_t parent, std::string_view name);

// A handle on one process that becomes readable once the process has ended (a Linux pidfd).
class ProcessEndWatch {
 public:
  ProcessEndWatch() = default;
  // Watches `pid`; an empty watch when the system cannot (the process is gone, or no pidfd).
  explicit ProcessEndWatch(pid_t pid);
  ProcessEndWatch(ProcessEndWatch&& other) noexcept;
  ProcessEndWatch& operator=(ProcessEndWatch&& other) noexcept;
  ProcessEndWatch(const ProcessEndWatch&) = delete;
  ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;
  ~ProcessEndWatch();

  bool empty() const { return fd_ < 0; }
  // Readable once the process has ended; -1 for an empty watch.
  int fd() const { return fd_; }
  // Whether the process has ended (an empty watch has nothing to wait for).
  bool ended() const;

 private:
  int fd_ = -1;
};

// A watch on each child of `parent` named `name` (as child_processes_named) that is still its child
// once watched.
std::vector<ProcessEndWatch> watch_children_named(pid_t parent, std::string_view name);

}  // namespace ostrabel
