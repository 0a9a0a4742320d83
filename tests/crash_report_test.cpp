// The native crash report: written by failures in child processes, read and cleared by the
// commands of the next start.
#include "app/crash_report.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "core/host_thread.h"
#include "platform/worker_pool.h"
#include "update_test_support.h"

namespace ostrabel {
namespace {

using testing_support::read_bytes;
using testing_support::write_bytes;

// A failure that escapes this function ends the process as an uncaught one does in the program.
void run_uncaught(const std::function<void()>& failure) noexcept { failure(); }

// Runs `failure` in a child process with the crash hook installed for `data_dir`; answers the
// signal the child ended with (0 when it exited).
int crash_in_child(const std::filesystem::path& data_dir, const std::function<void()>& failure) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(STDERR_FILENO);  // the default handlers' text is not for the test's log
    install_crash_hook(data_dir);
    run_uncaught(failure);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::filesystem::path report(const std::filesystem::path& data_dir) { return data_dir / "pending-native-crash.txt"; }

TEST(CrashReport, AnUncaughtHostPanicLeavesItsExactLine) {
  testing_support::TempFolder folder;
  const auto data = folder.path() / "data";
  const PanicLocation where = PanicLocation::current();
  const int signal = crash_in_child(data, [&] { host_panic("boom", where); });
  EXPECT_EQ(signal, SIGABRT);  // the earlier handler ran and ended the process
  EXPECT_EQ(read_bytes(report(data)), "Native desktop panic at " + std::string(where.file_name()) + ":" +
                                          std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                                          ": boom");
}

TEST(CrashReport, HostPanicNamesItsCaller) {
  testing_support::TempFolder folder;
  const int line = __LINE__ + 1;
  crash_in_child(folder.path(), [] { host_panic("lost the window"); });
  const std::string text = read_bytes(report(folder.path()));
  EXPECT_TRUE(text.starts_with("Native desktop panic at " + std::string(__FILE__) + ":" + std::to_string(line) + ":"))
      << text;
  EXPECT_TRUE(text.ends_with(": lost the window")) << text;
}

TEST(CrashReport, FailuresWithoutAHostPanic) {
  struct Case {
    const char* name;
    std::function<void()> failure;
    int signal;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {"exception", [] { throw std::runtime_error("disk vanished"); }, SIGABRT,
            "Native desktop panic at unknown:0:0: disk vanished"},
           {"no text", [] { throw 42; }, SIGABRT,
            "Native desktop panic at unknown:0:0: Native panic without a string message"},
           {"segmentation fault", [] { ::raise(SIGSEGV); }, SIGSEGV,
            "Native desktop panic at unknown:0:0: fatal signal SIGSEGV"},
           {"abort", [] { std::abort(); }, SIGABRT, "Native desktop panic at unknown:0:0: fatal signal SIGABRT"},
       }) {
    testing_support::TempFolder folder;
    EXPECT_EQ(crash_in_child(folder.path(), c.failure), c.signal) << c.name;
    EXPECT_EQ(read_bytes(report(folder.path())), c.line) << c.name;
  }
}

// Runs the thread out of stack long before `depth` calls: every call keeps a frame that the
// next call cannot share.
[[gnu::noinline]] int overflow_stack(const volatile char* previous, std::size_t depth = SIZE_MAX) {
  volatile char frame[1024];
  frame[0] = previous ? previous[0] : char{1};
  if (depth == 0) return frame[0];
  return overflow_stack(frame, depth - 1) + frame[0];
}

// Waits for the fatal signal of another thread.
[[noreturn]] void wait_for_the_end() {
  for (;;) ::pause();
}

// Fatal signals on threads other than the one that installed the hook: a thread that ran out of
// stack can only run the handler on an alternate stack of its own.
TEST(CrashReport, AFatalSignalOnAnyHostThreadLeavesItsReport) {
  struct Case {
    const char* name;
    std::function<void()> failure;
  };
  for (const Case& c : std::vector<Case>{
           {"stack overflow on a worker of a pool",
            [] {
              WorkerPool pool(1, "overflowing");
              pool.submit([] { overflow_stack(nullptr); });
              wait_for_the_end();
            }},
           {"stack overflow on a host thread",
            [] {
              start_host_thread("overflowing", [] { overflow_stack(nullptr); }).join();
              wait_for_the_end();
            }},
           {"segmentation fault sent to a waiting worker",
            [] {
              WorkerPool pool(1, "waiting");
              std::promise<pthread_t> worker;
              pool.submit([&] {
                worker.set_value(pthread_self());
                wait_for_the_end();
              });
              ::pthread_kill(worker.get_future().get(), SIGSEGV);
              wait_for_the_end();
            }},
       }) {
    testing_support::TempFolder folder;
    EXPECT_EQ(crash_in_child(folder.path(), c.failure), SIGSEGV) << c.name;
    EXPECT_EQ(read_bytes(report(folder.path())), "Native desktop panic at unknown:0:0: fatal signal SIGSEGV") << c.name;
  }
}

TEST(CrashReport, OnlyTheLastPanicIsKept) {
  testing_support::TempFolder folder;
  crash_in_child(folder.path(), [] {
    try {
      host_panic("first");
    } catch (const HostPanic&) {
    }
    host_panic("second");
  });
  const std::string text = read_bytes(report(folder.path()));
  EXPECT_TRUE(text.ends_with(": second")) << text;
  EXPECT_EQ(text.find("first"), std::string::npos);
}

TEST(CrashReport, APanicInACommandBodyIsReportedAndAnswered) {
  testing_support::TempFolder folder;
  const pid_t pid = ::fork();
  if (pid == 0) {
    install_crash_hook(folder.path());
    const HostCommand command{"panicking", RunMode::inline_call, [](const nlohmann::json&, const HostContext&) {
                                host_panic("boom");
                                return CommandResult::success();
                              }};
    CommandResult result = run_command_body(command, nlohmann::json::object(), HostContext{});
    ::_exit(!result.ok && result.error == "panicking failed: boom" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(read_bytes(report(folder.path())).ends_with(": boom"));
}

TEST(CrashReport, ReadAndClear) {
  testing_support::TempFolder folder;
  const auto& data = folder.path();
  auto read = [&] { return read_pending_crash_report(data); };
  ASSERT_TRUE(read().ok());
  EXPECT_FALSE(*read());
  EXPECT_TRUE(clear_pending_crash_report(data).ok());

  write_bytes(report(data), " \n\t\n");
  EXPECT_FALSE(*read());
  EXPECT_TRUE(std::filesystem::exists(report(data)));  // a blank report stays until cleared

  std::string long_report = "  ";
  for (int i = 0; i < 5000; ++i) long_report += "\xC3\xA9x";  // two characters a round
  write_bytes(report(data), long_report);
  const std::string first = **read();
  EXPECT_TRUE(first.starts_with("  \xC3\xA9"));
  EXPECT_EQ(first, long_report.substr(0, 2 + 1999 * 3));

  write_bytes(report(data), "Native \xFF panic");
  auto unreadable = read();
  ASSERT_FALSE(unreadable.ok());
  EXPECT_TRUE(unreadable.error().starts_with("Could not read the pending crash report: ")) << unreadable.error();

  EXPECT_TRUE(clear_pending_crash_report(data).ok());
  EXPECT_FALSE(std::filesystem::exists(report(data)));

  auto no_folder = read_pending_crash_report({});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_TRUE(no_folder.error().starts_with("Could not resolve the Ostrabel app data folder: "));
  std::filesystem::create_directory(report(data));  // a folder in the report's place
  auto not_removable = clear_pending_crash_report(data);
  ASSERT_FALSE(not_removable.ok());
  EXPECT_TRUE(not_removable.error().starts_with("Could not clear the pending crash report: "));
}

// Whatever stands at the report's name is looked at before it is read: only a regular file of
// at most 1 MiB is, never through a link, and nothing waits for a writer or reads without end.
TEST(CrashReport, OnlyARegularFileOfBoundedSizeIsRead) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& report, const std::filesystem::path& folder)> place;
    std::string refusal;  // empty: the report is read
  };
  const std::string refused = "Could not read the pending crash report: ";
  for (const Case& c : std::vector<Case>{
           {"link to a report",
            [](const auto&report, const auto&folder) {
              write_bytes(folder / "elsewhere.txt", "Native desktop panic at unknown:0:0: boom");
              std::filesystem::create_symlink(folder / "elsewhere.txt", report);
            },
            refused + "it is a symbolic link, not a file"},
           {"link to an endless device",
            [](const auto&report, const auto&) { std::filesystem::create_symlink("/dev/zero", report); },
            refused + "it is a symbolic link, not a file"},
           {"pipe without a writer",
            [](const auto&report, const auto&) { ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0); },
            refused + "it is not a regular file"},
           {"folder", [](const auto&report, const auto&) { std::filesystem::create_directory(report); },
            refused + "it is a folder, not a file"},
           {"one byte over 1 MiB",
            [](const auto&report, const auto&) { write_bytes(report, std::string(std::size_t{1024} * 1024 + 1, 'a')); },
            refused + "it is larger than 1 MiB"},
           {"exactly 1 MiB",
            [](const auto&report, const auto&) { write_bytes(report, std::string(std::size_t{1024} * 1024, 'a')); },
            ""},
       }) {
    testing_support::TempFolder folder;
    const auto data = folder.path() / "data";
    std::filesystem::create_directory(data);
    c.place(report(data), folder.path());
    auto read = read_pending_crash_report(data);
    if (c.refusal.empty()) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
      EXPECT_EQ(**read, std::string(4000, 'a')) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.refusal) << c.name;
    }
    // The command answers the same sentence.
    HostContext host;
    host.data_dir = data;
    if (!c.refusal.empty()) {
      EXPECT_EQ(testing_support::call_command("read_pending_crash_report", {}, host).error, c.refusal) << c.name;
    }
  }
}

TEST(CrashReport, TheCommandsAnswerNullOrTheText) {
  testing_support::TempFolder folder;
  HostContext host;
  host.data_dir = folder.path();
  EXPECT_EQ(testing_support::call_command("read_pending_crash_report", {}, host).value, nullptr);
  write_bytes(report(folder.path()), "Native desktop panic at unknown:0:0: fatal signal SIGSEGV");
  EXPECT_EQ(testing_support::call_command("read_pending_crash_report", {}, host).value,
            "Native desktop panic at unknown:0:0: fatal signal SIGSEGV");
  EXPECT_TRUE(testing_support::call_command("clear_pending_crash_report", {}, host).ok);
  EXPECT_EQ(testing_support::call_command("read_pending_crash_report", {}, host).value, nullptr);
}

}  // namespace
}  // namespace ostrabel
