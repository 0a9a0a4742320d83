/*
 * Keeps the program's host commands in one vector sorted by name, and runs a command's body,
 * turning failures into replies. CommandRegistration objects fill the registry while the program
 * starts. add checks a batch against a copy and swaps the copy in only when every command passes,
 * so a refused batch leaves the registry unchanged. find then binary-searches the sorted names.
 * run_command_body and run_command_text fit the arguments to whichever body a command has, and
 * both run it through guarded.
 */
#include "core/command_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "core/args.h"

namespace ostrabel {

namespace {

// Lower-case words of letters and digits joined by single underscores, beginning with a letter.
bool is_snake_case(std::string_view name) {
  // The letter test refuses a leading underscore, this test a trailing one, and the "__" test
  // below the rest: "a_b1" passes, while "_a", "a_" and "a__b" fail.
  if (name.empty() || name.front() < 'a' || name.front() > 'z' || name.back() == '_') return false;
  if (name.find("__") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// A function-local static is built on first use, so registrations made during other files' static
// initialization find it ready, whatever their order.
CommandRegistry& program_registry() {
  static CommandRegistry registry;
  return registry;
}

}  // namespace

void CommandRegistry::add(std::initializer_list<HostCommand> commands) {
  // Working on a copy leaves commands_ untouched when a check throws partway through the batch.
  std::vector<HostCommand> added = commands_;
  for (const HostCommand& command : commands) {
    if (!is_snake_case(command.name))
      throw std::invalid_argument("the host command name \"" + std::string(command.name) + "\" is not snake_case");
    if (!command.body && !command.text_body)
      throw std::invalid_argument("the host command " + std::string(command.name) + " has no body");
    if (command.body && command.text_body)
      throw std::invalid_argument("the host command " + std::string(command.name) + " has two bodies");
    // `added` grows as the loop goes, so this catches a name repeated within one batch as well as
    // one registered earlier.
    bool taken = std::any_of(added.begin(), added.end(), [&](const HostCommand& c) { return c.name == command.name; });
    if (taken) throw std::invalid_argument("the host command " + std::string(command.name) + " is registered twice");
    added.push_back(command);
  }
  // find's lower_bound depends on this order.
  std::sort(added.begin(), added.end(), [](const HostCommand& a, const HostCommand& b) { return a.name < b.name; });
  commands_ = std::move(added);
}

const HostCommand* CommandRegistry::find(std::string_view name) const {
  auto it = std::lower_bound(commands_.begin(), commands_.end(), name,
                             [](const HostCommand& c, std::string_view n) { return c.name < n; });
  return it != commands_.end() && it->name == name ? &*it : nullptr;
}

const CommandRegistry& command_registry() { return program_registry(); }

CommandRegistration::CommandRegistration(std::initializer_list<HostCommand> commands) {
  try {
    program_registry().add(commands);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ostrabel cannot start: %s.\n", e.what());
    std::abort();
  }
}

namespace {

template <class Run>
CommandResult guarded(const HostCommand& command, Run&& run) {
  try {
    return run();
  } catch (const ArgError& e) {
    return CommandResult::failure(e.what());
  } catch (const std::exception& e) {
    return CommandResult::failure(std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    return CommandResult::failure(std::string(command.name) + " failed.");
  }
}

}  // namespace

CommandResult run_command_body(const HostCommand& command, const nlohmann::json& args, const HostContext& host) {
  return guarded(command, [&] {
    // A text body given a parsed value gets it written back as text by dump.
    if (command.text_body) return command.text_body(args.dump(), host);
    return command.body(args, host);
  });
}

CommandResult run_command_text(const HostCommand& command, std::string_view args, const HostContext& host) {
  return guarded(command, [&] {
    if (command.text_body) return command.text_body(args, host);
    // A parse error thrown here is caught by guarded and answered as "<name> failed: …".
    return command.body(parse_command_args(args).value, host);
  });
}

}  // namespace ostrabel
