/*
 * Tests the protected backup store from validation to disk. It covers the folder and envelope
 * checks, names that carry a millisecond stamp and a per-installation tag, and pruning into
 * recent, daily and weekly points within a bounded retention. It also covers the write, list,
 * latest and read commands as the page calls them. Each test builds its own temporary folders.
 * Installation wraps one data folder, so two can share a backup folder while each lists, picks
 * latest and prunes only its own tagged files.
 */
#include "backup/protected_backup_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

using nlohmann::json;

// An envelope the validator accepts. Tests vary the export time or the ciphertext, which can be
// made large enough to pass a file size limit.
std::string envelope(const std::string& exported_at = "2026-03-04T09:15:02.123Z",
                     const std::string& ciphertext = "c2VjcmV0") {
  return json{{"format", "lindenvale-protected-backup"},
              {"version", 1},
              {"algorithm", "AES-GCM-256"},
              {"exported_at", exported_at},
              {"iv", "AAAAAAAAAAAAAAAA"},
              {"ciphertext", ciphertext}}
      .dump();
}

// One installation: its own data folder, and the commands as the page calls them.
struct Installation {
  // Only the data folder of the host context is set. The device tag is kept there, and the first
  // write creates it.
  explicit Installation(const std::filesystem::path& data_dir) { host.data_dir = data_dir; }
  HostContext host;

  // Retention defaults to 30 and is sent as a number. The store bounds it to 3 through 60.
  CommandResult write(const std::filesystem::path& folder, std::uint64_t retention = 30,
                      const std::string& contents = envelope()) {
    return testing_support::call_command(
        "write_protected_backup", {{"directory", folder.string()}, {"contents", contents}, {"retention", retention}},
        host);
  }
  CommandResult list(const std::string& folder) {
    return testing_support::call_command("list_protected_backups", {{"directory", folder}}, host);
  }
  CommandResult latest(const std::string& folder) {
    return testing_support::call_command("read_latest_protected_backup", {{"directory", folder}}, host);
  }
  CommandResult read(const std::string& folder, const std::string& name) {
    return testing_support::call_command("read_protected_backup", {{"directory", folder}, {"name", name}}, host);
  }
  // Empty when no tag file exists yet or its contents do not read as a tag.
  std::string tag() const { return read_backup_device_tag(host.data_dir).value_or(""); }
};

