#include "backup/chosen_backup.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <future>
#include <optional>

#include "backup/backup_check.h"
#include "backup/protected_backup_store.h"
#include "backup/protected_snapshot.h"
#include "core/error_text.h"
#include "core/json_check.h"

namespace ostrabel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What tells one state of a file from another without reading it: any write moves its change
// time, and a file put in its place has another inode.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& st) {
  return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// The file's stamp now; nothing when it cannot be read.
std::optional<FileStamp> current_stamp(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return stamp_of(st);
}

// A bundle text's digest under a key of its own check: its GMAC (AES-256-GCM over the text as
// data that is authenticated, not encrypted), under a random key and nonce. The same only for the
// same text, and telling nothing of a protected backup's decrypted text; a few times faster than
// a hash of the text, as the processor computes it.
using TextDigest = std::array<unsigned char, 16>;
struct DigestKey {
  std::array<unsigned char, 32> key{};
  std::array<unsigned char, 12> nonce{};
};

// Nothing when the cipher could not be had.
std::optional<TextDigest> digest_of(std::string_view text, const DigestKey& key) {
  struct Context {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
  } context;
  if (!context.ctx ||
      EVP_EncryptInit_ex(context.ctx, EVP_aes_256_gcm(), nullptr, key.key.data(), key.nonce.data()) != 1)
    return std::nullopt;
  // The text goes in a gigabyte at a time at most: the cipher counts its input in int.
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  int length = 0;
  for (std::size_t at = 0; at < text.size(); at += kMostAtOnce) {
    const std::string_view part = text.substr(at, kMostAtOnce);
    if (EVP_EncryptUpdate(context.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(part.data()),
                          static_cast<int>(part.size())) != 1)
      return std::nullopt;
  }
  TextDigest digest{};
  if (EVP_EncryptFinal_ex(context.ctx, digest.data(), &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(digest.size()), digest.data()) != 1)
    return std::nullopt;
  return digest;
}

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
    stamp_ = stamp_of(st);
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) return;
    // Mapped whole at once: a page-by-page fault would cost more than reading the page.
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd(), 0);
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
  // The file's state when it was mapped.
  const FileStamp& stamp() const { return stamp_; }
  std::string_view text() const {
    std::string_view text(static_cast<const char*>(data_), data_ ? size_ : 0);
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  FileStamp stamp_;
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
                                            std::string_view recovery_key, DecryptedText& plain,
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
  return plain.text();
}

// Hands the chosen file's bundle text to `use` with the file's stamp (see bundle_text: nothing
// for a file chosen as a protected backup that is not one) while the file is mapped and a
// decrypted text is held, wiped afterwards; or the sentence refusing the file. A backup file's
// text may be no JSON at all (see well_formed); a decrypted one is JSON.
template <typename Use>
auto with_chosen_bundle(const ChosenBackupFile& file, std::string_view recovery_key, ChosenBackupSummary& summary,
                        Use use) -> decltype(use(std::optional<std::string_view>{}, FileStamp{})) {
  const MappedText mapped(file);
  if (!mapped.failure().empty()) return fail(mapped.failure());
  DecryptedText plain;  // wiped however the call ends
  std::optional<std::string_view> bundle;
  try {
    bundle = bundle_text(file, mapped.text(), recovery_key, plain, summary);
  } catch (const BackupStoreError& e) {
    return fail(e.what());
  }
  return use(bundle, mapped.stamp());
}

// Nothing when the bundle text is JSON, else the sentence refusing it.
std::optional<std::string> unreadable_refusal(const ChosenBackupFile& file, std::string_view bundle) {
  if (file.kind() == ChosenBackupKind::protected_backup || is_json_text(bundle)) return std::nullopt;
  return unreadable_bundle_sentence(bundle);
}

}  // namespace

