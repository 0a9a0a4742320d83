// Ending all SQLite work when the application shuts down: running statements end at once,
// a command cut off in the middle of its transaction leaves the file as it was, and the SQL
// service's threads end before the service is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/dispatcher.h"
#include "backup_test_support.h"
#include "platform/sql_service.h"
#include "platform/sqlite_shutdown.h"

namespace ostrabel {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
namespace support = testing_support;

// SQL functions for the tests, on every connection opened while a test runs:
//   test_reached()  tells the test that a statement got there; answers 1;
//   test_hold()     the same, then waits until the test has stopped SQLite work.
struct Hooks {
  std::promise<void> reached;
  bool told = false;
  std::promise<void> stopped;
  std::shared_future<void> stopped_future = stopped.get_future().share();
};
Hooks* g_hooks = nullptr;

void reached(sqlite3_context* context, int, sqlite3_value**) {
  if (g_hooks && !g_hooks->told) {
    g_hooks->told = true;
    g_hooks->reached.set_value();
  }
  sqlite3_result_int(context, 1);
}

void hold(sqlite3_context* context, int argc, sqlite3_value** argv) {
  reached(context, argc, argv);
  if (g_hooks) g_hooks->stopped_future.wait();
}

int register_hooks(sqlite3* db, const char**, const sqlite3_api_routines*) {
  const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
  sqlite3_create_function(db, "test_reached", 0, flags, nullptr, reached, nullptr, nullptr);
  sqlite3_create_function(db, "test_hold", 0, flags, nullptr, hold, nullptr, nullptr);
  return SQLITE_OK;
}

// A statement that runs until it is interrupted, telling the test once it runs.
constexpr const char* kEndless =
    "WITH RECURSIVE n(i) AS (SELECT test_reached() UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

class SqliteShutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    watch_sqlite_connections();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(register_hooks));
    fresh_hooks();
    host.data_dir = folder.path();
  }
  void TearDown() override {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(register_hooks));
    g_hooks = nullptr;
    resume_sqlite_work();
  }
  void fresh_hooks() {
    hooks = std::make_unique<Hooks>();
    g_hooks = hooks.get();
  }
  // Waits until a statement reached a hook, then stops SQLite work and lets a held one go on.
  void stop_once_reached() {
    ASSERT_EQ(hooks->reached.get_future().wait_for(60s), std::future_status::ready);
    stop_sqlite_work();
    hooks->stopped.set_value();
  }

  std::unique_ptr<Hooks> hooks;
  support::TempFolder folder;
  HostContext host;
};

TEST_F(SqliteShutdown, ARunningStatementEndsInterruptedAndLaterOnesRunOnceWorkResumes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder.path() / "x.db").c_str(), &db), SQLITE_OK);
  std::thread statement([&] {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, kEndless, nullptr, nullptr, &err), SQLITE_INTERRUPT);
    EXPECT_STREQ(err, "interrupted");
    sqlite3_free(err);
  });
  stop_once_reached();
  statement.join();
  EXPECT_TRUE(sqlite_work_stopped());
  resume_sqlite_work();
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t (n); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

json record(int i) {
  return {{"id", "rec_new_" + std::to_string(i)},
          {"workspace_id", "ws_a"},
          {"module_id", "contacts"},
          {"data_json", "{}"},
          {"created_at", "2026-03-04T09:15:02.123Z"},
          {"updated_at", "2026-03-04T09:15:02.123Z"}};
}

json records(int count) {
  json out = json::array();
  for (int i = 0; i < count; ++i) out.push_back(record(i));
  return out;
}

// The database before each command: one business with one record, and a trigger that holds
// the command's transaction half-way, at its 50th new record.
void create_database(const HostContext& host) {
  support::create_local_database(
      host.database_path(),
      "INSERT INTO workspaces VALUES ('ws_a', 'Harbor', 'Home services', '2026-01-01T00:00:00.000Z');"
      "INSERT INTO module_records VALUES ('rec_old', 'ws_a', 'contacts', '{}', '2026-01-01T00:00:00.000Z', "
      "'2026-01-01T00:00:00.000Z');"
      "CREATE TRIGGER half_way AFTER INSERT ON module_records WHEN NEW.id = 'rec_new_50' "
      "BEGIN SELECT test_hold(); END;");
}

TEST_F(SqliteShutdown, ACommandCutOffHalfWayLeavesTheFileAsItWas) {
  const json bundle = {{"version", 1},
                       {"exported_at", "2026-03-04T09:15:02.123Z"},
                       {"workspaces", json::array({{{"id", "ws_a"},
                                                    {"name", "Harbor"},
                                                    {"industry", "Home services"},
                                                    {"created_at", "2026-01-01T00:00:00.000Z"}}})},
                       {"records", records(200)},
                       {"workflows", json::array()},
                       {"workflow_runs", json::array()},
                       {"settings", json::array()}};
  struct Case {
    const char* command;
    json args;
  };
  const Case cases[] = {
      {"restore_desktop_backup", {{"bundle", bundle}}},
      {"insert_desktop_records_batch", {{"workspaceId", "ws_a"}, {"records", records(200)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    fresh_hooks();
    std::filesystem::remove(host.database_path());
    create_database(host);
    const auto before = support::dump_tables(host.database_path());

    const HostCommand* command = find_host_command(c.command);
    ASSERT_NE(command, nullptr);
    std::future<CommandResult> result =
        std::async(std::launch::async, [&] { return run_command_body(*command, c.args, host); });
    stop_once_reached();
    CommandResult outcome = result.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("interrupted"), std::string::npos) << outcome.error;
    resume_sqlite_work();
    EXPECT_EQ(support::dump_tables(host.database_path()), before);
  }
}

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST_F(SqliteShutdown, TheSqlServicesThreadsEndBeforeItIsGoneAlsoWithAStatementRunning) {
  auto service = std::make_unique<SqlService>(folder.path());
  auto answer = [&](const std::string& command, const json& args) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> future = promise->get_future();
    service->handle(command, args, [promise](CommandResult r) { promise->set_value(std::move(r)); });
    return future;
  };
  for (const char* name : {"sqlite:a.db", "sqlite:b.db"}) ASSERT_TRUE(answer("sql.load", {{"url", name}}).get().ok);
  ASSERT_TRUE(answer("sql.close", {{"db", "sqlite:b.db"}}).get().ok);
  std::future<CommandResult> endless = answer("sql.select", {{"db", "sqlite:a.db"}, {"query", kEndless}});
  std::future<CommandResult> queued = answer("sql.select", {{"db", "sqlite:a.db"}, {"query", "SELECT 1"}});
  ASSERT_EQ(hooks->reached.get_future().wait_for(60s), std::future_status::ready);

  stop_sqlite_work();  // as at shutdown: then the service goes
  service.reset();
  CommandResult ended = endless.get();
  EXPECT_FALSE(ended.ok);
  EXPECT_EQ(ended.error, "Could not read the local database: interrupted");
  EXPECT_THROW(queued.get(), std::future_error);  // dropped unanswered
  for (const std::string& name : thread_names()) EXPECT_NE(name, "ostrabel-sql");
}

}  // namespace
}  // namespace ostrabel
