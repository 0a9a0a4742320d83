#include "app/args.h"
#include "app/commands.h"
#include "inventory/inventory_adjustment.h"

namespace ostrabel {

CommandResult cmd_commit_inventory_adjustment(const nlohmann::json& args, const HostContext& host) {
  InventoryRecord before, movement;
  std::string next_data;
  try {
    ArgReader r("commit_inventory_adjustment", args, host.duplicate_arg_keys);
    before = read_inventory_record(r, "before");
    next_data = r.text("nextData");
    movement = read_inventory_record(r, "movement");
  } catch (const ArgError& e) {
    return CommandResult::failure(e.what());
  }
  // This command passes the folder lookup's own text on, without a sentence around it.
  if (host.data_dir.empty()) return CommandResult::failure(kDataFolderUnknown);
  return commit_inventory_adjustment(host.database_path(), before, next_data, movement, host.database_vfs_name());
}

}  // namespace ostrabel
