#include "app/args.h"
#include "app/commands.h"
#include "backup/backup_bundle.h"
#include "backup/record_import.h"

namespace ostrabel {

CommandResult cmd_export_desktop_backup(const nlohmann::json&, const HostContext& host) {
  auto snapshot = build_backup_snapshot(host);
  if (!snapshot.bundle) return CommandResult::failure(std::move(snapshot.error));
  return CommandResult::success(std::move(*snapshot.bundle));
}

CommandResult cmd_restore_desktop_backup(const nlohmann::json& args, const HostContext& host) {
  try {
    const auto& bundle = ArgReader("restore_desktop_backup", args).any("bundle");
    if (auto message = restore_backup_bundle(host, bundle)) return CommandResult::failure(std::move(*message));
    return CommandResult::success(nullptr);
  } catch (const ArgError& e) {
    return CommandResult::failure(e.what());
  }
}

CommandResult cmd_insert_desktop_records_batch(const nlohmann::json& args, const HostContext& host) {
  try {
    ArgReader reader("insert_desktop_records_batch", args);
    const auto workspace_id = reader.text("workspaceId");
    const auto& records = reader.list("records");
    if (auto message = insert_record_batch(host, workspace_id, records))
      return CommandResult::failure(std::move(*message));
    return CommandResult::success(nullptr);
  } catch (const ArgError& e) {
    return CommandResult::failure(e.what());
  }
}

}  // namespace ostrabel
