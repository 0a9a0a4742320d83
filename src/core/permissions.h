#pragma once
// The resolved permission table: which command each window may call, checked on every call
// before the dispatcher sees it. A call is allowed only when the name is granted, the calling
// window's label matches one of the grant's window patterns and the page is one of the
// application's own pages.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel {

class PermissionTable {
 public:
  // Grants `command` to windows whose label matches one of `window_patterns` ('*' matches any run).
  void grant(std::string command, std::vector<std::string> window_patterns);

  bool allows(std::string_view command, std::string_view window_label, std::string_view page_origin) const;
  bool is_granted(std::string_view command) const { return grants_.contains(std::string(command)); }
  std::size_t size() const { return grants_.size(); }
  std::vector<std::string> commands() const;  // sorted

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> grants_;
};

// True for the origin of the pages served from the embedded files.
bool is_own_page_origin(std::string_view origin);
// The origin ("scheme://host[:port]") of a page address; empty when it has none.
std::string origin_of(std::string_view url);
// Matches a window label or an address against a pattern in which '*' stands for any run of characters.
bool glob_matches(std::string_view pattern, std::string_view label);

std::string not_allowed_message(std::string_view command);  // "Command <name> not allowed by ACL"
std::string not_found_message(std::string_view command);    // "Command <name> not found"

}  // namespace ostrabel
