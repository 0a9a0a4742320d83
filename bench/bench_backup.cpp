// Backup export and restore of 100,000 records, and a batch insert of 5,000 records beside
// the same inserts done directly on SQLite. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "../tests/backup_test_support.h"
#include "backup/backup_bundle.h"
#include "backup/json_check.h"
#include "bench_timing.h"
#include "core/command_registry.h"

using nlohmann::json;
namespace support = ostrabel::testing_support;
using ostrabel::bench::median_ms;

namespace {

std::string data_json(int i) {
  return json{{"name", "Customer " + std::to_string(i)},
              {"email", "customer" + std::to_string(i) + "@example.com"},
              {"phone", "555-01" + std::to_string(i % 100)},
              {"status", i % 3 ? "active" : "lead"},
              {"notes", "Prefers morning visits; gate code 4412."},
              {"line_items", "[{\"id\":\"a\",\"description\":\"Service call\",\"quantity\":\"1\",\"rate\":\"95\"}]"}}
      .dump();
}

void seed(const std::filesystem::path& path, int records) {
  support::create_local_database(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int w = 0; w < 4; ++w) {
    std::string ws = "ws_" + std::to_string(w);
    std::string sql = "INSERT INTO workspaces VALUES ('" + ws + "', 'Business " + std::to_string(w) +
                      "', 'Home services', '2026-01-01T00:00:00.000Z');"
                      "INSERT INTO workspace_settings VALUES ('" +
                      ws +
                      "', 'currency', 'USD');"
                      "INSERT INTO workflows VALUES ('wf_" +
                      std::to_string(w) + "', '" + ws +
                      "', 'Rule', 'contacts', 'status', 'lead', 'create_task', '{\"title\":\"Call\"}', 1,"
                      " '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO module_records VALUES (?, ?, 'contacts', ?, '2026-02-01T00:00:00.000Z', "
                     "'2026-02-01T00:00:00.000Z')",
                     -1, &stmt, nullptr);
  for (int i = 0; i < records; ++i) {
    std::string id = "rec_" + std::to_string(i), ws = "ws_" + std::to_string(i % 4), data = data_json(i);
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, ws.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_prepare_v2(db,
                     "INSERT INTO workflow_runs VALUES (?, 'wf_0', 'ws_0', ?, ?, 'success', 1, '{}', NULL, "
                     "'2026-02-01T00:00:00.000Z', '2026-02-01T00:00:01.000Z')",
                     -1, &stmt, nullptr);
  for (int i = 0; i < records / 10; ++i) {
    std::string id = "run_" + std::to_string(i), source = "rec_" + std::to_string(i * 4), key = "wf_0:" + source;
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, source.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void bench_export_restore() {
  constexpr int kRecords = 100'000;
  support::TempFolder folder;
  ostrabel::HostContext host;
  host.data_dir = folder.path();
  seed(host.database_path(), kRecords);

  ostrabel::CommandResult exported;
  std::string wire;
  double export_ms =
      median_ms(5, nullptr, [&] { exported = support::call_command("export_desktop_backup", json::object(), host); });
  double wire_ms = median_ms(5, nullptr, [&] { wire = exported.to_wire().dump(); });
  if (!exported.ok) {
    std::printf("export failed: %s\n", exported.error.c_str());
    return;
  }
  std::printf("export_desktop_backup, %d records + %d runs: %.1f ms (reply to wire text: %.1f ms, %.1f MB)\n", kRecords,
              kRecords / 10, export_ms, wire_ms, static_cast<double>(wire.size()) / 1e6);

  json args;
  double parse_ms = median_ms(3, nullptr, [&] { args = json{{"bundle", json::parse(wire)["value"]}}; });
  ostrabel::CommandResult restored;
  double restore_ms =
      median_ms(5, nullptr, [&] { restored = support::call_command("restore_desktop_backup", args, host); });
  if (!restored.ok) std::printf("restore failed: %s\n", restored.error.c_str());
  double check_ms = median_ms(5, nullptr, [&] { (void)ostrabel::validate_backup_bundle(args["bundle"]); });
  std::printf(
      "restore_desktop_backup, same bundle: %.1f ms (of which the check: %.1f ms; parsing the "
      "wire text first: %.1f ms)\n",
      restore_ms, check_ms, parse_ms);
}

// The check of the JSON texts a backup's rows embed, one per record: the JSON library's
// accept() as it was used before, beside the check that reads the text without building it.
void bench_embedded_json_check() {
  constexpr int kRecords = 100'000;
  std::vector<std::string> texts;
  texts.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) texts.push_back(data_json(i));
  std::size_t accepted = 0;
  const double library_ms = median_ms(5, nullptr, [&] {
    for (const std::string& text : texts) accepted += json::accept(text) ? 1 : 0;
  });
  const double check_ms = median_ms(5, nullptr, [&] {
    for (const std::string& text : texts) accepted += ostrabel::is_json_text(text) ? 1 : 0;
  });
  std::printf(
      "embedded JSON check of %d data_json texts: JSON library accept %.1f ms, is_json_text %.1f ms "
      "(ratio %.2f; %zu accepted)\n",
      kRecords, library_ms, check_ms, check_ms / library_ms, accepted);
}

void bench_batch_insert() {
  constexpr int kBatch = 5'000;
  support::TempFolder folder;
  ostrabel::HostContext host;
  host.data_dir = folder.path();
  seed(host.database_path(), 10'000);

  json records = json::array();
  for (int i = 0; i < kBatch; ++i) {
    records.push_back({{"id", "rec_batch_" + std::to_string(i)},
                       {"workspace_id", "ws_1"},
                       {"module_id", "invoices"},
                       {"data_json", data_json(i)},
                       {"created_at", "2026-03-01T00:00:00.000Z"},
                       {"updated_at", "2026-03-01T00:00:00.000Z"}});
  }
  const json args = {{"workspaceId", "ws_1"}, {"records", records}};
  auto clear = [&] {
    support::run_sql(host.database_path(), "DELETE FROM module_records WHERE module_id = 'invoices'");
  };

  double command_ms = median_ms(7, clear, [&] {
    auto result = support::call_command("insert_desktop_records_batch", args, host);
    if (!result.ok) std::printf("batch failed: %s\n", result.error.c_str());
  });

  double direct_ms = median_ms(7, clear, [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(host.database_path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    for (const auto& r : records) {
      int index = 1;
      for (const char* key : {"id", "workspace_id", "module_id", "data_json", "created_at", "updated_at"}) {
        const auto& text = r[key].get_ref<const std::string&>();
        sqlite3_bind_text(stmt, index++, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
  std::printf("insert_desktop_records_batch, %d records (command body): %.1f ms\n", kBatch, command_ms);
  std::printf("the same inserts directly on SQLite, one transaction:    %.1f ms\n", direct_ms);
  std::printf("ratio command / direct: %.2f\n", command_ms / direct_ms);
}

}  // namespace

int main() {
  bench_export_restore();
  bench_embedded_json_check();
  bench_batch_insert();
  return 0;
}
