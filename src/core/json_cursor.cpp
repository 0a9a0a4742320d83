#include "core/json_cursor.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ostrabel {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The four hexadecimal digits of a \\u escape at `p`, stepped over; 0 (and `p` at `end`) when
// the text ends first.
char32_t hex_unit(const char*& p, const char* end) {
  if (end - p < 4) {
    p = end;
    return 0;
  }
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value * 16 + static_cast<char32_t>(hex_digit(*p++));
  return value;
}

// Writes `c` as UTF-8 at `at`, answering how many bytes (at most 4) it took.
std::size_t put_utf8(char* at, char32_t c) {
  if (c < 0x80) {
    at[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    at[0] = static_cast<char>(0xC0 | (c >> 6));
    at[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    at[0] = static_cast<char>(0xE0 | (c >> 12));
    at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    at[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  at[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
  at[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  at[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  at[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

JsonNumber read_json_number(std::string_view text) {
  JsonNumber number;
  if (text.find_first_of(".eE") != std::string_view::npos) return number;
  const char* first = text.data();
  const char* last = first + text.size();
  if (!text.empty() && text.front() == '-') {
    auto [end, error] = std::from_chars(first, last, number.integer);
    if (error == std::errc() && end == last) number.kind = JsonNumber::Kind::integer;
  } else {
    auto [end, error] = std::from_chars(first, last, number.unsigned_integer);
    if (error == std::errc() && end == last) number.kind = JsonNumber::Kind::unsigned_integer;
  }
  return number;
}

void JsonCursor::blanks() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

char JsonCursor::peek() {
  blanks();
  return p_ < end_ ? *p_ : '\0';
}

void JsonCursor::enter() {
  blanks();
  if (p_ < end_) ++p_;
}

bool JsonCursor::next_member(std::string& key) {
  blanks();
  if (p_ < end_ && *p_ == ',') {
    ++p_;
    blanks();
  }
  if (p_ >= end_ || *p_ != '"') {
    if (p_ < end_) ++p_;  // the closing brace
    return false;
  }
  read_string(key);
  blanks();
  if (p_ < end_) ++p_;  // the colon
  return true;
}

bool JsonCursor::next_item() {
  blanks();
  if (p_ < end_ && *p_ == ',') {
    ++p_;
    return true;
  }
  if (p_ >= end_ || *p_ == ']') {
    if (p_ < end_) ++p_;
    return false;
  }
  return true;
}

bool JsonCursor::skip_string() {
  ++p_;
  for (;;) {
    const auto* quote = static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
    if (!quote) {
      p_ = end_;
      return false;
    }
    // A quote after an odd number of backslashes is escaped.
    const char* back = quote;
    while (back > p_ && back[-1] == '\\') --back;
    p_ = quote + 1;
    if ((quote - back) % 2 == 0) return true;
  }
}

std::string_view JsonCursor::skip() {
  blanks();
  const char* start = p_;
  if (p_ >= end_) return {};
  if (*p_ == '"') {
    skip_string();
  } else if (*p_ == '{' || *p_ == '[') {
    std::size_t depth = 0;
    while (p_ < end_) {
      const char c = *p_;
      if (c == '"') {
        skip_string();
        continue;
      }
      ++p_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) break;
      }
    }
  } else {
    while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ' ' && *p_ != '\n' && *p_ != '\r' &&
           *p_ != '\t')
      ++p_;
  }
  return {start, static_cast<std::size_t>(p_ - start)};
}

void JsonCursor::read_string(std::string& out) {
  out.clear();
  blanks();
  if (p_ >= end_) return;
  // The string's characters as they stand, found first (a search for its closing quote), so
  // that its decoded text is written once into room of exactly their length: no escape is
  // longer than what it stands for.
  const char* p = p_ + 1;
  const char* const end = skip_string() ? p_ - 1 : end_;
  const char* escape = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
  if (!escape) {
    out.assign(p, end);
    return;
  }
  out.resize(static_cast<std::size_t>(end - p));
  char* w = out.data();
  for (;;) {
    const auto plain = static_cast<std::size_t>((escape ? escape : end) - p);
    std::memcpy(w, p, plain);
    w += plain;
    if (!escape) break;
    p = escape;
    if (end - p < 2) break;
    const char escaped = p[1];
    p += 2;
    switch (escaped) {
      case 'b':
        *w++ = '\b';
        break;
      case 'f':
        *w++ = '\f';
        break;
      case 'n':
        *w++ = '\n';
        break;
      case 'r':
        *w++ = '\r';
        break;
      case 't':
        *w++ = '\t';
        break;
      case 'u': {
        char32_t unit = hex_unit(p, end);
        // A high surrogate is followed by the escape of its low one.
        if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
          p += 2;
          const char32_t low = hex_unit(p, end);
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        w += put_utf8(w, unit);
        break;
      }
      default:  // '"', '\\' and '/' stand for themselves
        *w++ = escaped;
    }
    escape = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace ostrabel
