// The backup written as text straight from the rows and read back as text without building it:
// the text is the one the bundle built as a value gives, byte for byte, and a restore read from
// text answers and changes what the check of a parsed bundle would.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <variant>

#include "backup/backup_bundle.h"
#include "backup_test_support.h"
#include "core/command_call.h"
#include "core/command_registry.h"

using nlohmann::json;
using nlohmann::ordered_json;
using ostrabel::HostContext;
namespace support = ostrabel::testing_support;

namespace {

// A successful wire reply starts with these bytes and the bundle text follows at once, so the
// expected reply is always kReplyStart, then the bundle, then one closing brace.
constexpr std::string_view kReplyStart = "{\"ok\":true,\"value\":";

// Looks up a fixture bundle by its bare name: bundle_text("sound") reads sound.json from
// support::kBundleFixtures.
std::string bundle_text(const std::string& name) {
  return support::read_text_file(support::kBundleFixtures / (name + ".json"));
}

// The bundle as it was built before it was written from the rows: every table read into one
// JSON value (members in ascending name order), then serialised whole.
ordered_json bundle_as_value(const std::filesystem::path& path, const std::string& exported_at) {
  // Opened read-only, so building the expected value cannot change the database the export just
  // read.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // version and exported_at are sorted together with the table keys below, so they end up wherever
  // their names fall in ascending order, not first.
  std::vector<std::pair<std::string, ordered_json>> members = {{"version", 1}, {"exported_at", exported_at}};
  for (const auto& spec : ostrabel::backup_tables()) {
    std::vector<std::string> names;
    for (const auto& column : spec.columns) names.emplace_back(column.name);
    // ordered_json keeps members in the order they are inserted, so the columns are selected in
    // ascending name order to give each row object the same sorted member order the whole bundle
    // uses.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::string sql = "SELECT ";
    // Every name is double-quoted: columns b and a give SELECT "a", "b" FROM "table".
    for (std::size_t i = 0; i < sorted.size(); ++i) sql += (i ? ", \"" : "\"") + sorted[i] + "\"";
    sql += " FROM \"" + std::string(spec.table) + "\"";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    ordered_json rows = ordered_json::array();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ordered_json row = ordered_json::object();
      for (int c = 0; c < static_cast<int>(sorted.size()); ++c) {
        const std::string& name = sorted[static_cast<std::size_t>(c)];
        // Only NULL and INTEGER get their own case. Every other storage class is read as text with
        // its byte count, so a NUL inside a text is kept instead of ending the string.
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_NULL:
            row.emplace(name, nullptr);
            break;
          case SQLITE_INTEGER:
            row.emplace(name, sqlite3_column_int64(stmt, c));
            break;
          default:
            row.emplace(name, std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    // Rows go under spec.key, which need not be the SQL table name spec.table used in the query.
    members.emplace_back(std::string(spec.key), std::move(rows));
  }
  sqlite3_close(db);
  // Sorting by member name puts, for example, exported_at before records and settings before
  // version.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ordered_json bundle = ordered_json::object();
  for (auto& [name, value] : members) bundle.emplace(name, std::move(value));
  return bundle;
}

// Inserts one row, binding texts with their length (a NUL inside is kept) and integers as such.
using Cell = std::variant<std::nullptr_t, std::int64_t, std::string>;
void insert_row(const std::filesystem::path& path, const std::string& table, const std::vector<Cell>& cells) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The table name is pasted in unquoted and the values are bound by position, so cells must match
  // the table's column count and column order.
  std::string sql = "INSERT INTO " + table + " VALUES (";
  for (std::size_t i = 0; i < cells.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  sqlite3_stmt* stmt = nullptr;
  // If prepare fails, the failed assertion returns from this helper with SQLite's message
  // attached, and no insert runs.
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // SQLite numbers parameters from 1, so cell i binds to parameter i + 1.
    const int at = static_cast<int>(i + 1);
    // Each cell binds by its variant alternative; the nullptr alternative falls through to
    // bind_null.
    if (const auto* n = std::get_if<std::int64_t>(&cells[i]))
      sqlite3_bind_int64(stmt, at, *n);
    else if (const auto* s = std::get_if<std::string>(&cells[i]))
      sqlite3_bind_text64(stmt, at, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
      sqlite3_bind_null(stmt, at);
  }
  // Constraint failures surface at step, so SQLite's message is attached here.
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// Each test gets a fresh temporary data folder, so host.database_path() names a file no other test
// touches.
class BackupText : public ::testing::Test {
 protected:
  void SetUp() override {
    host.data_dir = folder.path();
    host.window_label = "main";
  }
  // The bundle text is spliced in unparsed as the value of "bundle". Whatever is given reaches the
  // command exactly as written: an object, a JSON string holding a file's text, or text that is
  // not JSON at all.
  ostrabel::CommandResult restore_text(const std::string& bundle) {
    const auto* command = ostrabel::find_host_command("restore_desktop_backup");
    return ostrabel::run_command_text(*command, "{\"bundle\":" + bundle + "}", host);
  }
  // A failed export is recorded as a test failure but its reply is still returned, so the caller's
  // comparison shows what came back.
  std::string export_wire() {
    auto result = support::call_command("export_desktop_backup", json::object(), host);
    EXPECT_TRUE(result.ok) << result.error;
    return std::move(result).to_wire_text();
  }

  support::TempFolder folder;
  HostContext host;
};

}  // namespace

// Rows of every table with texts that need escapes, characters of every length, a NUL, the
// largest integer and NULLs.
void insert_rows_of_every_kind(const std::filesystem::path& path) {
  // One stamp fills every timestamp column, so the rows differ only in the values under test.
  const std::string stamp = "2026-01-01T00:00:00.000Z";
  insert_row(path, "workspaces",
             {"ws_1", "Caf\xC3\xA9 \"\xC3\x89lan\" \xE2\x98\x95 \xF0\x9D\x84\x9E \\ / \x7F", "Home", stamp});
  insert_row(path, "workspaces",
             {"ws_2", std::string("Nul\0inside\xE2\x80\xA8", 13), "Tab\there\nnew\rline\b\f\x01\x1f", stamp});
  // The expected bundle carries data_json as a string. So a number too large for 64 bits, the
  // escapes and the nesting must come out of the export as the very same text.
  insert_row(
      path, "module_records",
      {"rec_1", "ws_1", "contacts",
       R"({"text":"quote \" backslash \\ \u0001 é","big":123456789012345678901234567890,"n":{"a":[1,2.5e10,null]}})",
       stamp, stamp});
  // The two workflows differ in their integer column (1 and 0), and in empty versus filled texts.
  insert_row(path, "workflows",
             {"wf_1", "ws_1", "Rule \xE2\x9C\x93", "contacts", "", "", "create_task", R"({"title":"Call \"now\""})",
              std::int64_t{1}, stamp, stamp});
  insert_row(path, "workflows",
             {"wf_2", "ws_2", "Off", "deals", "stage", "won", "notify", "{}", std::int64_t{0}, stamp, stamp});
  insert_row(path, "workflow_runs",
             {"run_1", "wf_1", "ws_1", "rec_1", "wf_1:rec_1", "success", std::int64_t{9223372036854775807}, nullptr, "",
              stamp, nullptr});
  insert_row(path, "workflow_runs",
             {"run_2", "wf_1", "ws_1", "rec_1", "wf_1:rec_1:2", "failed", std::int64_t{0}, "{\"id\":\"t\\u00e9\"}",
              "line\nbreak", stamp, stamp});
  // An empty-string setting value, which the export must keep distinct from NULL.
  insert_row(path, "workspace_settings", {"ws_1", "currency", ""});
  insert_row(path, "workspace_settings",
             {"ws_2", "tagline",
              "\xE2\x80\x9C"
              "best\xE2\x80\x9D\t\x02"});
}

