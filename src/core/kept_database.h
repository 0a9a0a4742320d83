#pragma once
// One connection to the business database, opened at the first call that needs it and kept for
// the calls after it, instead of one connection per call. Calls take turns on it: one runs at a
// time, on whatever thread it arrives. Before each call the file is checked to be the one the
// connection opened; when it was removed or replaced, the connection is closed and the file
// opened again (or the open's failure answered), so that nothing is ever written to a file that
// is gone. `close` ends it at shutdown, after which calls open no connection.
//
//   Result<bool> written = kept.with_connection([&](Database& db) { return adjust(db, ...); });
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/file_id.h"
#include "core/local_database.h"
#include "core/result.h"

namespace ostrabel {

inline constexpr const char* kClosingMessage = "Ostrabel is closing; the local business database is no longer open.";

class KeptDatabase {
 public:
  // `vfs`: the SQLite VFS to open with (empty: the default; tests name one that injects faults).
  explicit KeptDatabase(std::filesystem::path path, std::string vfs = {});
  KeptDatabase(const KeptDatabase&) = delete;
  KeptDatabase& operator=(const KeptDatabase&) = delete;

  // Runs `work` (Database& -> Result<T>) on the open connection, opening it first when needed;
  // answers the failure of the open (the sentence of `open_local_database`) without running it.
  template <typename Work>
  auto with_connection(Work&& work) -> decltype(work(std::declval<Database&>())) {
    std::lock_guard lock(mutex_);
    Result<Database*> db = connection();
    if (!db) return fail(std::move(db).error());
    return std::forward<Work>(work)(**db);
  }

  // Closes the connection once the call running on it has ended; the next call opens the file
  // again.
  void release();

  // Closes the connection; from now on every call answers that the application is closing.
  void close();

 private:
  // The open connection, opened afresh when needed; called with `mutex_` held.
  Result<Database*> connection();

  std::filesystem::path path_;
  std::string vfs_;
  std::mutex mutex_;
  std::optional<Database> db_;
  FileId opened_;
  bool closed_ = false;
};

}  // namespace ostrabel
