// Backup export and restore against a real database file in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "backup/backup_bundle.h"
#include "backup_test_support.h"
#include "core/command_registry.h"

using nlohmann::json;
using ostrabel::HostContext;
namespace support = ostrabel::testing_support;

namespace {

// The five arrays a bundle carries, looped over when whole bundles are compared.
const char* kArrays[] = {"workspaces", "records", "workflows", "workflow_runs", "settings"};

// Each test gets a fresh temporary folder as its data folder, so database files never carry over
// between tests.
class BackupCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database file lives in data_dir, so every file the commands create or move stays inside
    // the temporary folder.
    host.data_dir = folder.path();
    host.window_label = "main";
  }
  void create_database(const std::string& extra_sql = {}) {
    support::create_local_database(host.database_path(), extra_sql);
  }
  ostrabel::CommandResult restore(const json& bundle) {
    // The bundle goes under the "bundle" key, the one argument the restore command requires.
    return support::call_command("restore_desktop_backup", {{"bundle", bundle}}, host);
  }
  json export_bundle() {
    auto result = support::call_command("export_desktop_backup", json::object(), host);
    EXPECT_TRUE(result.ok) << result.error;
    // The value is turned into text and parsed back, so the test sees what a caller receives
    // rather than the in-memory value.
    return json::parse(result.value.dump());
  }

  support::TempFolder folder;
  HostContext host;
};

// The rows of one array, sorted by their text, for comparisons where row order may differ.
std::vector<std::string> sorted_rows(const json& rows) {
  std::vector<std::string> out;
  // Rows are compared by their dumped text. nlohmann's default object keeps keys sorted, so equal
  // rows dump alike whatever order their members were added in.
  for (const auto& row : rows) out.push_back(row.dump());
  std::sort(out.begin(), out.end());
  return out;
}

// The text of the first column of every row `sql` reads, by a connection of its own.
std::vector<std::string> texts_of(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  // The connection is opened read-only, so it cannot create the file and does not write to it.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
  std::vector<std::string> texts;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return texts;
}

// What the database keeps of a bundle row: its listed columns, absent ones as null.
json stored_form(const json& row, const ostrabel::BackupTableSpec& spec) {
  // Only the columns the spec lists are kept, and absent ones become null. This matches what
  // export returns: extra bundle members are dropped and missing nullable ones read back as null.
  json out = json::object();
  for (const auto& column : spec.columns) {
    std::string name(column.name);
    out[name] = row.contains(name) ? row[name] : json(nullptr);
  }
  return out;
}

}  // namespace

TEST_F(BackupCommands, ExportWithoutDatabaseAnswersEmptyBundleAndCreatesNoFile) {
  auto result = support::call_command("export_desktop_backup", json::object(), host);
  ASSERT_TRUE(result.ok) << result.error;
  const json bundle = json::parse(result.value.dump());
  EXPECT_EQ(bundle["version"], 1);
  EXPECT_TRUE(bundle["exported_at"].is_string());
  for (const char* key : kArrays) EXPECT_EQ(bundle[key], json::array()) << key;
  // An export with no database answers an empty bundle without creating the file.
  EXPECT_FALSE(std::filesystem::exists(host.database_path()));
}

TEST_F(BackupCommands, RestoreThenExportGivesBackTheSameRows) {
  create_database();
  const json original = support::load_bundle_fixture("sound");
  auto restored = restore(original);
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_TRUE(restored.value.is_null());

  const json first = export_bundle();
  for (const auto& spec : ostrabel::backup_tables()) {
    std::string key(spec.key);
    json expected = json::array();
    // Each spec's key names its bundle array. The expected rows are the fixture's rows as they
    // would be stored.
    for (const auto& row : original[key]) expected.push_back(stored_form(row, spec));
    // Row order from the database may differ from the fixture's, so both sides are sorted first.
    EXPECT_EQ(sorted_rows(first[key]), sorted_rows(expected)) << key;
  }

  // Restoring the exported bundle must leave every table exactly as it was, and a second export
  // must match the first.
  const auto tables_before = support::dump_tables(host.database_path());
  auto again = restore(first);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(support::dump_tables(host.database_path()), tables_before);
  const json second = export_bundle();
  for (const char* key : kArrays) EXPECT_EQ(sorted_rows(second[key]), sorted_rows(first[key])) << key;
}

