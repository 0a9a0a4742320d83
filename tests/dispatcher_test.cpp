/*
 * Exercises the host command registry and the Dispatcher that routes a window's invoke calls to
 * host commands. Registry tests check lookup by exact name, refusal of bad registrations, and
 * listing sorted by name. Dispatcher tests send CommandCalls through dispatch_invoke and capture
 * each reply through a promise, together with the id of the replying thread. That shows inline
 * commands answering on the calling thread before dispatch_invoke returns and spawned ones
 * answering from a WorkerPool thread. Further tests cover unknown names passed back untouched,
 * exact argument-error messages, a throwing body still answering once, and a read-only export not
 * waiting behind inserts blocked on the database lock.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backup_test_support.h"
#include "platform/worker_pool.h"

namespace ostrabel {
namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

// One reply as the test sees it: the thread id is what tells an inline answer from a spawned one.
struct DispatchAnswer {
  CommandResult result;
  std::thread::id thread;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: folder_, then pool_, then dispatcher_. The folder
  // therefore exists for make_host and the pool exists before the dispatcher gets it, and
  // destruction drops the dispatcher before its pool.
  DispatcherTest() : pool_(2, "test-cmd"), dispatcher_(make_host(), pool_) {}

  HostContext make_host() {
    HostContext host;
    host.data_dir = folder_.path();
    return host;
  }

  // Dispatches a call from the main window; the future holds its one answer.
  std::pair<bool, std::future<DispatchAnswer>> call(const std::string& name,
                                                    nlohmann::json args = nlohmann::json::object()) {
    // Shared so that the reply callback, which may run on a worker after call() returns, keeps the
    // promise alive; a second reply would make set_value throw.
    auto promise = std::make_shared<std::promise<DispatchAnswer>>();
    auto future = promise->get_future();
    CommandCall c{name,
                  std::move(args),
                  "main",
                  [promise](CommandResult r) {
                    promise->set_value({std::move(r), std::this_thread::get_id()});
                  },
                  {}};
    // A false result means the dispatcher did not take the name, and the future then never becomes
    // ready.
    bool handled = dispatcher_.dispatch_invoke(c);
    return {handled, std::move(future)};
  }

  DispatchAnswer answer(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto [handled, future] = call(name, std::move(args));
    EXPECT_TRUE(handled) << name;
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << name;
    return future.get();
  }

  TempFolder folder_;
  WorkerPool pool_;
  Dispatcher dispatcher_;
};

// Names that differ from a host command only by case, blanks or hyphens.
std::vector<std::string> near_names(std::string_view name) {
  // The name must not be empty. For check_for_desktop_update this gives Check_for_desktop_update,
  // the name with a trailing space, with a leading space, with a trailing tab, and
  // check-for-desktop-update.
  std::string upper(name), hyphens(name);
  upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
  std::replace(hyphens.begin(), hyphens.end(), '_', '-');
  return {upper, std::string(name) + " ", " " + std::string(name), std::string(name) + "\t", hyphens};
}

TEST(HostCommandRegistry, FindsEachRegisteredCommandByItsExactNameOnly) {
  ASSERT_FALSE(host_commands().empty());
  for (const HostCommand& c : host_commands()) {
    // Lookup returns the address of the registered entry itself, so addresses are compared.
    EXPECT_EQ(find_host_command(c.name), &c);
    for (const std::string& other : near_names(c.name)) EXPECT_EQ(find_host_command(other), nullptr) << other;
  }
  // Dotted names and the empty string find nothing either.
  for (const char* name : {"sql.load", "opener.open_url", ""}) EXPECT_EQ(find_host_command(name), nullptr) << name;
}

CommandResult answer_null(const nlohmann::json&, const HostContext&) { return CommandResult::success(nullptr); }

TEST(HostCommandRegistry, RefusesACommandItCouldNotServeAndKeepsNothingOfThatCall) {
  struct Case {
    HostCommand command;
    std::string reason;
  };
  const Case cases[] = {
      {{"first", RunMode::spawned, answer_null}, "the host command first is registered twice"},
      {{"no_body", RunMode::inline_call, nullptr}, "the host command no_body has no body"},
      {{"Mixed_case", RunMode::inline_call, answer_null}, "the host command name \"Mixed_case\" is not snake_case"},
      {{"sql.load", RunMode::inline_call, answer_null}, "the host command name \"sql.load\" is not snake_case"},
      {{"trailing_", RunMode::inline_call, answer_null}, "the host command name \"trailing_\" is not snake_case"},
      {{"", RunMode::inline_call, answer_null}, "the host command name \"\" is not snake_case"},
  };
  for (const Case& c : cases) {
    CommandRegistry registry;
    // Each case starts from a registry that holds only first.
    registry.add({{"first", RunMode::inline_call, answer_null}});
    try {
      // The bad entry comes second in its batch. The throw must therefore undo second as well, so
      // a batch is added whole or not at all.
      registry.add({{"second", RunMode::inline_call, answer_null}, c.command});
      ADD_FAILURE() << c.reason;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.reason);
    }
    ASSERT_EQ(registry.commands().size(), 1u) << c.reason;
    EXPECT_EQ(registry.find("second"), nullptr);
  }
}

TEST(HostCommandRegistry, ListsCommandsByNameWhateverOrderTheyCameIn) {
  CommandRegistry registry;
  // The commands arrive in two batches and out of order, yet commands() lists alpha, mid_2, zeta.
  registry.add({{"zeta", RunMode::spawned, answer_null}, {"alpha", RunMode::inline_call, answer_null}});
  registry.add({{"mid_2", RunMode::spawned, answer_null}});
  std::vector<std::string_view> names;
  for (const HostCommand& c : registry.commands()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"alpha", "mid_2", "zeta"}));
  ASSERT_NE(registry.find("mid_2"), nullptr);
  EXPECT_EQ(registry.find("mid_2")->mode, RunMode::spawned);
}

TEST_F(DispatcherTest, OtherNamesAreLeftToTheCallerUnanswered) {
  bool answered = false;
  CommandCall c{"sql.load", {{"url", "sqlite:x.db"}}, "main", [&](const CommandResult&) { answered = true; }, {}};
  // Returning false means the call was not taken, and the reply is never run.
  EXPECT_FALSE(dispatcher_.dispatch_invoke(c));
  EXPECT_FALSE(answered);
  ASSERT_TRUE(c.reply);  // the call is left whole for the next handler
  EXPECT_EQ(c.args["url"], "sqlite:x.db");
}

TEST_F(DispatcherTest, InlineCommandsAnswerOnTheCallingThreadBeforeReturning) {
  auto [handled, future] = call("clear_pending_crash_report");
  EXPECT_TRUE(handled);
  // A zero wait suffices because an inline command must already have answered when dispatch_invoke
  // returned.
  ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
  DispatchAnswer a = future.get();
  EXPECT_EQ(a.thread, std::this_thread::get_id());
  EXPECT_TRUE(a.result.ok);
}

TEST_F(DispatcherTest, SpawnedCommandsAnswerFromAWorker) {
  // Reading the crash report waits on whatever stands at its name: never on the calling thread.
  for (const char* name : {"check_for_desktop_update", "read_pending_crash_report"}) {
    DispatchAnswer a = answer(name);
    EXPECT_NE(a.thread, std::this_thread::get_id()) << name;
  }
}

// Whatever its arguments, each registered command answers once, where its run mode says.
TEST_F(DispatcherTest, EveryRegisteredCommandAnswersWhereItsRunModeSays) {
  for (const HostCommand& c : host_commands()) {
    const std::string name(c.name);
    auto [handled, future] = call(name);
    ASSERT_TRUE(handled) << name;
    // Inline answers must be ready at once; spawned ones get up to 60 s because some do real work
    // even with empty arguments.
    if (c.mode == RunMode::inline_call) {
      ASSERT_EQ(future.wait_for(0s), std::future_status::ready) << name;
      EXPECT_EQ(future.get().thread, std::this_thread::get_id()) << name;
    } else {
      ASSERT_EQ(future.wait_for(60s), std::future_status::ready) << name;
      EXPECT_NE(future.get().thread, std::this_thread::get_id()) << name;
    }
  }
}

TEST_F(DispatcherTest, SpawnedCommandsIssuedBackToBackAllAnswer) {
  std::vector<std::future<DispatchAnswer>> futures;
  for (int i = 0; i < 8; ++i) {
    // Four calls of each spawned command, twice as many as the pool's two workers, so some must
    // wait their turn and still answer.
    auto [handled, future] = call(i % 2 ? "export_desktop_backup" : "check_for_desktop_update");
    ASSERT_TRUE(handled);
    futures.push_back(std::move(future));
  }
  for (auto& f : futures) EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
}

TEST(DispatcherPool, AQuickCommandNeverQueuesBehindCommandsWaitingForTheDatabase) {
  // Four batch inserts wait for the write lock another connection holds (up to the busy timeout
  // of 10 s); an export, which only reads, still answers at once, while they all wait.
  TempFolder folder;
  HostContext host;
  host.data_dir = folder.path();
  testing_support::create_local_database(
      host.database_path(),
      "INSERT INTO workspaces VALUES ('ws_a', 'Harbor', 'Home services', '2026-01-01T00:00:00.000Z');");
  // With only two workers and four inserts stuck on the lock, the export can answer promptly only
  // if it is not queued behind them.
  WorkerPool pool(2, 32, "test-cmd");
  Dispatcher dispatcher(host, pool);
  std::mutex mutex;
  std::vector<std::string> answered;
  auto dispatch = [&](const std::string& name, nlohmann::json args) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> future = promise->get_future();
    CommandCall call{name,
                     std::move(args),
                     "main",
                     [&, name, promise](CommandResult r) {
                       {
                         std::lock_guard lock(mutex);
                         answered.push_back(name);
                       }
                       promise->set_value(std::move(r));
                     },
                     {}};
    EXPECT_TRUE(dispatcher.dispatch_invoke(call));
    return future;
  };

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(host.database_path().c_str(), &holder), SQLITE_OK);
  // This separate connection takes the write lock and keeps it until the COMMIT below, so every
  // insert waits on its busy timeout.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::future<CommandResult>> inserts;
  for (int i = 0; i < 4; ++i) {
    nlohmann::json record = {{"id", "rec_" + std::to_string(i)},
                             {"workspace_id", "ws_a"},
                             {"module_id", "contacts"},
                             {"data_json", "{}"},
                             {"created_at", "2026-03-04T09:15:02.123Z"},
                             {"updated_at", "2026-03-04T09:15:02.123Z"}};
    inserts.push_back(dispatch("insert_desktop_records_batch",
                               {{"workspaceId", "ws_a"}, {"records", nlohmann::json::array({record})}}));
  }
  std::future<CommandResult> export_answer = dispatch("export_desktop_backup", nlohmann::json::object());
  // The export answers while the lock is still held.
  ASSERT_EQ(export_answer.wait_for(60s), std::future_status::ready);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(answered, std::vector<std::string>{"export_desktop_backup"});  // no insert has given up
  }
  EXPECT_TRUE(export_answer.get().ok);
  // Releasing the lock lets the waiting inserts go on; each must succeed, which shows they waited
  // rather than failed.
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  for (auto& insert : inserts) {
    ASSERT_EQ(insert.wait_for(60s), std::future_status::ready);
    CommandResult r = insert.get();
    EXPECT_TRUE(r.ok) << r.error;
  }
}

TEST_F(DispatcherTest, ArgumentErrorsOfInlineCommandsUseTheReadersWords) {
  const std::string prefix = "invalid args `retention` for command `write_protected_backup`: ";
  // Negative, fractional, text and null values each count as a bad retention and share one prefix.
  for (nlohmann::json retention :
       {nlohmann::json(-1), nlohmann::json(1.5), nlohmann::json("3"), nlohmann::json(nullptr)}) {
    DispatchAnswer a = answer("write_protected_backup",
                              {{"directory", folder_.path().string()}, {"contents", "x"}, {"retention", retention}});
    ASSERT_FALSE(a.result.ok);
    EXPECT_TRUE(a.result.error.starts_with(prefix)) << retention.dump() << ": " << a.result.error;
  }
  DispatchAnswer negative =
      answer("write_protected_backup", {{"directory", "/tmp"}, {"contents", "x"}, {"retention", -1}});
  // The full message for -1 names the value and the expected unsigned 64-bit type.
  EXPECT_EQ(negative.result.error, prefix + "invalid value: integer `-1`, expected u64");
  // Without a directory the missing key is reported and contents is never looked at.
  DispatchAnswer missing = answer("write_protected_backup", {{"contents", 5}, {"retention", 1}});
  // Decoding stops at the first missing required key, so the wrongly typed contents never produces
  // an error.
  EXPECT_EQ(missing.result.error, "command write_protected_backup missing required key directory");
}

TEST_F(DispatcherTest, SpawnedCommandsDecodeBeforeAnyDatabaseWork) {
  nlohmann::json record = {{"id", "rec_1"},     {"workspace_id", "ws_1"}, {"module_id", "inventory"},
                           {"data_json", "{}"}, {"created_at", ""},       {"updated_at", ""}};
  // Every record field is present, but nextData is absent, so the decode error comes back before
  // any database is used; the fixture's folder holds no database.
  DispatchAnswer a = answer("commit_inventory_adjustment", {{"before", record}, {"movement", record}});
  EXPECT_EQ(a.result.error, "command commit_inventory_adjustment missing required key nextData");
}

TEST_F(DispatcherTest, ABodyThatThrowsStillAnswersOnce) {
  // A body failing in an unexpected way answers with a message instead of leaving the page waiting.
  struct Case {
    HostCommand command;
    std::string expected;
  };
  const Case cases[] = {
      {{"boom", RunMode::inline_call,
        [](const nlohmann::json&, const HostContext&) -> CommandResult { throw std::runtime_error("disk on fire"); }},
       "boom failed: disk on fire"},
      // Something that is no standard exception must not end the worker thread either.
      {{"odd", RunMode::spawned, [](const nlohmann::json&, const HostContext&) -> CommandResult { throw 42; }},
       "odd failed."},
  };
  for (const Case& c : cases) {
    // Called directly, with no dispatcher or pool. A standard exception yields the name, "failed:
    // " and its what() text, and anything else yields the name followed by " failed.".
    CommandResult r = run_command_body(c.command, nlohmann::json::object(), HostContext{});
    EXPECT_FALSE(r.ok) << c.command.name;
    EXPECT_EQ(r.error, c.expected);
  }
}

}  // namespace
}  // namespace ostrabel
