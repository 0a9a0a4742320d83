// Update check and install against the loopback HTTPS stand-in of the update service.
#include "updates/update_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <mutex>

#include "update_test_support.h"
#include "updates/update_policy.h"
#include "updates/update_setup.h"

namespace ostrabel {
namespace {

using nlohmann::ordered_json;
using testing_support::read_bytes;
using testing_support::write_bytes;

// One progress payload. The fields are pulled out for checks, and text keeps the dump so key order
// can be compared.
struct Event {
  std::string phase;
  std::uint64_t downloaded = 0;
  nlohmann::json total;
  std::string text;  // the payload as the page receives it
};

class UpdateService : public ::testing::Test {
 protected:
  // /bin/true is installed as the program and the bytes of /bin/echo are offered as the package,
  // so a replacement shows in the file's bytes.
  void SetUp() override {
    std::filesystem::create_directories(folder_.path() / "app");
    std::filesystem::create_directories(folder_.path() / "data");
    std::filesystem::copy_file("/bin/true", executable());
    old_program_ = read_bytes(executable());
    package_ = read_bytes("/bin/echo");
    write_bytes(folder_.path() / "package", package_);
    // Written into the server's root; offer's default path "/files/ostrabel" fetches it.
    server_.put("ostrabel", package_);
    UpdaterSettings settings;
    settings.endpoints = {server_.url("/files/latest.json")};
    settings.pubkey = key_.pubkey();
    settings.ca_file = server_.ca_file().string();
    // The updater is configured as version 0.3.0 with the test CA, the test key and a single
    // endpoint; if it is left unconfigured, the ASSERT stops the test.
    configure_updater(state_, settings, "0.3.0", executable());
    ASSERT_TRUE(state_.configured);
    host_.data_dir = folder_.path() / "data";
    host_.update_state = &state_;
    // Every event must be the progress event of version 0.4.0. The mutex guards events_, which
    // install may fill while the test reads it.
    host_.emit = [this](const std::string& name, const nlohmann::ordered_json& payload) {
      ASSERT_EQ(name, "desktop-update-progress");
      ASSERT_EQ(payload["version"], "0.4.0");
      std::lock_guard lock(events_mutex_);
      events_.push_back({payload["phase"], payload["downloaded"], payload["total"], payload.dump()});
    };
  }

  std::filesystem::path executable() const { return folder_.path() / "app" / "ostrabel"; }
  std::filesystem::path recovery() const { return folder_.path() / "data" / "update-recovery"; }

  // Signs the package file kept beside the server, not the served copy. Serving other bytes, as
  // "tampered" does, therefore fails verification.
  std::string signature(const std::string& version = "0.4.0") const {
    return key_.sign(folder_.path() / "package", "file:ostrabel version:" + version);
  }
  // Offers `version` with the package at `path` of the server.
  void offer(const std::string& version, const std::string& path = "/files/ostrabel", const nlohmann::json& extra = {},
             const std::string& name = "latest.json") {
    // The manifest's version and one platform entry keyed by this build's platform key; extra keys
    // such as notes or pub_date are merged in at the top level.
    nlohmann::json manifest = {
        {"version", version},
        {"platforms",
         {{std::string(update_platform_key()), {{"url", server_.url(path)}, {"signature", signature(version)}}}}}};
    if (extra.is_object()) manifest.update(extra);
    server_.put(name, manifest.dump());
  }
  CommandResult check() { return check_for_update(state_); }
  CommandResult install(const std::string& version = "0.4.0", bool confirmed = true) {
    return install_update(state_, host_, version, confirmed);
  }
  // Zero when the recovery folder was never created.
  std::size_t recovery_files() const {
    if (!std::filesystem::exists(recovery())) return 0;
    auto entries = std::filesystem::directory_iterator(recovery());
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
  }