TEST_F(BackupCommands, ExportedBundleAndRowsHaveSortedKeysAndDatabaseTypes) {
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  auto result = support::call_command("export_desktop_backup", json::object(), host);
  ASSERT_TRUE(result.ok) << result.error;
  const std::string wire = result.value.dump();
  // rfind(prefix, 0) == 0 means the text starts with the prefix, so exported_at is the first key
  // written.
  EXPECT_EQ(wire.rfind("{\"exported_at\":\"", 0), 0u) << wire.substr(0, 40);
  std::vector<std::string> top;
  // Iterating the object gives its keys in stored order, so this checks the order in which they
  // are written.
  for (auto it = result.value.begin(); it != result.value.end(); ++it) top.push_back(it.key());
  EXPECT_EQ(top, (std::vector<std::string>{"exported_at", "records", "settings", "version", "workflow_runs",
                                           "workflows", "workspaces"}));
  for (const char* key : kArrays) {
    for (const auto& row : result.value[key]) {
      std::vector<std::string> names;
      for (auto it = row.begin(); it != row.end(); ++it) names.push_back(it.key());
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << row.dump();
    }
  }
  // Integers stay numbers, missing run columns come back as null, extra members are not stored.
  const json bundle = json::parse(wire);
  for (const auto& wf : bundle["workflows"]) EXPECT_TRUE(wf["enabled"].is_number_integer()) << wf.dump();
  for (const auto& run : bundle["workflow_runs"]) {
    if (run["id"] == "run_2") {
      EXPECT_TRUE(run["finished_at"].is_null() && run["error"].is_null()) << run.dump();
    }
  }
  EXPECT_FALSE(bundle["workspaces"][0].contains("color"));
  EXPECT_FALSE(bundle.contains("exported_by"));
  // exported_at is the database's UTC clock with milliseconds.
  const std::string stamp = bundle["exported_at"];
  // The stamp is 24 characters: a 10-character date, 'T' at index 10, the time up to index 18, '.'
  // at 19, three digits of milliseconds, and 'Z' at 23.
  ASSERT_EQ(stamp.size(), 24u) << stamp;
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], '.');
  EXPECT_EQ(stamp.back(), 'Z');
}

TEST_F(BackupCommands, RestoreStoresIntegersAndNullsAsTheDatabaseTypes) {
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  const auto tables = support::dump_tables(host.database_path());
  // dump_tables gives each row as column=type:value pairs ending in "|", with NULL for a null,
  // which is what the searches below match.
  const auto& workflows = tables.at("workflows");
  EXPECT_TRUE(std::any_of(workflows.begin(), workflows.end(),
                          [](const std::string& r) { return r.find("enabled=int:1|") != std::string::npos; }));
  const auto& runs = tables.at("workflow_runs");
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const std::string& r) {
    return r.find("id=text:run_2|") != std::string::npos && r.find("finished_at=NULL|") != std::string::npos;
  }));
  EXPECT_EQ(tables.at("workspace_settings").size(), 3u);
}

TEST_F(BackupCommands, RefusedBundleLeavesTheDatabaseUnchanged) {
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  const auto before = support::dump_tables(host.database_path());
  // Three different kinds of fault: a cross-table reference, a missing array, and the version.
  // None of them may touch the tables.
  const std::pair<const char*, const char*> cases[] = {
      {"run_wrong_workspace", "Backup workflow run references a missing or different workspace workflow."},
      {"settings_missing", "Backup is incomplete: settings is missing."},
      {"version_fraction", "Unsupported backup format."},
  };
  for (const auto& [name, message] : cases) {
    auto result = restore(support::load_bundle_fixture(name));
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.error, message);
    EXPECT_EQ(support::dump_tables(host.database_path()), before) << name;
  }
}

