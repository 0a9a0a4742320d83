/*
 * Tests the download helpers. safe_download_name turns a suggested name into a bare file name.
 * create_download_file makes a new empty file under a free name in a folder. flush_download_file
 * reports whether a written file reached the disk. download_finished_payload builds the JSON that
 * is sent when a download ends. The file tests run inside a TempFolder, so each case starts from
 * an empty folder.
 */
#include "platform/downloads.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

TEST(DownloadNames, KeepOnlyASafeBaseName) {
  // Each pair is a suggested name and its expected result. Folder parts are dropped for both "/"
  // and "\" separators, and leading dots and trailing dots or spaces are trimmed. Control
  // characters, DEL included, are removed. A name left empty becomes "download", while non-ASCII
  // letters pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"lindenvale-backup-2026-01-02.json", "lindenvale-backup-2026-01-02.json"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\report.csv", "report.csv"},
      {"...hidden", "hidden"},
      {"name with spaces . ", "name with spaces"},
      {std::string("tab\tnew\nline\x7f.txt"), "tabnewline.txt"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
      {"Quote Q-1001 Ünïcode.pdf", "Quote Q-1001 Ünïcode.pdf"},
  };
  // The suggested name is streamed on failure, so a failing row can be identified.
  for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_download_name(suggested), safe) << suggested;
}

TEST(DownloadNames, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  // 150 two-byte characters make 300 bytes, which is more than the 200-byte cut.
  for (int i = 0; i < 150; ++i) name += "é";  // two bytes each
  std::string safe = safe_download_name(name);
  // 200 bytes hold exactly 100 whole "é", so the cut lands on a boundary.
  EXPECT_EQ(safe.size(), 200u);
  EXPECT_EQ(safe, name.substr(0, 200));
  std::string odd = "a" + name;
  // With the one-byte "a" in front, byte 200 would split an "é", so the cut backs off to 199
  // bytes: "a" plus 99 characters.
  EXPECT_EQ(safe_download_name(odd).size(), 199u);
}

TEST(DownloadFiles, AreNewFilesThatNeverReplaceWhatIsThere) {
  testing_support::TempFolder folder;
  const std::filesystem::path dir = folder.path() / "Downloads";  // made when missing
  DownloadFile first = create_download_file(dir, "r.csv");
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.path, dir / "r.csv");
  EXPECT_TRUE(std::filesystem::is_regular_file(first.path));
  // The file is created empty, and the caller writes into it afterwards.
  EXPECT_EQ(std::filesystem::file_size(first.path), 0u);
  std::ofstream(first.path) << "kept";
  // Once "r.csv" exists, the counter goes in before the extension: "r (2).csv", then "r (3).csv".
  // For a name with no extension, such as "notes", it goes at the end.
  EXPECT_EQ(create_download_file(dir, "r.csv").path, dir / "r (2).csv");
  EXPECT_EQ(create_download_file(dir, "r.csv").path, dir / "r (3).csv");
  EXPECT_EQ(create_download_file(dir, "notes").path, dir / "notes");
  EXPECT_EQ(create_download_file(dir, "notes").path, dir / "notes (2)");
  // The first file still holds its text, so the later calls did not truncate it.
  EXPECT_EQ(testing_support::read_text_file(dir / "r.csv"), "kept");
}

TEST(DownloadFiles, NeverWriteThroughASymbolicLink) {
  testing_support::TempFolder folder;
  const std::filesystem::path dir = folder.path() / "Downloads";
  std::filesystem::create_directories(dir);
  const std::filesystem::path outside = folder.path() / "outside.json";  // does not exist yet
  const std::filesystem::path existing = folder.path() / "existing.json";
  std::ofstream(existing) << "theirs";
  // Three kinds of link sit under the asked names: one to a missing target, one to a real file,
  // and one to itself. Each must count as taken.
  std::filesystem::create_symlink(outside, dir / "copy.json");            // dangling
  std::filesystem::create_symlink(existing, dir / "other.json");          // to a file
  std::filesystem::create_symlink(dir / "loop.json", dir / "loop.json");  // to itself

  for (const char* name : {"copy.json", "other.json", "loop.json"}) {
    DownloadFile file = create_download_file(dir, name);
    ASSERT_EQ(file.error, "") << name;
    std::filesystem::path expected(name);
    // The stem of "copy.json" is "copy", so the expected name is "copy (2).json".
    EXPECT_EQ(file.path, dir / (expected.stem().string() + " (2).json")) << name;
    EXPECT_FALSE(std::filesystem::is_symlink(file.path)) << name;
    std::ofstream(file.path) << "ours";
  }
  // The dangling link's target was not created, so "ours" did not go through the link.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)));
  EXPECT_EQ(testing_support::read_text_file(existing), "theirs");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "copy.json"));
}

TEST(DownloadFiles, AFolderThatCannotHoldThemFailsWithItsReason) {
  testing_support::TempFolder folder;
  const std::filesystem::path not_a_folder = folder.path() / "Downloads";
  std::ofstream(not_a_folder) << "a file where the folder should be";
  DownloadFile inside_a_file = create_download_file(not_a_folder, "copy.json");
  EXPECT_EQ(inside_a_file.path, std::filesystem::path());
  // The error names the folder and is followed by the system's reason, which differs by platform,
  // so only the prefix is compared.
  EXPECT_TRUE(inside_a_file.error.starts_with("Could not create the download folder " + not_a_folder.string() + ": "))
      << inside_a_file.error;

  // A folder under the asked name is taken like a file: the next name is used.
  const std::filesystem::path dir = folder.path() / "d";
  // A directory at the asked name counts as occupied, just as a file does.
  std::filesystem::create_directories(dir / "x.json");  // a folder under the name itself
  DownloadFile taken_by_a_folder = create_download_file(dir, "x.json");
  EXPECT_EQ(taken_by_a_folder.path, dir / "x (2).json");
}

TEST(DownloadFiles, FinishedPayloadSaysWhereOrWhy) {
  // On success, the error field is empty.
  EXPECT_EQ(download_finished_payload("a.json", "/d/a (2).json", true, "ignored"),
            (nlohmann::json{{"name", "a.json"}, {"path", "/d/a (2).json"}, {"ok", true}, {"error", ""}}));
  // On failure, the path is cleared even when one was passed, and the given error is kept.
  EXPECT_EQ(download_finished_payload("a.json", "/d/a.json", false, "Could not save a.json in /d: Permission denied"),
            (nlohmann::json{{"name", "a.json"},
                            {"path", ""},
                            {"ok", false},
                            {"error", "Could not save a.json in /d: Permission denied"}}));
  // A failure that brings no text gets a generic sentence instead.
  EXPECT_EQ(download_finished_payload("a.json", "", false, "")["error"], "The download failed.");
}

TEST(DownloadFiles, FlushReportsAMissingFile) {
  testing_support::TempFolder folder;
  std::ofstream(folder.path() / "done.json") << "{}";
  EXPECT_EQ(flush_download_file(folder.path() / "done.json"), "");
  std::string missing = flush_download_file(folder.path() / "gone.json");
  // The message names only the file, not its folder, and the system's reason follows it.
  EXPECT_TRUE(missing.starts_with("Could not write gone.json to the disk: ")) << missing;
}

}  // namespace
}  // namespace ostrabel
