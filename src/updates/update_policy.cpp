/*
 * Decides whether an update setup or an offered release is acceptable, and builds the sentence
 * shown when updates are off. URLs are taken apart with libcurl's URL parser, whose handles and
 * returned strings are released by the two deleters below. Version checks use the semantic-version
 * helpers. The key and signature are only decoded and parsed here; checking the package against
 * them happens after the download.
 */
#include "updates/update_policy.h"

#include <curl/curl.h>

#include <memory>

#include "config/build_config.h"
#include "updates/semver.h"

namespace ostrabel {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// The URL part, or nothing when the URL has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, TextDeleter> text(raw);
  return std::string(text.get());
}

}  // namespace

std::string update_not_configured_message() {
  std::string_view site = config::kPublicSiteOrigin;
  if (auto scheme = site.find("://"); scheme != std::string_view::npos) site.remove_prefix(scheme + 3);
  site = site.substr(0, site.find_first_of("/:"));
  return "Automatic updates are not configured in this build. Check the Download center at " + std::string(site) +
         " for a newer installer.";
}

bool is_secure_update_endpoint(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return false;
  const std::string text(url);
  // Only absolute URLs of an explicit scheme: no guessing, no default scheme.
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  auto host = url_part(parsed.get(), CURLUPART_HOST);
  auto user = url_part(parsed.get(), CURLUPART_USER);
  return scheme == "https" && host && !host->empty() && (!user || user->empty()) &&
         !url_part(parsed.get(), CURLUPART_PASSWORD) && !url_part(parsed.get(), CURLUPART_FRAGMENT);
}

Result<MinisignPublicKey> validate_updater_pubkey(std::string_view base64) {
  auto text = decode_base64_text(base64);
  if (!text) return fail(std::string(kUpdateNotVerified));
  auto key = parse_minisign_public_key(*text);
  if (!key) return fail(std::string(kUpdateNotVerified));
  return *key;
}

bool update_version_filter(std::string_view current, std::string_view offered) {
  auto a = parse_semver(current), b = parse_semver(offered);
  // Example: current "1.2.0" against offered "1.3.0" is true, against "1.3.0-rc.1" or "1.2.0"
  // false; only the offered version's pre-release part is refused.
  return a && b && b->pre.empty() && compare_semver(*b, *a) > 0;
}

Result<> verify_update(std::string_view current, std::string_view offered, std::string_view url,
                       std::string_view signature) {
  // Every refusal gives the same sentence, so the caller cannot tell which check failed.
  const Failure refused{std::string(kUpdateNotVerified)};
  if (!parse_semver(current) || !parse_semver(offered)) return refused;
  if (!update_version_filter(current, offered)) return refused;
  if (!is_secure_update_endpoint(url)) return refused;
  auto text = decode_base64_text(signature);
  if (!text || !parse_minisign_signature(*text)) return refused;
  return {};
}

}  // namespace ostrabel
