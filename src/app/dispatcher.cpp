#include "app/dispatcher.h"

#include <memory>

#include "platform/worker_pool.h"

namespace ostrabel {

namespace {

// The arguments as they came: as their text for a command that takes them so.
CommandResult run_call(const HostCommand& command, const CommandCall& call, const HostContext& host) {
  if (call.args_text) return run_command_text(command, *call.args_text, host);
  return run_command_body(command, call.args, host);
}

}  // namespace

bool Dispatcher::dispatch_invoke(CommandCall& call) {
  const HostCommand* command = find_host_command(call.name);
  if (!command) return false;
  HostContext host = host_;
  host.window_label = call.window_label;
  if (command->mode == RunMode::inline_call) {
    host.duplicate_arg_keys = &call.duplicate_keys;
    call.reply(run_call(*command, call, host));
    return true;
  }
  // The task owns the whole call; nobody waits for it and nothing cancels it.
  auto owned = std::make_shared<CommandCall>(std::move(call));
  host.duplicate_arg_keys = &owned->duplicate_keys;
  pool_.submit([command, owned, host = std::move(host)] { owned->reply(run_call(*command, *owned, host)); });
  return true;
}

}  // namespace ostrabel
