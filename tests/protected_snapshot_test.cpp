// Protected backups the host writes from the database and opens itself: the file is the
// envelope the page writes (its members in the page's order, AES-256-GCM with the tag after the
// ciphertext, base64url), files the page wrote open and restore, and a wrong key, an altered or
// cut file, or a failed write change nothing and say why in the page's sentences.
#include "backup/protected_snapshot.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <set>

#include "backup/backup_bundle.h"
#include "backup_test_support.h"

namespace ostrabel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace support = testing_support;

// Folder named by the OSTRABEL_FIXTURES_DIR build definition; the bundles and protected backups
// the tests read sit in its "bundles" and "protected" subfolders.
const std::filesystem::path kFixtures = std::filesystem::path(OSTRABEL_FIXTURES_DIR);
// The key of the fixtures: the bytes 0 to 31.
constexpr const char* kFixtureKey = "LDV1.AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
// A second key of valid form that differs from kFixtureKey, so using it reaches decryption and
// fails there with the undecryptable sentence rather than "Recovery key is invalid."
constexpr const char* kSecondKey = "LDV1.HxAdHBsaGRgXFhUUExIREA8ODQwLCgkIBwYFBAMCAQA";
constexpr std::uint64_t kNow = 1'741'079'702'123;  // 2025-03-04T09:15:02.123Z

// The plaintext of an envelope, decrypted here with the library directly (one call, no
// streaming): what any AES-256-GCM reader of the page's format gets.
std::string decrypt_directly(const std::string& envelope_text, const std::string& key) {
  // Every value is dereferenced unchecked, so callers pass only a sound envelope and a well-formed
  // key.
  const json envelope = json::parse(envelope_text);
  const auto key_bytes = *recovery_key_bytes(key);
  const std::string iv = *from_base64url(envelope["iv"].get<std::string>());
  std::string sealed = *from_base64url(envelope["ciphertext"].get<std::string>());
  // The page's layout puts the 16-byte GCM tag after the ciphertext, so the last 16 decoded bytes
  // are split off as the tag and the rest is decrypted.
  const std::string tag = sealed.substr(sealed.size() - 16);
  sealed.resize(sealed.size() - 16);
  // GCM adds no padding, so the plaintext has exactly the ciphertext's length and the final call
  // writes no further bytes.
  std::string plain(sealed.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  // The IV length is set before the key and IV go in. The envelope's 16 base64url characters
  // decode to 12 bytes.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, key_bytes.data(), reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                    reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<int>(sealed.size()));
  // The expected tag must be set after the data and before the final call, which returns 1 only
  // when the tag matches.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(tag.data()));
  unsigned char rest[16];
  const bool authentic = EVP_DecryptFinal_ex(ctx, rest, &length) == 1;
  EVP_CIPHER_CTX_free(ctx);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions returning
  // void.
  EXPECT_TRUE(authentic);
  return plain;
}

// An envelope as the page makes one, encrypted here in one call: `plaintext` with the key.
std::string envelope_of(const std::string& plaintext, const std::string& key) {
  const auto key_bytes = *recovery_key_bytes(key);
  // A fixed 12-byte IV keeps the envelope the same on every run. Twelve bytes is GCM's default
  // length, so no SET_IVLEN call is made, and it encodes to 16 base64url characters.
  const std::string iv = "twelve bytes";
  std::string sealed(plaintext.size(), '\0');
  unsigned char tag[16];
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_bytes.data(),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(sealed.data()), &length,
                    reinterpret_cast<const unsigned char*>(plaintext.data()), static_cast<int>(plaintext.size()));
  // In GCM the final call produces no bytes. The tag only exists once it has run, so GET_TAG must
  // come after it.
  EVP_EncryptFinal_ex(ctx, tag, &length);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
  EVP_CIPHER_CTX_free(ctx);
  // The tag goes after the ciphertext, the layout decrypt_directly and the host both split.
  sealed.append(reinterpret_cast<const char*>(tag), 16);
  // ordered_json keeps insertion order, so the members come out in the order the first test
  // checks.
  ordered_json envelope;
  envelope["format"] = "lindenvale-protected-backup";
  envelope["version"] = 1;
  envelope["algorithm"] = "AES-GCM-256";
  envelope["exported_at"] = "2025-03-04T09:15:02.123Z";
  envelope["iv"] = to_base64url(iv);
  envelope["ciphertext"] = to_base64url(sealed);
  // dump() with no indent gives the compact text the page writes.
  return envelope.dump();
}

