// The host commands of desktop updates and crash reports.
#include "app/crash_report.h"
#include "core/args.h"
#include "core/command_registry.h"
#include "updates/update_policy.h"
#include "updates/update_service.h"

namespace ostrabel {

namespace {

CommandResult check_for_desktop_update(const nlohmann::json&, const HostContext& host) {
  if (!host.update_state) return CommandResult::failure(std::string(kUpdateCheckFailed));
  return check_for_update(*host.update_state);
}

CommandResult install_desktop_update(const nlohmann::json& args, const HostContext& host) {
  ArgReader r("install_desktop_update", args);
  const std::string version = r.text("version");
  const bool confirmed = r.boolean("userConfirmed");
  if (!host.update_state) return CommandResult::failure(std::string(kUpdateCheckFailed));
  return install_update(*host.update_state, host, version, confirmed);
}

CommandResult read_pending_crash_report(const nlohmann::json&, const HostContext& host) {
  auto report = ostrabel::read_pending_crash_report(host.data_dir);
  if (!report) return CommandResult::failure(report.error());
  return CommandResult::success(*report ? nlohmann::ordered_json(**report) : nlohmann::ordered_json(nullptr));
}

CommandResult clear_pending_crash_report(const nlohmann::json&, const HostContext& host) {
  return CommandResult::from(ostrabel::clear_pending_crash_report(host.data_dir));
}

const CommandRegistration kCommands{{
    {"check_for_desktop_update", RunMode::spawned, check_for_desktop_update},
    {"install_desktop_update", RunMode::spawned, install_desktop_update},
    // Reading waits on the disk, so it never holds up the request handler; removing the file
    // is one short call and runs there.
    {"read_pending_crash_report", RunMode::spawned, read_pending_crash_report},
    {"clear_pending_crash_report", RunMode::inline_call, clear_pending_crash_report},
}};

}  // namespace

}  // namespace ostrabel
