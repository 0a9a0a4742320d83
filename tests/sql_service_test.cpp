/*
 * Exercises SqlService, which the page reaches through named commands with JSON arguments and an
 * answer handed to a callback as a CommandResult. A database is loaded from a "sqlite:" address
 * that must resolve to a bare file name in the data folder. Later calls name the database by the
 * same address, run in the order sent, and are refused once it is closed. The tests pin the exact
 * answer shapes and refusal sentences, the connection settings, and how a loaded database follows
 * a file that a restore replaced.
 */
#include "platform/sql_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>

#include "backup/damaged_database.h"
#include "backup_test_support.h"
#include "core/local_database.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;
using json = nlohmann::json;

// Each test gets a fresh temporary folder and a service rooted at its data subfolder.
class SqlServiceTest : public ::testing::Test {
 protected:
  // Turns the callback-based handle into a blocking call: the callback fills the shared promise,
  // and future.get waits for that answer.
  CommandResult call(const std::string& command, const json& args) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    // handle must accept the command name; an unknown one returns false without calling back, as
    // the last test of this group shows.
    EXPECT_TRUE(service_.handle(command, args, [promise](CommandResult r) { promise->set_value(std::move(r)); }));
    return future.get();
  }
  // Expects success and returns the reply value, so callers compare answers as JSON.
  nlohmann::ordered_json ok(const std::string& command, const json& args) {
    CommandResult r = call(command, args);
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.reply_value();
  }
  // Expects failure and returns the message, so tests compare whole sentences.
  std::string error(const std::string& command, const json& args) {
    CommandResult r = call(command, args);
    EXPECT_FALSE(r.ok) << command;
    return r.error;
  }
  // values defaults to an empty array, the form of a statement with no parameters.
  nlohmann::ordered_json execute(const std::string& query, json values = json::array()) {
    return ok("sql.execute", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  nlohmann::ordered_json select(const std::string& query, json values = json::array()) {
    return ok("sql.select", {{"db", kDb}, {"query", query}, {"values", values}});
  }
  // A load answers with the address it was given.
  void load() { ASSERT_EQ(ok("sql.load", {{"url", kDb}}), kDb); }

  static constexpr const char* kDb = "sqlite:lindenvale.db";
  TempFolder folder_;
  // folder_ is declared before service_, so it is constructed first and its path exists when the
  // service is built.
  SqlService service_{folder_.path() / "data"};
};

// resolve_database_url answers the full path, or an empty path with error set. Accepted names may
// contain spaces. The refused forms are parent or current folder names, absolute paths, either
// slash, URI forms, in-memory, query strings, drive letters, a missing prefix and other schemes.
// All of them get one sentence that quotes the address.
TEST(DatabaseUrl, OnlyABareFileNameInTheDataFolder) {
  std::string error;
  EXPECT_EQ(resolve_database_url("/d", "sqlite:lindenvale.db", error), std::filesystem::path("/d/lindenvale.db"));
  EXPECT_EQ(resolve_database_url("/d", "sqlite:other file.db", error), std::filesystem::path("/d/other file.db"));
  for (const char* url : {"sqlite:../x.db", "sqlite:..", "sqlite:.", "sqlite:", "sqlite:/etc/passwd", "sqlite:sub/x.db",
                          "sqlite:sub\\x.db", "sqlite:file:x.db", "sqlite:file:///tmp/x.db",
                          "sqlite::memory:", "sqlite:x.db?mode=ro", "sqlite:C:\\x.db", "lindenvale.db", "postgres:x"}) {
    // Cleared each time so every case's sentence is compared on its own.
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

// A refused address is turned down before anything is created: neither the outside file nor the
// data folder appears.
TEST_F(SqlServiceTest, RefusedLoadsCreateNothing) {
  EXPECT_TRUE(error("sql.load", {{"url", "sqlite:../x.db"}}).find("is not allowed") != std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "x.db"));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "data"));
}

