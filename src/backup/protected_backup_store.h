#pragma once
// The store of encrypted automatic backups: files in a folder the user chooses, possibly one
// that a sync tool shares between several computers. The page encrypts; the host checks the
// outer envelope, writes each backup atomically under a name that carries its time and this
// installation's tag, thins out this installation's older files with a tiered retention
// (recent, daily, weekly), lists them newest first and reads one back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace ostrabel {

// A failure of the store; what() is the sentence for the page.
class BackupStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest envelope text or file that any command accepts (250 MiB).
inline constexpr std::uint64_t kProtectedBackupSizeLimit = 262'144'000;
inline constexpr std::string_view kProtectedBackupPrefix = "lindenvale-auto-";
inline constexpr std::string_view kProtectedBackupExtension = ".ldvbackup";
// The file in the application-data folder that holds this installation's tag.
inline constexpr std::string_view kBackupDeviceIdFile = "backup-device-id";

// Retention: the recovery-point budget is kept within these bounds.
inline constexpr std::uint64_t kMinRetention = 3;
inline constexpr std::uint64_t kMaxRetention = 60;
inline constexpr std::size_t kMaxRecentPoints = 8;
inline constexpr std::size_t kMaxDailyPoints = 14;
inline constexpr std::uint64_t kDayMs = 86'400'000;
inline constexpr std::uint64_t kWeekMs = 604'800'000;

struct ProtectedBackupFile {
  std::string name;
  std::filesystem::path path;
  std::uint64_t modified_ms = 0;  // the file's last write time; 0 before 1970
  std::uint64_t size = 0;
  std::uint64_t stamp = 0;  // the save time its name carries
};

struct ProtectedBackupContents {
  ProtectedBackupFile file;
  std::string contents;
};

struct PruneOutcome {
  std::uint64_t removed = 0;
  std::uint64_t kept_recent = 0;
  std::uint64_t kept_daily = 0;
  std::uint64_t kept_weekly = 0;
  std::uint64_t kept_total = 0;
  std::string error;  // "" when every file meant to go was removed
};

struct ProtectedBackupWrite {
  std::filesystem::path path;
  std::string saved_at;
  PruneOutcome prune;
};

struct BackupDirectorySuggestion {
  std::filesystem::path path;
  std::string provider;  // "OneDrive" or "Local Documents"
  bool cloud_detected = false;
};

// The text without leading and trailing ASCII white space.
std::string_view trim_ascii_whitespace(std::string_view text);

// The trimmed folder as a path; throws unless it is an absolute path ("/" first, no NUL) at
// which no file stands. The folder itself need not exist.
std::filesystem::path validate_backup_folder(std::string_view directory);

// The outer envelope of an encrypted backup as the host checks it.
struct ProtectedEnvelope {
  std::string exported_at;
  std::string iv;                     // its base64url text
  std::string_view ciphertext_token;  // the member's JSON string as it stands in the text, quotes included
};

// Checks the outer envelope of an encrypted backup, reading it in place (its ciphertext is
// never copied); throws with the sentence of the first failure.
ProtectedEnvelope read_protected_envelope(std::string_view text);
// The same check; answers the envelope's `exported_at`.
std::string validate_protected_envelope(std::string_view text);

// True for a valid UTF-8 name starting "lindenvale-auto-" whose extension is "ldvbackup".
bool is_protected_backup_file(std::string_view name);

// "lindenvale-auto-<stamp>-<tag>.ldvbackup".
std::string protected_backup_name(std::uint64_t stamp, std::string_view tag);
// The stamp of a name of that form with exactly this tag; nothing for any other name.
std::optional<std::uint64_t> own_backup_stamp(std::string_view name, std::string_view tag);

// This installation's tag (12 lower-case hex digits) kept in `data_dir`/backup-device-id:
// nothing when it has none yet (`read_`), or made on first use (`ensure_`). Throws.
std::optional<std::string> read_backup_device_tag(const std::filesystem::path& data_dir);
std::string ensure_backup_device_tag(const std::filesystem::path& data_dir);

// This installation's backups in the folder, newest (largest stamp) first. Symbolic links and
// every other entry are skipped. Throws when the folder cannot be read.
std::vector<ProtectedBackupFile> list_own_backups(const std::filesystem::path& folder, std::string_view tag);

// Reads a file of the folder by name (any name passing `is_protected_backup_file`, never a
// symbolic link), checking its size before reading and its envelope after. Throws.
ProtectedBackupContents read_protected_backup_file(const std::filesystem::path& folder, std::string_view name);

// A file of the folder mapped into memory read-only (never read into the heap), after the same
// checks as read_protected_backup_file: its entry, its text and its envelope. Throws.
class MappedProtectedBackup {
 public:
  MappedProtectedBackup(const std::filesystem::path& folder, std::string_view name);
  ~MappedProtectedBackup();
  MappedProtectedBackup(const MappedProtectedBackup&) = delete;
  MappedProtectedBackup& operator=(const MappedProtectedBackup&) = delete;

  const ProtectedBackupFile& file() const { return file_; }
  std::string_view text() const { return {static_cast<const char*>(data_), size_}; }
  const ProtectedEnvelope& envelope() const { return envelope_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  ProtectedBackupFile file_;
  ProtectedEnvelope envelope_;
};

// The retention bounded to 3…60.
std::uint64_t clamp_backup_retention(std::uint64_t retention);

// Which of the files (stamps newest first) a retention keeps; fills the kept counts of `counts`.
std::vector<bool> select_kept_backups(const std::vector<std::uint64_t>& stamps, std::uint64_t retention,
                                      PruneOutcome& counts);

// Removes this installation's files that the clamped retention does not keep, newest first;
// the first failure stops it and is kept in `error`.
PruneOutcome prune_protected_backups(const std::filesystem::path& folder, std::string_view tag,
                                     std::uint64_t retention);

// Checks and writes one envelope into the folder (made when missing) as a new file of this
// installation, then prunes. A pruning failure is reported in the outcome, not thrown: the
// new file is in place by then. `now_ms` is the save time (milliseconds since 1970).
ProtectedBackupWrite write_protected_backup(const std::filesystem::path& data_dir, std::string_view directory,
                                            std::string_view contents, std::uint64_t retention, std::uint64_t now_ms);

// Writes one protected backup into the folder (made when missing) as a new file of this
// installation, its bytes written by `fill` (see fill_new_stamped_file), then prunes; `saved_at`
// is the envelope's export time. One write at a time: another waits for it. Throws, also what
// `fill` throws; a pruning failure is reported in the outcome instead.
ProtectedBackupWrite write_protected_backup_file(const std::filesystem::path& data_dir, std::string_view directory,
                                                 std::uint64_t retention, std::uint64_t now_ms, std::string saved_at,
                                                 const FileFill& fill);

// The current time in milliseconds since 1970; throws before 1970.
std::uint64_t current_time_ms();

// Where backups should go: a OneDrive folder named by the environment, else the documents
// folder (or home) joined with "Ostrabel Backups". Creates nothing and never fails.
BackupDirectorySuggestion suggest_backup_directory(const EnvLookup& env = process_env());

}  // namespace ostrabel
