// The inventory adjustment command against a real business database file.
#include "inventory/inventory_adjustment.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "backup_test_support.h"
#include "core/args.h"
#include "core/command_registry.h"

using nlohmann::json;
namespace support = ostrabel::testing_support;
using ostrabel::HostContext;

namespace {

// The reply when the movement or the next data does not fit the item. The cases below expect it
// when module, business or ids disagree, when inventory_id is missing, not a text or names another
// item, and when either data text is not an object.
constexpr const char* kMismatch = "The inventory movement does not match the selected item.";
// The reply when the business already holds a movement with the same source id whose compared
// details differ in value or in JSON kind. For example, quantity "5.000" against a recorded "5",
// or 5 against "5".
constexpr const char* kDifferent =
    "This inventory operation was already recorded with different details. Review its movement history before "
    "retrying.";
// The reply when the stored item no longer holds exactly the data text given in `before`, is gone,
// or now belongs to another module. Nothing is written in any of these cases.
constexpr const char* kChanged =
    "This record changed or is no longer available. Your changes were not saved. Keep your draft and reopen the "
    "record before retrying.";
// The item's data as SetUp stores it. item() defaults to the same text, so a default `before`
// matches the stored row byte for byte until a test changes the item.
constexpr const char* kValveData = R"({"item":"Valve","on_hand":"5","reserved":"0"})";

// Builds the object form of a record: six text fields, with created_at and updated_at both set to
// `at`.
json record(const std::string& id, const std::string& workspace, const std::string& module, const std::string& data,
            const std::string& at = "2026-03-01T10:00:00.000Z") {
  return {{"id", id},          {"workspace_id", workspace}, {"module_id", module},
          {"data_json", data}, {"created_at", at},          {"updated_at", at}};
}

// The item as a page would have read it. Passing another data text stands for a fresher or a stale
// read.
json item(const std::string& data = kValveData) {
  return record("rec_item", "ws_1", "inventory", data, "2026-01-01T00:00:00.000Z");
}

// Movement details that point at rec_item. An empty source_id leaves the key out, so such a
// movement never counts as a replay. balance_after is fixed, and ReplayWithOtherDetailsIsRefused
// shows that it is not among the compared details.
json movement_data(const std::string& source_id, const std::string& type = "Receive",
                   const std::string& quantity = "2") {
  json data = {{"inventory_id", "rec_item"}, {"type", type}, {"quantity", quantity}, {"balance_after", "7"}};
  if (!source_id.empty()) data["source_id"] = source_id;
  return data;
}

// Wraps the details as a stock-movements record of ws_1. data_json holds the dumped text, not a
// nested object, as the command expects.
json movement(const std::string& id, const json& data, const std::string& at = "2026-03-01T10:00:00.000Z") {
  return record(id, "ws_1", "stock-movements", data.dump(), at);
}

// The three arguments of commit_inventory_adjustment. nextData is a text that the command stores
// exactly as received.
json args(const json& before, const std::string& next_data, const json& moved) {
  return {{"before", before}, {"nextData", next_data}, {"movement", moved}};
}

// Each test gets a fresh temporary folder holding a business database with two workspaces and two
// inventory items of ws_1, plus a host context pointing at that folder.
class InventoryAdjustment : public ::testing::Test {
 protected:
  void SetUp() override {
    // rec_item's data is spliced in from kValveData so that it equals item()'s data_json exactly.
    // ws_2 exists so that tests can move records into another business.
    support::create_local_database(
        db_path(),
        "INSERT INTO workspaces VALUES ('ws_1', 'Pipes', 'Plumbing', '2026-01-01T00:00:00.000Z');"
        "INSERT INTO workspaces VALUES ('ws_2', 'Other', 'Retail', '2026-01-01T00:00:00.000Z');"
        "INSERT INTO module_records VALUES ('rec_item', 'ws_1', 'inventory', '" +
            std::string(kValveData) +
            "', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');"
            "INSERT INTO module_records VALUES ('rec_other_item', 'ws_1', 'inventory', '{\"item\":\"Tap\"}', "
            "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z');");
    // The command finds the database through this folder. ReportsAMissingDatabaseOrFolder clears
    // it to get the unknown-folder reply.
    host_.data_dir = folder_.path();
  }