TEST_F(BackupCommands, RestoreFailingHalfWayKeepsEveryTableAsItWas) {
  // The last table's insert fails after four tables were already emptied and refilled.
  create_database(
      "CREATE TRIGGER refuse_late BEFORE INSERT ON workspace_settings WHEN NEW.setting_key = 'tagline' "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  // Each table gets an old row for the restore to delete. The old setting's key is not 'tagline',
  // so the trigger lets it in.
  support::run_sql(host.database_path(),
                   "INSERT INTO workspaces VALUES ('ws_old', 'Old Co', 'Retail', '2025-01-01T00:00:00.000Z');"
                   "INSERT INTO module_records VALUES ('rec_old', 'ws_old', 'contacts', '{\"name\":\"Kim\"}',"
                   " '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z');"
                   "INSERT INTO workflows VALUES ('wf_old', 'ws_old', 'Old rule', 'contacts', 'status', 'won',"
                   " 'notify', '{}', 1, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z');"
                   "INSERT INTO workspace_settings VALUES ('ws_old', 'currency', 'GBP');");
  const auto before = support::dump_tables(host.database_path());
  auto result = restore(support::load_bundle_fixture("sound"));
  EXPECT_FALSE(result.ok);
  // The error is a fixed prefix followed by the database's own message, here the text the trigger
  // raised.
  EXPECT_EQ(result.error, "Backup restoration failed; previous data was preserved: database or disk is full");
  // A whole-table comparison shows that the deletes and inserts already done were rolled back
  // together with the failed insert.
  EXPECT_EQ(support::dump_tables(host.database_path()), before);
}

TEST_F(BackupCommands, RestoringAnEmptyBundleEmptiesEveryTable) {
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  ASSERT_TRUE(restore(support::load_bundle_fixture("empty")).ok);
  // An empty bundle is accepted and clears every table, not only those it has rows for.
  for (const auto& [table, rows] : support::dump_tables(host.database_path())) EXPECT_TRUE(rows.empty()) << table;
}

// A restore lays the database out anew: a file that held many long records and is restored to a
// few shrinks to the pages the few need, is sound, holds only the bundle's rows, and takes new
// rows.
TEST_F(BackupCommands, RestoringFewRowsOverManyLeavesASoundFile) {
  create_database();
  const json few = support::load_bundle_fixture("sound");
  json many = few;
  // 1500 records of about 3000 bytes each make a file of roughly 4.5 MB. After restoring the few,
  // the file must be smaller than a tenth of that.
  const std::string long_note(3000, 'x');
  for (int i = 0; i < 1500; ++i) {
    json row = few["records"][0];
    row["id"] = "rec_many_" + std::to_string(i);
    row["data_json"] = json{{"name", "Customer " + std::to_string(i)}, {"note", long_note}}.dump();
    many["records"].push_back(row);
  }
  ASSERT_TRUE(restore(many).ok);
  const auto many_bytes = std::filesystem::file_size(host.database_path());
  auto restored = restore(few);
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_LT(std::filesystem::file_size(host.database_path()) * 10, many_bytes);

  auto value_of = [&](const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(host.database_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  };
  // integrity_check answers "ok" for a sound file, and a freelist_count of 0 shows that no free
  // pages were left behind by the deleted rows.
  EXPECT_EQ(value_of("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(value_of("PRAGMA freelist_count"), "0");
  const json exported = export_bundle();
  json expected = json::array();
  // Index 1 of backup_tables() is used as the spec for the records array.
  for (const auto& row : few["records"]) expected.push_back(stored_form(row, ostrabel::backup_tables()[1]));
  EXPECT_EQ(sorted_rows(exported["records"]), sorted_rows(expected));

  // A new long record shows that the restored file still takes rows and stays sound after growing.
  support::run_sql(host.database_path(),
                   "INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) "
                   "VALUES ('rec_after', 'ws_a', 'contacts', '{\"note\": \"" +
                       long_note + "\"}', '2026-03-05T00:00:00.000Z', '2026-03-05T00:00:00.000Z')");
  EXPECT_EQ(value_of("PRAGMA integrity_check"), "ok");
  // The expected count is the fixture's records plus the one inserted above.
  EXPECT_EQ(value_of("SELECT count(*) FROM module_records"), std::to_string(few["records"].size() + 1));
}

TEST_F(BackupCommands, RestoreEmptiesTheTablesChildrenFirst) {
  // Each trigger logs its table only on the table's first delete, so delete_log keeps the order in
  // which the restore first emptied each table.
  std::string log_sql = "CREATE TABLE delete_log (seq INTEGER PRIMARY KEY, name TEXT);";
  for (const char* table : {"workspaces", "module_records", "workflows", "workflow_runs", "workspace_settings"}) {
    log_sql += std::string("CREATE TRIGGER log_") + table + " AFTER DELETE ON " + table +
               " BEGIN INSERT INTO delete_log (name) SELECT '" + table +
               "' WHERE NOT EXISTS (SELECT 1 FROM delete_log WHERE name = '" + table + "'); END;";
  }
  create_database(log_sql);
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  ASSERT_TRUE(restore(support::load_bundle_fixture("empty")).ok);

  // Children come before parents: runs before their workflows, and workspaces last, after every
  // table that refers to them.
  EXPECT_EQ(
      texts_of(host.database_path(), "SELECT name FROM delete_log ORDER BY seq"),
      (std::vector<std::string>{"workflow_runs", "workflows", "workspace_settings", "module_records", "workspaces"}));
}

TEST_F(BackupCommands, RestoreWithoutDatabaseFileFailsAndCreatesNone) {
  auto result = restore(support::load_bundle_fixture("sound"));
  EXPECT_FALSE(result.ok);
  // Restore needs an existing database and does not create one, unlike an export, which answers an
  // empty bundle.
  EXPECT_EQ(result.error, "Could not open the local business database: unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(host.database_path()));
}

// The names in the data folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // A path converts to std::string here because that is its native string type on POSIX.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A damaged database is never written over: the restored rows go into a new file that takes its
// name, and the damaged file is kept beside it as it was. The program's own connections let go
// of the file before it moves.
TEST_F(BackupCommands, ARestoreOntoADamagedDatabaseKeepsTheDamagedFileAside) {
  // Each damage case gets a fresh folder assigned to data_dir, so files from one case never meet
  // those of another.
  for (const auto& c : support::damage_cases()) {
    support::TempFolder data;
    host.data_dir = data.path();
    int releases = 0;
    // release_database counts how often the command asks the program's connections to let go of
    // the file.
    host.release_database = [&] { ++releases; };
    support::create_damaged_database(host.database_path(), c.damage);
    // The damaged bytes are kept, so the copy set aside can later be compared with them byte for
    // byte.
    const std::string damaged = support::read_text_file(host.database_path());

    auto restored = restore(support::load_bundle_fixture("sound"));
    ASSERT_TRUE(restored.ok) << c.name << ": " << restored.error;
    EXPECT_EQ(releases, 1) << c.name;
    const json exported = export_bundle();
    EXPECT_EQ(exported["workspaces"].size(), support::load_bundle_fixture("sound")["workspaces"].size()) << c.name;
    EXPECT_EQ(exported["records"].size(), support::load_bundle_fixture("sound")["records"].size()) << c.name;

    const auto names = names_in(data.path());
    ASSERT_EQ(names.size(), 2u) << c.name;  // the damaged copy and the new database
    const std::string& copy = names[0];
    // The copy shares the database's stem followed by '-', which sorts before the '.' that follows
    // the stem in the database's name. So the copy is names[0].
    EXPECT_TRUE(copy.starts_with("lindenvale-damaged-") && copy.ends_with("Z.db")) << copy;
    EXPECT_EQ(names[1], "lindenvale.db") << c.name;
    EXPECT_EQ(support::read_text_file(data.path() / copy), damaged) << c.name;
  }
}

TEST_F(BackupCommands, ARefusedBundleLeavesADamagedDatabaseWhereItWas) {
  int releases = 0;
  host.release_database = [&] { ++releases; };
  support::create_damaged_database(host.database_path(), support::Damage::spoiled_page);
  const std::string damaged = support::read_text_file(host.database_path());
  auto result = restore(support::load_bundle_fixture("run_wrong_workspace"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Backup workflow run references a missing or different workspace workflow.");
  // A refused bundle is turned away before anything is released or moved: no release, the damaged
  // file untouched, and no copy made.
  EXPECT_EQ(releases, 0);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"lindenvale.db"});
  EXPECT_EQ(support::read_text_file(host.database_path()), damaged);
}

TEST_F(BackupCommands, ASoundDatabaseIsRestoredInPlace) {
  int releases = 0;
  host.release_database = [&] { ++releases; };
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  // A sound database is restored in place, so no release is needed and no copy appears.
  EXPECT_EQ(releases, 0);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"lindenvale.db"});
}

TEST_F(BackupCommands, RestoreWithoutBundleArgumentIsAnArgumentError) {
  auto result = support::call_command("restore_desktop_backup", json::object(), host);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "command restore_desktop_backup missing required key bundle");
}

TEST_F(BackupCommands, ExportRefusesStoredRowsThatAreNotASoundBundle) {
  // A workflow stored by hand with a blank name cannot make a bundle that restores cleanly.
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  // The export checks the bundle it built, so a blank name stored directly in the database is
  // refused with the same message a restore would give.
  support::run_sql(host.database_path(), "UPDATE workflows SET name = '  ' WHERE id = 'wf_1'");
  auto result = support::call_command("export_desktop_backup", json::object(), host);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Backup name is missing or invalid.");
}

TEST_F(BackupCommands, ExportSucceedsWithAWorkflowWatchingAnyField) {
  // The Workflows screen saves rules with an empty trigger field and value.
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  // Empty trigger fields pass on export too, matching the bundle check's rule for them.
  support::run_sql(host.database_path(), "UPDATE workflows SET trigger_field = '', trigger_value = ''");
  auto result = support::call_command("export_desktop_backup", json::object(), host);
  EXPECT_TRUE(result.ok) << result.error;
}

TEST_F(BackupCommands, ExportDoesNotSeeAnotherConnectionsUncommittedWrites) {
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(host.database_path().c_str(), &writer), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock, and the delete stays uncommitted while the export runs.
  // The export must still read the three committed settings.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM workspace_settings;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto during = support::call_command("export_desktop_backup", json::object(), host);
  ASSERT_TRUE(during.ok) << during.error;
  EXPECT_EQ(during.value["settings"].size(), 3u);  // the uncommitted delete is not seen
  // The rollback ends the writer's transaction, so the table holds its committed settings again.
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

TEST_F(BackupCommands, ExportReportsStoredValuesItCannotCarry) {
  create_database();
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  // The first statement stores text whose bytes are not valid UTF-8, the second stores a blob.
  // Each failure has its own message: encoding versus snapshot.
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE module_records SET data_json = CAST(X'7B22AFFF227D' AS TEXT) WHERE id = 'rec_2'",
       "Could not encode local records: data_json holds text that is not valid UTF-8"},
      {"UPDATE module_records SET data_json = X'7B7D' WHERE id = 'rec_2'",
       "Could not snapshot local records: JSON cannot hold BLOB values"},
  };
  for (const auto& [sql, message] : cases) {
    support::run_sql(host.database_path(), sql);
    auto result = support::call_command("export_desktop_backup", json::object(), host);
    EXPECT_FALSE(result.ok) << sql;
    EXPECT_EQ(result.error, message);
  }
  // The failed snapshot ended its transaction: the file is free for writers again.
  support::run_sql(host.database_path(), "DELETE FROM module_records WHERE id = 'rec_2'");
  // The delete succeeding shows the failed export ended its transaction. Removing rec_2 also
  // removes the bad value, so the final export succeeds.
  EXPECT_TRUE(support::call_command("export_desktop_backup", json::object(), host).ok);
}

// The rows are written as text while the next ones are read: a failure is still that of the first
// row that has one, however far apart the rows are, and in a row that of its first member in name
// order (created_at, data_json, id, module_id, updated_at, workspace_id).
TEST_F(BackupCommands, ExportReportsTheFirstStoredValueItCannotCarry) {
  constexpr const char* kNotUtf8 = "Could not encode local records: data_json holds text that is not valid UTF-8";
  constexpr const char* kBlob = "Could not snapshot local records: JSON cannot hold BLOB values";
  auto not_utf8 = [](const char* id) {
    return std::string("UPDATE module_records SET data_json = CAST(X'7B22AFFF227D' AS TEXT) WHERE id = '") + id + "'";
  };
  auto blob = [](const char* column, const char* id) {
    return std::string("UPDATE module_records SET ") + column + " = X'7B7D' WHERE id = '" + id + "'";
  };
  // Each case pairs two faults. Rows 10 and 900 show that the earlier row wins whichever fault it
  // holds. Within one row, created_at sorts before data_json and data_json before updated_at, so a
  // blob in created_at beats bad text in data_json, and bad text beats a blob in updated_at.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{not_utf8("rec_many_0010"), blob("created_at", "rec_many_0900")}, kNotUtf8},
      {{blob("created_at", "rec_many_0010"), not_utf8("rec_many_0900")}, kBlob},
      {{not_utf8("rec_many_0500"), blob("updated_at", "rec_many_0500")}, kNotUtf8},
      {{not_utf8("rec_many_0500"), blob("created_at", "rec_many_0500")}, kBlob},
  };
  create_database();
  // Restoring the sound fixture at the start of each case clears the previous case's records and
  // faults.
  for (const auto& [changes, message] : cases) {
    ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
    // Adds 1000 records, rec_many_0001 to rec_many_1000, in the first workspace. The %04d padding
    // makes the ids sort in numeric order.
    support::run_sql(host.database_path(),
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                     "INSERT INTO module_records SELECT printf('rec_many_%04d', i), (SELECT MIN(id) FROM workspaces), "
                     "'contacts', '{}', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z' FROM n");
    for (const auto& sql : changes) support::run_sql(host.database_path(), sql);
    auto result = support::call_command("export_desktop_backup", json::object(), host);
    EXPECT_FALSE(result.ok) << changes.front();
    EXPECT_EQ(result.error, message) << changes.front();
  }
}

