#include "platform/sql_service.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "core/args.h"
#include "core/database_health.h"
#include "core/file_id.h"
#include "core/host_thread.h"
#include "core/json_text.h"
#include "core/local_database.h"

namespace ostrabel {

namespace {

constexpr std::string_view kScheme = "sqlite:";

// Why the authorizer refused the statement being prepared or run; empty when it refused nothing.
struct StatementGuard {
  std::string refusal;
  // Set while the statements of one `sql.transaction` call are prepared: the call itself
  // begins and ends the transaction, so its statements may not.
  bool in_transaction_call = false;
};

// Refuses what would let the page reach another file than its own database, rewrite the
// schema by hand, or read and set the addresses of the full-text tokenizers. Records why, so
// that the answer can say it.
int guard_statement(void* context, int action, const char* first, const char* second, const char*, const char*) {
  auto* guard = static_cast<StatementGuard*>(context);
  const char* refusal = nullptr;
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) {
    refusal = "attaching or detaching a database file is not authorized";
  } else if (action == SQLITE_PRAGMA && first && strcasecmp(first, "writable_schema") == 0) {
    refusal = "the writable_schema setting is not authorized";
  } else if (action == SQLITE_FUNCTION && second && strcasecmp(second, "fts3_tokenizer") == 0) {
    refusal = "the fts3_tokenizer function is not authorized";
  } else if (action == SQLITE_FUNCTION && second && strcasecmp(second, "load_extension") == 0) {
    refusal = "loading extensions is not authorized";
  } else if ((action == SQLITE_TRANSACTION || action == SQLITE_SAVEPOINT) && guard->in_transaction_call) {
    refusal = "a statement of a transaction call may not begin, end or mark a transaction";
  }
  if (!refusal) return SQLITE_OK;
  guard->refusal = refusal;
  return SQLITE_DENY;
}

enum class Affinity { integer, real, numeric, text, none };

// SQLite's rules for the affinity of a declared column type.
Affinity affinity_of(const char* declared) {
  if (!declared) return Affinity::none;  // an expression: typed by its value
  std::string t(declared);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (t.find("INT") != std::string::npos) return Affinity::integer;
  if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos || t.find("TEXT") != std::string::npos)
    return Affinity::text;
  if (t.empty() || t.find("BLOB") != std::string::npos) return Affinity::none;
  if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos || t.find("DOUB") != std::string::npos)
    return Affinity::real;
  return Affinity::numeric;
}

// Appends one column of the current row as JSON, typed by the column's declared type.
void append_column(std::string& out, sqlite3_stmt* stmt, int col, Affinity affinity) {
  int stored = sqlite3_column_type(stmt, col);
  if (stored == SQLITE_NULL) {
    out += "null";
  } else if (stored == SQLITE_BLOB) {
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
    int size = sqlite3_column_bytes(stmt, col);
    out += '[';
    for (int i = 0; i < size; ++i) {
      if (i) out += ',';
      append_json_integer(out, p[i]);
    }
    out += ']';
  } else if (affinity == Affinity::text || stored == SQLITE_TEXT) {  // text that is no number stays text
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    append_json_string(out, std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))));
  } else if (stored == SQLITE_INTEGER) {
    append_json_integer(out, sqlite3_column_int64(stmt, col));
  } else {
    append_json_double(out, sqlite3_column_double(stmt, col));
  }
}

// A statement the service refuses to run; what() is the whole sentence for the page.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::string_view kNotRun = "The SQL statement was not run: ";

// Binds one value; a value SQLite cannot take (text beyond its length limit) fails the call
// rather than leaving the placeholder NULL.
void bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, const nlohmann::json& v) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case nlohmann::json::value_t::boolean:
      rc = sqlite3_bind_int(stmt, index, v.get<bool>() ? 1 : 0);
      break;
    case nlohmann::json::value_t::number_integer:
      rc = sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX))
        rc = sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      else
        rc = sqlite3_bind_double(stmt, index, static_cast<double>(u));
      break;
    }
    case nlohmann::json::value_t::number_float:
      rc = sqlite3_bind_double(stmt, index, v.get<double>());
      break;
    case nlohmann::json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    default: {  // lists and objects travel as their JSON text
      std::string s = v.dump();
      rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db));
}

