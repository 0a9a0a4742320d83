#include "app/command_router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "app_test_support.h"
#include "backup_test_support.h"
#include "platform/worker_pool.h"

namespace ostrabel {
namespace {

using testing_support::kOwnOrigin;

using namespace std::chrono_literals;
using testing_support::TempFolder;
using json = nlohmann::json;

// Every call of a page through the router, with the real dispatcher and SQL service on a
// temporary data folder and an opener that only records what it was asked to open.
class CommandRouterTest : public ::testing::Test {
 protected:
  CommandRouterTest()
      : pool_(2, "test-router"),
        dispatcher_(make_host(), pool_),
        sql_(folder_.path()),
        router_(testing_support::app_context(), dispatcher_, sql_, [this](const std::string& url) {
          std::lock_guard lock(mutex_);
          opened_.push_back(url);
          return std::string();
        }) {}

  HostContext make_host() {
    HostContext host;
    host.data_dir = folder_.path();
    return host;
  }

  // The one answer of a call; fails the test when it is answered twice or never.
  CommandResult call(const std::string& label, const std::string& origin, const std::string& name,
                     json args = json::object()) {
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    CommandCall c{name,
                  std::move(args),
                  label,
                  [answers, promise](CommandResult r) {
                    if (++*answers == 1) promise->set_value(std::move(r));
                  },
                  {}};
    router_.handle(std::move(c), origin);
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << name;
    CommandResult result = future.get();
    std::this_thread::sleep_for(20ms);  // a second answer, if any, would come straight after the first
    EXPECT_EQ(answers->load(), 1) << name;
    return result;
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  TempFolder folder_;
  WorkerPool pool_;
  Dispatcher dispatcher_;
  SqlService sql_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
  CommandRouter router_;
};

TEST_F(CommandRouterTest, EveryCallGetsOneAnswerInTheWordsOfItsOutcome) {
  const json backup_args = {{"directory", "backups"}, {"contents", "x"}, {"retention", 1}};
  struct Case {
    std::string label, origin, name;
    json args;
    std::string error;  // empty: answered with success
  };
  const Case cases[] = {
      {"main", kOwnOrigin, "read_pending_crash_report", json::object(), ""},
      {"main", kOwnOrigin, "Commit_inventory_adjustment", json::object(),
       "Command Commit_inventory_adjustment not allowed by ACL"},
      {"main", kOwnOrigin, "read_pending_crash_report ", json::object(),
       "Command read_pending_crash_report  not allowed by ACL"},
      {"main", kOwnOrigin, "updater.check", json::object(), "Command updater.check not allowed by ACL"},
      {"main", kOwnOrigin, "opener.open_path", {{"path", "/etc"}}, "Command opener.open_path not allowed by ACL"},
      {"company", kOwnOrigin, "commit_inventory_adjustment", json::object(),
       "Command commit_inventory_adjustment not allowed by ACL"},
      {"company",
       "https://checkout.stripe.com",
       "opener.open_url",
       {{"url", "https://checkout.stripe.com/c/1"}},
       "Command opener.open_url not allowed by ACL"},
      {"main", "https://dev.ostrabel.app", "write_protected_backup", backup_args,
       "Command write_protected_backup not allowed by ACL"},
      // Granted, but nothing in this build serves it.
      {"main", kOwnOrigin, "app.version", json::object(), "Command app.version not found"},
      {"main", kOwnOrigin, "window.title", json::object(), "Command window.title not found"},
      // The services behind the permission check.
      {"main",
       kOwnOrigin,
       "sql.load",
       {{"url", "sqlite:../x.db"}},
       "The database address sqlite:../x.db is not allowed: only a file name in the application's data folder can "
       "be loaded."},
      {"main",
       kOwnOrigin,
       "sql.select",
       {{"db", "sqlite:lindenvale.db"}, {"query", "SELECT 1"}},
       "database sqlite:lindenvale.db is not loaded"},
      {"main", kOwnOrigin, "opener.open_url", json::object(), "command opener.open_url missing required key url"},
      {"main",
       kOwnOrigin,
       "opener.open_url",
       {{"url", 5}},
       "invalid args `url` for command `opener.open_url`: invalid type: integer `5`, expected a string"},
      {"main",
       kOwnOrigin,
       "opener.open_url",
       {{"url", "https://example.com/"}},
       "Not allowed to open url https://example.com/"},
      {"main",
       kOwnOrigin,
       "opener.open_url",
       {{"url", "https://checkout.stripe.com.example.com/x"}},
       "Not allowed to open url https://checkout.stripe.com.example.com/x"},
      {"main", kOwnOrigin, "opener.open_url", {{"url", "https://checkout.stripe.com/c/pay#x"}}, ""},
      // Arguments that are no object read as missing keys.
      {"main", kOwnOrigin, "list_protected_backups", json::array({"backups"}),
       "command list_protected_backups missing required key directory"},
      {"main", kOwnOrigin, "sql.load", "sqlite:lindenvale.db", "command sql.load missing required key url"},
  };
  for (const Case& c : cases) {
    CommandResult r = call(c.label, c.origin, c.name, c.args);
    EXPECT_EQ(r.ok, c.error.empty()) << c.label << " " << c.origin << " " << c.name;
    EXPECT_EQ(r.error, c.error);
  }
  // Only the address in scope reached the system's opener, and no refused call wrote anything.
  EXPECT_EQ(opened(), std::vector<std::string>{"https://checkout.stripe.com/c/pay#x"});
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "backups"));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "x.db"));
}