// A restore builds the restored data in a file of its own beside the database; what an
// interrupted restore left of it is removed by the next one, whether that one restores or is
// refused.
TEST_F(BackupCommands, ARestoreRemovesWhatAnInterruptedOneLeft) {
  // One restore succeeds and one is refused. In both cases the leftovers must be gone afterwards.
  const std::pair<const char*, bool> cases[] = {{"sound", true}, {"run_wrong_workspace", false}};
  for (const auto& [fixture, restores] : cases) {
    support::TempFolder data;
    host.data_dir = data.path();
    create_database();
    // Junk files under the two names an interrupted restore leaves beside the database.
    for (const char* leftover : {".lindenvale.db.restore.tmp", ".lindenvale.db.restore.tmp-journal"})
      std::ofstream(data.path() / leftover, std::ios::binary) << "half a database";
    EXPECT_EQ(restore(support::load_bundle_fixture(fixture)).ok, restores) << fixture;
    // Only the database file remains afterwards.
    EXPECT_EQ(names_in(data.path()), std::vector<std::string>{"lindenvale.db"}) << fixture;
  }
}

// A table the backup does not know keeps its rows through a restore.
TEST_F(BackupCommands, ATableABackupDoesNotKnowKeepsItsRows) {
  // The notes table is not in the backup, and its row must still be there after the restore.
  create_database("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'kept');");
  ASSERT_TRUE(restore(support::load_bundle_fixture("sound")).ok);
  EXPECT_EQ(texts_of(host.database_path(), "SELECT body FROM notes"), std::vector<std::string>{"kept"});
  EXPECT_EQ(export_bundle()["records"].size(), support::load_bundle_fixture("sound")["records"].size());
}

