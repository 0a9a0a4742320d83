// The host's check of backup bundles, driven by the fixture folder shared with the page.
#include "backup/backup_bundle.h"

#include <gtest/gtest.h>

#include <set>

#include "backup_test_support.h"

using nlohmann::json;
using ostrabel::validate_backup_bundle;
namespace support = ostrabel::testing_support;

namespace {

// Fixture name -> the host's answer ("" = accepted).
const std::pair<const char*, const char*> kExpected[] = {
    {"sound", ""},
    {"empty", ""},
    {"version_2", "Unsupported backup format."},
    {"version_string", "Unsupported backup format."},
    {"version_missing", "Unsupported backup format."},
    {"version_fraction", "Unsupported backup format."},
    {"not_an_object", "Unsupported backup format."},
    {"exported_at_blank", "Backup exported_at is missing or invalid."},
    {"settings_missing", "Backup is incomplete: settings is missing."},
    {"records_row_not_object", "Backup records row must be an object."},
    {"workspace_name_blank", "Backup name is missing or invalid."},
    {"workflow_trigger_value_null", "Backup trigger_value is missing or invalid."},
    {"workflow_enabled_true", "Backup workflow has an invalid enabled state."},
    {"run_attempts_negative", "Backup workflow run has invalid attempts."},
    {"run_attempts_fraction", "Backup workflow run has invalid attempts."},
    {"run_attempts_too_large", "Backup workflow run has invalid attempts."},
    {"run_attempts_largest", ""},
    {"run_finished_at_number", "Backup workflow run has invalid finished_at."},
    {"setting_value_number", "Backup setting value is invalid."},
    {"record_data_array", "Backup data_json must contain an object."},
    {"record_data_brace", "Backup data_json is not valid JSON."},
    {"workflow_config_null", "Backup action_config_json must contain an object."},
    {"record_missing_workspace", "Backup records references a missing workspace."},
    {"record_duplicate_id", "Backup contains a duplicate records ID."},
    {"record_duplicate_then_missing_workspace", "Backup contains a duplicate records ID."},
    {"workspace_duplicate_id", "Backup contains a duplicate workspaces ID."},
    {"run_missing_workflow", "Backup workflow run references a missing or different workspace workflow."},
    {"run_wrong_workspace", "Backup workflow run references a missing or different workspace workflow."},
    {"run_duplicate_key", "Backup contains a duplicate workflow run key."},
    {"setting_duplicate", "Backup contains a duplicate workspace setting."},
    {"workspace_extra_data_json", "Backup data_json is not valid JSON."},
};

}  // namespace

// value_or("") turns an accepted bundle into "", matching the table's convention. The fixture is
// loaded a second time, fresh, to prove that validate_backup_bundle left its argument unchanged.
TEST(BackupBundleCheck, AnswersEachFixtureWithItsMessage) {
  for (const auto& [name, expected] : kExpected) {
    const json bundle = support::load_bundle_fixture(name);
    auto message = validate_backup_bundle(bundle);
    EXPECT_EQ(message.value_or(""), expected) << name;
    EXPECT_EQ(bundle, support::load_bundle_fixture(name)) << name << ": the check must not change the bundle";
  }
}

TEST(BackupBundleCheck, EveryFixtureHasAnExpectedAnswer) {
  // A fixture added for the page alone would otherwise go untested here.
  std::set<std::string> listed;
  for (const auto& [name, expected] : kExpected) listed.insert(name);
  // Only .json files count. Each file's name without its extension must appear in kExpected.
  for (const auto& entry : std::filesystem::directory_iterator(support::kBundleFixtures)) {
    if (entry.path().extension() != ".json") continue;
    EXPECT_TRUE(listed.contains(entry.path().stem().string())) << entry.path().filename();
  }
}