// Each test gets a fresh temporary folder holding a data directory and a new local database. The
// backup folder is not created here: write or the test itself makes it.
class ProtectedSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    host.data_dir = folder.path() / "data";
    std::filesystem::create_directories(host.data_dir);
    support::create_local_database(host.database_path());
  }
  // Every command is pointed at this test's backup folder by adding "directory" to its arguments.
  CommandResult call(const std::string& command, json args) {
    args["directory"] = backups.string();
    return support::call_command(command, args, host);
  }
  CommandResult write(const std::string& key = kFixtureKey) {
    return call("write_protected_snapshot", {{"recovery_key", key}, {"retention", 30}});
  }
  // An empty name makes the command pick the newest backup in the folder.
  CommandResult test(const std::string& name, const std::string& key = kFixtureKey) {
    return call("test_protected_backup", {{"name", name}, {"recovery_key", key}});
  }
  CommandResult restore(const std::string& name, const std::string& key = kFixtureKey) {
    return call("restore_protected_backup", {{"name", name}, {"recovery_key", key}});
  }
  // Loads a fixture bundle through restore_desktop_backup to put the database in a known state;
  // "sound" fills it and "empty" clears it.
  CommandResult restore_bundle(const std::string& fixture) {
    const json bundle = json::parse(support::read_text_file(kFixtures / "bundles" / (fixture + ".json")));
    return support::call_command("restore_desktop_backup", {{"bundle", bundle}}, host);
  }
  // Returns an empty set while the folder does not exist, as it does before any successful write.
  std::set<std::string> files() const {
    std::set<std::string> names;
    if (!std::filesystem::exists(backups)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(backups)) names.insert(entry.path().filename());
    return names;
  }

  support::TempFolder folder;
  HostContext host;
  // Initialised after `folder` because members are built in declaration order and this reads
  // folder's path.
  std::filesystem::path backups = folder.path() / "Ostrabel Backups";
};

TEST_F(ProtectedSnapshot, WritesThePagesEnvelopeStraightFromTheDatabase) {
  ASSERT_TRUE(restore_bundle("sound").ok);
  // The function is called directly with kNow rather than through the command, so the file name
  // and exported_at are fixed.
  const ProtectedBackupWrite written = write_protected_snapshot(host, backups.string(), kFixtureKey, 30, kNow);
  EXPECT_EQ(written.saved_at, "2025-03-04T09:15:02.123Z");
  // Retention of 30 with a single file keeps just that one.
  EXPECT_EQ(written.prune.kept_total, 1u);
  ASSERT_EQ(files(), std::set<std::string>{written.path.filename().string()});
  // The name carries kNow in milliseconds after the fixed prefix.
  EXPECT_TRUE(written.path.filename().string().starts_with("lindenvale-auto-1741079702123-"));

  const std::string text = support::read_text_file(written.path);
  const ordered_json envelope = ordered_json::parse(text);
  std::vector<std::string> members;
  for (const auto& [name, value] : envelope.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"format", "version", "algorithm", "exported_at", "iv", "ciphertext"}));
  EXPECT_EQ(text, envelope.dump());  // compact, as the page writes it
  EXPECT_EQ(envelope["exported_at"], "2025-03-04T09:15:02.123Z");
  // Sixteen base64url characters decode to the 12-byte IV.
  EXPECT_EQ(envelope["iv"].get<std::string>().size(), 16u);
  // The recovery key text must never appear in the written file.
  EXPECT_EQ(text.find(kFixtureKey), std::string::npos);

  // The plaintext is the bundle's compact text, as the export writes it.
  const json plain = json::parse(decrypt_directly(text, kFixtureKey));
  std::string exported;
  ASSERT_TRUE(write_backup_snapshot(host, exported).ok());
  json expected = json::parse(exported);
  // The two snapshots are taken at different moments, so only exported_at is copied across before
  // comparing.
  expected["exported_at"] = plain["exported_at"];
  EXPECT_EQ(plain, expected);
  EXPECT_EQ(plain["records"].size(), 2u);
}

