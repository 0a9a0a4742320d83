#include "backup/backup_bundle.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backup/json_check.h"

namespace ostrabel {

using nlohmann::json;
using Rule = BackupColumnRule;

namespace {

constexpr BackupColumn kWorkspaceColumns[] = {
    {"id", Rule::RequiredText},
    {"name", Rule::RequiredText},
    {"industry", Rule::RequiredText},
    {"created_at", Rule::RequiredText},
};
constexpr BackupColumn kRecordColumns[] = {
    {"id", Rule::RequiredText},        {"workspace_id", Rule::RequiredText}, {"module_id", Rule::RequiredText},
    {"data_json", Rule::RequiredText}, {"created_at", Rule::RequiredText},   {"updated_at", Rule::RequiredText},
};
// A rule may watch any field, and "any value" is a rule too: the trigger field and value
// may be empty, as the Workflows screen allows.
constexpr BackupColumn kWorkflowColumns[] = {
    {"id", Rule::RequiredText},          {"workspace_id", Rule::RequiredText},
    {"name", Rule::RequiredText},        {"trigger_module", Rule::RequiredText},
    {"trigger_field", Rule::Text},       {"trigger_value", Rule::Text},
    {"action_type", Rule::RequiredText}, {"action_config_json", Rule::RequiredText},
    {"enabled", Rule::Enabled},          {"created_at", Rule::RequiredText},
    {"updated_at", Rule::RequiredText},
};
constexpr BackupColumn kRunColumns[] = {
    {"id", Rule::RequiredText},
    {"workflow_id", Rule::RequiredText},
    {"workspace_id", Rule::RequiredText},
    {"source_record_id", Rule::RequiredText},
    {"idempotency_key", Rule::RequiredText},
    {"status", Rule::RequiredText},
    {"attempts", Rule::Attempts},
    {"result_json", Rule::NullableText},
    {"error", Rule::NullableText},
    {"started_at", Rule::RequiredText},
    {"finished_at", Rule::NullableText},
};
constexpr BackupColumn kSettingColumns[] = {
    {"workspace_id", Rule::RequiredText},
    {"setting_key", Rule::RequiredText},
    {"setting_value", Rule::Text},
};

const std::array<BackupTableSpec, 5> kTables = {{
    {"workspaces", "workspaces", kWorkspaceColumns},
    {"records", "module_records", kRecordColumns},
    {"workflows", "workflows", kWorkflowColumns},
    {"workflow_runs", "workflow_runs", kRunColumns},
    {"settings", "workspace_settings", kSettingColumns},
}};

// Decodes one UTF-8 code point at `i`; bad bytes decode as one non-space unit.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    int c1 = cont(1);
    if (c1 >= 0) {
      i += 2;
      return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
    if (c2 >= 0) {
      i += 3;
      return (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
    if (c3 >= 0) {
      i += 4;
      return (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) | char32_t(c3);
    }
  }
  i += 1;
  return 0xFFFD;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

template <class J>
bool is_json_integer(const J& v) {
  return v.is_number_integer() || v.is_number_unsigned();
}

template <class J>
std::string column_message(std::string_view key, const BackupColumn& column, const J* value) {
  switch (column.rule) {
    case Rule::Enabled:
      if (value && is_json_integer(*value)) {
        auto n = value->template get<std::int64_t>();  // integers beyond int64 wrap to values other than 0 or 1
        if (n == 0 || n == 1) return {};
      }
      return "Backup workflow has an invalid enabled state.";
    case Rule::Attempts:
      if (value) {
        if (value->is_number_unsigned() && value->template get<std::uint64_t>() <=
                                               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return {};
        if (value->is_number_integer() && !value->is_number_unsigned() && value->template get<std::int64_t>() >= 0)
          return {};
      }
      return "Backup workflow run has invalid attempts.";
    case Rule::NullableText:
      if (!value || value->is_null() || value->is_string()) return {};
      return "Backup workflow run has invalid " + std::string(column.name) + ".";
    case Rule::Text:
      if (value && value->is_string()) return {};
      if (key == "settings") return "Backup setting value is invalid.";
      return "Backup " + std::string(column.name) + " is missing or invalid.";
    case Rule::RequiredText:
      if (value && value->is_string() && !is_blank_text(value->template get_ref<const std::string&>())) return {};
      return "Backup " + std::string(column.name) + " is missing or invalid.";
  }
  return {};
}

template <class J>
const J* member(const J& row, std::string_view name) {
  auto it = row.find(name);
  return it == row.end() ? nullptr : &*it;
}

template <class J>
std::string_view text_of(const J& row, std::string_view name) {
  return row.find(name)->template get_ref<const std::string&>();
}

template <class J>
std::optional<std::string> check_embedded(const J& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end()) return std::nullopt;
  std::string_view text =
      it->is_string() ? std::string_view(it->template get_ref<const std::string&>()) : std::string_view();
  switch (classify_embedded_json(text)) {
    case EmbeddedJson::Object:
      return std::nullopt;
    case EmbeddedJson::NotObject:
      return "Backup " + std::string(name) + " must contain an object.";
    case EmbeddedJson::Invalid:
      return "Backup " + std::string(name) + " is not valid JSON.";
  }
  return std::nullopt;
}

std::string quoted(std::string_view identifier) { return "\"" + std::string(identifier) + "\""; }

std::string select_sql(const BackupTableSpec& spec) {
  std::string names;
  for (const auto& column : spec.columns) {
    if (!names.empty()) names += ", ";
    names += quoted(column.name);
  }
  return "SELECT " + names + " FROM " + quoted(spec.table);
}

// Column positions of a table in ascending name order, the member order of its rows.
std::vector<std::size_t> sorted_positions(const BackupTableSpec& spec) {
  std::vector<std::size_t> order(spec.columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return spec.columns[a].name < spec.columns[b].name; });
  return order;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else
      return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

struct SnapshotFailure {
  std::string text;
};

// Reads every row of one table as it is stored: text as strings, integers as numbers,
// NULL as null; members in ascending name order.
nlohmann::ordered_json read_table(Database& db, const BackupTableSpec& spec) {
  const std::string key(spec.key);
  const auto order = sorted_positions(spec);
  std::vector<std::string> names;
  for (const auto& column : spec.columns) names.emplace_back(column.name);

  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  try {
    auto stmt = db.prepare(select_sql(spec));
    sqlite3_stmt* h = stmt.handle();
    while (stmt.step()) {
      nlohmann::ordered_json row = nlohmann::ordered_json::object();
      for (std::size_t position : order) {
        const int c = static_cast<int>(position);
        switch (sqlite3_column_type(h, c)) {
          case SQLITE_NULL:
            row.emplace(names[position], nullptr);
            break;
          case SQLITE_INTEGER:
            row.emplace(names[position], sqlite3_column_int64(h, c));
            break;
          case SQLITE_FLOAT:
            row.emplace(names[position], sqlite3_column_double(h, c));
            break;
          case SQLITE_BLOB:
            throw DbError("JSON cannot hold BLOB values");
          default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(h, c));
            std::string text(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(h, c)));
            if (!is_valid_utf8(text))
              throw SnapshotFailure{"Could not encode local " + key + ": " + names[position] +
                                    " holds text that is not valid UTF-8"};
            row.emplace(names[position], std::move(text));
          }
        }
      }
      rows.push_back(std::move(row));
    }
  } catch (const DbError& e) {
    throw SnapshotFailure{"Could not snapshot local " + key + ": " + e.what()};
  }
  return rows;
}

std::string insert_sql(const BackupTableSpec& spec) {
  std::string names, marks;
  for (const auto& column : spec.columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quoted(column.name);
    marks += "?";
  }
  return "INSERT INTO " + quoted(spec.table) + " (" + names + ") VALUES (" + marks + ")";
}

struct RestoreFailure {
  std::string text;
};

void bind_value(Database& db, Statement& stmt, int index, const json* value) {
  int rc = SQLITE_OK;
  sqlite3_stmt* h = stmt.handle();
  if (!value || value->is_null()) {
    rc = sqlite3_bind_null(h, index);
  } else if (value->is_number_unsigned()) {
    auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw RestoreFailure{"Backup contains an unsupported database value."};
    rc = sqlite3_bind_int64(h, index, static_cast<sqlite3_int64>(n));
  } else if (value->is_number_integer()) {
    rc = sqlite3_bind_int64(h, index, value->get<std::int64_t>());
  } else if (value->is_string()) {
    const auto& s = value->get_ref<const std::string&>();
    // The row outlives the step, so SQLite may read the text in place.
    rc = sqlite3_bind_text64(h, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    throw RestoreFailure{"Backup contains an unsupported database value."};
  }
  if (rc != SQLITE_OK) throw DbError(db.last_error());
}

}  // namespace

const std::array<BackupTableSpec, 5>& backup_tables() { return kTables; }

bool is_blank_text(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_unicode_space(next_code_point(s, i))) return false;
  }
  return true;
}

