#include "core/json_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace ostrabel {
namespace {

bool accepted(std::string_view text) { return nlohmann::json::accept(text); }

TEST(JsonCheck, ReadsJsonAsTheJsonLibraryDoes) {
  const std::vector<std::string> cases = {
      // values, blanks, nesting
      "{}",
      "[]",
      " {\"a\":1} ",
      "\t\n\r[1,2]\n",
      "0",
      "-0",
      "1.5e-3",
      "-12.0E+4",
      "true",
      "false",
      "null",
      "\"x\"",
      R"({"a":{"b":[1,{"c":null}],"d":"e"}})",
      std::string(5000, '[') + std::string(5000, ']'),
      // not JSON
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\":}",
      "{a:1}",
      "{'a':1}",
      "[1 2]",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "+1",
      "NaN",
      "Infinity",
      "tru",
      "nul",
      "truex",
      "[true false]",
      "{} {}",
      "{}x",
      "// c\n{}",
      "{\"a\":1}/**/",
      std::string(5000, '[') + std::string(4999, ']'),
      // numbers beyond a double: too large is refused, too small reads as zero
      "1e999",
      "-1e999",
      "[1.8e308]",
      "1.7976931348623157e308",
      "1e308",
      "0.1e310",
      "1000e306",
      "1e-999",
      "-0.0000001e-400",
      "0e99999999999999999999",
      "1e99999999999999999999",
      "123456789012345678901234567890",
      std::string(309, '9'),
      std::string(400, '1'),
      "-" + std::string(400, '1') + ".5",
      "0." + std::string(400, '0') + "1",
      // strings: escapes, control characters, surrogates
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u0041\u00e9\uFFFF")",
      R"("\ud83d\ude00")",
      R"("\ud83d")",
      R"("\ude00")",
      R"("\ud83d\u0041")",
      R"("\ud83dx")",
      R"("\x")",
      R"("\u12")",
      R"("\u12g4")",
      std::string("\"a\tb\""),
      std::string("\"a\nb\""),
      std::string("\"a\0b\"", 5),
      "\"unterminated",
      "\"a\\",
      // UTF-8: well-formed, overlong, surrogate, beyond U+10FFFF, cut short, stray continuation
      "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
      "\"\xC0\xAF\"",
      "\"\xC1\xBF\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xED\x9F\xBF\"",
      "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF4\x8F\xBF\xBF\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xE2\x82\"",
      "\"\xE2\x82",
      "\"\x80\"",
      "\"\xFF\"",
      "\xC3\xA9",
  };
  for (const std::string& text : cases) EXPECT_EQ(is_json_text(text), accepted(text)) << text.substr(0, 40);
}

// Small changes to valid texts (a byte replaced, dropped or doubled) are read the same way by
// both: the check neither lets through what the library refuses nor refuses what it reads.
TEST(JsonCheck, AgreesWithTheJsonLibraryOnChangedTexts) {
  const std::vector<std::string> seeds = {
      R"({"name":"Customer 1","amount":-12.50e1,"tags":["a","b"],"ok":true,"none":null})",
      R"({"lines":[{"id":"a","qty":"1","rate":95}],"note":"caf\u00e9 \ud83d\ude00 \"q\""})",
      "{\"t\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\",\"n\":[0,1.5,2e3]}",
  };
  const std::string alphabet = "{}[]\",:\\/-+.0123456789eEtrufalsn u\t\n\x01\x7F\x80\xBF\xC2\xE0\xED\xF0\xF4\xFF";
  std::mt19937 random(20261214);
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % seeds.size()];
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < changes && !text.empty(); ++i) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, text[at]);
      }
    }
    const bool expected = accepted(text);
    refused += expected ? 0 : 1;
    ASSERT_EQ(is_json_text(text), expected) << text;
  }
  // Both kinds of answer were tried many times.
  EXPECT_GT(refused, 1000);
  EXPECT_LT(refused, 19000);
}

}  // namespace
}  // namespace ostrabel