// lastInsertId follows the last inserted row. Three rows into a new table get ids 1 to 3, so it is
// 3. The UPDATE of ids above 1 then touches rows 2 and 3, giving 2.
TEST_F(SqlServiceTest, ExecuteAnswersRowsAffectedAndTheLastInsertId) {
  load();
  EXPECT_EQ(execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)").dump(),
            R"({"rowsAffected":0,"lastInsertId":0})");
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
      {"INSERT INTO parent VALUES ('p3')", 1},
      {"CREATE TABLE later (x)", 0},  // a non-writing statement after a write counts nothing
      {"INSERT INTO parent VALUES ('p4'), ('p5'), ('p6')", 3},
      {"UPDATE parent SET id = id WHERE id = 'nobody'", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(execute(c.query)["rowsAffected"], c.rows_affected) << c.query;
  // The cascade did run although it was uncounted: no child rows remain.
  EXPECT_EQ(select("SELECT count(*) AS n FROM child")[0]["n"], 0);
}

// Values come back by the column's declared type. INTEGER and NUMERIC turn numeric text into
// numbers ("12" becomes 12, "n/a" stays text). TEXT and VARCHAR give strings (42 becomes "42"),
// and an undeclared column keeps what was stored. The BIGINT 9007199254740993, one above 2^53,
// comes back exactly.
TEST_F(SqlServiceTest, RowsAreTypedByTheDeclaredColumnType) {
  load();
  execute("CREATE TABLE t (i INTEGER, t TEXT, r REAL, n NUMERIC, b BLOB, u, v VARCHAR(10), big BIGINT)");
  execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", {7, "text", 1.5, "12", nullptr, "x", 42, 9007199254740993});
  execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", {nullptr, 5, 2, "n/a", nullptr, 3, nullptr, nullptr});
  nlohmann::ordered_json rows = select("SELECT * FROM t ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dump(), R"({"i":7,"t":"text","r":1.5,"n":12,"b":null,"u":"x","v":"42","big":9007199254740993})");
  EXPECT_EQ(rows[1].dump(), R"({"i":null,"t":"5","r":2,"n":"n/a","b":null,"u":3,"v":null,"big":null})");
  // Expressions have no declared type: their values keep their own type.
  EXPECT_EQ(select("SELECT 1 + 1 AS two, 'a' || 'b' AS ab, NULL AS none").dump(),
            R"([{"two":2,"ab":"ab","none":null}])");
}

// On the wire a select sends its column names once, then one array per column in row order; a
// result with no rows sends empty names and columns. reply_value, used by select, rebuilds row
// objects.
TEST_F(SqlServiceTest, RowsTravelAsColumnsWithTheirNamesOnce) {
  load();
  execute("CREATE TABLE t (id INTEGER, s TEXT)");
  execute("INSERT INTO t VALUES (1, 'a'), (2, NULL)");
  const std::string start = R"({"ok":true,"table":)";
  auto wire = [&](const std::string& query) {
    return call("sql.select", {{"db", kDb}, {"query", query}, {"values", json::array()}}).to_wire_text();
  };
  EXPECT_EQ(wire("SELECT id, s FROM t ORDER BY id"), start + R"({"names":["id","s"],"columns":[[1,2],["a",null]]}})");
  EXPECT_EQ(wire("SELECT id FROM t WHERE id > 5"), start + R"({"names":[],"columns":[]}})");
  // A name met twice keeps its first place and its last value, as a repeated member of a JSON
  // object would; a name needing escapes is written escaped.
  EXPECT_EQ(select("SELECT 1 AS a, 2 AS \"q\"\"\", 3 AS a").dump(), R"([{"a":3,"q\"":2}])");
}