// A database in write-ahead-log mode (as the page keeps it) found damaged by the check of its
// pages is set aside too, and the restored data takes its name.
TEST_F(BackupCommands, ADamagedLoggedDatabaseIsSetAside) {
  int releases = 0;
  host.release_database = [&] { ++releases; };
  // 300 records of about 200 characters each make the file span more than six pages of 4096 bytes,
  // so the page overwritten below exists.
  create_database(
      "PRAGMA journal_mode = WAL;"
      "INSERT INTO workspaces VALUES ('ws_1', 'Harbour Plumbing', 'Plumber', '2025-01-01');"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
      "INSERT INTO module_records SELECT 'rec_' || i, 'ws_1', 'contacts', "
      "'{\"name\":\"' || printf('%.200c', 'x') || '\"}', '2025-01-01', '2025-01-01' FROM n;");
  std::string damaged = support::read_text_file(host.database_path());
  constexpr std::size_t kPage = 4096;
  // Overwrites the sixth page, bytes 20480 to 24575, with 0xFF bytes.
  damaged.replace(5 * kPage, kPage, std::string(kPage, '\xFF'));
  std::ofstream(host.database_path(), std::ios::binary | std::ios::trunc) << damaged;

  auto restored = restore(support::load_bundle_fixture("sound"));
  ASSERT_TRUE(restored.ok) << restored.error;
  // The damaged database must be released exactly once before it is set aside.
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(export_bundle()["records"].size(), support::load_bundle_fixture("sound")["records"].size());
  const auto names = names_in(folder.path());
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(names[0].starts_with("lindenvale-damaged-")) << names[0];
  EXPECT_EQ(support::read_text_file(folder.path() / names[0]), damaged);
  EXPECT_TRUE(std::find(names.begin(), names.end(), "lindenvale.db") != names.end());
  // No file of the restore's own, whose names begin with a dot, may remain.
  for (const auto& name : names) EXPECT_FALSE(name.starts_with(".lindenvale")) << name;
}

