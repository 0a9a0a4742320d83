#include "core/kept_database.h"

namespace ostrabel {

KeptDatabase::KeptDatabase(std::filesystem::path path, std::string vfs)
    : path_(std::move(path)), vfs_(std::move(vfs)) {}

Result<Database*> KeptDatabase::connection() {
  if (closed_) return fail(kClosingMessage);
  auto current = file_id_of(path_);
  // A file that is gone or another one, or a transaction some failure left open: start afresh.
  if (db_ && (!current || !(*current == opened_) || !sqlite3_get_autocommit(db_->handle()))) db_.reset();
  if (!db_) {
    auto opened = open_local_database(path_, vfs_.empty() ? nullptr : vfs_.c_str());
    if (!opened) return fail(std::move(opened).error());
    // The file as it is now: the one just opened (a file that appears between the check and
    // the open is caught at the next call).
    auto now = file_id_of(path_);
    if (!now) return fail("Could not open the local business database: the file is gone.");
    db_ = std::move(opened).value();
    opened_ = *now;
  }
  return &*db_;
}

void KeptDatabase::release() {
  std::lock_guard lock(mutex_);
  db_.reset();
}

void KeptDatabase::close() {
  std::lock_guard lock(mutex_);
  db_.reset();
  closed_ = true;
}

}  // namespace ostrabel
