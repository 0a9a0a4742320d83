#include "backup/chosen_backup.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backup/backup_check.h"
#include "backup/protected_backup_store.h"
#include "backup/protected_snapshot.h"
#include "core/error_text.h"
#include "core/json_check.h"

namespace ostrabel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's text mapped into memory for one reading (never read into the heap), without a
// leading byte order mark, as the page's decoder reads a file.
class MappedText {
 public:
  explicit MappedText(const ChosenBackupFile& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) {
      failure_ = "Could not read " + file.name() + ": " + error_text(errno);
      return;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) return;
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (data == MAP_FAILED) {
      size_ = 0;
      failure_ = "Could not read " + file.name() + ": " + error_text(errno);
      return;
    }
    data_ = data;
    ::madvise(data_, size_, MADV_SEQUENTIAL);
  }
  ~MappedText() {
    if (data_) ::munmap(data_, size_);
  }
  MappedText(const MappedText&) = delete;
  MappedText& operator=(const MappedText&) = delete;

  // Empty when the file could not be mapped.
  const std::string& failure() const { return failure_; }
  std::string_view text() const {
    std::string_view text(static_cast<const char*>(data_), data_ ? size_ : 0);
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  std::string failure_;
};

// A backup file's text that is no JSON at all: a file cut short when it begins as a bundle does,
// else a file of another kind.
std::string unreadable_bundle_sentence(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '{') return "Backup is incomplete or corrupted.";
  return BackupCheck::not_an_object();
}

// The bundle's text of the mapped file: the file's own, or a protected backup's decrypted one
// (`plain` then holds it). Nothing, with `summary.is_protected` false, for a file chosen as a
// protected backup that is not one. Throws BackupStoreError.
std::optional<std::string_view> bundle_text(const ChosenBackupFile& file, std::string_view text,
                                            std::string_view recovery_key, std::string& plain,
                                            ChosenBackupSummary& summary) {
  if (file.kind() == ChosenBackupKind::plain) return text;
  if (text.size() > kProtectedBackupSizeLimit)
    throw BackupStoreError("Protected backup is too large for the current desktop safety limit.");
  std::optional<ProtectedEnvelope> envelope;
  try {
    envelope = read_protected_envelope(text);
  } catch (const BackupStoreError&) {
    return std::nullopt;  // not a protected backup: the page names it
  }
  summary.is_protected = true;
  plain = decrypt_protected_envelope(*envelope, recovery_key);
  return plain;
}

// A protected backup's decrypted text, wiped from memory however the call that read it ends.
class WipedText {
 public:
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() {
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Hands the chosen file's bundle as JSON text to `use` (see bundle_text: nothing for a file chosen
// as a protected backup that is not one) while the file is mapped and a decrypted text is held,
// wiped afterwards; or the sentence refusing the file.
template <typename Use>
auto with_chosen_bundle(const ChosenBackupFile& file, std::string_view recovery_key, ChosenBackupSummary& summary,
                        Use use) -> decltype(use(std::optional<std::string_view>{})) {
  const MappedText mapped(file);
  if (!mapped.failure().empty()) return fail(mapped.failure());
  WipedText plain;
  std::optional<std::string_view> bundle;
  try {
    bundle = bundle_text(file, mapped.text(), recovery_key, plain.text(), summary);
  } catch (const BackupStoreError& e) {
    return fail(e.what());
  }
  if (bundle && !is_json_text(*bundle)) return fail(unreadable_bundle_sentence(*bundle));
  return use(bundle);
}

}  // namespace

Result<std::shared_ptr<const ChosenBackupFile>> ChosenBackupFile::open(const std::filesystem::path& path,
                                                                       ChosenBackupKind kind) {
  std::string name = path.filename().string();
  // Not blocking: a named pipe chosen by mistake must not hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail("Could not open " + name + ": " + error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    if (!S_ISREG(st.st_mode)) return fail("Could not open " + name + ": it is not a file.");
    return fail("Could not open " + name + ": " + error_text(error));
  }
  return std::shared_ptr<const ChosenBackupFile>(new ChosenBackupFile(fd, std::move(name), kind));
}

ChosenBackupFile::~ChosenBackupFile() { ::close(fd_); }

std::size_t backup_row_count(const BackupRowCounts& counts, std::string_view key) {
  const auto& tables = backup_tables();
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (tables[i].key == key) return counts[i];
  return 0;
}

Result<ChosenBackupSummary> open_chosen_backup(const ChosenBackupFile& file, std::string_view recovery_key) {
  ChosenBackupSummary summary;
  return with_chosen_bundle(file, recovery_key, summary,
                            [&](std::optional<std::string_view> bundle) -> Result<ChosenBackupSummary> {
                              if (!bundle) return summary;
                              Result<BackupRowCounts> counts = check_backup_text(*bundle);
                              if (!counts) return fail(std::move(counts).error());
                              summary.workspaces = backup_row_count(*counts, "workspaces");
                              summary.records = backup_row_count(*counts, "records");
                              summary.workflows = backup_row_count(*counts, "workflows");
                              return summary;
                            });
}

Result<> restore_chosen_backup(const HostContext& host, const ChosenBackupFile& file, std::string_view recovery_key) {
  ChosenBackupSummary summary;
  return with_chosen_bundle(file, recovery_key, summary, [&](std::optional<std::string_view> bundle) -> Result<> {
    if (!bundle) return fail("Choose a .ldvbackup file created by Ostrabel protected backup.");
    return restore_backup_text(host, *bundle);
  });
}

std::string ChosenBackups::keep(const std::string& window_label, std::uint64_t page,
                                std::shared_ptr<const ChosenBackupFile> file) {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  std::lock_guard lock(mutex_);
  by_window_[window_label] = Held{hex, page, std::move(file)};
  return hex;
}

std::shared_ptr<const ChosenBackupFile> ChosenBackups::find(std::string_view handle, const std::string& window_label,
                                                            std::uint64_t page) const {
  std::lock_guard lock(mutex_);
  auto held = by_window_.find(window_label);
  if (held == by_window_.end() || held->second.page != page || held->second.handle.size() != handle.size() ||
      sodium_memcmp(held->second.handle.data(), handle.data(), handle.size()) != 0)
    return nullptr;
  return held->second.file;
}

std::shared_ptr<const ChosenBackupFile> ChosenBackups::take(std::string_view handle, const std::string& window_label,
                                                            std::uint64_t page) {
  std::shared_ptr<const ChosenBackupFile> file = find(handle, window_label, page);
  if (!file) return nullptr;
  std::lock_guard lock(mutex_);
  auto held = by_window_.find(window_label);
  if (held == by_window_.end() || held->second.file != file) return nullptr;  // chosen again meanwhile
  by_window_.erase(held);
  return file;
}

void ChosenBackups::forget(std::string_view handle, const std::string& window_label) {
  std::lock_guard lock(mutex_);
  auto held = by_window_.find(window_label);
  if (held != by_window_.end() && held->second.handle == handle) by_window_.erase(held);
}

}  // namespace ostrabel