  // The file the tests read and dump. Removing it makes the command fail to open the database.
  std::filesystem::path db_path() const { return folder_.path() / "lindenvale.db"; }

  // The reply as the page would see it: "true", "false" or the failure message.
  std::string call(const json& arguments, const ostrabel::DuplicateKeys* duplicates = nullptr) {
    // The copy keeps the duplicate-key list scoped to this one call and leaves host_ unchanged for
    // the next.
    HostContext host = host_;
    host.duplicate_arg_keys = duplicates;
    // A success dumps the JSON value, so the boolean answers become "true" and "false". A failure
    // returns the error text unchanged.
    auto result = support::call_command("commit_inventory_adjustment", arguments, host);
    return result.ok ? result.value.dump() : result.error;
  }

  // Parses raw text while recording repeated keys, so the command can refuse a field given twice.
  // Text that is not JSON throws json::parse_error, as ParseCommandArgs shows.
  std::string call_text(const std::string& raw) {
    auto parsed = ostrabel::parse_command_args(raw);
    return call(parsed.value, &parsed.duplicate_keys);
  }

  // Reads one column of one record through a separate raw connection and returns "<missing>" when
  // no row has that id. The column name is spliced into the SQL, so only the tests' own column
  // names are passed.
  std::string stored(const std::string& id, const std::string& column = "data_json") {
    sqlite3* db = nullptr;
    sqlite3_open(db_path().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "SELECT " + column + " FROM module_records WHERE id = ?";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = "<missing>";
    if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }

  // Counts the stock movements in the database by matching the dumped text form of each
  // module_records row.
  int movement_count() {
    const auto rows = support::dump_tables(db_path())["module_records"];
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
      // The trailing bar ends the module_id value in the dump, so only rows whose module is
      // exactly stock-movements are counted.
      return row.find("module_id=text:stock-movements|") != std::string::npos;
    }));
  }

  support::TempFolder folder_;
  HostContext host_;
};

