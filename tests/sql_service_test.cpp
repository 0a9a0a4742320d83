#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "backup_test_support.h"
#include "platform/sql_service.h"

namespace ostrabel {
namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;
using json = nlohmann::json;

class SqlServiceTest : public ::testing::Test {
 protected:
  CommandResult call(const std::string& command, json args) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    EXPECT_TRUE(service_.handle(command, args, [promise](CommandResult r) { promise->set_value(std::move(r)); }));
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }
  nlohmann::ordered_json ok(const std::string& command, json args) {
    CommandResult r = call(command, std::move(args));
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.reply_value();
  }
  std::string error(const std::string& command, json args) {
    CommandResult r = call(command, std::move(args));
    EXPECT_FALSE(r.ok) << command;
    return r.error;
  }
  nlohmann::ordered_json execute(const std::string& query, json values = json::array()) {
    return ok("sql.execute", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  nlohmann::ordered_json select(const std::string& query, json values = json::array()) {
    return ok("sql.select", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  void load() { ASSERT_EQ(ok("sql.load", {{"url", kDb}}), kDb); }

  static constexpr const char* kDb = "sqlite:lindenvale.db";
  TempFolder folder_;
  SqlService service_{folder_.path() / "data"};
};

TEST(DatabaseUrl, OnlyABareFileNameInTheDataFolder) {
  std::string error;
  EXPECT_EQ(resolve_database_url("/d", "sqlite:lindenvale.db", error), std::filesystem::path("/d/lindenvale.db"));
  EXPECT_EQ(resolve_database_url("/d", "sqlite:other file.db", error), std::filesystem::path("/d/other file.db"));
  for (const char* url : {"sqlite:../x.db", "sqlite:..", "sqlite:.", "sqlite:", "sqlite:/etc/passwd",
                          "sqlite:sub/x.db", "sqlite:sub\\x.db", "sqlite:file:x.db", "sqlite:file:///tmp/x.db",
                          "sqlite::memory:", "sqlite:x.db?mode=ro", "sqlite:C:\\x.db", "lindenvale.db",
                          "postgres:x"}) {
    error.clear();
    EXPECT_TRUE(resolve_database_url("/d", url, error).empty()) << url;
    EXPECT_EQ(error, "The database address " + std::string(url) +
                         " is not allowed: only a file name in the application's data folder can be loaded.");
  }
}

TEST_F(SqlServiceTest, LoadCreatesTheFileInTheDataFolderAndAnswersTheUrl) {
  load();
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "data" / "lindenvale.db"));
  EXPECT_EQ(ok("sql.load", {{"url", kDb}}), kDb);  // loading again keeps the one connection
}

TEST_F(SqlServiceTest, RefusedLoadsCreateNothing) {
  EXPECT_TRUE(error("sql.load", {{"url", "sqlite:../x.db"}}).find("is not allowed") != std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "x.db"));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "data"));
}

TEST_F(SqlServiceTest, ExecuteAnswersRowsAffectedAndTheLastInsertId) {
  load();
  EXPECT_EQ(execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)").dump(), R"({"rowsAffected":0,"lastInsertId":0})");
  EXPECT_EQ(execute("INSERT INTO t (name) VALUES (?), (?), (?)", {"a", "b", "c"}).dump(),
            R"({"rowsAffected":3,"lastInsertId":3})");
  EXPECT_EQ(execute("UPDATE t SET name = ? WHERE id > ?", {"z", 1})["rowsAffected"], 2);
  EXPECT_EQ(execute("DELETE FROM t WHERE name = ?", {"nobody"})["rowsAffected"], 0);
}

