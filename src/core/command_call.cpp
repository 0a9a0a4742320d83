/*
 * Turns a bridge message into a CommandCall by one of two routes. read_command_call first reads
 * the name written at the very start of the text. When that name is a registered command with a
 * text body, read_call_as_text checks the whole message and walks it with a cursor, keeping the
 * arguments as a view of the text. Otherwise, or when the walk finds that a later "cmd" names
 * another command, read_parsed_call parses the whole message into a JSON value. An exception on
 * either route makes the answer false.
 */
#include "core/command_call.h"

#include "core/command_registry.h"
#include "core/json_check.h"
#include "core/json_cursor.h"

namespace ostrabel {

namespace {

bool read_parsed_call(std::string_view message, CommandCall& call) {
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
  call.args_text.reset();
  call.text_owner.reset();
  call.duplicate_keys.clear();
  for (const std::string& path : request.duplicate_keys)
    if (path.starts_with("args/")) call.duplicate_keys.insert(path.substr(5));
  return true;
}

// A call of a command with a text body: the whole text is checked as the parser would read it,
// then only walked to find its name and the text of its arguments. Nothing when the call names
// another command after all (its name given twice); it is then read as any other.
std::optional<bool> read_call_as_text(std::string_view message, CommandCall& call, std::shared_ptr<const void> owner) {
  if (!is_json_text(message, kMaxArgsDepth)) return false;
  JsonCursor cursor(message);
  cursor.enter();
  std::optional<std::string> name;
  std::optional<std::string_view> args;
  std::string key;
  while (cursor.next_member(key)) {
    // A later "cmd" replaces an earlier one, as the parser keeps the last entry.
    if (key == "cmd" && cursor.peek() == '"') {
      name.emplace();
      cursor.read_string(*name);
    } else if (key == "cmd") {
      cursor.skip();
      name.reset();
    } else if (key == "args") {
      args = cursor.skip();
    } else {
      cursor.skip();
    }
  }
  if (!name) return false;
  const HostCommand* command = find_host_command(*name);
  // nullopt sends the caller to the full parse, because the last "cmd" may name a command without
  // a text body even though the first one did.
  if (!command || !command->text_body) return std::nullopt;
  call.name = std::move(*name);
  call.args = nlohmann::json::object();
  // An absent or null args becomes "{}", matching the empty object the parsed route gives.
  const std::string_view text = !args || *args == "null" ? std::string_view("{}") : *args;
  if (owner) {
    call.args_text = text;
    call.text_owner = std::move(owner);
  } else {
    // Without an owner, the message's characters may not outlive the call, so the argument text is
    // copied and text_owner keeps the copy alive.
    auto copy = std::make_shared<const std::string>(text);
    call.args_text = std::string_view(*copy);
    call.text_owner = std::move(copy);
  }
  call.duplicate_keys.clear();
  return true;
}

}  // namespace

std::optional<std::string> command_at_start(std::string_view text) {
  constexpr std::string_view kStart = "{\"cmd\":\"";
  if (!text.starts_with(kStart)) return std::nullopt;
  std::size_t end = kStart.size();
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  if (end >= text.size()) return std::nullopt;
  // The slice runs from the opening quote through the closing one, so the JSON parser decodes
  // escapes: for {"cmd":"ab"…, end is 10 and substr(7, 4) gives "ab" with its quotes.
  std::string_view quoted = text.substr(kStart.size() - 1, end - kStart.size() + 2);
  try {
    return nlohmann::json::parse(quoted).get<std::string>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool read_command_call(std::string_view message, CommandCall& call, std::shared_ptr<const void> owner) {
  try {
    if (const auto name = command_at_start(message)) {
      const HostCommand* command = find_host_command(*name);
      if (command && command->text_body) {
        if (auto read = read_call_as_text(message, call, std::move(owner))) return *read;
      }
    }
    return read_parsed_call(message, call);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ostrabel