// validate_backup_folder returns the trimmed path or throws a BackupStoreError, whose message is
// compared. A folder that does not exist yet is accepted, but an existing regular file is not.
TEST(ProtectedBackupFolder, IsAnAbsolutePathWithoutAFileInItsPlace) {
  testing_support::TempFolder folder;
  testing_support::write_text_file(folder.path() / "plain.txt", "x");
  struct Case {
    std::string directory;
    std::string outcome;  // the folder, or the message
  };
  // Leading and trailing blanks, newlines included, are trimmed first. A drive-letter or ~ path
  // counts as relative. The explicit length keeps the NUL inside the string, so that case gets its
  // own message.
  const Case cases[] = {
      {"", "Backup folder is required."},
      {" \t\n", "Backup folder is required."},
      {"Backups", "Backup folder must be an absolute path."},
      {"~/Backups", "Backup folder must be an absolute path."},
      {"C:\\Users\\ana\\Backups", "Backup folder must be an absolute path."},
      {std::string("/tmp/a\0b", 8), "Backup folder is not a valid path."},
      {(folder.path() / "plain.txt").string(), "Backup location points to a file, not a folder."},
      {"  " + (folder.path() / "new" / "deeper").string() + " \n", (folder.path() / "new" / "deeper").string()},
      {folder.path().string(), folder.path().string()},
  };
  for (const auto& c : cases) {
    std::string outcome;
    try {
      outcome = validate_backup_folder(c.directory).string();
    } catch (const BackupStoreError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.directory;
  }
}

// validate_protected_envelope returns the export timestamp of a valid envelope and throws
// otherwise. Unknown members are allowed. version must be the integer 1, not a string or the float
// 1.0. An empty or non-string iv or ciphertext is refused. The timestamp must be a non-empty
// string.
TEST(ProtectedBackupEnvelope, IsCheckedBeforeAnythingIsWritten) {
  auto with = [](const std::string& key, json value) {
    json e = json::parse(envelope());
    e[key] = std::move(value);
    return e.dump();
  };
  auto without = [](const std::string& key) {
    json e = json::parse(envelope());
    e.erase(key);
    return e.dump();
  };
  const std::string refused = "Ostrabel refused to write an invalid protected-backup envelope.";
  const std::string no_time = "Protected backup is missing its export timestamp.";
  const std::pair<std::string, std::string> cases[] = {
      {envelope(), "2026-03-04T09:15:02.123Z"},
      {with("extra", "ignored"), "2026-03-04T09:15:02.123Z"},
      {"{not json", "Protected backup envelope is not valid JSON."},
      {"", "Protected backup envelope is not valid JSON."},
      {"[]", refused},
      {with("format", "other"), refused},
      {with("version", "1"), refused},
      {with("version", 1.0), refused},
      {with("version", 2), refused},
      {with("algorithm", "AES-GCM-128"), refused},
      {with("iv", ""), refused},
      {with("ciphertext", 5), refused},
      {without("ciphertext"), refused},
      {with("exported_at", ""), no_time},
      {with("exported_at", 7), no_time},
      {without("exported_at"), no_time},
  };
  for (const auto& [text, outcome] : cases) {
    std::string got;
    try {
      got = validate_protected_envelope(text);
    } catch (const BackupStoreError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, outcome) << text;
  }
}

// A backup file needs the exact lower-case prefix and suffix, whatever lies between, except the
// 0xff byte case. Names ending in .tmp or starting with a dot are not backups.
TEST(ProtectedBackupNames, CarryTheStampAndThisInstallationsTag) {
  const std::pair<std::string, bool> files[] = {
      {"lindenvale-auto-1741079702123.ldvbackup", true},
      {"lindenvale-auto-1741079702123-0a1b2c3d4e5f.ldvbackup", true},
      {"lindenvale-auto-anything.ldvbackup", true},
      {"LINDENVALE-AUTO-1.LDVBACKUP", false},
      {"lindenvale-auto-1.ldvbackup.tmp", false},
      {".lindenvale-auto-1.ldvbackup.tmp", false},
      {"lindenvale-auto-1.json", false},
      {"notes.txt", false},
      {"lindenvale-auto-\xff.ldvbackup", false},
  };
  for (const auto& [name, valid] : files) EXPECT_EQ(is_protected_backup_file(name), valid) << name;

  const std::string tag = "0a1b2c3d4e5f";
  EXPECT_EQ(protected_backup_name(1741079702123, tag), "lindenvale-auto-1741079702123-0a1b2c3d4e5f.ldvbackup");
  // A stamp is returned only when the name ends in this tag with a run of decimal digits before it
  // that fits in 64 bits. Another tag, no tag, an empty or non-decimal stamp, an overflowing stamp
  // or a .tmp suffix gives nothing.
  const std::pair<std::string, std::optional<std::uint64_t>> stamps[] = {
      {"lindenvale-auto-1741079702123-0a1b2c3d4e5f.ldvbackup", 1741079702123},
      {"lindenvale-auto-0-0a1b2c3d4e5f.ldvbackup", 0},
      {"lindenvale-auto-1741079702123-ffffffffffff.ldvbackup", std::nullopt},  // another installation
      {"lindenvale-auto-1741079702123.ldvbackup", std::nullopt},
      {"lindenvale-auto--0a1b2c3d4e5f.ldvbackup", std::nullopt},
      {"lindenvale-auto-12a-0a1b2c3d4e5f.ldvbackup", std::nullopt},
      {"lindenvale-auto-99999999999999999999999-0a1b2c3d4e5f.ldvbackup", std::nullopt},
      {"lindenvale-auto-1-0a1b2c3d4e5f.ldvbackup.tmp", std::nullopt},
  };
  for (const auto& [name, stamp] : stamps) EXPECT_EQ(own_backup_stamp(name, tag), stamp) << name;
}

// ensure_backup_device_tag makes a 12-character lower-case hex tag only when none can be read,
// then returns the same one. It stores the tag in backup-device-id with owner-only read and write
// permission.
TEST(ProtectedBackupTag, IsMadeOnceAndKeptInTheDataFolder) {
  testing_support::TempFolder folder;
  const auto data = folder.path() / "data";
  EXPECT_EQ(read_backup_device_tag(data), std::nullopt);
  const std::string tag = ensure_backup_device_tag(data);
  EXPECT_EQ(tag.size(), 12u);
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ensure_backup_device_tag(data), tag);
  EXPECT_EQ(read_backup_device_tag(data), tag);
  struct stat st {};
  ASSERT_EQ(::stat((data / "backup-device-id").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A damaged file gives way to a new tag.
  testing_support::write_text_file(data / "backup-device-id", "not a tag");
  EXPECT_EQ(read_backup_device_tag(data), std::nullopt);
  const std::string fresh = ensure_backup_device_tag(data);
  EXPECT_EQ(fresh.size(), 12u);
  EXPECT_EQ(read_backup_device_tag(data), fresh);
}

// Stamps of files written at noon every `step_days` days, newest first.
std::vector<std::uint64_t> noon_stamps(int count, int step_days, std::uint64_t first_day) {
  // Walks i down from count - 1, so the newest stamp comes first, the order select_kept_backups is
  // given. Each stamp is noon, so stamp / kDayMs is its day. For example, count 3, step 4 and
  // first_day 20006 give days 20014, 20010 and 20006.
  std::vector<std::uint64_t> stamps;
  for (int i = count - 1; i >= 0; --i)
    stamps.push_back((first_day + static_cast<std::uint64_t>(i) * step_days) * kDayMs + kDayMs / 2);
  return stamps;
}

// Turns kept flags back into day offsets from first_day, newest first, so expectations stay small
// numbers.
std::vector<std::uint64_t> kept_days(const std::vector<std::uint64_t>& stamps, const std::vector<bool>& kept,
                                     std::uint64_t first_day) {
  std::vector<std::uint64_t> days;
  for (std::size_t i = 0; i < stamps.size(); ++i)
    if (kept[i]) days.push_back(stamps[i] / kDayMs - first_day);
  return days;
}

// select_kept_backups returns one flag per stamp, in the given order, and fills the per-tier
// counters in the outcome.
TEST(ProtectedBackupPruning, KeepsRecentThenDailyThenWeeklyPoints) {
  // Day 20006 begins a week bucket, so day d of the test lies in week d / 7.
  const std::uint64_t first_day = 20006;
  {
    // 40 files, one every 4 days: the 8 newest, 14 newest of further days, then one per week to 30.
    const auto stamps = noon_stamps(40, 4, first_day);
    PruneOutcome counts;
    const auto kept = select_kept_backups(stamps, 30, counts);
    // Files lie on days 0, 4 and so on up to 156. Recent keeps 156 down to 128. Daily keeps 14
    // more, 124 down to 72. Weekly takes the newest file of each earlier week: 68 in week 9 passes
    // over 64 in the same week, then 60, 52, 48, 40, 32, 24 and 20 follow, where the total reaches
    // 30.
    const std::vector<std::uint64_t> expected = {156, 152, 148, 144, 140, 136, 132, 128,  // recent
                                                 124, 120, 116, 112, 108, 104, 100, 96,
                                                 92,  88,  84,  80,  76,  72,             // daily
                                                 68,  60,  52,  48,  40,  32,  24,  20};  // weekly
    EXPECT_EQ(kept_days(stamps, kept, first_day), expected);
    EXPECT_EQ(counts.kept_recent, 8u);
    EXPECT_EQ(counts.kept_daily, 14u);
    EXPECT_EQ(counts.kept_weekly, 8u);
    EXPECT_EQ(counts.kept_total, 30u);
  }
  {
    // Ten files of one day: the 8 newest stay, below the budget; no walk goes past the last file.
    std::vector<std::uint64_t> stamps;
    // The stamps are a minute apart on one day, newest first, so flags 8 and 9 belong to the two
    // oldest.
    for (int i = 9; i >= 0; --i) stamps.push_back(first_day * kDayMs + static_cast<std::uint64_t>(i) * 60'000);
    PruneOutcome counts;
    const auto kept = select_kept_backups(stamps, 30, counts);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), true), 8);
    EXPECT_TRUE(kept[7] && !kept[8] && !kept[9]);
    EXPECT_EQ(counts.kept_total, 8u);
    EXPECT_EQ(counts.kept_daily, 0u);
    EXPECT_EQ(counts.kept_weekly, 0u);
  }
  // Retention is bounded to 3…60.
  const auto weekly = noon_stamps(70, 7, first_day);
  // With 70 files a week apart there are enough distinct weeks for the kept total to reach each
  // bound exactly.
  for (const auto& [retention, total] : {std::pair<std::uint64_t, std::uint64_t>{0, 3}, {1, 3}, {500, 60}}) {
    PruneOutcome counts;
    const auto kept = select_kept_backups(weekly, retention, counts);
    EXPECT_EQ(counts.kept_total, total) << retention;
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(kept.begin(), kept.end(), true)), total) << retention;
  }
}

