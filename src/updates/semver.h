#pragma once
// Release version numbers: major.minor.patch with an optional pre-release part after "-" and an
// optional build part after "+", ordered by their precedence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers of the pre-release part; empty when none
};

// Nothing when the text is not a version (no leading "v", no leading zeros, nothing around it).
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as `a` ranks below, with or above `b`: numbers first, then a version
// without pre-release above one with, then the pre-release identifiers one by one (numeric ones
// numerically and below alphanumeric ones, a shorter list below a longer one with the same start).
// Build parts are ignored.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace ostrabel
