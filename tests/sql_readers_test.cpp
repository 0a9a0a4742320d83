// The SQL service's read-only connections beside its writer: which connection answers a read,
// what it sees, and that none is left on a file the program has let go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "backup/damaged_database.h"
#include "backup_test_support.h"
#include "core/local_database.h"
#include "platform/sql_service.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;
using json = nlohmann::json;
using Answer = std::future<CommandResult>;

// `test_hold()`, an SQL function on every connection opened while a test runs: it tells the test
// that a statement got there, then waits until the test lets every held statement go; answers 1.
struct Holds {
  std::mutex mutex;
  std::condition_variable changed;
  int reached = 0;
  bool let_go = false;
};
Holds* g_holds = nullptr;

void hold(sqlite3_context* context, int, sqlite3_value**) {
  if (Holds* holds = g_holds) {
    std::unique_lock lock(holds->mutex);
    ++holds->reached;
    holds->changed.notify_all();
    holds->changed.wait(lock, [holds] { return holds->let_go; });
  }
  sqlite3_result_int(context, 1);
}

int register_hold(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_create_function(db, "test_hold", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, hold, nullptr, nullptr);
  return SQLITE_OK;
}

constexpr std::size_t kReaders = 3;

class SqlReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_holds = &holds_;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(register_hold));
  }
  void TearDown() override {
    let_go();
    service_.reset();  // its threads end before the hook goes
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(register_hold));
    g_holds = nullptr;
  }

  Answer send(const std::string& command, const json& args) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    Answer answer = promise->get_future();
    EXPECT_TRUE(service_->handle(command, args, [promise](CommandResult r) { promise->set_value(std::move(r)); }));
    return answer;
  }
  Answer send_select(const std::string& query) {
    return send("sql.select", {{"db", kDb}, {"query", query}, {"values", json::array()}});
  }
  Answer send_execute(const std::string& query, json values = json::array()) {
    return send("sql.execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
  }
  static nlohmann::ordered_json ok(Answer answer) {
    CommandResult r = answer.get();
    EXPECT_TRUE(r.ok) << r.error;
    return r.reply_value();
  }
  nlohmann::ordered_json select(const std::string& query) { return ok(send_select(query)); }
  nlohmann::ordered_json execute(const std::string& query, json values = json::array()) {
    return ok(send_execute(query, std::move(values)));
  }
  void load() { ASSERT_EQ(ok(send("sql.load", {{"url", kDb}})), kDb); }

  // Waits until `count` statements in all are held in test_hold().
  void wait_until_held(int count) {
    std::unique_lock lock(holds_.mutex);
    holds_.changed.wait(lock, [&] { return holds_.reached >= count; });
  }
  void let_go() {
    std::lock_guard lock(holds_.mutex);
    holds_.let_go = true;
    holds_.changed.notify_all();
  }
  // The next statements reaching test_hold() are held again.
  void hold_again() {
    std::lock_guard lock(holds_.mutex);
    holds_.reached = 0;
    holds_.let_go = false;
  }
  // One held read on every reader: each of them has its connection open when this returns.
  std::vector<Answer> hold_every_reader() {
    std::vector<Answer> held;
    for (std::size_t i = 0; i < kReaders; ++i) held.push_back(send_select("SELECT test_hold() AS held"));
    wait_until_held(static_cast<int>(kReaders));
    return held;
  }

  // How many files the process holds open that are the file now at `path` (same device and inode).
  static int open_handles_of(const std::filesystem::path& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      struct stat held {};
      if (stat(entry.path().c_str(), &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino) ++count;
    }
    return count;
  }

  static constexpr const char* kDb = "sqlite:lindenvale.db";
  TempFolder folder_;
  std::filesystem::path file_ = folder_.path() / "data" / "lindenvale.db";
  Holds holds_;
  std::unique_ptr<SqlService> service_ = std::make_unique<SqlService>(folder_.path() / "data", kReaders);
};

