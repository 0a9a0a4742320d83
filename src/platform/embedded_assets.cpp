// Serves the built page from the table the asset embedder generates at build time.
#include "platform/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <span>

#include "platform/embedded_assets_table.h"

namespace ostrabel {
namespace {

using embedded::AssetRecord;

std::span<const AssetRecord> table() { return {embedded::kAssets, embedded::kAssetCount}; }

const AssetRecord* find(std::string_view path) {
  auto records = table();
  auto it = std::lower_bound(records.begin(), records.end(), path,
                             [](const AssetRecord& r, std::string_view p) { return r.path < p; });
  return it != records.end() && it->path == path ? &*it : nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The embedded path a URL path names: query and fragment dropped, percent-escapes decoded, empty and
// "." segments removed. Empty when the path cannot name an embedded file (a ".." segment, a NUL, a
// broken escape): the caller then falls back to the start page.
std::string normalise(std::string_view url_path) {
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  std::string decoded;
  decoded.reserve(url_path.size());
  for (std::size_t i = 0; i < url_path.size(); ++i) {
    char c = url_path[i];
    if (c == '%') {
      int hi = i + 2 < url_path.size() ? hex_value(url_path[i + 1]) : -1;
      int lo = hi >= 0 ? hex_value(url_path[i + 2]) : -1;
      if (lo < 0) return {};
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return {};
    decoded += c;
  }
  std::string path;
  std::size_t pos = 0;
  while (pos <= decoded.size()) {
    std::size_t end = std::min(decoded.find('/', pos), decoded.size());
    std::string_view segment = std::string_view(decoded).substr(pos, end - pos);
    if (segment == "..") return {};
    if (!segment.empty() && segment != ".") {
      path += '/';
      path += segment;
    }
    pos = end + 1;
  }
  return path.empty() ? "/" : path;
}

}  // namespace

std::vector<std::string> asset_path_candidates(std::string_view url_path) {
  std::string path = normalise(url_path);
  if (path.empty() || path == "/") return {"/index.html"};
  return {path, path + ".html", path + "/index.html", "/index.html"};
}

std::optional<ServedAsset> serve_embedded_asset(std::string_view url_path) {
  const AssetRecord* record = nullptr;
  for (const std::string& candidate : asset_path_candidates(url_path))
    if ((record = find(candidate))) break;
  if (!record) return std::nullopt;

  ServedAsset asset;
  asset.path = record->path;
  asset.content_type = record->content_type;
  asset.is_html = record->content_type.starts_with("text/html");
  asset.script_hashes.assign(record->script_hashes, record->script_hashes + record->script_hash_count);
  asset.body.resize(record->size);
  std::size_t decoded_size = record->size;
  BrotliDecoderResult result = BrotliDecoderDecompress(record->compressed_size, embedded::kBlob + record->offset,
                                                       &decoded_size, reinterpret_cast<uint8_t*>(asset.body.data()));
  // The table is built with the blob, so this only fails on a broken build; serve nothing then.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != record->size) return std::nullopt;
  return asset;
}

std::vector<std::string> embedded_asset_paths() {
  std::vector<std::string> paths;
  for (const AssetRecord& r : table()) paths.emplace_back(r.path);
  return paths;
}

}  // namespace ostrabel
