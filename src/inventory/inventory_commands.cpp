#include "app/args.h"
#include "app/commands.h"

namespace ostrabel {

CommandResult cmd_commit_inventory_adjustment(const nlohmann::json& args, const HostContext&) {
  ArgReader r("commit_inventory_adjustment", args);
  r.any("before");
  r.text("nextData");
  r.any("movement");
  return not_available_yet("Inventory adjustment");
}

}  // namespace ostrabel
