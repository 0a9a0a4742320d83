#pragma once
// What every offered release must pass before it is stored or installed, and the sentences the
// update commands answer with.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "updates/minisign.h"

namespace ostrabel {

inline constexpr std::string_view kUpdateBusy = "An update check or installation is already running.";
inline constexpr std::string_view kUpdateCheckFailed =
    "Ostrabel could not check for updates. You can keep working and try again later.";
inline constexpr std::string_view kUpdateNotVerified =
    "This update could not be verified. Keep using this version and contact Ostrabel support.";
inline constexpr std::string_view kUpdateUnconfirmed = "Save your work and confirm before installing this update.";
inline constexpr std::string_view kUpdateStale = "Check for updates again before installing.";
inline constexpr std::string_view kUpdateDownloadFailed =
    "The update could not be downloaded or verified. Nothing was installed; you can try again.";
inline constexpr std::string_view kUpdateNoRecoveryCopy =
    "Ostrabel could not save a local recovery snapshot. Nothing was installed. Check available disk space and try "
    "again.";
inline constexpr std::string_view kUpdateInstallerFailed =
    "The installer could not start. Keep using this version and try again later.";

// "Automatic updates are not configured in this build. …" naming the public site's host.
std::string update_not_configured_message();

// True for an absolute "https" URL with a host, no user name, no password and no fragment.
bool is_secure_update_endpoint(std::string_view url);

// The public key of the updater settings: Base64 of a minisign key file.
Result<MinisignPublicKey> validate_updater_pubkey(std::string_view base64);

// True when `offered` is a version above `current` and has no pre-release part.
bool update_version_filter(std::string_view current, std::string_view offered);

// The checks of an offered release, in order: both versions readable, the offered one newer and
// not a pre-release, an https download URL, and a signature text that is Base64 of a minisign
// signature. The signature itself is checked against the package after the download.
Result<> verify_update(std::string_view current, std::string_view offered, std::string_view url,
                       std::string_view signature);

}  // namespace ostrabel