// sql.select_columns cuts the rows into slices of slice_rows rows, and each slice holds one JSON
// text per column. So 4 rows with slice_rows 3 give rows 1 to 3, then row 4. Without slice_rows,
// these results fit in one slice. A blob such as X'0102' travels as [1,2], and a stored 7 in TEXT
// column s comes back as "7".
TEST_F(SqlServiceTest, ColumnsTravelInSlicesOfRowsEachColumnAsTheTextOfItsList) {
  load();
  execute("CREATE TABLE t (id INTEGER, s TEXT, r REAL, b BLOB)");
  execute("INSERT INTO t VALUES (1, 'a', 1.5, X'0102'), (2, NULL, -2, NULL), (3, 'q\"\\', NULL, 'x'), (4, 7, 0, NULL)");
  const std::string start = R"({"ok":true,"value":)";
  auto wire = [&](const std::string& query, json slice_rows) {
    json args = {{"db", kDb}, {"query", query}, {"values", json::array()}};
    // A null slice_rows leaves the key out, so the service's default slice size applies.
    if (!slice_rows.is_null()) args["slice_rows"] = slice_rows;
    return call("sql.select_columns", args).to_wire_text();
  };
  struct Case {
    const char* query;
    json slice_rows;
    std::string answer;
  };
  const Case cases[] = {
      {"SELECT id, s FROM t ORDER BY id", 3,
       R"({"names":["id","s"],"slices":[["[1,2,3]","[\"a\",null,\"q\\\"\\\\\"]"],["[4]","[\"7\"]"]]}})"},
      {"SELECT id, r, b FROM t WHERE id <= 2 ORDER BY id", nullptr,
       R"({"names":["id","r","b"],"slices":[["[1,2]","[1.5,-2]","[[1,2],null]"]]}})"},
      {"SELECT id FROM t ORDER BY id", 1, R"({"names":["id"],"slices":[["[1]"],["[2]"],["[3]"],["[4]"]]}})"},
      // The names come even when no row does.
      {"SELECT id AS n, s FROM t WHERE id > 9", 2, R"({"names":["n","s"],"slices":[]}})"},
      {"SELECT 9007199254740993 AS big, -5 AS small", nullptr,
       R"({"names":["big","small"],"slices":[["[9007199254740993]","[-5]"]]}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(wire(c.query, c.slice_rows), start + c.answer) << c.query;
}

// select_columns shares select's statement checks and adds its own: slice_rows must be an unsigned
// integer of at least 1.
TEST_F(SqlServiceTest, ColumnSlicesRefuseWhatASelectRefuses) {
  load();
  auto columns_error = [&](json args) {
    args["db"] = kDb;
    return error("sql.select_columns", args);
  };
  EXPECT_EQ(columns_error({{"query", "SELECT 1; SELECT 2"}, {"values", json::array()}}),
            "The SQL statement was not run: a call may hold only one statement, and this one holds more.");
  EXPECT_EQ(columns_error({{"query", "SELECT ?"}, {"values", json::array()}}),
            "The SQL statement was not run: it takes 1 value, but 0 values were given.");
  EXPECT_EQ(columns_error({{"query", "SELECT * FROM missing"}, {"values", json::array()}}),
            "Could not read the local database: no such table: missing");
  EXPECT_EQ(columns_error({{"query", "SELECT 1"}, {"slice_rows", 0}}),
            "invalid args `slice_rows` for command `sql.select_columns`: a slice holds one row at least");
  EXPECT_EQ(columns_error({{"query", "SELECT 1"}, {"slice_rows", "2"}}),
            "invalid args `slice_rows` for command `sql.select_columns`: invalid type: string \"2\", expected u64");
  EXPECT_EQ(error("sql.select_columns", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}),
            "database sqlite:other.db is not loaded");
}

