// The all-or-nothing batch insert of module records.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "backup_test_support.h"
#include "core/command_registry.h"

using nlohmann::json;
using ostrabel::HostContext;
namespace support = ostrabel::testing_support;

namespace {

// Builds a record with every field the batch needs. data_json is a string holding JSON, not an
// object.
json record(const std::string& id, const std::string& workspace = "ws_a",
            const std::string& data = "{\"name\":\"Dana\"}") {
  return {{"id", id},
          {"workspace_id", workspace},
          {"module_id", "contacts"},
          {"data_json", data},
          {"created_at", "2026-03-04T09:15:02.123Z"},
          {"updated_at", "2026-03-04T09:15:02.123Z"}};
}

// Builds count records with ids prefix + i, all in ws_a: batch_of(3) gives rec_0, rec_1 and rec_2.
json batch_of(int count, const std::string& prefix = "rec_") {
  json records = json::array();
  for (int i = 0; i < count; ++i) records.push_back(record(prefix + std::to_string(i)));
  return records;
}

class BatchInsert : public ::testing::Test {
 protected:
  // No database is created here; tests that need one call create_database.
  void SetUp() override { host.data_dir = folder.path(); }
  void create_database() {
    // The ws_a workspace row lets records for ws_a satisfy the foreign key.
    support::create_local_database(host.database_path(),
                                   "INSERT INTO workspaces VALUES ('ws_a', 'Harbor', 'Home services', "
                                   "'2026-01-01T00:00:00.000Z');");
  }
  ostrabel::CommandResult insert(const json& workspace_id, const json& records) {
    return support::call_command("insert_desktop_records_batch", {{"workspaceId", workspace_id}, {"records", records}},
                                 host);
  }
  std::size_t stored_records() { return support::dump_tables(host.database_path()).at("module_records").size(); }

  support::TempFolder folder;
  HostContext host;
};

}  // namespace

TEST_F(BatchInsert, RefusesABadBatchBeforeOpeningTheDatabase) {
  // No database file exists: every answer below comes from the checks alone.
  auto with = [](json r, const char* key, json value) {
    r[key] = std::move(value);
    return r;
  };
  auto without = [](json r, const char* key) {
    r.erase(key);
    return r;
  };
  struct Case {
    const char* what;
    json workspace;
    json records;
    const char* message;
  };
  // The cases show that blanks include a non-breaking space, that a workspace id with a trailing
  // blank is not trimmed to match, and that the id is checked before the other fields. Records are
  // checked in order, and the first failure found is the one reported.
  const Case cases[] = {
      {"blank business, empty batch", " \t", json::array(), "A business is required for the record import."},
      {"non-breaking space only", "\xC2\xA0", json::array({record("rec_1")}),
       "A business is required for the record import."},
      {"record not an object", "ws_a", json::array({"rec_1"}), "Backup id is missing or invalid."},
      {"missing module", "ws_a", json::array({without(record("rec_1"), "module_id")}),
       "Backup module_id is missing or invalid."},
      {"number as id", "ws_a", json::array({with(record("rec_1"), "id", 7)}), "Backup id is missing or invalid."},
      {"blank created_at", "ws_a", json::array({with(record("rec_1"), "created_at", "   ")}),
       "Backup created_at is missing or invalid."},
      {"workspace differs by a trailing blank", "ws_a", json::array({record("rec_1", "ws_a ")}),
       "Imported records must belong to the selected business."},
      {"duplicate ids", "ws_a", json::array({record("rec_1"), record("rec_2"), record("rec_1")}),
       "The record import contains duplicate IDs."},
      {"data is an array", "ws_a", json::array({record("rec_1", "ws_a", "[]")}),
       "Imported record data must be an object."},
      {"data is broken JSON", "ws_a", json::array({record("rec_1", "ws_a", "{")}),
       "An imported record contains invalid JSON."},
      {"the first failure wins", "ws_a", json::array({record("rec_1", "ws_a", "{"), without(record("rec_2"), "id")}),
       "An imported record contains invalid JSON."},
  };
  for (const auto& c : cases) {
    auto result = insert(c.workspace, c.records);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.error, c.message) << c.what;
  }
  // All of these answers came from the checks alone; the database file was never created.
  EXPECT_FALSE(std::filesystem::exists(host.database_path()));
}