// `count` contacts of the two workspaces of insert_rows_of_every_kind, each with notes of
// `notes_length` characters.
void insert_many_contacts(const std::filesystem::path& path, int count, std::size_t notes_length) {
  // Notes are notes_length bytes of 'n'. For example, 6000 contacts with 400 bytes each add
  // 2,400,000 bytes of notes alone.
  const std::string notes(notes_length, 'n');
  for (int i = 0; i < count; ++i)
    insert_row(path, "module_records",
               {"rec_many_" + std::to_string(i), i % 2 ? "ws_1" : "ws_2", "contacts",
                R"({"name":"Customer )" + std::to_string(i) + R"(","notes":")" + notes + "\"}",
                "2026-01-02T00:00:00.000Z", "2026-01-02T00:00:00.000Z"});
}

// The reply's exported_at is read back from the reply itself, since it is stamped at export time
// and cannot be known beforehand; the expected text is then built around that same stamp.
TEST_F(BackupText, ExportIsTheBundleBuiltAsAValueByteForByte) {
  support::create_local_database(host.database_path());
  const auto path = host.database_path();
  insert_rows_of_every_kind(path);

  const std::string wire = export_wire();
  ASSERT_TRUE(wire.starts_with(kReplyStart)) << wire.substr(0, 40);
  const std::string exported_at = json::parse(wire)["value"]["exported_at"];
  const std::string expected = std::string(kReplyStart) +
                               bundle_as_value(path, exported_at).dump(-1, ' ', false, json::error_handler_t::replace) +
                               "}";
  EXPECT_EQ(wire, expected);

  // An empty database and a missing file answer the same skeleton.
  support::run_sql(path,
                   "DELETE FROM workflow_runs; DELETE FROM workflows; DELETE FROM workspace_settings;"
                   "DELETE FROM module_records; DELETE FROM workspaces;");
  const std::string empty = export_wire();
  // The file is removed only after the tables are emptied, so the two answers differ only in
  // whether a database existed.
  std::filesystem::remove(path);
  const std::string missing = export_wire();
  // exported_at differs between the two calls, so it is dropped before comparing.
  auto without_stamp = [](const std::string& text) {
    json value = json::parse(text);
    value["value"].erase("exported_at");
    return value.dump();
  };
  EXPECT_EQ(without_stamp(empty), without_stamp(missing));
  // Even with no database file, each table member is answered as an empty array.
  EXPECT_EQ(json::parse(missing)["value"]["workspaces"], json::array());
}

