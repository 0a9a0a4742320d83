#pragma once
// The page's SQL service: `sql.load {url}`, `sql.execute {db, query, values}`,
// `sql.select {db, query, values}`, `sql.select_columns {db, query, values, slice_rows?}`,
// `sql.transaction {db, statements: [{query, values}]}`, `sql.close {db}`.
//
// - `sqlite:<name>` loads the file <name> of the application's data folder, creating it when
//   missing; only a bare file name is accepted (no folders, no "..", no absolute paths, no
//   `file:` URIs). The answer is the URL, which the page passes back as `db`.
// - A file that is damaged (no SQLite database, or pages that fail SQLite's quick check) is not
//   loaded: the answer is "The local business database is damaged: " and the cause.
// - One connection per loaded database; its statements run in order on a thread of its own. When
//   another file has taken the name since the load (a restore onto a damaged file), the next call
//   opens that file, so nothing is read from or written to the file that was set aside.
// - Foreign keys are on; the file runs in write-ahead-log mode (set at load), and the busy
//   timeout is the host commands' (10 s), so a statement waits for a host command's transaction.
// - The connection is hardened like the host's (defensive mode, no extensions, no two-argument
//   fts3_tokenizer), and ATTACH, DETACH, `writable_schema`, `fts3_tokenizer` and
//   `load_extension` are refused, so the page reaches no other file and no address.
// - One statement per call, its placeholders matched by exactly as many values, always bound;
//   anything else is refused with a sentence and nothing runs. Failures of the library are
//   answered as a sentence ending with ": " and its text.
// - `sql.transaction` runs a list of such statements, each checked like a call of its own, in
//   one transaction: all of them or none. It answers `{rowsAffected, lastInsertId}` per
//   statement, and `rows` (objects, as `sql.select` answers them) for a statement with result
//   columns: a read, or a change with RETURNING. A refusal names the statement by its place, and
//   no statement of the list may begin, end or mark a transaction itself.
// - Rows come back as objects keyed by column name, each value typed by its column's declared
//   type (INTEGER/REAL/NUMERIC columns as numbers, TEXT as text).
// - `sql.select_columns` answers the same rows column-wise, for a page that reads a long answer
//   a part at a time: `{names, slices}`, the column names once, then for each slice of at most
//   `slice_rows` rows (512 unless asked) one text per column, the JSON list of its values there.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/command_result.h"

namespace ostrabel {

class SqlConnection;

class SqlService {
 public:
  // Called exactly once per handled call, on the connection's thread (or at once on the
  // caller's thread for a call refused before it reaches a connection).
  using Reply = std::function<void(CommandResult)>;

  explicit SqlService(std::filesystem::path data_dir);
  // Drops the statements not yet begun, waits for the running ones and ends every connection's
  // thread, closing its database.
  ~SqlService();
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // True when `command` is one of the six SQL service commands (the call is then answered).
  bool handle(std::string_view command, const nlohmann::json& args, const Reply& reply);

  // Closes every connection to `file` once the statement it runs has ended, and returns then;
  // the next call on a loaded database opens the file again (any thread but a connection's).
  void release(const std::filesystem::path& file);

 private:
  void load(const nlohmann::json& args, const Reply& reply);
  void run_statement(std::string_view command, const nlohmann::json& args, const Reply& reply);
  void run_column_select(const nlohmann::json& args, const Reply& reply);
  void run_transaction(const nlohmann::json& args, const Reply& reply);
  // The connection of a loaded database, or null.
  std::shared_ptr<SqlConnection> loaded(const std::string& db);
  void close(const nlohmann::json& args, const Reply& reply);

  std::filesystem::path data_dir_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SqlConnection>> connections_;
  std::vector<std::thread> threads_;  // one per connection ever loaded; joined on destruction
};

// The file a `sqlite:` URL names inside `data_dir`, or an empty path and the refusal in `error`.
std::filesystem::path resolve_database_url(const std::filesystem::path& data_dir, std::string_view url,
                                           std::string& error);

}  // namespace ostrabel