TEST_F(CommandRouterTest, SpawnedHostCommandsAnswerThroughTheRouterToo) {
  CommandResult r = call("main", kOwnOrigin, "insert_desktop_records_batch", {{"records", json::array()}});
  EXPECT_EQ(r.error, "command insert_desktop_records_batch missing required key workspaceId");
}

TEST(HostEvents, ReachOnlyTheMainWindowOnItsOwnPages) {
  struct Case {
    const char* label;
    const char* origin;
    bool receives;
  };
  const Case cases[] = {
      {"main", kOwnOrigin, true},
      {"main", "https://dev.ostrabel.app", false},  // an outside page shown in the main window
      {"main", "", false},                          // nothing committed yet
      {"company", "https://dev.ostrabel.app", false},
      {"company-recovery", "https://dev.ostrabel.app", false},
      {"company", kOwnOrigin, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(receives_host_events(testing_support::app_context(), c.label, c.origin), c.receives)
        << c.label << " " << c.origin;
}

TEST(BridgeMessage, ReadsNameArgumentsAndRepeatedKeys) {
  struct Case {
    std::string text;
    bool readable;
    std::string name;
    json args;
  };
  const Case cases[] = {
      {R"({"cmd":"sql.load","args":{"url":"sqlite:lindenvale.db"}})",
       true,
       "sql.load",
       {{"url", "sqlite:lindenvale.db"}}},
      {R"({"cmd":"export_desktop_backup"})", true, "export_desktop_backup", json::object()},
      {R"({"cmd":"export_desktop_backup","args":null})", true, "export_desktop_backup", json::object()},
      {R"({"cmd":"x","args":[1,2]})", true, "x", json::array({1, 2})},
      {R"({"cmd":"","args":{}})", true, "", json::object()},
      // Not a call at all.
      {"", false, "", nullptr},
      {"[object Object]", false, "", nullptr},
      {R"("export_desktop_backup")", false, "", nullptr},
      {R"(["export_desktop_backup"])", false, "", nullptr},
      {R"({"args":{}})", false, "", nullptr},
      {R"({"cmd":null})", false, "", nullptr},
      {R"({"cmd":7,"args":{}})", false, "", nullptr},
      {R"({"cmd":"x","args":{})", false, "", nullptr},
  };
  for (const Case& c : cases) {
    CommandCall call;
    EXPECT_EQ(read_command_call(c.text, call), c.readable) << c.text;
    if (!c.readable) continue;
    EXPECT_EQ(call.name, c.name) << c.text;
    EXPECT_EQ(call.args, c.args) << c.text;
  }
  CommandCall call;
  ASSERT_TRUE(read_command_call(R"({"cmd":"x","args":{"a":1,"a":2,"b":{"c":1,"c":2}},"cmd":"x"})", call));
  EXPECT_EQ(call.duplicate_keys, (DuplicateKeys{"a", "b/c"}));
}

TEST(BridgeMessage, ValuesNestedTooDeeplyAreRefusedNotFollowed) {
  auto nested = [](std::size_t lists) {
    return R"({"cmd":"x","args":)" + std::string(lists, '[') + std::string(lists, ']') + "}";
  };
  CommandCall call;
  ASSERT_TRUE(read_command_call(nested(kMaxArgsDepth - 1), call));  // the call's own object is one level
  EXPECT_FALSE(read_command_call(nested(kMaxArgsDepth), call));
  EXPECT_FALSE(read_command_call(nested(1'000'000), call));
}

}  // namespace
}  // namespace ostrabel