std::string count_of_values(std::size_t n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

// The failure of the last call on `db`: the authorizer's refusal as a sentence (a refused
// action fails the call that asked for it), else the library's text.
[[noreturn]] void throw_failure(sqlite3* db, const StatementGuard& guard) {
  if (!guard.refusal.empty()) throw Refusal(std::string(kNotRun) + guard.refusal + ".");
  throw DbError(sqlite3_errmsg(db));
}

using StatementHandle = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Prepares the one statement of `query` and binds `values` to its placeholders. Refuses, with
// nothing run, a query that holds a second statement and a count of values other than the
// count of placeholders. Null for a query of blanks and comments only.
StatementHandle prepare_one(sqlite3* db, StatementGuard& guard, const std::string& query,
                            const nlohmann::json& values) {
  const char* begin = query.c_str();
  const char* end = begin + query.size();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  guard.refusal.clear();
  if (sqlite3_prepare_v2(db, begin, static_cast<int>(end - begin), &raw, &tail) != SQLITE_OK) throw_failure(db, guard);
  StatementHandle stmt(raw, sqlite3_finalize);
  // What follows may only be blanks, comments and empty statements.
  while (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &rest);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next)
      throw Refusal(std::string(kNotRun) + "a call may hold only one statement, and this one holds more.");
    if (rest == tail) break;
    tail = rest;
  }
  guard.refusal.clear();
  const std::size_t placeholders = stmt ? static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt.get())) : 0;
  if (values.size() != placeholders)
    throw Refusal(std::string(kNotRun) + "it takes " + count_of_values(placeholders) + ", but " +
                  count_of_values(values.size()) + (values.size() == 1 ? " was" : " were") + " given.");
  for (std::size_t i = 0; i < placeholders; ++i) bind_value(db, stmt.get(), static_cast<int>(i + 1), values[i]);
  return stmt;
}

// Runs a prepared statement (none for a query of blanks and comments); calls `on_row` per row.
// Answers the number of rows the statement itself inserted, changed or deleted: rows that
// foreign-key actions or triggers changed on its behalf are not counted.
template <typename OnRow>
std::int64_t run_prepared(sqlite3* db, const StatementGuard& guard, sqlite3_stmt* stmt, OnRow&& on_row) {
  if (!stmt) return 0;
  std::int64_t total_before = sqlite3_total_changes64(db);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) on_row(stmt);
  if (rc != SQLITE_DONE) throw_failure(db, guard);
  // sqlite3_changes64 keeps the count of the last writing statement, so it is read only when
  // this statement wrote.
  return sqlite3_total_changes64(db) != total_before ? sqlite3_changes64(db) : 0;
}

// Runs the one statement of `query` with `values` bound by position, as run_prepared does.
template <typename OnRow>
std::int64_t run_query(sqlite3* db, StatementGuard& guard, const std::string& query, const nlohmann::json& values,
                       OnRow&& on_row) {
  StatementHandle stmt = prepare_one(db, guard, query, values);
  return run_prepared(db, guard, stmt.get(), std::forward<OnRow>(on_row));
}

