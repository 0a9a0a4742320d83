#pragma once
// The updater's HTTPS client (libcurl): reads the release manifest and downloads packages. Only
// "https" is spoken, redirects included; certificates and host names are always checked.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace ostrabel {

// A release the manifest offers for this machine.
struct ReleaseOffer {
  std::string version;
  std::optional<std::string> notes;
  nlohmann::json release;  // the manifest's release object as read
  std::string url;         // of the package
  std::string signature;   // Base64 of the package's minisign signature file
  long timeout_seconds = 0;
};

struct UpdateClientSettings {
  std::string ca_file;  // trusted instead of the system's store when set (tests)
  std::string user_agent;
};

// The manifest key of this machine's packages.
std::string_view update_platform_key();

// The largest package the client accepts, declared or counted.
inline constexpr std::uint64_t kMostPackageBytes = std::uint64_t{256} * 1024 * 1024;

// Reads a manifest from its text: {version, notes?, pub_date? (RFC 3339), platforms {<platform>
// {url, signature}}}. Nothing when the text is not such a manifest, or nests objects and lists
// more than 64 deep.
std::optional<ReleaseOffer> read_release_manifest(std::string_view text, std::string_view platform);

// True for an RFC 3339 date-time text ("T", "t" or a space between date and time), with at most
// nine digits of fraction. Read in one pass over the text, however long it is.
bool is_rfc3339_date_time(std::string_view text);

// Asks each endpoint in order for the manifest and answers the first that reads; an error (with
// the last endpoint's reason) when none does.
Result<ReleaseOffer> fetch_release(const UpdateClientSettings& settings, const std::vector<std::string>& endpoints,
                                   long timeout_seconds);

// Called once per received chunk with the bytes received so far and the declared length.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// The body of `url` (status 200 to 299), at most `most_bytes` long, or an error.
Result<std::string> download_package(const UpdateClientSettings& settings, const std::string& url, long timeout_seconds,
                                     const DownloadProgress& progress, std::uint64_t most_bytes = kMostPackageBytes);

}  // namespace ostrabel