// Pruning to 30 removes 10 of the 40 own files. A file of another tag, one without a tag and a
// link named as the oldest own file all stay. The link is neither counted, listed nor removed, and
// its target keeps its contents.
TEST(ProtectedBackupPruning, RemovesOnlyThisInstallationsFilesOnDisk) {
  testing_support::TempFolder folder;
  const auto backups = folder.path() / "backups";
  std::filesystem::create_directories(backups);
  const std::string tag = "0a1b2c3d4e5f";
  const std::uint64_t first_day = 20006;
  for (std::uint64_t stamp : noon_stamps(40, 4, first_day))
    testing_support::write_text_file(backups / protected_backup_name(stamp, tag), envelope());
  testing_support::write_text_file(backups / protected_backup_name(first_day * kDayMs, "ffffffffffff"), envelope());
  testing_support::write_text_file(backups / "lindenvale-auto-1.ldvbackup", envelope());
  const auto outside = folder.path() / "outside.ldvbackup";
  testing_support::write_text_file(outside, envelope());
  std::filesystem::create_symlink(outside, backups / protected_backup_name(first_day * kDayMs + 1, tag));

  const PruneOutcome outcome = prune_protected_backups(backups, tag, 30);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.removed, 10u);
  EXPECT_EQ(outcome.kept_total, 30u);
  EXPECT_EQ(list_own_backups(backups, tag).size(), 30u);
  EXPECT_TRUE(std::filesystem::exists(backups / protected_backup_name(first_day * kDayMs, "ffffffffffff")));
  EXPECT_TRUE(std::filesystem::exists(backups / "lindenvale-auto-1.ldvbackup"));
  EXPECT_TRUE(std::filesystem::is_symlink(backups / protected_backup_name(first_day * kDayMs + 1, tag)));
  EXPECT_EQ(testing_support::read_text_file(outside), envelope());
}

