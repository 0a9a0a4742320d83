#pragma once
// Writing JSON text directly, for replies too large to build as a JSON value first.
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrabel {

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped, and every
// byte that is not part of well-formed UTF-8 replaced by U+FFFD. False when any byte was replaced.
bool append_json_string(std::string& out, std::string_view text);
void append_json_integer(std::string& out, std::int64_t value);
// The shortest text that reads back as the same double; "null" for NaN and infinities.
void append_json_double(std::string& out, double value);

}  // namespace ostrabel
