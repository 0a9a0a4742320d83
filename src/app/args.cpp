/*
 * Parses a command's JSON arguments and reads typed values from them, producing error texts on
 * mismatch. parse_command_args runs the JSON library's parser with a callback that keeps a stack
 * of open objects and arrays, refuses nesting deeper than kMaxArgsDepth, and records each repeated
 * key as a slash-separated path such as "p/x" or "a/0/x". ArgReader looks up top-level keys and
 * throws ArgError naming the key, the command and what it found. Its text_struct checks those
 * recorded paths, so its duplicate set has to come from parsing the same text.
 */
#include "app/args.h"

#include <cmath>

namespace ostrabel {

ParsedArgs parse_command_args(std::string_view text) {
  using nlohmann::json;
  // One frame per open object or array: the keys seen so far and the current key, or the
  // position of the current element.
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;
    std::size_t index = 0;
  };
  std::vector<Frame> open;
  ParsedArgs out;
  // Runs when a value or a nested container finishes. Inside an array it moves the position on to
  // the next element; inside an object the position comes from the key instead.
  auto element_done = [&open] {
    if (!open.empty() && !open.back().object) ++open.back().index;
  };
  // Joins the current key or index of every enclosing frame except the innermost, then the
  // repeated key. For {"a":[{"x":1,"x":2}]} the frames give "a/" and "0/", so the path is "a/0/x".
  auto path_to = [&open](const std::string& key) {
    std::string path;
    for (const auto& frame : open) {
      if (&frame == &open.back()) break;
      path += frame.object ? frame.key : std::to_string(frame.index);
      path += '/';
    }
    return path + key;
  };
  out.value = json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // The check runs before the push, so at most kMaxArgsDepth containers are ever open. The
        // length_error leaves json::parse, and no ParsedArgs is returned.
        if (open.size() == kMaxArgsDepth) throw std::length_error("the arguments are nested too deeply");
        open.push_back({event == json::parse_event_t::object_start, {}, {}});
        break;
      case json::parse_event_t::key: {
        auto key = parsed.get<std::string>();
        // A failed insert means this object already had the key; only its path is recorded, and
        // parsing goes on.
        if (!open.back().keys.insert(key).second) out.duplicate_keys.insert(path_to(key));
        open.back().key = std::move(key);
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // Closing pops the finished frame before element_done, so the parent array, if there is
        // one, counts the whole container as one element.
        open.pop_back();
        element_done();
        break;
      case json::parse_event_t::value: element_done(); break;
    }
    // Returning true keeps every value, so the callback only observes and never filters the
    // result.
    return true;
  });
  return out;
}

// A null duplicates pointer turns off the duplicate-field check in text_struct.
ArgReader::ArgReader(std::string command, const nlohmann::json& args, const DuplicateKeys* duplicates)
    : command_(std::move(command)), args_(args), duplicates_(duplicates) {}

// Throws when the arguments are not an object at all or lack the key. A key whose value is null
// passes here, and the typed readers reject it.
const nlohmann::json& ArgReader::require(const std::string& key) const {
  if (!args_.is_object() || !args_.contains(key)) {
    throw ArgError("command " + command_ + " missing required key " + key);
  }
  return args_.at(key);
}

ArgError ArgReader::invalid(const std::string& key, const std::string& reason) const {
  return ArgError("invalid args `" + key + "` for command `" + command_ + "`: " + reason);
}

