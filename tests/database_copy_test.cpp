/*
 * Checks DatabaseCopy, which makes one open SQLite database hold another's content. Once
 * complete() runs, the destination holds exactly the source's rows, including writes made to the
 * source after the copy began. While the copy object lives it holds the destination's write lock.
 * Dropping it without complete(), or starting it from a source with no pages, leaves the
 * destination unchanged and unlocked. The fixture runs each case in both journal modes, and the
 * helpers read rows and probe the lock through connections of their own, so they see only what is
 * committed.
 */
#include "core/database_copy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;

// The fixture's parameter: the journal mode the destination is created in.
enum class Journal { rollback, write_ahead_log };

// The numbers table `t` holds, read by a connection of its own.
std::set<std::int64_t> numbers_in(const std::filesystem::path& path) {
  auto db = open_database(path);
  EXPECT_TRUE(db.ok()) << db.error();
  std::set<std::int64_t> numbers;
  auto stmt = db->prepare("SELECT n FROM t");
  while (stmt.step()) numbers.insert(stmt.integer(0));
  return numbers;
}

// Whether a writer that does not wait finds the file's write lock free.
bool writer_gets_in(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // With a zero busy timeout, BEGIN IMMEDIATE fails at once with SQLITE_BUSY instead of waiting
  // while another connection holds the write lock.
  sqlite3_busy_timeout(db, 0);
  const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  // The rollback runs whether or not the begin succeeded, so a probe that got in never keeps the
  // lock.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

class CopyingADatabase : public ::testing::TestWithParam<Journal> {
 protected:
  void SetUp() override {
    // An empty string leaves the default rollback journal.
    const std::string mode = GetParam() == Journal::write_ahead_log ? "PRAGMA journal_mode = WAL;" : "";
    // The destination starts with rows 1, 2 and 3 and the source with 7 and 8, so each outcome
    // shows which file's rows survived.
    testing_support::run_sql(into_path, mode + "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    testing_support::run_sql(from_path, "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (7), (8);");
    auto into_db = open_database(into_path);
    auto from_db = open_database(from_path);
    ASSERT_TRUE(into_db.ok() && from_db.ok());
    into = std::move(*into_db);
    from = std::move(*from_db);
  }

  // The paths below are built from folder.path(), so the folder must stay declared before them.
  TempFolder folder;
  const std::filesystem::path into_path = folder.path() / "lindenvale.db";
  const std::filesystem::path from_path = folder.path() / "new.db";
  Database into, from;
};

TEST_P(CopyingADatabase, TheDestinationThenHoldsWhatTheSourceHolds) {
  DatabaseCopy copy(into, from);
  copy.complete();
  EXPECT_EQ(numbers_in(into_path), (std::set<std::int64_t>{7, 8}));
  EXPECT_TRUE(writer_gets_in(into_path));
}

TEST_P(CopyingADatabase, WritesToTheSourceAfterTheStartAreCopiedToo) {
  DatabaseCopy copy(into, from);
  from.exec("INSERT INTO t VALUES (9)");
  copy.complete();
  EXPECT_EQ(numbers_in(into_path), (std::set<std::int64_t>{7, 8, 9}));
}

TEST_P(CopyingADatabase, OtherWritersWaitUntilItEndsAndAnAbandonedCopyChangesNothing) {
  {
    DatabaseCopy copy(into, from);
    // The lock is held from construction onward, not only during complete().
    EXPECT_FALSE(writer_gets_in(into_path));
    from.exec("INSERT INTO t VALUES (9)");
  }
  // Destroying the copy without complete() keeps rows 1, 2 and 3 and frees the lock, even though
  // the source gained row 9.
  EXPECT_EQ(numbers_in(into_path), (std::set<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(writer_gets_in(into_path));
}

TEST_P(CopyingADatabase, ASourceWithoutAPageIsRefusedAndChangesNothing) {
  const auto empty_path = folder.path() / "empty.db";
  // Created but never written, so the source has no page; the constructor throws DbError before it
  // touches or locks the destination.
  auto empty = open_database(empty_path, {.create = true});
  ASSERT_TRUE(empty.ok());
  EXPECT_THROW(DatabaseCopy(into, *empty), DbError);
  EXPECT_EQ(numbers_in(into_path), (std::set<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(writer_gets_in(into_path));
}

INSTANTIATE_TEST_SUITE_P(Journals, CopyingADatabase, ::testing::Values(Journal::rollback, Journal::write_ahead_log),
                         [](const ::testing::TestParamInfo<Journal>& info) {
                           // Names each instantiation so that test output shows which journal mode
                           // failed.
                           return info.param == Journal::rollback ? "RollbackJournal" : "WriteAheadLog";
                         });

// Readers of a database in write-ahead-log mode read its rows as they were until the copy ends.
TEST(CopyingALoggedDatabase, ReadersSeeTheOldRowsUntilTheEnd) {
  TempFolder folder;
  const auto into_path = folder.path() / "lindenvale.db";
  testing_support::run_sql(into_path,
                           "PRAGMA journal_mode = WAL; CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1);");
  testing_support::run_sql(folder.path() / "new.db", "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (7);");
  auto into = open_database(into_path);
  auto from = open_database(folder.path() / "new.db");
  ASSERT_TRUE(into.ok() && from.ok());
  DatabaseCopy copy(*into, *from);
  // A separate reader still sees row 1 while the copy is open, and sees row 7 only after
  // complete().
  EXPECT_EQ(numbers_in(into_path), (std::set<std::int64_t>{1}));
  copy.complete();
  EXPECT_EQ(numbers_in(into_path), (std::set<std::int64_t>{7}));
}

}  // namespace
}  // namespace ostrabel
