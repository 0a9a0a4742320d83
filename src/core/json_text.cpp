/*
 * Writes JSON strings, integers and doubles straight into an output buffer. `append_json_string`
 * scans byte by byte and leaves runs of printable ASCII and well-formed UTF-8 pending, copying
 * each run in one append just before a byte that needs an escape or a replacement and once more at
 * the end. `utf8_sequence` decides which high bytes open a valid sequence. Numbers are formatted
 * with `std::to_chars` into a stack buffer.
 */
#include "core/json_text.h"

#include <charconv>
#include <cmath>

namespace ostrabel {

namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The bound check makes a sequence cut off by the end of the text answer 0 without reading past
  // it.
  auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  unsigned char b = byte(i);
  // Lead bytes 0xC0 and 0xC1 fall through to 0, since they could only encode overlong two-byte
  // forms; "\xC3\xA9" answers 2.
  if (b >= 0xC2 && b <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    unsigned char b1 = byte(i + 1);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F)) return 0;  // overlong or surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    unsigned char b1 = byte(i + 1);
    if ((b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F)) return 0;  // overlong or past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

bool append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  bool well_formed = true;
  out += '"';
  // Runs of characters that need no escape are copied at once.
  std::size_t run = 0;
  std::size_t i = 0;
  // Copies text[run, end): `run` is where the pending unescaped run began.
  auto flush = [&](std::size_t end) { out.append(text.data() + run, end - run); };
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // Only a lead byte gets here with a nonzero length; its continuation bytes are passed over
      // by `i += n`, so a lone 0x80 answers 0 and is replaced below.
      if (std::size_t n = utf8_sequence(text, i)) {
        i += n;
        continue;
      }
    }
    flush(i);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Reached by control bytes without a short escape and by high bytes that open no valid
      // sequence; each such byte is replaced on its own, so "\xC3" at the end gives one U+FFFD.
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += "\xEF\xBF\xBD";  // not part of well-formed UTF-8
          well_formed = false;
        }
    }
    // The escaped byte is consumed and the next pending run starts just after it.
    run = ++i;
  }
  flush(i);
  out += '"';
  return well_formed;
}

void append_json_integer(std::string& out, std::int64_t value) {
  // The longest int64 text, "-9223372036854775808", has 20 characters, so `ec` never reports an
  // overflow here.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  // Without a format argument `to_chars` gives the shortest round-trip form; its longest outputs,
  // such as "-2.2250738585072014e-308", fit in 32 bytes.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

}  // namespace ostrabel