// Values are bound as parameters. A text holding quotes and SQL is stored as plain text, true
// binds as 1 and false as 0, and a JSON object is stored as its JSON text.
TEST_F(SqlServiceTest, ValuesAreBoundNeverSpliced) {
  load();
  execute("CREATE TABLE t (a TEXT, f INTEGER)");
  execute("INSERT INTO t VALUES (?, ?)", {"x'); DROP TABLE t; --", true});
  execute("INSERT INTO t VALUES (?, ?)", {json{{"k", 1}}, false});
  EXPECT_EQ(select("SELECT a, f FROM t ORDER BY rowid").dump(),
            R"([{"a":"x'); DROP TABLE t; --","f":1},{"a":"{\"k\":1}","f":0}])");
}

// Foreign keys are enforced on the page's connection: the insert fails with the change sentence
// and leaves no row.
TEST_F(SqlServiceTest, ForeignKeysAreOn) {
  load();
  execute("CREATE TABLE parent (id TEXT PRIMARY KEY)");
  execute("CREATE TABLE child (id TEXT, parent_id TEXT REFERENCES parent(id))");
  EXPECT_EQ(error("sql.execute",
                  {{"db", kDb}, {"query", "INSERT INTO child VALUES ('c', 'missing')"}, {"values", json::array()}}),
            "Could not change the local database: FOREIGN KEY constraint failed");
  EXPECT_EQ(select("SELECT count(*) AS n FROM child")[0]["n"], 0);
}

// What the page may not do with its connection: each call is refused with its sentence, nothing
// of it runs, and the service goes on answering.
TEST_F(SqlServiceTest, RefusesStatementsThatCouldTurnAgainstTheHost) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  // The copy path is bound as a value, and VACUUM INTO is still refused with the attach sentence.
  const std::string copy = (folder_.path() / "copy.db").string();
  const std::string kNotRun = "The SQL statement was not run: ";
  const std::string kOneStatement = kNotRun + "a call may hold only one statement, and this one holds more.";
  const std::string kAttach = kNotRun + "attaching or detaching a database file is not authorized.";
  const std::string kWritableSchema = kNotRun + "the writable_schema setting is not authorized.";
  const std::string kTokenizer = kNotRun + "the fts3_tokenizer function is not authorized.";
  struct Case {
    const char* command;
    std::string query;
    json values;
    std::string message;
  };
  const Case cases[] = {
      {"sql.execute", "INSERT INTO t VALUES (?); INSERT INTO t VALUES (?)", {1, 2}, kOneStatement},
      {"sql.execute", "INSERT INTO t VALUES (1); DROP TABLE t", json::array(), kOneStatement},
      {"sql.select", "SELECT 1; SELECT 2", json::array(), kOneStatement},
      {"sql.execute", "INSERT INTO t VALUES (1); -- fine so far\n  not sql", json::array(), kOneStatement},
      {"sql.execute", "INSERT INTO t VALUES (?)", json::array(),
       kNotRun + "it takes 1 value, but 0 values were given."},
      {"sql.execute", "INSERT INTO t VALUES (?)", {1, 2}, kNotRun + "it takes 1 value, but 2 values were given."},
      {"sql.select",
       "SELECT n FROM t WHERE n = ? OR n = ?",
       {1},
       kNotRun + "it takes 2 values, but 1 value was given."},
      {"sql.select", "SELECT 1", {1}, kNotRun + "it takes 0 values, but 1 value was given."},
      {"sql.execute", "ATTACH DATABASE 'other.db' AS other", json::array(), kAttach},
      {"sql.execute", "ATTACH ':memory:' AS m", json::array(), kAttach},
      {"sql.execute", "DETACH DATABASE main", json::array(), kAttach},
      {"sql.execute", "VACUUM INTO ?", {copy}, kAttach},
      {"sql.execute", "PRAGMA writable_schema = ON", json::array(), kWritableSchema},
      {"sql.select", "PRAGMA writable_schema", json::array(), kWritableSchema},
      {"sql.select", "SELECT * FROM pragma_writable_schema", json::array(), kWritableSchema},
      {"sql.select", "SELECT fts3_tokenizer('simple')", json::array(), kTokenizer},
      {"sql.select", "SELECT FTS3_TOKENIZER('porter')", json::array(), kTokenizer},
      {"sql.select", "SELECT fts3_tokenizer('simple', x'0000000000000000')", json::array(), kTokenizer},
      {"sql.select", "SELECT load_extension('/usr/lib/x86_64-linux-gnu/libsqlite3.so.0')", json::array(),
       kNotRun + "loading extensions is not authorized."},
  };
  // After each refusal t must still be empty, so not even the first of several statements ran.
  for (const Case& c : cases) {
    EXPECT_EQ(error(c.command, {{"db", kDb}, {"query", c.query}, {"values", c.values}}), c.message) << c.query;
    EXPECT_EQ(select("SELECT count(*) AS n FROM t").dump(), R"([{"n":0}])") << c.query;
  }
  // Refused ATTACH and VACUUM INTO leave no new file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "data" / "other.db"));
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Trailing blanks, comments and empty statements are no second statement.
  EXPECT_EQ(execute("INSERT INTO t VALUES (?);  -- one row\n ;", {7})["rowsAffected"], 1);
  EXPECT_EQ(select("SELECT n FROM t").dump(), R"([{"n":7}])");
}

