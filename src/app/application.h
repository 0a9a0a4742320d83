#pragma once
// The application as `run` assembles it and the framework layer runs it.
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "app/dispatcher.h"
#include "platform/sql_service.h"
#include "platform/worker_pool.h"
#include "updates/update_state.h"

namespace ostrabel {

struct Application {
  AppContext context;
  std::filesystem::path data_dir;
  bool automation = false;  // let WebKitWebDriver drive the main window
  bool link_opener = false; // inject the link-opening script into every page
  std::unique_ptr<WorkerPool> workers;  // spawned commands
  std::unique_ptr<SqlService> sql;
  std::unique_ptr<Dispatcher> dispatcher;
  std::function<void(Application&)> setup;
  // Set by the framework layer: delivers a host event to every window (from any thread).
  std::function<void(const std::string&, const nlohmann::json&)> emit_event;
  UpdateState update_state;
};

// Runs once the configured window exists: installs the crash hook, then registers the updater
// when its settings are sound. Always succeeds.
void setup_app(Application& app);

// The process's start-up: assembles the application, builds its configuration on a named
// thread with an 8 MiB stack, and runs the window event loop. Returns the exit status.
int run(int argc, char** argv);

}  // namespace ostrabel