// Each read is sent once the write before it was answered, as the page awaits its saves: the
// read sees the write, whichever reader takes it.
TEST_F(SqlReadersTest, AReadSentAfterAWriteWasAnsweredSeesIt) {
  load();
  execute("CREATE TABLE workspaces (id TEXT PRIMARY KEY)");
  execute(
      "CREATE TABLE records (id INTEGER PRIMARY KEY, workspace_id TEXT REFERENCES workspaces(id) ON DELETE CASCADE)");
  execute("INSERT INTO workspaces VALUES ('ws_a')");
  for (int i = 1; i <= 60; ++i) {
    execute("INSERT INTO records (workspace_id) VALUES ('ws_a')");
    ASSERT_EQ(select("SELECT count(*) AS n FROM records").dump(), R"([{"n":)" + std::to_string(i) + "}]");
  }
  // A business deleted: its records are gone for the next read, by the cascade.
  execute("DELETE FROM workspaces WHERE id = ?", {"ws_a"});
  EXPECT_EQ(select("SELECT count(*) AS n FROM records").dump(), R"([{"n":0}])");
  // The same with a transaction call, and with a write of a host command's own connection.
  ok(send("sql.transaction", {{"db", kDb},
                              {"statements",
                               {{{"query", "INSERT INTO workspaces VALUES ('ws_b')"}},
                                {{"query", "INSERT INTO records (workspace_id) VALUES ('ws_b')"}}}}}));
  EXPECT_EQ(select("SELECT count(*) AS n FROM records").dump(), R"([{"n":1}])");
  testing_support::run_sql(file_, "INSERT INTO records (workspace_id) VALUES ('ws_b');");
  EXPECT_EQ(select("SELECT count(*) AS n FROM records").dump(), R"([{"n":2}])");
}

// A read sent while a write is queued or running, without waiting for its answer, is answered
// after it and sees it, as when one connection answered everything in the order sent.
TEST_F(SqlReadersTest, AReadSentBehindAPendingWriteIsAnsweredAfterIt) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  execute("INSERT INTO t VALUES (1)");
  Answer write = send_execute("INSERT INTO t SELECT test_hold() + 1");
  wait_until_held(1);
  Answer behind = send_select("SELECT n FROM t ORDER BY n");
  let_go();
  EXPECT_EQ(ok(std::move(write))["rowsAffected"], 1);
  EXPECT_EQ(ok(std::move(behind)).dump(), R"([{"n":1},{"n":2}])");
  EXPECT_EQ(select("SELECT count(*) AS n FROM t").dump(), R"([{"n":2}])");
}

// Reads run beside one another: every reader holding a read still leaves the writer free, and
// the next read waits only for a reader.
TEST_F(SqlReadersTest, ReadsRunBesideOneAnotherAndBesideWrites) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  std::vector<Answer> held = hold_every_reader();
  EXPECT_EQ(execute("INSERT INTO t VALUES (7)")["rowsAffected"], 1);
  Answer next = send_select("SELECT n FROM t");
  let_go();
  for (Answer& answer : held) EXPECT_EQ(ok(std::move(answer)).dump(), R"([{"held":1}])");
  EXPECT_EQ(ok(std::move(next)).dump(), R"([{"n":7}])");
}

// While the page holds a transaction of its own open, its reads are answered by the writer, in
// order: they see what the transaction wrote so far, which no other connection sees.
TEST_F(SqlReadersTest, ReadsInsideThePagesTransactionStayOnTheWriter) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  struct Case {
    const char* opens;
    const char* ends;
    int inside;  // what a read sees inside (a reader would see one less)
    int after;   // and once it ended
  };
  const Case cases[] = {
      {"BEGIN", "ROLLBACK", 1, 0},
      {"  /* a note */ begin immediate", "COMMIT", 1, 1},
      {"-- a note\nSAVEPOINT mark", "RELEASE mark", 2, 2},
  };
  auto count = [](int n) { return R"([{"n":)" + std::to_string(n) + "}]"; };
  for (const Case& c : cases) {
    // Sent without waiting: the read sent after the insert is answered after it.
    Answer opened = send_execute(c.opens);
    Answer inserted = send_execute("INSERT INTO t VALUES (1)");
    Answer inside = send_select("SELECT count(*) AS n FROM t WHERE n = 1");
    ok(std::move(opened));
    ok(std::move(inserted));
    EXPECT_EQ(ok(std::move(inside)).dump(), count(c.inside)) << c.opens;
    EXPECT_EQ(select("SELECT count(*) AS n FROM t WHERE n = 1").dump(), count(c.inside)) << c.opens;
    execute(c.ends);
    EXPECT_EQ(select("SELECT count(*) AS n FROM t WHERE n = 1").dump(), count(c.after)) << c.opens;
  }
}