// The rows of a statement that answers them, one object per row keyed by column name, each
// value typed as `sql.select` types it.
class RowObjects {
 public:
  explicit RowObjects(sqlite3_stmt* stmt) {
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
      const char* column = sqlite3_column_name(stmt, i);
      std::string name;
      append_json_string(name, column ? column : "");
      names_.push_back(std::move(name));
      affinities_.push_back(affinity_of(sqlite3_column_decltype(stmt, i)));
    }
  }
  void add(sqlite3_stmt* stmt) {
    std::string text = "{";
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i) text += ',';
      text += names_[i];
      text += ':';
      append_column(text, stmt, static_cast<int>(i), affinities_[i]);
    }
    text += '}';
    rows_.push_back(nlohmann::ordered_json::parse(text));
  }
  nlohmann::ordered_json take() { return std::move(rows_); }

 private:
  std::vector<std::string> names_;  // each as its JSON text
  std::vector<Affinity> affinities_;
  nlohmann::ordered_json rows_ = nlohmann::ordered_json::array();
};

// A statement's rows column-wise, in slices of at most `slice_rows` rows, written into `sink` as
// {"names":[...],"slices":[[...],...]}: the column names once (even when no row follows), then per
// slice one text per column holding the JSON list of its values in that slice, each value typed
// as `sql.select` types it. The page parses a slice's columns when it comes to them, so that no
// single task of the page reads a large answer whole.
void write_column_slices(sqlite3* db, const StatementGuard& guard, sqlite3_stmt* stmt, std::size_t slice_rows,
                         TextSink& sink) {
  const int count = stmt ? sqlite3_column_count(stmt) : 0;
  std::vector<Affinity> affinities;
  std::string& out = sink.text();
  out += "{\"names\":[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    const char* name = sqlite3_column_name(stmt, i);
    append_json_string(out, name ? name : "");
    affinities.push_back(affinity_of(sqlite3_column_decltype(stmt, i)));
  }
  out += "],\"slices\":[";
  std::vector<std::string> columns(affinities.size());
  std::size_t rows = 0;
  bool first_slice = true;
  auto end_slice = [&] {
    if (!first_slice) out += ',';
    first_slice = false;
    out += '[';
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) out += ',';
      columns[i] += ']';
      append_json_string(out, columns[i]);
      columns[i].clear();
    }
    out += ']';
    rows = 0;
    sink.offer();
  };
  run_prepared(db, guard, stmt, [&](sqlite3_stmt* row) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      columns[i] += rows == 0 ? '[' : ',';
      append_column(columns[i], row, static_cast<int>(i), affinities[i]);
    }
    if (++rows == slice_rows) end_slice();
  });
  if (rows > 0) end_slice();
  out += "]}";
}

constexpr std::size_t kSliceRows = 512;

constexpr std::string_view kOpenFailed = "Could not open the local business database: ";
constexpr std::string_view kReadFailed = "Could not read the local database: ";
constexpr std::string_view kChangeFailed = "Could not change the local database: ";

std::string missing_database(const std::string& db) { return "database " + db + " is not loaded"; }

}  // namespace

// One loaded database: its connection and the thread that runs its statements in order.
// The thread owns the connection's state and ends after `finish`, once its queue is empty.
class SqlConnection : public std::enable_shared_from_this<SqlConnection> {
 public:
  explicit SqlConnection(std::filesystem::path file) : file_(std::move(file)) {}
  ~SqlConnection() {
    if (db_) sqlite3_close_v2(db_);
  }