TEST_F(SqlServiceTest, RowsAffectedCountsOnlyTheRowsTheStatementsThemselvesChanged) {
  load();
  execute("CREATE TABLE parent (id TEXT PRIMARY KEY)");
  execute("CREATE TABLE child (id TEXT, parent_id TEXT REFERENCES parent(id) ON DELETE CASCADE)");
  execute("CREATE TABLE audit (note TEXT)");
  execute("CREATE TRIGGER noted AFTER UPDATE ON parent BEGIN INSERT INTO audit VALUES ('u'); END");
  execute("INSERT INTO parent VALUES ('p1'), ('p2')");
  execute("INSERT INTO child VALUES ('c1', 'p1'), ('c2', 'p1'), ('c3', 'p1')");
  struct Case {
    const char* query;
    int rows_affected;
  };
  const Case cases[] = {
      {"DELETE FROM parent WHERE id = 'p1'", 1},  // its three children go by cascade, uncounted
      {"UPDATE parent SET id = id", 1},           // the trigger's insert is uncounted
      {"INSERT INTO parent VALUES ('p3'); CREATE TABLE later (x)", 1},  // a later non-writing statement adds nothing
      {"INSERT INTO parent VALUES ('p4'); INSERT INTO parent VALUES ('p5'), ('p6')", 3},
      {"UPDATE parent SET id = id WHERE id = 'nobody'", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.query)["rowsAffected"], c.rows_affected) << c.query;
  EXPECT_EQ(select("SELECT count(*) AS n FROM child")[0]["n"], 0);
}

TEST_F(SqlServiceTest, RowsAreTypedByTheDeclaredColumnType) {
  load();
  execute("CREATE TABLE t (i INTEGER, t TEXT, r REAL, n NUMERIC, b BLOB, u, v VARCHAR(10), big BIGINT)");
  execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", {7, "text", 1.5, "12", nullptr, "x", 42, 9007199254740993});
  execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", {nullptr, 5, 2, "n/a", nullptr, 3, nullptr, nullptr});
  nlohmann::ordered_json rows = select("SELECT * FROM t ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dump(),
            R"({"i":7,"t":"text","r":1.5,"n":12,"b":null,"u":"x","v":"42","big":9007199254740993})");
  EXPECT_EQ(rows[1].dump(), R"({"i":null,"t":"5","r":2,"n":"n/a","b":null,"u":3,"v":null,"big":null})");
  // Expressions have no declared type: their values keep their own type.
  EXPECT_EQ(select("SELECT 1 + 1 AS two, 'a' || 'b' AS ab, NULL AS none").dump(), R"([{"two":2,"ab":"ab","none":null}])");
}

