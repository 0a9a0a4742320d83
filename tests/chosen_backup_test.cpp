// Backup files chosen in the host's file chooser and restored by the host: the page holds a
// handle good for one window's page until the restore, every refusal changes nothing and says
// why, and a protected backup is opened with the recovery key the call brings.
#include "backup/chosen_backup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backup_test_support.h"
#include "core/file_chooser.h"
#include "platform/test_file_choice.h"

namespace ostrabel {
namespace {

using nlohmann::json;
namespace support = testing_support;

// A recovery key in the form the protected-backup commands take. A snapshot written with it opens
// only with it.
constexpr const char* kKey = "LDV1.AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
// A second key of the same form. It shows that a wrong but well-formed key fails at decryption,
// not as an invalid key.
constexpr const char* kOtherKey = "LDV1.HxAdHBsaGRgXFhUUExIREA8ODQwLCgkIBwYFBAMCAQA";
// The one sentence given for a handle that is stale, foreign, used up, forgotten or unknown, so a
// page cannot tell these cases apart.
const std::string kGone = "The chosen backup file is no longer available. Choose the file again.";

// Answers what the test sets, as the user's choice in the window's current page.
class FakeChooser : public FileChooser {
 public:
  // The path the next choice returns. Empty stands for a cancelled choice.
  std::optional<std::filesystem::path> answer;
  // The page generation the window shows. Each choice is stamped with it, and raising it stands
  // for a reload.
  std::uint64_t page = 1;
  // When false, choose and current_page both answer nullopt, as for a window that has closed.
  bool window_open = true;
  // Each request in the order asked, so tests can check the window label and the file patterns.
  std::vector<FileChoiceRequest> asked;

  std::optional<ChosenPath> choose(const FileChoiceRequest& request) override {
    asked.push_back(request);
    if (!answer || !window_open) return std::nullopt;
    return ChosenPath{*answer, page};
  }
  // The label is ignored: every window reports the same page here.
  std::optional<std::uint64_t> current_page(const std::string&) override {
    if (!window_open) return std::nullopt;
    return page;
  }
};

class ChosenBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database lives under data, while chosen files are written directly in the folder,
    // outside the data directory.
    host.data_dir = folder.path() / "data";
    std::filesystem::create_directories(host.data_dir);
    support::create_local_database(host.database_path());
    host.window_label = "main";
    // The host calls back into this fixture's chooser for every choice and page check.
    host.file_chooser = &chooser;
  }

  // Chooses `path` (kind "backup" or "protected"): the reply.
  CommandResult choose(const std::filesystem::path& path, const std::string& kind = "backup") {
    chooser.answer = path;
    return support::call_command("choose_backup_file", {{"kind", kind}}, host);
  }
  std::string handle_of(const std::filesystem::path& path, const std::string& kind = "backup") {
    CommandResult chosen = choose(path, kind);
    EXPECT_TRUE(chosen.ok) << chosen.error;
    // An empty string after a failed choice, with the failure already recorded.
    return chosen.ok ? chosen.value["handle"].get<std::string>() : std::string();
  }
  CommandResult open(const std::string& handle, const std::string& key = "") {
    // The key defaults to empty. A protected backup answers that as an invalid key.
    return support::call_command("open_chosen_backup", {{"handle", handle}, {"recovery_key", key}}, host);
  }
  CommandResult restore(const std::string& handle, const std::string& key = "") {
    return support::call_command("restore_chosen_backup", {{"handle", handle}, {"recovery_key", key}}, host);
  }
  std::filesystem::path file_with(const std::string& name, const std::string& text) {
    std::filesystem::path path = folder.path() / name;
    support::write_text_file(path, text);
    return path;
  }
  std::string fixture(const std::string& name) {
    // Reads a bundle from the shared fixtures by name, adding .json.
    return support::read_text_file(support::kBundleFixtures / (name + ".json"));
  }

  support::TempFolder folder;
  FakeChooser chooser;
  HostContext host;
};