TEST_F(ProtectedSnapshot, TestsAndRestoresItsOwnFilesAndThoseThePageWrote) {
  ASSERT_TRUE(restore_bundle("sound").ok);
  const auto sound = support::dump_tables(host.database_path());
  ASSERT_TRUE(write().ok);
  // A file the page wrote with the same key, newer than the host's.
  const std::string page_made = protected_backup_name(1'999'999'999'999, *read_backup_device_tag(host.data_dir));
  std::filesystem::copy_file(kFixtures / "protected" / "page-made.ldvbackup", backups / page_made);

  auto newest = test("");
  ASSERT_TRUE(newest.ok) << newest.error;
  EXPECT_EQ(newest.value["name"], page_made);
  EXPECT_EQ(newest.value["workspaces"], 2);
  EXPECT_EQ(newest.value["records"], 2);
  EXPECT_EQ(newest.value["workflows"], 2);
  // A null refusal means the decrypted bundle passed the check.
  EXPECT_TRUE(newest.value["refusal"].is_null());

  // Emptying the database first proves that restore brings back every table exactly as it was in
  // "sound".
  ASSERT_TRUE(restore_bundle("empty").ok);
  ASSERT_TRUE(restore(page_made).ok);
  EXPECT_EQ(support::dump_tables(host.database_path()), sound);
  const std::string own =
      *std::find_if(files().begin(), files().end(), [&](const std::string& n) { return n != page_made; });
  ASSERT_TRUE(restore_bundle("empty").ok);
  ASSERT_TRUE(restore(own).ok);
  EXPECT_EQ(support::dump_tables(host.database_path()), sound);
}

TEST_F(ProtectedSnapshot, AWrongKeyOrAnAlteredFileOpensNothingAndChangesNothing) {
  ASSERT_TRUE(restore_bundle("sound").ok);
  ASSERT_TRUE(write().ok);
  const std::string name = *files().begin();
  const std::string text = support::read_text_file(backups / name);
  const auto before = support::dump_tables(host.database_path());
  const std::string undecryptable = "Protected backup could not be decrypted. Check the recovery key and try again.";

  std::string altered = text;
  // The prefix "\"ciphertext\":\"" is 14 characters, so the flipped character is the 27th of the
  // ciphertext.
  altered[text.find("\"ciphertext\":\"") + 40] ^= 1;  // still base64url: A/B, 0/1…
  std::string bad_character = text;
  // '+' belongs to standard base64 but not to base64url, so decoding fails; it reports the same
  // sentence as a wrong key.
  bad_character[text.find("\"ciphertext\":\"") + 40] = '+';
  // Dropping 40 characters removes the closing quote and brace plus 38 ciphertext characters. That
  // is more than the roughly 22 that encode the 16-byte tag, and the re-closed text is still valid
  // JSON.
  const std::string cut = text.substr(0, text.size() - 40) + "\"}";
  const std::pair<std::string, std::string> altered_files[] = {
      {altered, undecryptable},
      {bad_character, undecryptable},
      {cut, undecryptable},  // its tag is gone
      {text.substr(0, text.size() / 2), "Protected backup envelope is not valid JSON."},
      {envelope_of("not json", kFixtureKey), undecryptable},
  };
  for (const auto& [contents, message] : altered_files) {
    support::write_text_file(backups / name, contents);
    EXPECT_EQ(test(name).error, message);
    EXPECT_EQ(restore(name).error, message);
    // No refusal may touch the database.
    EXPECT_EQ(support::dump_tables(host.database_path()), before);
  }
  support::write_text_file(backups / name, text);
  EXPECT_EQ(test(name, kSecondKey).error, undecryptable);
  EXPECT_EQ(restore(name, kSecondKey).error, undecryptable);
  // Keys of invalid form: empty, too short, one character too long, and missing their first
  // character. Both test and write reject these before any decryption or file write.
  for (const std::string& key :
       {std::string(), std::string("LDV1.short"), std::string(kFixtureKey) + "A", std::string(kFixtureKey).substr(1)}) {
    EXPECT_EQ(test(name, key).error, "Recovery key is invalid.") << key;
    EXPECT_EQ(write(key).error, "Recovery key is invalid.") << key;
  }
  EXPECT_EQ(support::dump_tables(host.database_path()), before);
  // The invalid-key writes left no file, so only the original remains.
  EXPECT_EQ(files().size(), 1u);
  // The file itself is checked before the key: a wrong file is named first.
  EXPECT_EQ(test("notes.txt", "").error,
            "Ostrabel will only read protected backup files from the configured backup folder.");
}

