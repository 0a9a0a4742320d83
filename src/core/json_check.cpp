#include "core/json_check.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace ostrabel {

namespace {

class Checker {
 public:
  Checker(std::string_view text, std::size_t max_depth)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()), max_depth_(max_depth) {}

  // Containers are kept on a stack of our own, so that deep nesting never runs out of stack.
  bool check() {
    enum class Next { value, key, after };
    Next next = Next::value;
    for (;;) {
      blanks();
      switch (next) {
        case Next::value:
          if (p_ == end_) return false;
          if (*p_ == '{' || *p_ == '[') {
            if (open_.size() >= max_depth_) return false;
            const unsigned char open = *p_++;
            const unsigned char close = open == '{' ? '}' : ']';
            blanks();
            if (p_ < end_ && *p_ == close) {
              ++p_;
              next = Next::after;
            } else {
              open_.push_back(open);
              next = open == '{' ? Next::key : Next::value;
            }
            continue;
          }
          if (!scalar()) return false;
          next = Next::after;
          continue;
        case Next::key:
          if (p_ == end_ || *p_ != '"' || !string()) return false;
          blanks();
          if (p_ == end_ || *p_ != ':') return false;
          ++p_;
          next = Next::value;
          continue;
        case Next::after:
          if (open_.empty()) return p_ == end_;
          if (p_ == end_) return false;
          if (*p_ == ',') {
            ++p_;
            next = open_.back() == '{' ? Next::key : Next::value;
            continue;
          }
          const unsigned char close = open_.back() == '{' ? '}' : ']';
          if (*p_ != close) return false;
          ++p_;
          open_.pop_back();
          continue;
      }
    }
  }

 private:
  void blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool scalar() {
    switch (*p_) {
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() ||
        std::string_view(reinterpret_cast<const char*>(p_), w.size()) != w)
      return false;
    p_ += w.size();
    return true;
  }

  bool digit() const { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; }
  bool digits() {
    if (!digit()) return false;
    while (digit()) ++p_;
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, and finite as a double: a number too
  // large for one (1e999, or an integer of hundreds of digits) is refused as the library does.
  bool number() {
    const unsigned char* start = p_;
    if (*p_ == '-') ++p_;
    if (!digit()) return false;
    const unsigned char* whole = p_;
    if (*p_ == '0')
      ++p_;
    else
      digits();
    const std::ptrdiff_t whole_digits = p_ - whole;
    bool fraction_or_exponent = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      fraction_or_exponent = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      fraction_or_exponent = true;
    }
    // Integers of up to 300 digits are finite as doubles; only longer ones and numbers with a
    // fraction or an exponent need reading.
    if (!fraction_or_exponent && whole_digits <= 300) return true;
    return finite(start, p_);
  }

  // Whether the number written in [first, last) rounds to a finite double. Read apart from the
  // locale; a number too small for a double reads as zero, as the library reads it.
  static bool finite(const unsigned char* first, const unsigned char* last) {
    const char* begin = reinterpret_cast<const char*>(first);
    const char* end = reinterpret_cast<const char*>(last);
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range) return !too_large(begin, end);
    return error == std::errc() && stop == end && std::isfinite(value);
  }

  // Whether a well-formed number out of a double's range is out of it at the large end: its
  // decimal magnitude (the place of its first significant digit, moved by its exponent) is positive.
  static bool too_large(const char* p, const char* end) {
    if (*p == '-') ++p;
    bool found = false;
    bool after_point = false;
    std::int64_t whole_digits = 0;
    std::int64_t leading_fraction_zeros = 0;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        after_point = true;
      } else if (!after_point) {
        if (found || *p != '0') {
          found = true;
          ++whole_digits;
        }
      } else if (!found) {
        if (*p == '0')
          ++leading_fraction_zeros;
        else
          found = true;
      }
    }
    if (!found) return false;  // zero
    // the power of ten of the first significant digit
    const std::int64_t place = whole_digits > 0 ? whole_digits - 1 : -(leading_fraction_zeros + 1);
    std::int64_t exponent = 0;
    if (p < end) {
      ++p;
      const bool negative = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      for (; p < end; ++p)
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
      if (negative) exponent = -exponent;
    }
    return place + exponent > 0;
  }

  // Four hexadecimal digits after \u; -1 when they are not.
  int hex4() {
    if (end_ - p_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = *p_++;
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return -1;
      value = value * 16 + d;
    }
    return value;
  }

  bool escape() {
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return true;
      case 'u': {
        const int unit = hex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate must be followed by the escape of a low one.
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
        p_ += 2;
        const int low = hex4();
        return low >= 0xDC00 && low <= 0xDFFF;
      }
      default:
        return false;
    }
  }

  // One character of well-formed UTF-8 of two to four bytes, its lead byte at p_.
  bool utf8() {
    const unsigned char lead = *p_;
    int count = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
      count = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      count = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ <= count) return false;
    if (p_[1] < low || p_[1] > high) return false;
    for (int i = 2; i <= count; ++i)
      if (p_[i] < 0x80 || p_[i] > 0xBF) return false;
    p_ += count + 1;
    return true;
  }

  // A string, its opening quote at p_.
  bool string() {
    ++p_;
    for (;;) {
      while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        ++p_;
        if (!escape()) return false;
      } else if (c < 0x20 || !utf8()) {
        return false;
      }
    }
  }

  const unsigned char* p_;
  const unsigned char* end_;
  const std::size_t max_depth_;
  std::vector<unsigned char> open_;
};

}  // namespace

bool is_json_text(std::string_view text, std::size_t max_depth) { return Checker(text, max_depth).check(); }

}  // namespace ostrabel
