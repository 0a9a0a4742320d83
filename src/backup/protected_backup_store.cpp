/*
 * Keeps this installation's protected backups in a folder the user names. Each file is named by a
 * millisecond stamp and a 12-character lowercase hex tag kept in the application-data folder, so
 * listing and pruning touch only files that carry this installation's tag. Writing goes through
 * write_protected_backup_file, which under one process-wide lock checks the folder, makes sure of
 * the tag, removes this tag's leftover temporaries, fills a newly stamped file and then prunes.
 * Reading refuses links, non-regular files and oversized files, copies or maps the text, then
 * checks its UTF-8 and its envelope. Failures throw BackupStoreError with the sentence to show,
 * except pruning, which reports in PruneOutcome.error once the backup is already saved.
 */
#include "backup/protected_backup_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>

#include "core/error_text.h"
#include "core/json_check.h"
#include "core/json_cursor.h"
#include "core/utf8.h"

namespace ostrabel {

namespace {

// The folder name that suggest_backup_directory appends to whichever base it picks, the OneDrive
// folder or Documents/home.
constexpr std::string_view kBackupsFolderName = "Ostrabel Backups";
// The tag's length in hex characters. new_tag draws half as many random bytes (6) and writes each
// one as two digits, and is_tag accepts exactly this length.
constexpr std::size_t kTagLength = 12;

// Writes every byte; 0 or the error number.
int write_all_bytes(int fd, std::string_view bytes) {
  // A short write leaves the rest of the bytes for the next pass, and EINTR retries. A write that
  // returns 0 would never advance the loop, so it answers EIO instead.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Closes its descriptor at scope exit. A negative descriptor from a failed open is never closed,
// so errno is still the open's when the caller checks it.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<std::uint64_t> parse_stamp(std::string_view digits) {
  // Only 1 to 20 plain digits are allowed, so no sign or space gets through, and leading zeros are
  // read as usual ("007" is 7). A 20-digit value above the uint64 range, such as
  // 99999999999999999999, still fails in from_chars with result_out_of_range.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_tag(std::string_view text) {
  // Only lowercase digits pass, matching what new_tag writes, so "3C" is refused where "3c" is
  // accepted.
  if (text.size() != kTagLength) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::uint64_t milliseconds_of(const struct timespec& t) {
  // Times before 1970 count as 0. For example, tv_sec 1 with tv_nsec 500'000'000 gives 1500.
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

ProtectedBackupFile file_entry(const std::filesystem::path& folder, std::string_view name, const struct stat& st,
                               std::uint64_t stamp) {
  ProtectedBackupFile file;
  file.name = std::string(name);
  file.path = folder / file.name;
  file.modified_ms = milliseconds_of(st.st_mtim);
  file.size = static_cast<std::uint64_t>(st.st_size);
  file.stamp = stamp;
  return file;
}

// Calls `each(name)` for every entry of the folder; throws with the folder's messages.
template <class Each>
void for_each_entry(const std::filesystem::path& folder, Each&& each) {
  // Errors thrown from here carry the folder's own sentences. The callback also gets the
  // directory's descriptor, so each entry can be looked at relative to the folder that is already
  // open.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) throw BackupStoreError("Could not read backup folder: " + error_text(errno));
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  for (;;) {
    // readdir answers null both at the end and on failure. Clearing errno first is the only way to
    // tell the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) throw BackupStoreError("Could not inspect backup folder: " + error_text(errno));
      return;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    each(::dirfd(dir), name);
  }
}

// The entry's own metadata (never a link's target); nothing when it vanished meanwhile.
std::optional<struct stat> entry_status(int dir_fd, std::string_view name) {
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW reports a link as a link, which list_own_backups then drops through its
  // S_ISREG test. Any error other than ENOENT is thrown.
  if (::fstatat(dir_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
  if (errno == ENOENT) return std::nullopt;
  throw BackupStoreError("Could not inspect backup folder: " + error_text(errno));
}

std::string new_tag() {
  std::array<unsigned char, kTagLength / 2> bytes{};
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop keeps going until all 6 are filled.
  // EINTR is retried.
  while (filled < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw BackupStoreError("Could not prepare this installation's backup identity: " + error_text(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  // Each byte becomes two digits, high half first: 0x3c becomes "3c".
  for (unsigned char b : bytes) {
    tag += kHex[b >> 4];
    tag += kHex[b & 0x0F];
  }
  return tag;
}

// The tag file's text, or nothing when it does not exist (or is a link, which is never read).
std::optional<std::string> read_tag_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes opening a link fail with ELOOP, which is treated like a missing file.
  // ensure_backup_device_tag then replaces it.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ELOOP) return std::nullopt;
    throw BackupStoreError("Could not read this installation's backup identity: " + error_text(errno));
  }
  std::array<char, 64> buffer{};
  ssize_t n;
  // A single read of at most 64 bytes is made. A well-formed tag file is 13 bytes (the tag and a
  // newline), and anything longer no longer trims to a 12-character tag.
  do n = ::read(file.get(), buffer.data(), buffer.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) throw BackupStoreError("Could not read this installation's backup identity: " + error_text(errno));
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string write_failure_message(const AtomicWrite& write) {
  // Each failed step of the atomic write gets its own sentence. Any other step, such as creating
  // the file, falls to the default one.
  switch (write.failed) {
    case AtomicWriteStep::Write:
      return "Could not write protected backup: " + write.error;
    case AtomicWriteStep::Flush:
    case AtomicWriteStep::FlushFolder:
      return "Could not safely flush protected backup: " + write.error;
    case AtomicWriteStep::Rename:
      return "Could not finalize protected backup: " + write.error;
    default:
      return "Could not create backup file: " + write.error;
  }
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // equivalent compares the actual folders, and an error counts as different. The lexical fallback
  // appends an empty element so that "/home/a" and "/home/a/" compare equal.
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return a.lexically_normal() / "" == b.lexically_normal() / "";
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // An error such as a missing path counts as not a folder.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

// Answers a view into `text`, so it lives only as long as the text does. Text that is all blanks
// gives an empty view.
std::string_view trim_ascii_whitespace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::filesystem::path validate_backup_folder(std::string_view directory) {
  // Checks run in this order: blank, embedded NUL, relative path, then an existing non-folder. A
  // folder that does not exist yet, or whose status cannot be read, passes here and is created by
  // the write.
  const std::string_view trimmed = trim_ascii_whitespace(directory);
  if (trimmed.empty()) throw BackupStoreError("Backup folder is required.");
  if (trimmed.find('\0') != std::string_view::npos) throw BackupStoreError("Backup folder is not a valid path.");
  if (trimmed.front() != '/') throw BackupStoreError("Backup folder must be an absolute path.");
  std::filesystem::path folder{std::string(trimmed)};
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
    throw BackupStoreError("Backup location points to a file, not a folder.");
  return folder;
}

ProtectedEnvelope read_protected_envelope(std::string_view text) {
  // The size limit is checked before the full JSON check, so an oversized text is never scanned.
  // Only then is the top-level object walked member by member.
  if (text.size() > kProtectedBackupSizeLimit)
    throw BackupStoreError("Protected backup is too large for the current desktop safety limit.");
  if (!is_json_text(text)) throw BackupStoreError("Protected backup envelope is not valid JSON.");
  JsonCursor cursor(text);
  const auto refused = [] {
    return BackupStoreError("Ostrabel refused to write an invalid protected-backup envelope.");
  };
  if (cursor.peek() != '{') throw refused();
  // Each member as the last of its name in the text: a text's characters, a number, or neither.
  struct Member {
    bool text = false;
    std::string value;
    std::string_view token;  // the member's JSON text, as it stands
  };
  Member format, version, algorithm, iv, ciphertext, exported_at;
  const std::pair<std::string_view, Member*> wanted[] = {{"format", &format},         {"version", &version},
                                                         {"algorithm", &algorithm},   {"iv", &iv},
                                                         {"ciphertext", &ciphertext}, {"exported_at", &exported_at}};
  cursor.enter();
  std::string key;
  // Members with other names are skipped. A repeated name overwrites the earlier value, because
  // the value is cleared before each read.
  while (cursor.next_member(key)) {
    Member* member = nullptr;
    for (const auto& [name, slot] : wanted)
      if (key == name) member = slot;
    if (!member) {
      cursor.skip();
      continue;
    }
    // The kind is taken from the first character before skip consumes the token.
    const bool text_value = cursor.peek() == '"';
    member->token = cursor.skip();
    member->text = text_value;
    member->value.clear();
    // The ciphertext's characters are read where they stand (below); the other members are small.
    if (text_value && member != &ciphertext) JsonCursor(member->token).read_string(member->value);
  }
  const bool version_one = [&] {
    // Only a number token read as an integer kind equal to 1 passes. A text "1", an object, an
    // array or a missing version is refused.
    if (version.token.empty() || version.text || version.token.front() == '{' || version.token.front() == '[')
      return false;
    const JsonNumber number = read_json_number(version.token);
    return (number.kind == JsonNumber::Kind::unsigned_integer && number.unsigned_integer == 1) ||
           (number.kind == JsonNumber::Kind::integer && number.integer == 1);
  }();
  // The ciphertext token still has its quotes, so more than 2 characters means it is not "". The
  // iv is checked after its escapes are read.
  const bool sound = format.text && format.value == "lindenvale-protected-backup" && algorithm.text &&
                     algorithm.value == "AES-GCM-256" && version_one && iv.text && !iv.value.empty() &&
                     ciphertext.text && ciphertext.token.size() > 2;
  if (!sound) throw refused();
  // A missing or empty export time gets its own sentence, and it is checked only after the
  // envelope is otherwise sound.
  if (!exported_at.text || exported_at.value.empty())
    throw BackupStoreError("Protected backup is missing its export timestamp.");
  ProtectedEnvelope envelope;
  envelope.exported_at = std::move(exported_at.value);
  envelope.iv = std::move(iv.value);
  // The ciphertext is handed on as its JSON token, with its quotes and escapes as they stand in
  // `text`.
  envelope.ciphertext_token = ciphertext.token;
  return envelope;
}

// Runs the full envelope read and keeps only the export time, which write_protected_backup uses as
// saved_at.
std::string validate_protected_envelope(std::string_view text) { return read_protected_envelope(text).exported_at; }

bool is_protected_backup_file(std::string_view name) {
  // The extension is compared from the last '.' in the name, so it must be the name's final
  // suffix.
  if (!is_utf8(name) || !name.starts_with(kProtectedBackupPrefix)) return false;
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot) == kProtectedBackupExtension;
}

std::string protected_backup_name(std::uint64_t stamp, std::string_view tag) {
  // Builds prefix, decimal stamp, "-", tag, extension. own_backup_stamp reverses it, so only names
  // built here with the same tag are counted as this installation's.
  return std::string(kProtectedBackupPrefix) + std::to_string(stamp) + "-" + std::string(tag) +
         std::string(kProtectedBackupExtension);
}

std::optional<std::uint64_t> own_backup_stamp(std::string_view name, std::string_view tag) {
  if (!name.starts_with(kProtectedBackupPrefix) || !name.ends_with(kProtectedBackupExtension)) return std::nullopt;
  std::string_view middle = name.substr(kProtectedBackupPrefix.size(),
                                        name.size() - kProtectedBackupPrefix.size() - kProtectedBackupExtension.size());
  // Requires room for the tag, a "-" and at least one digit. For example, prefix +
  // "1700000000000-" + tag + extension gives 1700000000000, while a name carrying another tag
  // gives nothing.
  if (middle.size() < tag.size() + 2 || !middle.ends_with(tag)) return std::nullopt;
  middle.remove_suffix(tag.size());
  if (middle.back() != '-') return std::nullopt;
  middle.remove_suffix(1);
  return parse_stamp(middle);
}

std::optional<std::string> read_backup_device_tag(const std::filesystem::path& data_dir) {
  // The text is trimmed, so the newline that ensure_backup_device_tag writes does not matter. Any
  // other content counts as no tag.
  if (data_dir.empty()) return std::nullopt;
  const auto text = read_tag_file(data_dir / std::string(kBackupDeviceIdFile));
  if (!text) return std::nullopt;
  const std::string_view tag = trim_ascii_whitespace(*text);
  if (!is_tag(tag)) return std::nullopt;
  return std::string(tag);
}

std::string ensure_backup_device_tag(const std::filesystem::path& data_dir) {
  if (data_dir.empty())
    throw BackupStoreError(
        "Could not prepare this installation's backup identity: the application-data folder "
        "is unknown");
  // Makes up to three attempts. Each one reads the tag, replaces a damaged one, and writes a new
  // file only when no file of that name exists. If another start wrote it first, the next pass
  // reads that tag instead.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto tag = read_backup_device_tag(data_dir)) return *tag;
    const std::filesystem::path path = data_dir / std::string(kBackupDeviceIdFile);
    // A damaged identity (or a link in its place) is replaced by a new one.
    ::unlink(path.c_str());
    std::error_code ec;
    // Errors here are ignored, because a folder that cannot be made shows up as the write's
    // failure.
    std::filesystem::create_directories(data_dir, ec);
    std::string tag = new_tag();
    AtomicWrite write = write_new_file(data_dir, std::string(kBackupDeviceIdFile), tag + "\n");
    if (write.ok()) return tag;
    if (!write.name_taken)  // another start of this installation may have written it meanwhile
      throw BackupStoreError("Could not prepare this installation's backup identity: " + write.error);
  }
  throw BackupStoreError("Could not prepare this installation's backup identity.");
}

std::vector<ProtectedBackupFile> list_own_backups(const std::filesystem::path& folder, std::string_view tag) {
  std::vector<ProtectedBackupFile> files;
  // Only regular files named with this tag are listed, so links and folders are dropped. Entries
  // that vanish between readdir and the status check are skipped.
  for_each_entry(folder, [&](int dir_fd, std::string_view name) {
    const auto stamp = own_backup_stamp(name, tag);
    if (!stamp) return;
    const auto st = entry_status(dir_fd, name);
    if (st && S_ISREG(st->st_mode)) files.push_back(file_entry(folder, name, *st, *stamp));
  });
  // Newest stamp first, which select_kept_backups depends on. The sort is stable, so equal stamps
  // keep their directory order.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.stamp > b.stamp; });
  return files;
}

namespace {

// Opens a file of the folder for reading, after the checks of every read (a regular file, never
// a symbolic link, not above the size limit); its status in `st`. Throws.
int open_backup_for_reading(const std::filesystem::path& path, struct stat& st) {
  // lstat comes first so a link gets its own sentence. The O_NOFOLLOW open then refuses a link put
  // in the file's place after this check (ELOOP).
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw BackupStoreError("The selected protected backup no longer exists in this folder.");
    throw BackupStoreError("Could not inspect the selected protected backup: " + error_text(errno));
  }
  if (S_ISLNK(st.st_mode))
    throw BackupStoreError("Ostrabel will only read protected backup files from the configured backup folder.");
  if (!S_ISREG(st.st_mode)) throw BackupStoreError("The selected protected backup no longer exists in this folder.");

  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      throw BackupStoreError("Ostrabel will only read protected backup files from the configured backup folder.");
    if (errno == ENOENT) throw BackupStoreError("The selected protected backup no longer exists in this folder.");
    throw BackupStoreError("Could not read the selected protected backup: " + error_text(errno));
  }
  // No FileHandle owns fd yet, so each refusal after the open closes it before throwing.
  const auto refuse = [fd](BackupStoreError error) {
    ::close(fd);
    return error;
  };
  // The opened file is checked again, and its size, not the lstat size, is what the reader
  // allocates and what the limit applies to.
  if (::fstat(fd, &st) != 0)
    throw refuse(BackupStoreError("Could not inspect the selected protected backup: " + error_text(errno)));
  if (!S_ISREG(st.st_mode))
    throw refuse(BackupStoreError("The selected protected backup no longer exists in this folder."));
  if (static_cast<std::uint64_t>(st.st_size) > kProtectedBackupSizeLimit)
    throw refuse(BackupStoreError("Protected backup is too large for the current desktop safety limit."));
  return fd;
}

void check_backup_text(std::string_view text) {
  if (!is_utf8(text))
    throw BackupStoreError("Could not read the selected protected backup: the file is not valid UTF-8 text");
}

}  // namespace

// Throws on any refused read. The file is read up to the size it had when opened: if it shrank,
// the shorter text is kept; if it grew, the rest is not read.
ProtectedBackupContents read_protected_backup_file(const std::filesystem::path& folder, std::string_view name) {
  struct stat st {};
  FileHandle file(open_backup_for_reading(folder / std::string(name), st));
  ProtectedBackupContents out;
  out.contents.resize(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  while (filled < out.contents.size()) {
    const ssize_t n = ::read(file.get(), out.contents.data() + filled, out.contents.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw BackupStoreError("Could not read the selected protected backup: " + error_text(errno));
    if (n == 0) break;  // shorter than when it was measured
    filled += static_cast<std::size_t>(n);
  }
  out.contents.resize(filled);
  check_backup_text(out.contents);
  // Only the envelope check is wanted here, and an invalid one throws. The stamp is 0, and the
  // size is the count of bytes actually read.
  validate_protected_envelope(out.contents);
  out.file = file_entry(folder, name, st, 0);
  out.file.size = filled;
  return out;
}

// Throws on any refused read. An empty file is not mapped at all. The mapping stays valid after
// FileHandle closes the descriptor at the end of the constructor.
MappedProtectedBackup::MappedProtectedBackup(const std::filesystem::path& folder, std::string_view name) {
  struct stat st {};
  FileHandle file(open_backup_for_reading(folder / std::string(name), st));
  size_ = static_cast<std::size_t>(st.st_size);
  if (size_ > 0) {
    // Mapped whole at once: a page-by-page fault would cost more than reading the page.
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
    if (data == MAP_FAILED) {
      size_ = 0;
      throw BackupStoreError("Could not read the selected protected backup: " + error_text(errno));
    }
    data_ = data;
    ::madvise(data_, size_, MADV_SEQUENTIAL);
  }
  check_backup_text(text());
  envelope_ = read_protected_envelope(text());
  file_ = file_entry(folder, name, st, 0);
}

MappedProtectedBackup::~MappedProtectedBackup() {
  // Only a mapping that was made is unmapped.
  if (data_) ::munmap(data_, size_);
}

std::uint64_t clamp_backup_retention(std::uint64_t retention) {
  // Keeps the retention between kMinRetention and kMaxRetention.
  return std::clamp(retention, kMinRetention, kMaxRetention);
}

// Stamps must be newest first. At most min(n, clamped retention) files are kept, in three passes:
// the newest (up to kMaxRecentPoints), then the newest of each UTC day not yet kept, then one per
// week, until the budget is used up. For example, if two recent files fall on day 10 and the next
// ones fall on days 9, 9 and 8, the daily pass keeps the first day-9 file and the day-8 file.
std::vector<bool> select_kept_backups(const std::vector<std::uint64_t>& stamps, std::uint64_t retention,
                                      PruneOutcome& counts) {
  const std::size_t n = stamps.size();
  const std::size_t budget = std::min<std::size_t>(n, clamp_backup_retention(retention));
  std::vector<bool> kept(n, false);
  std::size_t kept_count = 0;

  const std::size_t recent = std::min(budget, kMaxRecentPoints);
  for (std::size_t i = 0; i < recent; ++i) kept[i] = true;
  kept_count = recent;
  counts.kept_recent = recent;

  // Days already covered by recent files get no daily file.
  std::set<std::uint64_t> days;
  for (std::size_t i = 0; i < recent; ++i) days.insert(stamps[i] / kDayMs);
  std::size_t daily = 0;
  // The daily pass also stops at kMaxDailyPoints, even when budget is left.
  for (std::size_t i = recent; i < n && kept_count < budget && daily < kMaxDailyPoints; ++i) {
    if (!days.insert(stamps[i] / kDayMs).second) continue;
    kept[i] = true;
    ++kept_count;
    ++daily;
  }
  counts.kept_daily = daily;

  // Weeks already covered by any file kept so far get no weekly file. Weeks are counted as whole
  // kWeekMs spans of the stamp.
  std::set<std::uint64_t> weeks;
  for (std::size_t i = 0; i < n; ++i)
    if (kept[i]) weeks.insert(stamps[i] / kWeekMs);
  std::size_t weekly = 0;
  for (std::size_t i = recent; i < n && kept_count < budget; ++i) {
    if (kept[i] || !weeks.insert(stamps[i] / kWeekMs).second) continue;
    kept[i] = true;
    ++kept_count;
    ++weekly;
  }
  counts.kept_weekly = weekly;
  counts.kept_total = kept_count;
  return kept;
}

// Runs after the file is saved, so its sentences say so. A listing failure removes nothing. The
// first unlink failure stops the pruning and leaves the later files.
PruneOutcome prune_protected_backups(const std::filesystem::path& folder, std::string_view tag,
                                     std::uint64_t retention) {
  PruneOutcome outcome;
  std::vector<ProtectedBackupFile> files;
  try {
    files = list_own_backups(folder, tag);
  } catch (const BackupStoreError& e) {
    outcome.error = std::string("Backup was saved, but an old snapshot could not be removed: ") + e.what();
    return outcome;
  }
  std::vector<std::uint64_t> stamps;
  stamps.reserve(files.size());
  for (const auto& file : files) stamps.push_back(file.stamp);
  const std::vector<bool> kept = select_kept_backups(stamps, retention, outcome);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (kept[i]) continue;
    // unlink never follows a link: at worst a link put in the file's place meanwhile goes.
    if (::unlink(files[i].path.c_str()) != 0 && errno != ENOENT) {
      outcome.error = "Backup was saved, but an old snapshot could not be removed: " + error_text(errno);
      return outcome;
    }
    ++outcome.removed;
  }
  return outcome;
}

std::uint64_t current_time_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Throws rather than converting a negative count into a huge unsigned stamp.
  if (ms < 0) throw BackupStoreError("The system clock is set before 1970.");
  return static_cast<std::uint64_t>(ms);
}

ProtectedBackupWrite write_protected_backup_file(const std::filesystem::path& data_dir, std::string_view directory,
                                                 std::uint64_t retention, std::uint64_t now_ms, std::string saved_at,
                                                 const FileFill& fill) {
  // One write at a time: a write tidies this installation's unfinished files first, and a file
  // being filled is one of them.
  static std::mutex writing;
  std::lock_guard lock(writing);
  ProtectedBackupWrite result;
  result.saved_at = std::move(saved_at);
  // Checks in this order: folder path, then the installation tag, then the folder's creation. A
  // bad path fails before any tag file is written.
  const std::filesystem::path folder = validate_backup_folder(directory);
  const std::string tag = ensure_backup_device_tag(data_dir);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw BackupStoreError("Could not create backup folder: " + ec.message());
  // What interrupted writes of this installation left behind.
  remove_leftover_temporaries(folder, [&](std::string_view name) { return own_backup_stamp(name, tag).has_value(); });

  const AtomicWrite write = fill_new_stamped_file(
      folder, now_ms, [&](std::uint64_t stamp) { return protected_backup_name(stamp, tag); }, fill);
  // A failed write throws. The prune result rides along with a successful write and never throws.
  if (!write.ok()) throw BackupStoreError(write_failure_message(write));
  result.path = write.path;
  result.prune = prune_protected_backups(folder, tag, retention);
  return result;
}

ProtectedBackupWrite write_protected_backup(const std::filesystem::path& data_dir, std::string_view directory,
                                            std::string_view contents, std::uint64_t retention, std::uint64_t now_ms) {
  // The envelope is checked before anything touches the disk. Its export time becomes saved_at.
  std::string saved_at = validate_protected_envelope(contents);
  return write_protected_backup_file(data_dir, directory, retention, now_ms, std::move(saved_at),
                                     [contents](int fd) { return write_all_bytes(fd, contents); });
}

BackupDirectorySuggestion suggest_backup_directory(const EnvLookup& env) {
  // The first OneDrive variable holding an absolute path without a NUL wins, and is tried in this
  // order.
  for (const char* name : {"OneDriveCommercial", "OneDriveConsumer", "OneDrive"}) {
    const auto value = env(name);
    if (!value || value->front() != '/' || value->find('\0') != std::string::npos) continue;
    return {std::filesystem::path(*value) / std::string(kBackupsFolderName), "OneDrive", true};
  }
  const std::filesystem::path home = home_dir(env);
  const std::filesystem::path documents = user_dir("XDG_DOCUMENTS_DIR", env).value_or(home / "Documents");
  // Documents (XDG_DOCUMENTS_DIR, else home/Documents) is used only when it is an existing folder
  // and not the home folder itself; otherwise home is used.
  const std::filesystem::path base = is_folder(documents) && !same_folder(documents, home) ? documents : home;
  return {base / std::string(kBackupsFolderName), "Local Documents", false};
}

}  // namespace ostrabel