TEST_F(ProtectedSnapshot, ABundleTheCheckRefusesIsReportedByATestAndNeverRestored) {
  ASSERT_TRUE(restore_bundle("sound").ok);
  const auto before = support::dump_tables(host.database_path());
  std::filesystem::create_directories(backups);
  const std::string name = "lindenvale-auto-1-0a1b2c3d4e5f.ldvbackup";
  // Written with an escape where the page would write none: read all the same.
  std::string envelope =
      envelope_of(support::read_text_file(kFixtures / "bundles" / "workspace_name_blank.json"), kFixtureKey);
  // Index of the first ciphertext character, just after the 14-character prefix.
  const auto at = envelope.find("\"ciphertext\":\"") + 14;
  const char first = envelope[at];
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(first));
  envelope.replace(at, 1, escaped);
  support::write_text_file(backups / name, envelope);

  auto tested = test(name);
  ASSERT_TRUE(tested.ok) << tested.error;
  // A test decrypts the backup and reports the bundle check's refusal as a value. A restore turns
  // the same refusal into an error and leaves the database as it was.
  EXPECT_EQ(tested.value["refusal"], "Backup name is missing or invalid.");
  EXPECT_EQ(restore(name).error, "Backup name is missing or invalid.");
  EXPECT_EQ(support::dump_tables(host.database_path()), before);
}

TEST_F(ProtectedSnapshot, AFailedWriteLeavesNoFileBehind) {
  ASSERT_TRUE(restore_bundle("sound").ok);
  // A blank workflow name makes the snapshot fail the bundle check, and the write must fail before
  // any file appears.
  support::run_sql(host.database_path(), "UPDATE workflows SET name = ' ' WHERE id = 'wf_1'");
  auto refused = write();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Backup name is missing or invalid.");
  EXPECT_TRUE(files().empty());

  // A regular file stands where the backup folder should be.
  support::write_text_file(folder.path() / "a file", "x");
  auto in_a_file = support::call_command(
      "write_protected_snapshot",
      {{"directory", (folder.path() / "a file").string()}, {"recovery_key", kFixtureKey}, {"retention", 30}}, host);
  EXPECT_EQ(in_a_file.error, "Backup location points to a file, not a folder.");
}

TEST(ProtectedSnapshotText, KeysTimesAndBase64urlAreThePagesForms) {
  EXPECT_EQ(iso_time_of_ms(kNow), "2025-03-04T09:15:02.123Z");
  EXPECT_EQ(iso_time_of_ms(0), "1970-01-01T00:00:00.000Z");
  const auto key = recovery_key_bytes(kFixtureKey);
  ASSERT_TRUE(key.has_value());
  for (std::size_t i = 0; i < key->size(); ++i) EXPECT_EQ((*key)[i], i);
  // Lengths 0 to 6 cover every remainder of length modulo 3, and the last case covers high bytes.
  for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\xfd"})
    EXPECT_EQ(from_base64url(to_base64url(text)), text);
  // Bytes fb ff give the six-bit groups 62, 63 and 60, which are "+/8=" in standard base64 and
  // "-_8" in base64url without padding.
  EXPECT_EQ(to_base64url("\xfb\xff"), "-_8");
  // One character holds only 6 bits and so encodes no whole byte; "AA=A" has padding in the
  // middle.
  EXPECT_EQ(from_base64url("A"), std::nullopt);
  EXPECT_EQ(from_base64url("AA=A"), std::nullopt);
}

