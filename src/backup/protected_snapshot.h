#pragma once
// Protected backups made and opened by the host itself, with the recovery key the page hands
// over for the one call (never kept, never written anywhere): the snapshot's text goes through
// AES-256-GCM and base64url straight into the backup file as its rows are read, so no copy of
// the business data is ever held whole; and a file of the backup folder is decrypted in memory
// and its bundle checked (or restored) only once its authentication tag has been verified. The
// files are the page's own format: the envelope's compact JSON, members in its order, the
// ciphertext followed by its 16-byte tag.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backup/decrypted_text.h"
#include "backup/protected_backup_store.h"
#include "core/host_context.h"

namespace ostrabel {

inline constexpr std::string_view kInvalidRecoveryKey = "Recovery key is invalid.";
inline constexpr std::string_view kUndecryptableBackup =
    "Protected backup could not be decrypted. Check the recovery key and try again.";

using RecoveryKeyBytes = std::array<unsigned char, 32>;

// The 32 bytes of a recovery key in its stored form ("LDV1." and the unpadded base64url text of
// 32 bytes); nothing for any other text.
std::optional<RecoveryKeyBytes> recovery_key_bytes(std::string_view key);

// A moment in milliseconds since 1970 as ISO-8601 UTC with milliseconds, as the page writes
// times ("2025-03-04T09:15:02.123Z").
std::string iso_time_of_ms(std::uint64_t ms);

// Unpadded base64url text of the bytes, and its bytes back (nothing when it is not such text).
std::string to_base64url(std::string_view bytes);
std::optional<std::string> from_base64url(std::string_view text);

// Writes a protected backup of the whole local database into the folder as a new file of this
// installation, encrypted with the key, then prunes, as write_protected_backup does with an
// envelope the page made: `saved_at` is the envelope's `exported_at`, the save time `now_ms`.
// Throws BackupStoreError with the sentence of the first failure (the key's, the folder's, the
// snapshot's or the file's); a failed write leaves no file behind.
ProtectedBackupWrite write_protected_snapshot(const HostContext& host, std::string_view directory, std::string_view key,
                                              std::uint64_t retention, std::uint64_t now_ms);

// A protected backup file read back and decrypted: its entry, and the bundle's text (whose
// authentication tag held), which is the UTF-8 text of one JSON value, wiped when it goes.
struct OpenedProtectedBackup {
  ProtectedBackupFile file;
  DecryptedText plaintext;
};

// Reads a file of the folder (any name passing is_protected_backup_file, with the checks of
// read_protected_backup_file) and decrypts it with the key. Throws BackupStoreError: the read's
// sentences, kInvalidRecoveryKey, or kUndecryptableBackup whatever made decryption fail.
OpenedProtectedBackup open_protected_backup(const std::filesystem::path& folder, std::string_view name,
                                            std::string_view key);

// Decrypts an envelope read by read_protected_envelope (whose text its ciphertext still points
// into) with the key: the bundle's text, as open_protected_backup answers it. Throws as it does.
DecryptedText decrypt_protected_envelope(const ProtectedEnvelope& envelope, std::string_view key);

}  // namespace ostrabel
