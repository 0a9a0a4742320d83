#pragma once
// The reply of every host command: one JSON value on success, one message text on failure.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace ostrabel {

struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // the reply on success
  std::string error;             // the user-facing sentence on failure

  static CommandResult success(nlohmann::ordered_json v = nullptr) {
    CommandResult r;
    r.value = std::move(v);
    return r;
  }
  static CommandResult failure(std::string message) {
    CommandResult r;
    r.ok = false;
    r.error = std::move(message);
    return r;
  }
  // The wire form the bridge sends to the page: {ok:true, value} or {ok:false, error}.
  nlohmann::ordered_json to_wire() const {
    nlohmann::ordered_json j;
    j["ok"] = ok;
    if (ok) j["value"] = value; else j["error"] = error;
    return j;
  }
};

}  // namespace ostrabel
