// Finding a child process by its executable's name and watching it end, without collecting its
// exit status (that stays with whoever started it).
#include "platform/child_process_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace ostrabel {
namespace {

// A child running `sleep` (through `path` when given), ended and collected when the test is done
// with it. Once spawned, the child runs the program: posix_spawn reports a failed start itself.
class SleepingChild {
 public:
  explicit SleepingChild(const std::string& path = "sleep") {
    std::string program = path;
    char seconds[] = "600";
    char* argv[] = {program.data(), seconds, nullptr};
    if (posix_spawnp(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~SleepingChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Where `sleep` is on this system.
  static std::filesystem::path program_path() {
    for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"})
      if (std::filesystem::exists(candidate)) return candidate;
    return "sleep";
  }
  void end() { kill(pid_, SIGTERM); }
  // Collects the exit status; -1 when someone else already had.
  pid_t collect() {
    pid_t collected = waitpid(pid_, nullptr, 0);
    if (collected == pid_) pid_ = -1;
    return collected;
  }

 private:
  pid_t pid_ = -1;
};

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Blocks until the watch's descriptor says the process has ended.
bool wait_readable(const ProcessEndWatch& watch) {
  pollfd ready{watch.fd(), POLLIN, 0};
  return poll(&ready, 1, -1) == 1;
}

TEST(ChildProcesses, FoundByTheirExecutablesNameOnly) {
  SleepingChild child;
  ASSERT_GT(child.pid(), 0);
  EXPECT_TRUE(contains(child_processes_named(getpid(), "sleep"), child.pid()));
  EXPECT_FALSE(contains(child_processes_named(getpid(), "sleeper"), child.pid()));
  EXPECT_FALSE(contains(child_processes_named(getpid(), "slee"), child.pid()));
  // Not a child of another process.
  EXPECT_FALSE(contains(child_processes_named(getppid(), "sleep"), child.pid()));
}

TEST(ChildProcesses, WatchEndsWhenTheProcessEndsAndLeavesItsStatusToItsParent) {
  SleepingChild child;
  ASSERT_GT(child.pid(), 0);
  ProcessEndWatch watch(child.pid());
  ASSERT_FALSE(watch.empty());
  EXPECT_FALSE(watch.ended());

  child.end();
  ASSERT_TRUE(wait_readable(watch));
  EXPECT_TRUE(watch.ended());
  // The watch collected nothing: the parent still gets the exit status.
  EXPECT_EQ(child.collect(), child.pid());
}

// The process's own name may hold ") ", which must not be read as the end of the name.
TEST(ChildProcesses, FoundWhateverTheNameItWasStartedBy) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("child-watch-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::path odd = folder / "odd) S 1 name";
  std::filesystem::create_symlink(std::filesystem::canonical(SleepingChild::program_path()), odd);
  {
    SleepingChild child(odd.string());
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(contains(child_processes_named(getpid(), "sleep"), child.pid()));
  }
  std::filesystem::remove_all(folder);
}

TEST(ChildProcesses, WatchesOnlyLiveChildrenByName) {
  SleepingChild child;
  ASSERT_GT(child.pid(), 0);
  std::vector<ProcessEndWatch> watches = watch_children_named(getpid(), "sleep");
  ASSERT_FALSE(watches.empty());
  EXPECT_TRUE(std::none_of(watches.begin(), watches.end(), [](const ProcessEndWatch& w) { return w.ended(); }));
  EXPECT_TRUE(watch_children_named(getpid(), "no-such-program").empty());
}

TEST(ChildProcesses, NoProcessGivesAnEmptyWatchWithNothingToWaitFor) {
  SleepingChild child;
  ASSERT_GT(child.pid(), 0);
  pid_t gone = child.pid();
  child.end();
  ASSERT_EQ(child.collect(), gone);

  ProcessEndWatch watch(gone);
  EXPECT_TRUE(watch.empty());
  EXPECT_TRUE(watch.ended());
  EXPECT_EQ(watch.fd(), -1);

  ProcessEndWatch moved_from(getpid());
  ASSERT_FALSE(moved_from.empty());
  ProcessEndWatch moved = std::move(moved_from);
  EXPECT_TRUE(moved_from.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
  EXPECT_FALSE(moved.ended());
}

}  // namespace
}  // namespace ostrabel
