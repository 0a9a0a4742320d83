/*
 * Carries out the update commands. A check fetches the manifest, filters and verifies the offer,
 * and keeps it in the shared state's pending slot under its mutex. An install takes that offer
 * back by version, downloads and signature-checks the package, saves a recovery copy of local
 * data, and only then replaces the program's file. The atomic busy flag, claimed through
 * BusyClaim, lets one check or install run at a time. The pending offer is cleared at the start of
 * every check and after a successful install, so each install needs an earlier check with a
 * matching version.
 */
#include "updates/update_service.h"

#include <elf.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "backup/backup_bundle.h"
#include "core/utf8.h"
#include "platform/atomic_file.h"
#include "updates/minisign.h"
#include "updates/semver.h"
#include "updates/update_policy.h"

namespace ostrabel {

namespace {

constexpr std::string_view kRecoveryPrefix = "ostrabel-before-update-";
constexpr std::string_view kRecoverySuffix = ".json";

// Holds `busy` from a successful compare-and-swap until the scope ends, on every way out.
class BusyClaim {
 public:
  // compare_exchange_strong sets busy only when it was false, so a second claim fails while one is
  // held, and its destructor leaves the flag alone.
  explicit BusyClaim(std::atomic<bool>& busy) : busy_(busy) {
    bool expected = false;
    taken_ = busy_.compare_exchange_strong(expected, true);
  }
  ~BusyClaim() {
    if (taken_) busy_.store(false);
  }
  BusyClaim(const BusyClaim&) = delete;
  BusyClaim& operator=(const BusyClaim&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& busy_;
  bool taken_ = false;
};

// Runs `work` with the pending update's lock held; false when the lock could not be taken.
template <typename Work>
bool with_pending(UpdateState& state, Work&& work) {
  try {
    // Locking a std::mutex can throw std::system_error; this turns it into false instead of
    // letting it leave the command.
    std::lock_guard lock(state.mutex);
    work(state.pending);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// All six keys are present in every reply and stay null until a caller fills them in.
nlohmann::ordered_json check_reply(std::string_view status, const std::string& current) {
  nlohmann::ordered_json reply;
  reply["status"] = status;
  reply["currentVersion"] = current;
  reply["version"] = nullptr;
  reply["notes"] = nullptr;
  reply["publishedAt"] = nullptr;
  reply["message"] = nullptr;
  return reply;
}

CommandResult failure(std::string_view message) { return CommandResult::failure(std::string(message)); }

void emit_progress(const HostContext& host, const std::string& version, std::string_view phase,
                   std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  if (!host.emit) return;
  const nlohmann::ordered_json payload{{"version", version},
                                       {"phase", phase},
                                       {"downloaded", downloaded},
                                       {"total", total ? nlohmann::ordered_json(*total) : nullptr}};
  try {
    host.emit("desktop-update-progress", payload);
  } catch (...) {
    // The page misses one progress step; the install goes on.
  }
}

std::optional<std::uint64_t> system_now_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 gives a negative count that would wrap as unsigned, so nothing is
  // returned.
  if (ns < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ns);
}

std::optional<unsigned __int128> parse_stamp(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned __int128 value = 0;
  constexpr auto kMost = ~static_cast<unsigned __int128>(0);
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    // value*10+d fits only while value is at most (max-d)/10, so an over-long digit string is
    // refused instead of wrapped. Leading zeros are accepted: "007" reads as 7.
    if (value > (kMost - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// The N of a recovery copy's name "ostrabel-before-update-<N>.json"; nothing for any other name.
std::optional<unsigned __int128> recovery_stamp(std::string_view name) {
  // The prefix ends in '-' and the suffix starts with '.', so they cannot overlap and the length
  // below never underflows. "ostrabel-before-update-.json" leaves empty digits and is refused.
  if (!is_utf8(name) || !name.starts_with(kRecoveryPrefix) || !name.ends_with(kRecoverySuffix)) return std::nullopt;
  return parse_stamp(
      name.substr(kRecoveryPrefix.size(), name.size() - kRecoveryPrefix.size() - kRecoverySuffix.size()));
}

bool is_elf_executable_for_this_machine(std::string_view bytes) {
  if (bytes.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_ident[EI_VERSION] != EV_CURRENT)
    return false;
  // ET_DYN also admits position-independent executables. A build for an architecture other than
  // x86-64 or AArch64 refuses every package.
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return false;
#if defined(__x86_64__)
  return header.e_machine == EM_X86_64;
#elif defined(__aarch64__)
  return header.e_machine == EM_AARCH64;
#else
  return false;
#endif
}

}  // namespace

CommandResult check_for_update(UpdateState& state) {
  const std::string current = state.config.current_version;
  if (!state.configured) {
    auto reply = check_reply("disabled", current);
    reply["message"] = update_not_configured_message();
    return CommandResult::success(std::move(reply));
  }
  BusyClaim claim(state.busy);
  if (!claim.taken()) return failure(kUpdateBusy);
  // Clearing first means a check that fails later leaves nothing to install.
  if (!with_pending(state, [](auto& pending) { pending.reset(); })) return failure(kUpdateCheckFailed);

  auto fetched = fetch_release(state.config.client, state.config.endpoints, kCheckTimeoutSeconds);
  if (!fetched) return failure(kUpdateCheckFailed);
  ReleaseOffer offer = std::move(*fetched);
  // A manifest version that is not a version number makes the manifest unreadable.
  if (!parse_semver(offer.version)) return failure(kUpdateCheckFailed);
  // An older, equal or pre-release offer is a successful "up_to_date", not a failure.
  if (!update_version_filter(current, offer.version)) return CommandResult::success(check_reply("up_to_date", current));

  if (!verify_update(current, offer.version, offer.url, offer.signature)) return failure(kUpdateNotVerified);
  // The stored offer carries the fixed download limit that install_update passes to
  // download_package.
  offer.timeout_seconds = kDownloadTimeoutSeconds;
  auto reply = check_reply("available", current);
  reply["version"] = offer.version;
  if (offer.notes) reply["notes"] = std::string(first_characters(*offer.notes, kMostNoteCharacters));
  if (auto date = offer.release.find("pub_date"); date != offer.release.end() && date->is_string())
    reply["publishedAt"] = *date;
  if (!with_pending(state, [&](auto& pending) { pending = std::move(offer); })) return failure(kUpdateCheckFailed);
  return CommandResult::success(std::move(reply));
}

CommandResult install_update(UpdateState& state, const HostContext& host, const std::string& version,
                             bool user_confirmed) {
  // Confirmation is checked before configuration, so an unconfirmed call always gets the confirm
  // sentence.
  if (!user_confirmed) return failure(kUpdateUnconfirmed);
  if (!state.configured) return CommandResult::failure(update_not_configured_message());
  BusyClaim claim(state.busy);
  if (!claim.taken()) return failure(kUpdateBusy);

  std::optional<ReleaseOffer> offer;
  if (!with_pending(state, [&](const auto& pending) {
        // The offer is copied out under the lock, so the download runs without holding it. No
        // pending offer, or one for another version, gives the "check again" sentence.
        if (pending && pending->version == version) offer = pending;
      }))
    return failure(kUpdateNotVerified);
  if (!offer) return failure(kUpdateStale);
  const std::string& current = state.config.current_version;
  // The check command's tests run again on the copied offer before anything is downloaded.
  if (!verify_update(current, offer->version, offer->url, offer->signature)) return failure(kUpdateNotVerified);

  // Download, then check the package's signature against the built-in key.
  std::uint64_t received = 0;
  auto package = download_package(state.config.client, offer->url, offer->timeout_seconds,
                                  [&](std::uint64_t count, std::optional<std::uint64_t> total) {
                                    received = count;
                                    emit_progress(host, version, "downloading", count, total);
                                  });
  if (!package) return failure(kUpdateDownloadFailed);
  auto key = validate_updater_pubkey(state.config.pubkey);
  auto signature_text = decode_base64_text(offer->signature);
  auto signature = signature_text ? parse_minisign_signature(*signature_text) : std::nullopt;
  // The signature is parsed again from the offer's Base64, and the offered version is passed to
  // minisign_verifies along with the key and the bytes. Any failure here reports a failed
  // download.
  if (!key || !signature || !minisign_verifies(*key, *signature, *package, offer->version))
    return failure(kUpdateDownloadFailed);

  // A recovery copy of every saved record before anything is replaced.
  if (host.data_dir.empty()) return failure(kUpdateNoRecoveryCopy);
  auto bundle = build_backup_snapshot(host);
  if (!bundle) return failure(kUpdateNoRecoveryCopy);
  // Copies go to "update-recovery" in the data folder. A missing data folder, snapshot or write
  // stops the install before the program's file is touched.
  if (!save_update_recovery_snapshot(host.data_dir / "update-recovery", *bundle)) return failure(kUpdateNoRecoveryCopy);

  emit_progress(host, version, "installing", received, package->size());
  if (!install_package_in_place(state.config.executable, *package)) return failure(kUpdateInstallerFailed);
  // The offer is cleared only after a successful replace, so every earlier failure leaves it in
  // place for a retry with the same version.
  if (!with_pending(state, [](auto& pending) { pending.reset(); })) return failure(kUpdateNotVerified);
  return CommandResult::success(nlohmann::ordered_json{{"installed", true}, {"restartRequired", true}});
}

Result<std::filesystem::path> save_update_recovery_snapshot(const std::filesystem::path& folder,
                                                            const nlohmann::ordered_json& bundle,
                                                            const RecoveryOptions& options) {
  if (auto refused = validate_backup_bundle(bundle)) return fail(*refused);
  std::string text;
  try {
    // dump throws a json exception for strings that are not valid UTF-8; this becomes an error
    // result, and nothing is written.
    text = bundle.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("The recovery copy could not be written as JSON: ") + e.what());
  }
  if (text.size() > options.most_bytes) return fail("The recovery copy is larger than allowed.");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("The recovery folder could not be created: " + error.message());
  // What earlier writes that were interrupted left behind.
  remove_leftover_temporaries(folder, [](std::string_view name) { return recovery_stamp(name).has_value(); });
  auto now = options.now_ns ? options.now_ns() : system_now_ns();
  if (!now) return fail("The system clock is before 1970.");

  // N is the clock in nanoseconds, at most 20 digits, so every name written here reads back
  // through recovery_stamp.
  const std::string name = std::string(kRecoveryPrefix) + std::to_string(*now) + std::string(kRecoverySuffix);
  AtomicWrite written = write_new_file(folder, name, text);
  if (!written.ok()) return fail("The recovery copy could not be written: " + written.error);

  auto listed = list_update_recovery_snapshots(folder);
  if (!listed) return fail(listed.error());
  std::vector<RecoveryFile> files = std::move(*listed);
  // Newest first. Example: existing stamps 50, 40, 30 and 20 plus a new 60 sort as 60, 50, 40, 30,
  // 20, and 30 and 20 are removed.
  std::stable_sort(files.begin(), files.end(),
                   [](const RecoveryFile& a, const RecoveryFile& b) { return a.stamp > b.stamp; });
  for (std::size_t i = kKeptRecoveryCopies; i < files.size(); ++i) {
    // After the clock goes back, the new copy can sort past third place and is still kept.
    // Example: 50, 40, 30 and a new 10 leave four files.
    if (files[i].path == written.path) continue;
    // false with no error means the file was already gone, which is not a failure.
    if (!std::filesystem::remove(files[i].path, error) && error)
      return fail("An old recovery copy could not be removed: " + error.message());
  }
  return written.path;
}

Result<std::vector<RecoveryFile>> list_update_recovery_snapshots(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return fail("The recovery folder could not be read: " + error.message());
  std::vector<RecoveryFile> files;
  // increment with an error code turns a read error partway through the listing into an error
  // result instead of an exception.
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return fail("The recovery folder could not be read: " + error.message());
    auto stamp = recovery_stamp(it->path().filename().string());
    if (!stamp) continue;
    std::error_code status_error;
    const auto status = it->symlink_status(status_error);
    // Entries whose status cannot be read, directories and symbolic links are skipped even when
    // their names match. symlink_status looks at the link itself, not its target.
    if (status_error || std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) continue;
    files.push_back({*stamp, it->path()});
  }
  return files;
}

Result<> install_package_in_place(const std::filesystem::path& executable, std::string_view package) {
  if (!is_elf_executable_for_this_machine(package)) return fail("The package is not a program for this machine.");
  if (executable.empty()) return fail("The program's file is unknown.");
  AtomicWrite written = replace_file(executable.parent_path(), executable.filename().string(), package, 0755);
  // The replacement counts as done when the only step that failed is flushing the folder.
  if (!written.ok() && written.failed != AtomicWriteStep::FlushFolder)
    return fail("The program could not be replaced: " + written.error);
  return {};
}

}  // namespace ostrabel