// The write command creates the missing folder and the device tag. It writes the envelope
// unchanged with owner-only permissions, then prunes and replies with members in a fixed order.
TEST(ProtectedBackupWrite, WritesANewPrivateFileAndPrunesTheOldOnes) {
  testing_support::TempFolder folder;
  Installation one(folder.path() / "data");
  const auto backups = folder.path() / "docs" / "Ostrabel Backups";  // made by the write

  CommandResult first = one.write(backups, 3);
  ASSERT_TRUE(first.ok) << first.error;
  const std::string tag = one.tag();
  ASSERT_EQ(tag.size(), 12u);
  const auto& reply = first.value;
  std::vector<std::string> members;
  // The reply keeps its members in insertion order, so this list pins that order.
  for (const auto& [key, value] : reply.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"path", "removed", "saved_at", "kept_recent", "kept_daily",
                                               "kept_weekly", "kept_total", "prune_error"}));
  const std::filesystem::path path = reply["path"].get<std::string>();
  EXPECT_EQ(path.parent_path(), backups);
  EXPECT_TRUE(own_backup_stamp(path.filename().string(), tag).has_value()) << path;
  EXPECT_EQ(reply["saved_at"], "2026-03-04T09:15:02.123Z");
  EXPECT_EQ(reply["kept_total"], 1);
  EXPECT_EQ(reply["prune_error"], "");
  EXPECT_EQ(testing_support::read_text_file(path), envelope());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Five writes at retention 0 leave three files, both on disk and in the listing.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(one.write(backups, 0).ok);
  CommandResult listed = one.list(backups.string());
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 3u);  // retention 0 counts as 3
  EXPECT_EQ(testing_support::names_in_folder(backups).size(), 3u);
  std::vector<std::string> names;
  for (const auto& file : listed.value) names.push_back(file["name"]);
  std::vector<std::string> sorted = names;
  // Sorts a copy by the stamp decoded from each name, newest first; the listing must already be in
  // that order.
  std::sort(sorted.begin(), sorted.end(),
            [&](const auto& a, const auto& b) { return *own_backup_stamp(a, tag) > *own_backup_stamp(b, tag); });
  EXPECT_EQ(names, sorted);  // newest first

  // latest is the first listed file, with its contents and their size in bytes.
  CommandResult latest = one.latest(backups.string());
  ASSERT_TRUE(latest.ok) << latest.error;
  EXPECT_EQ(latest.value["name"], names.front());
  EXPECT_EQ(latest.value["contents"], envelope());
  EXPECT_EQ(latest.value["size"], envelope().size());

  // A refused envelope writes nothing.
  CommandResult refused = one.write(backups, 30, "{}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Ostrabel refused to write an invalid protected-backup envelope.");
  EXPECT_EQ(testing_support::names_in_folder(backups).size(), 3u);
}

