#include <gtest/gtest.h>

#include "app/local_database.h"
#include "backup_test_support.h"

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
  for (const auto& path : {folder.path() / "lindenvale.db", folder.path() / "missing" / "lindenvale.db"}) {
    OpenResult r = open_local_database(path);
    EXPECT_FALSE(r.db.has_value()) << path;
    EXPECT_EQ(r.error, "Could not open the local business database: unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
}

TEST(OpenLocalDatabase, ForeignKeysOnAndATenSecondBusyTimeout) {
  TempFolder folder;
  const auto path = folder.path() / "lindenvale.db";
  testing_support::run_sql(path, "CREATE TABLE parent (id TEXT PRIMARY KEY);"
                                 "CREATE TABLE child (parent_id TEXT REFERENCES parent(id))");
  OpenResult r = open_local_database(path);
  ASSERT_TRUE(r.db.has_value()) << r.error;
  EXPECT_EQ(pragma(*r.db, "foreign_keys"), 1);
  EXPECT_EQ(pragma(*r.db, "busy_timeout"), 10'000);
  EXPECT_THROW(r.db->exec("INSERT INTO child VALUES ('nobody')"), DbError);
}

}  // namespace
}  // namespace ostrabel