// A successful adjustment stores nextData untouched, sets the item's updated_at to the movement's
// time while keeping its created_at, and inserts the movement as given.
TEST_F(InventoryAdjustment, WritesItemDataAsReceivedAndInsertsTheMovement) {
  // The two spaces after the first comma must survive, which shows the command does not
  // reserialise nextData.
  const std::string next = R"({"item":"Valve",  "on_hand":"7","reserved":"0"})";
  const json moved = movement("rec_move_1", movement_data("purchase-order:po1:l1"), "2026-03-02T08:30:00.000Z");
  EXPECT_EQ(call(args(item(), next, moved)), "true");
  EXPECT_EQ(stored("rec_item"), next);  // exactly as received, white space included
  EXPECT_EQ(stored("rec_item", "updated_at"), "2026-03-02T08:30:00.000Z");
  EXPECT_EQ(stored("rec_item", "created_at"), "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(stored("rec_move_1"), moved["data_json"].get<std::string>());
  EXPECT_EQ(stored("rec_move_1", "workspace_id"), "ws_1");
  EXPECT_EQ(stored("rec_move_1", "created_at"), "2026-03-02T08:30:00.000Z");
}

// Every case must answer kMismatch and leave every table exactly as it was, so no partial write
// slips through.
TEST_F(InventoryAdjustment, RefusesAMovementThatDoesNotBelongToTheItem) {
  const std::string next = R"({"on_hand":"7"})";
  // Returns a copy of a record with one field replaced.
  auto with = [](json base, const std::string& key, const json& value) {
    base[key] = value;
    return base;
  };
  // Movement details with one key replaced, or removed when the value is null. The result is
  // dumped to text because data_json is a text.
  auto data_with = [](const std::string& key, const json& value) {
    json data = movement_data("src-1");
    if (value.is_null())
      data.erase(key);
    else
      data[key] = value;
    return data.dump();
  };
  const json good_move = movement("rec_move_1", movement_data("src-1"));
  struct Case {
    const char* label;
    json arguments;
  };
  // Workspaces are compared exactly, so case differences and an empty value on both sides do not
  // match. The movement id must differ from the item id, inventory_id must be a text naming the
  // item, and both data texts must be objects.
  const Case cases[] = {
      {"item of another module", args(with(item(), "module_id", "contacts"), next, good_move)},
      {"movement of another module", args(item(), next, with(good_move, "module_id", "inventory"))},
      {"movement of another business", args(item(), next, with(good_move, "workspace_id", "ws_2"))},
      {"business empty on both", args(with(item(), "workspace_id", ""), next, with(good_move, "workspace_id", ""))},
      {"workspace differing in case", args(item(), next, with(good_move, "workspace_id", "WS_1"))},
      {"movement id equal to the item id", args(item(), next, with(good_move, "id", "rec_item"))},
      {"movement without inventory_id",
       args(item(), next, with(good_move, "data_json", data_with("inventory_id", nullptr)))},
      {"inventory_id that is not a text",
       args(item(), next, with(good_move, "data_json", data_with("inventory_id", 7)))},
      {"inventory_id of another item",
       args(item(), next, with(good_move, "data_json", data_with("inventory_id", "rec_other_item")))},
      {"movement data that is an array", args(item(), next, with(good_move, "data_json", R"(["rec_item"])"))},
      {"next data that is an array", args(item(), R"([{"on_hand":"7"}])", good_move)},
      {"next data that is a text", args(item(), R"("7")", good_move)},
  };
  // Dumping the tables before and after each call proves that a refusal writes nothing at all.
  for (const auto& c : cases) {
    auto before = support::dump_tables(db_path());
    EXPECT_EQ(call(c.arguments), kMismatch) << c.label;
    EXPECT_EQ(support::dump_tables(db_path()), before) << c.label;
  }
}

// Broken JSON in nextData or in the movement data is reported with the parser's own message and
// writes nothing. An empty text counts as broken.
TEST_F(InventoryAdjustment, PassesOnTheParserTextForDataThatIsNotJson) {
  const json good_move = movement("rec_move_1", movement_data("src-1"));
  json broken_move = good_move;
  broken_move["data_json"] = R"({"inventory_id":"rec_item",)";
  for (const auto& arguments : {args(item(), "{not json", good_move), args(item(), R"({"on_hand":"7"})", broken_move),
                                args(item(), "", good_move)}) {
    auto before = support::dump_tables(db_path());
    auto reply = call(arguments);
    // The parse failure is reported in its own words, not folded into the mismatch sentence.
    EXPECT_NE(reply, kMismatch);
    EXPECT_NE(reply.find("parse error"), std::string::npos) << reply;
    // nlohmann::json puts this bracketed prefix in its exception messages. The reply carries the
    // parser text without it.
    EXPECT_EQ(reply.find("[json.exception"), std::string::npos) << reply;
    EXPECT_EQ(support::dump_tables(db_path()), before);
  }
}

// Once a source id is recorded, the same operation sent again answers "false" and writes neither
// the item nor a second movement.
TEST_F(InventoryAdjustment, ReplayOfARecordedSourceIdAnswersFalseAndLeavesTheItemAlone) {
  const std::string first = R"({"item":"Valve","on_hand":"7","reserved":"0"})";
  // The first call records the movement whose source id the next two calls repeat.
  ASSERT_EQ(call(args(item(), first, movement("rec_move_1", movement_data("manual:abc")))), "true");
  auto after_first = support::dump_tables(db_path());
  // Same source id, same details, a fresh read of the item and other new data: nothing is written.
  EXPECT_EQ(call(args(item(first), R"({"item":"Valve","on_hand":"99"})",
                      movement("rec_move_2", movement_data("manual:abc")))),
            "false");
  // Even with a stale read of the item the replay is recognised before the item is compared.
  EXPECT_EQ(call(args(item(), first, movement("rec_move_3", movement_data("manual:abc")))), "false");
  // The third call sends the item's old data, a stale read. It still answers "false", so the
  // replay lookup runs before the item comparison.
  EXPECT_EQ(support::dump_tables(db_path()), after_first);
}

// A replay whose compared details differ is refused with kDifferent, and nothing changes.
TEST_F(InventoryAdjustment, ReplayWithOtherDetailsIsRefused) {
  const std::string first = R"({"item":"Valve","on_hand":"7","reserved":"0"})";
  ASSERT_EQ(call(args(item(), first, movement("rec_move_1", movement_data("src-1", "Receive", "5")))), "true");
  auto recorded = support::dump_tables(db_path());
  // Starts from the recorded details and applies `changes`, where a null value removes the key.
  auto data_of = [](json changes) {
    json data = movement_data("src-1", "Receive", "5");
    for (auto& [key, value] : changes.items()) {
      if (value.is_null())
        data.erase(key);
      else
        data[key] = value;
    }
    return data;
  };
  struct Case {
    const char* label;
    json data;
    std::string reply;
  };
  // quantity and type are compared by value and JSON kind, so "5.000" differs from "5", the number
  // 5 differs from the text, and a missing key differs. notes and balance_after are not compared.
  // An inventory_id naming another item fails the mismatch rule before any lookup.
  const Case cases[] = {
      {"5.000 where 5 was recorded", data_of({{"quantity", "5.000"}}), kDifferent},
      {"another type", data_of({{"type", "Return"}}), kDifferent},
      {"a number where a text was recorded", data_of({{"quantity", 5}}), kDifferent},
      {"quantity missing", data_of({{"quantity", nullptr}}), kDifferent},
      {"another item of the business", data_of({{"inventory_id", "rec_other_item"}}),
       kMismatch},  // refused before the lookup
      {"other notes and balance only", data_of({{"notes", "again"}, {"balance_after", "12"}}), "false"},
  };
  // Each call carries a fresh read of the item and a new movement id. In every case, including the
  // "false" one, the database must stay as recorded.
  for (const auto& c : cases) {
    EXPECT_EQ(call(args(item(first), R"({"on_hand":"1"})", movement("rec_move_x", c.data))), c.reply) << c.label;
    EXPECT_EQ(support::dump_tables(db_path()), recorded) << c.label;
  }
}

// A movement stored by another writer holds quantity as the integer 2. The comparison must tell
// integer, float and text apart, and it must look only within the same business.
TEST_F(InventoryAdjustment, ComparesRecordedDetailsByKindAndValue) {
  // A movement written by another writer with numbers in its data.
  support::run_sql(db_path(),
                   "INSERT INTO module_records VALUES ('rec_old', 'ws_1', 'stock-movements', "
                   "'{\"source_id\":\"import:1\",\"inventory_id\":\"rec_item\",\"type\":\"Receive\",\"quantity\":2}', "
                   "'2026-02-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z')");
  auto with_quantity = [](const json& quantity) {
    json data = movement_data("import:1");
    data["quantity"] = quantity;
    return data;
  };
  // In nlohmann::json, 2.0 is a float and 2 is an integer, so the kinds differ and the replay is
  // refused.
  EXPECT_EQ(call(args(item(), "{}", movement("rec_m", with_quantity(2.0)))), kDifferent);
  EXPECT_EQ(call(args(item(), "{}", movement("rec_m", with_quantity("2")))), kDifferent);
  // The same kind and the same value make it the recorded operation, so the answer is "false".
  EXPECT_EQ(call(args(item(), "{}", movement("rec_m", with_quantity(2)))), "false");
  // The same source id in another business is another operation.
  support::run_sql(db_path(), "UPDATE module_records SET workspace_id = 'ws_2' WHERE id = 'rec_old'");
  // After rec_old moves to ws_2, ws_1 has no movement with import:1, so a differing quantity is a
  // new operation and is written.
  EXPECT_EQ(call(args(item(), "{}", movement("rec_m", with_quantity("3")))), "true");
}

// Integers and floats of equal value differ, while floats compare by value (2.0 equals 2.00).
// Arrays compare in order, objects regardless of key order, and texts case-sensitively.
TEST(SameJsonValueAndKind, TellsKindsApart) {
  using ostrabel::same_json_value_and_kind;
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"2", "2", true},
      {"2", "2.0", false},
      {"2.0", "2.00", true},
      {"2", "\"2\"", false},
      {"-2", "-2", true},
      {"null", "null", true},
      {"null", "false", false},
      {"\"a\"", "\"A\"", false},
      {"[1,\"x\"]", "[1,\"x\"]", true},
      {"[1,2]", "[2,1]", false},
      {"[1]", "[1.0]", false},
      {"{\"a\":1,\"b\":[2]}", "{\"b\":[2],\"a\":1}", true},
      {"{\"a\":1}", "{\"a\":1,\"b\":1}", false},
      {"{\"a\":1}", "{\"a\":1.0}", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_json_value_and_kind(json::parse(c.a), json::parse(c.b)), c.same) << c.a << " vs " << c.b;
}

