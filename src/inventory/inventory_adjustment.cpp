#include "inventory/inventory_adjustment.h"

#include <optional>
#include <string_view>

#include "core/local_database.h"

namespace ostrabel {

using nlohmann::json;

namespace {

// The movement fields that must agree when a source id is seen again.
constexpr std::string_view kComparedMovementKeys[] = {"inventory_id", "type", "quantity"};

// The parser's own description of the fault, without the library's exception tag.
std::string parse_error_text(const json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

const json& member_or_null(const json& object, std::string_view key) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(std::string(key));
  return it == object.end() ? null_value : *it;
}

bool movement_matches_item(const InventoryRecord& before, const InventoryRecord& movement, const json& movement_data,
                           const json& next_data) {
  if (before.module_id != "inventory") return false;
  if (movement.module_id != "stock-movements") return false;
  if (before.workspace_id.empty() || before.workspace_id != movement.workspace_id) return false;
  if (movement.id == before.id) return false;
  const json& inventory_id = member_or_null(movement_data, "inventory_id");
  if (!inventory_id.is_string() || inventory_id.get_ref<const std::string&>() != before.id) return false;
  return movement_data.is_object() && next_data.is_object();
}

// The movement's source id when it has one that counts: a text of at least one character.
std::optional<std::string> source_id_of(const json& movement_data) {
  const json& value = member_or_null(movement_data, "source_id");
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  return value.get<std::string>();
}

// Ends the transaction without its changes and answers `failure`; when the rollback fails too,
// the answer carries both texts.
Failure roll_back_with(Transaction& transaction, std::string failure) {
  if (auto rollback_error = transaction.rollback())
    return fail(failure + " The rollback also failed: " + *rollback_error);
  return fail(std::move(failure));
}

// A database failure inside the transaction, as a sentence that says nothing was written.
Failure database_failure(Transaction& transaction, const std::string& error) {
  if (auto rollback_error = transaction.rollback())
    return fail("Inventory adjustment failed: " + error + "; rollback also failed: " + *rollback_error);
  return fail(kInventoryNotSavedPrefix + error);
}

// The data of a stock movement of the business that carries `source_id`, if any. Rows whose
// data is not valid JSON are passed over: one damaged row must not block every later
// adjustment of the business.
std::optional<std::string> recorded_movement_with_source(Database& db, const std::string& workspace_id,
                                                         const std::string& source_id) {
  auto stmt = db.prepare(kRecordedMovementQuery);
  stmt.bind(1, workspace_id).bind(2, source_id);
  if (!stmt.step()) return std::nullopt;
  return stmt.text(0);
}

}  // namespace

InventoryRecord read_inventory_record(const ArgReader& args, const std::string& key) {
  auto texts = args.text_struct(key, "InventoryRecord",
                                {"id", "workspace_id", "module_id", "data_json", "created_at", "updated_at"});
  return InventoryRecord{std::move(texts[0]), std::move(texts[1]), std::move(texts[2]),
                         std::move(texts[3]), std::move(texts[4]), std::move(texts[5])};
}

bool same_json_value_and_kind(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_json_value_and_kind(a[i], b[i])) return false;
      return true;
    }
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (const auto& [key, value] : a.items()) {
        auto other = b.find(key);
        if (other == b.end() || !same_json_value_and_kind(value, *other)) return false;
      }
      return true;
    }
    default:
      // Same type here, so numbers compare only within their kind (integer or floating point).
      return a == b;
  }
}

Result<bool> commit_inventory_adjustment(const std::filesystem::path& database, const InventoryRecord& before,
                                         const std::string& next_data, const InventoryRecord& movement,
                                         const char* vfs) {
  auto opened = open_local_database(database, vfs);
  if (!opened) return fail(std::move(opened).error());
  return commit_inventory_adjustment(*opened, before, next_data, movement);
}

Result<bool> commit_inventory_adjustment(Database& db, const InventoryRecord& before, const std::string& next_data,
                                         const InventoryRecord& movement) {
  json movement_data, next;
  try {
    movement_data = json::parse(movement.data_json);
    next = json::parse(next_data);
  } catch (const json::exception& e) {
    return fail(parse_error_text(e));
  }
  if (!movement_matches_item(before, movement, movement_data, next)) return fail(kMovementMismatchMessage);

  // IMMEDIATE takes the write lock at once: a second adjustment waits for the first within the
  // busy timeout and then sees its result, instead of failing when it tries to write.
  std::optional<Transaction> transaction;
  try {
    transaction.emplace(db, Transaction::Kind::Immediate);
  } catch (const DbError& e) {
    return fail(std::string("Could not begin the inventory adjustment: ") + e.what());
  }

  try {
    if (auto source_id = source_id_of(movement_data)) {
      if (auto recorded = recorded_movement_with_source(db, before.workspace_id, *source_id)) {
        json recorded_data;
        try {
          recorded_data = json::parse(*recorded);
        } catch (const json::exception& e) {
          return roll_back_with(*transaction, parse_error_text(e));
        }
        for (auto key : kComparedMovementKeys) {
          if (!same_json_value_and_kind(member_or_null(recorded_data, key), member_or_null(movement_data, key)))
            return roll_back_with(*transaction, kMovementDifferentMessage);
        }
        // Only a read happened: a rollback that fails has nothing of this call to undo.
        if (auto rollback_error = transaction->rollback()) return fail(kInventoryNotSavedPrefix + *rollback_error);
        return false;
      }
    }

    auto update = db.prepare(
        "UPDATE module_records SET data_json = ?, updated_at = ? WHERE id = ? AND workspace_id = ? "
        "AND module_id = 'inventory' AND data_json = ?");
    update.bind(1, next_data)
        .bind(2, movement.updated_at)
        .bind(3, before.id)
        .bind(4, before.workspace_id)
        .bind(5, before.data_json);
    update.step();
    if (db.changes() != 1) return roll_back_with(*transaction, kRecordChangedMessage);

    auto insert = db.prepare(
        "INSERT INTO module_records (id, workspace_id, module_id, data_json, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, movement.id)
        .bind(2, movement.workspace_id)
        .bind(3, movement.module_id)
        .bind(4, movement.data_json)
        .bind(5, movement.created_at)
        .bind(6, movement.updated_at);
    insert.step();
  } catch (const DbError& e) {
    return database_failure(*transaction, e.what());
  }
  try {
    transaction->commit();
  } catch (const DbError& e) {
    return fail(std::string("Could not commit the inventory adjustment: ") + e.what());
  }
  return true;
}

}  // namespace ostrabel
