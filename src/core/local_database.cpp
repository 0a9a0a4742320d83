/*
 * Wraps SQLite in owners that close what they hold: `Database` closes its handle with
 * `sqlite3_close_v2`, and `Statement` finalizes its prepared statement and turns failing return
 * codes into `DbError` carrying `sqlite3_errmsg`. `Transaction` begins on construction and rolls
 * back only while `sqlite3_get_autocommit` reports a transaction open. `open_database` opens,
 * hardens, sets the busy timeout and enables foreign keys, answering a `Result`;
 * `open_local_database` prefixes its failure text.
 */
#include "core/local_database.h"

#include <system_error>

#include "core/memory_page_cache.h"

namespace ostrabel {

namespace {

// In place before anything of the program uses SQLite (see core/memory_page_cache.h).
[[maybe_unused]] const bool kMemoryPagesKept = (use_memory_page_cache(), true);

}  // namespace

Database& Database::operator=(Database&& other) noexcept {
  // Without this check, self-assignment would close the very handle it then keeps.
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

void Database::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // `err` stays null when SQLite could not allocate the message, so the connection's last error
    // is used instead.
    std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DbError(message);
  }
}

Statement Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Passing the length lets a view without a terminator be prepared; only its first statement is
  // compiled.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    throw DbError(sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt);
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after the bind.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    throw DbError(sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Every other code, such as SQLITE_BUSY once the busy timeout has passed or a constraint
  // failure, throws.
  throw DbError(sqlite3_errmsg(db_));
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Sets every parameter back to NULL, so a reused statement carries no value from its previous
  // run.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // A NULL column reads as an empty string here; `optional_text` is what tells the two apart.
  if (!p) return {};
  // The byte count, taken after `sqlite3_column_text`, keeps embedded NUL bytes and is exact for
  // the converted text.
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Statement::optional_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
  db_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

// Any rollback error text is dropped here, so the destructor never throws.
Transaction::~Transaction() { rollback(); }

// The null check covers a `Database` that was released or moved from.
bool Transaction::is_open() const { return db_.handle() && !sqlite3_get_autocommit(db_.handle()); }

void Transaction::commit() {
  try {
    db_.exec("COMMIT");
  } catch (const DbError&) {
    rollback();  // a commit refused while busy leaves the transaction open
    throw;
  }
}

std::optional<std::string> Transaction::rollback() {
  if (!is_open()) return std::nullopt;
  try {
    db_.exec("ROLLBACK");
  } catch (const DbError& e) {
    return e.what();
  }
  return std::nullopt;
}

void harden_connection(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

Result<Database> open_database(const std::filesystem::path& path, const OpenOptions& options) {
  int flags = SQLITE_OPEN_READWRITE | (options.one_thread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
  if (options.create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, options.vfs);
  Database db(handle);  // closes a half-opened handle too
  if (rc != SQLITE_OK) {
    // The handle is null only when SQLite could not allocate one, and then the code alone is
    // described.
    std::string text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    const int system_error = handle ? sqlite3_system_errno(handle) : 0;
    if (options.with_system_reason && system_error != 0)
      text += " (" + std::generic_category().message(system_error) + ")";
    return fail(std::move(text));
  }
  harden_connection(handle);
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  try {
    // Foreign keys are a per-connection setting, so each open turns them on; on failure `db`
    // closes the handle as it goes.
    db.exec("PRAGMA foreign_keys = ON");
  } catch (const DbError& e) {
    return fail(e.what());
  }
  return db;
}

Result<Database> open_local_database(const std::filesystem::path& path, const char* vfs) {
  // Default options: without `create` a missing file fails, and without `one_thread` the
  // connection is opened fully serialized.
  Result<Database> opened = open_database(path, {.vfs = vfs});
  if (!opened) return fail("Could not open the local business database: " + opened.error());
  return opened;
}

}  // namespace ostrabel