TEST_F(BackupText, ALongExportGoesIntoMemoryAsItsRowsAreReadWithTheSameText) {
  support::create_local_database(host.database_path());
  const auto path = host.database_path();
  insert_rows_of_every_kind(path);
  // 6000 contacts with 400-byte notes make the reply long enough to come back as a wire_file
  // spread over several pieces.
  insert_many_contacts(path, 6000, 400);
  auto result = support::call_command("export_desktop_backup", json::object(), host);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_NE(result.wire_file, nullptr);  // more than a piece: never held whole by the host
  EXPECT_GT(result.wire_file->size(), 2 * ostrabel::TextSink::kPiece);
  const std::string wire = std::move(result).to_wire_text();
  const std::string exported_at = json::parse(wire)["value"]["exported_at"];
  // The reply is assembled from its pieces but must still match the bundle value dumped compactly.
  EXPECT_EQ(wire, std::string(kReplyStart) + bundle_as_value(path, exported_at).dump() + "}");
}

TEST_F(BackupText, BackupFileIsTheBundleIndentedByTwoSpacesByteForByte) {
  support::create_local_database(host.database_path());
  const auto path = host.database_path();
  insert_rows_of_every_kind(path);
  support::TempFolder downloads;
  // The Downloads subfolder is not created by the test, yet the saved file is found in it
  // afterwards.
  host.download_dir = downloads.path() / "Downloads";
  auto save = [&](const std::string& name) {
    return support::call_command("save_desktop_backup_file", {{"file_name", name}}, host);
  };

  auto saved = save("lindenvale-backup-2026-03-05.json");
  ASSERT_TRUE(saved.ok) << saved.error;
  const auto file = host.download_dir / "lindenvale-backup-2026-03-05.json";
  // The answer names the file and gives its full path.
  EXPECT_EQ(saved.value,
            (nlohmann::ordered_json{{"name", "lindenvale-backup-2026-03-05.json"}, {"path", file.string()}}));
  const std::string text = support::read_text_file(file);
  const std::string exported_at = json::parse(text)["exported_at"];
  // As the page's download wrote the parsed answer: JSON.stringify(bundle, null, 2).
  EXPECT_EQ(text, bundle_as_value(path, exported_at).dump(2));

  // A name that is taken gets the next free one; the first file stays as it was.
  auto again = save("lindenvale-backup-2026-03-05.json");
  ASSERT_TRUE(again.ok) << again.error;
  // The counter goes before the extension: name (2).json.
  EXPECT_EQ(again.value["name"], "lindenvale-backup-2026-03-05 (2).json");
  EXPECT_EQ(support::read_text_file(file), text);

  // A snapshot the check refuses leaves no file behind; nor does a folder that is unknown.
  support::run_sql(path, "UPDATE workflows SET name = ' ' WHERE id = 'wf_2'");
  auto refused = save("lindenvale-pre-restore-recovery-2026-03-05T00-30-00-000Z.json");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Backup name is missing or invalid.");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(host.download_dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"lindenvale-backup-2026-03-05 (2).json", "lindenvale-backup-2026-03-05.json"}));
  // A cleared download_dir is an empty path, which the save reports as an unknown folder.
  host.download_dir.clear();
  auto nowhere = save("lindenvale-backup-2026-03-05.json");
  EXPECT_EQ(nowhere.error, "Could not save lindenvale-backup-2026-03-05.json: the download folder is unknown");
}

