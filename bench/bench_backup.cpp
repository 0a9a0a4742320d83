// Backup export and restore of 100,000 records (also from a backup file and a protected backup
// chosen in the host's file chooser, looked at before the question and then restored), and a batch insert of 5,000
// records beside the same inserts done directly on SQLite. Prints figures; asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "../tests/backup_test_support.h"
#include "backup/backup_bundle.h"
#include "backup/chosen_backup.h"
#include "bench_timing.h"
#include "core/command_call.h"
#include "core/command_registry.h"
#include "core/json_check.h"
#include "platform/shared_text.h"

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
  // The program keeps its database in write-ahead-log mode (the mode stays with the file).
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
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

// A copy of the database file as SQLite makes it, the measure the backup is held to.
double vacuum_into_ms(const std::filesystem::path& database, const std::filesystem::path& folder) {
  int copy = 0;
  return median_ms(3, nullptr, [&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string sql = "VACUUM INTO '" + (folder / ("copy-" + std::to_string(copy++) + ".db")).string() + "'";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
}

// Export and restore as the bridge runs them: the export's reply as the wire text that goes to
// the page, and the restore from the text of the page's call ({cmd, args}) as it arrives.
void bench_export_restore() {
  constexpr int kRecords = 100'000;
  constexpr double kGoal = 5;
  constexpr double kFirst = 30;  // export plus restore over the copy when the goal was set
  support::TempFolder folder;
  support::TempFolder copies;
  ostrabel::HostContext host;
  host.data_dir = folder.path();
  seed(host.database_path(), kRecords);
  const double copy_ms = vacuum_into_ms(host.database_path(), copies.path());

  // The reply's wire text as the bridge takes it (the test helper's parse of the reply is not
  // part of an export).
  const ostrabel::HostCommand* exporter = ostrabel::find_host_command("export_desktop_backup");
  ostrabel::CommandResult reply;
  double export_ms = median_ms(
      5, [&] { reply = {}; }, [&] { reply = ostrabel::run_command_body(*exporter, json::object(), host); });
  std::string wire = std::move(reply).to_wire_text();
  constexpr std::string_view kReplyStart = "{\"ok\":true,\"value\":";
  if (!wire.starts_with(kReplyStart)) {
    std::printf("export failed: %s\n", wire.c_str());
    return;
  }
  std::printf("export_desktop_backup, %d records + %d runs, to its wire text: %.1f ms (%.1f MB)\n", kRecords,
              kRecords / 10, export_ms, static_cast<double>(wire.size()) / 1e6);

  // The copy of the reply into the memory file the page's web process takes it from, made on
  // the window's main loop once the export has answered.
  const double shared_ms = median_ms(5, nullptr, [&] {
    const int fd = ostrabel::make_shared_text(wire);
    if (fd >= 0) close(fd);
  });
  std::printf("  the reply copied into its memory file (on the main loop): %.1f ms\n", shared_ms);

  std::string snapshot;
  const double snapshot_ms = median_ms(5, nullptr, [&] {
    snapshot.clear();
    if (auto written = ostrabel::write_backup_snapshot(host, snapshot); !written)
      std::printf("snapshot failed: %s\n", written.error().c_str());
  });
  std::printf("  of which the snapshot written as text: %.1f ms\n", snapshot_ms);
  std::string().swap(snapshot);

  const std::string bundle = wire.substr(kReplyStart.size(), wire.size() - kReplyStart.size() - 1);
  std::string().swap(wire);
  const ostrabel::HostCommand* command = ostrabel::find_host_command("restore_desktop_backup");
  auto restore_from = [&](std::string call_text, const char* what) {
    // The bridge hands the call's text over with its owner (the memory file it arrived in), so
    // that the arguments are read where they stand.
    const auto call = std::make_shared<const std::string>(std::move(call_text));
    ostrabel::CommandResult restored;
    double read_ms = 0;
    const double ms = median_ms(5, nullptr, [&] {
      const auto start = ostrabel::bench::Clock::now();
      ostrabel::CommandCall read;
      if (!ostrabel::read_command_call(*call, read, call)) {
        restored = ostrabel::CommandResult::failure("the call could not be read");
        return;
      }
      read_ms = ostrabel::bench::elapsed_ms(start);
      restored = read.args_text ? ostrabel::run_command_text(*command, *read.args_text, host)
                                : ostrabel::run_command_body(*command, read.args, host);
    });
    if (!restored.ok) std::printf("restore failed: %s\n", restored.error.c_str());
    std::printf("restore_desktop_backup from %s: %.1f ms (reading the call: %.1f ms)\n", what, ms, read_ms);
    return ms;
  };
  const std::string call_start = "{\"cmd\":\"restore_desktop_backup\",\"args\":{\"bundle\":";
  const double restore_ms = restore_from(call_start + bundle + "}}", "the text of its call");
  // A backup file's text as the window hands it over: as a JSON string.
  restore_from(call_start + json(bundle).dump() + "}}", "a backup file's text given as a string");
  const double ratio = (export_ms + restore_ms) / copy_ms;
  std::printf(
      "[goal] backup of %d records on the host: export %.0f ms + restore %.0f ms beside VACUUM INTO %.0f ms: "
      "ratio %.1f (goal %.0f, about %.0f first) - goal %s\n",
      kRecords, export_ms, restore_ms, copy_ms, ratio, kGoal, kFirst, ratio <= kGoal ? "met" : "not met");
  if (ratio > kGoal)
    std::printf(
        "  what is left: the restore (%.0f ms) reads, checks and binds each row from the text and builds the "
        "lookup indexes once after the rows, where VACUUM INTO copies pages in order; the export (%.0f ms) checks "
        "and writes each row as JSON text, and fills a fresh %.0f MB text page by page\n",
        restore_ms, export_ms, static_cast<double>(bundle.size()) / 1e6);
}

// The restore a person starts from a file chosen in the host's file chooser: the backup file they
// saved and a protected backup, each looked at before the "Restore this backup?" question (its
// counts) and then restored, beside VACUUM INTO of the same database: the 100,000 records seeded
// here, or a copy of the database file `source` (one seeded by bench/seed_five_year.sh, say) when
// one is given.
void bench_chosen_file_restore(const std::filesystem::path& source = {}) {
  int kRecords = 100'000;
  constexpr int kRuns = 5;
  constexpr double kGoal = 5;
  constexpr const char* kRecoveryKey = "LDV1.AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
  support::TempFolder folder;
  support::TempFolder files;
  ostrabel::HostContext host;
  host.data_dir = folder.path();
  if (source.empty()) {
    seed(host.database_path(), kRecords);
  } else {
    std::filesystem::copy_file(source, host.database_path());
    // The program keeps its database in write-ahead-log mode (the mode stays with the file).
    support::run_sql(host.database_path(), "PRAGMA journal_mode = WAL");
    sqlite3* db = nullptr;
    sqlite3_open_v2(host.database_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM module_records", -1, &count, nullptr);
    kRecords = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
    sqlite3_finalize(count);
    sqlite3_close(db);
  }
  const double copy_ms = vacuum_into_ms(host.database_path(), files.path());

  // The export a person saves: the backup file written by the host into the download folder and
  // flushed to the disk, as save_desktop_backup_file answers it.
  support::TempFolder downloads;
  host.download_dir = downloads.path();
  const double file_ms = median_ms(
      kRuns, [&] { std::filesystem::remove(downloads.path() / "backup.json"); },
      [&] {
        const ostrabel::CommandResult saved_file =
            support::call_command("save_desktop_backup_file", {{"file_name", "backup.json"}}, host);
        if (!saved_file.ok) std::printf("backup file failed: %s\n", saved_file.error.c_str());
      });
  std::filesystem::remove(downloads.path() / "backup.json");

  std::string saved;
  if (auto written = ostrabel::write_backup_snapshot(host, saved, ostrabel::BackupLayout::Indented); !written) {
    std::printf("backup file failed: %s\n", written.error().c_str());
    return;
  }
  const std::filesystem::path plain_file = files.path() / "lindenvale-backup.json";
  std::ofstream(plain_file, std::ios::binary) << saved;
  const double plain_mb = static_cast<double>(saved.size()) / 1e6;
  std::string().swap(saved);
  const ostrabel::CommandResult written = support::call_command(
      "write_protected_snapshot",
      {{"directory", (files.path() / "protected").string()}, {"recovery_key", kRecoveryKey}, {"retention", 30}}, host);
  if (!written.ok) {
    std::printf("protected backup failed: %s\n", written.error.c_str());
    return;
  }
  const std::filesystem::path protected_file = written.value["path"].get<std::string>();

  struct Timing {
    double open_ms, restore_ms;
  };
  auto measure = [&](const std::filesystem::path& path, ostrabel::ChosenBackupKind kind, std::string_view key) {
    std::vector<double> opens, restores;
    for (int i = 0; i < kRuns; ++i) {
      auto file = ostrabel::ChosenBackupFile::open(path, kind);
      if (!file) {
        std::printf("choice failed: %s\n", file.error().c_str());
        return Timing{0, 0};
      }
      auto start = ostrabel::bench::Clock::now();
      auto summary = ostrabel::open_chosen_backup(**file, key);
      opens.push_back(ostrabel::bench::elapsed_ms(start));
      if (!summary || summary->records != static_cast<std::size_t>(kRecords))
        std::printf("open failed: %s\n", summary ? "wrong counts" : summary.error().c_str());
      start = ostrabel::bench::Clock::now();
      auto restored = ostrabel::restore_chosen_backup(host, **file, key);
      restores.push_back(ostrabel::bench::elapsed_ms(start));
      if (!restored) std::printf("restore failed: %s\n", restored.error().c_str());
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    return Timing{median(opens), median(restores)};
  };
  const Timing plain = measure(plain_file, ostrabel::ChosenBackupKind::plain, "");
  const Timing sealed = measure(protected_file, ostrabel::ChosenBackupKind::protected_backup, kRecoveryKey);
  if (source.empty())
    std::printf("VACUUM INTO of the same database (%d records + %d runs): %.0f ms\n", kRecords, kRecords / 10, copy_ms);
  else
    std::printf("VACUUM INTO of a copy of %s (%d records): %.0f ms\n", source.c_str(), kRecords, copy_ms);
  std::printf("%-44s %10s %10s %10s %8s\n", "restore of a chosen file (median of 5)", "open ms", "restore ms",
              "total ms", "ratio");
  auto row = [&](const char* what, const Timing& t) {
    const double total = t.open_ms + t.restore_ms;
    std::printf("%-44s %10.0f %10.0f %10.0f %7.1fx\n", what, t.open_ms, t.restore_ms, total, total / copy_ms);
    return total / copy_ms;
  };
  char plain_title[64];
  std::snprintf(plain_title, sizeof plain_title, "backup file (%.1f MB)", plain_mb);
  const double plain_ratio = row(plain_title, plain);
  char sealed_title[64];
  std::snprintf(sealed_title, sizeof sealed_title, "protected backup (%.1f MB)",
                static_cast<double>(std::filesystem::file_size(protected_file)) / 1e6);
  const double sealed_ratio = row(sealed_title, sealed);
  std::printf(
      "export as the backup file a person saves (save_desktop_backup_file, median of %d): %.0f ms; "
      "with the backup file's restore %.1fx VACUUM INTO\n",
      kRuns, file_ms, (file_ms + plain.open_ms + plain.restore_ms) / copy_ms);
  // The goal is the backup file's. The protected backup's ratio is printed beside it without a
  // verdict: its own goal is its writing beside the cipher's floor, measured in the window.
  std::printf(
      "[goal] restore of a chosen backup file within %.0f times VACUUM INTO: %.1f - goal %s "
      "(protected backup %.1f, no goal of its own)\n",
      kGoal, plain_ratio, plain_ratio <= kGoal ? "met" : "not met", sealed_ratio);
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

// `bench_backup chosen [DATABASE]` runs the restore of chosen files alone (of a copy of DATABASE
// when it is given).
int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "chosen") {
    bench_chosen_file_restore(argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path());
    return 0;
  }
  bench_export_restore();
  bench_chosen_file_restore();
  bench_embedded_json_check();
  bench_batch_insert();
  return 0;
}
