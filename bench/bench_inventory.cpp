// Inventory adjustments with source ids in a business that already holds many stock
// movements: 300 adjustments at each size, from 5,000 to 50,000 recorded movements, the way the
// command works now (the index of movements by source id, one connection kept between calls) and
// as it worked before (no such index, a connection opened per call). The goal: the rate at 50,000
// movements is the rate at 5,000. Prints figures; asserts nothing.
#include <cstdio>

#include "../tests/backup_test_support.h"
#include "bench_timing.h"
#include "core/command_registry.h"
#include "core/kept_database.h"

using nlohmann::json;
namespace support = ostrabel::testing_support;
using ostrabel::bench::Clock;

namespace {

constexpr int kItems = 200;
constexpr int kAdjustments = 300;

std::string item_id(int i) { return "rec_item_" + std::to_string(i); }

std::string movement_json(int i, const std::string& source_prefix) {
  return json{{"date", "2026-02-01T09:00:00.000Z"},
              {"inventory_id", item_id(i % kItems)},
              {"source_id", source_prefix + std::to_string(i)},
              {"sku", "SKU-" + std::to_string(i % kItems)},
              {"item", "Part " + std::to_string(i % kItems)},
              {"type", i % 3 ? "Receive" : "Use"},
              {"quantity", i % 3 ? "4" : "-1"},
              {"balance_after", "12"},
              {"reserved_after", "0"},
              {"location", "Van 2"},
              {"reference", "PO-" + std::to_string(i / 10)},
              {"notes", "Received from Harbor Supply"}}
      .dump();
}

// A business with `movements` stock movements spread over its items; `indexed` false drops the
// index of movements by source id, as databases were before it.
void seed(const std::filesystem::path& path, int movements, bool indexed) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  support::create_local_database(path,
                                 "INSERT INTO workspaces VALUES ('ws_1', 'Pipes', 'Plumbing', "
                                 "'2026-01-01T00:00:00.000Z');");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO module_records VALUES (?, 'ws_1', ?, ?, '2026-02-01T09:00:00.000Z', "
                     "'2026-02-01T09:00:00.000Z')",
                     -1, &stmt, nullptr);
  auto insert = [&](const std::string& id, const char* module, const std::string& data) {
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, module, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  };
  for (int i = 0; i < kItems; ++i) insert(item_id(i), "inventory", R"({"item":"Part","on_hand":"0"})");
  for (int i = 0; i < movements; ++i)
    insert("rec_seed_" + std::to_string(i), "stock-movements", movement_json(i, "manual:seed-"));
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (!indexed) sqlite3_exec(db, "DROP INDEX idx_movements_source", nullptr, nullptr, nullptr);
  // The page's SQL service runs the file with a write-ahead log; the mode stays with the file.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

json record(const std::string& id, const char* module, const std::string& data) {
  return {{"id", id},
          {"workspace_id", "ws_1"},
          {"module_id", module},
          {"data_json", data},
          {"created_at", "2026-03-01T10:00:00.000Z"},
          {"updated_at", "2026-03-01T10:00:00.000Z"}};
}

// Runs 1,000 adjustments (each item in turn, every one with a fresh source id); answers
// adjustments per second.
double run_adjustments(const ostrabel::HostContext& host) {
  std::vector<std::string> current(kItems, R"({"item":"Part","on_hand":"0"})");
  auto start = Clock::now();
  for (int i = 0; i < kAdjustments; ++i) {
    int item = i % kItems;
    std::string next = R"({"item":"Part","on_hand":")" + std::to_string(i + 1) + "\"}";
    json data = json::parse(movement_json(i, "manual:bench-"));
    data["inventory_id"] = item_id(item);
    json args = {{"before", record(item_id(item), "inventory", current[item])},
                 {"nextData", next},
                 {"movement", record("rec_bench_" + std::to_string(i), "stock-movements", data.dump())}};
    auto result = support::call_command("commit_inventory_adjustment", args, host);
    if (!result.ok || result.value != true) {
      std::fprintf(stderr, "adjustment %d failed: %s\n", i, result.error.c_str());
      return 0;
    }
    current[item] = next;
  }
  return kAdjustments / (ostrabel::bench::elapsed_ms(start) / 1000.0);
}

}  // namespace

int main() {
  support::TempFolder folder;
  std::printf("%d adjustments with source ids, %d items, one business\n", kAdjustments, kItems);
  std::printf("%-18s %22s %22s\n", "stored movements", "before: adjustments/s", "now: adjustments/s");
  double first[2] = {0, 0}, last[2] = {0, 0};
  for (int movements : {5'000, 10'000, 20'000, 50'000}) {
    double rates[2] = {0, 0};
    for (int now = 0; now < 2; ++now) {
      ostrabel::HostContext host;
      host.data_dir = folder.path();
      seed(host.database_path(), movements, now == 1);
      if (now) host.inventory_database = std::make_shared<ostrabel::KeptDatabase>(host.database_path());
      rates[now] = run_adjustments(host);
      if (first[now] == 0) first[now] = rates[now];
      last[now] = rates[now];
    }
    std::printf("%-18d %22.0f %22.0f\n", movements, rates[0], rates[1]);
  }
  if (first[0] > 0 && first[1] > 0) {
    std::printf(
        "[figures] host inventory adjustment: now %.0f/s at 5,000 and %.0f/s at 50,000 movements "
        "(ratio 50,000/5,000 %.2f; goal about 1.0)\n",
        first[1], last[1], last[1] / first[1]);
    std::printf(
        "[figures] host inventory adjustment: before %.0f/s at 5,000 and %.0f/s at 50,000 movements "
        "(ratio 50,000/5,000 %.2f)\n",
        first[0], last[0], last[0] / first[0]);
  }
  return 0;
}