  testing_support::TempFolder folder_;
  // folder_ is declared first, so it is built before key_ and server_ use its path and is
  // destroyed after them.
  testing_support::SigningKey key_{folder_.path() / "key"};
  testing_support::UpdateServer server_{folder_.path() / "server"};
  UpdateState state_;
  HostContext host_;
  std::string package_, old_program_;
  std::mutex events_mutex_;
  std::vector<Event> events_;
};

// The answer's keys come in a fixed order, and the offer is kept as pending with the download
// timeout.
TEST_F(UpdateService, AnOfferedReleaseIsAnsweredWithItsKeysInOrderAndKept) {
  offer("0.4.0", "/files/ostrabel", {{"notes", "Faster lists."}, {"pub_date", "2026-12-01T10:00:00.5+01:00"}});
  CommandResult result = check();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(),
            R"({"status":"available","currentVersion":"0.3.0","version":"0.4.0","notes":"Faster lists.",)"
            R"("publishedAt":"2026-12-01T10:00:00.5+01:00","message":null})");
  ASSERT_TRUE(state_.pending);
  EXPECT_EQ(state_.pending->version, "0.4.0");
  EXPECT_EQ(state_.pending->timeout_seconds, kDownloadTimeoutSeconds);
  EXPECT_FALSE(state_.busy);
}

TEST_F(UpdateService, NoNewerReleaseIsUpToDate) {
  // A prerelease is answered as up to date even though its number is higher, and no pending update
  // is kept.
  for (const char* version : {"0.3.0", "0.2.9", "0.5.0-beta.1"}) {
    offer(version);
    CommandResult result = check();
    ASSERT_TRUE(result.ok) << version;
    EXPECT_EQ(result.value.dump(),
              R"({"status":"up_to_date","currentVersion":"0.3.0","version":null,"notes":null,"publishedAt":null,)"
              R"("message":null})")
        << version;
    EXPECT_FALSE(state_.pending);
  }
}

TEST_F(UpdateService, LongNotesAreCutToSixteenThousandCharacters) {
  std::string notes;
  // 20000 characters alternate, starting with the 4-byte emoji, so the first 16000 characters are
  // 8000 emoji (32000 bytes) plus 8000 "a" bytes. That makes 40000 bytes, which shows the cut
  // counts characters, not bytes.
  for (int i = 0; i < 20000; ++i) notes += i % 2 ? "a" : "\xF0\x9F\x93\xA6";  // U+1F4E6 counts as one
  offer("0.4.0", "/files/ostrabel", {{"notes", notes}});
  CommandResult result = check();
  ASSERT_TRUE(result.ok);
  const std::string cut = result.value["notes"];
  EXPECT_EQ(cut.size(), 8000u * 4 + 8000u);
  // With no pub_date in the manifest, publishedAt is null.
  EXPECT_EQ(result.value["publishedAt"], nullptr);
}

TEST_F(UpdateService, EveryFailedManifestRequestIsTheCheckFailedSentence) {
  struct Case {
    const char* name;
    std::string endpoint;
  };
  server_.put("bad.json", "{\"version\":");
  offer("0.4.0", "/files/ostrabel", {{"pub_date", "yesterday"}}, "bad_date.json");
  offer("0.4.0", "/files/ostrabel", {{"pub_date", "2026-12-01T10:00:00." + std::string(30'000, '9') + "Z"}},
        "long_date.json");
  // Bad status, broken JSON, an unreadable or huge date, a downgrade to http, and no listener all
  // end in one and the same error, and busy is cleared after each.
  for (const Case& c : std::vector<Case>{
           {"status 500", server_.url("/status/500")},
           {"not JSON", server_.url("/files/bad.json")},
           {"unreadable date", server_.url("/files/bad_date.json")},
           {"date of 30,000 digits", server_.url("/files/long_date.json")},
           {"redirect to http", server_.url("/redirect?to=http://127.0.0.1:9/latest.json")},
           {"nothing listening", "https://127.0.0.1:9/latest.json"},
       }) {
    state_.config.endpoints = {c.endpoint};
    CommandResult result = check();
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.error, kUpdateCheckFailed) << c.name;
    EXPECT_FALSE(state_.busy) << c.name;
  }
}

TEST_F(UpdateService, EndpointsAreTriedInOrderAndRedirectsOverHttpsFollowed) {
  offer("0.4.0");
  // The 503 endpoint fails, so the second endpoint is tried; its redirect stays on https and is
  // followed.
  state_.config.endpoints = {server_.url("/status/503"),
                             server_.url("/redirect?to=" + server_.url("/files/latest.json"))};
  CommandResult result = check();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value["status"], "available");
}

TEST_F(UpdateService, AServerOutsideTheTrustedCertificatesIsRefused) {
  offer("0.4.0");
  // With no CA file the client relies on the system's store, which lacks the test CA.
  state_.config.client.ca_file.clear();  // the system's store does not know the test CA
  EXPECT_EQ(check().error, kUpdateCheckFailed);
}

// A check that is refused (a package URL over http) or that fails clears the pending offer found
// earlier. An install after that is answered as stale.
TEST_F(UpdateService, AFailedOrRefusedCheckLeavesNoPendingUpdate) {
  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  ASSERT_TRUE(state_.pending);
  nlohmann::json manifest = nlohmann::json::parse(read_bytes(server_.root() / "latest.json"));
  manifest["platforms"][std::string(update_platform_key())]["url"] = "http://127.0.0.1/ostrabel";
  server_.put("latest.json", manifest.dump());
  EXPECT_EQ(check().error, kUpdateNotVerified);
  EXPECT_FALSE(state_.pending);
  EXPECT_EQ(install().error, kUpdateStale);

  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  state_.config.endpoints = {server_.url("/status/500")};
  EXPECT_EQ(check().error, kUpdateCheckFailed);
  EXPECT_FALSE(state_.pending);
}

// The /hold endpoint keeps the first check running. download_package is used here as a plain HTTPS
// request: /wait-held is called before the second check and /release before first.get(). While the
// first check runs, both a second check and an install are answered busy.
TEST_F(UpdateService, TwoChecksAtOnceOneRunsTheOtherIsBusy) {
  offer("0.4.0");
  state_.config.endpoints = {server_.url("/hold/latest.json")};
  auto first = std::async(std::launch::async, [this] { return check(); });
  ASSERT_TRUE(download_package(state_.config.client, server_.url("/wait-held"), 60, {}).ok());
  CommandResult second = check();
  EXPECT_EQ(second.error, kUpdateBusy);
  EXPECT_EQ(install().error, kUpdateBusy);
  ASSERT_TRUE(download_package(state_.config.client, server_.url("/release"), 60, {}).ok());
  CommandResult held = first.get();
  EXPECT_TRUE(held.ok) << held.error;
  EXPECT_FALSE(state_.busy);
  state_.config.endpoints = {server_.url("/files/latest.json")};
  EXPECT_TRUE(check().ok);
}

// When configured is false, check answers "disabled" as a success, and install fails with the
// not-configured message.
TEST_F(UpdateService, WithoutUsableSettingsEveryCheckIsDisabled) {
  state_.configured = false;
  CommandResult result = check();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.value.dump(),
            R"({"status":"disabled","currentVersion":"0.3.0","version":null,"notes":null,"publishedAt":null,)"
            R"("message":"Automatic updates are not configured in this build. Check the Download center at )"
            R"(dev.ostrabel.app for a newer installer."})");
  EXPECT_EQ(install().error, update_not_configured_message());
}