TEST_F(ChosenBackup, AChosenFileIsCountedThenRestoredOnce) {
  const std::filesystem::path file = file_with("lindenvale-backup-2026-03-05.json", fixture("sound"));
  CommandResult chosen = choose(file);
  ASSERT_TRUE(chosen.ok) << chosen.error;
  // The reply names the file by its last path component only.
  EXPECT_EQ(chosen.value["name"], "lindenvale-backup-2026-03-05.json");
  const std::string handle = chosen.value["handle"];
  // A handle is 32 characters long.
  EXPECT_EQ(handle.size(), 32u);
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].window_label, "main");
  // A plain backup choice offers only *.json files.
  EXPECT_EQ(chooser.asked[0].patterns, std::vector<std::string>{"*.json"});

  const json sound = json::parse(fixture("sound"));
  // Opening counts the rows of each table without writing any of them.
  CommandResult opened = open(handle);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value["protected"], false);
  EXPECT_EQ(opened.value["workspaces"], sound["workspaces"].size());
  EXPECT_EQ(opened.value["records"], sound["records"].size());
  EXPECT_EQ(opened.value["workflows"], sound["workflows"].size());
  // Looking changed nothing.
  EXPECT_EQ(support::dump_tables(host.database_path())["module_records"].size(), 0u);

  CommandResult restored = restore(handle);
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_EQ(support::dump_tables(host.database_path())["module_records"].size(), sound["records"].size());
  // The restore used the handle up.
  EXPECT_EQ(restore(handle).error, kGone);
  EXPECT_EQ(open(handle).error, kGone);
}

TEST_F(ChosenBackup, AHandleIsGoodOnlyForThePageThatChoseItUntilItChoosesAgain) {
  const std::filesystem::path file = file_with("backup.json", fixture("sound"));

  const std::string first = handle_of(file);
  // The same page number seen from another window still refuses the handle, but this does not
  // consume it.
  host.window_label = "company-sign-in";
  EXPECT_EQ(open(first).error, kGone);
  EXPECT_EQ(restore(first).error, kGone);
  host.window_label = "main";
  EXPECT_TRUE(open(first).ok) << "another window's try does not use it up";

  // After a reload, the handle stamped with page 1 no longer matches page 2.
  chooser.page = 2;  // the window was reloaded
  EXPECT_EQ(open(first).error, kGone);
  EXPECT_EQ(restore(first).error, kGone);

  const std::string second = handle_of(file);
  // Each choice gives a new handle and lets go of the one before, so only the latest stays good.
  const std::string third = handle_of(file);
  EXPECT_NE(second, third);
  EXPECT_EQ(open(second).error, kGone) << "choosing again lets go of the earlier file";
  EXPECT_EQ(open("").error, kGone);
  // A handle cut to 31 of its 32 characters matches nothing.
  EXPECT_EQ(open(third.substr(0, 31)).error, kGone);
  EXPECT_TRUE(open(third).ok);

  // forget_chosen_backup releases the handle without restoring.
  ASSERT_TRUE(support::call_command("forget_chosen_backup", {{"handle", third}}, host).ok);
  EXPECT_EQ(open(third).error, kGone);

  const std::string last = handle_of(file);
  // With the window closed, current_page has no answer, and nothing is opened or restored.
  chooser.window_open = false;
  EXPECT_EQ(open(last).error, kGone);
  EXPECT_EQ(restore(last).error, kGone);
  EXPECT_EQ(support::dump_tables(host.database_path())["module_records"].size(), 0u);
}

TEST_F(ChosenBackup, ACancelledChoiceAnswersNullAndAnUnreadableChoiceSaysWhy) {
  chooser.answer.reset();
  // Cancelling is not an error: the reply is ok with a null value.
  CommandResult cancelled = support::call_command("choose_backup_file", {{"kind", "backup"}}, host);
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());

  std::filesystem::create_directories(folder.path() / "Backups.json");
  // A directory named like a backup is refused by name, with the reason.
  EXPECT_EQ(choose(folder.path() / "Backups.json").error, "Could not open Backups.json: it is not a file.");
  // A missing file's sentence carries the system's own error text after the name.
  EXPECT_EQ(choose(folder.path() / "gone.json").error, "Could not open gone.json: No such file or directory");
  // A kind other than backup or protected is refused.
  EXPECT_FALSE(choose(file_with("x.json", "{}"), "anything").ok);

  // Without a chooser the host cannot ask for a file at all.
  host.file_chooser = nullptr;
  EXPECT_EQ(support::call_command("choose_backup_file", {{"kind", "backup"}}, host).error,
            "Files cannot be chosen in this window.");
}

