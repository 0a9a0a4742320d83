#include "core/json_cursor.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first quote or backslash in [p, end), or `end`: where a string's plain characters stop.
// Sixteen bytes are compared at once where the processor allows it.
const char* quote_or_backslash(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    if (found) return p + __builtin_ctz(static_cast<unsigned>(found));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// The closing quote of a string whose characters begin at `p`, or `end` when the text ends first.
const char* closing_quote(const char* p, const char* end) {
  for (;;) {
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!quote) return end;
    // A quote after an odd number of backslashes is escaped.
    const char* back = quote;
    while (back > p && back[-1] == '\\') --back;
    if ((quote - back) % 2 == 0) return quote;
    p = quote + 1;
  }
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
  p_ = closing_quote(p_ + 1, end_);
  if (p_ == end_) return false;
  ++p_;
  return true;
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
  // One pass: each stretch of plain characters is copied as it is found, each escape decoded
  // where it stands, up to the closing quote.
  const char* p = p_ + 1;
  for (;;) {
    const char* stop = quote_or_backslash(p, end_);
    // A string longer than the room already there gets room for all of its characters at once
    // (no escape is longer than what it stands for), rather than growing step by step.
    if (static_cast<std::size_t>(stop - p) > out.capacity() - out.size())
      out.reserve(out.size() + static_cast<std::size_t>(closing_quote(p, end_) - p));
    out.append(p, stop);
    if (stop == end_ || *stop == '"') {
      p_ = stop == end_ ? end_ : stop + 1;
      return;
    }
    p = stop;
    if (end_ - p < 2) {
      p_ = end_;
      return;
    }
    const char escaped = p[1];
    p += 2;
    switch (escaped) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        char32_t unit = hex_unit(p, end_);
        // A high surrogate is followed by the escape of its low one.
        if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p >= 6 && p[0] == '\\' && p[1] == 'u') {
          p += 2;
          const char32_t low = hex_unit(p, end_);
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        char utf8[4];
        out.append(utf8, put_utf8(utf8, unit));
        break;
      }
      default:  // '"', '\\' and '/' stand for themselves
        out += escaped;
    }
  }
}

}  // namespace ostrabel
