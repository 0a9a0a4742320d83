#pragma once
// The rules of a sound backup bundle, applied one row at a time to values wherever they come
// from: a parsed bundle, the text of one being read, or the rows of the database being written
// out. Every reader of bundles checks through this one class, so all refuse the same bundles
// with the same first sentence.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backup/backup_bundle.h"
#include "core/text_set.h"

namespace ostrabel {

// One value of a bundle as the check sees it. Text points at characters its owner keeps.
struct BackupValue {
  enum class Kind { absent, null, integer, unsigned_integer, other_number, text, other };
  Kind kind = Kind::absent;
  std::string_view text;               // kind text
  std::int64_t integer = 0;            // kind integer
  std::uint64_t unsigned_integer = 0;  // kind unsigned_integer
};

class BackupCheck {
 public:
  // The bundle's own members; answers the first failure's sentence, or nothing.
  static std::optional<std::string> head(const BackupValue& version, const BackupValue& exported_at);
  static std::string not_an_object() { return "Unsupported backup format."; }
  static std::string missing_table(const BackupTableSpec& spec);
  static std::string row_not_an_object(const BackupTableSpec& spec);

  // Starts the rows of the next table of the table list (tables come in list order).
  void begin_table(const BackupTableSpec& spec);
  // Checks the next row of the current table: `columns` holds its value of each of the table's
  // columns in list order, `data_json` and `action_config_json` its members of those names
  // (absent when it has none). Answers the first failure's sentence, or nothing.
  std::optional<std::string> row(std::span<const BackupValue> columns, const BackupValue& data_json,
                                 const BackupValue& action_config_json);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  const BackupTableSpec* spec_ = nullptr;
  // Positions of the columns the identity and reference rules read; -1 where the table has none.
  int id_ = -1, workspace_id_ = -1, workflow_id_ = -1, idempotency_key_ = -1, setting_key_ = -1;
  TextSet ids_;  // of the current table
  TextSet workspaces_;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> workflow_workspace_;
  TextSet run_keys_;
  TextSet setting_pairs_;
};

}  // namespace ostrabel