TEST_F(UpdateService, InstallReplacesTheProgramAfterARecoveryCopy) {
  // The recovery copy is taken from this database, so the workspace name must appear in the copy.
  testing_support::create_local_database(
      host_.database_path(),
      "INSERT INTO workspaces (id, name, industry) VALUES ('w1', 'Harbour Plumbing', 'trades');");
  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  CommandResult result = install();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value.dump(), R"({"installed":true,"restartRequired":true})");
  // The program now holds the package bytes, with mode 0755, and no ".ostrabel.tmp" is left beside
  // it.
  EXPECT_EQ(read_bytes(executable()), package_);
  struct stat st {};
  ASSERT_EQ(::stat(executable().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(std::filesystem::exists(executable().parent_path() / ".ostrabel.tmp"));

  ASSERT_EQ(recovery_files(), 1u);
  const auto copy = std::filesystem::directory_iterator(recovery())->path();
  EXPECT_NE(read_bytes(copy).find("Harbour Plumbing"), std::string::npos);

  // The last two events are the final "downloading" event with the full size and then
  // "installing".
  ASSERT_GE(events_.size(), 2u);
  // Every payload keeps its keys in the order version, phase, downloaded, total.
  const std::string size = std::to_string(package_.size());
  EXPECT_EQ(events_.back().text,
            R"({"version":"0.4.0","phase":"installing","downloaded":)" + size + R"(,"total":)" + size + "}");
  EXPECT_EQ(events_[events_.size() - 2].text,
            R"({"version":"0.4.0","phase":"downloading","downloaded":)" + size + R"(,"total":)" + size + "}");
  EXPECT_FALSE(state_.pending);
  // A successful install clears pending, so a second install is stale.
  EXPECT_EQ(install().error, kUpdateStale);
}

// A chunked reply has no length, so each "downloading" event has a null total. The final
// "installing" event carries the package size.
TEST_F(UpdateService, ADownloadWithoutLengthReportsNoTotal) {
  offer("0.4.0", "/chunked/ostrabel");
  ASSERT_TRUE(check().ok);
  ASSERT_TRUE(install().ok);
  ASSERT_GE(events_.size(), 2u);
  for (std::size_t i = 0; i + 1 < events_.size(); ++i) {
    EXPECT_EQ(events_[i].total, nullptr);
    EXPECT_EQ(events_[i].text, R"({"version":"0.4.0","phase":"downloading","downloaded":)" +
                                   std::to_string(events_[i].downloaded) + R"(,"total":null})");
  }
  EXPECT_EQ(events_.back().total, package_.size());
}

TEST_F(UpdateService, FailuresBeforeTheRecoveryCopyLeaveEverythingAsItWas) {
  // One byte is appended to the served package, so it no longer matches the signed file.
  server_.put("tampered", package_ + "x");
  server_.put("half", package_);
  struct Case {
    const char* name;
    std::string path;
  };
  for (const Case& c : std::vector<Case>{
           {"tampered package", "/files/tampered"},
           {"connection cut", "/cut/half"},
           {"status 404", "/files/missing"},
       }) {
    offer("0.4.0", c.path);
    ASSERT_TRUE(check().ok) << c.name;
    // Each failure happens before the recovery copy is made. The program and the recovery folder
    // stay unchanged, and the offer stays pending.
    EXPECT_EQ(install().error, kUpdateDownloadFailed) << c.name;
    EXPECT_EQ(read_bytes(executable()), old_program_) << c.name;
    EXPECT_EQ(recovery_files(), 0u) << c.name;
    EXPECT_TRUE(state_.pending) << c.name;  // the user may try again
    EXPECT_FALSE(state_.busy) << c.name;
  }
}

// With a 100-byte limit, a declared length over the limit and a chunked body counted past it both
// fail; a limit equal to the package size passes.
TEST_F(UpdateService, AnOversizedPackageFailsBeforeItFillsMemory) {
  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  auto declared = download_package(state_.config.client, server_.url("/files/ostrabel"), 60, {}, 100);
  auto counted = download_package(state_.config.client, server_.url("/chunked/ostrabel"), 60, {}, 100);
  EXPECT_FALSE(declared.ok());
  EXPECT_FALSE(counted.ok());
  EXPECT_TRUE(download_package(state_.config.client, server_.url("/files/ostrabel"), 60, {}, package_.size()).ok());
  // 268435456 is 256 × 1024 × 1024 bytes.
  EXPECT_EQ(kMostPackageBytes, 268435456u);
}

// Confirmation is checked first, then the version must equal the pending one exactly (a trailing
// space is stale), then busy. None of these refusals emits an event or touches the program.
TEST_F(UpdateService, InstallRefusalsBeforeAnyWork) {
  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  EXPECT_EQ(install("0.4.0", false).error, kUpdateUnconfirmed);
  EXPECT_EQ(install("0.4.1").error, kUpdateStale);
  EXPECT_EQ(install("0.4.0 ").error, kUpdateStale);
  state_.busy = true;
  EXPECT_EQ(install("0.4.0", false).error, kUpdateUnconfirmed);  // answered before busy is looked at
  EXPECT_EQ(install().error, kUpdateBusy);
  state_.busy = false;
  EXPECT_TRUE(state_.pending);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(read_bytes(executable()), old_program_);
}

TEST_F(UpdateService, ARecoveryCopyThatCannotBeWrittenStopsTheInstall) {
  // A regular file stands where the recovery folder must be created, so the copy fails and the
  // program is left alone.
  write_bytes(recovery(), "a file where the folder belongs");
  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  EXPECT_EQ(install().error, kUpdateNoRecoveryCopy);
  EXPECT_EQ(read_bytes(executable()), old_program_);
  EXPECT_TRUE(state_.pending);
}

TEST_F(UpdateService, APackageThatIsNoProgramForThisMachineIsNotInstalled) {
  // The script is signed by signature(), so it passes verification; it is refused afterwards as a
  // program, which shows the recovery copy is written before that check.
  write_bytes(folder_.path() / "package", "#!/bin/sh\necho not an ELF program\n");
  server_.put("ostrabel", read_bytes(folder_.path() / "package"));
  offer("0.4.0");
  ASSERT_TRUE(check().ok);
  EXPECT_EQ(install().error, kUpdateInstallerFailed);
  EXPECT_EQ(read_bytes(executable()), old_program_);
  EXPECT_EQ(recovery_files(), 1u);  // the copy made before stays
}

TEST_F(UpdateService, TheCommandsDecodeTheirArgumentsAndUseTheHostState) {
  offer("0.4.0");
  CommandResult checked = testing_support::call_command("check_for_desktop_update", nlohmann::json::object(), host_);
  ASSERT_TRUE(checked.ok) << checked.error;
  // Without "userConfirmed" the arguments fail to decode, and the error names the missing key.
  CommandResult refused = testing_support::call_command("install_desktop_update", {{"version", "0.4.0"}}, host_);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("userConfirmed"), std::string::npos) << refused.error;
  CommandResult unconfirmed =
      testing_support::call_command("install_desktop_update", {{"version", "0.4.0"}, {"userConfirmed", false}}, host_);
  EXPECT_EQ(unconfirmed.error, kUpdateUnconfirmed);
}

}  // namespace
}  // namespace ostrabel
