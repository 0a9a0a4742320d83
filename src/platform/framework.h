#pragma once
// The framework layer (GTK + WebKitGTK): windows, the embedded page, the command bridge.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/file_chooser.h"
#include "core/window_host.h"

namespace ostrabel {

struct Application;

// A failure to start the framework (no display) or to create a configured window.
class FrameworkError : public std::runtime_error {
 public:
  enum class Stage { start, window };
  FrameworkError(Stage stage, const std::string& what) : std::runtime_error(what), stage(stage) {}
  Stage stage;
};

// Starts the event loop on this thread, creates the configured windows, serves the embedded
// page, calls `app.setup` and routes every command call of the pages. Returns when the last
// window has closed and the web engine has written what the pages stored (or a bounded wait for
// it has passed). Throws FrameworkError.
void run_framework(Application& app);

// The windows of the running framework, for command bodies (any thread).
std::unique_ptr<WindowHost> make_window_host();

// The system's file chooser over the running framework's windows, for command bodies (any
// thread but the main one). With `test_answers` (platform/test_file_choice.h) no dialog shows:
// each choice answers what that file names.
std::unique_ptr<FileChooser> make_file_chooser(std::optional<std::filesystem::path> test_answers);

}  // namespace ostrabel