// A name held by a finished file makes the write try the next millisecond. Temporary leftovers of
// this tag are removed before the name is chosen, while another tag's leftover stays.
TEST(ProtectedBackupWrite, TakesTheNextMillisecondWhenANameIsTakenAndTidiesLeftovers) {
  testing_support::TempFolder folder;
  const auto data = folder.path() / "data";
  const auto backups = folder.path() / "backups";
  std::filesystem::create_directories(backups);
  const std::string tag = ensure_backup_device_tag(data);
  const std::uint64_t now = 1'741'079'702'123;
  // now is held by a finished file, and now + 1 only by a temporary one of this tag. now - 9 has
  // temporaries of this tag and of another.
  testing_support::write_text_file(backups / protected_backup_name(now, tag), "earlier");
  testing_support::write_text_file(backups / ("." + protected_backup_name(now + 1, tag) + ".tmp"),
                                   "half");  // taken too
  testing_support::write_text_file(backups / ("." + protected_backup_name(now - 9, tag) + ".tmp"),
                                   "interrupted");  // a leftover
  testing_support::write_text_file(backups / ("." + protected_backup_name(now - 9, "ffffffffffff") + ".tmp"), "theirs");

  const ProtectedBackupWrite write = write_protected_backup(data, backups.string(), envelope(), 30, now);
  // The leftover that held now + 1 is tidied first, so that name is free again.
  EXPECT_EQ(write.path, backups / protected_backup_name(now + 1, tag));
  EXPECT_EQ(testing_support::read_text_file(backups / protected_backup_name(now, tag)), "earlier");
  EXPECT_EQ(testing_support::names_in_folder(backups),
            (std::set<std::string>{protected_backup_name(now, tag), protected_backup_name(now + 1, tag),
                                   "." + protected_backup_name(now - 9, "ffffffffffff") + ".tmp"}));
  // Both now and now + 1 are now finished files, so the same now lands on now + 2.
  const ProtectedBackupWrite again = write_protected_backup(data, backups.string(), envelope(), 30, now);
  EXPECT_EQ(again.path, backups / protected_backup_name(now + 2, tag));
}

// Writes alternate half a second apart within one day, each with retention 3. Every prune looks
// only at its own tag, so three files of each installation remain.
TEST(ProtectedBackupWrite, TwoInstallationsShareOneFolderWithoutPruningEachOther) {
  testing_support::TempFolder folder;
  const auto backups = folder.path() / "Synced" / "Ostrabel Backups";
  Installation office(folder.path() / "office");
  Installation laptop(folder.path() / "laptop");
  const std::uint64_t day = 20006 * kDayMs;
  // Tags are made before any write, so the two can be compared up front.
  ensure_backup_device_tag(office.host.data_dir);
  ensure_backup_device_tag(laptop.host.data_dir);
  ASSERT_NE(office.tag(), laptop.tag());
  for (int i = 0; i < 10; ++i) {
    // Interleaved writes within one day; each keeps its own three newest.
    write_protected_backup(office.host.data_dir, backups.string(), envelope(), 3,
                           day + static_cast<std::uint64_t>(i) * 1000);
    write_protected_backup(laptop.host.data_dir, backups.string(), envelope(), 3,
                           day + static_cast<std::uint64_t>(i) * 1000 + 500);
  }
  EXPECT_EQ(testing_support::names_in_folder(backups).size(), 6u);
  for (Installation* installation : {&office, &laptop}) {
    CommandResult listed = installation->list(backups.string());
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.value.size(), 3u);
    // Each listed name must decode under this installation's tag, so the other's files never
    // appear.
    for (const auto& file : listed.value)
      EXPECT_TRUE(own_backup_stamp(file["name"].get<std::string>(), installation->tag()));
  }
  // "Latest" is this installation's newest, although the laptop wrote after it.
  CommandResult latest = office.latest(backups.string());
  ASSERT_TRUE(latest.ok);
  // Office last wrote at day + 9000. The laptop's file at day + 9500 is newer but carries the
  // other tag.
  EXPECT_EQ(latest.value["name"], protected_backup_name(day + 9000, office.tag()));
  // Any backup file of the folder can still be read by name, the other installation's too.
  CommandResult other = office.read(backups.string(), protected_backup_name(day + 9500, laptop.tag()));
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_EQ(other.value["contents"], envelope());
}

