// A check plus install of a 20 MB signed package from the loopback update server, beside a
// plain libcurl download of the same file; and a recovery copy of 100,000 records. Prints
// figures; asserts nothing.
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "../tests/update_test_support.h"
#include "backup/backup_bundle.h"
#include "bench_timing.h"
#include "updates/update_service.h"
#include "updates/update_setup.h"

namespace support = ostrabel::testing_support;
using ostrabel::bench::median_ms;

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(size * count, '\0');
  return size * count;
}

// The same file fetched with libcurl's defaults and the test certificate, nothing more.
void plain_download(const std::string& url, const std::string& ca_file) {
  CURL* curl = curl_easy_init();
  std::string body;
  body.reserve(std::size_t{21} * 1024 * 1024);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
}

void seed(const std::filesystem::path& path, int records) {
  support::create_local_database(path,
                                 "INSERT INTO workspaces VALUES ('ws_0', 'Business', 'Home services', "
                                 "'2026-01-01T00:00:00.000Z');");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO module_records VALUES (?, 'ws_0', 'contacts', ?, '2026-02-01T00:00:00.000Z', "
                     "'2026-02-01T00:00:00.000Z')",
                     -1, &stmt, nullptr);
  for (int i = 0; i < records; ++i) {
    const std::string id = "rec_" + std::to_string(i);
    const std::string data = nlohmann::json{{"name", "Customer " + std::to_string(i)},
                                            {"email", "customer" + std::to_string(i) + "@example.com"},
                                            {"notes", "Prefers morning visits; gate code 4412."}}
                                 .dump();
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, data.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main() {
  using namespace ostrabel;
  support::TempFolder folder;
  support::SigningKey key(folder.path() / "key");
  support::UpdateServer server(folder.path() / "server");

  std::string package = support::read_bytes("/bin/true");
  package.resize(std::size_t{20} * 1024 * 1024, '\0');
  support::write_bytes(folder.path() / "package", package);
  server.put("ostrabel", package);
  const nlohmann::json manifest = {{"version", "0.4.0"},
                                   {"platforms",
                                    {{std::string(update_platform_key()),
                                      {{"url", server.url("/files/ostrabel")},
                                       {"signature", key.sign(folder.path() / "package", "version:0.4.0")}}}}}};
  server.put("latest.json", manifest.dump());

  const auto app = folder.path() / "app";
  std::filesystem::create_directories(app / "data");
  UpdaterSettings settings;
  settings.endpoints = {server.url("/files/latest.json")};
  settings.pubkey = key.pubkey();
  settings.ca_file = server.ca_file().string();
  UpdateState state;
  HostContext host;
  host.data_dir = app / "data";
  host.update_state = &state;

  const int runs = 5;
  const double install_ms = median_ms(
      runs,
      [&] {
        std::filesystem::copy_file("/bin/true", app / "ostrabel", std::filesystem::copy_options::overwrite_existing);
        configure_updater(state, settings, "0.3.0", app / "ostrabel");
      },
      [&] {
        if (!check_for_update(state).ok) std::puts("check failed");
        if (!install_update(state, host, "0.4.0", true).ok) std::puts("install failed");
      });
  const double plain_ms =
      median_ms(runs, nullptr, [&] { plain_download(server.url("/files/ostrabel"), server.ca_file().string()); });
  std::printf("check + install of a 20 MB package (median of %d): %.1f ms\n", runs, install_ms);
  std::printf("plain libcurl download of it (median of %d):       %.1f ms  (ratio %.2f)\n", runs, plain_ms,
              install_ms / plain_ms);

  support::TempFolder data;
  HostContext records;
  records.data_dir = data.path();
  seed(records.database_path(), 100000);
  std::size_t bytes = 0;
  const double recovery_ms = median_ms(runs, nullptr, [&] {
    auto bundle = build_backup_snapshot(records);
    auto saved = save_update_recovery_snapshot(data.path() / "update-recovery", *bundle);
    bytes = saved ? std::filesystem::file_size(*saved) : 0;
  });
  std::printf("recovery copy of 100,000 records (median of %d): %.1f ms, %.1f MB\n", runs, recovery_ms,
              static_cast<double>(bytes) / 1e6);
  return 0;
}