// A backup file of many pieces, written while its rows are read, holds the snapshot's text.
TEST_F(BackupText, ALongBackupFileHoldsTheSnapshotsText) {
  support::create_local_database(host.database_path());
  const auto path = host.database_path();
  insert_rows_of_every_kind(path);
  // 2500 contacts with 2000-byte notes give 5,000,000 bytes of notes, enough for the file to span
  // more than four pieces.
  insert_many_contacts(path, 2500, 2000);
  support::TempFolder downloads;
  host.download_dir = downloads.path();
  auto saved = support::call_command("save_desktop_backup_file", {{"file_name", "many.json"}}, host);
  ASSERT_TRUE(saved.ok) << saved.error;
  const std::string text = support::read_text_file(downloads.path() / "many.json");
  EXPECT_GT(text.size(), 4 * ostrabel::TextSink::kPiece);
  const std::string exported_at = json::parse(text)["exported_at"];
  EXPECT_EQ(text, bundle_as_value(path, exported_at).dump(2));
}

// In a child process whose files may not grow past `limit` bytes, saves the backup file; exits 0
// when the save answered the write's sentence and left the download folder empty.
[[noreturn]] void save_under_file_limit(const HostContext& host, rlim_t limit) {
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG ("File too large") instead of
  // killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit most{};
  // The soft and hard limits are set together, so the child cannot raise its own limit again.
  most.rlim_cur = most.rlim_max = limit;
  ::setrlimit(RLIMIT_FSIZE, &most);
  const auto saved = support::call_command("save_desktop_backup_file", {{"file_name", "many.json"}}, host);
  const bool reported = !saved.ok && saved.error == "Could not write many.json: File too large";
  const bool empty = std::filesystem::is_empty(host.download_dir);
  // Printed to stderr so the caller's EXPECT_EXIT pattern can match both the error and the
  // folder's state.
  std::fprintf(stderr, "error=[%s] empty=%d\n", saved.error.c_str(), empty ? 1 : 0);
  // _Exit ends the child at once, without running destructors or atexit handlers.
  std::_Exit(reported && empty ? 0 : 1);
}

