#pragma once
// The reply of every host command: one JSON value on success, one message text on failure.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace ostrabel {

struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // the reply on success
  std::string error;             // the user-facing sentence on failure
  // A large reply written straight as its whole wire text (see start_wire_text); used instead
  // of `value`, and handed on without a copy.
  std::string wire_text;

  static CommandResult success(nlohmann::ordered_json v = nullptr) {
    CommandResult r;
    r.value = std::move(v);
    return r;
  }
  // A reply too large to build as a JSON value first is written as text: begin with
  // start_wire_text(), append the value's JSON text, and pass the whole to success_wire_text.
  static std::string start_wire_text() { return std::string(kWireStart); }
  static CommandResult success_wire_text(std::string text) {
    CommandResult r;
    r.wire_text = std::move(text);
    r.wire_text += '}';
    return r;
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
  // The reply value, parsed from its text when it was written as text.
  nlohmann::ordered_json reply_value() const {
    if (wire_text.empty()) return value;
    return nlohmann::ordered_json::parse(
        std::string_view(wire_text).substr(kWireStart.size(), wire_text.size() - kWireStart.size() - 1));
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
  // The wire form as JSON text; text that is not valid UTF-8 has its bad bytes replaced instead
  // of failing the reply. Taken from a result that is done with, a reply written as text moves.
  std::string to_wire_text() const& {
    if (!wire_text.empty()) return wire_text;
    return dump_wire();
  }
  std::string to_wire_text() && {
    if (!wire_text.empty()) return std::move(wire_text);
    return dump_wire();
  }

 private:
  static constexpr std::string_view kWireStart = "{\"ok\":true,\"value\":";

  std::string dump_wire() const {
    constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
    if (!ok) return to_wire().dump(-1, ' ', false, kReplace);
    std::string text(kWireStart);
    text += value.dump(-1, ' ', false, kReplace);
    text += '}';
    return text;
  }
};

}  // namespace ostrabel
