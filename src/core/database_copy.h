#pragma once
// Puts one database's pages in place of another's through SQLite's online backup: the
// destination is locked against other writers from the start of the copy until it ends, so that
// a file can be built beside the destination while nothing else writes to the destination, and
// then takes its place in one commit. Readers of a destination in write-ahead-log mode go on
// reading what it held until that commit.
#include <sqlite3.h>

#include "core/local_database.h"

namespace ostrabel {

class DatabaseCopy {
 public:
  // Takes the write lock of `into` (waiting as long as its busy timeout allows) for the copy of
  // `from`, which must hold at least one page and stays open until the copy ends. Neither
  // connection may be in a transaction, and `into` is used for nothing else meanwhile; `from`
  // may be written to, by this connection only. Throws DbError with the library's text.
  DatabaseCopy(Database& into, Database& from);
  // Lets go of the lock without changing `into`, unless complete() ran.
  ~DatabaseCopy();
  DatabaseCopy(const DatabaseCopy&) = delete;
  DatabaseCopy& operator=(const DatabaseCopy&) = delete;

  // Copies every page of `from` as it stands now into `into` and commits: `into` then holds
  // exactly what `from` holds. On failure nothing of `from` stays in `into`, and the lock is let
  // go; throws DbError with the library's text.
  void complete();

 private:
  sqlite3_backup* backup_ = nullptr;
};

}  // namespace ostrabel