// A disk that takes no more of the file, wherever it runs out (in the first piece of the text,
// after several, or at its very last byte): the save answers the write's sentence and leaves no
// file behind.
TEST_F(BackupText, ABackupFileCutShortIsNotReportedWritten) {
  support::create_local_database(host.database_path());
  insert_rows_of_every_kind(host.database_path());
  insert_many_contacts(host.database_path(), 2500, 2000);
  support::TempFolder downloads;
  host.download_dir = downloads.path();
  // A full save first measures how large the file is; the limits below are chosen against that
  // size.
  auto whole = support::call_command("save_desktop_backup_file", {{"file_name", "whole.json"}}, host);
  ASSERT_TRUE(whole.ok) << whole.error;
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(downloads.path() / "whole.json"));
  std::filesystem::remove(downloads.path() / "whole.json");
  ASSERT_GT(size, 4 * ostrabel::TextSink::kPiece);
  // Three cut points: 16 KiB, two and a half pieces, and one byte short of the whole file.
  for (const rlim_t limit : {rlim_t{16} * 1024, rlim_t{5} * ostrabel::TextSink::kPiece / 2, size - 1}) {
    // EXPECT_EXIT runs the save in a child process, so the file limit never applies to this test
    // process.
    EXPECT_EXIT(save_under_file_limit(host, limit), testing::ExitedWithCode(0),
                "error=\\[Could not write many.json: File too large\\] empty=1")
        << limit;
    // After each child ends, the parent checks again that the folder is empty.
    EXPECT_TRUE(std::filesystem::is_empty(downloads.path())) << limit;
  }
}

TEST_F(BackupText, ARefusedSnapshotNamesTheFirstTableInListOrderWhateverOrderItIsReadIn) {
  support::create_local_database(host.database_path());
  // Restoring the sound fixture first gives the known rows the UPDATE statements rely on.
  ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
  const auto path = host.database_path();
  // Workspaces and workflows are read before the records, whose member comes first in the text.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"UPDATE workflows SET name = ' '", "UPDATE module_records SET data_json = '[]' WHERE id = 'rec_2'"},
       "Backup data_json must contain an object."},
      {{"UPDATE workflow_runs SET attempts = -1", "UPDATE workflows SET name = ' '"},
       "Backup name is missing or invalid."},
      {{"UPDATE workspace_settings SET setting_key = ' ' WHERE setting_key = 'currency'",
        "UPDATE workflow_runs SET status = ' '"},
       "Backup status is missing or invalid."},
      {{"UPDATE workspaces SET industry = ' '", "UPDATE module_records SET data_json = '[]'"},
       "Backup industry is missing or invalid."},
  };
  // Each case breaks two tables at once, and the message must name the earlier one in the list.
  // The pairs give that order: workspaces, records, workflows, workflow runs, settings.
  for (const auto& [changes, message] : cases) {
    // Restoring sound again before each case undoes the previous case's damage.
    ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
    for (const auto& sql : changes) support::run_sql(path, sql);
    // The export checks the snapshot first, so a refused row comes back as the export's error.
    auto result = support::call_command("export_desktop_backup", json::object(), host);
    EXPECT_FALSE(result.ok) << message;
    EXPECT_EQ(result.error, message);
  }
}