// Defensive mode: SQL cannot write the schema table or its version by hand.
TEST_F(SqlServiceTest, TheSchemaCannotBeCorruptedBySql) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  const auto version = select("PRAGMA schema_version");
  EXPECT_EQ(
      error("sql.execute",
            {{"db", kDb}, {"query", "UPDATE sqlite_schema SET sql = 'x' WHERE name = 't'"}, {"values", json::array()}}),
      "Could not change the local database: table sqlite_master may not be modified");
  // Setting schema_version runs without an error, yet the next read shows the old version.
  execute("PRAGMA schema_version = 4242");
  EXPECT_EQ(select("PRAGMA schema_version"), version);
  EXPECT_EQ(select("SELECT count(*) AS n FROM t").dump(), R"([{"n":0}])");
}

TEST_F(SqlServiceTest, ConnectionsWaitForABusyFileAsLongAsTheHostCommands) {
  load();
  // The page's connection waits up to 10000 milliseconds on a locked file before failing.
  EXPECT_EQ(select("PRAGMA busy_timeout").dump(), R"([{"timeout":10000}])");
}

TEST_F(SqlServiceTest, TheFileRunsWithAWriteAheadLog) {
  load();
  EXPECT_EQ(select("PRAGMA journal_mode").dump(), R"([{"journal_mode":"wal"}])");
  execute("CREATE TABLE t (n INTEGER)");
  // A host command reading a consistent snapshot (an export) holds its read transaction while
  // the page writes: the write goes through at once instead of waiting for the export.
  Result<Database> host = open_local_database(folder_.path() / "data" / "lindenvale.db");
  ASSERT_TRUE(host.ok()) << host.error();
  // The first step of read opens the deferred transaction's read snapshot, which lasts until the
  // transaction ends.
  Transaction snapshot(*host, Transaction::Kind::Deferred);
  Statement read = host->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(read.step());
  // Under the write-ahead log, the page's insert succeeds while the other connection's read
  // transaction stays open.
  EXPECT_EQ(execute("INSERT INTO t VALUES (1)")["rowsAffected"], 1);
  read.reset();
  ASSERT_TRUE(read.step());
  EXPECT_EQ(read.integer(0), 0);  // the snapshot does not see the page's later write
}

// 200 inserts are sent without waiting for any answer. Reading them back by rowid as 0 to 199
// shows they ran in the order sent.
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

// Unloaded and closed addresses get the same sentence, and closing twice fails the second time.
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

// Builds one entry of a transaction call's statements list.
json statement(const std::string& query, json values = json::array()) {
  return {{"query", query}, {"values", std::move(values)}};
}

// Each statement answers its own counts. lastInsertId carries over when a statement inserts
// nothing: 2 after the UPDATE that matched no row, and 3 after the DELETE. The last entry has no
// values key, and an empty statements list answers an empty array.
TEST_F(SqlServiceTest, ATransactionCallRunsEveryStatementAndAnswersEachOnesCounts) {
  load();
  execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
  EXPECT_EQ(ok("sql.transaction", {{"db", kDb},
                                   {"statements",
                                    {statement("INSERT INTO t (name) VALUES (?), (?)", {"a", "b"}),
                                     statement("UPDATE t SET name = ? WHERE name = ?", {"z", "nobody"}),
                                     statement("INSERT INTO t (name) VALUES ('c')"),
                                     {{"query", "DELETE FROM t WHERE name = 'a'"}}}}})
                .dump(),
            R"([{"rowsAffected":2,"lastInsertId":2},{"rowsAffected":0,"lastInsertId":2},)"
            R"({"rowsAffected":1,"lastInsertId":3},{"rowsAffected":1,"lastInsertId":3}])");
  EXPECT_EQ(select("SELECT name FROM t ORDER BY id").dump(), R"([{"name":"b"},{"name":"c"}])");
  EXPECT_EQ(ok("sql.transaction", {{"db", kDb}, {"statements", json::array()}}).dump(), "[]");
}

