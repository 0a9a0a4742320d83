/*
 * Checks open_local_database and the Transaction guard. Opening never creates a missing file or
 * folder. It turns on foreign keys, a ten-second busy timeout and several hardening settings. The
 * guard tests open through a VFS that can simulate a full disk. They show that an open guard rolls
 * back when it goes out of scope, that commit ends it, and that after SQLite has itself ended the
 * transaction the guard is closed and needs no rollback.
 */
#include "core/local_database.h"

#include <gtest/gtest.h>

#include "backup_test_support.h"
#include "full_disk_vfs.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;

std::int64_t pragma(Database& db, const char* name) {
  Statement s = db.prepare(std::string("PRAGMA ") + name);
  EXPECT_TRUE(s.step()) << name;
  return s.integer(0);
}

TEST(OpenLocalDatabase, NeverCreatesTheFile) {
  TempFolder folder;
  // The second path lies in a folder that does not exist either; both must fail the same way and
  // leave nothing on disk.
  for (const auto& path : {folder.path() / "lindenvale.db", folder.path() / "missing" / "lindenvale.db"}) {
    Result<Database> r = open_local_database(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), "Could not open the local business database: unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
}

TEST(OpenLocalDatabase, ForeignKeysOnAndATenSecondBusyTimeout) {
  TempFolder folder;
  const auto path = folder.path() / "lindenvale.db";
  // The file is made first because open_local_database refuses to create it.
  testing_support::run_sql(path,
                           "CREATE TABLE parent (id TEXT PRIMARY KEY);"
                           "CREATE TABLE child (parent_id TEXT REFERENCES parent(id))");
  Result<Database> r = open_local_database(path);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(pragma(*r, "foreign_keys"), 1);
  EXPECT_EQ(pragma(*r, "busy_timeout"), 10'000);
  // The child names a parent that does not exist, so with foreign keys on the insert throws.
  EXPECT_THROW(r->exec("INSERT INTO child VALUES ('nobody')"), DbError);
}

TEST(OpenLocalDatabase, TheConnectionIsHardened) {
  TempFolder folder;
  const auto path = folder.path() / "lindenvale.db";
  testing_support::run_sql(path, "CREATE TABLE t (n INTEGER)");
  Result<Database> r = open_local_database(path);
  ASSERT_TRUE(r.ok()) << r.error();
  struct Setting {
    const char* label;
    int option;
    int expected;
  };
  for (const Setting& s : {Setting{"defensive", SQLITE_DBCONFIG_DEFENSIVE, 1},
                           Setting{"fts3_tokenizer with two arguments", SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                           Setting{"extension loading", SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}}) {
    int value = -1;
    // A value of -1 leaves the setting as it is and writes its current state into value.
    ASSERT_EQ(sqlite3_db_config(r->handle(), s.option, -1, &value), SQLITE_OK) << s.label;
    EXPECT_EQ(value, s.expected) << s.label;
  }
}

class TransactionGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::run_sql(path(), "CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1)");
    // The VFS is registered before the open, which asks for it by name.
    testing_support::register_full_disk_vfs();
    Result<Database> r = open_local_database(path(), testing_support::kFullDiskVfs);
    ASSERT_TRUE(r.ok()) << r.error();
    db = std::move(*r);
  }
  std::filesystem::path path() const { return folder.path() / "lindenvale.db"; }
  std::int64_t rows() {
    Statement s = db.prepare("SELECT count(*) FROM t");
    EXPECT_TRUE(s.step());
    return s.integer(0);
  }

  TempFolder folder;
  Database db;
};

TEST_F(TransactionGuard, WhatIsStillOpenWhenTheGuardGoesIsRolledBack) {
  {
    Transaction transaction(db, Transaction::Kind::Immediate);
    db.exec("INSERT INTO t VALUES (2)");
    EXPECT_TRUE(transaction.is_open());
  }
  // Autocommit being on means no transaction is left open after the guard's scope ends.
  EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
  EXPECT_EQ(rows(), 1);
}

TEST_F(TransactionGuard, CommitKeepsTheChangesAndEndsTheTransaction) {
  {
    Transaction transaction(db, Transaction::Kind::Deferred);
    db.exec("INSERT INTO t VALUES (2)");
    transaction.commit();
    EXPECT_FALSE(transaction.is_open());
    EXPECT_EQ(transaction.rollback(), std::nullopt);  // nothing left to undo
  }
  EXPECT_EQ(rows(), 2);
}

// On a full disk SQLite ends the transaction itself; the guard then issues no ROLLBACK of its own
// (which would fail with "cannot rollback - no transaction is active").
TEST_F(TransactionGuard, ATransactionSqliteAlreadyRolledBackNeedsNoRollback) {
  Transaction transaction(db, Transaction::Kind::Immediate);
  {
    testing_support::FullDisk full(0);
    EXPECT_THROW(db.exec("INSERT INTO t VALUES (2)"), DbError);
  }
  EXPECT_FALSE(transaction.is_open());
  EXPECT_EQ(transaction.rollback(), std::nullopt);
  EXPECT_EQ(rows(), 1);
}

// A commit that fails leaves nothing open behind it, and nothing of the transaction stored.
TEST_F(TransactionGuard, ACommitThatFailsLeavesNothingOpen) {
  db.exec("PRAGMA journal_mode = WAL");
  Transaction transaction(db, Transaction::Kind::Immediate);
  db.exec("INSERT INTO t VALUES (2)");
  {
    testing_support::FullDisk full(0);
    // Even when commit throws, the guard must come out closed, with the inserted row gone.
    EXPECT_THROW(transaction.commit(), DbError);
  }
  EXPECT_FALSE(transaction.is_open());
  EXPECT_EQ(rows(), 1);
}

}  // namespace
}  // namespace ostrabel
