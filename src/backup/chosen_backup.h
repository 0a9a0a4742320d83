#pragma once
// Backup files the user chooses in the host's own file chooser: the host opens the chosen file,
// checks it and restores from it, so that its bytes never pass through the page. The page holds
// a handle only: 128 random bits, good for the page of the window that chose the file, used up
// by the restore, and replaced when that window chooses again.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "backup/backup_bundle.h"
#include "core/host_context.h"
#include "core/result.h"

namespace ostrabel {

// What the file was chosen as: a backup file of all data (Settings, the damaged-data screen), or
// a protected backup (.ldvbackup).
enum class ChosenBackupKind { plain, protected_backup };

// The refusal of a handle that is not (or no longer) the calling page's.
inline constexpr std::string_view kChosenBackupGone =
    "The chosen backup file is no longer available. Choose the file again.";
// The refusal of a restore during which the chosen file was written to.
inline constexpr std::string_view kChosenBackupChanged =
    "The chosen backup file changed while it was being restored; nothing was changed. Choose the file again.";

// A chosen file, held open from the moment it was chosen: what is read later is that file, even
// when another takes its name meanwhile.
class ChosenBackupFile {
 public:
  // Opens the file at `path` for reading: the file, or the sentence saying why it cannot be read.
  static Result<std::shared_ptr<const ChosenBackupFile>> open(const std::filesystem::path& path, ChosenBackupKind kind);
  ~ChosenBackupFile();
  ChosenBackupFile(const ChosenBackupFile&) = delete;
  ChosenBackupFile& operator=(const ChosenBackupFile&) = delete;

  const std::string& name() const { return name_; }
  ChosenBackupKind kind() const { return kind_; }
  int fd() const { return fd_; }

  // What the last check of the file's bundle learned (chosen_backup.cpp), kept for its restore.
  struct Checked;
  void remember(std::shared_ptr<const Checked> checked) const;
  std::shared_ptr<const Checked> remembered() const;

 private:
  ChosenBackupFile(int fd, std::string name, ChosenBackupKind kind) : fd_(fd), name_(std::move(name)), kind_(kind) {}
  int fd_;
  std::string name_;
  ChosenBackupKind kind_;
  mutable std::mutex checked_mutex_;
  mutable std::shared_ptr<const Checked> checked_;
};

// What the page asks before a restore: whether a file chosen as a protected backup is one, and
// how many businesses, records and workflows the bundle holds (0 for a file that is not one).
struct ChosenBackupSummary {
  bool is_protected = false;
  std::size_t workspaces = 0;
  std::size_t records = 0;
  std::size_t workflows = 0;
};

// Reads and checks the chosen file, changing nothing. A backup file: its bundle checked row by
// row. A protected backup: not one (is_protected false, nothing else looked at), or decrypted
// with `recovery_key` and its bundle checked. On refusal the sentence to show: the check's, the
// recovery key's, the decryption's, or what kept the file from being read.
Result<ChosenBackupSummary> open_chosen_backup(const ChosenBackupFile& file, std::string_view recovery_key);

// Replaces all data with the chosen file's bundle (decrypted with `recovery_key` for a protected
// backup), as restore_backup_text does: a refusal or failure changes nothing. A bundle that
// open_chosen_backup passed is not checked again when it is still the very text that passed
// (same digest); any other is checked as it is read. The file written to during the restore
// refuses it (kChosenBackupChanged).
Result<> restore_chosen_backup(const HostContext& host, const ChosenBackupFile& file, std::string_view recovery_key);

// How many rows of the table whose bundle member is `key` (workspaces, records, …) the counts hold.
std::size_t backup_row_count(const BackupRowCounts& counts, std::string_view key);

// The files chosen and not yet restored, one per window at most.
class ChosenBackups {
 public:
  // Keeps the file for the window's page, in place of any the window kept before: its handle.
  std::string keep(const std::string& window_label, std::uint64_t page, std::shared_ptr<const ChosenBackupFile> file);
  // The handle's file when the window and page that chose it ask; null for anything else.
  std::shared_ptr<const ChosenBackupFile> find(std::string_view handle, const std::string& window_label,
                                               std::uint64_t page) const;
  // The same, and the handle is used up.
  std::shared_ptr<const ChosenBackupFile> take(std::string_view handle, const std::string& window_label,
                                               std::uint64_t page);
  // Lets go of the window's file of that handle, if it holds one.
  void forget(std::string_view handle, const std::string& window_label);

 private:
  struct Held {
    std::string handle;
    std::uint64_t page = 0;
    std::shared_ptr<const ChosenBackupFile> file;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Held, std::less<>> by_window_;
};

}  // namespace ostrabel
