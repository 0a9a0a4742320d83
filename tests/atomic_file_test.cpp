/*
 * Tests write_new_file and write_new_stamped_file in a temporary folder. As the tests show, a
 * write first creates a temporary file and then renames it to the final name. It never replaces an
 * existing file or writes through a link, and the result records which step failed.
 * write_new_stamped_file moves on to the next stamp until it finds a name it can take.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

std::size_t entries_in(const std::filesystem::path& folder) {
  // Counts the folder's entries, so a test can show that no temporary file was left behind.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, WritesANewPrivateFileThatNeverReplacesAnother) {
  testing_support::TempFolder folder;
  const auto& dir = folder.path();
  AtomicWrite first = write_new_file(dir, "copy.json", "first");
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.path, dir / "copy.json");
  EXPECT_EQ(testing_support::read_text_file(first.path), "first");
  struct stat st {};
  ASSERT_EQ(::stat(first.path.c_str(), &st), 0);
  // Only the owner may read and write the new file; mode bits 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  AtomicWrite second = write_new_file(dir, "copy.json", "second");
  EXPECT_FALSE(second.ok());
  EXPECT_TRUE(second.name_taken);
  // The clash is found at the rename, after the temporary file was created. The entry count below
  // shows that file was removed and the first file kept its text.
  EXPECT_EQ(second.failed, AtomicWriteStep::Rename);
  EXPECT_EQ(testing_support::read_text_file(dir / "copy.json"), "first");
  EXPECT_EQ(entries_in(dir), 1u);  // its temporary file is gone
}

TEST(AtomicFile, NeverWritesThroughALinkAtTheTemporaryName) {
  testing_support::TempFolder folder;
  const auto dir = folder.path() / "dir";
  std::filesystem::create_directories(dir);
  const auto target = folder.path() / "target.txt";
  std::ofstream(target) << "theirs";
  // A link placed at the temporary name must make the create step fail rather than be followed, so
  // the target keeps "theirs".
  std::filesystem::create_symlink(target, dir / temporary_name_of("copy.json"));

  AtomicWrite write = write_new_file(dir, "copy.json", "ours");
  EXPECT_FALSE(write.ok());
  EXPECT_TRUE(write.name_taken);
  EXPECT_EQ(write.failed, AtomicWriteStep::Create);
  EXPECT_EQ(testing_support::read_text_file(target), "theirs");
  EXPECT_FALSE(std::filesystem::exists(dir / "copy.json"));

  // A stamped write moves on to the next free name instead.
  AtomicWrite stamped = write_new_stamped_file(
      dir, 7,
      [](std::uint64_t stamp) { return stamp == 7 ? std::string("copy.json") : "copy-" + std::to_string(stamp); },
      "ours");
  ASSERT_TRUE(stamped.ok()) << stamped.error;
  // Stamp 7 names copy.json, whose temporary name is blocked by the link, so the write moves on to
  // stamp 8 and writes copy-8.
  EXPECT_EQ(stamped.stamp, 8u);
  EXPECT_EQ(testing_support::read_text_file(dir / "copy-8"), "ours");
  EXPECT_EQ(testing_support::read_text_file(target), "theirs");
}

TEST(AtomicFile, AMissingFolderWritesNothing) {
  testing_support::TempFolder folder;
  AtomicWrite write = write_new_file(folder.path() / "missing", "copy.json", "x");
  EXPECT_EQ(write.failed, AtomicWriteStep::OpenFolder);
  // The error text is the system's message for the missing folder, and no path is reported because
  // nothing was written.
  EXPECT_EQ(write.error, "No such file or directory");
  EXPECT_TRUE(write.path.empty());
}

}  // namespace
}  // namespace ostrabel