// A read that turns out to write (a WITH before an INSERT) is run by the writer, and does write.
TEST_F(SqlReadersTest, AReadThatWritesIsRunByTheWriter) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  EXPECT_EQ(select("WITH v(n) AS (VALUES (4), (5)) INSERT INTO t SELECT n FROM v").dump(), "[]");
  EXPECT_EQ(select("VALUES (1)").dump(), R"([{"column1":1}])");
  EXPECT_EQ(select("SELECT n FROM t ORDER BY n").dump(), R"([{"n":4},{"n":5}])");
  // The readers refuse what the writer refuses, with the same sentence.
  EXPECT_EQ(send_select("SELECT load_extension('x')").get().error,
            "The SQL statement was not run: loading extensions is not authorized.");
  EXPECT_EQ(send_select("SELECT * FROM missing").get().error,
            "Could not read the local database: no such table: missing");
}

// A restore onto a damaged file gives a new file the database's name: every reader reads the new
// file from its next read, whether the restore released the connections first or the readers
// find the file replaced; after the release none of them holds the file that was set aside.
TEST_F(SqlReadersTest, EveryReaderFollowsTheFileThatTookTheDatabasesName) {
  for (bool released : {true, false}) {
    load();
    execute("CREATE TABLE IF NOT EXISTS t (n INTEGER)");
    execute("INSERT INTO t VALUES (1)");
    std::vector<Answer> held = hold_every_reader();  // every reader has the file open
    let_go();
    for (Answer& answer : held) ok(std::move(answer));
    ASSERT_EQ(open_handles_of(file_), 1 + static_cast<int>(kReaders));
    if (released) {
      service_->release(file_);
      EXPECT_EQ(open_handles_of(file_), 0);
    }
    const auto replacement = folder_.path() / "data" / "replacement.db";
    testing_support::run_sql(replacement, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (2);");
    auto copy = set_damaged_database_aside(file_, replacement, 1'741'079'702'123);
    ASSERT_TRUE(copy.ok()) << copy.error();
    // Reads held on every reader at once: each one answers from the new file.
    hold_again();
    std::vector<Answer> reads;
    for (std::size_t i = 0; i < kReaders; ++i) reads.push_back(send_select("SELECT n + 0 * test_hold() AS n FROM t"));
    wait_until_held(static_cast<int>(kReaders));
    let_go();
    for (Answer& read : reads) EXPECT_EQ(ok(std::move(read)).dump(), R"([{"n":2}])") << released;
    execute("INSERT INTO t VALUES (3)");  // and the writer writes to it
    EXPECT_EQ(open_handles_of(*copy), 0) << released;
    EXPECT_EQ(select("SELECT n FROM t ORDER BY n").dump(), R"([{"n":2},{"n":3}])") << released;
    EXPECT_EQ(ok(send("sql.close", {{"db", kDb}})), true);
    EXPECT_EQ(open_handles_of(file_), 0) << released;  // closing closes the readers too
    std::filesystem::remove_all(file_.parent_path());
    hold_again();
  }
}

// A read-only connection cannot write, even where the file would let it.
TEST(ReadOnlyConnection, RefusesEveryWrite) {
  TempFolder folder;
  const auto file = folder.path() / "x.db";
  testing_support::run_sql(file, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1);");
  auto db = open_database(file, {.create = true, .read_only = true});
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_THROW(db->exec("INSERT INTO t VALUES (2)"), DbError);
  Statement count = db->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 1);
  EXPECT_FALSE(open_database(folder.path() / "missing.db", {.create = true, .read_only = true}).ok());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.db"));
}

}  // namespace
}  // namespace ostrabel