TEST_F(BackupText, RestoreKeepsTheSchemaItsIndexesAndReferences) {
  support::create_local_database(host.database_path());
  const auto path = host.database_path();
  // Lists every schema entry as type|name|table|sql, in name order. ifnull is needed because
  // automatic indexes have a NULL sql column, and column_text would then give a null pointer.
  auto schema = [&] {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_schema ORDER BY name", -1, &stmt,
                       nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < 4; ++c) row += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))) + "|";
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  };
  const auto before = schema();
  // More than five idx_ indexes exist, so the before/after comparison really covers indexes.
  ASSERT_GT(
      std::count_if(before.begin(), before.end(), [](const std::string& r) { return r.starts_with("index|idx_"); }), 5);
  ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
  EXPECT_EQ(schema(), before);
  const auto rows = support::dump_tables(path);
  // A refused bundle and a failing insert leave rows and indexes as they were.
  EXPECT_FALSE(restore_text(bundle_text("record_missing_workspace")).ok);
  EXPECT_EQ(schema(), before);
  EXPECT_EQ(support::dump_tables(path), rows);
  // The indexes are used as before, and every reference holds on a connection of the page's kind.
  sqlite3* db = nullptr;
  // foreign_key_check reports violating rows whether or not enforcement is on for the connection.
  // A first step that returns SQLITE_DONE therefore means no reference is broken.
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "EXPLAIN QUERY PLAN SELECT id FROM module_records WHERE workspace_id = 'ws_1' AND "
                     "module_id = 'contacts' ORDER BY updated_at",
                     -1, &stmt, nullptr);
  std::string plan;
  while (sqlite3_step(stmt) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
  sqlite3_finalize(stmt);
  EXPECT_NE(plan.find("idx_records_module_updated"), std::string::npos) << plan;
  sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &stmt, nullptr);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(BackupText, RestoreReadsMembersInAnyOrderAndSpacing) {
  support::create_local_database(host.database_path());
  const json sound = json::parse(bundle_text("sound"));
  // The sound fixture restored from its compact dump gives the tables every variant below must
  // reproduce.
  ASSERT_TRUE(restore_text(sound.dump()).ok);
  const auto expected = support::dump_tables(host.database_path());

  // Members of the bundle and of each row back to front, as another writer may order them.
  auto reversed = [](const json& object) {
    std::string text = "{";
    std::vector<std::string> members;
    for (auto it = object.begin(); it != object.end(); ++it) members.push_back(json(it.key()).dump() + ":");
    std::size_t i = 0;
    for (auto it = object.begin(); it != object.end(); ++it) members[i++] += it.value().dump();
    std::reverse(members.begin(), members.end());
    for (std::size_t k = 0; k < members.size(); ++k) text += (k ? "," : "") + members[k];
    return text + "}";
  };
  // Keeps the bundle's member order but reverses each row's members. Members that are not arrays,
  // such as version, are copied unchanged.
  std::string reversed_rows = "{";
  bool first = true;
  for (auto it = sound.begin(); it != sound.end(); ++it) {
    reversed_rows += (first ? "" : ",") + json(it.key()).dump() + ":";
    first = false;
    if (!it.value().is_array()) {
      reversed_rows += it.value().dump();
      continue;
    }
    reversed_rows += "[";
    for (std::size_t r = 0; r < it.value().size(); ++r) reversed_rows += (r ? "," : "") + reversed(it.value()[r]);
    reversed_rows += "]";
  }
  reversed_rows += "}";

  // A column given twice in a record: the last one counts, as when parsed.
  std::string repeated = sound.dump();
  // json dumps keys sorted, so a row's first member is created_at. The first such row gets a
  // module_id of "overwritten" put in front; its later, real module_id must win, because the
  // tables must equal the expected ones.
  repeated.replace(repeated.find(R"({"created_at")"), 1, R"({"module_id":"overwritten",)");

  const std::pair<const char*, std::string> cases[] = {
      {"bundle members reversed", reversed(sound)},
      {"row members reversed", reversed_rows},
      {"spaced out", sound.dump(2)},
      {"a name given twice", repeated},
      {"extra members of every kind", R"({"exported_by":{"app":[1,{"x":"]"}]},"note":null,)" + sound.dump().substr(1)},
      // The text of a backup file handed over as it was read.
      {"the file's text as a string", json(sound.dump(2)).dump()},
      {"the text of reversed rows as a string", json(reversed_rows).dump()},
  };
  for (const auto& [name, text] : cases) {
    // Each case starts from the empty fixture, so it must restore every row by itself.
    ASSERT_TRUE(restore_text(bundle_text("empty")).ok) << name;
    auto result = restore_text(text);
    ASSERT_TRUE(result.ok) << name << ": " << result.error;
    EXPECT_EQ(support::dump_tables(host.database_path()), expected) << name;
  }
}