// Listing orders by the stamp in each name. The modification time is only reported, as
// modified_ms.
TEST(ProtectedBackupWrite, OrderFollowsTheNameWhateverTheModificationTime) {
  testing_support::TempFolder folder;
  Installation one(folder.path() / "data");
  const auto backups = folder.path() / "backups";
  const std::string tag = ensure_backup_device_tag(one.host.data_dir);
  std::filesystem::create_directories(backups);
  const std::uint64_t day = 20006 * kDayMs;
  for (int i = 0; i < 3; ++i)
    testing_support::write_text_file(backups / protected_backup_name(day + i, tag), envelope());
  // A sync tool rewrote the times: the oldest name now has the newest time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>((day + 5 * kDayMs) / 1000), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (backups / protected_backup_name(day, tag)).c_str(), times, 0), 0);

  CommandResult listed = one.list(backups.string());
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 3u);
  EXPECT_EQ(listed.value[0]["name"], protected_backup_name(day + 2, tag));
  EXPECT_EQ(listed.value[2]["name"], protected_backup_name(day, tag));
  EXPECT_EQ(listed.value[2]["modified_ms"], day + 5 * kDayMs);
}

// read trims blanks and refuses a name with either kind of separator, a NUL, or nothing but
// blanks. Any other name that is not a backup name, or is a symbolic link, gets one message. A
// directory and an absent name both read as no longer existing.
TEST(ProtectedBackupRead, AcceptsOnlyBackupFilesOfTheFolder) {
  testing_support::TempFolder folder;
  Installation one(folder.path() / "data");
  const auto backups = folder.path() / "backups";
  std::filesystem::create_directories(backups);
  const std::string dir = backups.string();
  testing_support::write_text_file(backups / "lindenvale-auto-5.ldvbackup", envelope());
  testing_support::write_text_file(backups / "LINDENVALE-AUTO-1.LDVBACKUP", envelope());
  testing_support::write_text_file(backups / "notes.txt", envelope());
  // Backup-named but not a valid envelope, so reading it gives the same refusal as writing it.
  testing_support::write_text_file(backups / "lindenvale-auto-6.ldvbackup", "{\"format\": 1}");
  std::filesystem::create_directory(backups / "lindenvale-auto-7.ldvbackup");
  testing_support::write_text_file(folder.path() / "secret.ldvbackup", envelope());
  std::filesystem::create_symlink(folder.path() / "secret.ldvbackup", backups / "lindenvale-auto-8.ldvbackup");
  {
    // Larger than the limit (a sparse file): refused before it is read.
    std::ofstream created(backups / "lindenvale-auto-9.ldvbackup");
    created.close();
    std::filesystem::resize_file(backups / "lindenvale-auto-9.ldvbackup", kProtectedBackupSizeLimit + 1);
  }

  const std::string only = "Ostrabel will only read protected backup files from the configured backup folder.";
  const std::string gone = "The selected protected backup no longer exists in this folder.";
  const std::pair<std::string, std::string> cases[] = {
      {"lindenvale-auto-5.ldvbackup", ""},
      {"  lindenvale-auto-5.ldvbackup ", ""},
      {"..\\secret.ldvbackup", "Protected backup filename is invalid."},
      {"../secret.ldvbackup", "Protected backup filename is invalid."},
      {" ", "Protected backup filename is invalid."},
      {std::string("lindenvale-auto-5\0.ldvbackup", 28), "Protected backup filename is invalid."},
      {"notes.txt", only},
      {"LINDENVALE-AUTO-1.LDVBACKUP", only},
      {"lindenvale-auto-8.ldvbackup", only},  // a symbolic link
      {"lindenvale-auto-6.ldvbackup", "Ostrabel refused to write an invalid protected-backup envelope."},
      {"lindenvale-auto-7.ldvbackup", gone},
      {"lindenvale-auto-404.ldvbackup", gone},
      {"lindenvale-auto-9.ldvbackup", "Protected backup is too large for the current desktop safety limit."},
  };
  for (const auto& [name, error] : cases) {
    CommandResult read = one.read(dir, name);
    EXPECT_EQ(read.ok ? "" : read.error, error) << name;
    if (read.ok) {
      EXPECT_EQ(read.value["name"], "lindenvale-auto-5.ldvbackup");
      EXPECT_EQ(read.value["path"], (backups / "lindenvale-auto-5.ldvbackup").string());
      EXPECT_EQ(read.value["contents"], envelope());
    }
  }
  // None of the reads changed the file the link points to.
  EXPECT_EQ(testing_support::read_text_file(folder.path() / "secret.ldvbackup"), envelope());
}