// A source id that is absent, empty or not a text never marks a replay: two identical rounds of
// each kind give six movements.
TEST_F(InventoryAdjustment, MovementsWithoutAUsableSourceIdAreNeverDuplicates) {
  std::string current = kValveData;
  int n = 0;
  // Three kinds of source id, two rounds each.
  for (const json& source : {json(nullptr), json(""), json(42)}) {
    for (int round = 0; round < 2; ++round) {
      json data = movement_data("");
      if (!source.is_null()) data["source_id"] = source;
      // n gives each call its own data and movement id, and `current` follows the stored item so
      // that every `before` is an up-to-date read.
      std::string next = R"({"on_hand":")" + std::to_string(++n) + "\"}";
      EXPECT_EQ(call(args(item(current), next, movement("rec_move_" + std::to_string(n), data))), "true")
          << source.dump();
      current = next;
    }
  }
  EXPECT_EQ(movement_count(), 6);
}

// Inserting a movement whose id already exists fails inside the same write as the item update. The
// item update is undone too, and the reply joins a fixed sentence with the database's own message.
TEST_F(InventoryAdjustment, ReusedMovementIdFailsWithASentenceAndTheDatabaseTextAndRollsBackTheItem) {
  const std::string first = R"({"on_hand":"7"})";
  ASSERT_EQ(call(args(item(), first, movement("rec_move_1", movement_data("")))), "true");
  auto after_first = support::dump_tables(db_path());
  // The item read is current and there is no source id, so the only failure left is the unique id
  // of the insert.
  auto reply = call(args(item(first), R"({"on_hand":"9"})", movement("rec_move_1", movement_data(""))));
  EXPECT_EQ(reply,
            "Inventory adjustment failed; the item and its stock movements were not changed: UNIQUE constraint "
            "failed: module_records.id");
  // The item still holds the first data, so the item write and the insert commit or fail together.
  EXPECT_EQ(stored("rec_item"), first);
  EXPECT_EQ(support::dump_tables(db_path()), after_first);
}

