#pragma once
// The host commands of the page, in one registry. Each subsystem registers its own commands
// (name, run mode, body) in one place of its own folder, its `<subsystem>_commands.cpp`; the
// dispatcher, the permission manifest and the permission table read them from here. Adding a
// host command touches only the folder of its subsystem.
//
//   namespace {
//   CommandResult export_desktop_backup(const nlohmann::json& args, const HostContext& host) { ... }
//   const CommandRegistration kCommands{{
//       {"export_desktop_backup", RunMode::spawned, export_desktop_backup},
//   }};
//   }  // namespace
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_result.h"
#include "core/host_context.h"

namespace ostrabel {

// Inline commands run to completion on the thread that handles the call and hold it up for that
// long (short file work only); spawned commands run as a task of their own on the worker pool.
enum class RunMode { inline_call, spawned };

// A command body decodes its own arguments with ArgReader (an ArgError becomes the argument-error
// reply) and answers with a CommandResult.
using CommandBody = CommandResult (*)(const nlohmann::json& args, const HostContext& host);
// A body that takes the arguments as their JSON text (well-formed, as is_json_text checks), for
// a command whose arguments are too large to build as one value first; it reads what it needs
// of them itself (arg_text).
using TextArgsBody = CommandResult (*)(std::string_view args, const HostContext& host);

// A command has a body or a text body, not both.
struct HostCommand {
  std::string_view name;  // snake_case, matched exactly
  RunMode mode;
  CommandBody body;
  TextArgsBody text_body = nullptr;
};

class CommandRegistry {
 public:
  // Adds the commands; throws std::invalid_argument naming the first command that has no body or
  // two, a name that is not snake_case, or a name already registered (nothing of the call is
  // added then).
  void add(std::initializer_list<HostCommand> commands);

  // Every registered command, sorted by name.
  std::span<const HostCommand> commands() const { return commands_; }
  // Exact, case-sensitive match; nullptr for any other name.
  const HostCommand* find(std::string_view name) const;

 private:
  std::vector<HostCommand> commands_;
};

// The program's registry, filled by the subsystems' registrations before main() runs.
const CommandRegistry& command_registry();

// Adds a subsystem's commands to the program's registry as the program starts. A registration
// the registry refuses stops the program at once with the reason on the standard error stream.
class CommandRegistration {
 public:
  explicit CommandRegistration(std::initializer_list<HostCommand> commands);
};

// Shorthands for the program's registry.
inline std::span<const HostCommand> host_commands() { return command_registry().commands(); }
inline const HostCommand* find_host_command(std::string_view name) { return command_registry().find(name); }

// Runs a body and turns an argument error (or any other escaped failure) into its reply. A
// command with a text body gets the arguments written as text.
CommandResult run_command_body(const HostCommand& command, const nlohmann::json& args, const HostContext& host);
// The same for arguments that came as their JSON text (well-formed): a text body reads them as
// they are, any other body gets them parsed.
CommandResult run_command_text(const HostCommand& command, std::string_view args, const HostContext& host);

// The reply of a command whose feature this build does not have yet.
inline CommandResult not_available_yet(std::string_view feature) {
  return CommandResult::failure(std::string(feature) + " is not available in this version of Ostrabel yet.");
}

}  // namespace ostrabel
