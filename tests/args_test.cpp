#include <gtest/gtest.h>

#include "app/args.h"

using ostrabel::ArgError;
using ostrabel::ArgReader;
using nlohmann::json;

namespace {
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
  struct Case { json args; std::string expected; };
  const Case cases[] = {
    {{{"directory", "/d"}, {"contents", "x"}, {"retention", 3}}, "ok"},
    {{{"directory", "/d"}, {"contents", "x"}, {"retention", -1}},
     "invalid args `retention` for command `write_protected_backup`: invalid value: integer `-1`, expected u64"},
    {{{"directory", "/d"}, {"contents", "x"}, {"retention", 1.5}},
     "invalid args `retention` for command `write_protected_backup`: invalid type: floating point `1.5`, expected u64"},
    {{{"directory", "/d"}, {"contents", "x"}, {"retention", "3"}},
     "invalid args `retention` for command `write_protected_backup`: invalid type: string \"3\", expected u64"},
    // Without `directory` decoding stops there: `contents` is not examined.
    {{{"contents", 5}, {"retention", 1}}, "command write_protected_backup missing required key directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_retention(c.args), c.expected) << c.args.dump();
}