// The item is compared as text, so the same values in another key order or spacing count as
// changed, just as a changed value does.
TEST_F(InventoryAdjustment, TheItemIsOverwrittenOnlyWhileItHoldsExactlyTheTextRead) {
  struct Case {
    const char* label;
    json before;
  };
  json moved_item = item();
  moved_item["workspace_id"] = "ws_2";
  // A `before` naming an item that does not exist.
  json missing_item = item();
  missing_item["id"] = "rec_gone";
  const Case cases[] = {
      {"same values in another key order", item(R"({"on_hand":"5","item":"Valve","reserved":"0"})")},
      {"same values with white space", item(R"({"item": "Valve", "on_hand": "5", "reserved": "0"})")},
      {"a value changed since", item(R"({"item":"Valve","on_hand":"4","reserved":"0"})")},
  };
  for (const auto& c : cases) {
    auto before = support::dump_tables(db_path());
    EXPECT_EQ(call(args(c.before, "{}", movement("rec_move_1", movement_data("src-1")))), kChanged) << c.label;
    EXPECT_EQ(support::dump_tables(db_path()), before) << c.label;
  }
  // An item that is gone, or that now belongs to another module, is refused the same way.
  json gone = movement("rec_move_1", movement_data("src-1"));
  // inventory_id names rec_gone, matching this `before`, so the mismatch rule passes and the
  // refusal comes from the missing row.
  gone["data_json"] = json{{"inventory_id", "rec_gone"}, {"type", "Use"}, {"quantity", "-1"}}.dump();
  EXPECT_EQ(call(args(missing_item, "{}", gone)), kChanged);
  // The stored item now belongs to another module while `before` still says inventory, so the item
  // comparison fails.
  support::run_sql(db_path(), "UPDATE module_records SET module_id = 'products' WHERE id = 'rec_item'");
  EXPECT_EQ(call(args(item(), "{}", movement("rec_move_1", movement_data("src-1")))), kChanged);
  // None of the refused calls inserted a movement.
  EXPECT_EQ(movement_count(), 0);
}

