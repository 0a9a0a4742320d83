#include "app/args.h"

#include <cmath>

namespace ostrabel {

ArgReader::ArgReader(std::string command, const nlohmann::json& args)
    : command_(std::move(command)), args_(args) {}

const nlohmann::json& ArgReader::require(const std::string& key) const {
  if (!args_.is_object() || !args_.contains(key)) {
    throw ArgError("command " + command_ + " missing required key " + key);
  }
  return args_.at(key);
}

ArgError ArgReader::invalid(const std::string& key, const std::string& reason) const {
  return ArgError("invalid args `" + key + "` for command `" + command_ + "`: " + reason);
}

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
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  throw invalid(key, describe_mismatch(v, "u64"));
}

const nlohmann::json& ArgReader::any(const std::string& key) const { return require(key); }

const nlohmann::json& ArgReader::list(const std::string& key) const {
  const auto& v = require(key);
  if (!v.is_array()) throw invalid(key, describe_mismatch(v, "a sequence"));
  return v;
}

}  // namespace ostrabel
