#include "core/command_call.h"

namespace ostrabel {

bool read_command_call(std::string_view message, CommandCall& call) {
  try {
    ParsedArgs request = parse_command_args(message);
    if (!request.value.is_object()) return false;
    auto cmd = request.value.find("cmd");
    if (cmd == request.value.end() || !cmd->is_string()) return false;
    call.name = cmd->get<std::string>();
    auto args = request.value.find("args");
    if (args == request.value.end() || args->is_null())
      call.args = nlohmann::json::object();
    else
      call.args = std::move(*args);
    call.duplicate_keys.clear();
    for (const std::string& path : request.duplicate_keys)
      if (path.starts_with("args/")) call.duplicate_keys.insert(path.substr(5));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ostrabel
