#include "app/application.h"
#include "updates/update_setup.h"

namespace ostrabel {

void setup_app(Application& app) {
  // Neither step may stop start-up: a crash-hook or updater problem only leaves that feature off.
  try {
    install_crash_hook(app.data_dir);
  } catch (...) {
  }
  try {
    app.update_state.configured = updater_settings_sound(app.context.updater);
  } catch (...) {
    app.update_state.configured = false;
  }
}

}  // namespace ostrabel