TEST_F(BackupText, RefusalPartWayThroughTheRowsLeavesEveryTableAsItWas) {
  support::create_local_database(host.database_path());
  ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
  const auto before = support::dump_tables(host.database_path());

  json bundle = json::parse(bundle_text("sound"));
  // 500 copies of the first record with fresh ids put the refused row deep inside the records,
  // after many valid ones.
  const json model = bundle["records"][0];
  for (int i = 0; i < 500; ++i) {
    json record = model;
    record["id"] = "rec_many_" + std::to_string(i);
    bundle["records"].push_back(record);
  }
  const std::pair<std::function<void(json&)>, const char*> cases[] = {
      {[](json& b) { b["records"][400]["data_json"] = "[]"; }, "Backup data_json must contain an object."},
      {[](json& b) { b["records"][450]["id"] = "rec_many_3"; }, "Backup contains a duplicate records ID."},
      {[](json& b) { b["settings"].push_back(b["settings"][0]); }, "Backup contains a duplicate workspace setting."},
      {[](json& b) { b["settings"].push_back(7); }, "Backup settings row must be an object."},
      {[](json& b) { b.erase("settings"); }, "Backup is incomplete: settings is missing."},
  };
  for (const auto& [change, message] : cases) {
    json changed = bundle;
    change(changed);
    // As a value, and as the text of the file that holds it.
    for (const std::string& given : {changed.dump(), json(changed.dump(1)).dump()}) {
      auto result = restore_text(given);
      EXPECT_FALSE(result.ok) << message;
      EXPECT_EQ(result.error, message);
      EXPECT_EQ(support::dump_tables(host.database_path()), before) << message;
    }
  }
}

TEST_F(BackupText, FileTextThatIsNoJsonIsRefusedAndChangesNothing) {
  support::create_local_database(host.database_path());
  ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
  const auto before = support::dump_tables(host.database_path());
  const std::string sound = json::parse(bundle_text("sound")).dump();
  // Builds depth opening brackets followed by depth closing ones: depth 3 gives [[[]]].
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::pair<const char*, std::string> cases[] = {
      {"cut short", sound.substr(0, sound.size() / 2)},
      {"two values", sound + sound},
      {"empty", ""},
      {"a word", "backup"},
      {"nested too deep", nested(ostrabel::kMaxArgsDepth + 1)},
      {"a list", "[]"},
  };
  for (const auto& [name, text] : cases) {
    // Every case is wrapped as a JSON string, as a file's text would be; all of them must give the
    // same message.
    auto result = restore_text(json(text).dump());
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.error, "Unsupported backup format.") << name;
    EXPECT_EQ(support::dump_tables(host.database_path()), before) << name;
  }
}

TEST_F(BackupText, CallTextIsReadAsTheParserWouldAndGarbledTextChangesNothing) {
  support::create_local_database(host.database_path());
  ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
  const auto before = support::dump_tables(host.database_path());

  const std::string bundle = json::parse(bundle_text("sound")).dump();
  const std::string call = R"({"cmd":"restore_desktop_backup","args":{"bundle":)" + bundle + "}}";
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string garbled = call;
  // A raw 0x01 byte is not allowed anywhere in JSON text, inside a string or out.
  garbled[call.size() / 2] = '\x01';
  std::string bad_utf8 = call;
  // Puts a stray byte inside the word the search finds, so the text is no longer valid UTF-8.
  bad_utf8.insert(call.find("Harbor") + 1, "\xC3");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sound", call},
      {"truncated half way", call.substr(0, call.size() / 2)},
      {"last brace missing", call.substr(0, call.size() - 1)},
      {"a control character in the middle", garbled},
      {"text that is not UTF-8", bad_utf8},
      {"trailing text", call + "x"},
      {"nested as deep as allowed",
       R"({"cmd":"restore_desktop_backup","args":{"deep":)" + nested(ostrabel::kMaxArgsDepth - 2) + "}}"},
      {"nested too deep",
       R"({"cmd":"restore_desktop_backup","args":{"deep":)" + nested(ostrabel::kMaxArgsDepth - 1) + "}}"},
      {"no arguments", R"({"cmd":"restore_desktop_backup"})"},
      {"cmd that is not a string", R"({"cmd":"restore_desktop_backup","cmd":5,"args":{}})"},
  };
  for (const auto& [name, text] : cases) {
    // parse_command_args is the yardstick: a text is a call exactly when it parses and its cmd is
    // a string. read_command_call must agree case by case.
    bool parses = true;
    try {
      (void)ostrabel::parse_command_args(text);
    } catch (const std::exception&) {
      parses = false;
    }
    ostrabel::CommandCall read;
    const bool readable = ostrabel::read_command_call(text, read);
    const bool is_call = parses && ostrabel::parse_command_args(text).value["cmd"].is_string();
    EXPECT_EQ(readable, is_call) << name;
    if (!readable) continue;
    EXPECT_EQ(read.name, "restore_desktop_backup") << name;
    ASSERT_TRUE(read.args_text.has_value()) << name;
    // When a call is read, its kept args text must parse to the same arguments, or to an empty
    // object when args is absent.
    EXPECT_EQ(json::parse(*read.args_text), ostrabel::parse_command_args(text).value.value("args", json::object()))
        << name;
  }
  // Reading calls never runs them: the tables are unchanged.
  EXPECT_EQ(support::dump_tables(host.database_path()), before);

  // A call whose name is given twice goes to the last one, read as any other call.
  ostrabel::CommandCall renamed;
  ASSERT_TRUE(ostrabel::read_command_call(
      R"({"cmd":"restore_desktop_backup","args":{"url":"x"},"cmd":"export_desktop_backup"})", renamed));
  EXPECT_EQ(renamed.name, "export_desktop_backup");
  EXPECT_FALSE(renamed.args_text.has_value());
  EXPECT_EQ(renamed.args, json({{"url", "x"}}));

  // The text that was read restores as the parsed arguments did.
  ostrabel::CommandCall sound;
  ASSERT_TRUE(ostrabel::read_command_call(call, sound));
  const auto* command = ostrabel::find_host_command("restore_desktop_backup");
  ASSERT_TRUE(restore_text(bundle_text("empty")).ok);
  // Running the command on the args text read from the call, after restoring the empty fixture,
  // must give back the sound tables.
  auto restored = ostrabel::run_command_text(*command, *sound.args_text, host);
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_EQ(support::dump_tables(host.database_path()), before);
}

