#include "core/database_copy.h"

#include <string>

namespace ostrabel {

DatabaseCopy::DatabaseCopy(Database& into, Database& from) {
  // A copy of a source without a page would end at its first step, leaving the destination empty.
  {
    auto pages = from.prepare("PRAGMA page_count");
    if (!pages.step() || pages.integer(0) < 1) throw DbError("the new database holds no page");
  }
  backup_ = sqlite3_backup_init(into.handle(), "main", from.handle(), "main");
  if (!backup_) throw DbError(into.last_error());
  // No page is copied yet: the first step takes the destination's write lock and keeps it until
  // the copy ends. From here on the source's own writes are followed, page by page, by the copy.
  const int rc = sqlite3_backup_step(backup_, 0);
  if (rc != SQLITE_OK) {
    sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    throw DbError(sqlite3_errstr(rc));
  }
}

DatabaseCopy::~DatabaseCopy() {
  if (backup_) sqlite3_backup_finish(backup_);
}

void DatabaseCopy::complete() {
  const int rc = sqlite3_backup_step(backup_, -1);
  // Finishing a copy that did not end rolls the destination back.
  const int finished = sqlite3_backup_finish(backup_);
  backup_ = nullptr;
  if (rc != SQLITE_DONE) throw DbError(sqlite3_errstr(rc));
  if (finished != SQLITE_OK) throw DbError(sqlite3_errstr(finished));
}

}  // namespace ostrabel
