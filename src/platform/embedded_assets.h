#pragma once
// The built page, compressed into the executable at build time and served from memory.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel {

struct ServedAsset {
  std::string path;          // the embedded path that answered, e.g. "/index.html"
  std::string body;          // decompressed bytes
  std::string content_type;  // e.g. "text/html; charset=utf-8"
  bool is_html = false;
  // For HTML pages: the CSP sources of the page's own inline scripts ('sha256-<base64>').
  std::vector<std::string> script_hashes;
};

// Looks a URL path up with the fallback: the path, then path + ".html", then path + "/index.html",
// else "/index.html". Query and fragment are ignored. Empty only when nothing is embedded at all.
std::optional<ServedAsset> serve_embedded_asset(std::string_view url_path);

// The embedded paths tried for a URL path, in order. Query and fragment are dropped, escapes decoded,
// empty and "." segments removed; a path with a ".." segment, a NUL or a broken escape names no file
// and gets only the start page.
std::vector<std::string> asset_path_candidates(std::string_view url_path);

// Every embedded path, sorted (for tests and diagnostics).
std::vector<std::string> embedded_asset_paths();

}  // namespace ostrabel
