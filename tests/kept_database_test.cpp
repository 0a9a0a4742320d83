// The inventory command on the connection it keeps between calls: calls from several threads
// take turns on it, a database file that is removed or replaced is never written through the old
// connection, and once closed at shutdown it answers without touching the file.
#include "core/kept_database.h"

#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <thread>

#include "backup_test_support.h"
#include "core/command_registry.h"

using nlohmann::json;
namespace support = ostrabel::testing_support;

namespace {

constexpr const char* kSeed =
    "INSERT INTO workspaces VALUES ('ws_1', 'Pipes', 'Plumbing', '2026-01-01T00:00:00.000Z');"
    "INSERT INTO module_records VALUES ('rec_item', 'ws_1', 'inventory', '{\"on_hand\":\"0\"}', "
    "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');";

json kept_record(const std::string& id, const std::string& module, const std::string& data) {
  return {{"id", id},
          {"workspace_id", "ws_1"},
          {"module_id", module},
          {"data_json", data},
          {"created_at", "2026-03-01T10:00:00.000Z"},
          {"updated_at", "2026-03-01T10:00:00.000Z"}};
}

// An adjustment of the seeded item from `before` to `next`, posted under the source id `source`.
json adjustment(const std::string& before, const std::string& next, const std::string& source) {
  json moved = {{"inventory_id", "rec_item"}, {"type", "Receive"}, {"quantity", "1"}, {"source_id", source}};
  return {{"before", kept_record("rec_item", "inventory", before)},
          {"nextData", next},
          {"movement", kept_record("rec_move_" + source, "stock-movements", moved.dump())}};
}

std::string on_hand(int n) { return R"({"on_hand":")" + std::to_string(n) + "\"}"; }

class KeptInventoryConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    support::create_local_database(path(), kSeed);
    host_.data_dir = folder_.path();
    host_.inventory_database = std::make_shared<ostrabel::KeptDatabase>(path());
  }
  std::filesystem::path path() const { return folder_.path() / "lindenvale.db"; }

  std::string call(const json& arguments) {
    auto result = support::call_command("commit_inventory_adjustment", arguments, host_);
    return result.ok ? result.value.dump() : result.error;
  }
  std::string item_data() {
    auto rows = support::dump_tables(path())["module_records"];
    for (const auto& row : rows)
      if (row.find("id=text:rec_item|") != std::string::npos) return row;
    return "<missing>";
  }

  support::TempFolder folder_;
  ostrabel::HostContext host_;
};

TEST_F(KeptInventoryConnection, CallsFromManyThreadsTakeTurnsAndEachSourceIsRecordedOnce) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::string> replies(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  // Every thread posts the same operation from the same read: one writes it, the others see it.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      json arguments = adjustment(on_hand(0), on_hand(1), "same");
      arguments["movement"]["id"] = "rec_move_" + std::to_string(t);
      start.arrive_and_wait();
      replies[t] = call(arguments);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::multiset<std::string>(replies.begin(), replies.end()).count("true"), 1u);
  EXPECT_EQ(std::multiset<std::string>(replies.begin(), replies.end()).count("false"), kThreads - 1u);
  // And one after another on the same connection, each from the item as the last one left it.
  for (int n = 1; n < 20; ++n)
    EXPECT_EQ(call(adjustment(on_hand(n), on_hand(n + 1), "op-" + std::to_string(n))), "true");
  EXPECT_NE(item_data().find(on_hand(20).substr(1)), std::string::npos) << item_data();
}

TEST_F(KeptInventoryConnection, AFileRemovedOrReplacedIsNeverWrittenThroughTheOldConnection) {
  ASSERT_EQ(call(adjustment(on_hand(0), on_hand(1), "a")), "true");
  std::filesystem::remove(path());
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path().string() + suffix);
  const std::string reply = call(adjustment(on_hand(1), on_hand(2), "b"));
  EXPECT_EQ(reply.rfind("Could not open the local business database: ", 0), 0u) << reply;
  EXPECT_FALSE(std::filesystem::exists(path()));  // never created

  // Another file in its place (a restored copy): the call reads and writes that one.
  support::create_local_database(path(), kSeed);
  EXPECT_EQ(call(adjustment(on_hand(0), on_hand(5), "a")), "true");
  EXPECT_NE(item_data().find(on_hand(5).substr(1)), std::string::npos) << item_data();
}

TEST_F(KeptInventoryConnection, AfterShutdownCallsAnswerWithoutWriting) {
  ASSERT_EQ(call(adjustment(on_hand(0), on_hand(1), "a")), "true");
  host_.inventory_database->close();
  EXPECT_EQ(call(adjustment(on_hand(1), on_hand(2), "b")), ostrabel::kClosingMessage);
  EXPECT_NE(item_data().find(on_hand(1).substr(1)), std::string::npos) << item_data();
}

}  // namespace