  // The thread belongs to the service, which joins it: it must end before the process does.
  std::thread start() {
    return start_host_thread("ostrabel-sql", [self = shared_from_this()] { self->work(); });
  }
  void submit(std::function<void(SqlConnection&)> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
    }
    wake_.notify_one();
  }
  // Finishes at once: the statements still queued are dropped unanswered.
  void abandon() {
    std::deque<std::function<void(SqlConnection&)>> dropped;
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      dropped.swap(queue_);
    }
    wake_.notify_one();
  }

  // On the connection's thread. Opens the file the first time, and again when another file has
  // taken its name since (a restore onto a damaged file puts a new one in its place); empty on
  // success, else the sentence with the cause (a damaged file, a folder in its place, ...).
  std::string open() {
    if (db_ && !replaced()) return {};
    close_now();
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    auto opened = open_database(file_, {.create = true, .one_thread = true, .with_system_reason = true});
    if (!opened) return std::string(kOpenFailed) + opened.error();
    sqlite3* db = opened->release();
    auto give_up = [db](std::string message) {
      sqlite3_close_v2(db);
      return message;
    };
    // The file is read once here, so that one that cannot be read says so now, and its pages are
    // checked, so that a damaged file is named as such before anything is read from or written
    // to it. Write-ahead logging lets the page keep writing while a host command reads a snapshot
    // for an export; the mode stays with the file. A file another connection holds keeps its mode
    // until the next load.
    const int read = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (read != SQLITE_OK && !is_busy(read)) {
      if (means_damage(read)) return give_up(std::string(kDamagedDatabase) + sqlite3_errmsg(db));
      return give_up(std::string(kOpenFailed) + sqlite3_errmsg(db));
    }
    try {
      if (auto damage = database_damage(db)) return give_up(std::string(kDamagedDatabase) + *damage);
    } catch (const DbError&) {
      // Busy or unreadable for now: the statements that follow say so themselves.
    }
    const int wal = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (wal != SQLITE_OK && !is_busy(wal)) return give_up(std::string(kOpenFailed) + sqlite3_errmsg(db));
    sqlite3_set_authorizer(db, guard_statement, &guard_);
    db_ = db;
    opened_ = file_id_of(file_);
    loaded_ = true;
    return {};
  }
  // Before a statement of a loaded database: a connection that was released, or whose file was
  // replaced since it opened, opens the file now (an empty text) or answers why it cannot. A
  // database that was never loaded stays so.
  std::string follow_replaced_file() {
    if (!loaded_ || (db_ && !replaced())) return {};
    return open();
  }
  // Closes the connection until the next call, which opens the file again.
  void release() { close_now(); }
  const std::filesystem::path& file() const { return file_; }
  StatementGuard& guard() { return guard_; }
  // The length of each column of the last list of rows answered, as a hint for the next (a page
  // tends to list the same module again).
  std::size_t column_size_hint(std::size_t column) const {
    return column < column_size_hints_.size() ? column_size_hints_[column] : 0;
  }
  void note_column_sizes(const std::vector<std::string>& columns) {
    column_size_hints_.clear();
    for (const std::string& column : columns) column_size_hints_.push_back(column.size() + column.size() / 8);
  }
  sqlite3* db() const { return db_; }
  void close_now() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

 private:
  // True when another file stands at the name now; a file that is gone leaves the connection on
  // what it opened.
  bool replaced() const {
    const auto now = file_id_of(file_);
    return now && opened_ && *now != *opened_;
  }
  static bool is_busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

  void work() {
    for (;;) {
      std::function<void(SqlConnection&)> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
        if (queue_.empty()) break;  // finishing and nothing left
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task(*this);
    }
    close_now();
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::optional<FileId> opened_;
  bool loaded_ = false;  // a load opened it once: later calls open it again when needed
  StatementGuard guard_;
  std::vector<std::size_t> column_size_hints_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(SqlConnection&)>> queue_;
  bool finishing_ = false;
};

std::filesystem::path resolve_database_url(const std::filesystem::path& data_dir, std::string_view url,
                                           std::string& error) {
  const std::string refusal = "The database address " + std::string(url) +
                              " is not allowed: only a file name in the application's data folder can be loaded.";
  if (!url.starts_with(kScheme)) {
    error = refusal;
    return {};
  }
  std::string_view name = url.substr(kScheme.size());
  bool bare = !name.empty() && name != "." && name != ".." && !name.starts_with("file:") &&
              name.find_first_of(std::string_view("/\\\0:?#", 6)) == std::string_view::npos;
  if (!bare) {
    error = refusal;
    return {};
  }
  return data_dir / std::string(name);
}

SqlService::SqlService(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

SqlService::~SqlService() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (auto& [url, connection] : connections_) connection->abandon();
    connections_.clear();
    threads.swap(threads_);
  }
  // Each thread ends after the statement it is running, and closes its connection.
  for (auto& t : threads) t.join();
}