// Builds the text after the colon, e.g. got "abc" with expected "a boolean" gives: invalid type:
// string "abc", expected a boolean.
std::string ArgReader::describe_mismatch(const nlohmann::json& got, const std::string& expected) {
  std::string what;
  switch (got.type()) {
    case nlohmann::json::value_t::null: what = "null"; break;
    case nlohmann::json::value_t::boolean: what = std::string("boolean `") + (got.get<bool>() ? "true" : "false") + "`"; break;
    case nlohmann::json::value_t::string: what = "string " + got.dump(); break;
    case nlohmann::json::value_t::number_integer: {
      auto v = got.get<std::int64_t>();
      // A negative integer where an unsigned one is expected is a value error, not a type error.
      if (v < 0 && (expected == "u64" || expected == "an unsigned integer"))
        return "invalid value: integer `" + std::to_string(v) + "`, expected " + expected;
      what = "integer `" + std::to_string(v) + "`";
      break;
    }
    case nlohmann::json::value_t::number_unsigned: what = "integer `" + std::to_string(got.get<std::uint64_t>()) + "`"; break;
    case nlohmann::json::value_t::number_float: what = "floating point `" + got.dump() + "`"; break;
    case nlohmann::json::value_t::array: what = "sequence"; break;
    case nlohmann::json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return "invalid type: " + what + ", expected " + expected;
}

std::string ArgReader::text(const std::string& key) const {
  const auto& v = require(key);
  if (!v.is_string()) throw invalid(key, describe_mismatch(v, "a string"));
  return v.get<std::string>();
}

bool ArgReader::boolean(const std::string& key) const {
  const auto& v = require(key);
  if (!v.is_boolean()) throw invalid(key, describe_mismatch(v, "a boolean"));
  return v.get<bool>();
}

std::uint64_t ArgReader::u64(const std::string& key) const {
  const auto& v = require(key);
  // Either integer kind is accepted as long as it is not negative. A float such as 3.0 is refused
  // with "floating point `3.0`".
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  throw invalid(key, describe_mismatch(v, "u64"));
}

// Returns any value, null included, with no type check.
const nlohmann::json& ArgReader::any(const std::string& key) const { return require(key); }

const nlohmann::json& ArgReader::list(const std::string& key) const {
  const auto& v = require(key);
  if (!v.is_array()) throw invalid(key, describe_mismatch(v, "a sequence"));
  return v;
}

// Accepts the struct either as an array in field order or as an object, and always returns the
// texts in the order of `fields`. E.g. fields {"id", "name"} with {"name":"n","id":"i"} give {"i",
// "n"}.
std::vector<std::string> ArgReader::text_struct(const std::string& key, const std::string& name,
                                                std::initializer_list<std::string_view> fields) const {
  const auto& v = require(key);
  std::vector<std::string> texts;
  texts.reserve(fields.size());
  if (v.is_array()) {
    // Element types are checked before the length, so ["a", 1] against three fields reports the
    // type of 1 and not the short length.
    for (std::size_t i = 0; i < v.size() && i < fields.size(); ++i) {
      if (!v[i].is_string()) throw invalid(key, describe_mismatch(v[i], "a string"));
      texts.push_back(v[i].get<std::string>());
    }
    if (v.size() < fields.size())
      throw invalid(key, "invalid length " + std::to_string(v.size()) + ", expected struct " + name + " with " +
                             std::to_string(fields.size()) + " elements");
    if (v.size() > fields.size())
      throw invalid(key, "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    return texts;
  }
  // In object form, keys that are not among the fields are skipped. Duplicates are found by the
  // path "<key>/<field>", which matches what parse_command_args records for a top-level key.
  if (!v.is_object()) throw invalid(key, describe_mismatch(v, "struct " + name));
  // Fields are examined in the order the object holds them; a missing one is named last.
  for (const auto& [field_key, value] : v.items()) {
    bool known = false;
    for (auto field : fields) known = known || field == field_key;
    if (!known) continue;
    if (duplicates_ && duplicates_->contains(key + "/" + field_key))
      throw invalid(key, "duplicate field `" + field_key + "`");
    if (!value.is_string()) throw invalid(key, describe_mismatch(value, "a string"));
  }
  for (auto field : fields) {
    auto it = v.find(std::string(field));
    if (it == v.end()) throw invalid(key, "missing field `" + std::string(field) + "`");
    // The earlier loop has already rejected any known field that is not a string, so this get
    // cannot meet another type.
    texts.push_back(it->get<std::string>());
  }
  return texts;
}

}  // namespace ostrabel
