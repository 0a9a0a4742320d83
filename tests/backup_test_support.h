#pragma once
// A real business database file in a temporary folder, for host tests and benchmarks: the
// schema is the page's own (web/src/data/schema.sql, embedded at build time).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_registry.h"
#include "local_schema.h"

namespace ostrabel::testing_support {

// Creates (or opens) the database file at `path` with the schema, then runs `extra_sql`.
inline void create_local_database(const std::filesystem::path& path, const std::string& extra_sql = {}) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  char* err = nullptr;
  std::string sql = "PRAGMA foreign_keys = ON;" + std::string(kLocalSchemaSql) + extra_sql;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : "schema failed";
    sqlite3_free(err);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  sqlite3_close(db);
}

// Runs the registered host command `name` as the dispatcher does (an argument error becomes its
// reply), on the calling thread whatever its run mode. A reply written straight as its wire text
// also has its value read back into `value`.
inline CommandResult call_command(std::string_view name, const nlohmann::json& args, const HostContext& host) {
  const HostCommand* command = find_host_command(name);
  if (!command) throw std::invalid_argument("no host command " + std::string(name));
  CommandResult result = run_command_body(*command, args, host);
  if (result.ok && (!result.wire_text.empty() || result.wire_file)) result.value = result.reply_value();
  return result;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("ostrabel-backup-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs SQL on the database file (no results).
inline void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(message);
}

// Every row of the five tables, each rendered with its value types, sorted per table:
// two dumps are equal exactly when the tables hold the same rows.
inline std::map<std::string, std::vector<std::string>> dump_tables(const std::filesystem::path& path) {
  std::map<std::string, std::vector<std::string>> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (const char* table : {"workspaces", "module_records", "workflows", "workflow_runs", "workspace_settings"}) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("SELECT * FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      std::string message = sqlite3_errmsg(db);
      sqlite3_close(db);
      throw std::runtime_error(message);
    }
    auto& rows = out[table];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        row += sqlite3_column_name(stmt, c);
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_NULL:
            row += "=NULL";
            break;
          case SQLITE_INTEGER:
            row += "=int:" + std::to_string(sqlite3_column_int64(stmt, c));
            break;
          default:
            row += "=text:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            break;
        }
        row += "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    std::sort(rows.begin(), rows.end());
  }
  sqlite3_close(db);
  return out;
}

// The backup bundles of the fixtures (tests/fixtures/bundles/<name>.json).
inline const std::filesystem::path kBundleFixtures = std::filesystem::path(OSTRABEL_FIXTURES_DIR) / "bundles";

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline nlohmann::json load_bundle_fixture(const std::string& name) {
  return nlohmann::json::parse(read_text_file(kBundleFixtures / (name + ".json")));
}

// Writes a file whole, making its folder first when it is missing.
inline void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The names of the entries of a folder.
inline std::set<std::string> names_in_folder(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// How a test damages a business database file.
enum class Damage {
  bad_header,     // the file's first bytes are no SQLite header
  cut_in_half,    // the second half of its pages is gone
  cut_in_header,  // only its first 50 bytes are left
  spoiled_page,   // one page of records is overwritten: only SQLite's quick check sees it
};

struct DamageCase {
  const char* name;
  Damage damage;
  std::string cause;  // the database library's words for it
};

// Every kind of damage, with what SQLite says of it.
inline std::vector<DamageCase> damage_cases() {
  return {
      {"bad header", Damage::bad_header, "file is not a database"},
      {"cut in half", Damage::cut_in_half, "database disk image is malformed"},
      {"cut in its header", Damage::cut_in_header, "database disk image is malformed"},
      {"spoiled page", Damage::spoiled_page, "Page 6: btreeInitPage() returns error code 11"},
  };
}

// A business database with one business and 300 records (48 pages of 4 KiB), damaged as asked.
inline void create_damaged_database(const std::filesystem::path& path, Damage damage) {
  create_local_database(path,
                        "INSERT INTO workspaces VALUES ('ws_1', 'Harbour Plumbing', 'Plumber', '2025-01-01');"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                        "INSERT INTO module_records SELECT 'rec_' || i, 'ws_1', 'contacts', "
                        "'{\"name\":\"' || printf('%.200c', 'x') || '\"}', '2025-01-01', '2025-01-01' FROM n;");
  std::string bytes = read_text_file(path);
  constexpr std::size_t kPage = 4096;
  switch (damage) {
    case Damage::bad_header:
      bytes.replace(0, 16, std::string(16, 'X'));
      break;
    case Damage::cut_in_half:
      bytes.resize(bytes.size() / 2);
      break;
    case Damage::cut_in_header:
      bytes.resize(50);
      break;
    case Damage::spoiled_page:
      bytes.replace(5 * kPage, kPage, std::string(kPage, '\xFF'));
      break;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace ostrabel::testing_support