// Stored movements whose data is broken JSON or empty, in the same business, do not stop new
// adjustments or the detection of a replay.
TEST_F(InventoryAdjustment, ADamagedStoredMovementDoesNotBlockLaterAdjustments) {
  support::run_sql(db_path(),
                   "INSERT INTO module_records VALUES ('rec_bad', 'ws_1', 'stock-movements', '{\"source_id\":\"x\",', "
                   "'2026-02-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z');"
                   "INSERT INTO module_records VALUES ('rec_empty', 'ws_1', 'stock-movements', '', "
                   "'2026-02-01T00:00:00.000Z', '2026-02-01T00:00:00.000Z')");
  const std::string next = R"({"on_hand":"7"})";
  // The first movement with source id "x" is written even though a broken row's text contains the
  // same source id.
  EXPECT_EQ(call(args(item(), next, movement("rec_move_1", movement_data("x")))), "true");
  // The second call repeats "x" with the same details, so it finds rec_move_1, answers "false" and
  // leaves the item at `next`.
  EXPECT_EQ(call(args(item(next), R"({"on_hand":"9"})", movement("rec_move_2", movement_data("x")))), "false");
  EXPECT_EQ(stored("rec_item"), next);
}

// The duplicate check reads the index of movements by source id, not the business's movements.
TEST_F(InventoryAdjustment, FindsARecordedMovementThroughTheSourceIdIndex) {
  // A read-only connection, so planning the query cannot change the file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Prefixes the command's own lookup query with EXPLAIN QUERY PLAN. The query takes the workspace
  // as parameter 1 and the source id as parameter 2.
  ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + ostrabel::kRecordedMovementQuery).c_str(), -1,
                               &stmt, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_bind_text(stmt, 1, "ws_1", -1, SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, "manual:1", -1, SQLITE_STATIC);
  std::string plan;
  while (sqlite3_step(stmt) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // The plan must search module_records through idx_movements_source rather than scan the
  // business's records.
  EXPECT_NE(plan.find("SEARCH module_records USING INDEX idx_movements_source"), std::string::npos) << plan;
}

// A missing database file gives the open-failure reply and is not created. An empty data folder
// gives a fixed message before any open.
TEST_F(InventoryAdjustment, ReportsAMissingDatabaseOrFolder) {
  std::filesystem::remove(db_path());
  auto reply = call(args(item(), "{}", movement("rec_move_1", movement_data("src-1"))));
  EXPECT_EQ(reply.rfind("Could not open the local business database: ", 0), 0u) << reply;
  EXPECT_FALSE(std::filesystem::exists(db_path()));  // never created
  host_.data_dir.clear();
  // With no folder to look in, the reply is this fixed sentence rather than a database error.
  EXPECT_EQ(call(args(item(), "{}", movement("rec_move_1", movement_data("src-1")))),
            "the application-data folder is unknown");
}

// Records are accepted as objects, where unknown keys are ignored, or as arrays of exactly six
// texts in field order.
TEST_F(InventoryAdjustment, DecodesRecordsAsObjectsOrArraysOfSixTexts) {
  const std::string next = R"({"on_hand":"7"})";
  const json moved = movement("rec_move_1", movement_data("src-1"));
  // The field order an array record must follow: id, workspace, module, data, created, updated.
  auto as_array = [](const json& r) {
    return json::array({r["id"], r["workspace_id"], r["module_id"], r["data_json"], r["created_at"], r["updated_at"]});
  };
  json with_extra = moved;
  with_extra["note"] = 5;  // other keys are ignored
  EXPECT_EQ(call(args(as_array(item()), next, with_extra)), "true");
  EXPECT_EQ(call(args(item(next), R"({"on_hand":"8"})", as_array(movement("rec_move_2", movement_data("src-2"))))),
            "true");
  // The second call, which sent its movement as an array, did update the item.
  EXPECT_EQ(stored("rec_item"), R"({"on_hand":"8"})");
}

