#include <gtest/gtest.h>

#include <fstream>

#include "backup_test_support.h"
#include "platform/downloads.h"

namespace ostrabel {
namespace {

TEST(DownloadNames, KeepOnlyASafeBaseName) {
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
  for (const auto& [suggested, safe] : cases) EXPECT_EQ(safe_download_name(suggested), safe) << suggested;
}

TEST(DownloadNames, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 150; ++i) name += "é";  // two bytes each
  std::string safe = safe_download_name(name);
  EXPECT_EQ(safe.size(), 200u);
  EXPECT_EQ(safe, name.substr(0, 200));
  std::string odd = "a" + name;
  EXPECT_EQ(safe_download_name(odd).size(), 199u);
}

TEST(DownloadNames, NeverReplaceAnExistingFile) {
  testing_support::TempFolder folder;
  EXPECT_EQ(unused_download_path(folder.path(), "r.csv"), folder.path() / "r.csv");
  std::ofstream(folder.path() / "r.csv") << "x";
  EXPECT_EQ(unused_download_path(folder.path(), "r.csv"), folder.path() / "r (2).csv");
  std::ofstream(folder.path() / "r (2).csv") << "x";
  EXPECT_EQ(unused_download_path(folder.path(), "r.csv"), folder.path() / "r (3).csv");
  std::ofstream(folder.path() / "notes") << "x";
  EXPECT_EQ(unused_download_path(folder.path(), "notes"), folder.path() / "notes (2)");
}

}  // namespace
}  // namespace ostrabel