bool SqlService::handle(std::string_view command, const nlohmann::json& args, const Reply& reply) {
  try {
    if (command == "sql.load")
      load(args, reply);
    else if (command == "sql.execute" || command == "sql.select")
      run_statement(command, args, reply);
    else if (command == "sql.select_columns")
      run_column_select(args, reply);
    else if (command == "sql.transaction")
      run_transaction(args, reply);
    else if (command == "sql.close")
      close(args, reply);
    else
      return false;
  } catch (const ArgError& e) {
    reply(CommandResult::failure(e.what()));
  }
  return true;
}

void SqlService::load(const nlohmann::json& args, const Reply& reply) {
  std::string url = ArgReader("sql.load", args).text("url");
  std::string error;
  std::filesystem::path file = resolve_database_url(data_dir_, url, error);
  if (file.empty()) return reply(CommandResult::failure(error));

  std::shared_ptr<SqlConnection> connection;
  {
    std::lock_guard lock(mutex_);
    auto& slot = connections_[url];
    if (!slot) {
      slot = std::make_shared<SqlConnection>(file);
      threads_.push_back(slot->start());
    }
    connection = slot;
  }
  // A file that cannot be opened leaves the connection closed: its statements answer that the
  // database is not loaded, and the next load tries the file again.
  connection->submit([url, reply](SqlConnection& c) {
    std::string failure = c.open();
    reply(failure.empty() ? CommandResult::success(url) : CommandResult::failure(failure));
  });
}

void SqlService::release(const std::filesystem::path& file) {
  std::vector<std::shared_ptr<SqlConnection>> holding;
  {
    std::lock_guard lock(mutex_);
    for (auto& [url, connection] : connections_)
      if (connection->file() == file) holding.push_back(connection);
  }
  std::vector<std::future<void>> released;
  for (auto& connection : holding) {
    auto done = std::make_shared<std::promise<void>>();
    released.push_back(done->get_future());
    connection->submit([done](SqlConnection& c) {
      c.release();
      done->set_value();
    });
  }
  // A connection that ends meanwhile drops the task, and with it the promise: it is closed too.
  for (auto& future : released) future.wait();
}

std::shared_ptr<SqlConnection> SqlService::loaded(const std::string& db) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(db);
  return it == connections_.end() ? nullptr : it->second;
}

void SqlService::run_statement(std::string_view command, const nlohmann::json& args, const Reply& reply) {
  ArgReader reader{std::string(command), args};
  std::string db = reader.text("db");
  std::string query = reader.text("query");
  nlohmann::json values = nlohmann::json::array();
  if (args.contains("values") && !args.at("values").is_null()) values = reader.list("values");

  std::shared_ptr<SqlConnection> connection = loaded(db);
  if (!connection) return reply(CommandResult::failure(missing_database(db)));

  bool select = command == "sql.select";
  connection->submit([select, db, query = std::move(query), values = std::move(values), reply](SqlConnection& c) {
    if (std::string failure = c.follow_replaced_file(); !failure.empty()) return reply(CommandResult::failure(failure));
    if (!c.db()) return reply(CommandResult::failure(missing_database(db)));
    try {
      if (select) {
        // Rows are written straight to JSON text, one list per column (the names once, not in
        // every row): a large list never exists as a JSON value, and the page's web process
        // parses a handful of long lists instead of one object per row.
        std::vector<std::string> names;
        std::vector<Affinity> affinities;
        std::vector<std::string> columns;  // per column: its values' JSON text, comma-separated
        bool first = true;
        run_query(c.db(), c.guard(), query, values, [&](sqlite3_stmt* stmt) {
          if (first) {
            int n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i) {
              names.emplace_back(sqlite3_column_name(stmt, i));
              affinities.push_back(affinity_of(sqlite3_column_decltype(stmt, i)));
            }
            columns.resize(names.size());
            for (std::size_t i = 0; i < columns.size(); ++i) columns[i].reserve(c.column_size_hint(i));
          }
          for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!first) columns[i] += ',';
            append_column(columns[i], stmt, static_cast<int>(i), affinities[i]);
          }
          first = false;
        });
        c.note_column_sizes(columns);
        reply(CommandResult::success_table(names, columns));
      } else {
        std::int64_t changed = run_query(c.db(), c.guard(), query, values, [](sqlite3_stmt*) {});
        nlohmann::ordered_json result;
        result["rowsAffected"] = changed;
        result["lastInsertId"] = sqlite3_last_insert_rowid(c.db());
        reply(CommandResult::success(std::move(result)));
      }
    } catch (const Refusal& e) {
      reply(CommandResult::failure(e.what()));
    } catch (const std::exception& e) {  // the library's text (or, rarely, running out of memory)
      reply(CommandResult::failure(std::string(select ? kReadFailed : kChangeFailed) + e.what()));
    }
  });
}

