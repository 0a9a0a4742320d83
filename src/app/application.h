#pragma once
// The application as `run` assembles it and the framework layer runs it.
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "app/dispatcher.h"
#include "company_window/company_site.h"
#include "core/file_chooser.h"
#include "core/kept_database.h"
#include "core/window_host.h"
#include "platform/sql_service.h"
#include "platform/worker_pool.h"
#include "updates/update_state.h"

namespace ostrabel {

struct Application {
  AppContext context;
  std::filesystem::path data_dir;
  bool automation = false;           // let WebKitWebDriver drive the main window
  std::filesystem::path executable;  // the running program's file, read at start
  UpdaterSettings updater_settings;  // the built ones, with test settings under automation
  CompanySite company_site;          // the site of the company sign-in windows (test settings under automation)
  bool link_opener = false;          // inject the link-opening script into every page
  // State that commands use; declared before the workers so that it outlives them.
  UpdateState update_state;
  // The inventory command's connection to the business database, kept between its calls.
  std::shared_ptr<KeptDatabase> inventory_database;
  std::unique_ptr<WindowHost> window_host;    // windows opened at run time
  std::unique_ptr<FileChooser> file_chooser;  // files the user chooses for the host to open
  // Set by the framework layer: delivers a host event to every window (from any thread).
  std::function<void(const std::string&, const nlohmann::ordered_json&)> emit_event;
  std::function<void(Application&)> setup;
  std::shared_ptr<SqlService> sql;      // shared only while a restore releases its connections
  std::unique_ptr<WorkerPool> workers;  // spawned commands
  std::unique_ptr<Dispatcher> dispatcher;
};

// Runs once the configured window exists: installs the crash hook, then configures the updater.
// Always succeeds.
void setup_app(Application& app);

// The process's start-up: assembles the application, builds its configuration on a named
// thread with an 8 MiB stack, and runs the window event loop. Returns the exit status.
int run(int argc, char** argv);

}  // namespace ostrabel
