#pragma once
// Values the host supplies to a command body instead of the page.
#include <filesystem>
#include <set>
#include <string>

namespace ostrabel {

struct UpdateState;  // kept between update check and install (src/updates)

struct HostContext {
  std::filesystem::path data_dir;  // the application-data folder (also the configuration folder)
  std::string window_label;        // the calling window
  UpdateState* update_state = nullptr;
  // Keys the raw argument text of this call gave twice (parse_command_args); null when the
  // arguments did not come from text.
  const std::set<std::string>* duplicate_arg_keys = nullptr;

  std::filesystem::path database_path() const { return data_dir / "lindenvale.db"; }
};

}  // namespace ostrabel