void SqlService::run_column_select(const nlohmann::json& args, const Reply& reply) {
  ArgReader reader{"sql.select_columns", args};
  std::string db = reader.text("db");
  std::string query = reader.text("query");
  nlohmann::json values = nlohmann::json::array();
  if (args.contains("values") && !args.at("values").is_null()) values = reader.list("values");
  std::size_t slice_rows = kSliceRows;
  if (args.contains("slice_rows") && !args.at("slice_rows").is_null()) {
    const std::uint64_t asked = reader.u64("slice_rows");
    if (asked == 0) throw reader.invalid("slice_rows", "a slice holds one row at least");
    slice_rows = static_cast<std::size_t>(std::min<std::uint64_t>(asked, std::uint64_t{1} << 20));
  }

  std::shared_ptr<SqlConnection> connection = loaded(db);
  if (!connection) return reply(CommandResult::failure(missing_database(db)));

  connection->submit([db, query = std::move(query), values = std::move(values), slice_rows, reply](SqlConnection& c) {
    if (std::string failure = c.follow_replaced_file(); !failure.empty()) return reply(CommandResult::failure(failure));
    if (!c.db()) return reply(CommandResult::failure(missing_database(db)));
    try {
      StatementHandle stmt = prepare_one(c.db(), c.guard(), query, values);
      reply(CommandResult::success_streamed([&](TextSink& sink) -> Result<> {
        write_column_slices(c.db(), c.guard(), stmt.get(), slice_rows, sink);
        return {};
      }));
    } catch (const Refusal& e) {
      reply(CommandResult::failure(e.what()));
    } catch (const std::exception& e) {  // the library's text (or, rarely, running out of memory)
      reply(CommandResult::failure(std::string(kReadFailed) + e.what()));
    }
  });
}

namespace {

// One statement of a transaction call, as the page sent it.
struct TransactionStatement {
  std::string query;
  nlohmann::json values = nlohmann::json::array();
};

std::vector<TransactionStatement> read_transaction_statements(const nlohmann::json& list) {
  std::vector<TransactionStatement> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& item = list[i];
    const std::string where = "statements[" + std::to_string(i) + "]";
    if (!item.is_object())
      throw ArgError("invalid args `" + where + "` for command `sql.transaction`: " +
                     ArgReader::describe_mismatch(item, "a map with query and values"));
    ArgReader reader{"sql.transaction", item};
    TransactionStatement statement;
    statement.query = reader.text("query");
    if (item.contains("values") && !item.at("values").is_null()) statement.values = reader.list("values");
    out.push_back(std::move(statement));
  }
  return out;
}