namespace {

// The journal mode of the database each parameterized run starts from.
enum class Journal { rollback, write_ahead_log };

class WritesDuringARestore : public ::testing::TestWithParam<Journal> {
 protected:
  void SetUp() override {
    host.data_dir = folder.path();
    // Each run starts from one old workspace and one old record. Their ids differ from the
    // fixture's, so old rows can be told apart from restored ones.
    support::create_local_database(
        host.database_path(), std::string(GetParam() == Journal::write_ahead_log ? "PRAGMA journal_mode = WAL;" : "") +
                                  "INSERT INTO workspaces VALUES ('ws_old', 'Old Co', 'Retail', '2025-01-01');"
                                  "INSERT INTO module_records VALUES ('rec_old', 'ws_old', 'contacts', '{}', "
                                  "'2025-01-01', '2025-01-01');");
  }
  support::TempFolder folder;
  HostContext host;
};

// The ids of the records the database holds, read by a connection of its own.
std::vector<std::string> record_ids(const std::filesystem::path& path) {
  return texts_of(path, "SELECT id FROM module_records ORDER BY id");
}

}  // namespace

// Another connection that writes while a restore runs (here: once every row of the bundle is in,
// before the restore takes effect) waits for it, and its row then goes into the restored data;
// readers of a database in write-ahead-log mode read the old rows until the restore ends.
TEST_P(WritesDuringARestore, WaitAndLandInTheRestoredData) {
  // The text is checked once, and restore_checked_backup_text receives both the text and that
  // check's result.
  const std::string text = support::load_bundle_fixture("sound").dump();
  auto checked = ostrabel::check_backup_text_whole(text);
  ASSERT_TRUE(checked.ok()) << checked.error();

  // The writer thread and the busy handler share this state. told makes sure the promise is
  // fulfilled only once.
  struct Writer {
    std::promise<void> waiting;
    bool told = false;
  } writer;
  std::future<int> written;
  // The restore calls this at the point the test's comment describes. It starts the writer and
  // returns true once the writer has been seen waiting for the lock.
  const std::function<bool()> still_same = [&] {
    if (GetParam() == Journal::write_ahead_log) {
      // Only in write-ahead-log mode can another connection read here, and it must still see only
      // the old record.
      EXPECT_EQ(record_ids(host.database_path()), std::vector<std::string>{"rec_old"});
    }
    // The write runs on a thread of its own, so this callback can wait for it to reach the lock
    // without waiting for it to finish.
    written = std::async(std::launch::async, [&] {
      sqlite3* db = nullptr;
      sqlite3_open(host.database_path().c_str(), &db);
      // Told once the write finds the database locked; SQLite then tries again until it is free.
      sqlite3_busy_handler(
          db,
          [](void* data, int) {
            // SQLite calls the handler each time the write finds the database locked. On the first
            // call it tells the waiting callback.
            auto* w = static_cast<Writer*>(data);
            if (!w->told) {
              w->told = true;
              // A second set_value on the same promise would throw, which is why told guards this
              // call.
              w->waiting.set_value();
            }
            sqlite3_sleep(1);
            // Returning 1 after a 1 ms sleep makes SQLite try again, so the write waits as long as
            // the restore holds the lock.
            return 1;
          },
          &writer);
      const int rc = sqlite3_exec(db,
                                  "INSERT INTO module_records VALUES ('rec_during', 'ws_a', 'contacts', '{}', "
                                  "'2026-03-05T00:00:00.000Z', '2026-03-05T00:00:00.000Z')",
                                  nullptr, nullptr, nullptr);
      sqlite3_close(db);
      return rc;
    });
    // Returning only after the writer waits makes sure its write is pending while the restore
    // finishes.
    writer.waiting.get_future().wait();
    return true;
  };
  auto restored = ostrabel::restore_checked_backup_text(host, text, *checked, still_same, "changed");
  // Waits for the checkpoint the restore runs after answering, before the file is read by new
  // connections.
  ostrabel::wait_for_restore_checkpoint();
  ASSERT_TRUE(restored.ok()) << restored.error();
  ASSERT_TRUE(written.valid());
  EXPECT_EQ(written.get(), SQLITE_OK);
  // The writer's row is added to the restored rows rec_1 and rec_2, and the old record is gone.
  EXPECT_EQ(record_ids(host.database_path()), (std::vector<std::string>{"rec_1", "rec_2", "rec_during"}));
}

