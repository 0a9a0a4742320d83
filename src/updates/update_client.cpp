/*
 * Fetches the release manifest and update packages over HTTPS with libcurl and checks the
 * manifest's shape. Both fetches go through one GET routine that streams the body into a string,
 * stops once a byte limit would be passed and reports progress to an optional callback.
 * fetch_release tries each endpoint in order and returns the first manifest that reads for this
 * build's platform key. read_release_manifest keeps the version, notes, package url and signature,
 * along with the whole manifest.
 */
#include "updates/update_client.h"

#include <curl/curl.h>

#include <limits>
#include <memory>

#include "core/json_check.h"

namespace ostrabel {

namespace {

// A manifest body may be at most 4 MiB; a larger answer fails the fetch.
constexpr std::uint64_t kMostManifestBytes = std::uint64_t{4} * 1024 * 1024;
// A manifest nests three levels; one nesting far deeper is no manifest, and would be copied and
// compared recursively once built.
constexpr std::size_t kMostManifestDepth = 64;
// Fractions of a second finer than nanoseconds are refused: no clock writes them.
constexpr std::size_t kMostFractionDigits = 9;
constexpr long kMostRedirects = 5;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// This is the state on_body needs across one transfer: the body so far, its byte limit, and the
// handle and callback for reporting progress.
struct Transfer {
  std::string body;
  std::uint64_t most_bytes = 0;
  bool too_large = false;
  CURL* curl = nullptr;
  const DownloadProgress* progress = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // The limit is checked before appending, so the body never exceeds most_bytes. Returning fewer
  // bytes than given makes curl abort the transfer, and too_large records why.
  if (transfer->body.size() + length > transfer->most_bytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, length);
  if (transfer->progress && *transfer->progress) {
    curl_off_t declared = -1;
    std::optional<std::uint64_t> total;
    // The total is the server's declared Content-Length; without one (-1), progress is reported
    // with no total.
    if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0)
      total = static_cast<std::uint64_t>(declared);
    (*transfer->progress)(transfer->body.size(), total);
  }
  return length;
}

void init_curl_once() {
  // A function-local static runs curl_global_init once, even when several threads fetch at the
  // same time.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

// One GET over https only; the body of a 2xx answer, or the reason it failed.
Result<std::string> get(const UpdateClientSettings& settings, const std::string& url, long timeout_seconds,
                        std::uint64_t most_bytes, const DownloadProgress* progress, const char* accept) {
  init_curl_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client could not be created");
  Transfer transfer;
  transfer.most_bytes = most_bytes;
  transfer.curl = curl.get();
  transfer.progress = progress;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, accept));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only https is allowed, both for the first request and for each redirect, so a redirect to
  // plain http fails the transfer.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMostRedirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // This lets curl refuse early when the declared size is over the limit. Bodies without a
  // declared size are still cut off in on_body.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(most_bytes));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!settings.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(c);
  // This is checked before the curl code, because a body cut off in on_body surfaces as a write
  // error that would otherwise read as a network failure.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return fail("the answer is larger than allowed");
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are followed, so this is the status of the final answer.
  if (status < 200 || status > 299) return fail("the server answered with status " + std::to_string(status));
  return std::move(transfer.body);
}

std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// The key is chosen at build time from the target architecture and names the manifest's platforms
// entry this build reads.
std::string_view update_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

// Accepts only full date-times: four-digit year, two-digit month, day, hour, minute and second, an
// optional fraction of 1 to 9 digits, and "Z" or a "+hh:mm"/"-hh:mm" offset. "T", "t" or a space
// may separate the date from the time.
bool is_rfc3339_date_time(std::string_view text) {
  std::size_t at = 0;
  // `count` ASCII digits as a number; false when fewer are there.
  auto number = [&](std::size_t count, int& value) {
    // `at` moves past each digit read, so a failed number leaves it mid-field; every caller then
    // returns false at once.
    if (text.size() - at < count) return false;
    value = 0;
    for (std::size_t end = at + count; at < end; ++at) {
      if (text[at] < '0' || text[at] > '9') return false;
      value = value * 10 + (text[at] - '0');
    }
    return true;
  };
  auto take = [&](std::string_view choices) {
    if (at >= text.size() || choices.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(4, year) || !take("-") || !number(2, month) || !take("-") || !number(2, day) || !take("Tt ") ||
      !number(2, hour) || !take(":") || !number(2, minute) || !take(":") || !number(2, second))
    return false;
  if (take(".")) {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < kMostFractionDigits + 1) ++at;
    if (at == first || at - first > kMostFractionDigits) return false;
  }
  if (!take("Zz")) {
    int offset_hour = 0, offset_minute = 0;
    if (!take("+-") || !number(2, offset_hour) || !take(":") || !number(2, offset_minute)) return false;
    // An offset without its colon, or with an hour above 23 or a minute above 59, is refused.
    if (offset_hour > 23 || offset_minute > 59) return false;
  }
  if (at != text.size()) return false;
  // February allows 29 here, and the 29th is refused below when the year is not a leap year. A
  // year divisible by 100 is a leap year only when it is also divisible by 400.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  // Second 60 is allowed for a leap second.
  return hour <= 23 && minute <= 59 && second <= 60;
}

std::optional<ReleaseOffer> read_release_manifest(std::string_view text, std::string_view platform) {
  if (!is_json_text(text, kMostManifestDepth)) return std::nullopt;
  // With exceptions off, unreadable JSON gives a discarded value, which the object check below
  // refuses.
  const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
  if (!manifest.is_object()) return std::nullopt;
  ReleaseOffer offer;
  auto version = text_member(manifest, "version");
  if (!version) return std::nullopt;
  offer.version = *version;
  // Notes and pub_date may be absent or null; present with any other type, they make the whole
  // manifest unreadable.
  if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string()) return std::nullopt;
    offer.notes = notes->get<std::string>();
  }
  if (auto date = manifest.find("pub_date"); date != manifest.end() && !date->is_null()) {
    if (!date->is_string() || !is_rfc3339_date_time(date->get_ref<const std::string&>())) return std::nullopt;
  }
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return std::nullopt;
  // Only this platform's entry is checked, so entries for other platforms may hold anything.
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) return std::nullopt;
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature) return std::nullopt;
  offer.url = *url;
  offer.signature = *signature;
  // The whole manifest is kept beside the extracted fields.
  offer.release = manifest;
  return offer;
}

Result<ReleaseOffer> fetch_release(const UpdateClientSettings& settings, const std::vector<std::string>& endpoints,
                                   long timeout_seconds) {
  // With no endpoints this reason is returned; otherwise it is the failure of the last endpoint
  // tried.
  std::string reason = "no update endpoint";
  for (const std::string& endpoint : endpoints) {
    auto body = get(settings, endpoint, timeout_seconds, kMostManifestBytes, nullptr, "Accept: application/json");
    if (!body) {
      reason = body.error();
      continue;
    }
    // A manifest that arrives but does not read moves on to the next endpoint, as a failed fetch
    // does.
    if (auto offer = read_release_manifest(*body, update_platform_key())) return std::move(*offer);
    reason = "the release manifest could not be read";
  }
  return fail(reason);
}

Result<std::string> download_package(const UpdateClientSettings& settings, const std::string& url, long timeout_seconds,
                                     const DownloadProgress& progress, std::uint64_t most_bytes) {
  // The package is held in memory whole, up to most_bytes, with progress reported as it arrives.
  return get(settings, url, timeout_seconds, most_bytes, &progress, "Accept: application/octet-stream");
}

}  // namespace ostrabel
