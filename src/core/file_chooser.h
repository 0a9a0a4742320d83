#pragma once
// The system's file chooser, as command bodies see it: the user picks one file to open, and the
// host, never the page, opens it. The framework layer shows the chooser on the main thread over
// the calling window; the calls come from a worker thread and wait for the user's answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrabel {

struct FileChoiceRequest {
  std::string window_label;  // the window the chooser belongs to
  std::string title;
  std::string filter_name;                 // the name of the one filter offered
  std::vector<std::string> patterns;       // its name patterns ("*.json")
  std::vector<std::string> content_types;  // and its content types ("application/json")
};

// The file the user chose, and which page of the window asked for it.
struct ChosenPath {
  std::filesystem::path path;
  std::uint64_t page = 0;  // the window's page at the time (see FileChooser::current_page)
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Shows the chooser and waits for the user: the chosen file, or nothing when the user cancelled
  // or the window is gone.
  virtual std::optional<ChosenPath> choose(const FileChoiceRequest& request) = 0;
  // A number that changes whenever the window shows a new page (a reload too); nothing when the
  // window is gone. A file chosen for one page is never handed to the next.
  virtual std::optional<std::uint64_t> current_page(const std::string& window_label) = 0;
};

}  // namespace ostrabel
