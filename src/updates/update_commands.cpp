#include "app/args.h"
#include "app/commands.h"

namespace ostrabel {

CommandResult cmd_install_desktop_update(const nlohmann::json& args, const HostContext&) {
  ArgReader r("install_desktop_update", args);
  r.text("version");
  r.boolean("userConfirmed");
  return not_available_yet("Desktop updates");
}

CommandResult cmd_check_for_desktop_update(const nlohmann::json&, const HostContext&) {
  return not_available_yet("Desktop updates");
}

CommandResult cmd_read_pending_crash_report(const nlohmann::json&, const HostContext&) {
  return CommandResult::success(nullptr);  // no crash report is kept yet
}

CommandResult cmd_clear_pending_crash_report(const nlohmann::json&, const HostContext&) {
  return CommandResult::success(nullptr);
}

}  // namespace ostrabel
