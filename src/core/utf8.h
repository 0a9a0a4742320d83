#pragma once
// UTF-8 text: its validity, its characters (code points) and its ASCII letters' case.
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrabel {

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_utf8(std::string_view text);

// The first `most` characters of valid UTF-8 text; a character outside the Basic Multilingual
// Plane counts as one.
std::string_view first_characters(std::string_view text, std::size_t most);

// The text with its ASCII capitals made small; every other byte as it is.
std::string ascii_lowercase(std::string_view text);

}  // namespace ostrabel
