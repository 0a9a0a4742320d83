#include "core/later_checkpoint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;

// The numbers table `t` holds, as the connection reads them.
std::set<std::int64_t> numbers_read_by(Database& db) {
  std::set<std::int64_t> numbers;
  auto stmt = db.prepare("SELECT n FROM t");
  while (stmt.step()) numbers.insert(stmt.integer(0));
  return numbers;
}

// The numbers table `t` of a database file holds in the file itself, without its log: read from
// a copy of the file alone.
std::set<std::int64_t> numbers_in_the_file_alone(const std::filesystem::path& path) {
  const auto alone = path.parent_path() / "alone.db";
  std::filesystem::remove(alone);
  std::filesystem::copy_file(path, alone);
  auto db = open_database(alone);
  EXPECT_TRUE(db.ok()) << db.error();
  return db.ok() ? numbers_read_by(*db) : std::set<std::int64_t>{};
}

// A database in write-ahead-log mode whose file holds 1 in table `t`, a connection that stays
// open beside the one under test (closing the last connection would copy the log by itself), and
// the connection under test, whose commit of 2 and 3 stays in the log.
class CheckpointingLater : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::run_sql(path, "PRAGMA journal_mode = WAL; CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1);");
    auto kept = open_database(path);
    auto opened = open_database(path);
    ASSERT_TRUE(kept.ok() && opened.ok());
    other = std::move(*kept);
    writer = std::move(*opened);
    writer.exec("PRAGMA wal_autocheckpoint = 0");
  }
  void write() { writer.exec("INSERT INTO t VALUES (2), (3)"); }

  TempFolder folder;
  const std::filesystem::path path = folder.path() / "lindenvale.db";
  Database other, writer;
};

TEST_F(CheckpointingLater, CopiesTheLogIntoTheFile) {
  write();
  ASSERT_EQ(numbers_in_the_file_alone(path), (std::set<std::int64_t>{1}));
  LaterCheckpoints later;
  later.start(std::move(writer));
  later.wait();
  EXPECT_EQ(numbers_in_the_file_alone(path), (std::set<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(numbers_read_by(other), (std::set<std::int64_t>{1, 2, 3}));
}

// A reader in the middle of a read keeps what it reads, and the checkpoint does not wait for it:
// what the reader still needs stays in the log.
TEST_F(CheckpointingLater, LeavesToALaterOneWhatAReaderStillNeeds) {
  other.exec("BEGIN");
  ASSERT_EQ(numbers_read_by(other), (std::set<std::int64_t>{1}));
  write();
  LaterCheckpoints later;
  later.start(std::move(writer));
  later.wait();
  EXPECT_EQ(numbers_read_by(other), (std::set<std::int64_t>{1}));
  EXPECT_EQ(numbers_in_the_file_alone(path), (std::set<std::int64_t>{1}));
  other.exec("COMMIT");
  EXPECT_EQ(numbers_read_by(other), (std::set<std::int64_t>{1, 2, 3}));
}

// Each checkpoint waits for the one before; the last one's wait covers them all, and going away
// waits too.
TEST_F(CheckpointingLater, OneAfterAnother) {
  write();
  {
    LaterCheckpoints later;
    later.start(std::move(writer));
    auto second = open_database(path);
    ASSERT_TRUE(second.ok());
    second->exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO t VALUES (4)");
    later.start(std::move(*second));
  }
  EXPECT_EQ(numbers_in_the_file_alone(path), (std::set<std::int64_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace ostrabel
