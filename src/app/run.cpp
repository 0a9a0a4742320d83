#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "app/application.h"
#include "core/host_thread.h"
#include "platform/downloads.h"
#include "platform/framework.h"
#include "platform/paths.h"
#include "platform/sqlite_shutdown.h"
#include "platform/test_file_choice.h"
#include "updates/update_setup.h"

namespace ostrabel {

namespace {

constexpr std::size_t kConfigThreadStack = std::size_t{8} * 1024 * 1024;
// Spawned commands: a thread each, up to the bound, so that a quick command never waits behind
// long ones (a restore, or batch inserts waiting for the database); past it they queue.
constexpr std::size_t kCommandWorkers = 4;
constexpr std::size_t kMostCommandWorkers = 32;

struct ContextBuild {
  std::optional<AppContext> context;
  std::string error;
};

void* build_context_thread(void* arg) {
  pthread_setname_np(pthread_self(), "ostrabel-config");
  use_own_signal_stack();
  auto* build = static_cast<ContextBuild*>(arg);
  try {
    build->context = build_app_context();
  } catch (const std::exception& e) {
    build->error = e.what();
  } catch (...) {
    build->error = "unknown error";
  }
  return nullptr;
}

// Builds the configuration on its own thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  ContextBuild build;
  if (pthread_attr_setstacksize(&attr, kConfigThreadStack) != 0 ||
      pthread_create(&thread, &attr, build_context_thread, &build) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n", build.error.c_str());
    std::exit(101);
  }
  return std::move(*build.context);
}

// Once the event loop has ended: work still running ends at once, and every thread of the
// application ends before the process does. Replies of what ends now are dropped.
void shut_down(Application& app) {
  stop_sqlite_work();   // running statements end with "interrupted"; their transactions roll back
  app.sql.reset();      // the page's connections close (and with them any transaction they held)
  app.workers->stop();  // spawned commands end; those not yet started never start
  if (app.inventory_database) app.inventory_database->close();  // after the last command that used it
}

}  // namespace

int run(int argc, char** argv) {
  Application app;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") app.automation = true;
  app.data_dir = app_data_dir();
  app.company_site = company_site_for_run(built_company_site(), app.automation, process_env());
  app.link_opener = true;                                // the opener, with links opened on click
  app.sql = std::make_shared<SqlService>(app.data_dir);  // the SQL service, nothing loaded in advance
  app.setup = setup_app;
  watch_sqlite_connections();
  app.workers = std::make_unique<WorkerPool>(kCommandWorkers, kMostCommandWorkers, "ostrabel-cmd");
  HostContext host;
  host.data_dir = app.data_dir;
  host.download_dir = download_dir();
  host.update_state = &app.update_state;
  app.inventory_database = std::make_shared<KeptDatabase>(host.database_path());
  host.inventory_database = app.inventory_database;
  app.window_host = make_window_host();
  host.windows = app.window_host.get();
  app.file_chooser = make_file_chooser(test_file_choice_setting(app.automation, process_env()));
  host.file_chooser = app.file_chooser.get();
  host.company_site = &app.company_site;
  host.emit = [&app](const std::string& event, const nlohmann::ordered_json& payload) {
    if (app.emit_event) app.emit_event(event, payload);
  };
  // Holds the SQL service only while it releases: shutting down ends it in the meantime.
  host.release_database = [sql = std::weak_ptr<SqlService>(app.sql), kept = app.inventory_database,
                           file = host.database_path()] {
    if (auto service = sql.lock()) service->release(file);
    kept->release();
  };
  app.dispatcher = std::make_unique<Dispatcher>(std::move(host), *app.workers);
  app.context = build_context_on_thread();
  app.executable = running_executable().value_or(std::filesystem::path());
  app.updater_settings = updater_settings_for_run(app.context.updater, app.automation, process_env());
  int status = 0;
  try {
    run_framework(app);
  } catch (const FrameworkError& e) {
    if (e.stage == FrameworkError::Stage::window)
      std::fprintf(stderr, "Failed to setup app: %s\n", e.what());
    else
      std::fprintf(stderr, "error while running Ostrabel: %s\n", e.what());
    status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Ostrabel: %s\n", e.what());
    status = 1;
  }
  shut_down(app);
  return status;
}

}  // namespace ostrabel
