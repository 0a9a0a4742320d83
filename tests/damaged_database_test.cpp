// Setting a damaged business database aside: its name, its companions, and what a failure puts back.
#include "backup/damaged_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

using testing_support::TempFolder;

// Every file of the folder with its content.
std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
  // Keyed by file name alone, so two listings compare equal whatever order the directory iterator
  // yields the entries in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename()] = testing_support::read_text_file(entry.path());
  return files;
}

// Truncating replaces any earlier content, and binary mode keeps the given bytes unchanged.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

constexpr std::uint64_t kMoment = 1'741'079'702'123;  // 2025-03-04T09:15:02.123Z

// The copy's name carries the moment's UTC fields down to the millisecond, with hyphens in place
// of the separators, and a moment of 0 gives the epoch itself.
TEST(DamagedDatabase, TheCopyIsNamedByTheMomentInUtc) {
  EXPECT_EQ(damaged_copy_name(kMoment), "lindenvale-damaged-2025-03-04T09-15-02-123Z.db");
  EXPECT_EQ(damaged_copy_name(0), "lindenvale-damaged-1970-01-01T00-00-00-000Z.db");
}

TEST(DamagedDatabase, TheFileAndItsLogAndJournalMoveAsideAndTheNewFileTakesItsName) {
  TempFolder folder;
  const auto database = folder.path() / "lindenvale.db";
  write(database, "damaged");
  write(folder.path() / "lindenvale.db-wal", "log");
  write(folder.path() / "lindenvale.db-journal", "journal");
  write(folder.path() / "lindenvale.db-shm", "index");
  write(folder.path() / ".lindenvale.db.restore.tmp", "restored");
  // Another copy already took this millisecond (its log, at least): the next one is used.
  write(folder.path() / "lindenvale-damaged-2025-03-04T09-15-02-123Z.db-wal", "earlier log");

  auto copy = set_damaged_database_aside(database, folder.path() / ".lindenvale.db.restore.tmp", kMoment);
  ASSERT_TRUE(copy.ok()) << copy.error();
  // Millisecond 123 is taken by a companion alone, not a main file, yet it is still passed over,
  // so the name moves one millisecond on to 124.
  EXPECT_EQ(*copy, folder.path() / "lindenvale-damaged-2025-03-04T09-15-02-124Z.db");
  // Only the -wal and -journal companions travel with the damaged file; the -shm file appears
  // nowhere afterwards, and the restored temporary file ends up under the database's own name.
  EXPECT_EQ(files_in(folder.path()), (std::map<std::string, std::string>{
                                         {"lindenvale.db", "restored"},
                                         {"lindenvale-damaged-2025-03-04T09-15-02-124Z.db", "damaged"},
                                         {"lindenvale-damaged-2025-03-04T09-15-02-124Z.db-wal", "log"},
                                         {"lindenvale-damaged-2025-03-04T09-15-02-124Z.db-journal", "journal"},
                                         {"lindenvale-damaged-2025-03-04T09-15-02-123Z.db-wal", "earlier log"},
                                     }));
}

TEST(DamagedDatabase, AFailureMovesEverythingBack) {
  TempFolder folder;
  const auto database = folder.path() / "lindenvale.db";
  write(database, "damaged");
  write(folder.path() / "lindenvale.db-wal", "log");
  const auto before = files_in(folder.path());
  // The restored file does not exist, so the last step fails and every move done before it must be
  // undone.
  auto copy = set_damaged_database_aside(database, folder.path() / "no-such-file", kMoment);
  ASSERT_FALSE(copy.ok());
  // The message joins the name the restored file could not take with the system's error text.
  EXPECT_EQ(copy.error(), "the restored database could not take the name lindenvale.db: No such file or directory");
  EXPECT_EQ(files_in(folder.path()), before);
}

}  // namespace
}  // namespace ostrabel