TEST_F(ChosenBackup, ABadFileIsRefusedWhenOpenedAndWhenRestoredAndChangesNothing) {
  // sound is restored first, so each refusal below must leave that data as it stands.
  ASSERT_TRUE(restore(handle_of(file_with("sound.json", fixture("sound")))).ok);
  const auto before = support::dump_tables(host.database_path());
  const std::string sound = fixture("sound");
  const struct {
    const char* what;
    std::string text;
    const char* sentence;
  } cases[] = {
      {"a duplicate id", fixture("record_duplicate_id"), "Backup contains a duplicate records ID."},
      {"another version", fixture("version_2"), "Unsupported backup format."},
      {"another format", "[1, 2]", "Unsupported backup format."},
      {"a cut file", sound.substr(0, sound.size() - 3), "Backup is incomplete or corrupted."},
      {"no JSON", "lindenvale", "Unsupported backup format."},
      {"an empty file", "", "Unsupported backup format."},
      {"a missing table", fixture("settings_missing"), "Backup is incomplete: settings is missing."},
  };
  // Each bad file gets a fresh handle for open and another for restore. The restore's refusal is
  // checked on its own, not after an open.
  for (const auto& c : cases) {
    const std::filesystem::path file = file_with("bad.json", c.text);
    EXPECT_EQ(open(handle_of(file)).error, c.sentence) << c.what;
    EXPECT_EQ(restore(handle_of(file)).error, c.sentence) << c.what;
    EXPECT_EQ(support::dump_tables(host.database_path()), before) << c.what;
  }
}

TEST_F(ChosenBackup, AByteOrderMarkIsSkippedAndTheChosenFileIsReadEvenWhenItsNameIsTaken) {
  // The three bytes are the UTF-8 byte order mark placed before the JSON.
  const std::filesystem::path file = file_with("backup.json", "\xEF\xBB\xBF" + fixture("sound"));
  const std::string handle = handle_of(file);
  // Another file takes the chosen one's name: what is restored is the file the user chose.
  const std::filesystem::path other = file_with("other.json", fixture("empty"));
  // The rename puts another file at the chosen path. Open and restore still read the contents
  // first chosen, the sound fixture, not the empty one.
  std::filesystem::rename(other, file);
  CommandResult opened = open(handle);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_GT(opened.value["records"].get<std::size_t>(), 0u);
  ASSERT_TRUE(restore(handle).ok);
  EXPECT_EQ(support::dump_tables(host.database_path())["module_records"].size(),
            json::parse(fixture("sound"))["records"].size());
}

