/*
 * Picks an HTTP content type for a path from its last extension, lowercased, through a fixed
 * table, and falls back to a generic binary type. A second function takes such a type and says
 * whether it is a text-like format.
 */
#pragma once
// The content type an embedded file is served with, chosen by its extension.
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrabel::assets {

inline std::string_view content_type_for_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot inside a directory name does not count: for "a.b/readme" the dot (1) lies before the
  // slash (3), so the result is octet-stream, as it is for a name without a dot.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext;
  // Only ASCII A–Z are lowered, so "INDEX.HTML" matches "html". A trailing dot leaves an empty
  // extension, which matches no entry.
  for (char c : path.substr(dot + 1)) ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;

  struct Entry {
    std::string_view ext, type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
  };
  // The scan is linear and needs an exact match of the whole extension, so "tar.gz" yields "gz",
  // which is not in the table.
  for (const Entry& e : kTypes)
    if (e.ext == ext) return e.type;
  return "application/octet-stream";
}

// Text formats worth the slowest, tightest compression; media and archives are already compressed.
inline bool is_compressible_type(std::string_view content_type) {
  return content_type.starts_with("text/") || content_type.starts_with("application/json") ||
         content_type == "application/xml" || content_type == "application/manifest+json" ||
         content_type == "image/svg+xml" || content_type == "application/wasm";
}

}  // namespace ostrabel::assets
