#pragma once
// Content-security-policy hash sources of a page's inline scripts. Shared by the asset embedder
// (which computes them at build time) and the host tests. Needs libsodium.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel::assets {

// "'sha256-<base64>'" of the exact bytes of `text`.
inline std::string csp_sha256_source(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

namespace detail {

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// True when `html` at `pos` starts with the ASCII-lowercase `word`, compared case-insensitively.
inline bool starts_with_ci(std::string_view html, std::size_t pos, std::string_view word) {
  if (html.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(html[pos + i]) != word[i]) return false;
  return true;
}

// True when a tag name ends at `pos` (the name is not just the prefix of a longer name).
inline bool tag_name_ends(std::string_view html, std::size_t pos) {
  return pos >= html.size() || is_space(html[pos]) || html[pos] == '>' || html[pos] == '/';
}

// Position of the next "</script" end tag at or after `pos`, or npos.
inline std::size_t find_script_end(std::string_view html, std::size_t pos) {
  while ((pos = html.find("</", pos)) != std::string_view::npos) {
    if (starts_with_ci(html, pos + 2, "script") && tag_name_ends(html, pos + 8)) return pos;
    pos += 2;
  }
  return std::string_view::npos;
}

}  // namespace detail

// The text of every inline <script> element (one without a src attribute), in document order,
// exactly as it stands between the start and end tags. Comments are skipped.
inline std::vector<std::string_view> inline_script_texts(std::string_view html) {
  using namespace detail;
  std::vector<std::string_view> texts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    if (html.compare(pos, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    if (!starts_with_ci(html, pos + 1, "script") || !tag_name_ends(html, pos + 7)) {
      ++pos;
      continue;
    }
    // Read the attributes up to the closing '>', honouring quoted values.
    std::size_t i = pos + 7;
    bool has_src = false;
    while (i < html.size() && html[i] != '>') {
      if (is_space(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      std::size_t name_start = i;
      while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '=' && html[i] != '/') ++i;
      std::string_view name = html.substr(name_start, i - name_start);
      if (name.size() == 3 && starts_with_ci(name, 0, "src")) has_src = true;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          std::size_t close = html.find(html[i], i + 1);
          i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    if (i >= html.size()) break;  // unterminated start tag
    std::size_t body_start = i + 1;
    // Without an end tag the script runs to the end of the document.
    std::size_t body_end = std::min(find_script_end(html, body_start), html.size());
    if (!has_src) texts.push_back(html.substr(body_start, body_end - body_start));
    pos = body_end;
  }
  return texts;
}

// The hash sources of every inline script of `html`, in document order.
inline std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> hashes;
  for (std::string_view text : inline_script_texts(html)) hashes.push_back(csp_sha256_source(text));
  return hashes;
}

}  // namespace ostrabel::assets
