#include "core/later_checkpoint.h"

#include <memory>
#include <system_error>
#include <utility>

namespace ostrabel {

namespace {

// Writes the log out to the disk, through the connection's own handle of it, then copies what no
// reader still needs from the log into the file, waiting for no lock.
void write_out_and_checkpoint(Database& connection) {
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
      log->pMethods)
    log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
  sqlite3_wal_checkpoint_v2(connection.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace

LaterCheckpoints::~LaterCheckpoints() { wait(); }

void LaterCheckpoints::start(Database connection) {
  std::lock_guard lock(mutex_);
  if (running_.joinable()) running_.join();
  // Shared with the thread, so that the connection is still here when no thread can be had.
  auto owned = std::make_shared<Database>(std::move(connection));
  try {
    running_ = std::thread([owned] { write_out_and_checkpoint(*owned); });
  } catch (const std::system_error&) {
    write_out_and_checkpoint(*owned);
  }
}

void LaterCheckpoints::wait() {
  std::lock_guard lock(mutex_);
  if (running_.joinable()) running_.join();
}

}  // namespace ostrabel
