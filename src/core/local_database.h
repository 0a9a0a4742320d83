#pragma once
// One SQLite connection for the length of one host command, and the small statement
// helpers every command body shares. Values are always bound, never spliced into SQL.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"

namespace ostrabel {

// How long a connection waits for another connection's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 10'000;

// A database failure; what() is the library's own text.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement;

class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* handle) : db_(handle) {}
  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  sqlite3* handle() const { return db_; }
  // Hands the connection over to the caller, who closes it; the Database is left empty.
  sqlite3* release() {
    sqlite3* handle = db_;
    db_ = nullptr;
    return handle;
  }
  // Runs one or more statements without results; throws DbError.
  void exec(const std::string& sql);
  Statement prepare(std::string_view sql);
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  std::string last_error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);  // 1-based
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);
  // Steps once: true while a row is available, false when done; throws DbError.
  bool step();
  void reset();
  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string text(int col) const;
  std::optional<std::string> optional_text(int col) const;
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  int column_count() const { return sqlite3_column_count(stmt_); }
  std::string column_name(int col) const { return sqlite3_column_name(stmt_, col); }
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// One transaction of a host command. BEGIN on construction; whatever is still open when the
// guard goes away is rolled back. SQLite ends a transaction by itself on some failures (a full
// disk, an I/O error, running out of memory): `sqlite3_get_autocommit` tells, and a rollback is
// only issued while the transaction is still open.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };
  // Throws DbError when BEGIN fails.
  Transaction(Database& db, Kind kind);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  bool is_open() const;
  // Throws DbError; a transaction that could not be committed is rolled back, so nothing of it stays.
  void commit();
  // Ends the transaction without its changes. Nothing when they are gone (rolled back here, or
  // already by SQLite itself); the rollback's own error text when it failed.
  std::optional<std::string> rollback();

 private:
  Database& db_;
};

// Turns off what would let SQL reach past the database itself: defensive mode on (no
// writable schema, no direct page writes), extension loading off, and the two-argument form
// of fts3_tokenizer off. Every connection of the host gets it.
void harden_connection(sqlite3* db);

// How open_database opens a connection.
struct OpenOptions {
  bool create = false;              // create the file (not its folder) when it is missing
  bool one_thread = false;          // the connection is only ever used by one thread at a time
  const char* vfs = nullptr;        // the SQLite VFS to use; null: the default (tests name one that injects faults)
  bool with_system_reason = false;  // add the system's reason for a failed open, "(No such file ...)"
};

// The one way the host opens an SQLite file: hardened, busy timeout 10 s, foreign keys on. The
// failure is the library's own text (with the system's reason when asked for).
Result<Database> open_database(const std::filesystem::path& path, const OpenOptions& options = {});

// Opens the business database for a host command: never creates the file, and may be used from
// any thread. On failure the sentence is "Could not open the local business database: <library
// text>".
Result<Database> open_local_database(const std::filesystem::path& path, const char* vfs = nullptr);

}  // namespace ostrabel