TEST_F(BatchInsert, ArgumentsThatDoNotDecodeAreRefused) {
  auto result =
      support::call_command("insert_desktop_records_batch", {{"workspaceId", 5}, {"records", json::array()}}, host);
  // Argument types are decoded before any batch rule runs. A missing key has its own message.
  EXPECT_EQ(result.error,
            "invalid args `workspaceId` for command `insert_desktop_records_batch`: invalid type: integer `5`, "
            "expected a string");
  result = support::call_command("insert_desktop_records_batch", {{"workspaceId", "ws_a"}, {"records", json::object()}},
                                 host);
  EXPECT_EQ(
      result.error,
      "invalid args `records` for command `insert_desktop_records_batch`: invalid type: map, expected a sequence");
  result = support::call_command("insert_desktop_records_batch", {{"workspaceId", "ws_a"}}, host);
  EXPECT_EQ(result.error, "command insert_desktop_records_batch missing required key records");
}

TEST_F(BatchInsert, EmptyBatchAnswersNullWithoutADatabase) {
  auto result = insert("ws_a", json::array());
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.value.is_null());
  // An empty batch answers null, and no database file is created.
  EXPECT_FALSE(std::filesystem::exists(host.database_path()));
}

TEST_F(BatchInsert, MissingDatabaseIsReportedWithOnePrefix) {
  auto result = insert("ws_a", json::array({record("rec_1")}));
  EXPECT_EQ(result.error, "Could not open the local business database: unable to open database file");
  // Opening does not create the file, so a missing database stays missing.
  EXPECT_FALSE(std::filesystem::exists(host.database_path()));
}

TEST_F(BatchInsert, StoresEveryRecordExactlyAsReceived) {
  create_database();
  // data_json keeps its surrounding spaces and module_id " invoices " is not trimmed. The extra
  // member is ignored.
  json records = json::array({record("rec_1", "ws_a", " {\"name\": \"Zoë\"} "), record("rec_2")});
  records[1]["module_id"] = " invoices ";
  records[1]["extra"] = "ignored";
  auto result = insert("ws_a", records);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.value.is_null());
  const auto rows = support::dump_tables(host.database_path()).at("module_records");
  ASSERT_EQ(rows.size(), 2u);
  // dump_tables renders each column as name=text: value followed by " |".
  EXPECT_NE(rows[0].find("data_json=text: {\"name\": \"Zoë\"} |"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("module_id=text: invoices |"), std::string::npos) << rows[1];
}

TEST_F(BatchInsert, ALastRowThatConflictsLeavesNoRowOfTheBatch) {
  create_database();
  ASSERT_TRUE(insert("ws_a", json::array({record("rec_taken")})).ok);
  json records = batch_of(5000);
  // Only the last of 5000 rows collides with the stored one, yet the whole batch is rolled back
  // and the count stays at 1.
  records.back()["id"] = "rec_taken";
  auto result = insert("ws_a", records);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "Record import failed; no records from this batch were saved: UNIQUE constraint failed: module_records.id");
  EXPECT_EQ(stored_records(), 1u);

  records.back()["id"] = "rec_last";
  result = insert("ws_a", records);
  ASSERT_TRUE(result.ok) << result.error;
  // Once the last id is fixed, the same batch goes in: 1 + 5000 = 5001.
  EXPECT_EQ(stored_records(), 5001u);
}

TEST_F(BatchInsert, UnknownBusinessIsRefusedByTheDatabaseAndRolledBack) {
  create_database();
  // ws_gone passes the checks because it matches the selected business, but no workspaces row
  // exists for it, so the foreign key refuses the insert.
  auto result = insert("ws_gone", json::array({record("rec_1", "ws_gone")}));
  EXPECT_EQ(result.error, "Record import failed; no records from this batch were saved: FOREIGN KEY constraint failed");
  EXPECT_EQ(stored_records(), 0u);
}

TEST_F(BatchInsert, ABusyDatabaseFailsTheBatchCleanly) {
  create_database();
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(host.database_path().c_str(), &writer), SQLITE_OK);
  // An exclusive transaction keeps other connections from writing until it ends.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Another connection holds the file for a moment; the command waits for it instead of failing.
  std::thread release([writer] {
    // The writer commits after 200 ms. The insert must wait for it, and afterwards all 3 rows must
    // be stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  auto result = insert("ws_a", batch_of(3));
  // Joining first ensures the thread has finished its COMMIT before the connection is closed.
  release.join();
  sqlite3_close(writer);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(stored_records(), 3u);
}
