/*
 * Checks a backup bundle's values column by column and row by row, answering the first failure as
 * the sentence a caller reports. BackupCheck is fed one table at a time: begin_table finds where
 * the id and reference columns sit, then row is called for each row with its values in that
 * table's column order. Workspace ids, each workflow's workspace, run keys and setting pairs are
 * kept across tables, so later tables are checked against earlier ones and tables must arrive in
 * backup_tables() order. Blank-text checks decode UTF-8 by hand to test Unicode white space.
 */
#include "backup/backup_check.h"

#include <limits>

#include "core/json_check.h"

namespace ostrabel {

using Rule = BackupColumnRule;
using Kind = BackupValue::Kind;

namespace {

// Decodes one UTF-8 code point at `i`; bad bytes decode as one non-space unit.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  // Answers the six payload bits of the continuation byte k places after the lead, or -1 when it
  // lies past the end or is not of the form 10xxxxxx.
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  // Two-byte lead; for example "\xC2\xA0" gives (0x02 << 6) | 0x20 = 0xA0, the no-break space,
  // which counts as blank.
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
  // A malformed or truncated sequence moves on by one byte only and yields U+FFFD, which is not
  // white space, so such text is never blank.
  i += 1;
  return 0xFFFD;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// An integer read as a signed 64-bit one: unsigned values beyond its range wrap.
std::optional<std::int64_t> as_int64(const BackupValue& value) {
  if (value.kind == Kind::integer) return value.integer;
  // For example an unsigned 2^64-1 becomes -1, so the Enabled rule refuses it.
  if (value.kind == Kind::unsigned_integer) return static_cast<std::int64_t>(value.unsigned_integer);
  return std::nullopt;
}

std::string column_message(std::string_view key, const BackupColumn& column, const BackupValue& value) {
  switch (column.rule) {
    case Rule::Enabled: {
      auto n = as_int64(value);
      // Enabled accepts 0 or 1 whether the JSON number was read as signed or unsigned.
      if (n && (*n == 0 || *n == 1)) return {};
      return "Backup workflow has an invalid enabled state.";
    }
    case Rule::Attempts:
      // Attempts accepts an unsigned value up to INT64_MAX or a signed value of zero or more, so
      // every accepted count fits a signed 64-bit column.
      if (value.kind == Kind::unsigned_integer &&
          value.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return {};
      if (value.kind == Kind::integer && value.integer >= 0) return {};
      return "Backup workflow run has invalid attempts.";
    case Rule::NullableText:
      if (value.kind == Kind::absent || value.kind == Kind::null || value.kind == Kind::text) return {};
      return "Backup workflow run has invalid " + std::string(column.name) + ".";
    case Rule::Text:
      if (value.kind == Kind::text) return {};
      // A bad settings text column gets a sentence of its own that names no column.
      if (key == "settings") return "Backup setting value is invalid.";
      return "Backup " + std::string(column.name) + " is missing or invalid.";
    case Rule::RequiredText:
      if (value.kind == Kind::text && !is_blank_text(value.text)) return {};
      return "Backup " + std::string(column.name) + " is missing or invalid.";
  }
  // A rule outside the switch yields an empty sentence, which row treats as a pass.
  return {};
}

std::optional<std::string> check_embedded(const BackupValue& value, std::string_view name) {
  // An absent column passes; a present value that is not text is classified as the empty string.
  if (value.kind == Kind::absent) return std::nullopt;
  switch (classify_embedded_json(value.kind == Kind::text ? value.text : std::string_view())) {
    case EmbeddedJson::Object:
      return std::nullopt;
    case EmbeddedJson::NotObject:
      return "Backup " + std::string(name) + " must contain an object.";
    case EmbeddedJson::Invalid:
      return "Backup " + std::string(name) + " is not valid JSON.";
  }
  return std::nullopt;
}

}  // namespace

bool is_blank_text(std::string_view s) {
  std::size_t i = 0;
  // The empty string never enters the loop and so counts as blank.
  while (i < s.size()) {
    if (!is_unicode_space(next_code_point(s, i))) return false;
  }
  return true;
}

EmbeddedJson classify_embedded_json(std::string_view text) {
  // The parser would skip a byte-order mark; embedded JSON must not carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return EmbeddedJson::Invalid;
  if (!is_json_text(text)) return EmbeddedJson::Invalid;
  // Only JSON's own four white-space bytes are skipped before the first character decides between
  // object and other value.
  auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{' ? EmbeddedJson::Object : EmbeddedJson::NotObject;
}

std::optional<std::string> BackupCheck::head(const BackupValue& version, const BackupValue& exported_at) {
  auto number = as_int64(version);
  if (!number || *number != 1) return "Unsupported backup format.";
  if (exported_at.kind != Kind::text || is_blank_text(exported_at.text))
    return "Backup exported_at is missing or invalid.";
  return std::nullopt;
}

std::string BackupCheck::missing_table(const BackupTableSpec& spec) {
  return "Backup is incomplete: " + std::string(spec.key) + " is missing.";
}

std::string BackupCheck::row_not_an_object(const BackupTableSpec& spec) {
  return "Backup " + std::string(spec.key) + " row must be an object.";
}

void BackupCheck::begin_table(const BackupTableSpec& spec) {
  spec_ = &spec;
  ids_.clear();
  // Settings rows are never checked for duplicate ids; a column the table lacks leaves its
  // position at -1.
  id_ = spec.key == "settings" ? -1 : spec.column_position("id");
  workspace_id_ = spec.column_position("workspace_id");
  workflow_id_ = spec.column_position("workflow_id");
  idempotency_key_ = spec.column_position("idempotency_key");
  setting_key_ = spec.column_position("setting_key");
}

std::optional<std::string> BackupCheck::row(std::span<const BackupValue> columns, const BackupValue& data_json,
                                            const BackupValue& action_config_json) {
  const BackupTableSpec& spec = *spec_;
  for (std::size_t i = 0; i < spec.columns.size(); ++i) {
    auto message = column_message(spec.key, spec.columns[i], columns[i]);
    if (!message.empty()) return message;
  }
  // The rules above make every column read below a text.
  auto text = [&](int position) { return columns[static_cast<std::size_t>(position)].text; };
  // ids_ is cleared for each table, so ids need only be unique within their own table.
  if (id_ >= 0 && !ids_.insert(text(id_))) return "Backup contains a duplicate " + std::string(spec.key) + " ID.";

  // Workspaces must come first: each later row's workspace_id must name a workspace already seen
  // in this bundle.
  if (spec.key == "workspaces") {
    workspaces_.insert(text(id_));
  } else {
    const std::string_view workspace_id = text(workspace_id_);
    if (!workspaces_.contains(workspace_id))
      return "Backup " + std::string(spec.key) + " references a missing workspace.";
    if (spec.key == "workflows") {
      // Duplicate workflow ids were already refused above, so each workflow id maps to exactly one
      // workspace.
      workflow_workspace_.emplace(std::string(text(id_)), std::string(workspace_id));
    } else if (spec.key == "workflow_runs") {
      auto found = workflow_workspace_.find(text(workflow_id_));
      if (found == workflow_workspace_.end() || found->second != workspace_id)
        return "Backup workflow run references a missing or different workspace workflow.";
      if (!run_keys_.insert(text(idempotency_key_))) return "Backup contains a duplicate workflow run key.";
    } else if (spec.key == "settings") {
      // The NUL separator keeps pairs apart whose plain concatenation would match, such as "ab"
      // with "c" and "a" with "bc".
      std::string pair(workspace_id);
      pair.push_back('\0');
      pair += text(setting_key_);
      if (!setting_pairs_.insert(pair)) return "Backup contains a duplicate workspace setting.";
    }
  }

  // The embedded JSON columns are checked only after the row's references have passed.
  if (auto message = check_embedded(data_json, "data_json")) return message;
  if (auto message = check_embedded(action_config_json, "action_config_json")) return message;
  return std::nullopt;
}

}  // namespace ostrabel