// A missing folder lists as an empty array, but latest and read report it missing. A folder whose
// only file has no tag of this installation lists empty and has no latest.
TEST(ProtectedBackupRead, AMissingFolderListsEmptyAndHasNoLatest) {
  testing_support::TempFolder folder;
  Installation one(folder.path() / "data");
  const std::string missing = (folder.path() / "missing").string();
  CommandResult listed = one.list(missing);
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value, nlohmann::ordered_json::array());
  EXPECT_EQ(one.latest(missing).error, "Protected backup folder does not exist.");
  EXPECT_EQ(one.read(missing, "lindenvale-auto-1.ldvbackup").error, "Protected backup folder does not exist.");
  // The path check comes before the check that the folder exists.
  EXPECT_EQ(one.list("Backups").error, "Backup folder must be an absolute path.");

  // A folder that exists but holds nothing of this installation.
  std::filesystem::create_directories(folder.path() / "empty");
  testing_support::write_text_file(folder.path() / "empty" / "lindenvale-auto-1.ldvbackup", envelope());
  EXPECT_EQ(one.latest((folder.path() / "empty").string()).error,
            "No protected Ostrabel backup was found in this folder.");
  EXPECT_EQ(one.list((folder.path() / "empty").string()).value.size(), 0u);
}

// In a child process whose files may not grow past 16 KiB, a write fails half-way; exits 0
// when the failure was reported and the folder is left empty.
[[noreturn]] void write_under_small_file_limit(const std::filesystem::path& data, const std::filesystem::path& backups,
                                               const std::string& contents) {
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
  // process, so the store can report it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  // Soft and hard limits are both 16 KiB, well below the 64 KiB ciphertext.
  limit.rlim_cur = limit.rlim_max = rlim_t{16} * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  try {
    write_protected_backup(data, backups.string(), contents, 30, 1'741'079'702'123);
  } catch (const BackupStoreError& e) {
    error = e.what();
  }
  // rfind at position 0 checks that the message starts with this text; more detail may follow.
  const bool reported = error.rfind("Could not write protected backup: File too large", 0) == 0;
  const bool empty = std::filesystem::is_empty(backups);
  std::fprintf(stderr, "error=[%s] empty=%d\n", error.c_str(), empty ? 1 : 0);
  // _Exit ends the child without destructors or atexit handlers, so only the exit code carries the
  // outcome.
  std::_Exit(reported && empty ? 0 : 1);
}

// EXPECT_EXIT runs the write in a child process, so the file size limit never reaches this
// process. The parent then checks the folder again itself.
TEST(ProtectedBackupWrite, AFailedWriteLeavesNoTemporaryFile) {
  testing_support::TempFolder folder;
  const auto data = folder.path() / "data";
  const auto backups = folder.path() / "backups";
  ensure_backup_device_tag(data);
  std::filesystem::create_directories(backups);
  // A ciphertext of 64 KiB of A makes the file far larger than the child's limit.
  const std::string contents = envelope("2026-03-04T09:15:02.123Z", std::string(std::size_t{64} * 1024, 'A'));
  EXPECT_EXIT(write_under_small_file_limit(data, backups, contents), testing::ExitedWithCode(0),
              "error=\\[Could not write protected backup");
  EXPECT_TRUE(std::filesystem::is_empty(backups));
}

}  // namespace
}  // namespace ostrabel
