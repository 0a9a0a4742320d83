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

namespace ostrabel {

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

// Opens the business database for a host command: never creates the file, foreign keys on,
// busy timeout 10 s. On failure the message is
// "Could not open the local business database: <library text>".
struct OpenResult {
  std::optional<Database> db;
  std::string error;
};
OpenResult open_local_database(const std::filesystem::path& path);

}  // namespace ostrabel
