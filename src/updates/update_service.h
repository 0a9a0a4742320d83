#pragma once
// The two update commands' work: checking for a newer signed release, and installing the one the
// last check found after a recovery copy of all local data is on disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/command_result.h"
#include "core/host_context.h"
#include "core/result.h"
#include "updates/update_state.h"

namespace ostrabel {

// Release notes in a check's reply are cut to this many characters (code points).
inline constexpr std::size_t kMostNoteCharacters = 16000;
inline constexpr long kCheckTimeoutSeconds = 20;
inline constexpr long kDownloadTimeoutSeconds = 300;

// {status, currentVersion, version, notes, publishedAt, message}, or one sentence.
CommandResult check_for_update(UpdateState& state);

// {installed, restartRequired}, or one sentence. Progress goes out as "desktop-update-progress".
CommandResult install_update(UpdateState& state, const HostContext& host, const std::string& version,
                             bool user_confirmed);

// Recovery copies made before an install.
inline constexpr std::uint64_t kMostRecoveryBytes = 262'144'000;
inline constexpr std::size_t kKeptRecoveryCopies = 3;

struct RecoveryOptions {
  std::uint64_t most_bytes = kMostRecoveryBytes;
  // Nanoseconds since 1970 from the system clock; nothing for a clock before 1970.
  std::function<std::optional<std::uint64_t>()> now_ns;
};

// Writes the bundle as "ostrabel-before-update-<N>.json" in `folder` (created when missing) and
// keeps the three copies with the largest N (never removing the new one). Answers the new path.
// The temporary files that earlier, interrupted saves left in the folder are removed first.
Result<std::filesystem::path> save_update_recovery_snapshot(const std::filesystem::path& folder,
                                                            const nlohmann::ordered_json& bundle,
                                                            const RecoveryOptions& options = {});

struct RecoveryFile {
  unsigned __int128 stamp = 0;
  std::filesystem::path path;
};

// The recovery copies in `folder`: regular files named exactly "ostrabel-before-update-<digits>.json"
// whose digits fit 128 bits. An error when the folder cannot be read.
Result<std::vector<RecoveryFile>> list_update_recovery_snapshots(const std::filesystem::path& folder);

// Replaces the program's file with the package: it must be an ELF executable for this machine;
// written beside the file (mode 0755), flushed, renamed over it, the folder flushed. A failure
// leaves the old file.
Result<> install_package_in_place(const std::filesystem::path& executable, std::string_view package);

}  // namespace ostrabel
