// The inventory subsystem's host command: one stock change, written atomically.
#include "core/args.h"
#include "core/command_registry.h"
#include "core/kept_database.h"
#include "inventory/inventory_adjustment.h"

namespace ostrabel {

namespace {

CommandResult commit_inventory_adjustment(const nlohmann::json& args, const HostContext& host) {
  ArgReader r("commit_inventory_adjustment", args, host.duplicate_arg_keys);
  const InventoryRecord before = read_inventory_record(r, "before");
  const std::string next_data = r.text("nextData");
  const InventoryRecord movement = read_inventory_record(r, "movement");
  // This command passes the folder lookup's own text on, without a sentence around it.
  if (host.data_dir.empty()) return CommandResult::failure(kDataFolderUnknown);
  if (host.inventory_database)
    return CommandResult::from(host.inventory_database->with_connection(
        [&](Database& db) { return commit_inventory_adjustment(db, before, next_data, movement); }));
  return CommandResult::from(
      commit_inventory_adjustment(host.database_path(), before, next_data, movement, host.database_vfs_name()));
}

const CommandRegistration kCommands{{
    {"commit_inventory_adjustment", RunMode::spawned, commit_inventory_adjustment},
}};

}  // namespace

}  // namespace ostrabel
