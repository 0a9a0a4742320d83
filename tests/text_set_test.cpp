// A set of texts kept in one buffer: each text is there once, whatever its bytes, across growth
// and after it is cleared.
#include "core/text_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrabel {
namespace {

TEST(TextSet, HoldsEachTextOnce) {
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "ab",
                                          "ba",
                                          "b",
                                          std::string("a\0b", 3),
                                          std::string("a\0c", 3),
                                          "A",
                                          "ws_00000000-0000-4000-8000-000000050000",
                                          "ws_00000000-0000-4000-8000-000000050001"};
  TextSet set;
  for (const std::string& text : texts) {
    EXPECT_FALSE(set.contains(text)) << text;
    EXPECT_TRUE(set.insert(text)) << text;
    EXPECT_TRUE(set.contains(text)) << text;
  }
  for (const std::string& text : texts) EXPECT_FALSE(set.insert(text)) << "again: " << text;
  EXPECT_EQ(set.size(), texts.size());
  EXPECT_FALSE(set.contains(std::string("a\0", 2)));
  EXPECT_FALSE(set.contains("aa"));
}

TEST(TextSet, KeepsEveryTextAsItGrows) {
  TextSet set;
  auto id = [](int i) { return "rec_" + std::to_string(i * 7919) + (i % 3 ? "-x" : ""); };
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(set.insert(id(i))) << i;
  EXPECT_EQ(set.size(), 20000u);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(set.contains(id(i))) << i;
    ASSERT_FALSE(set.insert(id(i))) << i;
  }
  EXPECT_FALSE(set.contains(id(20000)));
  EXPECT_FALSE(set.contains("rec_"));
}

TEST(TextSet, ForgetsEverythingWhenCleared) {
  TextSet set;
  EXPECT_FALSE(set.contains("a"));  // nothing yet: no table either
  for (int i = 0; i < 100; ++i) set.insert(std::to_string(i));
  set.clear();
  EXPECT_EQ(set.size(), 0u);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(set.contains(std::to_string(i))) << i;
  EXPECT_TRUE(set.insert("7"));
  EXPECT_FALSE(set.insert("7"));
  EXPECT_TRUE(set.contains("7"));
  EXPECT_FALSE(set.contains("8"));
}

}  // namespace
}  // namespace ostrabel