TEST_F(SqlServiceTest, ValuesAreBoundNeverSpliced) {
  load();
  execute("CREATE TABLE t (a TEXT, f INTEGER)");
  execute("INSERT INTO t VALUES (?, ?)", {"x'); DROP TABLE t; --", true});
  execute("INSERT INTO t VALUES (?, ?)", {json{{"k", 1}}, false});
  EXPECT_EQ(select("SELECT a, f FROM t ORDER BY rowid").dump(),
            R"([{"a":"x'); DROP TABLE t; --","f":1},{"a":"{\"k\":1}","f":0}])");
}

TEST_F(SqlServiceTest, ForeignKeysAreOn) {
  load();
  execute("CREATE TABLE parent (id TEXT PRIMARY KEY)");
  execute("CREATE TABLE child (id TEXT, parent_id TEXT REFERENCES parent(id))");
  EXPECT_EQ(error("sql.execute", {{"db", kDb}, {"query", "INSERT INTO child VALUES ('c', 'missing')"}, {"values", json::array()}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(select("SELECT count(*) AS n FROM child")[0]["n"], 0);
}

TEST_F(SqlServiceTest, OtherFilesAndExtensionsAreRefused) {
  load();
  for (const char* query : {"ATTACH DATABASE 'other.db' AS other", "ATTACH ':memory:' AS m", "DETACH DATABASE main",
                            "SELECT load_extension('/usr/lib/x86_64-linux-gnu/libsqlite3.so.0')"}) {
    std::string e = error("sql.execute", {{"db", kDb}, {"query", query}, {"values", json::array()}});
    EXPECT_TRUE(e.find("not authorized") != std::string::npos) << query << ": " << e;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "data" / "other.db"));
  // Writing a copy of the database elsewhere is refused the same way.
  const std::filesystem::path copy = folder_.path() / "copy.db";
  EXPECT_FALSE(error("sql.execute", {{"db", kDb}, {"query", "VACUUM INTO ?"}, {"values", {copy.string()}}}).empty());
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(SqlServiceTest, ConnectionsWaitForABusyFile) {
  load();
  EXPECT_EQ(select("PRAGMA busy_timeout").dump(), R"([{"timeout":5000}])");
}

TEST_F(SqlServiceTest, StatementsOfOneDatabaseRunInOrder) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  std::vector<std::future<CommandResult>> pending;
  for (int i = 0; i < 200; ++i) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    pending.push_back(promise->get_future());
    service_.handle("sql.execute", {{"db", kDb}, {"query", "INSERT INTO t VALUES (?)"}, {"values", {i}}},
                    [promise](CommandResult r) { promise->set_value(std::move(r)); });
  }
  for (auto& f : pending) ASSERT_TRUE(f.get().ok);
  nlohmann::ordered_json rows = select("SELECT n FROM t ORDER BY rowid");
  ASSERT_EQ(rows.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(rows[i]["n"], i);
}

TEST_F(SqlServiceTest, ClosedOrUnloadedDatabasesAreNotServed) {
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", json::array()}}),
            "database sqlite:lindenvale.db is not loaded");
  load();
  EXPECT_EQ(ok("sql.close", {{"db", kDb}}), true);
  EXPECT_EQ(error("sql.execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", json::array()}}),
            "database sqlite:lindenvale.db is not loaded");
  EXPECT_EQ(error("sql.close", {{"db", kDb}}), "database sqlite:lindenvale.db is not loaded");
  load();  // and it can be loaded again
  EXPECT_EQ(select("SELECT 1 AS one").dump(), R"([{"one":1}])");
  // Arguments that are no object close nothing.
  EXPECT_EQ(error("sql.close", "sqlite:lindenvale.db"),
            "invalid args for command `sql.close`: invalid type: string \"sqlite:lindenvale.db\", expected a map");
  EXPECT_EQ(error("sql.close", json::array({kDb})),
            "invalid args for command `sql.close`: invalid type: sequence, expected a map");
  EXPECT_EQ(select("SELECT 1 AS one").dump(), R"([{"one":1}])");
  EXPECT_EQ(ok("sql.close", json::object()), true);  // no database named: all of them close
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT 1"}}), "database sqlite:lindenvale.db is not loaded");
}

TEST_F(SqlServiceTest, SqlErrorsAndBadArgumentsAnswerWithAMessage) {
  load();
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT * FROM missing"}, {"values", json::array()}}),
            "no such table: missing");
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"values", json::array()}}), "command sql.select missing required key query");
  EXPECT_EQ(error("sql.load", {{"url", 5}}), "invalid args `url` for command `sql.load`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error("sql.execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", "x"}}),
            "invalid args `values` for command `sql.execute`: invalid type: string \"x\", expected a sequence");
  EXPECT_FALSE(service_.handle("sql.vacuum", json::object(), [](CommandResult) { FAIL(); }));
}

}  // namespace
}  // namespace ostrabel

namespace ostrabel {
namespace {

TEST_F(SqlServiceTest, AFileThatCannotBeOpenedIsTriedAgainOnTheNextLoad) {
  std::filesystem::create_directories(folder_.path() / "data" / "lindenvale.db");  // a folder in its place
  std::string e = error("sql.load", {{"url", kDb}});
  EXPECT_FALSE(e.empty());
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", json::array()}}),
            "database sqlite:lindenvale.db is not loaded");
  std::filesystem::remove(folder_.path() / "data" / "lindenvale.db");
  load();
  EXPECT_EQ(select("SELECT 1 AS one").dump(), R"([{"one":1}])");
}

}  // namespace
}  // namespace ostrabel
