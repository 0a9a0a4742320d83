// The backup's static table list against the schema the page creates: a table or column added,
// removed, renamed, moved or retyped on one side only fails here, before a backup can lose it.
#include "local_schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "backup/backup_bundle.h"

namespace ostrabel {
namespace {

// One column as `PRAGMA table_info` describes it. A column of the primary key counts as holding
// a value although SQLite lets a TEXT key be NULL.
struct ColumnInfo {
  std::string name;
  std::string type;
  bool required = false;
  bool operator==(const ColumnInfo&) const = default;
};

void PrintTo(const ColumnInfo& c, std::ostream* os) {
  *os << c.name << " " << c.type << (c.required ? " required" : "");
}

class LocalSchema : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, kLocalSchemaSql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  void TearDown() override { sqlite3_close(db_); }

  std::vector<std::string> texts(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
  }

  std::vector<ColumnInfo> table_info(std::string_view table) {
    std::vector<ColumnInfo> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT name, type, \"notnull\" OR pk > 0 FROM pragma_table_info(?)", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), sqlite3_column_int(stmt, 2) != 0});
    sqlite3_finalize(stmt);
    return out;
  }

  sqlite3* db_ = nullptr;
};

// The column a backup rule stands for: the type and nullability that let every value the check
// accepts be restored, and every stored value be exported again.
ColumnInfo column_for(const BackupColumn& column) {
  switch (column.rule) {
    case BackupColumnRule::RequiredText:
    case BackupColumnRule::Text:
      return {std::string(column.name), "TEXT", true};
    case BackupColumnRule::Enabled:
    case BackupColumnRule::Attempts:
      return {std::string(column.name), "INTEGER", true};
    case BackupColumnRule::NullableText:
      return {std::string(column.name), "TEXT", false};
  }
  return {};
}

TEST_F(LocalSchema, EveryTableIsBackedUp) {
  std::set<std::string> backed_up;
  for (const BackupTableSpec& spec : backup_tables()) backed_up.insert(std::string(spec.table));
  const std::vector<std::string> tables =
      texts("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), backed_up);
}

TEST_F(LocalSchema, EachBackedUpTableHasTheBackupsColumnsInOrderWithMatchingTypes) {
  for (const BackupTableSpec& spec : backup_tables()) {
    std::vector<ColumnInfo> expected;
    for (const BackupColumn& column : spec.columns) expected.push_back(column_for(column));
    EXPECT_EQ(table_info(spec.table), expected) << spec.table;
  }
}

}  // namespace
}  // namespace ostrabel
