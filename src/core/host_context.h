#pragma once
// Values the host supplies to a command body instead of the page.
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/args.h"

namespace ostrabel {

struct UpdateState;  // kept between update check and install (src/updates)
class WindowHost;    // windows opened at run time (core/window_host.h)
class FileChooser;   // the system's file chooser (core/file_chooser.h)
class KeptDatabase;  // one connection to the business database, kept between calls (core/kept_database.h)
struct CompanySite;  // the public web site as the company sign-in windows see it (src/company_window)

// The error text when the application-data folder could not be found (`data_dir` empty).
inline constexpr const char* kDataFolderUnknown = "the application-data folder is unknown";

struct HostContext {
  std::filesystem::path data_dir;  // the application-data folder (also the configuration folder)
  // Where files the user keeps are saved (the page's downloads): empty where unknown (tests).
  std::filesystem::path download_dir;
  std::string window_label;  // the calling window
  UpdateState* update_state = nullptr;
  // Keys the raw argument text of this call gave twice (parse_command_args); null when the
  // arguments did not come from text.
  const DuplicateKeys* duplicate_arg_keys = nullptr;
  // Delivers a host event (e.g. "desktop-update-progress") to the listeners of every window, its
  // payload's keys in the order they were put in. Callable from any thread; does nothing where
  // no window exists (tests).
  std::function<void(const std::string& event, const nlohmann::ordered_json& payload)> emit;
  // Opens, shows and focuses windows at run time; null where no window exists (tests).
  WindowHost* windows = nullptr;
  // Asks the user to choose a file to open; null where no window exists (tests).
  FileChooser* file_chooser = nullptr;
  // The site the company sign-in windows show; null where there is none (tests).
  const CompanySite* company_site = nullptr;

  // The SQLite VFS the host commands open the database with: empty for the default; tests name
  // one that injects faults.
  std::string database_vfs;

  // The connection the inventory command keeps between its calls; null where each call opens
  // its own (tests).
  std::shared_ptr<KeptDatabase> inventory_database;

  // Closes the connections the program keeps open to the business database (the page's SQL
  // service and `inventory_database`) once the statements running on them have ended; each
  // opens the file again at its next use. Called before another file takes the database's name.
  // Empty where no such connections exist (tests).
  std::function<void()> release_database;

  std::filesystem::path database_path() const { return data_dir / "lindenvale.db"; }
  const char* database_vfs_name() const { return database_vfs.empty() ? nullptr : database_vfs.c_str(); }
};

}  // namespace ostrabel
