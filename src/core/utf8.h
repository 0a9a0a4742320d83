#pragma once
// UTF-8 text: its validity and its characters (code points).
#include <cstddef>
#include <string_view>

namespace ostrabel {

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_utf8(std::string_view text);

// The first `most` characters of valid UTF-8 text; a character outside the Basic Multilingual
// Plane counts as one.
std::string_view first_characters(std::string_view text, std::size_t most);

}  // namespace ostrabel
