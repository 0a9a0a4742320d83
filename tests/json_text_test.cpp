/*
 * Checks the JSON writers against the nlohmann JSON library. Each escaped string must parse back
 * to itself and match the library's own dump byte for byte. Bytes that are not UTF-8 must come out
 * as replacement characters the library still parses, and integers and doubles must read back
 * exactly.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace ostrabel {
namespace {

// Starts from an empty string, so the result is exactly what append_json_string writes, enclosing
// quotes included.
std::string as_json(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonText, StringsAreEscapedAndReadBackUnchanged) {
  const std::string texts[] = {"",
                               "plain",
                               "quote \" and \\ backslash",
                               "line\nfeed\ttab\r\b\f",
                               std::string("nul \0 and \x1f", 11),
                               "Ünïcode € 𝄞",
                               "</script>"};
  for (const std::string& text : texts) {
    std::string json = as_json(text);
    EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), text) << json;
    EXPECT_EQ(json, nlohmann::json(text).dump()) << "the same text as the JSON library writes";
  }
}

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // Each byte of a rejected sequence becomes its own EF BF BD: the two-byte overlong gives two,
  // the surrogate three, the four-byte sequence past U+10FFFF four.
  const std::pair<std::string, std::string> cases[] = {
      {"a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                                                  // cut short
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},                                          // € stays
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(as_json(text), json);
    nlohmann::json parsed;
    // The library throws on invalid UTF-8, so parsing without a throw shows no bad byte got
    // through.
    EXPECT_NO_THROW(parsed = nlohmann::json::parse(as_json(text)));
  }
}

TEST(JsonText, NumbersReadBackExactly) {
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()}) {
    std::string out;
    append_json_integer(out, v);
    EXPECT_EQ(nlohmann::json::parse(out).get<std::int64_t>(), v);
  }
  for (double v : {0.1, 1.5, -2.0, 1e300, 5e-324}) {
    std::string out;
    append_json_double(out, v);
    EXPECT_EQ(nlohmann::json::parse(out).get<double>(), v) << out;
  }
  std::string out;
  // NaN has no JSON form and is written as null.
  append_json_double(out, std::nan(""));
  EXPECT_EQ(out, "null");
}

}  // namespace
}  // namespace ostrabel
