#include "core/gathered_log_writes.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace ostrabel {

namespace {

// The most bytes gathered before they are written out: SQLite's own VFS takes less than 128 KiB
// in one write.
constexpr std::size_t kMostGathered = std::size_t{120} << 10;
// How many bytes written one after another the disk is asked to begin writing at once.
constexpr sqlite3_int64 kWritebackBytes = sqlite3_int64{2} << 20;

// A log file of the VFS: the base VFS's file it forwards to follows it in memory.
struct LogFile {
  sqlite3_file file;  // first: SQLite sees this
  sqlite3_file* real;
  sqlite3_int64 start;          // where the gathered bytes go in the file
  std::vector<char>* gathered;  // the writes not yet handed to the file, in order
  // The log's file opened again to ask the disk to begin writing what was written (-1: not
  // asked), and the run of bytes written since it was last asked.
  int writeback;
  sqlite3_int64 written_from, written_to;
};

LogFile* log_of(sqlite3_file* file) { return reinterpret_cast<LogFile*>(file); }
sqlite3_file* real(sqlite3_file* file) { return log_of(file)->real; }
const sqlite3_io_methods& methods(sqlite3_file* file) { return *real(file)->pMethods; }

// Asks the disk to begin writing the run of bytes written (the sync that makes them durable
// still waits for them and reports what failed), and starts a new run.
void begin_writeback(LogFile* log) {
  if (log->written_to > log->written_from)
    ::sync_file_range(log->writeback, log->written_from, log->written_to - log->written_from, SYNC_FILE_RANGE_WRITE);
  log->written_from = log->written_to = 0;
}

// Notes bytes written at `offset`: a large log goes to the disk while the next pages are made,
// so that the sync of its commit waits only for the last of them.
void note_written(LogFile* log, sqlite3_int64 offset, sqlite3_int64 bytes) {
  if (log->writeback < 0) return;
  if (offset != log->written_to) {
    begin_writeback(log);
    log->written_from = log->written_to = offset;
  }
  log->written_to += bytes;
  if (log->written_to - log->written_from >= kWritebackBytes) begin_writeback(log);
}

// Writes bytes through to the file.
int write_through(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = methods(file).xWrite(real(file), buffer, amount, offset);
  if (rc == SQLITE_OK) note_written(log_of(file), offset, amount);
  return rc;
}

// Hands the gathered bytes to the file.
int write_out(sqlite3_file* file) {
  LogFile* log = log_of(file);
  if (log->gathered->empty()) return SQLITE_OK;
  const int rc = write_through(file, log->gathered->data(), static_cast<int>(log->gathered->size()), log->start);
  log->gathered->clear();
  return rc;
}

int log_close(sqlite3_file* file) {
  const int written = write_out(file);
  const int closed = methods(file).xClose(real(file));
  delete log_of(file)->gathered;
  log_of(file)->gathered = nullptr;
  if (log_of(file)->writeback >= 0) ::close(log_of(file)->writeback);
  log_of(file)->writeback = -1;
  return written != SQLITE_OK ? written : closed;
}

int log_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (const int rc = write_out(file); rc != SQLITE_OK) return rc;
  return methods(file).xRead(real(file), buffer, amount, offset);
}

int log_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  LogFile* log = log_of(file);
  std::vector<char>& gathered = *log->gathered;
  const auto bytes = static_cast<std::size_t>(amount);
  const bool follows = !gathered.empty() && offset == log->start + static_cast<sqlite3_int64>(gathered.size());
  if (!follows || gathered.size() + bytes > kMostGathered) {
    if (const int rc = write_out(file); rc != SQLITE_OK) return rc;
    if (bytes >= kMostGathered) return write_through(file, buffer, amount, offset);
    log->start = offset;
  }
  const char* from = static_cast<const char*>(buffer);
  gathered.insert(gathered.end(), from, from + bytes);
  return SQLITE_OK;
}

int log_truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int rc = write_out(file); rc != SQLITE_OK) return rc;
  return methods(file).xTruncate(real(file), size);
}

