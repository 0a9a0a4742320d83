#include "app/application.h"
#include "updates/update_setup.h"

namespace ostrabel {

void setup_app(Application& app) {
  install_crash_hook(app.data_dir);
  app.update_state.configured = updater_settings_sound(app.context.updater);
}

}  // namespace ostrabel
