// The host commands of desktop updates and crash reports.
#include "core/args.h"
#include "core/command_registry.h"

namespace ostrabel {

namespace {

// Updates are not built yet: the commands decode their arguments as the finished ones will,
// then answer that the feature is not available.

CommandResult install_desktop_update(const nlohmann::json& args, const HostContext&) {
  ArgReader r("install_desktop_update", args);
  r.text("version");
  r.boolean("userConfirmed");
  return not_available_yet("Desktop updates");
}

CommandResult check_for_desktop_update(const nlohmann::json&, const HostContext&) {
  return not_available_yet("Desktop updates");
}

// Crash reports are not kept yet, so there is never one to read or clear.

CommandResult read_pending_crash_report(const nlohmann::json&, const HostContext&) {
  return CommandResult::success(nullptr);
}

CommandResult clear_pending_crash_report(const nlohmann::json&, const HostContext&) {
  return CommandResult::success(nullptr);
}

const CommandRegistration kCommands{{
    {"check_for_desktop_update", RunMode::spawned, check_for_desktop_update},
    {"install_desktop_update", RunMode::spawned, install_desktop_update},
    // Short file work: run on the request handler.
    {"read_pending_crash_report", RunMode::inline_call, read_pending_crash_report},
    {"clear_pending_crash_report", RunMode::inline_call, clear_pending_crash_report},
}};

}  // namespace

}  // namespace ostrabel