// A large ciphertext is decoded and decrypted a block at a time: a character no base64url text
// has, a changed character or a cut anywhere, at the blocks' boundaries too, refuses the whole
// text with the same sentence, and a sound one decrypts to its every byte.
TEST(ProtectedSnapshotText, ALargeCiphertextDecryptsWholeOrNotAtAll) {
  const std::string undecryptable = "Protected backup could not be decrypted. Check the recovery key and try again.";
  std::string plaintext = R"({"notes":")";
  // Builds a JSON text of over 700,000 bytes; "\\n" is a JSON escape inside the notes string.
  for (int i = 0; plaintext.size() < 700'000; ++i) plaintext += "line " + std::to_string(i) + " \\n ";
  plaintext += "\"}";
  const std::string text = envelope_of(plaintext, kFixtureKey);
  // `first` indexes the first ciphertext character and `characters` counts the characters up to
  // its closing quote.
  const std::size_t first = text.find("\"ciphertext\":\"") + std::string_view("\"ciphertext\":\"").size();
  const std::size_t characters = text.find('"', first) - first;
  constexpr std::size_t kBlock = 262'144;  // characters decoded at a time
  // At least three blocks, so that both boundaries, kBlock and 2*kBlock, fall inside the
  // ciphertext.
  ASSERT_GT(characters, 3 * kBlock);

  const auto decrypted = [&](const std::string& envelope) {
    return std::string(decrypt_protected_envelope(read_protected_envelope(envelope), kFixtureKey).text());
  };
  EXPECT_EQ(decrypted(text), plaintext);

  // Another character in place of the one at `at` (of the ciphertext's characters).
  const auto with_character = [&](std::size_t at, char c) {
    std::string changed = text;
    changed[first + at] = c;
    return changed;
  };
  // Gives a base64url character different from the one at `at`, so the text still decodes but to
  // changed bytes.
  const auto other = [&](std::size_t at) { return text[first + at] == 'A' ? 'B' : 'A'; };
  // The ciphertext cut to its first `kept` characters.
  const auto cut = [&](std::size_t kept) { return text.substr(0, first + kept) + "\"}"; };
  const std::pair<std::string, std::string> refused[] = {
      {with_character(0, '+'), "first character"},
      {with_character(kBlock - 1, '='), "last character of the first block"},
      {with_character(kBlock, '/'), "first character of the second block"},
      {with_character(characters - 1, '.'), "last character"},
      {with_character(0, other(0)), "changed first byte"},
      {with_character(kBlock - 1, other(kBlock - 1)), "changed byte before a boundary"},
      {with_character(kBlock, other(kBlock)), "changed byte after a boundary"},
      {with_character(characters - 6, other(characters - 6)), "changed tag"},
      {cut(kBlock), "cut at the end of the first block"},
      {cut(2 * kBlock), "cut at the end of the second block"},
      {cut(kBlock + 1), "cut to a length no bytes have"},
      {cut(characters - 4), "cut inside the tag"},
  };
  // Each case must throw BackupStoreError with the undecryptable sentence; a case that returns any
  // plaintext is a failure.
  for (const auto& [envelope, what] : refused) {
    try {
      decrypted(envelope);
      ADD_FAILURE() << what << " decrypted";
    } catch (const BackupStoreError& e) {
      EXPECT_EQ(std::string(e.what()), undecryptable) << what;
    }
  }
}

}  // namespace
}  // namespace ostrabel
