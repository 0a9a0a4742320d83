// sql.select of 10,000 rows of the records table: the same query run directly on SQLite (rows read
// into strings), and through the page's SQL service in this process (rows typed into JSON and
// serialised, as the bridge sends them), without the web view. Prints figures; asserts nothing.
//
//   bench_sql_select               seeds a temporary database with 10,000 records
//   bench_sql_select <folder>      uses <folder>/lindenvale.db as it is (the desktop benchmark
//                                  seeds it and reads the `direct_ms=` line)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

#include "../tests/backup_test_support.h"
#include "bench_timing.h"
#include "platform/sql_service.h"

using nlohmann::json;
namespace support = ostrabel::testing_support;

namespace {

// Both the direct read and the SQL service run this same text, binding the workspace and then
// "contacts", so the two figures compare one query.
constexpr const char* kQuery =
    "SELECT * FROM module_records WHERE workspace_id = ? AND module_id = ? ORDER BY updated_at DESC";
constexpr int kRecords = 10'000;
constexpr int kRuns = 20;

// The median time of `runs` reads, each of which must return `expected_rows` rows.
double median_read_ms(int runs, const std::function<std::size_t()>& body, std::size_t expected_rows) {
  // Any run that returns a different row count ends the process, so a figure is never printed for
  // a partial read.
  return ostrabel::bench::median_ms(runs, nullptr, [&] {
    const std::size_t rows = body();
    if (rows != expected_rows) {
      std::fprintf(stderr, "read %zu rows, expected %zu\n", rows, expected_rows);
      std::exit(1);
    }
  });
}

void seed(const std::filesystem::path& db_path) {
  support::create_local_database(db_path);
  // The whole seed is one SQL text inside a single transaction, run with one run_sql call.
  std::string sql = "BEGIN; INSERT INTO workspaces VALUES ('ws_bench', 'Bench', 'Retail', '2026-01-01T00:00:00.000Z');";
  for (int i = 0; i < kRecords; ++i) {
    char at[32];
    // Hours, minutes and seconds come from i, so i = 3725 gives 01:02:05. The last record, 9999,
    // gives 02:46:39, so every updated_at is distinct and the ORDER BY has one fixed order.
    std::snprintf(at, sizeof at, "2026-01-01T%02d:%02d:%02d.000Z", i / 3600 % 24, i / 60 % 60, i % 60);
    std::string data = json{{"name", "Customer " + std::to_string(i)},
                            {"email", "customer" + std::to_string(i) + "@example.com"},
                            {"phone", "555-" + std::to_string(100000 + i)},
                            {"status", i % 3 ? "active" : "lead"},
                            {"notes", "Prefers morning visits; gate code at the side door."}}
                           .dump();
    std::string escaped;
    // Single quotes are doubled because the JSON is placed inside a SQL string literal.
    for (char c : data) escaped += c == '\'' ? std::string("''") : std::string(1, c);
    sql += "INSERT INTO module_records VALUES ('rec_" + std::to_string(i) + "', 'ws_bench', 'contacts', '" + escaped +
           "', '" + at + "', '" + at + "');";
  }
  sql += "COMMIT;";
  support::run_sql(db_path, sql);
}

// The statement is prepared on each call, so every timed run includes the prepare. Each column is
// copied into a string, and NULL becomes an empty string.
std::size_t direct_select(sqlite3* db, const std::string& workspace) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, workspace.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, "contacts", -1, SQLITE_STATIC);
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      row.emplace_back(text ? text : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows.size();
}

// Wraps the callback form of handle in a blocking call: the caller waits on the future until the
// callback sets the promise.
ostrabel::CommandResult call(ostrabel::SqlService& service, const std::string& command, const json& args) {
  std::promise<ostrabel::CommandResult> answer;
  service.handle(command, args, [&](ostrabel::CommandResult r) { answer.set_value(std::move(r)); });
  return answer.get_future().get();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<support::TempFolder> temp;
  std::filesystem::path folder;
  std::string workspace = "ws_bench";
  // With a folder given, its database is used as it is, without seeding. An optional second
  // argument picks the workspace.
  if (argc > 1) {
    folder = argv[1];
    if (argc > 2) workspace = argv[2];
  } else {
    temp.emplace();
    folder = temp->path();
    seed(folder / "lindenvale.db");
  }

  sqlite3* db = nullptr;
  sqlite3_open_v2((folder / "lindenvale.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // One untimed direct read sets the expected row count. For a given database, this is whatever
  // that workspace holds.
  const std::size_t expected = direct_select(db, workspace);
  double direct = median_read_ms(
      kRuns, [&] { return direct_select(db, workspace); }, expected);
  sqlite3_close(db);

  ostrabel::SqlService service(folder);
  // The database is loaded first under the same sqlite: name that the select's db argument uses.
  call(service, "sql.load", {{"url", "sqlite:lindenvale.db"}});
  json args = {{"db", "sqlite:lindenvale.db"}, {"query", kQuery}, {"values", {workspace, "contacts"}}};
  // The service's row count is checked once here, outside the timing, because the timed body below
  // only looks at the wire text.
  if (call(service, "sql.select", args).reply_value().size() != expected) {
    std::fprintf(stderr, "the SQL service read another number of rows\n");
    return 1;
  }
  double through_service = median_read_ms(
      kRuns,
      [&] {
        std::string wire = call(service, "sql.select", args).to_wire_text();  // what the bridge hands to the page
        // A non-empty reply counts as the expected number of rows, so the timed runs measure
        // typing and serialising, while the count itself is checked above.
        return wire.empty() ? 0 : expected;
      },
      expected);

  std::printf("sql.select of %zu records (median of %d runs)\n", expected, kRuns);
  std::printf("  direct SQLite in C++:            %8.2f ms\n", direct);
  std::printf("  SQL service, typed JSON + text:  %8.2f ms  (%.1fx direct)\n", through_service,
              through_service / direct);
  std::printf("direct_ms=%.3f\n", direct);
  return 0;
}