// What the check of the file's bundle learned: the bundle text's digest, where the tables stand
// in that text, and its counts.
struct ChosenBackupFile::Checked {
  DigestKey key{};
  TextDigest digest{};
  CheckedBackupText bundle;
  ~Checked() {
    sodium_memzero(key.key.data(), key.key.size());
    sodium_memzero(key.nonce.data(), key.nonce.size());
  }
};

void ChosenBackupFile::remember(std::shared_ptr<const Checked> checked) const {
  std::lock_guard lock(checked_mutex_);
  checked_ = std::move(checked);
}

std::shared_ptr<const ChosenBackupFile::Checked> ChosenBackupFile::remembered() const {
  std::lock_guard lock(checked_mutex_);
  return checked_;
}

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
  file.remember(nullptr);
  return with_chosen_bundle(
      file, recovery_key, summary,
      [&](std::optional<std::string_view> bundle, const FileStamp&) -> Result<ChosenBackupSummary> {
        if (!bundle) return summary;
        auto learned = std::make_shared<ChosenBackupFile::Checked>();
        randombytes_buf(learned->key.key.data(), learned->key.key.size());
        randombytes_buf(learned->key.nonce.data(), learned->key.nonce.size());
        // The digest is taken, and the text read for whether it is JSON at all, on a thread of its
        // own while the rows are checked here (here, after the check, when no thread can be had).
        // A text that is no JSON is refused as such, whatever the check of its rows (which stays
        // within any text) found; the digest is kept only when the check passes (and was taken).
        struct Look {
          std::optional<TextDigest> digest;
          std::optional<std::string> refusal;
        };
        std::future<Look> look =
            std::async(std::launch::async | std::launch::deferred, [&file, &text = *bundle, &key = learned->key] {
              return Look{digest_of(text, key), unreadable_refusal(file, text)};
            });
        Result<CheckedBackupText> checked = check_backup_text_whole(*bundle);
        Look looked = look.get();
        if (looked.refusal) return fail(std::move(*looked.refusal));
        if (!checked) return fail(std::move(checked).error());
        summary.workspaces = backup_row_count(checked->counts, "workspaces");
        summary.records = backup_row_count(checked->counts, "records");
        summary.workflows = backup_row_count(checked->counts, "workflows");
        if (looked.digest) {
          learned->digest = *looked.digest;
          learned->bundle = std::move(*checked);
          file.remember(std::move(learned));
        }
        return summary;
      });
}

Result<> restore_chosen_backup(const HostContext& host, const ChosenBackupFile& file, std::string_view recovery_key) {
  ChosenBackupSummary summary;
  const std::shared_ptr<const ChosenBackupFile::Checked> checked = file.remembered();
  return with_chosen_bundle(
      file, recovery_key, summary, [&](std::optional<std::string_view> bundle, const FileStamp& stamp) -> Result<> {
        if (!bundle) return fail("Choose a .ldvbackup file created by Ostrabel protected backup.");
        if (checked) {
          // The rows go in unchecked while the text's digest is taken on a thread of its own (here,
          // when no thread can be had); they are committed only when it is the text that passed the
          // check, as it stands, and the file was not written to meanwhile. Any other text is
          // read again below, checked, and nothing of this first reading stays.
          std::future<bool> digest = std::async(std::launch::async | std::launch::deferred, [&] {
            const std::optional<TextDigest> taken = digest_of(*bundle, checked->key);
            return taken && sodium_memcmp(taken->data(), checked->digest.data(), checked->digest.size()) == 0;
          });
          std::optional<bool> same;
          auto checked_text = [&] {
            if (!same) same = digest.get();
            return *same;
          };
          const std::function<bool()> still_same = [&] { return checked_text() && current_stamp(file.fd()) == stamp; };
          Result<> restored =
              restore_checked_backup_text(host, *bundle, checked->bundle, still_same, kChosenBackupChanged);
          if (checked_text()) return restored;
        }
        if (auto refusal = unreadable_refusal(file, *bundle)) return fail(std::move(*refusal));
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
