#include "platform/child_process_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

namespace ostrabel {

namespace {

constexpr const char* kReplacedSuffix = " (deleted)";

// The parent process id from /proc/<pid>/stat; 0 when the process is gone. The field after the
// state follows the last ')' (a command name may itself hold parentheses).
pid_t parent_of(const std::filesystem::path& proc_entry) {
  std::ifstream in(proc_entry / "stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 > stat.size()) return 0;
  std::size_t begin = stat.find(' ', close + 3);  // ") S 1234 ..."
  if (begin == std::string::npos) return 0;
  ++begin;
  pid_t parent = 0;
  auto [end, error] = std::from_chars(stat.data() + begin, stat.data() + stat.size(), parent);
  (void)end;
  return error == std::errc() ? parent : 0;
}

}  // namespace

std::vector<pid_t> child_processes_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), last; !error && it != last; it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string entry_name = entry.path().filename().string();
    pid_t pid = 0;
    auto [end, bad] = std::from_chars(entry_name.data(), entry_name.data() + entry_name.size(), pid);
    if (bad != std::errc() || end != entry_name.data() + entry_name.size()) continue;
    if (parent_of(entry.path()) != parent) continue;
    std::error_code link_error;
    std::string exe = std::filesystem::read_symlink(entry.path() / "exe", link_error).filename().string();
    // An executable replaced on disk (a package upgrade) while it runs reads "<name> (deleted)".
    if (!link_error && (exe == name || exe == std::string(name) + kReplacedSuffix)) found.push_back(pid);
  }
  return found;
}

std::vector<ProcessEndWatch> watch_children_named(pid_t parent, std::string_view name) {
  std::vector<ProcessEndWatch> watches;
  for (pid_t pid : child_processes_named(parent, name)) {
    ProcessEndWatch watch(pid);
    // Still the child it was: had it ended and been collected meanwhile, its number could name
    // another process by now.
    if (!watch.empty() && parent_of(std::filesystem::path("/proc") / std::to_string(pid)) == parent)
      watches.push_back(std::move(watch));
  }
  return watches;
}

ProcessEndWatch::ProcessEndWatch(pid_t pid) {
#ifdef SYS_pidfd_open
  if (pid > 0) fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd_ < 0) fd_ = -1;
#else
  (void)pid;
#endif
}

ProcessEndWatch::ProcessEndWatch(ProcessEndWatch&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProcessEndWatch& ProcessEndWatch::operator=(ProcessEndWatch&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ProcessEndWatch::~ProcessEndWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProcessEndWatch::ended() const {
  if (fd_ < 0) return true;
  pollfd ready{fd_, POLLIN, 0};
  int n;
  do n = ::poll(&ready, 1, 0);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

}  // namespace ostrabel
