/*
 * Parses a command's argument JSON and reads typed values out of it, with error sentences for each
 * kind of mismatch. parse_command_args feeds nlohmann's SAX parser into ArgsBuilder. The builder
 * assembles the value in one pass, records the path of every repeated object key in
 * ParsedArgs::duplicate_keys, and refuses nesting beyond kMaxArgsDepth. Each ArgReader accessor
 * first requires the key, then checks its type, and throws an ArgError worded by invalid and
 * describe_mismatch. arg_text instead finds a top-level member's raw JSON text with JsonCursor,
 * without building any value.
 */
#include "core/args.h"

#include <cmath>
#include <optional>

#include "core/json_cursor.h"

namespace ostrabel {

namespace {

using nlohmann::json;

// Builds the parsed value from the reader's events in one pass. Each open object or list is a
// frame; an object's entries are found by key as they are added, so a repeated key costs no
// more than a new one, and its path is only spelled out when it occurs.
class ArgsBuilder : public nlohmann::json_sax<json> {
 public:
  // The builder writes into the caller's ParsedArgs, which must outlive the parse.
  explicit ArgsBuilder(ParsedArgs& out) : out_(out) {}

  // Each value event places its value in the innermost open frame; answering true lets the parse
  // go on.
  bool null() override { return place(json(nullptr)); }
  bool boolean(bool value) override { return place(json(value)); }
  bool number_integer(number_integer_t value) override { return place(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return place(json(value)); }
  // The number's source text is ignored, and only its double value is kept.
  bool number_float(number_float_t value, const string_t&) override { return place(json(value)); }
  bool string(string_t& value) override { return place(json(std::move(value))); }
  bool binary(binary_t& value) override { return place(json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(json::object()); }
  // try_emplace finds the key or adds it. The frame's slot then points at that entry, where the
  // key's value event will put its value.
  bool key(string_t& key) override {
    Frame& frame = open_.back();
    auto& entries = frame.container->get_ref<json::object_t&>();
    auto [entry, added] = entries.try_emplace(key);
    if (!added) {
      // The path is spelled out before frame.key is replaced, and it uses only the outer frames.
      // For example, {"a":[{"b":1,"b":2}]} records "a/0/b".
      out_.duplicate_keys.insert(path_to(key));
      entry->second = nullptr;  // the later entry wins, as it always has
    }
    frame.slot = &entry->second;
    frame.key = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  // Text that is not JSON ends the reading with the reader's own error, of its own type.
  [[noreturn]] bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // The concrete exception type is rethrown, so callers can catch a parse error or an
    // out-of-range error by its type instead of getting a false answer.
    if (const auto* parse = dynamic_cast<const json::parse_error*>(&error)) throw *parse;
    if (const auto* range = dynamic_cast<const json::out_of_range*>(&error)) throw *range;
    throw std::runtime_error(error.what());
  }

 private:
  struct Frame {
    json* container;       // the open object or list
    json* slot = nullptr;  // in an object: where the value of the current key goes
    std::string key;       // in an object: the current key
  };

  // Puts a finished value where the innermost open frame expects it; answers where it went.
  json* put(json&& value) {
    // With no frame open, the value is the top-level result.
    if (open_.empty()) {
      out_.value = std::move(value);
      return &out_.value;
    }
    Frame& frame = open_.back();
    // Only the innermost container receives values while it is open, so the pointers held by outer
    // frames to earlier elements stay valid.
    if (frame.container->is_array()) {
      auto& items = frame.container->get_ref<json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *frame.slot = std::move(value);
    return frame.slot;
  }
  bool place(json&& value) {
    put(std::move(value));
    return true;
  }
  bool open(json&& empty) {
    // The depth check runs before anything is placed, so at most kMaxArgsDepth containers are ever
    // open. The length_error leaves parse_command_args uncaught.
    if (open_.size() == kMaxArgsDepth) throw std::length_error("the arguments are nested too deeply");
    json* container = put(std::move(empty));
    open_.push_back(Frame{container, nullptr, {}});
    return true;
  }
  bool close() {
    // Closing only pops the frame, because the container already sits in its parent.
    open_.pop_back();
    return true;
  }

  // "a/0/b": the keys and list positions leading to `key` inside the innermost object.
  std::string path_to(const std::string& key) const {
    std::string path;
    // The innermost frame is skipped, because its key is the one passed in. A list's position is
    // size minus one, because the element being built is always the last.
    for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
      const Frame& frame = open_[i];
      path += frame.container->is_array() ? std::to_string(frame.container->size() - 1) : frame.key;
      path += '/';
    }
    return path + key;
  }

  ParsedArgs& out_;
  std::vector<Frame> open_;
};

}  // namespace

ParsedArgs parse_command_args(std::string_view text) {
  ParsedArgs out;
  ArgsBuilder builder(out);
  // The parse throws on text that is not JSON or is nested too deeply; no partial result is
  // returned.
  json::sax_parse(text, &builder);
  return out;
}

ArgReader::ArgReader(std::string command, const nlohmann::json& args, const DuplicateKeys* duplicates)
    : command_(std::move(command)), args_(args), duplicates_(duplicates) {}

ArgError missing_arg(const std::string& command, const std::string& key) {
  return ArgError("command " + command + " missing required key " + key);
}

std::string_view arg_text(const std::string& command, std::string_view args, const std::string& key) {
  JsonCursor cursor(args);
  std::optional<std::string_view> found;
  // Text that is not an object is not searched, so the call ends in missing_arg.
  if (cursor.peek() == '{') {
    cursor.enter();
    std::string name;
    while (cursor.next_member(name)) {
      const std::string_view value = cursor.skip();
      // A later member with the same name overwrites the earlier one, so the last one wins. The
      // answer views into args.
      if (name == key) found = value;
    }
  }
  if (!found) throw missing_arg(command, key);
  return *found;
}

const nlohmann::json& ArgReader::require(const std::string& key) const {
  // Arguments that are not an object are reported as missing the key.
  if (!args_.is_object() || !args_.contains(key)) throw missing_arg(command_, key);
  return args_.at(key);
}

ArgError ArgReader::invalid(const std::string& key, const std::string& reason) const {
  return ArgError("invalid args `" + key + "` for command `" + command_ + "`: " + reason);
}

std::string ArgReader::describe_mismatch(const nlohmann::json& got, const std::string& expected) {
  std::string what;
  switch (got.type()) {
    case nlohmann::json::value_t::null:
      what = "null";
      break;
    case nlohmann::json::value_t::boolean:
      what = std::string("boolean `") + (got.get<bool>() ? "true" : "false") + "`";
      break;
    case nlohmann::json::value_t::string:
      what = "string " + got.dump();
      break;
    case nlohmann::json::value_t::number_integer: {
      auto v = got.get<std::int64_t>();
      // A negative integer where an unsigned one is expected is a value error, not a type error.
      if (v < 0 && (expected == "u64" || expected == "an unsigned integer"))
        return "invalid value: integer `" + std::to_string(v) + "`, expected " + expected;
      what = "integer `" + std::to_string(v) + "`";
      break;
    }
    case nlohmann::json::value_t::number_unsigned:
      what = "integer `" + std::to_string(got.get<std::uint64_t>()) + "`";
      break;
    case nlohmann::json::value_t::number_float:
      what = "floating point `" + got.dump() + "`";
      break;
    case nlohmann::json::value_t::array:
      what = "sequence";
      break;
    case nlohmann::json::value_t::object:
      what = "map";
      break;
    default:
      what = "value";
      break;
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
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A non-negative value stored as a signed integer is accepted as well.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  throw invalid(key, describe_mismatch(v, "u64"));
}

const nlohmann::json& ArgReader::any(const std::string& key) const { return require(key); }

const nlohmann::json& ArgReader::list(const std::string& key) const {
  const auto& v = require(key);
  if (!v.is_array()) throw invalid(key, describe_mismatch(v, "a sequence"));
  return v;
}

std::vector<std::string> ArgReader::text_struct(const std::string& key, const std::string& name,
                                                std::initializer_list<std::string_view> fields) const {
  const auto& v = require(key);
  std::vector<std::string> texts;
  texts.reserve(fields.size());
  // In the array form, fields are read by position. Types are checked before the length, so
  // ["a",1] reports a type error while ["a"] reports the length.
  if (v.is_array()) {
    // Elements beyond the field count are not type-checked; only the length error reports them.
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
    // The get cannot fail on type, since every known field present was checked to be a string
    // above.
    texts.push_back(it->get<std::string>());
  }
  return texts;
}

}  // namespace ostrabel
