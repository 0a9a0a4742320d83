#include "app/dispatcher.h"

#include <array>
#include <exception>
#include <memory>

#include "app/args.h"
#include "platform/worker_pool.h"

namespace ostrabel {

namespace {

constexpr std::array kHostCommands{
    HostCommand{"open_company_sign_in", RunMode::spawned, cmd_open_company_sign_in},
    HostCommand{"read_protected_backup", RunMode::inline_call, cmd_read_protected_backup},
    HostCommand{"export_desktop_backup", RunMode::spawned, cmd_export_desktop_backup},
    HostCommand{"write_protected_backup", RunMode::inline_call, cmd_write_protected_backup},
    HostCommand{"list_protected_backups", RunMode::inline_call, cmd_list_protected_backups},
    HostCommand{"restore_desktop_backup", RunMode::spawned, cmd_restore_desktop_backup},
    HostCommand{"install_desktop_update", RunMode::spawned, cmd_install_desktop_update},
    HostCommand{"check_for_desktop_update", RunMode::spawned, cmd_check_for_desktop_update},
    HostCommand{"suggest_backup_directory", RunMode::inline_call, cmd_suggest_backup_directory},
    HostCommand{"read_pending_crash_report", RunMode::inline_call, cmd_read_pending_crash_report},
    HostCommand{"clear_pending_crash_report", RunMode::inline_call, cmd_clear_pending_crash_report},
    HostCommand{"commit_inventory_adjustment", RunMode::spawned, cmd_commit_inventory_adjustment},
    HostCommand{"insert_desktop_records_batch", RunMode::spawned, cmd_insert_desktop_records_batch},
    HostCommand{"read_latest_protected_backup", RunMode::inline_call, cmd_read_latest_protected_backup},
};

}  // namespace

std::span<const HostCommand> host_commands() { return kHostCommands; }

const HostCommand* find_host_command(std::string_view name) {
  for (const HostCommand& c : kHostCommands)
    if (c.name == name) return &c;
  return nullptr;
}

CommandResult run_command_body(const HostCommand& command, const nlohmann::json& args, const HostContext& host) {
  try {
    return command.body(args, host);
  } catch (const ArgError& e) {
    return CommandResult::failure(e.what());
  } catch (const std::exception& e) {
    return CommandResult::failure(std::string(command.name) + " failed: " + e.what());
  } catch (...) {
    return CommandResult::failure(std::string(command.name) + " failed.");
  }
}

bool Dispatcher::dispatch_invoke(CommandCall&& call) {
  const HostCommand* command = find_host_command(call.name);
  if (!command) return false;
  HostContext host = host_;
  host.window_label = call.window_label;
  if (command->mode == RunMode::inline_call) {
    host.duplicate_arg_keys = &call.duplicate_keys;
    call.reply(run_command_body(*command, call.args, host));
    return true;
  }
  // The task owns the whole call; nobody waits for it and nothing cancels it.
  auto owned = std::make_shared<CommandCall>(std::move(call));
  host.duplicate_arg_keys = &owned->duplicate_keys;
  pool_.submit(
      [command, owned, host = std::move(host)] { owned->reply(run_command_body(*command, owned->args, host)); });
  return true;
}

}  // namespace ostrabel
