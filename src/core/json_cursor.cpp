#include "core/json_cursor.h"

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

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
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

void JsonCursor::skip_string() {
  ++p_;
  for (;;) {
    const auto* quote = static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
    if (!quote) {
      p_ = end_;
      return;
    }
    // A quote after an odd number of backslashes is escaped.
    const char* back = quote;
    while (back > p_ && back[-1] == '\\') --back;
    p_ = quote + 1;
    if ((quote - back) % 2 == 0) return;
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
  ++p_;  // the opening quote
  while (p_ < end_) {
    // Runs without escapes are copied at once.
    const char* run = p_;
    while (p_ < end_ && *p_ != '"' && *p_ != '\\') ++p_;
    out.append(run, static_cast<std::size_t>(p_ - run));
    if (p_ >= end_) return;
    if (*p_ == '"') {
      ++p_;
      return;
    }
    if (end_ - p_ < 2) {
      p_ = end_;
      return;
    }
    const char escaped = p_[1];
    p_ += 2;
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
        auto unit = [&]() -> char32_t {
          if (end_ - p_ < 4) {
            p_ = end_;
            return 0;
          }
          char32_t value = 0;
          for (int i = 0; i < 4; ++i) value = value * 16 + static_cast<char32_t>(hex_digit(*p_++));
          return value;
        };
        char32_t c = unit();
        // A high surrogate is followed by the escape of its low one.
        if (c >= 0xD800 && c <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
          p_ += 2;
          const char32_t low = unit();
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, c);
        break;
      }
      default:  // '"', '\\' and '/' stand for themselves
        out += escaped;
    }
  }
}

}  // namespace ostrabel
