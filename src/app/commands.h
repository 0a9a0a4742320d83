#pragma once
// The fourteen host command bodies. Each decodes its own arguments with ArgReader
// (an ArgError becomes the argument-error reply) and answers with a CommandResult.
// The dispatcher (app/dispatcher) decides which run inline and which are spawned.
#include <nlohmann/json.hpp>

#include "app/command_result.h"
#include "app/host_context.h"

namespace ostrabel {

using CommandBody = CommandResult (*)(const nlohmann::json& args, const HostContext& host);

// company_window/
CommandResult cmd_open_company_sign_in(const nlohmann::json& args, const HostContext& host);
// backup/
CommandResult cmd_read_protected_backup(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_export_desktop_backup(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_write_protected_backup(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_list_protected_backups(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_restore_desktop_backup(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_suggest_backup_directory(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_read_latest_protected_backup(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_insert_desktop_records_batch(const nlohmann::json& args, const HostContext& host);
// updates/
CommandResult cmd_install_desktop_update(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_check_for_desktop_update(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_read_pending_crash_report(const nlohmann::json& args, const HostContext& host);
CommandResult cmd_clear_pending_crash_report(const nlohmann::json& args, const HostContext& host);
// inventory/
CommandResult cmd_commit_inventory_adjustment(const nlohmann::json& args, const HostContext& host);

// The sentence of a command whose feature this build does not have yet.
inline CommandResult not_available_yet(const char* feature) {
  return CommandResult::failure(std::string(feature) + " is not available in this version of Ostrabel yet.");
}

}  // namespace ostrabel
