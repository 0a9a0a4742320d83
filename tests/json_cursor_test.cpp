// Walking well-formed JSON text without building it: what it decodes must be what the JSON
// library reads from the same text.
#include "core/json_cursor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ostrabel {
namespace {

using nlohmann::json;

TEST(JsonCursor, ReadsStringsAsTheJsonLibraryDoes) {
  const std::vector<std::string> cases = {
      R"("")",
      R"("plain text")",
      R"("quote \" backslash \\ slash \/ solidus /")",
      R"("\b\f\n\r\t")",
      R"("\u0000\u0001\u001f\u007f")",
      R"("\u00e9\u20AC\u2028")",
      R"("\ud834\udd1e pair")",
      "\"caf\xC3\xA9 \xE2\x98\x95 \xF0\x9D\x84\x9E\"",
      R"("\"{\\\"nested\\\":\\\"json\\\"}\"")",
      R"("ends in a backslash \\")",
  };
  for (const std::string& text : cases) {
    JsonCursor cursor(text);
    std::string out = "left over";
    cursor.read_string(out);
    EXPECT_EQ(out, json::parse(text).get<std::string>()) << text;
  }
}

// A long string is decoded a stretch at a time: an escape may begin or end anywhere across the
// stretches, and the cursor goes on after the string's closing quote.
TEST(JsonCursor, ReadsLongStringsWhateverFallsAcrossTheirStretches) {
  const std::vector<std::string> escapes = {R"(\")", R"(\n)", R"(\u20AC)", R"(\ud834\udd1e)", "\xE2\x98\x95"};
  for (const std::string& escape : escapes) {
    for (std::size_t lead = 4080; lead <= 4100; ++lead) {
      std::string text = "[\"" + std::string(lead, 'a') + escape;
      for (int i = 0; i < 3000; ++i) text += escape + "b";
      text += "\", \"next\"]";
      const json expected = json::parse(text);
      JsonCursor cursor(text);
      cursor.enter();
      ASSERT_TRUE(cursor.next_item());
      std::string out;
      cursor.read_string(out);
      ASSERT_EQ(out, expected[0].get<std::string>()) << escape << " after " << lead;
      ASSERT_TRUE(cursor.next_item());
      cursor.read_string(out);
      EXPECT_EQ(out, "next");
      EXPECT_FALSE(cursor.next_item());
    }
  }
}

// A string is found whole before it is decoded: escapes at its very ends, a string of escapes
// only, and a string the text cuts short (its characters up to the end, nothing read beyond).
TEST(JsonCursor, ReadsStringsFromEndToEnd) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("\"")", "\""},
      {R"("\\")", "\\"},
      {R"("\n\t\"\\")", "\n\t\"\\"},
      {R"("\\" , "b")", "\\"},
      {R"("\"a\"")", "\"a\""},
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("cut short)", "cut short"},
      {R"("cut in an escape \)", "cut in an escape "},
  };
  for (const auto& [text, expected] : cases) {
    JsonCursor cursor(text);
    std::string out = "left over";
    cursor.read_string(out);
    EXPECT_EQ(out, expected) << text;
  }
}

// A string is read in one pass, many characters compared at once: its escapes, its closing
// quote and its end may fall at any place of such a stretch, and the cursor goes on after it.
TEST(JsonCursor, ReadsStringsWhereverTheirEscapesAndEndsFall) {
  const std::vector<std::string> escapes = {"",          R"(\")",           R"(\\)",    R"(\/)",  R"(\n)",
                                            R"(\u00e9)", R"(\ud834\udd1e)", "\xC3\xA9", R"(\\\")"};
  for (const std::string& escape : escapes) {
    for (std::size_t lead = 0; lead <= 40; ++lead) {
      for (std::size_t tail : {0, 1, 15, 16, 17}) {
        const std::string text = "[\"" + std::string(lead, 'a') + escape + std::string(tail, 'b') + "\",\"next\"]";
        const json expected = json::parse(text);
        JsonCursor cursor(text);
        cursor.enter();
        ASSERT_TRUE(cursor.next_item());
        std::string out = "left over";
        cursor.read_string(out);
        ASSERT_EQ(out, expected[0].get<std::string>()) << text;
        ASSERT_TRUE(cursor.next_item());
        cursor.read_string(out);
        EXPECT_EQ(out, "next") << text;
        EXPECT_FALSE(cursor.next_item()) << text;
      }
    }
  }
}

