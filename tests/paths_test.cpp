/*
 * Tests the user-folder lookups against an environment given as a table. It covers parsing one key
 * out of a user-dirs file's text, choosing between the variable and the file in the configuration
 * folder, and the order of places tried when suggesting a backup folder. Each home layout is built
 * in a temporary folder, so the expected paths can be compared exactly.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "backup/protected_backup_store.h"
#include "backup_test_support.h"
#include "platform/downloads.h"

namespace ostrabel {
namespace {

// An environment made of a table, so that no test changes the real one.
EnvLookup env_of(std::map<std::string, std::string> values) {
  // The name is copied into a std::string for the map lookup. An empty value gives nullopt just as
  // an unset one does.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

TEST(UserDirsFile, ReadsTheValueOfOneKey) {
  const std::filesystem::path home = "/home/ana";
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // The cases fix the parsing rules. $HOME and ${HOME} expand only as the whole name, and quotes
  // may be left out. Blanks around key and value and a trailing CR are dropped, and escaped quotes
  // become plain ones. When the key repeats, the last absolute value wins and a later relative one
  // is skipped. A relative or unterminated value, a comment, another key, a longer key or an
  // embedded NUL gives nothing.
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/ana/Docs"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/My Files\"", "/home/ana/My Files"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/ana"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/ana/"},
      {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
      {"XDG_DOCUMENTS_DIR=/srv/plain\n", "/srv/plain"},
      {"  XDG_DOCUMENTS_DIR = \"/srv/spaced\"  \r\n", "/srv/spaced"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\"\"\n", "/home/ana/say \"hi\""},
      {"# XDG_DOCUMENTS_DIR=\"/commented\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"Documents\"\n", std::nullopt},                           // relative: ignored
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", std::nullopt},                         // not $HOME
      {"XDG_DOCUMENTS_DIR=\"/unterminated\n", std::nullopt},                         // quote left open
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},                      // another key
      {"XDG_DOCUMENTS_DIRX=\"/other\"\n", std::nullopt},                             // a longer key
      {"XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"\n", "/second"},  // as a shell reads it
      {"XDG_DOCUMENTS_DIR=\"/kept\"\nXDG_DOCUMENTS_DIR=\"relative\"\n", "/kept"},
      {std::string("XDG_DOCUMENTS_DIR=\"/a") + '\0' + "b\"\n", std::nullopt},
      {"", std::nullopt},
  };
  // The path is compared as a string, so the trailing slash of the $HOME/ case must survive.
  for (const auto& c : cases) {
    auto value = user_dirs_value(c.text, "XDG_DOCUMENTS_DIR", home);
    EXPECT_EQ(value ? std::optional<std::string>(value->string()) : std::nullopt, c.expected) << c.text;
  }
}

TEST(UserDirsFile, TheVariableComesFirstThenTheConfigurationFile) {
  testing_support::TempFolder folder;
  const auto home = folder.path() / "home";
  const auto config = folder.path() / "config";
  // The two files name different download folders, so each assertion shows which file was read.
  testing_support::write_text_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  testing_support::write_text_file(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere\"\n");
  const std::string h = home.string();

  EXPECT_EQ(user_dir("XDG_DOWNLOAD_DIR", env_of({{"HOME", h}, {"XDG_DOWNLOAD_DIR", "/srv/in"}})), "/srv/in");
  // A relative variable is ignored, and so is a relative configuration folder.
  EXPECT_EQ(user_dir("XDG_DOWNLOAD_DIR", env_of({{"HOME", h}, {"XDG_DOWNLOAD_DIR", "in"}})), home / "Fetched");
  EXPECT_EQ(user_dir("XDG_DOWNLOAD_DIR", env_of({{"HOME", h}, {"XDG_CONFIG_HOME", "config"}})), home / "Fetched");
  // An absolute XDG_CONFIG_HOME replaces home/.config, so its file is the one read.
  EXPECT_EQ(user_dir("XDG_DOWNLOAD_DIR", env_of({{"HOME", h}, {"XDG_CONFIG_HOME", config.string()}})),
            home / "Elsewhere");
  // The file has no documents key, so the result is unset rather than some default.
  EXPECT_EQ(user_dir("XDG_DOCUMENTS_DIR", env_of({{"HOME", h}})), std::nullopt);
  EXPECT_EQ(user_dir("XDG_DOWNLOAD_DIR", env_of({{"HOME", (folder.path() / "nobody").string()}})), std::nullopt);

  // The download folder reads the same file.
  EXPECT_EQ(download_dir(env_of({{"HOME", h}})), home / "Fetched");
  EXPECT_EQ(download_dir(env_of({{"HOME", h}, {"XDG_DOWNLOAD_DIR", "/srv/in"}})), "/srv/in");
  // Unlike user_dir, download_dir falls back to Downloads under home when nothing is configured.
  EXPECT_EQ(download_dir(env_of({{"HOME", (folder.path() / "nobody").string()}})),
            folder.path() / "nobody" / "Downloads");
}

// Each home serves one case. with_docs has a Documents folder and bare has none. xdg points its
// documents key at an existing Papers folder beside a Documents one. off sets the key to home
// itself, and gone points it at a folder that does not exist.
TEST(BackupFolderSuggestion, FollowsOneDriveThenTheDocumentsFolder) {
  testing_support::TempFolder folder;
  const auto& root = folder.path();
  const std::string with_docs = (root / "with_docs").string();
  std::filesystem::create_directories(root / "with_docs" / "Documents");
  const std::string bare = (root / "bare").string();
  std::filesystem::create_directories(root / "bare");
  const std::string xdg = (root / "xdg").string();
  testing_support::write_text_file(root / "xdg" / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  std::filesystem::create_directories(root / "xdg" / "Papers");
  std::filesystem::create_directories(root / "xdg" / "Documents");
  const std::string off = (root / "off").string();
  testing_support::write_text_file(root / "off" / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
  std::filesystem::create_directories(root / "off" / "Documents");
  const std::string gone = (root / "gone").string();
  testing_support::write_text_file(root / "gone" / ".config" / "user-dirs.dirs",
                                   "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n");
  std::filesystem::create_directories(root / "gone" / "Documents");

  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::filesystem::path path;
    const char* provider;
    bool cloud;
  };
  // The order tested runs as follows. The commercial cloud variable wins over the others, and a
  // relative cloud value is skipped for the next. Next comes XDG_DOCUMENTS_DIR, then a documents
  // key in the user-dirs file. If that key's folder is missing, the result is home itself even
  // though home/Documents exists. Only without a key is home/Documents used, and without it, home.
  // USERPROFILE is not read. Only the cloud cases set cloud_detected.
  const Case cases[] = {
      {"commercial first",
       {{"OneDriveCommercial", "/od/work"}, {"OneDriveConsumer", "/od/home"}, {"OneDrive", "/od"}, {"HOME", bare}},
       "/od/work/Ostrabel Backups",
       "OneDrive",
       true},
      {"then OneDrive", {{"OneDrive", "/od"}, {"HOME", bare}}, "/od/Ostrabel Backups", "OneDrive", true},
      {"relative values are skipped",
       {{"OneDriveCommercial", "od/work"}, {"OneDriveConsumer", "/od/home"}, {"HOME", bare}},
       "/od/home/Ostrabel Backups",
       "OneDrive",
       true},
      {"Documents in home",
       {{"HOME", with_docs}},
       root / "with_docs" / "Documents" / "Ostrabel Backups",
       "Local Documents",
       false},
      {"no Documents: home", {{"HOME", bare}}, root / "bare" / "Ostrabel Backups", "Local Documents", false},
      {"USERPROFILE is unread",
       {{"HOME", bare}, {"USERPROFILE", with_docs}},
       root / "bare" / "Ostrabel Backups",
       "Local Documents",
       false},
      {"the configured documents folder",
       {{"HOME", xdg}},
       root / "xdg" / "Papers" / "Ostrabel Backups",
       "Local Documents",
       false},
      {"documents set to home", {{"HOME", off}}, root / "off" / "Ostrabel Backups", "Local Documents", false},
      {"configured folder missing", {{"HOME", gone}}, root / "gone" / "Ostrabel Backups", "Local Documents", false},
      {"the variable first",
       {{"HOME", bare}, {"XDG_DOCUMENTS_DIR", (root / "with_docs" / "Documents").string()}},
       root / "with_docs" / "Documents" / "Ostrabel Backups",
       "Local Documents",
       false},
  };
  for (const auto& c : cases) {
    // Path, provider label and cloud flag are checked separately, so the right folder from the
    // wrong source still fails.
    const BackupDirectorySuggestion s = suggest_backup_directory(env_of(c.env));
    EXPECT_EQ(s.path, c.path) << c.what;
    EXPECT_EQ(s.provider, c.provider) << c.what;
    EXPECT_EQ(s.cloud_detected, c.cloud) << c.what;
  }
}

}  // namespace
}  // namespace ostrabel
