/*
 * Builds and reads back replies that were written straight as wire text. success_table writes the
 * column form after kTableStart. reply_value strips the fixed prefix from a text or memory-file
 * reply and parses what remains, expanding a table into one object per row.
 */
#include "core/command_result.h"

#include "core/json_text.h"

namespace ostrabel {

CommandResult CommandResult::success_table(const std::vector<std::string>& names,
                                           const std::vector<std::string>& columns) {
  // This size only feeds reserve: each name gets room for its quotes, a comma and a little
  // escaping, and each column for its brackets and a comma. A low estimate costs a reallocation,
  // not a wrong reply.
  std::size_t size = kTableStart.size() + 32;
  for (const std::string& name : names) size += name.size() + 8;
  for (const std::string& column : columns) size += column.size() + 3;
  CommandResult r;
  std::string& text = r.wire_text;
  text.reserve(size);
  text = kTableStart;
  text += "{\"names\":[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ',';
    append_json_string(text, names[i]);
  }
  text += "],\"columns\":[";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) text += ',';
    text += '[';
    // A column is inserted as it is, so the caller's text must already be comma-separated JSON
    // values.
    text += columns[i];
    text += ']';
  }
  text += "]}}";
  r.table_ = true;
  return r;
}

nlohmann::ordered_json CommandResult::reply_value() const {
  if (wire_text.empty() && !wire_file) return value;
  const std::string whole = wire_file ? wire_file->read() : std::string();
  const std::string_view text = wire_file ? std::string_view(whole) : std::string_view(wire_text);
  const std::size_t start = table_ ? kTableStart.size() : kWireStart.size();
  // The prefix and the final closing brace are cut: {"ok":true,"table":{…}} leaves the inner {…}
  // object.
  auto parsed = nlohmann::ordered_json::parse(text.substr(start, text.size() - start - 1));
  if (!table_) return parsed;
  // One object per row, members in column order; a name met twice keeps its first place and
  // its last value, as the page's JSON reading of such a row would.
  const auto& names = parsed.at("names");
  const auto& columns = parsed.at("columns");
  // The row count comes from the first column; with no columns there are no rows, even when names
  // exist.
  const std::size_t count = columns.empty() ? 0 : columns.at(0).size();
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (std::size_t row = 0; row < count; ++row) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // at throws when a column is shorter than the first one or when there are more names than
    // columns.
    for (std::size_t i = 0; i < names.size(); ++i) object[names[i].get<std::string>()] = columns.at(i).at(row);
    rows.push_back(std::move(object));
  }
  return rows;
}

}  // namespace ostrabel