INSTANTIATE_TEST_SUITE_P(Journals, WritesDuringARestore, ::testing::Values(Journal::rollback, Journal::write_ahead_log),
                         [](const ::testing::TestParamInfo<Journal>& info) {
                           // These names label each mode in the test output.
                           return info.param == Journal::rollback ? "RollbackJournal" : "WriteAheadLog";
                         });

// A restore of a database in write-ahead-log mode (as the page keeps it) answers once the
// restored data is committed to the log; the log is then copied into the file itself, while
// another connection (as the page's) stays open beside it and reads the restored rows.
TEST(RestoringALoggedDatabase, CopiesTheLogIntoTheFileAfterItAnswers) {
  support::TempFolder folder;
  HostContext host;
  host.data_dir = folder.path();
  support::create_local_database(host.database_path(),
                                 "PRAGMA journal_mode = WAL;"
                                 "INSERT INTO workspaces VALUES ('ws_old', 'Old Co', 'Retail', '2025-01-01');"
                                 "INSERT INTO module_records VALUES ('rec_old', 'ws_old', 'contacts', '{}', "
                                 "'2025-01-01', '2025-01-01');");
  // The connection stays open through the restore, as the page's would.
  auto page = ostrabel::open_database(host.database_path());
  ASSERT_TRUE(page.ok()) << page.error();

  const std::string text = support::load_bundle_fixture("sound").dump();
  auto restored = ostrabel::restore_backup_text(host, text);
  ASSERT_TRUE(restored.ok()) << restored.error();
  // The restore answers before the log is copied into the file, so the test waits for that copy
  // before reading the file.
  ostrabel::wait_for_restore_checkpoint();

  const std::vector<std::string> restored_ids{"rec_1", "rec_2"};
  EXPECT_EQ(record_ids(host.database_path()), restored_ids);
  const auto alone = folder.path() / "alone.db";
  // Only the main file is copied, without its log. The copy holding the restored rows and passing
  // integrity_check shows that the log was copied into the file.
  std::filesystem::copy_file(host.database_path(), alone);
  EXPECT_EQ(record_ids(alone), restored_ids);
  EXPECT_EQ(texts_of(alone, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}