// A string the text cuts short, wherever it is cut: its characters up to the end, and the
// cursor at the end.
TEST(JsonCursor, ReadsAStringCutShortAnywhere) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (const std::string& last : {std::string(), std::string("\\")}) {
      const std::string text = "\"" + std::string(length, 'c') + last;
      JsonCursor cursor(text);
      std::string out = "left over";
      cursor.read_string(out);
      EXPECT_EQ(out, std::string(length, 'c')) << text;
      EXPECT_EQ(cursor.peek(), '\0') << text;
    }
  }
}

// The text a string is read into may hold room from an earlier one, more or less than the
// string needs, or run out of room past an escape: what it holds is always that string.
TEST(JsonCursor, ReadsIntoTextOfAnyRoom) {
  const std::vector<std::string> values = {
      std::string(5000, 'x'),
      "short",
      "",
      std::string(10, 'y') + "\"" + std::string(6000, 'z'),
      "\n" + std::string(20, 'w'),
      std::string(4999, 'v') + "\\",
  };
  std::string out;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& value : values) {
      const std::string text = json(value).dump();
      JsonCursor cursor(text);
      cursor.read_string(out);
      ASSERT_EQ(out, value) << round << ": " << text.substr(0, 40);
    }
  }
  std::string small;
  small.shrink_to_fit();
  const std::string text = json(values[3]).dump();
  JsonCursor cursor(text);
  cursor.read_string(small);
  EXPECT_EQ(small, values[3]);
}

TEST(JsonCursor, TypesNumbersAsTheJsonLibraryDoes) {
  const std::vector<std::string> cases = {
      "0",
      "-0",
      "1",
      "42",
      "-7",
      "9223372036854775807",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "1.0",
      "1e2",
      "-1E-2",
      "100000000000000000000000",
  };
  for (const std::string& text : cases) {
    const json parsed = json::parse(text);
    const JsonNumber number = read_json_number(text);
    if (parsed.is_number_unsigned()) {
      ASSERT_EQ(number.kind, JsonNumber::Kind::unsigned_integer) << text;
      EXPECT_EQ(number.unsigned_integer, parsed.get<std::uint64_t>()) << text;
    } else if (parsed.is_number_integer()) {
      ASSERT_EQ(number.kind, JsonNumber::Kind::integer) << text;
      EXPECT_EQ(number.integer, parsed.get<std::int64_t>()) << text;
    } else {
      EXPECT_EQ(number.kind, JsonNumber::Kind::floating) << text;
    }
  }
}

TEST(JsonCursor, WalksMembersAndItemsSteppingOverWhatIsNotRead) {
  const std::string text =
      R"( { "a" : [1, "two", {"x":"]}\"[{"}, [[]], null, true] , "b\u0021":{"c":{}},"d":-1.5e3 , "e":"" } )";
  JsonCursor cursor(text);
  ASSERT_EQ(cursor.peek(), '{');
  cursor.enter();
  std::string key;
  std::vector<std::string> keys;
  std::vector<std::string> skipped;
  while (cursor.next_member(key)) {
    keys.push_back(key);
    if (key == "a") {
      ASSERT_EQ(cursor.peek(), '[');
      cursor.enter();
      while (cursor.next_item()) skipped.emplace_back(cursor.skip());
    } else {
      skipped.emplace_back(cursor.skip());
    }
  }
  EXPECT_EQ(cursor.peek(), '\0');
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b!", "d", "e"}));
  EXPECT_EQ(skipped, (std::vector<std::string>{"1", R"("two")", R"({"x":"]}\"[{"})", "[[]]", "null", "true",
                                               R"({"c":{}})", "-1.5e3", R"("")"}));
}

}  // namespace
}  // namespace ostrabel