// Ends the transaction of a failed call; SQLite may have ended it already.
void roll_back(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

void SqlService::run_transaction(const nlohmann::json& args, const Reply& reply) {
  ArgReader reader{"sql.transaction", args};
  std::string db = reader.text("db");
  std::vector<TransactionStatement> statements = read_transaction_statements(reader.list("statements"));

  std::shared_ptr<SqlConnection> connection = loaded(db);
  if (!connection) return reply(CommandResult::failure(missing_database(db)));

  connection->submit([db, statements = std::move(statements), reply](SqlConnection& c) {
    if (std::string failure = c.follow_replaced_file(); !failure.empty()) return reply(CommandResult::failure(failure));
    if (!c.db()) return reply(CommandResult::failure(missing_database(db)));
    sqlite3* handle = c.db();
    StatementGuard& guard = c.guard();
    // IMMEDIATE takes the write lock at once (waiting for a host command's transaction within the
    // busy timeout), so that the statements never fail half-way for want of it.
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      return reply(CommandResult::failure(std::string(kChangeFailed) + sqlite3_errmsg(handle)));
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    std::size_t index = 0;
    try {
      guard.in_transaction_call = true;
      for (; index < statements.size(); ++index) {
        const TransactionStatement& statement = statements[index];
        StatementHandle stmt = prepare_one(handle, guard, statement.query, statement.values);
        // A statement with result columns (a read, or a change with RETURNING) answers its rows.
        std::optional<RowObjects> rows;
        if (stmt && sqlite3_column_count(stmt.get()) > 0) rows.emplace(stmt.get());
        std::int64_t changed = run_prepared(handle, guard, stmt.get(), [&rows](sqlite3_stmt* row) {
          if (rows) rows->add(row);
        });
        nlohmann::ordered_json result;
        result["rowsAffected"] = changed;
        result["lastInsertId"] = sqlite3_last_insert_rowid(handle);
        if (rows) result["rows"] = rows->take();
        results.push_back(std::move(result));
      }
      guard.in_transaction_call = false;
      if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) throw DbError(sqlite3_errmsg(handle));
    } catch (const Refusal& e) {
      guard.in_transaction_call = false;
      roll_back(handle);
      // The refusal of one statement, named by its place: nothing of the call was kept.
      std::string reason = e.what();
      if (reason.starts_with(kNotRun)) reason.erase(0, kNotRun.size());
      return reply(CommandResult::failure("The SQL statements were not run: statement " + std::to_string(index + 1) +
                                          " of " + std::to_string(statements.size()) + ": " + reason));
    } catch (const std::exception& e) {
      guard.in_transaction_call = false;
      roll_back(handle);
      return reply(CommandResult::failure(std::string(kChangeFailed) + e.what()));
    }
    reply(CommandResult::success(std::move(results)));
  });
}

void SqlService::close(const nlohmann::json& args, const Reply& reply) {
  // Without arguments every database closes; arguments of another shape close nothing.
  if (!args.is_null() && !args.is_object())
    return reply(
        CommandResult::failure("invalid args for command `sql.close`: " + ArgReader::describe_mismatch(args, "a map")));
  std::vector<std::shared_ptr<SqlConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    if (args.is_object() && args.contains("db") && !args.at("db").is_null()) {
      std::string db = ArgReader("sql.close", args).text("db");
      auto it = connections_.find(db);
      if (it == connections_.end()) return reply(CommandResult::failure(missing_database(db)));
      closing.push_back(it->second);
      connections_.erase(it);
    } else {
      for (auto& [url, c] : connections_) closing.push_back(c);
      connections_.clear();
    }
  }
  if (closing.empty()) return reply(CommandResult::success(true));
  // Each connection closes after the statements already queued on it; the answer follows the last.
  auto remaining = std::make_shared<std::atomic<std::size_t>>(closing.size());
  auto shared_reply = std::make_shared<Reply>(reply);
  for (auto& c : closing) {
    c->submit([remaining, shared_reply](SqlConnection& conn) {
      conn.close_now();
      if (remaining->fetch_sub(1) == 1) (*shared_reply)(CommandResult::success(true));
    });
    c->finish();
  }
}

}  // namespace ostrabel
