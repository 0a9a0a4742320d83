#pragma once
// Checks that a text is one JSON value (RFC 8259, as nlohmann::json::accept reads it: strict
// numbers finite as doubles, no comments, well-formed UTF-8, escapes of paired surrogates only, blanks around),
// without building it. Backups check the JSON texts their rows embed with it, one per record; the
// bridge checks the calls it reads without parsing them.
#include <cstddef>
#include <limits>
#include <string_view>

namespace ostrabel {

// With `max_depth`, a text nesting more objects and lists than that (empty ones included) is
// refused as well.
bool is_json_text(std::string_view text, std::size_t max_depth = std::numeric_limits<std::size_t>::max());

}  // namespace ostrabel
