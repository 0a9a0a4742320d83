/*
 * Checks a command call against the granted names, the caller's window label and the page origin,
 * and provides the helpers those checks use: origin extraction, a '*' glob matcher and the refusal
 * sentences. Granting a name again widens its window patterns instead of replacing them.
 */
#include "core/permissions.h"

#include "config/app_config.h"

namespace ostrabel {

void PermissionTable::grant(std::string command, std::vector<std::string> window_patterns) {
  // operator[] creates an empty pattern list on a name's first grant; later grants append to it,
  // duplicates included.
  auto& patterns = grants_[std::move(command)];
  patterns.insert(patterns.end(), window_patterns.begin(), window_patterns.end());
}

bool PermissionTable::allows(std::string_view command, std::string_view window_label,
                             std::string_view page_origin) const {
  auto it = grants_.find(command);
  if (it == grants_.end() || !is_own_page_origin(page_origin)) return false;
  for (const std::string& pattern : it->second)
    if (glob_matches(pattern, window_label)) return true;
  return false;
}

std::vector<std::string> PermissionTable::commands() const {
  std::vector<std::string> names;
  // The map's ordering makes the names come out sorted.
  for (const auto& [name, patterns] : grants_) names.push_back(name);
  return names;
}

bool is_own_page_origin(std::string_view origin) { return origin == config::kOwnPagesOrigin; }

std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  // Without "://", or with an empty scheme before it, there is no origin.
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  auto authority_end = url.find_first_of("/?#", scheme_end + 3);
  std::string_view authority =
      url.substr(scheme_end + 3,
                 authority_end == std::string_view::npos ? std::string_view::npos : authority_end - scheme_end - 3);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return {};
  std::string origin(url.substr(0, scheme_end + 3));
  for (char c : authority) origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < scheme_end; ++i)
    origin[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(origin[i])));
  return origin;
}

bool glob_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with one backtrack point: '*' matches any run, everything else itself.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  // After a mismatch following a '*', the star retries one label character later: for "a*c"
  // against "abc", 'c' first fails on 'b', then '*' takes "b" and 'c' matches.
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_message(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace ostrabel
