#pragma once
// The updater's start-up step, run by setup_app. It never fails start-up: unusable settings only
// leave updates "disabled".
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "platform/paths.h"
#include "updates/update_state.h"

namespace ostrabel {

// The settings as built, with the test settings of the environment applied when the program runs
// for automation: OSTRABEL_UPDATE_ENDPOINT (one endpoint in place of the built-in ones),
// OSTRABEL_UPDATE_PUBKEY and OSTRABEL_UPDATE_CA_FILE (trusted instead of the system's store).
UpdaterSettings updater_settings_for_run(const UpdaterSettings& built, bool automation, const EnvLookup& env);

// Decides `configured` and fills the state's configuration. Updates stay off when the public key
// is blank or unreadable, there is no endpoint, a dangerous transport option is on, an endpoint is
// not a plain https URL, or the program's folder cannot be written (a system-installed copy is
// updated by the system's package manager).
void configure_updater(UpdateState& state, const UpdaterSettings& settings, const std::string& current_version,
                       const std::filesystem::path& executable);

// The running program's file (/proc/self/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> running_executable();

}  // namespace ostrabel