// Decoding errors are returned as the reader's messages, prefixed with the argument and command
// names, and no call here writes anything.
TEST_F(InventoryAdjustment, RefusesUndecodableArgumentsWithTheReaderMessages) {
  const std::string prefix = "invalid args `movement` for command `commit_inventory_adjustment`: ";
  const json moved = movement("rec_move_1", movement_data("src-1"));
  // One element too many and one too few for a six-text record.
  auto seven = json::array({"a", "ws_1", "stock-movements", "{}", "t", "t", "extra"});
  auto five = json::array({"a", "ws_1", "stock-movements", "{}", "t"});
  json missing = moved;
  missing.erase("updated_at");
  json number = moved;
  number["created_at"] = 5;
  struct Case {
    const char* label;
    json arguments;
    std::string reply;
  };
  const Case cases[] = {
      {"seven texts", args(item(), "{}", seven), prefix + "invalid length 7, expected fewer elements in array"},
      {"five texts", args(item(), "{}", five),
       prefix + "invalid length 5, expected struct InventoryRecord with 6 elements"},
      {"a text", args(item(), "{}", "rec_move_1"),
       prefix + "invalid type: string \"rec_move_1\", expected struct InventoryRecord"},
      {"null", args(item(), "{}", nullptr), prefix + "invalid type: null, expected struct InventoryRecord"},
      {"a missing field", args(item(), "{}", missing), prefix + "missing field `updated_at`"},
      {"a number field", args(item(), "{}", number), prefix + "invalid type: integer `5`, expected a string"},
      {"a number in the array", args(item(), "{}", json::array({"a", "ws_1", 3, "{}", "t", "t"})),
       prefix + "invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.arguments), c.reply) << c.label;
  // nextData must be a text. A number fails with the same message form as a record field.
  EXPECT_EQ(call({{"before", item()}, {"nextData", 7}, {"movement", seven}}),
            "invalid args `nextData` for command `commit_inventory_adjustment`: invalid type: integer `7`, expected a "
            "string");
  // Decoding stops at the first argument that fails: before, then nextData, then movement.
  EXPECT_EQ(call({{"before", five}, {"nextData", 7}, {"movement", seven}}),
            "invalid args `before` for command `commit_inventory_adjustment`: invalid length 5, expected struct "
            "InventoryRecord with 6 elements");
  // A missing argument gets a different message naming the command and the key.
  EXPECT_EQ(call({{"nextData", "{}"}, {"movement", moved}}),
            "command commit_inventory_adjustment missing required key before");
  // No refused call inserted a movement.
  EXPECT_EQ(movement_count(), 0);
}

// A record field given twice is refused with its name. A repeated unknown key is ignored like any
// other unknown key.
TEST_F(InventoryAdjustment, RefusesAFieldGivenTwice) {
  // The raw record text is left open so that each call can append a repeated key and the closing
  // brace.
  const std::string raw_before =
      R"({"id":"rec_item","workspace_id":"ws_1","module_id":"inventory","data_json":"{\"item\":\"Valve\",\"on_hand\":\"5\",\"reserved\":\"0\"}",)"
      R"("created_at":"2026-01-01T00:00:00.000Z","updated_at":"2026-01-01T00:00:00.000Z")";
  const std::string raw_movement = movement("rec_move_1", movement_data("src-1")).dump();
  // id appears twice in `before`. The call is refused even though the last value would name a real
  // item.
  EXPECT_EQ(call_text(R"({"before":)" + raw_before + R"(,"id":"rec_other_item"},"nextData":"{}","movement":)" +
                      raw_movement + "}"),
            "invalid args `before` for command `commit_inventory_adjustment`: duplicate field `id`");
  // A repeated key that is not a field is ignored, as any other unknown key.
  EXPECT_EQ(call_text(R"({"before":)" + raw_before + R"(,"note":1,"note":2},"nextData":"{}","movement":)" +
                      raw_movement + "}"),
            "true");
}

// Repeated keys are named by a slash path with array indexes. Keys are only compared within one
// object, the last value wins, and incomplete text throws.
TEST(ParseCommandArgs, NamesRepeatedKeysByTheirPath) {
  auto parsed = ostrabel::parse_command_args(
      R"({"a":{"x":1,"x":2},"b":[{"y":1},{"y":1,"y":2}],"c":1,"c":2,"d":{"e":{"f":0,"f":0}}})");
  EXPECT_EQ(parsed.duplicate_keys, (ostrabel::DuplicateKeys{"a/x", "b/1/y", "c", "d/e/f"}));
  // The second x is the value kept.
  EXPECT_EQ(parsed.value["a"]["x"], 2);
  // The same key in different objects is not a repeat.
  EXPECT_TRUE(ostrabel::parse_command_args(R"({"a":[1,{"x":1}],"x":2})").duplicate_keys.empty());
  EXPECT_THROW(ostrabel::parse_command_args("{\"a\":"), json::parse_error);
}

// Two adjustments of one item at the same moment, both from the same read of the item.
TEST_F(InventoryAdjustment, ConcurrentAdjustmentsOfOneItemWriteOnce) {
  // Ten rounds, each with two races: two different operations from one read, then one operation
  // sent twice. Each race records exactly one movement, so the test ends with twenty.
  for (int round = 0; round < 10; ++round) {
    const std::string current = stored("rec_item");
    json before = item(current);
    const std::string tag = std::to_string(round);
    // Different operations: one wins, the other finds the item changed.
    std::string replies[2];
    // Both threads build their arguments, then pass the barrier together so the calls overlap. The
    // barrier resets after each phase and is reused by the second race.
    std::barrier start(2);
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      // Captures by reference except t, which each thread needs as its own value.
      threads[t] = std::thread([&, t] {
        json arguments = args(before, R"({"on_hand":")" + tag + "-" + std::to_string(t) + "\"}",
                              movement("rec_move_" + tag + "_" + std::to_string(t),
                                       movement_data("op-" + tag + "-" + std::to_string(t))));
        start.arrive_and_wait();
        replies[t] = call(arguments);
      });
    }
    for (auto& th : threads) th.join();
    // A multiset, because which thread wins is not fixed.
    std::multiset<std::string> got{replies[0], replies[1]};
    EXPECT_EQ(got, (std::multiset<std::string>{"true", kChanged})) << round;

    // The same operation sent twice at once: recorded once, the other answer is false.
    const std::string now = stored("rec_item");
    for (int t = 0; t < 2; ++t) {
      threads[t] = std::thread([&, t] {
        // Different movement ids but the same source id and details make this the same operation,
        // so the loser answers "false" instead of kChanged.
        json arguments = args(item(now), R"({"on_hand":"same-)" + tag + "\"}",
                              movement("rec_same_" + tag + "_" + std::to_string(t), movement_data("same-" + tag)));
        start.arrive_and_wait();
        replies[t] = call(arguments);
      });
    }
    for (auto& th : threads) th.join();
    got = {replies[0], replies[1]};
    EXPECT_EQ(got, (std::multiset<std::string>{"true", "false"})) << round;
  }
  EXPECT_EQ(movement_count(), 20);
}

// A writer that holds the database for a moment delays an adjustment; it does not fail it.
TEST_F(InventoryAdjustment, WaitsForAnotherWriterInsteadOfFailing) {
  // A second connection takes the write lock with BEGIN IMMEDIATE and a pending update.
  sqlite3* other = nullptr;
  sqlite3_open(db_path().c_str(), &other);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE workspaces SET name = 'Pipes & Co' WHERE id = 'ws_1'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // Commits after 300 milliseconds, releasing the lock while the command is waiting for it.
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  // The call starts while the lock is held and must wait for it rather than fail as busy.
  EXPECT_EQ(call(args(item(), R"({"on_hand":"7"})", movement("rec_move_1", movement_data("src-1")))), "true");
  release.join();
  sqlite3_close(other);
  // The item write landed after the other writer committed.
  EXPECT_EQ(stored("rec_item"), R"({"on_hand":"7"})");
}

}  // namespace
