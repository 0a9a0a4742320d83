#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "backup_test_support.h"
#include "platform/worker_pool.h"

namespace ostrabel {
namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

struct Answer {
  CommandResult result;
  std::thread::id thread;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : pool_(2, "test-cmd"), dispatcher_(make_host(), pool_) {}

  HostContext make_host() {
    HostContext host;
    host.data_dir = folder_.path();
    return host;
  }

  // Dispatches a call from the main window; the future holds its one answer.
  std::pair<bool, std::future<Answer>> call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    CommandCall c{name,
                  std::move(args),
                  "main",
                  [promise](CommandResult r) {
                    promise->set_value({std::move(r), std::this_thread::get_id()});
                  },
                  {}};
    bool handled = dispatcher_.dispatch_invoke(std::move(c));
    return {handled, std::move(future)};
  }

  Answer answer(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto [handled, future] = call(name, std::move(args));
    EXPECT_TRUE(handled) << name;
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << name;
    return future.get();
  }

  TempFolder folder_;
  WorkerPool pool_;
  Dispatcher dispatcher_;
};

TEST(HostCommandTable, FourteenExactNamesSevenInline) {
  const std::set<std::string> inline_names{"read_protected_backup",       "write_protected_backup",
                                           "list_protected_backups",      "suggest_backup_directory",
                                           "read_pending_crash_report",   "clear_pending_crash_report",
                                           "read_latest_protected_backup"};
  ASSERT_EQ(host_commands().size(), 14u);
  for (const HostCommand& c : host_commands()) {
    EXPECT_EQ(find_host_command(c.name), &c);
    EXPECT_EQ(c.mode == RunMode::inline_call, inline_names.contains(std::string(c.name))) << c.name;
  }
  for (const char* name : {"Commit_inventory_adjustment", "commit_inventory_adjustment ", " read_protected_backup",
                           "READ_PROTECTED_BACKUP", "sql.load", ""})
    EXPECT_EQ(find_host_command(name), nullptr) << name;
}

TEST_F(DispatcherTest, OtherNamesAreLeftToTheCallerUnanswered) {
  bool answered = false;
  CommandCall c{"sql.load", {{"url", "sqlite:x.db"}}, "main", [&](CommandResult) { answered = true; }, {}};
  EXPECT_FALSE(dispatcher_.dispatch_invoke(std::move(c)));
  EXPECT_FALSE(answered);
  ASSERT_TRUE(c.reply);  // the call is left whole for the next handler
  EXPECT_EQ(c.args["url"], "sqlite:x.db");
}

TEST_F(DispatcherTest, InlineCommandsAnswerOnTheCallingThreadBeforeReturning) {
  auto [handled, future] = call("read_pending_crash_report");
  EXPECT_TRUE(handled);
  ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
  Answer a = future.get();
  EXPECT_EQ(a.thread, std::this_thread::get_id());
  EXPECT_TRUE(a.result.ok);
}

TEST_F(DispatcherTest, SpawnedCommandsAnswerFromAWorker) {
  Answer a = answer("check_for_desktop_update");
  EXPECT_NE(a.thread, std::this_thread::get_id());
}

TEST_F(DispatcherTest, SpawnedCommandsIssuedBackToBackAllAnswer) {
  std::vector<std::future<Answer>> futures;
  for (int i = 0; i < 8; ++i) {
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
    EXPECT_TRUE(dispatcher.dispatch_invoke(std::move(call)));
    return future;
  };

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(host.database_path().c_str(), &holder), SQLITE_OK);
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
  ASSERT_EQ(export_answer.wait_for(60s), std::future_status::ready);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(answered, std::vector<std::string>{"export_desktop_backup"});  // no insert has given up
  }
  EXPECT_TRUE(export_answer.get().ok);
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
  for (nlohmann::json retention :
       {nlohmann::json(-1), nlohmann::json(1.5), nlohmann::json("3"), nlohmann::json(nullptr)}) {
    Answer a = answer("write_protected_backup",
                      {{"directory", folder_.path().string()}, {"contents", "x"}, {"retention", retention}});
    ASSERT_FALSE(a.result.ok);
    EXPECT_TRUE(a.result.error.starts_with(prefix)) << retention.dump() << ": " << a.result.error;
  }
  Answer negative = answer("write_protected_backup", {{"directory", "/tmp"}, {"contents", "x"}, {"retention", -1}});
  EXPECT_EQ(negative.result.error, prefix + "invalid value: integer `-1`, expected u64");
  // Without a directory the missing key is reported and contents is never looked at.
  Answer missing = answer("write_protected_backup", {{"contents", 5}, {"retention", 1}});
  EXPECT_EQ(missing.result.error, "command write_protected_backup missing required key directory");
}

TEST_F(DispatcherTest, SpawnedCommandsDecodeBeforeAnyDatabaseWork) {
  nlohmann::json record = {{"id", "rec_1"},     {"workspace_id", "ws_1"}, {"module_id", "inventory"},
                           {"data_json", "{}"}, {"created_at", ""},       {"updated_at", ""}};
  Answer a = answer("commit_inventory_adjustment", {{"before", record}, {"movement", record}});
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
    CommandResult r = run_command_body(c.command, nlohmann::json::object(), HostContext{});
    EXPECT_FALSE(r.ok) << c.command.name;
    EXPECT_EQ(r.error, c.expected);
  }
}

}  // namespace
}  // namespace ostrabel
