#include "core/memory_page_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "backup_test_support.h"
#include "core/local_database.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;

Database memory_database() {
  auto opened = open_database(":memory:", {.create = true, .one_thread = true});
  EXPECT_TRUE(opened.ok()) << opened.error();
  return std::move(*opened);
}

std::int64_t integer(Database& db, const std::string& sql) {
  Statement s = db.prepare(sql);
  EXPECT_TRUE(s.step()) << sql;
  return s.integer(0);
}

std::string text(Database& db, const std::string& sql) {
  Statement s = db.prepare(sql);
  EXPECT_TRUE(s.step()) << sql;
  return s.text(0);
}

// `rows` rows of about 300 bytes each, numbered from `first`.
void add_rows(Database& db, int first, int rows) {
  db.exec("WITH RECURSIVE k(n) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT n + 1 FROM k WHERE n < " +
          std::to_string(first + rows - 1) + ") INSERT INTO t (n, body) SELECT n, printf('%0300d', n) FROM k");
}

// The rows 1..n as add_rows wrote them: their count and the sum of their numbers.
void expect_rows(Database& db, std::int64_t n) {
  EXPECT_EQ(integer(db, "SELECT count(*) FROM t"), n);
  EXPECT_EQ(integer(db, "SELECT coalesce(sum(n), 0) FROM t"), n * (n + 1) / 2);
  EXPECT_EQ(integer(db, "SELECT count(*) FROM t WHERE body <> printf('%0300d', n)"), 0);
  EXPECT_EQ(text(db, "PRAGMA integrity_check"), "ok");
}

void copy_whole(Database& into, Database& from) {
  sqlite3_backup* copy = sqlite3_backup_init(into.handle(), "main", from.handle(), "main");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(sqlite3_backup_step(copy, -1), SQLITE_DONE);
  EXPECT_EQ(sqlite3_backup_finish(copy), SQLITE_OK);
}

TEST(MemoryPageCache, IsInPlaceBeforeTheFirstConnection) { EXPECT_TRUE(memory_page_cache_in_use()); }

TEST(MemoryPageCache, ADatabaseInMemoryKeepsEveryPage) {
  // From one page to many blocks of pages: an index makes pages of another tree beside the rows.
  for (int rows : {1, 100, 20'000}) {
    Database db = memory_database();
    db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    add_rows(db, 1, rows);
    db.exec("CREATE INDEX t_body ON t (body)");
    expect_rows(db, rows);
    EXPECT_GT(integer(db, "PRAGMA page_count"), rows / 20) << rows;
  }
}

TEST(MemoryPageCache, ADatabaseGrowingOverManyBlocksClosedAtAnyPointOfItsGrowth) {
  // Each block past the first is laid out ahead of the database on a thread of its own: a
  // database closed while that thread lays one out, and one that takes blocks faster than they
  // are laid out ahead, keep and give back every page.
  for (int rows : {1'000, 15'000, 16'000, 30'000, 150'000}) {
    Database db = memory_database();
    db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    add_rows(db, 1, rows);
    expect_rows(db, rows);
  }
  for (int round = 0; round < 20; ++round) {
    Database db = memory_database();
    db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    add_rows(db, 1, 15'000 + round * 100);
    EXPECT_EQ(integer(db, "SELECT count(*) FROM t"), 15'000 + round * 100);
  }
}

TEST(MemoryPageCache, ARolledBackWriteLeavesTheRowsBefore) {
  Database db = memory_database();
  db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
  add_rows(db, 1, 1'000);
  const std::int64_t pages = integer(db, "PRAGMA page_count");
  {
    Transaction transaction(db, Transaction::Kind::Immediate);
    add_rows(db, 1'001, 10'000);
    db.exec("DELETE FROM t WHERE n <= 500");
    ASSERT_FALSE(transaction.rollback());
  }
  expect_rows(db, 1'000);
  EXPECT_EQ(integer(db, "PRAGMA page_count"), pages);
  // The pages let go of are taken again.
  add_rows(db, 1'001, 10'000);
  expect_rows(db, 11'000);
}

TEST(MemoryPageCache, ASavepointRolledBackInsideAWrite) {
  Database db = memory_database();
  db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
  Transaction transaction(db, Transaction::Kind::Immediate);
  add_rows(db, 1, 2'000);
  db.exec("SAVEPOINT more");
  add_rows(db, 2'001, 5'000);
  db.exec("ROLLBACK TO more");
  db.exec("RELEASE more");
  transaction.commit();
  expect_rows(db, 2'000);
}

TEST(MemoryPageCache, PagesMovedAndFreedAsTheDatabaseShrinks) {
  // Full auto-vacuum moves pages to the end's free places at every commit; VACUUM lays every page
  // out anew.
  for (const char* shrink : {"PRAGMA auto_vacuum = FULL", "PRAGMA auto_vacuum = NONE"}) {
    Database db = memory_database();
    db.exec(shrink);
    db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    db.exec("CREATE TABLE u (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    add_rows(db, 1, 6'000);
    db.exec("INSERT INTO u SELECT * FROM t");
    const std::int64_t pages = integer(db, "PRAGMA page_count");
    db.exec("DROP TABLE u");
    db.exec("VACUUM");
    EXPECT_LT(integer(db, "PRAGMA page_count"), pages) << shrink;
    expect_rows(db, 6'000);
    add_rows(db, 6'001, 1'000);
    expect_rows(db, 7'000);
  }
}

TEST(MemoryPageCache, DatabasesInMemoryOnThreadsOfTheirOwn) {
  std::vector<std::int64_t> counts(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&counts, i] {
      Database db = memory_database();
      db.exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
      const int rows = 3'000 * static_cast<int>(i + 1);
      add_rows(db, 1, rows);
      if (integer(db, "SELECT sum(n) FROM t") == static_cast<std::int64_t>(rows) * (rows + 1) / 2)
        counts[i] = integer(db, "SELECT count(*) FROM t");
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counts, (std::vector<std::int64_t>{3'000, 6'000, 9'000, 12'000}));
}

TEST(MemoryPageCache, ADatabaseInAFileIsCopiedIntoAndOutOfMemory) {
  // A file keeps SQLite's own cache (small here, so that pages leave it); the online backup copies
  // it into memory and back into another file.
  TempFolder folder;
  {
    auto file = open_database(folder.path() / "a.db", {.create = true});
    ASSERT_TRUE(file.ok()) << file.error();
    file->exec("PRAGMA cache_size = 10");
    file->exec("CREATE TABLE t (n INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    add_rows(*file, 1, 5'000);
    expect_rows(*file, 5'000);
    Database memory = memory_database();
    copy_whole(memory, *file);
    expect_rows(memory, 5'000);
    auto other = open_database(folder.path() / "b.db", {.create = true});
    ASSERT_TRUE(other.ok()) << other.error();
    copy_whole(*other, memory);
  }
  auto reopened = open_database(folder.path() / "b.db", {});
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  expect_rows(*reopened, 5'000);
}

}  // namespace
}  // namespace ostrabel
