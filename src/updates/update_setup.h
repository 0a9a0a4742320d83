#pragma once
// The start-up steps of updates and crash reports, run by setup_app. Neither ever fails start-up.
#include <filesystem>

#include "app/app_context.h"
#include "updates/update_state.h"

namespace ostrabel {

// The place of the native crash hook in start-up. Crash reports are not kept yet: it installs
// nothing.
void install_crash_hook(const std::filesystem::path& data_dir);

// True when the updater settings can be used: one https endpoint at least and a public key that
// decodes to a minisign public-key file.
bool updater_settings_sound(const UpdaterSettings& settings);

}  // namespace ostrabel
