#pragma once
// The reply of every host command: one JSON value on success, one message text on failure.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace ostrabel {

struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // the reply on success
  std::string error;             // the user-facing sentence on failure
  // A large reply already written as JSON text (the SQL service's rows); used instead of `value`.
  std::string value_text;

  static CommandResult success(nlohmann::ordered_json v = nullptr) {
    CommandResult r;
    r.value = std::move(v);
    return r;
  }
  static CommandResult success_text(std::string json_text) {
    CommandResult r;
    r.value_text = std::move(json_text);
    return r;
  }
  // The reply value, parsed from its text when it was written as text.
  nlohmann::ordered_json reply_value() const {
    return value_text.empty() ? value : nlohmann::ordered_json::parse(value_text);
  }
  static CommandResult failure(std::string message) {
    CommandResult r;
    r.ok = false;
    r.error = std::move(message);
    return r;
  }
  // The reply of an operation's outcome: its value (null when it has none), or its sentence.
  template <typename T>
  static CommandResult from(Result<T> result) {
    if (!result) return failure(std::move(result).error());
    if constexpr (std::is_void_v<T>)
      return success(nullptr);
    else
      return success(nlohmann::ordered_json(std::move(result).value()));
  }
  // The wire form the bridge sends to the page: {ok:true, value} or {ok:false, error}.
  nlohmann::ordered_json to_wire() const {
    nlohmann::ordered_json j;
    j["ok"] = ok;
    if (ok)
      j["value"] = reply_value();
    else
      j["error"] = error;
    return j;
  }
  // The wire form as JSON text, without copying the value; text that is not valid UTF-8 has its
  // bad bytes replaced instead of failing the reply.
  std::string to_wire_text() const {
    constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
    if (!ok) return to_wire().dump(-1, ' ', false, kReplace);
    return "{\"ok\":true,\"value\":" + (value_text.empty() ? value.dump(-1, ' ', false, kReplace) : value_text) + "}";
  }
};

}  // namespace ostrabel
