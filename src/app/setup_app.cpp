#include "app/application.h"
#include "app/crash_report.h"
#include "updates/update_setup.h"

namespace ostrabel {

void setup_app(Application& app) {
  // Neither step may stop start-up: a crash-hook or updater problem only leaves that feature off.
  try {
    install_crash_hook(app.data_dir);
  } catch (...) {
  }
  try {
    configure_updater(app.update_state, app.updater_settings, app.context.product.version, app.executable);
  } catch (...) {
    app.update_state.configured = false;
  }
}

}  // namespace ostrabel
