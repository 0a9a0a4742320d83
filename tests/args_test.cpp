/*
 * Tests how command arguments are decoded. ArgReader reads typed members and throws an ArgError
 * whose text names the argument and the command. parse_command_args parses argument text into the
 * same JSON value a plain parse gives, and records each object key repeated within one object as a
 * path. The expected error texts are exact strings, so their wording is part of what is checked.
 */
#include "core/args.h"

#include <gtest/gtest.h>

using nlohmann::json;
using ostrabel::ArgError;
using ostrabel::ArgReader;

namespace {
// Reads the members in the order a command would and returns "ok" or the first ArgError's text.
// Each read throws on failure, so a later member is examined only if the earlier ones decoded.
std::string decode_retention(const json& args) {
  try {
    ArgReader r("write_protected_backup", args);
    r.text("directory");
    r.text("contents");
    r.u64("retention");
    return "ok";
  } catch (const ArgError& e) {
    return e.what();
  }
}
}  // namespace

TEST(ArgReader, RetentionDecoding) {
  struct Case {
    json args;
    std::string expected;
  };
  // -1 and 1.5 are numbers but are refused as u64, and the quoted "3" is refused rather than
  // converted.
  const Case cases[] = {
      {{{"directory", "/d"}, {"contents", "x"}, {"retention", 3}}, "ok"},
      {{{"directory", "/d"}, {"contents", "x"}, {"retention", -1}},
       "invalid args `retention` for command `write_protected_backup`: invalid value: integer `-1`, expected u64"},
      {{{"directory", "/d"}, {"contents", "x"}, {"retention", 1.5}},
       "invalid args `retention` for command `write_protected_backup`: invalid type: floating point `1.5`, expected "
       "u64"},
      {{{"directory", "/d"}, {"contents", "x"}, {"retention", "3"}},
       "invalid args `retention` for command `write_protected_backup`: invalid type: string \"3\", expected u64"},
      // Without `directory` decoding stops there: `contents` is not examined.
      {{{"contents", 5}, {"retention", 1}}, "command write_protected_backup missing required key directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_retention(c.args), c.expected) << c.args.dump();
}

TEST(ParseCommandArgs, ReadsWhatThePlainReaderReads) {
  // Every kind of value, nested, read into the same value a plain parse gives.
  const std::string texts[] = {
      R"({})",
      R"([])",
      R"(null)",
      R"("text")",
      R"(-0.5)",
      R"(18446744073709551615)",
      R"(-9223372036854775808)",
      R"({"a":[1,2.5,-3,true,false,null,"x\u00e9\ud83d\ude00",{"b":{"c":[[],{}]}}],"d":"","e":{"":0}})",
      R"( [ {"id":"rec_1","n":1} , {"id":"rec_2","n":2} ] )",
  };
  // The texts include the largest unsigned and smallest signed 64-bit integers, escaped characters
  // and surrogate pairs, and surrounding white space. Each must equal nlohmann's own parse
  // exactly, with no repeats reported.
  for (const std::string& text : texts) {
    ostrabel::ParsedArgs parsed = ostrabel::parse_command_args(text);
    EXPECT_EQ(parsed.value, json::parse(text)) << text;
    EXPECT_TRUE(parsed.duplicate_keys.empty()) << text;
  }
}

TEST(ParseCommandArgs, NamesEveryRepeatedKeyAndKeepsTheLaterEntry) {
  struct Case {
    std::string text;
    ostrabel::DuplicateKeys repeated;
    json value;
  };
  // A repeat is reported as a path of keys and list positions joined by "/", from the root down to
  // the key. For example, the second "id" in the record at position 3 gives "records/3/id". For
  // each key, the value keeps the last entry.
  const Case cases[] = {
      {R"({"a":1,"a":2,"a":3})", {"a"}, {{"a", 3}}},
      // The same key spelled two ways is one key.
      {R"({"a":1,"\u0061":{"b":2}})", {"a"}, {{"a", {{"b", 2}}}}},
      {R"({"":1,"":2})", {""}, {{"", 2}}},
      // A later entry replaces an earlier object or list whole.
      {R"({"a":{"x":1},"a":[2]})", {"a"}, {{"a", {2}}}},
      // Positions in lists count every element, of any kind.
      {R"({"records":[1,"two",{"id":"r3"},{"id":"r4","id":"r4b"}]})",
       {"records/3/id"},
       {{"records", {1, "two", {{"id", "r3"}}, {{"id", "r4b"}}}}}},
      {R"([[{"k":1}],[{"k":1,"k":1}]])", {"1/0/k"}, json::parse(R"([[{"k":1}],[{"k":1}]])")},
      // The same key in sibling or nested objects is no repetition.
      {R"({"id":1,"inner":{"id":2},"list":[{"id":3},{"id":4}]})",
       {},
       json::parse(R"({"id":1,"inner":{"id":2},"list":[{"id":3},{"id":4}]})")},
  };
  for (const Case& c : cases) {
    ostrabel::ParsedArgs parsed = ostrabel::parse_command_args(c.text);
    EXPECT_EQ(parsed.duplicate_keys, c.repeated) << c.text;
    EXPECT_EQ(parsed.value, c.value) << c.text;
  }
}

TEST(ParseCommandArgs, RefusesTextThatIsNotOneJsonValue) {
  // Each text breaks the grammar in a different way: empty, unfinished, missing value, trailing
  // text, trailing comma, single quotes, an unknown escape, a leading zero. Each must throw
  // json::parse_error rather than return part of a value.
  for (const char* text : {"", "{", R"({"a":})", R"({"a":1}x)", R"({"a":1,})", "[1,]", "{'a':1}", R"("\x")", "01"})
    EXPECT_THROW(ostrabel::parse_command_args(text), json::parse_error) << text;
  // 1e400 is beyond the range of a double, so the check asks only for some json::exception, not
  // necessarily a parse_error.
  EXPECT_THROW(ostrabel::parse_command_args(R"({"a":1e400})"), json::exception);
}
