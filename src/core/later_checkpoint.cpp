#include "core/later_checkpoint.h"

#include <memory>
#include <system_error>
#include <utility>

namespace ostrabel {

namespace {

// Copies what no reader still needs from the log into the file, waiting for no lock.
void checkpoint_passively(Database& connection) {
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
    running_ = std::thread([owned] { checkpoint_passively(*owned); });
  } catch (const std::system_error&) {
    checkpoint_passively(*owned);
  }
}

void LaterCheckpoints::wait() {
  std::lock_guard lock(mutex_);
  if (running_.joinable()) running_.join();
}

}  // namespace ostrabel
