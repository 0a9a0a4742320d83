#pragma once
// Values the host supplies to a command body instead of the page.
#include <filesystem>
#include <string>

namespace ostrabel {

struct UpdateState;  // kept between update check and install (src/updates)

struct HostContext {
  std::filesystem::path data_dir;  // the application-data folder (also the configuration folder)
  std::string window_label;        // the calling window
  UpdateState* update_state = nullptr;

  std::filesystem::path database_path() const { return data_dir / "lindenvale.db"; }
};

}  // namespace ostrabel
