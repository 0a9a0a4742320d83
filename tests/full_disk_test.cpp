// The host commands that write several rows, on a disk that runs full: each answers its own
// sentence with the library's text after it, and the database keeps exactly what it held.
#include <gtest/gtest.h>

#include <functional>

#include "backup/backup_bundle.h"
#include "backup_test_support.h"
#include "core/command_registry.h"
#include "full_disk_vfs.h"

using nlohmann::json;
using ostrabel::CommandResult;
using ostrabel::HostContext;
namespace support = ostrabel::testing_support;

namespace {

constexpr const char* kItemData = R"({"item":"Valve","on_hand":"5"})";

json disk_record(const std::string& id, const std::string& module, const std::string& data) {
  return {{"id", id},
          {"workspace_id", "ws_a"},
          {"module_id", module},
          {"data_json", data},
          {"created_at", "2026-03-04T09:15:02.123Z"},
          {"updated_at", "2026-03-04T09:15:02.123Z"}};
}

CommandResult insert_batch(const HostContext& host) {
  json records = json::array();
  for (int i = 0; i < 3; ++i)
    records.push_back(disk_record("rec_new_" + std::to_string(i), "contacts", R"({"name":"Dana"})"));
  return support::call_command("insert_desktop_records_batch", {{"workspaceId", "ws_a"}, {"records", records}}, host);
}

// A restore, and the checkpoint it leaves to run after it answered: that ends here too, before
// the disk of the next case runs full.
CommandResult restore_bundle(const json& bundle, const HostContext& host) {
  CommandResult restored = support::call_command("restore_desktop_backup", {{"bundle", bundle}}, host);
  ostrabel::wait_for_restore_checkpoint();
  return restored;
}

CommandResult restore_small(const HostContext& host) {
  const auto path = std::filesystem::path(OSTRABEL_FIXTURES_DIR) / "bundles" / "sound.json";
  return restore_bundle(json::parse(support::read_text_file(path)), host);
}

// Several megabytes of records: more than SQLite keeps in its page cache, so that the copy into the
// database writes pages out before it commits.
CommandResult restore_large(const HostContext& host) {
  json bundle = {{"version", 1},
                 {"exported_at", "2026-03-04T09:15:02.123Z"},
                 {"workspaces", json::array({{{"id", "ws_a"},
                                              {"name", "Harbor"},
                                              {"industry", "Plumbing"},
                                              {"created_at", "2026-01-01T00:00:00.000Z"}}})},
                 {"records", json::array()},
                 {"workflows", json::array()},
                 {"workflow_runs", json::array()},
                 {"settings", json::array()}};
  const std::string data = json{{"notes", std::string(2000, 'n')}}.dump();
  for (int i = 0; i < 2500; ++i)
    bundle["records"].push_back(disk_record("rec_big_" + std::to_string(i), "contacts", data));
  return restore_bundle(bundle, host);
}

CommandResult adjust_stock(const HostContext& host) {
  json movement = disk_record(
      "rec_move", "stock-movements",
      json{{"inventory_id", "rec_item"}, {"type", "Receive"}, {"quantity", "2"}, {"source_id", "op-1"}}.dump());
  return support::call_command("commit_inventory_adjustment",
                               {{"before", disk_record("rec_item", "inventory", kItemData)},
                                {"nextData", R"({"item":"Valve","on_hand":"7"})"},
                                {"movement", movement}},
                               host);
}

enum class Journal { Rollback, WriteAheadLog };

struct Case {
  const char* label;
  Journal journal;
  std::function<CommandResult(const HostContext&)> run;
  const char* message;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class OnAFullDisk : public ::testing::TestWithParam<Case> {};

TEST_P(OnAFullDisk, AnswersItsSentenceAndKeepsTheData) {
  const Case& c = GetParam();
  support::TempFolder folder;
  HostContext host;
  host.data_dir = folder.path();
  host.database_vfs = support::kFullDiskVfs;
  support::create_local_database(
      host.database_path(),
      std::string(c.journal == Journal::WriteAheadLog ? "PRAGMA journal_mode = WAL;" : "") +
          "INSERT INTO workspaces VALUES ('ws_a', 'Harbor', 'Plumbing', '2026-01-01T00:00:00.000Z');"
          "INSERT INTO module_records VALUES ('rec_item', 'ws_a', 'inventory', '" +
          kItemData +
          "', '2026-03-04T09:15:02.123Z', '2026-03-04T09:15:02.123Z');"
          "INSERT INTO module_records VALUES ('rec_old', 'ws_a', 'contacts', '{}', '2026-01-02T00:00:00.000Z', "
          "'2026-01-02T00:00:00.000Z');");
  const auto before = support::dump_tables(host.database_path());

  CommandResult failed;
  {
    support::FullDisk full(0);
    failed = c.run(host);
  }
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, c.message);
  EXPECT_EQ(support::dump_tables(host.database_path()), before);
  // Nothing a command wrote beside the database is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();

  // The file is sound: with room again, the same call goes through.
  CommandResult again = c.run(host);
  EXPECT_TRUE(again.ok) << again.error;
  EXPECT_NE(support::dump_tables(host.database_path()), before);
}

// With a rollback journal the first page written fails, while the statements run; with a
// write-ahead log a small transaction writes nothing before its commit. A restore builds the rows
// in memory first, then copies them into the database in one commit, which is what fails.
INSTANTIATE_TEST_SUITE_P(
    Commands, OnAFullDisk,
    ::testing::Values(
        Case{"BatchInsertWhileInserting", Journal::Rollback, insert_batch,
             "Record import failed; no records from this batch were saved: database or disk is full"},
        Case{"BatchInsertAtCommit", Journal::WriteAheadLog, insert_batch,
             "Could not commit the record import: database or disk is full"},
        Case{"RestoreAtCommitWithJournal", Journal::Rollback, restore_small,
             "Could not commit local backup restoration: database or disk is full"},
        Case{"RestoreAtCommit", Journal::WriteAheadLog, restore_small,
             "Could not commit local backup restoration: database or disk is full"},
        Case{"LargeRestoreAtCommit", Journal::WriteAheadLog, restore_large,
             "Could not commit local backup restoration: database or disk is full"},
        Case{"InventoryAdjustmentWhileUpdating", Journal::Rollback, adjust_stock,
             "Inventory adjustment failed; the item and its stock movements were not changed: database or disk is "
             "full"},
        Case{"InventoryAdjustmentAtCommit", Journal::WriteAheadLog, adjust_stock,
             "Could not commit the inventory adjustment: database or disk is full"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// A damaged database is restored into a new file beside it: a full disk stops the new file, and
// the damaged one stays as it was, with nothing beside it.
TEST(OnAFullDiskADamagedDatabase, StaysAsItWasWithNothingBesideIt) {
  support::TempFolder folder;
  HostContext host;
  host.data_dir = folder.path();
  host.database_vfs = support::kFullDiskVfs;
  support::create_damaged_database(host.database_path(), support::Damage::spoiled_page);
  const std::string damaged = support::read_text_file(host.database_path());
  CommandResult failed;
  {
    support::FullDisk full(0);
    failed = restore_small(host);
  }
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "Could not prepare a new local business database: database or disk is full");
  EXPECT_EQ(support::read_text_file(host.database_path()), damaged);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"lindenvale.db"});
}

}  // namespace
