#include "core/gathered_log_writes.h"

#include <gtest/gtest.h>

#include <string>

#include "backup_test_support.h"
#include "core/local_database.h"
#include "full_disk_vfs.h"

namespace ostrabel {
namespace {

using testing_support::kFullDiskVfs;
using testing_support::take_full_disk_write_count;
using testing_support::TempFolder;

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

// What one transaction wrote: how many writes its log was handed (through the full-disk VFS,
// which counts them), and what another connection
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
  take_full_disk_write_count();
  writer->exec("BEGIN IMMEDIATE");
  writer->exec(
      // Keys in a scattered order: pages spill and are read back while the transaction goes on.
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 3000), s AS ("
      "SELECT n * 1237 % 3001 AS m FROM k) "
      "INSERT INTO t SELECT m, printf('%.*c', 300 + m % 200, char(65 + m % 26)) FROM s");
  if (c.again) writer->exec("UPDATE t SET body = lower(substr(body, 2)) || 'z'");
  EXPECT_EQ(contents_of(file), before) << c.name;
  writer->exec("COMMIT");
  // Only the log is written before the commit and at it (SQLite maps the log's index).
  return {take_full_disk_write_count(), contents_of(file)};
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
    testing_support::register_full_disk_vfs();
    const char* vfs = gathered_log_writes_vfs(kFullDiskVfs);
    ASSERT_NE(vfs, nullptr);
    const Written by_sqlite = write_rows(plain, kFullDiskVfs, c);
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
  testing_support::register_full_disk_vfs();
  const char* counted = gathered_log_writes_vfs(kFullDiskVfs);
  ASSERT_NE(counted, nullptr);
  EXPECT_NE(std::string(counted), std::string(first));
  EXPECT_EQ(gathered_log_writes_vfs("no-such-vfs"), nullptr);
}

}  // namespace
}  // namespace ostrabel