EmbeddedJson classify_embedded_json(std::string_view text) {
  // The parser would skip a byte-order mark; embedded JSON must not carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return EmbeddedJson::Invalid;
  if (!is_json_text(text)) return EmbeddedJson::Invalid;
  auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{' ? EmbeddedJson::Object : EmbeddedJson::NotObject;
}

namespace {

template <class J>
std::optional<std::string> validate_bundle(const J& bundle) {
  if (!bundle.is_object()) return "Unsupported backup format.";
  {
    const J* version = member(bundle, "version");
    if (!version || !is_json_integer(*version) || version->template get<std::int64_t>() != 1)
      return "Unsupported backup format.";
  }
  {
    const J* exported_at = member(bundle, "exported_at");
    if (!exported_at || !exported_at->is_string() || is_blank_text(exported_at->template get_ref<const std::string&>()))
      return "Backup exported_at is missing or invalid.";
  }

  std::unordered_set<std::string_view> workspaces;
  std::unordered_map<std::string_view, std::string_view> workflow_workspace;
  std::unordered_set<std::string_view> run_keys;
  std::unordered_set<std::string> setting_pairs;

  for (const auto& spec : kTables) {
    const J* rows = member(bundle, spec.key);
    if (!rows || !rows->is_array()) return "Backup is incomplete: " + std::string(spec.key) + " is missing.";
    const bool has_id = spec.key != "settings";
    std::unordered_set<std::string_view> ids;
    ids.reserve(rows->size());

    for (const auto& row : *rows) {
      if (!row.is_object()) return "Backup " + std::string(spec.key) + " row must be an object.";
      for (const auto& column : spec.columns) {
        auto message = column_message(spec.key, column, member(row, column.name));
        if (!message.empty()) return message;
      }
      if (has_id && !ids.insert(text_of(row, "id")).second)
        return "Backup contains a duplicate " + std::string(spec.key) + " ID.";

      if (spec.key == "workspaces") {
        workspaces.insert(text_of(row, "id"));
      } else {
        auto workspace_id = text_of(row, "workspace_id");
        if (!workspaces.contains(workspace_id))
          return "Backup " + std::string(spec.key) + " references a missing workspace.";
        if (spec.key == "workflows") {
          workflow_workspace.emplace(text_of(row, "id"), workspace_id);
        } else if (spec.key == "workflow_runs") {
          auto found = workflow_workspace.find(text_of(row, "workflow_id"));
          if (found == workflow_workspace.end() || found->second != workspace_id)
            return "Backup workflow run references a missing or different workspace workflow.";
          if (!run_keys.insert(text_of(row, "idempotency_key")).second)
            return "Backup contains a duplicate workflow run key.";
        } else if (spec.key == "settings") {
          std::string pair(workspace_id);
          pair.push_back('\0');
          pair += text_of(row, "setting_key");
          if (!setting_pairs.insert(std::move(pair)).second) return "Backup contains a duplicate workspace setting.";
        }
      }

      if (auto message = check_embedded(row, "data_json")) return message;
      if (auto message = check_embedded(row, "action_config_json")) return message;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> validate_backup_bundle(const json& bundle) { return validate_bundle(bundle); }
std::optional<std::string> validate_backup_bundle(const nlohmann::ordered_json& bundle) {
  return validate_bundle(bundle);
}

nlohmann::ordered_json new_backup_bundle(Database& db) {
  auto stmt = db.prepare("SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
  if (!stmt.step()) throw DbError("the database did not report the current time");
  std::vector<std::pair<std::string, nlohmann::ordered_json>> members = {{"version", 1}, {"exported_at", stmt.text(0)}};
  for (const auto& spec : kTables) members.emplace_back(std::string(spec.key), nlohmann::ordered_json::array());
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::ordered_json bundle = nlohmann::ordered_json::object();
  for (auto& [name, value] : members) bundle.emplace(name, std::move(value));
  return bundle;
}

Result<nlohmann::ordered_json> build_backup_snapshot(const HostContext& host) {
  if (host.data_dir.empty())
    return fail(std::string("Could not locate the local business database: ") + kDataFolderUnknown);
  const auto path = host.database_path();
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec) return fail("Could not inspect the local business database: " + ec.message());

  if (!exists) {
    // An empty bundle with the database library's clock, from a connection of its own in memory.
    auto memory = open_database(":memory:", {.create = true, .one_thread = true});
    if (!memory) return fail("Could not prepare an empty recovery snapshot: " + memory.error());
    try {
      return new_backup_bundle(*memory);
    } catch (const DbError& e) {
      return fail(std::string("Could not prepare an empty recovery snapshot: ") + e.what());
    }
  }

  auto opened = open_local_database(path, host.database_vfs_name());
  if (!opened) return fail(std::move(opened).error());
  Database& db = *opened;
  std::optional<Transaction> transaction;
  try {
    transaction.emplace(db, Transaction::Kind::Deferred);
  } catch (const DbError& e) {
    return fail(std::string("Could not begin a consistent recovery snapshot: ") + e.what());
  }

  std::string failure;
  nlohmann::ordered_json bundle;
  try {
    bundle = new_backup_bundle(db);
  } catch (const DbError& e) {
    failure = std::string("Could not read the time of the recovery snapshot: ") + e.what();
  }
  try {
    if (failure.empty())
      for (const auto& spec : kTables) bundle[std::string(spec.key)] = read_table(db, spec);
  } catch (const SnapshotFailure& e) {
    failure = e.text;
  }
  if (failure.empty()) {
    if (auto message = validate_backup_bundle(bundle)) failure = *message;
  }
  if (!failure.empty()) {
    if (auto rollback_error = transaction->rollback())
      failure += "; recovery snapshot rollback also failed: " + *rollback_error;
    return fail(std::move(failure));
  }
  try {
    transaction->commit();
  } catch (const DbError& e) {
    return fail(std::string("Could not finish the recovery snapshot: ") + e.what());
  }
  return bundle;
}

Result<> restore_backup_bundle(const HostContext& host, const json& bundle) {
  if (auto message = validate_backup_bundle(bundle)) return fail(std::move(*message));
  if (host.data_dir.empty())
    return fail(std::string("Could not locate the local business database: ") + kDataFolderUnknown);

  auto opened = open_local_database(host.database_path(), host.database_vfs_name());
  if (!opened) return fail(std::move(opened).error());
  Database& db = *opened;
  std::optional<Transaction> transaction;
  try {
    transaction.emplace(db, Transaction::Kind::Immediate);
  } catch (const DbError& e) {
    return fail(std::string("Could not begin local backup restoration: ") + e.what());
  }

  std::string failure;
  try {
    // Children first, so no delete trips over a reference: runs, workflows, settings,
    // records, workspaces.
    for (std::size_t index : {3, 2, 4, 1, 0}) db.exec("DELETE FROM " + quoted(kTables[index].table));
    for (const auto& spec : kTables) {
      auto stmt = db.prepare(insert_sql(spec));
      for (const auto& row : bundle.at(std::string(spec.key))) {
        int index = 1;
        for (const auto& column : spec.columns) bind_value(db, stmt, index++, member(row, column.name));
        stmt.step();
        stmt.reset();
      }
    }
  } catch (const DbError& e) {
    failure = e.what();
  } catch (const RestoreFailure& e) {
    failure = e.text;
  }
  if (!failure.empty()) {
    if (auto rollback_error = transaction->rollback())
      return fail("Backup restoration failed: " + failure + "; rollback also failed: " + *rollback_error);
    return fail("Backup restoration failed; previous data was preserved: " + failure);
  }
  try {
    transaction->commit();
  } catch (const DbError& e) {
    return fail(std::string("Could not commit local backup restoration: ") + e.what());
  }
  return {};
}

}  // namespace ostrabel
