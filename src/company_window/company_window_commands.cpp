#include "app/args.h"
#include "app/commands.h"

namespace ostrabel {

CommandResult cmd_open_company_sign_in(const nlohmann::json& args, const HostContext&) {
  ArgReader("open_company_sign_in", args).boolean("recovery");
  return not_available_yet("Company sign-in");
}

}  // namespace ostrabel
