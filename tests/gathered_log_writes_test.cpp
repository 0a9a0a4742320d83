#include "core/gathered_log_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "backup_test_support.h"
#include "core/local_database.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;

// A VFS over SQLite's default that counts the writes its write-ahead logs are handed.
std::atomic<int> g_log_writes{0};
sqlite3_vfs* g_default = nullptr;
sqlite3_vfs g_counting;
constexpr const char* kCountingVfs = "ostrabel-test-counting";

struct CountingFile {
  sqlite3_file file;
  sqlite3_file* real;
};
sqlite3_file* counted(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }
const sqlite3_io_methods& counted_base(sqlite3_file* f) { return *counted(f)->pMethods; }

const sqlite3_io_methods kCountingMethods = {
    1,
    [](sqlite3_file* f) { return counted_base(f).xClose(counted(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) { return counted_base(f).xRead(counted(f), b, n, at); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
      ++g_log_writes;
      return counted_base(f).xWrite(counted(f), b, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return counted_base(f).xTruncate(counted(f), size); },
    [](sqlite3_file* f, int flags) { return counted_base(f).xSync(counted(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return counted_base(f).xFileSize(counted(f), size); },
    [](sqlite3_file* f, int level) { return counted_base(f).xLock(counted(f), level); },
    [](sqlite3_file* f, int level) { return counted_base(f).xUnlock(counted(f), level); },
    [](sqlite3_file* f, int* out) { return counted_base(f).xCheckReservedLock(counted(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return counted_base(f).xFileControl(counted(f), op, arg); },
    [](sqlite3_file* f) { return counted_base(f).xSectorSize(counted(f)); },
    [](sqlite3_file* f) { return counted_base(f).xDeviceCharacteristics(counted(f)); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const char* counting_vfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_default = sqlite3_vfs_find(nullptr);
    g_counting = *g_default;
    g_counting.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_default->szOsFile;
    g_counting.zName = kCountingVfs;
    g_counting.pNext = nullptr;
    g_counting.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
      if (!(flags & SQLITE_OPEN_WAL)) return g_default->xOpen(g_default, name, file, flags, out);
      auto* counting = reinterpret_cast<CountingFile*>(file);
      counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
      const int rc = g_default->xOpen(g_default, name, counting->real, flags, out);
      counting->file.pMethods = counting->real->pMethods ? &kCountingMethods : nullptr;
      return rc;
    };
    sqlite3_vfs_register(&g_counting, 0);
  });
  return kCountingVfs;
}

// What the rows of `t` hold, read by a connection of its own through SQLite's default VFS.
std::string contents_of(const std::filesystem::path& file) {
  auto db = open_database(file);
  EXPECT_TRUE(db.ok()) << db.error();
  auto stmt = db->prepare(
      "SELECT count(*) || ':' || coalesce(sum(length(body)), 0) || ':' || "
      "coalesce(sum(n * unicode(substr(body, 1 + n % 50, 1))), 0) FROM t");
  EXPECT_TRUE(stmt.step());
  return stmt.text(0);
}

struct GatherCase {
  const char* name;
  int cache_pages;  // 0: SQLite's own; a few: pages spill into the log before the commit
  bool again;       // every row changed a second time in the same transaction
  bool gathered;    // the log is written in order, and so in far fewer pieces
};

// What one transaction wrote: how many writes its log was handed, and what another connection
// read right after the commit, while the writer was still open.
struct Written {
  int log_writes = 0;
  std::string read_after_commit;
};

// Writes the rows of one transaction into a new database in write-ahead-log mode at `file`
// through `vfs`, and checks that another connection sees nothing of them before the commit.
Written write_rows(const std::filesystem::path& file, const char* vfs, const GatherCase& c) {
  testing_support::run_sql(file, "PRAGMA journal_mode = WAL; CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT);");
  auto writer = open_database(file, {.vfs = vfs});
  EXPECT_TRUE(writer.ok()) << writer.error();
  writer->exec("PRAGMA synchronous = FULL");
  if (c.cache_pages) writer->exec("PRAGMA cache_size = " + std::to_string(c.cache_pages));
  const std::string before = contents_of(file);
  g_log_writes = 0;
  writer->exec("BEGIN IMMEDIATE");
  writer->exec(
      // Keys in a scattered order: pages spill and are read back while the transaction goes on.
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 3000), s AS ("
      "SELECT n * 1237 % 3001 AS m FROM k) "
      "INSERT INTO t SELECT m, printf('%.*c', 300 + m % 200, char(65 + m % 26)) FROM s");
  if (c.again) writer->exec("UPDATE t SET body = lower(substr(body, 2)) || 'z'");
  EXPECT_EQ(contents_of(file), before) << c.name;
  writer->exec("COMMIT");
  return {g_log_writes, contents_of(file)};
}

// Rows written in one transaction through the gathering VFS, in a database in write-ahead-log
// mode: whether the pages wait for the commit in memory or spill into the log before it (and
// are read back from it, or written again in place), another connection reads exactly what the
// same transaction wrote through SQLite's own writes, and nothing of it before the commit; the
// file holds it once the log has been copied into it. A log written in order reaches the file in
// far fewer pieces than SQLite made.
TEST(GatheredLogWrites, LandWholeAndInFewerWrites) {
  const GatherCase cases[] = {
      {"in memory until the commit", 0, false, true},
      {"spilled before the commit", 8, false, false},
      {"spilled and written again", 8, true, false},
  };
  for (const GatherCase& c : cases) {
    TempFolder folder;
    const auto plain = folder.path() / "plain.db";
    const auto gathered = folder.path() / "gathered.db";
    const char* vfs = gathered_log_writes_vfs(counting_vfs());
    ASSERT_NE(vfs, nullptr);
    const Written by_sqlite = write_rows(plain, counting_vfs(), c);
    const Written by_gathering = write_rows(gathered, vfs, c);
    EXPECT_EQ(by_gathering.read_after_commit, by_sqlite.read_after_commit) << c.name;
    EXPECT_NE(by_gathering.read_after_commit, "0:0:0") << c.name;
    EXPECT_EQ(contents_of(gathered), contents_of(plain)) << c.name;
    if (c.gathered) {
      EXPECT_LT(by_gathering.log_writes * 8, by_sqlite.log_writes) << c.name;
    }
    EXPECT_LE(by_gathering.log_writes, by_sqlite.log_writes) << c.name;

    // Copied into the file, the log leaves a sound database holding the same rows.
    testing_support::run_sql(gathered, "PRAGMA wal_checkpoint(TRUNCATE)");
    const auto alone = folder.path() / "alone.db";
    std::filesystem::copy_file(gathered, alone);
    auto check = open_database(alone);
    ASSERT_TRUE(check.ok());
    auto integrity = check->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(integrity.step());
    EXPECT_EQ(integrity.text(0), "ok") << c.name;
    check = Database();
    EXPECT_EQ(contents_of(alone), contents_of(plain)) << c.name;
  }
}

// One VFS per base, found again by the same name; a base SQLite does not know has none.
TEST(GatheredLogWrites, OneVfsPerBase) {
  const char* first = gathered_log_writes_vfs(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first), std::string(gathered_log_writes_vfs(nullptr)));
  EXPECT_NE(sqlite3_vfs_find(first), nullptr);
  const char* counted = gathered_log_writes_vfs(counting_vfs());
  ASSERT_NE(counted, nullptr);
  EXPECT_NE(std::string(counted), std::string(first));
  EXPECT_EQ(gathered_log_writes_vfs("no-such-vfs"), nullptr);
}

}  // namespace
}  // namespace ostrabel