TEST_F(BackupText, ATextThatPassedTheCheckIsRestoredAsWrittenUnlessItChangedBeforeTheCommit) {
  support::create_local_database(host.database_path());
  insert_rows_of_every_kind(host.database_path());
  const auto every_kind = support::dump_tables(host.database_path());
  std::string text;
  // The snapshot is written indented into a string rather than a file.
  ASSERT_TRUE(ostrabel::write_backup_snapshot(host, text, ostrabel::BackupLayout::Indented));
  // Members in another order and spacing: the tables are found where the check found them.
  text = "\n  {\"settings\"  :" + json::parse(text)["settings"].dump() + "," + text.substr(text.find('{') + 1);
  auto checked = ostrabel::check_backup_text_whole(text);
  ASSERT_TRUE(checked) << checked.error();
  // The counts are in list order: 2 workspaces, 1 record, 2 workflows, 2 runs and 2 settings, as
  // inserted by insert_rows_of_every_kind.
  EXPECT_EQ(checked->counts, (ostrabel::BackupRowCounts{2, 1, 2, 2, 2}));

  // The database is reset to sound, so a restore that went ahead shows up as every_kind.
  ASSERT_TRUE(restore_text(bundle_text("sound")).ok);
  const auto sound = support::dump_tables(host.database_path());
  const std::string changed = "The file changed.";
  for (const bool same : {false, true}) {
    int asked = 0;
    // Counts its calls: each restore must ask exactly once whether the text is still the same.
    const std::function<bool()> still_same = [&] {
      ++asked;
      return same;
    };
    auto restored = ostrabel::restore_checked_backup_text(host, text, *checked, still_same, changed);
    EXPECT_EQ(asked, 1);
    if (same) {
      ASSERT_TRUE(restored) << restored.error();
      EXPECT_EQ(support::dump_tables(host.database_path()), every_kind);
    } else {
      // When the callback answers false, the restore fails with the caller's message and leaves
      // the tables as sound.
      EXPECT_EQ(restored.error(), changed);
      EXPECT_EQ(support::dump_tables(host.database_path()), sound);
    }
  }
  // A text shorter than the one checked is refused as changed.
  EXPECT_EQ(ostrabel::restore_checked_backup_text(
                host, text.substr(0, 40), *checked, [] { return true; }, changed)
                .error(),
            changed);
  EXPECT_EQ(support::dump_tables(host.database_path()), every_kind);
}
