#pragma once
// A SQLite VFS for tests that behaves like a disk running full: a shim over the default VFS
// whose writes fail with SQLITE_FULL once a budget of bytes is spent. Connections opened
// through it (by name, `kFullDiskVfs`) write normally until a `FullDisk` is armed.
//
//   HostContext host;  host.database_vfs = kFullDiskVfs;
//   { FullDisk full(0); ...the command under test fails to write... }   // disarmed again here
#include <cstdint>

namespace ostrabel::testing_support {

inline constexpr const char* kFullDiskVfs = "ostrabel-test-full-disk";

// Registers the VFS once (not as the default); safe to call from every test.
void register_full_disk_vfs();

// How many writes the VFS has handed on (files of every kind) since the last call.
int take_full_disk_write_count();

// While it lives, writes through the VFS succeed for `bytes` more bytes in all, then fail.
class FullDisk {
 public:
  explicit FullDisk(std::int64_t bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

}  // namespace ostrabel::testing_support