// A statement with result columns answers its rows beside its counts, typed as a read's are: a
// change with RETURNING the rows it wrote (none when it wrote none), a read what it found then.
TEST_F(SqlServiceTest, ATransactionCallAnswersTheRowsOfAStatementThatHasThem) {
  load();
  execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)");
  execute("INSERT INTO t (name, note) VALUES ('a', '1')");
  // Only statements with result columns get "rows", and a RETURNING that matched nothing answers
  // an empty list. In the INSERT, changes() sees the previous UPDATE's 0 changed rows, so the
  // INSERT writes nothing.
  EXPECT_EQ(ok("sql.transaction",
               {{"db", kDb},
                {"statements",
                 {statement("UPDATE t SET name = ? WHERE name = ? RETURNING id, name, note", {"b", "a"}),
                  statement("UPDATE t SET name = ? WHERE name = ? RETURNING *", {"c", "nobody"}),
                  statement("INSERT INTO t (name) SELECT ? WHERE changes() = 1", {"seen"}),
                  statement("SELECT name FROM t ORDER BY id"), statement("DELETE FROM t WHERE name = 'x'")}}})
                .dump(),
            R"([{"rowsAffected":1,"lastInsertId":1,"rows":[{"id":1,"name":"b","note":"1"}]},)"
            R"({"rowsAffected":0,"lastInsertId":1,"rows":[]},{"rowsAffected":0,"lastInsertId":1},)"
            R"({"rowsAffected":0,"lastInsertId":1,"rows":[{"name":"b"}]},{"rowsAffected":0,"lastInsertId":1}])");
}

