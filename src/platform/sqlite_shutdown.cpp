#include "platform/sqlite_shutdown.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace ostrabel {

namespace {

// How many virtual machine steps of a statement run between two checks: often enough that a
// long statement ends within a fraction of a millisecond, rarely enough to cost nothing.
constexpr int kStepsBetweenChecks = 1000;

std::atomic<bool> g_stopped{false};

int check_stopped(void*) { return g_stopped.load(std::memory_order_relaxed) ? 1 : 0; }

// Runs for every connection as it opens (SQLite's automatic extensions).
int watch_connection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_progress_handler(db, kStepsBetweenChecks, check_stopped, nullptr);
  return SQLITE_OK;
}

}  // namespace

void watch_sqlite_connections() {
  static std::once_flag installed;
  std::call_once(installed, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(watch_connection)); });
}

void stop_sqlite_work() { g_stopped.store(true); }

void resume_sqlite_work() { g_stopped.store(false); }

bool sqlite_work_stopped() { return g_stopped.load(); }

}  // namespace ostrabel