TEST(BackupBundleCheck, BlankMeansUnicodeWhiteSpace) {
  json bundle = support::load_bundle_fixture("sound");
  // Every one of these texts, including the multibyte ones and the last, mixed one, is blank to
  // the check. So industry reads as missing rather than as text.
  for (const char* blank : {"", " ", "\t\n", "\xC2\xA0", "\xE2\x80\x83", "\xE3\x80\x80 "}) {
    bundle["workspaces"][0]["industry"] = blank;
    EXPECT_EQ(validate_backup_bundle(bundle).value_or(""), "Backup industry is missing or invalid.")
        << json(blank).dump();
  }
  // Invisible but not white space, and a stray byte: both count as content.
  for (const char* content : {"\xE2\x80\x8B", "\xFF"}) {
    bundle["workspaces"][0]["industry"] = content;
    // The same bundle keeps each content value in turn, and both are accepted. So the check
    // refuses neither invisible text nor a byte that is not valid UTF-8.
    EXPECT_EQ(validate_backup_bundle(bundle), std::nullopt);
  }
}

TEST(BackupBundleCheck, TriggerFieldAndValueMayBeEmptyButMustBeText) {
  json bundle = support::load_bundle_fixture("sound");
  // Unlike name and industry, trigger_field may be blank and trigger_value may be empty. Only a
  // missing member is refused.
  bundle["workflows"][0]["trigger_field"] = "   ";
  bundle["workflows"][0]["trigger_value"] = "";
  EXPECT_EQ(validate_backup_bundle(bundle), std::nullopt);
  bundle["workflows"][0].erase("trigger_field");
  EXPECT_EQ(validate_backup_bundle(bundle).value_or(""), "Backup trigger_field is missing or invalid.");
}

TEST(BackupBundleCheck, EmbeddedJsonMustBeOneObject) {
  json bundle = support::load_bundle_fixture("sound");
  // The text must parse to exactly one JSON object. A quoted object is a string, a second object
  // is extra text, and neither the leading bytes of the fifth case nor single quotes parse.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", ""},
      {" \n{\"a\":{\"b\":[1,2]}} ", ""},
      {"\"{}\"", "Backup data_json must contain an object."},
      {"{} {}", "Backup data_json is not valid JSON."},
      {"\xEF\xBB\xBF{}", "Backup data_json is not valid JSON."},
      {"{'a':1}", "Backup data_json is not valid JSON."},
  };
  for (const auto& [text, expected] : cases) {
    // Each case overwrites the first record's data_json in the same bundle, so earlier cases leave
    // nothing behind.
    bundle["records"][0]["data_json"] = text;
    EXPECT_EQ(validate_backup_bundle(bundle).value_or(""), expected) << text;
  }
}

TEST(BackupBundleCheck, NullableRunColumnsMayBeAbsentNullOrText) {
  json bundle = support::load_bundle_fixture("sound");
  auto& run = bundle["workflow_runs"][0];
  run["result_json"] = "";
  run["error"] = nullptr;
  run.erase("finished_at");
  EXPECT_EQ(validate_backup_bundle(bundle), std::nullopt);
  // The run passed just before, so this one change, an object in error, is the only cause of the
  // refusal.
  run["error"] = json::object();
  EXPECT_EQ(validate_backup_bundle(bundle).value_or(""), "Backup workflow run has invalid error.");
}

TEST(BackupBundleCheck, RowsAreCheckedOneAfterAnother) {
  // The second row's duplicate id is reported before the third row's missing field.
  json bundle = support::load_bundle_fixture("sound");
  // The appended copy repeats the first workspace's id, and the third row has nothing but an id.
  // The duplicate is reported, not the missing fields, so the check stops at the first faulty row
  // in order.
  bundle["workspaces"].push_back(bundle["workspaces"][0]);
  bundle["workspaces"].push_back({{"id", "ws_c"}});
  EXPECT_EQ(validate_backup_bundle(bundle).value_or(""), "Backup contains a duplicate workspaces ID.");
  // Only workspaces of this bundle count, and only those listed before the reference.
  bundle = support::load_bundle_fixture("sound");
  // The workflow itself is not reported. The refusal is of its run, which no longer shares the
  // workflow's workspace.
  bundle["workflows"][0]["workspace_id"] = "ws_b";
  EXPECT_EQ(validate_backup_bundle(bundle).value_or(""),
            "Backup workflow run references a missing or different workspace workflow.");
}
