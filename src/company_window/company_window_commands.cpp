// The company sign-in window's host command.
#include "core/args.h"
#include "core/command_registry.h"

namespace ostrabel {

namespace {

// The company sign-in window is not built yet: the command decodes its argument as the finished
// one will, then answers that the feature is not available.
CommandResult open_company_sign_in(const nlohmann::json& args, const HostContext&) {
  ArgReader("open_company_sign_in", args).boolean("recovery");
  return not_available_yet("Company sign-in");
}

const CommandRegistration kCommands{{
    {"open_company_sign_in", RunMode::spawned, open_company_sign_in},
}};

}  // namespace

}  // namespace ostrabel