// One failing or refused statement keeps nothing of the call, and the connection is ready for
// the next one.
TEST_F(SqlServiceTest, ATransactionCallIsAllOrNothing) {
  load();
  execute("CREATE TABLE t (n INTEGER UNIQUE)");
  execute("INSERT INTO t VALUES (1)");
  const std::string kNotRun = "The SQL statements were not run: ";
  struct Case {
    json statements;
    std::string message;
  };
  // Checked refusals name the failing statement as "statement k of n", while SQLite's own errors
  // carry the change sentence without a position. That includes the failing SELECT, which is
  // reported as a change because it runs inside the call's transaction.
  const Case cases[] = {
      {{statement("INSERT INTO t VALUES (2)"), statement("INSERT INTO t VALUES (1)")},
       "Could not change the local database: UNIQUE constraint failed: t.n"},
      {{statement("INSERT INTO t VALUES (2)"), statement("INSERT INTO t VALUES (?)")},
       kNotRun + "statement 2 of 2: it takes 1 value, but 0 values were given."},
      {{statement("INSERT INTO t VALUES (?)", {2}), statement("INSERT INTO t VALUES (3); DROP TABLE t")},
       kNotRun + "statement 2 of 2: a call may hold only one statement, and this one holds more."},
      {{statement("ATTACH ':memory:' AS m"), statement("INSERT INTO t VALUES (2)")},
       kNotRun + "statement 1 of 2: attaching or detaching a database file is not authorized."},
      {{statement("INSERT INTO t VALUES (2)"), statement("COMMIT"), statement("INSERT INTO t VALUES (1)")},
       kNotRun + "statement 2 of 3: a statement of a transaction call may not begin, end or mark a transaction."},
      {{statement("BEGIN")},
       kNotRun + "statement 1 of 1: a statement of a transaction call may not begin, end or mark a transaction."},
      {{statement("INSERT INTO t VALUES (2)"), statement("SAVEPOINT s"), statement("ROLLBACK TO s")},
       kNotRun + "statement 2 of 3: a statement of a transaction call may not begin, end or mark a transaction."},
      {{statement("INSERT INTO t VALUES (2)"), statement("SELECT * FROM missing")},
       "Could not change the local database: no such table: missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error("sql.transaction", {{"db", kDb}, {"statements", c.statements}}), c.message) << c.statements;
    // t still holds only 1 after each case, so no earlier statement of the call was kept.
    EXPECT_EQ(select("SELECT n FROM t").dump(), R"([{"n":1}])") << c.statements;
  }
  // Outside a transaction call, statements may still begin and end one as before.
  execute("BEGIN");
  execute("INSERT INTO t VALUES (5)");
  execute("COMMIT");
  EXPECT_EQ(ok("sql.transaction",
               {{"db", kDb}, {"statements", {statement("INSERT INTO t VALUES (?)", {6})}}})[0]["rowsAffected"],
            1);
  EXPECT_EQ(select("SELECT count(*) AS n FROM t").dump(), R"([{"n":3}])");
}

// Argument errors name the key path, down to the index statements[1], and a statement without
// query is reported as missing key query. t stays empty, so nothing ran.
TEST_F(SqlServiceTest, ATransactionCallWithBadArgumentsRunsNothing) {
  load();
  execute("CREATE TABLE t (n INTEGER)");
  EXPECT_EQ(error("sql.transaction", {{"db", kDb}}), "command sql.transaction missing required key statements");
  EXPECT_EQ(error("sql.transaction", {{"db", kDb}, {"statements", "INSERT INTO t VALUES (1)"}}),
            "invalid args `statements` for command `sql.transaction`: invalid type: string \"INSERT INTO t VALUES "
            "(1)\", expected a sequence");
  EXPECT_EQ(error("sql.transaction", {{"db", kDb}, {"statements", {statement("INSERT INTO t VALUES (1)"), 7}}}),
            "invalid args `statements[1]` for command `sql.transaction`: invalid type: integer `7`, expected a map "
            "with query and values");
  EXPECT_EQ(error("sql.transaction", {{"db", kDb}, {"statements", {{{"values", json::array()}}}}}),
            "command sql.transaction missing required key query");
  EXPECT_EQ(error("sql.transaction", {{"db", "sqlite:other.db"}, {"statements", json::array()}}),
            "database sqlite:other.db is not loaded");
  EXPECT_EQ(select("SELECT count(*) AS n FROM t").dump(), R"([{"n":0}])");
}

TEST_F(SqlServiceTest, SqlErrorsAndBadArgumentsAnswerWithAMessage) {
  load();
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT * FROM missing"}, {"values", json::array()}}),
            "Could not read the local database: no such table: missing");
  EXPECT_EQ(error("sql.select", {{"db", kDb}, {"values", json::array()}}),
            "command sql.select missing required key query");
  EXPECT_EQ(error("sql.load", {{"url", 5}}),
            "invalid args `url` for command `sql.load`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(error("sql.execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", "x"}}),
            "invalid args `values` for command `sql.execute`: invalid type: string \"x\", expected a sequence");
  // An unknown command returns false, and the callback that would fail the test is never called.
  EXPECT_FALSE(service_.handle("sql.vacuum", json::object(), [](const CommandResult&) { FAIL(); }));
}

}  // namespace
}  // namespace ostrabel

