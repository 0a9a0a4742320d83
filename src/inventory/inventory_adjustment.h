#pragma once
// Recording one stock change: the item's new data and its stock movement are written in one
// transaction, a movement's source id is never recorded twice, and the item is overwritten
// only while it still holds exactly the data the page read.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/args.h"
#include "core/local_database.h"
#include "core/result.h"

namespace ostrabel {

// One `module_records` row as the page sends it.
struct InventoryRecord {
  std::string id;
  std::string workspace_id;
  std::string module_id;
  std::string data_json;
  std::string created_at;
  std::string updated_at;
};

// Decodes the argument `key` as an InventoryRecord: an object with the six texts or an array
// of exactly six texts in field order. Throws ArgError.
InventoryRecord read_inventory_record(const ArgReader& args, const std::string& key);

inline constexpr const char* kMovementMismatchMessage = "The inventory movement does not match the selected item.";
inline constexpr const char* kMovementDifferentMessage =
    "This inventory operation was already recorded with different details. Review its movement history "
    "before retrying.";
inline constexpr const char* kRecordChangedMessage =
    "This record changed or is no longer available. Your changes were not saved. Keep your draft and "
    "reopen the record before retrying.";
// Begins the answer when a database statement of the adjustment failed; the library's text follows.
inline constexpr const char* kInventoryNotSavedPrefix =
    "Inventory adjustment failed; the item and its stock movements were not changed: ";

// The stock movement of a business that carries a source id (bound: workspace id, source id). Its
// condition is the expression of the index `idx_movements_source` of the local schema, word for
// word, so that the lookup reads the index instead of every movement of the business; data that
// is not valid JSON never matches.
inline constexpr const char* kRecordedMovementQuery =
    "SELECT data_json FROM module_records WHERE workspace_id = ? AND module_id = 'stock-movements' "
    "AND (CASE WHEN json_valid(data_json) THEN json_extract(data_json, '$.source_id') END) = ? LIMIT 1";

// Equality of two JSON values that also tells their kinds apart: 2, 2.0 and "2" all differ.
bool same_json_value_and_kind(const nlohmann::json& a, const nlohmann::json& b);

// Writes `next_data` over the item `before` and inserts `movement` in the database file at
// `database` (opened through the SQLite VFS `vfs`, null for the default). True when written,
// false when the same movement (same source id and details) is already recorded, or the
// sentence of the failure.
Result<bool> commit_inventory_adjustment(const std::filesystem::path& database, const InventoryRecord& before,
                                         const std::string& next_data, const InventoryRecord& movement,
                                         const char* vfs = nullptr);

// The same on a connection that is already open (kept between calls by the command).
Result<bool> commit_inventory_adjustment(Database& db, const InventoryRecord& before, const std::string& next_data,
                                         const InventoryRecord& movement);

}  // namespace ostrabel
