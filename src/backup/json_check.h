#pragma once
// Checks that a text is one JSON value (RFC 8259, as nlohmann::json::accept reads it: strict
// numbers finite as doubles, no comments, well-formed UTF-8, escapes of paired surrogates only, blanks around),
// without building it. Backups check the JSON texts their rows embed with it, one per record.
#include <string_view>

namespace ostrabel {

bool is_json_text(std::string_view text);

}  // namespace ostrabel