namespace ostrabel {
namespace {

// A file that cannot be loaded says why, serves nothing, and is tried again on the next load.
TEST_F(SqlServiceTest, AFileThatCannotBeOpenedSaysWhyAndIsTriedAgainOnTheNextLoad) {
  // A load that fails says why, leaves the address unloaded and is not remembered: once the file
  // is removed, the same address loads normally.
  const auto file = folder_.path() / "data" / "lindenvale.db";
  struct Case {
    const char* label;
    std::function<void()> spoil;
    std::string message;
  };
  const Case cases[] = {
      {"a folder in its place", [&] { std::filesystem::create_directories(file); },
       "Could not open the local business database: unable to open database file (Is a directory)"},
      {"a file that is no database",
       [&] {
         std::filesystem::create_directories(file.parent_path());
         std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
       },
       "The local business database is damaged: file is not a database"},
  };
  for (const Case& c : cases) {
    c.spoil();
    EXPECT_EQ(error("sql.load", {{"url", kDb}}), c.message) << c.label;
    EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", json::array()}}),
              "database sqlite:lindenvale.db is not loaded")
        << c.label;
    std::filesystem::remove_all(file);
    load();
    EXPECT_EQ(select("SELECT 1 AS one").dump(), R"([{"one":1}])") << c.label;
    EXPECT_EQ(ok("sql.close", {{"db", kDb}}), true);
    std::filesystem::remove_all(file.parent_path());
  }
}

// A damaged file is named as such at its load, and neither read nor written: not even switched
// to its write-ahead log.
TEST_F(SqlServiceTest, ADamagedFileIsNamedAsSuchAndLeftAsItWas) {
  // For each damage case, the load fails with its cause, and the file's bytes are unchanged. No
  // -wal file appears either, so the load did not switch a damaged file to the write-ahead log.
  const auto file = folder_.path() / "data" / "lindenvale.db";
  for (const auto& c : testing_support::damage_cases()) {
    std::filesystem::create_directories(file.parent_path());
    testing_support::create_damaged_database(file, c.damage);
    const std::string before = testing_support::read_text_file(file);
    EXPECT_EQ(error("sql.load", {{"url", kDb}}), "The local business database is damaged: " + c.cause) << c.name;
    EXPECT_EQ(error("sql.select", {{"db", kDb}, {"query", "SELECT 1"}, {"values", json::array()}}),
              "database sqlite:lindenvale.db is not loaded")
        << c.name;
    EXPECT_EQ(testing_support::read_text_file(file), before) << c.name;
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal")) << c.name;
    std::filesystem::remove_all(file.parent_path());
  }
}

// The numbers of table t of a database file, in row order.
std::vector<std::int64_t> numbers_in(const std::filesystem::path& path) {
  auto db = open_database(path);
  EXPECT_TRUE(db.ok()) << db.error();
  std::vector<std::int64_t> numbers;
  if (!db) return numbers;
  Statement rows = db->prepare("SELECT n FROM t ORDER BY rowid");
  while (rows.step()) numbers.push_back(rows.integer(0));
  return numbers;
}

// A restore onto a damaged file gives a new file the database's name, and sets the damaged one
// aside with its write-ahead log. A connection the page loaded before reads and writes the new
// file from its next statement on, whether it was released first or finds the file replaced; the
// set-aside copy keeps what was written to it.
TEST_F(SqlServiceTest, ALoadedDatabaseFollowsTheFileThatTookItsName) {
  // Both passes check that the loaded address reads 2 from the replacement and writes 3 to it. The
  // new file must also be in write-ahead log mode, while the set-aside copy keeps only the 1
  // written before the swap.
  const auto file = folder_.path() / "data" / "lindenvale.db";
  for (bool released : {true, false}) {
    load();
    execute("CREATE TABLE IF NOT EXISTS t (n INTEGER)");
    execute("INSERT INTO t VALUES (1)");
    const auto replacement = folder_.path() / "data" / "replacement.db";
    testing_support::run_sql(replacement, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (2);");
    // In one pass the service lets go of the file before the swap; in the other its connection
    // stays open, so the service has to notice the replaced file itself.
    if (released) service_.release(file);
    // Answers the path the damaged file was moved to, which numbers_in reads later.
    auto copy = set_damaged_database_aside(file, replacement, 1'741'079'702'123);
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(select("SELECT n FROM t").dump(), R"([{"n":2}])") << released;
    execute("INSERT INTO t VALUES (3)");
    EXPECT_EQ(select("PRAGMA journal_mode").dump(), R"([{"journal_mode":"wal"}])") << released;
    EXPECT_EQ(ok("sql.close", {{"db", kDb}}), true);
    EXPECT_EQ(numbers_in(file), (std::vector<std::int64_t>{2, 3})) << released;
    EXPECT_EQ(numbers_in(*copy), std::vector<std::int64_t>{1}) << released;
    std::filesystem::remove_all(file.parent_path());
  }
}

}  // namespace
}  // namespace ostrabel
