#include "app/args.h"
#include "app/commands.h"

namespace ostrabel {

CommandResult cmd_export_desktop_backup(const nlohmann::json&, const HostContext&) {
  return not_available_yet("Backup export");
}

CommandResult cmd_restore_desktop_backup(const nlohmann::json& args, const HostContext&) {
  ArgReader("restore_desktop_backup", args).any("bundle");
  return not_available_yet("Backup restore");
}

CommandResult cmd_insert_desktop_records_batch(const nlohmann::json& args, const HostContext&) {
  ArgReader r("insert_desktop_records_batch", args);
  r.text("workspaceId");
  r.list("records");
  return not_available_yet("Record import");
}

}  // namespace ostrabel