int log_sync(sqlite3_file* file, int flags) {
  if (const int rc = write_out(file); rc != SQLITE_OK) return rc;
  log_of(file)->written_from = log_of(file)->written_to = 0;  // the sync writes every byte
  return methods(file).xSync(real(file), flags);
}

int log_file_size(sqlite3_file* file, sqlite3_int64* size) {
  if (const int rc = write_out(file); rc != SQLITE_OK) return rc;
  return methods(file).xFileSize(real(file), size);
}

int log_lock(sqlite3_file* file, int level) { return methods(file).xLock(real(file), level); }
int log_unlock(sqlite3_file* file, int level) { return methods(file).xUnlock(real(file), level); }
int log_check_reserved(sqlite3_file* file, int* out) { return methods(file).xCheckReservedLock(real(file), out); }

int log_file_control(sqlite3_file* file, int op, void* arg) {
  if (const int rc = write_out(file); rc != SQLITE_OK) return rc;
  return methods(file).xFileControl(real(file), op, arg);
}

int log_sector_size(sqlite3_file* file) { return methods(file).xSectorSize(real(file)); }
int log_device(sqlite3_file* file) { return methods(file).xDeviceCharacteristics(real(file)); }

// A log is never mapped and holds no index of its own: version 1 of the methods.
const sqlite3_io_methods kLogMethods = {
    1,
    log_close,
    log_read,
    log_write,
    log_truncate,
    log_sync,
    log_file_size,
    log_lock,
    log_unlock,
    log_check_reserved,
    log_file_control,
    log_sector_size,
    log_device,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// One VFS per base: the base VFS's own fields (its methods may read their app data), and an
// open that wraps logs.
struct GatheringVfs {
  sqlite3_vfs vfs{};  // first: SQLite hands this back
  sqlite3_vfs* base = nullptr;
  std::string name;
};

int gathering_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* base = reinterpret_cast<GatheringVfs*>(vfs)->base;
  // Every file but a log is the base VFS's own, laid out where SQLite put this one.
  if (!(flags & SQLITE_OPEN_WAL)) return base->xOpen(base, name, file, flags, out_flags);
  LogFile* log = log_of(file);
  log->file.pMethods = nullptr;
  log->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(LogFile));
  log->start = 0;
  log->gathered = nullptr;
  log->writeback = -1;
  log->written_from = log->written_to = 0;
  const int rc = base->xOpen(base, name, log->real, flags, out_flags);
  // SQLite closes a file only when its methods are set: exactly when the base VFS set its own.
  if (!log->real->pMethods) return rc;
  log->gathered = new (std::nothrow) std::vector<char>();
  if (!log->gathered) {
    log->real->pMethods->xClose(log->real);
    return SQLITE_NOMEM;
  }
  // Where it cannot be opened again, the log is written all the same, and synced as ever.
  if (name) log->writeback = ::open(name, O_RDONLY | O_CLOEXEC);
  log->file.pMethods = &kLogMethods;
  return rc;
}

}  // namespace

const char* gathered_log_writes_vfs(const char* base_name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<GatheringVfs>> registered;
  std::lock_guard lock(mutex);
  sqlite3_vfs* base = sqlite3_vfs_find(base_name);
  if (!base) return nullptr;
  const std::string key = base->zName;
  if (auto found = registered.find(key); found != registered.end()) return found->second->name.c_str();
  auto gathering = std::make_unique<GatheringVfs>();
  gathering->base = base;
  gathering->name = "ostrabel-gathered-log-" + key;
  gathering->vfs = *base;
  gathering->vfs.szOsFile = static_cast<int>(sizeof(LogFile)) + base->szOsFile;
  gathering->vfs.zName = gathering->name.c_str();
  gathering->vfs.pNext = nullptr;
  gathering->vfs.xOpen = gathering_open;
  if (sqlite3_vfs_register(&gathering->vfs, 0) != SQLITE_OK) return nullptr;
  return registered.emplace(key, std::move(gathering)).first->second->name.c_str();
}

}  // namespace ostrabel
