#pragma once
// Windows opened at run time (the company sign-in windows), as command bodies see them. The
// framework layer carries every request out on the main thread; the calls may come from any
// thread and wait for it.
#include <functional>
#include <string>

namespace ostrabel {

struct WindowRequest {
  std::string label;  // unique among open windows
  std::string url;    // the page to show (an outside address)
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  // Asked before every navigation of the window (main thread): true lets it go on.
  std::function<bool(const std::string& url)> allow_navigation;
  // Told when the page asks for a new window (main thread); the new window is never opened.
  std::function<void(const std::string& url)> new_window_requested;
  // The page scripts and the command bridge: only the application's own windows have them.
  bool command_bridge = false;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  enum class Presented { missing, shown, show_failed, focus_failed };
  // Shows and focuses the open window `label`; `missing` when there is none.
  virtual Presented present(const std::string& label) = 0;
  // Opens a new window; false with the reason in `error` when it cannot be built.
  virtual bool open(const WindowRequest& request, std::string& error) = 0;
  // Opens an address with the system's default program; empty on success, else the reason.
  virtual std::string open_with_system(const std::string& url) = 0;
};

}  // namespace ostrabel