TEST_F(ChosenBackup, AFileWrittenToAfterItWasLookedAtIsCheckedAgainWhenRestored) {
  const std::string sound = fixture("sound");
  const std::size_t sound_records = json::parse(sound)["records"].size();
  const std::string empty = fixture("empty");
  // Texts of the same length, where every table stands where it stood.
  auto changed = [&](const std::string& from, const std::string& to) {
    std::string text = sound;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(from.size(), to.size());
    return text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
    // nullptr means the restore is expected to succeed with the given record count.
    const char* sentence;  // nullptr: restored
    std::size_t records;
  } cases[] = {
      {"the same text again", sound, nullptr, sound_records},
      {"a row made a duplicate", fixture("record_duplicate_id"), "Backup contains a duplicate records ID.", 0},
      {"cut short", sound.substr(0, sound.size() - 3), "Backup is incomplete or corrupted.", 0},
      {"another sound backup", empty, nullptr, 0},
      {"a record's data made no JSON", changed(R"("{\"name\": \"Dana)", R"("[\"name\": \"Dana)"),
       "Backup data_json is not valid JSON.", 0},
      {"a record's name changed", changed("Dana Ruiz", "Dana Ruis"), nullptr, sound_records},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty database, restored through its own chosen file.
    ASSERT_TRUE(restore(handle_of(file_with("empty.json", empty))).ok) << c.what;
    const auto before = support::dump_tables(host.database_path());
    const std::filesystem::path file = file_with("backup.json", sound);
    const std::string handle = handle_of(file);
    CommandResult opened = open(handle);
    ASSERT_TRUE(opened.ok) << opened.error;
    // The open reports the counts of the text as first written.
    EXPECT_EQ(opened.value["records"], sound_records) << c.what;
    // Written over in place: the file held open is the one written to.
    support::write_text_file(file, c.text);
    CommandResult restored = restore(handle);
    if (c.sentence) {
      EXPECT_EQ(restored.error, c.sentence) << c.what;
      EXPECT_EQ(support::dump_tables(host.database_path()), before) << c.what;
    } else {
      EXPECT_TRUE(restored.ok) << c.what << ": " << restored.error;
      const auto records = support::dump_tables(host.database_path())["module_records"];
      EXPECT_EQ(records.size(), c.records) << c.what;
      // What is restored is the text as it stands now.
      for (const auto& record : records) {
        if (!record.starts_with("id=text:rec_1|")) continue;
        EXPECT_EQ(record.find(R"("Dana Ruis")") != std::string::npos,
                  c.text.find(R"(Dana Ruis\")") != std::string::npos)
            << c.what;
      }
    }
  }
}

TEST_F(ChosenBackup, AProtectedBackupIsOpenedWithItsKeyAndAnyOtherFileIsNamedNotOne) {
  ASSERT_TRUE(restore(handle_of(file_with("sound.json", fixture("sound")))).ok);
  const auto sound_tables = support::dump_tables(host.database_path());
  const std::filesystem::path backups = folder.path() / "Ostrabel Backups";
  // The snapshot is written with kKey into a folder of its own, with a retention of 30.
  CommandResult written = support::call_command(
      "write_protected_snapshot", {{"directory", backups.string()}, {"recovery_key", kKey}, {"retention", 30}}, host);
  ASSERT_TRUE(written.ok) << written.error;
  const std::filesystem::path protected_file = written.value["path"].get<std::string>();
  // The empty fixture is then restored, so a successful protected restore shows up as a change
  // back to sound_tables.
  ASSERT_TRUE(restore(handle_of(file_with("empty.json", fixture("empty")))).ok);
  const auto empty_tables = support::dump_tables(host.database_path());

  const std::string handle = handle_of(protected_file, "protected");
  EXPECT_EQ(chooser.asked.back().patterns, std::vector<std::string>{"*.ldvbackup"});
  // No key at all is refused as invalid before any decryption is tried.
  EXPECT_EQ(open(handle).error, "Recovery key is invalid.");
  EXPECT_EQ(open(handle, kOtherKey).error,
            "Protected backup could not be decrypted. Check the recovery key and try again.");
  // A fresh choice, so this refusal happens at restore with no earlier open.
  EXPECT_EQ(restore(handle_of(protected_file, "protected"), kOtherKey).error,
            "Protected backup could not be decrypted. Check the recovery key and try again.");
  // Looked at with its key, then restored with another.
  const std::string looked_at = handle_of(protected_file, "protected");
  // A successful open with the right key does not carry over to a restore that brings another key.
  ASSERT_TRUE(open(looked_at, kKey).ok);
  EXPECT_EQ(restore(looked_at, kOtherKey).error,
            "Protected backup could not be decrypted. Check the recovery key and try again.");
  // None of the refused attempts changed the database.
  EXPECT_EQ(support::dump_tables(host.database_path()), empty_tables);

  const std::string chosen = handle_of(protected_file, "protected");
  CommandResult opened = open(chosen, kKey);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value["protected"], true);
  EXPECT_EQ(opened.value["records"], sound_tables.at("module_records").size());
  ASSERT_TRUE(restore(chosen, kKey).ok);
  EXPECT_EQ(support::dump_tables(host.database_path()), sound_tables);

  // A backup file of all data chosen as a protected backup is named as not one, before any key.
  for (const std::string& text : {fixture("sound"), std::string("lindenvale"), std::string("[1]")}) {
    // A file that is not a protected backup, chosen as one, opens without error. It reports
    // protected false and zero records and asks for no key.
    CommandResult plain = open(handle_of(file_with("plain.ldvbackup", text), "protected"));
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.value["protected"], false);
    EXPECT_EQ(plain.value["records"], 0);
  }
  // And a protected backup chosen as a backup file of all data is not a bundle.
  EXPECT_EQ(open(handle_of(protected_file)).error, "Backup is incomplete: workspaces is missing.");
}

// The setting is read only when automation is on and the variable is set. The answers file must
// hold an absolute path: a trailing newline is dropped and spaces are kept, while an empty or
// relative text counts as cancelled.
TEST(TestFileChoice, IsReadOnlyForAutomationAndAnswersAnAbsolutePath) {
  const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "OSTRABEL_TEST_FILE_CHOICE") return "/tmp/answers";
    return std::nullopt;
  };
  EXPECT_EQ(test_file_choice_setting(false, env), std::nullopt);
  EXPECT_EQ(test_file_choice_setting(true, env), std::filesystem::path("/tmp/answers"));
  EXPECT_EQ(test_file_choice_setting(true, [](std::string_view) { return std::optional<std::string>(); }),
            std::nullopt);

  support::TempFolder folder;
  const std::filesystem::path answers = folder.path() / "answers";
  // With no answers file, the choice counts as cancelled.
  EXPECT_EQ(read_test_file_choice(answers), std::nullopt) << "no file: cancelled";
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::optional<std::filesystem::path>>>{
           {"/home/ana/backup.json\n", std::filesystem::path("/home/ana/backup.json")},
           {"/home/ana/my backup.json", std::filesystem::path("/home/ana/my backup.json")},
           {"", std::nullopt},
           {"\n", std::nullopt},
           {"backup.json", std::nullopt},
       }) {
    support::write_text_file(answers, text);
    EXPECT_EQ(read_test_file_choice(answers), expected) << text;
  }
}

}  // namespace
}  // namespace ostrabel
