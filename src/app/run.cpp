#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "app/application.h"
#include "platform/framework.h"
#include "platform/paths.h"

namespace ostrabel {

namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr std::size_t kCommandWorkers = 4;

struct ContextBuild {
  std::optional<AppContext> context;
  std::string error;
};

void* build_context_thread(void* arg) {
  pthread_setname_np(pthread_self(), "ostrabel-config");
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

}  // namespace

int run(int argc, char** argv) {
  Application app;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") app.automation = true;
  app.data_dir = app_data_dir();
  app.link_opener = true;                                    // the opener, with links opened on click
  app.sql = std::make_unique<SqlService>(app.data_dir);      // the SQL service, nothing loaded in advance
  app.setup = setup_app;
  app.workers = std::make_unique<WorkerPool>(kCommandWorkers, "ostrabel-cmd");
  HostContext host;
  host.data_dir = app.data_dir;
  host.update_state = &app.update_state;
  app.window_host = make_window_host();
  host.windows = app.window_host.get();
  host.emit = [&app](const std::string& event, const nlohmann::json& payload) {
    if (app.emit_event) app.emit_event(event, payload);
  };
  app.dispatcher = std::make_unique<Dispatcher>(std::move(host), *app.workers);
  app.context = build_context_on_thread();
  try {
    run_framework(app);
  } catch (const FrameworkError& e) {
    if (e.stage == FrameworkError::Stage::window) std::fprintf(stderr, "Failed to setup app: %s\n", e.what());
    else std::fprintf(stderr, "error while running Ostrabel: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Ostrabel: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace ostrabel
