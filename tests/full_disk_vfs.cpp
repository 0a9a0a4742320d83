/*
 * Provides a SQLite VFS that wraps the default one and fails writes once a byte budget runs out,
 * so tests can stand in a full disk. register_full_disk_vfs copies the default VFS under
 * kFullDiskVfs and replaces only xOpen. Each opened file is a ShimFile whose methods forward to
 * the base VFS's file stored right after it, and only xWrite consults the budget. FullDisk arms
 * the budget while it lives, and take_full_disk_write_count reports and resets the count of writes
 * that went through.
 */
#include "full_disk_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace ostrabel::testing_support {

namespace {

// g_base is the default VFS that does the real work, and g_vfs is its copy with xOpen replaced.
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
// Bytes that may still be written; negative while no FullDisk is armed.
std::atomic<std::int64_t> g_budget{-1};
// This counts write calls passed to the real files across all connections, and only those that
// were allowed.
std::atomic<int> g_writes{0};

// Each file of the shim is followed in memory by the base VFS's file it forwards to.
struct ShimFile {
  // This field must come first so that SQLite's sqlite3_file* can be cast to ShimFile*.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
const sqlite3_io_methods& methods(sqlite3_file* file) { return *real(file)->pMethods; }

// Unarmed (budget -1), every write is allowed. A write larger than what is left fails and sets the
// budget to 0, so later writes fail too. With FullDisk(0), any write of one or more bytes fails.
// compare_exchange_weak reloads "left" on failure and may fail spuriously, so the loop retries
// until it either deducts the bytes or refuses the write.
bool spend(std::int64_t bytes) {
  std::int64_t left = g_budget.load();
  while (left >= 0) {
    if (left < bytes) {
      g_budget.store(0);
      return false;
    }
    if (g_budget.compare_exchange_weak(left, left - bytes)) return true;
  }
  return true;
}

int shim_close(sqlite3_file* f) { return methods(f).xClose(real(f)); }
int shim_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return methods(f).xRead(real(f), buffer, amount, offset);
}
int shim_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  // A refused write returns SQLITE_FULL without touching the real file, and it is not counted.
  if (!spend(amount)) return SQLITE_FULL;
  ++g_writes;
  return methods(f).xWrite(real(f), buffer, amount, offset);
}
int shim_truncate(sqlite3_file* f, sqlite3_int64 size) { return methods(f).xTruncate(real(f), size); }
int shim_sync(sqlite3_file* f, int flags) { return methods(f).xSync(real(f), flags); }
int shim_file_size(sqlite3_file* f, sqlite3_int64* size) { return methods(f).xFileSize(real(f), size); }
int shim_lock(sqlite3_file* f, int level) { return methods(f).xLock(real(f), level); }
int shim_unlock(sqlite3_file* f, int level) { return methods(f).xUnlock(real(f), level); }
int shim_check_reserved(sqlite3_file* f, int* out) { return methods(f).xCheckReservedLock(real(f), out); }
int shim_file_control(sqlite3_file* f, int op, void* arg) { return methods(f).xFileControl(real(f), op, arg); }
int shim_sector_size(sqlite3_file* f) { return methods(f).xSectorSize(real(f)); }
int shim_device(sqlite3_file* f) { return methods(f).xDeviceCharacteristics(real(f)); }
int shim_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return methods(f).xShmMap(real(f), page, size, extend, out);
}
int shim_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return methods(f).xShmLock(real(f), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file* f) { methods(f).xShmBarrier(real(f)); }
int shim_shm_unmap(sqlite3_file* f, int remove) { return methods(f).xShmUnmap(real(f), remove); }
int shim_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return methods(f).xFetch(real(f), offset, amount, out);
}
int shim_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return methods(f).xUnfetch(real(f), offset, page);
}

// This is a version 3 table, so the shared-memory and fetch methods are present too. Each one
// forwards to the base file.
const sqlite3_io_methods kShimMethods = {
    3,
    shim_close,
    shim_read,
    shim_write,
    shim_truncate,
    shim_sync,
    shim_file_size,
    shim_lock,
    shim_unlock,
    shim_check_reserved,
    shim_file_control,
    shim_sector_size,
    shim_device,
    shim_shm_map,
    shim_shm_lock,
    shim_shm_barrier,
    shim_shm_unmap,
    shim_fetch,
    shim_unfetch,
};

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // The real file sits in the szOsFile bytes reserved beyond the ShimFile at registration.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  int rc = g_base->xOpen(g_base, name, shim->real, flags, out_flags);
  // SQLite closes a file only when its methods are set; they are set exactly when the base
  // VFS set its own.
  shim->base.pMethods = shim->real->pMethods ? &kShimMethods : nullptr;
  return rc;
}

}  // namespace

void register_full_disk_vfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    // Each file slot must hold the shim and the base VFS's file one after the other.
    g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_base->szOsFile;
    g_vfs.zName = kFullDiskVfs;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = shim_open;
    // With makeDefault 0, only connections that name kFullDiskVfs go through the shim.
    sqlite3_vfs_register(&g_vfs, 0);
  });
}

// exchange(0) reads the count and resets it in one step, so each call reports only the writes
// since the previous one.
int take_full_disk_write_count() { return g_writes.exchange(0); }

FullDisk::FullDisk(std::int64_t bytes) {
  register_full_disk_vfs();
  // The VFS is registered before the budget is set. Repeated constructions register it only once,
  // through call_once.
  g_budget.store(bytes);
}

// Setting the budget to -1 disarms it, so writes pass freely once the scope ends.
FullDisk::~FullDisk() { g_budget.store(-1); }

}  // namespace ostrabel::testing_support
