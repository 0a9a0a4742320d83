// The recovery copies written before an update: names, size limit and the three kept.
#include <gtest/gtest.h>

#include <set>

#include "backup_test_support.h"
#include "update_test_support.h"
#include "updates/update_service.h"

namespace ostrabel {
namespace {

using testing_support::write_bytes;

nlohmann::ordered_json empty_bundle() {
  return nlohmann::ordered_json::parse(
      R"({"exported_at":"2026-12-14T06:00:00.000Z","records":[],"settings":[],"version":1,"workflow_runs":[],)"
      R"("workflows":[],"workspaces":[]})");
}

RecoveryOptions at(std::uint64_t ns) {
  return {kMostRecoveryBytes, [ns] { return std::optional<std::uint64_t>(ns); }};
}

// For example, copy_name(900) is "ostrabel-before-update-900.json"; only names of this exact form
// count as copies in the tests below.
std::string copy_name(std::uint64_t n) { return "ostrabel-before-update-" + std::to_string(n) + ".json"; }

TEST(UpdateRecovery, WritesTheBundleAsCompactJsonInANewFolder) {
  testing_support::TempFolder folder;
  const auto recovery = folder.path() / "data" / "update-recovery";
  // Neither "data" nor "update-recovery" exists in the fresh folder, so the save has to create
  // both levels.
  auto saved = save_update_recovery_snapshot(recovery, empty_bundle(), at(1765692000123456789));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, recovery / "ostrabel-before-update-1765692000123456789.json");
  // Compact means dump() with no indent, byte for byte.
  EXPECT_EQ(testing_support::read_bytes(*saved), empty_bundle().dump());
  EXPECT_EQ(testing_support::names_in_folder(recovery).size(), 1u);  // no temporary file is left
}

TEST(UpdateRecovery, KeepsTheThreeNewestAndNeverTheNewOne) {
  struct Case {
    const char* name;
    std::uint64_t now;
    std::set<std::string> kept;
  };
  // Copies are ranked by the number in their name. The new copy always stays, and the three old
  // copies with the highest numbers stay beside it. At 900 the new copy is itself the highest, so
  // 900, 500 and 400 remain. At 50 it ranks last, so 500, 400 and 300 stay as well, giving four
  // files.
  for (const Case& c : std::vector<Case>{
           {"clock moving on", 900, {copy_name(900), copy_name(500), copy_name(400)}},
           {"clock set back", 50, {copy_name(50), copy_name(500), copy_name(400), copy_name(300)}},
       }) {
    testing_support::TempFolder folder;
    for (std::uint64_t n : {100, 200, 300, 400, 500}) write_bytes(folder.path() / copy_name(n), "{}");
    auto saved = save_update_recovery_snapshot(folder.path(), empty_bundle(), at(c.now));
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    EXPECT_EQ(testing_support::names_in_folder(folder.path()), c.kept) << c.name;
  }
}

TEST(UpdateRecovery, EntriesOfOtherNamesAreNeitherCountedNorRemoved) {
  testing_support::TempFolder folder;
  // Each name differs from a copy's name by an empty or non-digit number, an extra suffix, a
  // leading dot, letter case, or a number too large.
  const std::vector<std::string> others = {
      "ostrabel-before-update-.json",
      "ostrabel-before-update-12a3.json",
      "ostrabel-before-update-7.json.bak",
      ".ostrabel-before-update-8.tmp",
      "Ostrabel-Before-Update-9.json",
      "ostrabel-before-update-1.JSON",
      "ostrabel-before-update-" + std::string(40, '9') + ".json",  // more than 128 bits
  };
  for (const auto& name : others) write_bytes(folder.path() / name, "{}");
  // A folder and a link (below) carry valid copy names, yet neither is counted nor removed.
  std::filesystem::create_directory(folder.path() / copy_name(1));
  std::filesystem::create_symlink(folder.path() / "ostrabel-before-update-.json", folder.path() / copy_name(2));
  for (std::uint64_t n : {10, 20, 30}) write_bytes(folder.path() / copy_name(n), "{}");

  // Only the regular files 10, 20 and 30 are listed.
  auto listed = list_update_recovery_snapshots(folder.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed->size(), 3u);

  // The save at 40 makes four real copies, so only 10, the lowest, is removed.
  ASSERT_TRUE(save_update_recovery_snapshot(folder.path(), empty_bundle(), at(40)).ok());
  std::set<std::string> expected(others.begin(), others.end());
  expected.insert({copy_name(1), copy_name(2), copy_name(20), copy_name(30), copy_name(40)});
  EXPECT_EQ(testing_support::names_in_folder(folder.path()), expected);
}

// A kill between creating a copy's temporary file and renaming it leaves the temporary file;
// the next save removes it. Only regular files of exactly that name go.
TEST(UpdateRecovery, TheNextSaveRemovesWhatInterruptedSavesLeft) {
  testing_support::TempFolder folder;
  // The name a save writes before renaming: a dot, the copy's number, and ".json.tmp".
  auto temporary = [](const std::string& n) { return ".ostrabel-before-update-" + n + ".json.tmp"; };
  write_bytes(folder.path() / temporary("7"), "{\"version\":1,");
  // 2^128 - 1 still fits in 128 bits, so this temporary file is removed like the one for 7.
  write_bytes(folder.path() / temporary("340282366920938463463374607431768211455"), "{");  // 2^128 - 1
  const std::set<std::string> kept = {
      temporary("8"),                                        // a folder
      temporary("9"),                                        // a link
      temporary("1x"),                                       // not a copy's name
      temporary("340282366920938463463374607431768211456"),  // 2^128: more than 128 bits
      ".ostrabel-before-update-6.tmp",                       // not this writer's temporary name
      "ostrabel-before-update-5.json.tmp",
      ".lindenvale-auto-1-0a1b2c3d4e5f.ldvbackup.tmp",
  };
  // Each name first becomes a regular file; "8" is then turned into a folder and "9" into a link
  // to the "1x" file.
  for (const auto& name : kept) write_bytes(folder.path() / name, "{");
  std::filesystem::remove(folder.path() / temporary("8"));
  std::filesystem::create_directory(folder.path() / temporary("8"));
  std::filesystem::remove(folder.path() / temporary("9"));
  std::filesystem::create_symlink(folder.path() / temporary("1x"), folder.path() / temporary("9"));

  // Of all the temporary-looking names, only those for 7 and 2^128 - 1 disappear.
  auto saved = save_update_recovery_snapshot(folder.path(), empty_bundle(), at(40));
  ASSERT_TRUE(saved.ok()) << saved.error();
  std::set<std::string> expected = kept;
  expected.insert(copy_name(40));
  EXPECT_EQ(testing_support::names_in_folder(folder.path()), expected);
}

// A limit equal to the compact JSON's length passes; one byte less fails and leaves no file for
// clock 2.
TEST(UpdateRecovery, TheSizeLimitHoldsAtItsBoundary) {
  const std::size_t size = empty_bundle().dump().size();
  testing_support::TempFolder folder;
  RecoveryOptions exact = at(1), one_short = at(2);
  exact.most_bytes = size;
  one_short.most_bytes = size - 1;
  EXPECT_TRUE(save_update_recovery_snapshot(folder.path(), empty_bundle(), exact).ok());
  EXPECT_FALSE(save_update_recovery_snapshot(folder.path(), empty_bundle(), one_short).ok());
  EXPECT_EQ(testing_support::names_in_folder(folder.path()), std::set<std::string>{copy_name(1)});
  // 262144000 is 250 × 1024 × 1024 bytes.
  EXPECT_EQ(kMostRecoveryBytes, 262144000u);
}

// Each refusal is checked against the same folder, and the check at the end shows that none of
// them left a file or folder behind.
TEST(UpdateRecovery, RefusedBundlesClocksAndFoldersWriteNothing) {
  testing_support::TempFolder folder;
  nlohmann::ordered_json not_a_bundle = empty_bundle();
  not_a_bundle.erase("workspaces");
  EXPECT_FALSE(save_update_recovery_snapshot(folder.path(), not_a_bundle, at(1)).ok());
  // A clock that answers with an empty optional refuses the save.
  RecoveryOptions before_1970{kMostRecoveryBytes, [] { return std::optional<std::uint64_t>(); }};
  EXPECT_FALSE(save_update_recovery_snapshot(folder.path(), empty_bundle(), before_1970).ok());
  write_bytes(folder.path() / "file", "x");
  // The target folder cannot be created under a regular file.
  EXPECT_FALSE(save_update_recovery_snapshot(folder.path() / "file" / "update-recovery", empty_bundle(), at(1)).ok());
  // An existing copy of the same name is neither overwritten nor replaced.
  write_bytes(folder.path() / copy_name(5), "taken");
  EXPECT_FALSE(save_update_recovery_snapshot(folder.path(), empty_bundle(), at(5)).ok());
  EXPECT_EQ(testing_support::read_bytes(folder.path() / copy_name(5)), "taken");
  EXPECT_EQ(testing_support::names_in_folder(folder.path()), (std::set<std::string>{"file", copy_name(5)}));
}

}  // namespace
}  // namespace ostrabel
