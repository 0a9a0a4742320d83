// The rules every offered release and the updater's settings must pass.
#include "updates/update_policy.h"

#include <gtest/gtest.h>

#include "update_test_support.h"
#include "updates/semver.h"
#include "updates/update_client.h"
#include "updates/update_setup.h"

namespace ostrabel {
namespace {

using testing_support::base64;
using testing_support::TempFolder;

TEST(UpdateVersions, PrecedenceAndPreReleases) {
  struct Case {
    const char* current;
    const char* offered;
    bool newer;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0.3.0", "0.4.0", true},
           {"0.3.0", "0.3.1", true},
           {"0.3.0", "1.0.0", true},
           {"0.3.0", "0.3.0", false},
           {"0.3.0", "0.2.9", false},
           {"0.3.0", "0.10.0", true},         // numbers compare as numbers
           {"0.3.0", "0.4.0-beta.1", false},  // a pre-release is never offered
           {"0.3.0-rc.1", "0.3.0", true},
           {"0.3.0", "0.3.0+build.7", false},  // build metadata does not count
           {"0.3.0", "v0.4.0", false},
           {"0.3.0", "0.4", false},
           {"0.3.0", "00.4.0", false},
           {"nonsense", "0.4.0", false},
       })
    EXPECT_EQ(update_version_filter(c.current, c.offered), c.newer) << c.current << " -> " << c.offered;

  auto order = [](const char* a, const char* b) { return compare_semver(*parse_semver(a), *parse_semver(b)); };
  EXPECT_LT(order("1.0.0-alpha", "1.0.0-alpha.1"), 0);
  EXPECT_LT(order("1.0.0-alpha.1", "1.0.0-alpha.beta"), 0);
  EXPECT_LT(order("1.0.0-beta.2", "1.0.0-beta.11"), 0);
  EXPECT_LT(order("1.0.0-rc.1", "1.0.0"), 0);
  EXPECT_EQ(order("1.0.0+a", "1.0.0+b"), 0);
}

TEST(UpdateEndpoints, OnlyPlainHttpsUrls) {
  struct Case {
    const char* url;
    bool secure;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://dev.ostrabel.app/updates/stable/latest.json", true},
           {"https://127.0.0.1:8443/latest.json?channel=stable", true},
           {"http://dev.ostrabel.app/latest.json", false},
           {"HTTPS://dev.ostrabel.app/latest.json", true},  // the scheme is read without case
           {"https://user@dev.ostrabel.app/latest.json", false},
           {"https://user:secret@dev.ostrabel.app/latest.json", false},
           {"https://:secret@dev.ostrabel.app/latest.json", false},
           {"https://dev.ostrabel.app/latest.json#top", false},
           {"https://", false},
           {"ftp://dev.ostrabel.app/latest.json", false},
           {"dev.ostrabel.app/latest.json", false},
           {"", false},
       })
    EXPECT_EQ(is_secure_update_endpoint(c.url), c.secure) << c.url;
}

TEST(UpdatePublicKey, OnlyBase64OfAMinisignKeyFile) {
  TempFolder folder;
  testing_support::SigningKey key(folder.path() / "key");
  EXPECT_TRUE(validate_updater_pubkey(key.pubkey()).ok());
  EXPECT_TRUE(validate_updater_pubkey("  \n" + key.pubkey() + "\n ").ok());
  for (const std::string& bad : {std::string(""), std::string("not base64!"), base64("hello"), key.pubkey().substr(4),
                                 base64("untrusted comment: x\nRWQ=\n")}) {
    auto result = validate_updater_pubkey(bad);
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), kUpdateNotVerified);
  }
}

TEST(UpdateVerification, ChecksInOrderAndAnswersOneSentence) {
  TempFolder folder;
  testing_support::SigningKey key(folder.path() / "key");
  testing_support::write_bytes(folder.path() / "package", "package");
  const std::string signature = key.sign(folder.path() / "package", "version:0.4.0");
  const std::string url = "https://dev.ostrabel.app/files/ostrabel";
  EXPECT_TRUE(verify_update("0.3.0", "0.4.0", url, signature).ok());
  EXPECT_TRUE(verify_update("0.3.0", "0.4.0", url, "\n" + signature + "  ").ok());
  struct Case {
    const char* name;
    std::string current, offered, url, signature;
  };
  for (const Case& c : std::vector<Case>{
           {"current unreadable", "3", "0.4.0", url, signature},
           {"offered unreadable", "0.3.0", "four", url, signature},
           {"not newer", "0.3.0", "0.3.0", url, signature},
           {"pre-release", "0.3.0", "0.4.0-rc.1", url, signature},
           {"http package", "0.3.0", "0.4.0", "http://dev.ostrabel.app/files/ostrabel", signature},
           {"signature not base64", "0.3.0", "0.4.0", url, "@@@"},
           {"signature of no minisign form", "0.3.0", "0.4.0", url, base64("a\nb\nc\nd\n")},
       }) {
    auto result = verify_update(c.current, c.offered, c.url, c.signature);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), kUpdateNotVerified) << c.name;
  }
}

TEST(UpdaterSettings, UnsoundSettingsLeaveUpdatesDisabled) {
  TempFolder folder;
  testing_support::SigningKey key(folder.path() / "key");
  const auto executable = folder.path() / "ostrabel";
  UpdaterSettings sound;
  sound.endpoints = {"https://dev.ostrabel.app/updates/stable/latest.json"};
  sound.pubkey = key.pubkey();
  UpdateState state;
  configure_updater(state, sound, "0.3.0", executable);
  EXPECT_TRUE(state.configured);
  EXPECT_EQ(state.config.current_version, "0.3.0");

  struct Case {
    const char* name;
    UpdaterSettings settings;
    std::filesystem::path executable;
  };
  auto with = [&](auto change) {
    UpdaterSettings s = sound;
    change(s);
    return s;
  };
  for (const Case& c : std::vector<Case>{
           {"blank key", with([](auto& s) { s.pubkey = "   "; }), executable},
           {"unreadable key", with([](auto& s) { s.pubkey = base64("hello"); }), executable},
           {"no endpoint", with([](auto& s) { s.endpoints.clear(); }), executable},
           {"one http endpoint", with([](auto& s) { s.endpoints.push_back("http://dev.ostrabel.app/latest.json"); }),
            executable},
           {"user name", with([](auto& s) { s.endpoints = {"https://me@dev.ostrabel.app/latest.json"}; }), executable},
           {"fragment", with([](auto& s) { s.endpoints = {"https://dev.ostrabel.app/latest.json#x"}; }), executable},
           {"insecure transport", with([](auto& s) { s.dangerous_insecure_transport_protocol = true; }), executable},
           {"invalid certificates", with([](auto& s) { s.dangerous_accept_invalid_certs = true; }), executable},
           {"invalid host names", with([](auto& s) { s.dangerous_accept_invalid_hostnames = true; }), executable},
           {"program folder missing", sound, std::filesystem::path("/nonexistent-ostrabel/bin/ostrabel")},
           {"program file unknown", sound, std::filesystem::path()},
       }) {
    UpdateState unsound;
    configure_updater(unsound, c.settings, "0.3.0", c.executable);
    EXPECT_FALSE(unsound.configured) << c.name;
  }
}

TEST(UpdaterSettings, TestSettingsApplyOnlyUnderAutomation) {
  UpdaterSettings built;
  built.endpoints = {"https://dev.ostrabel.app/updates/stable/latest.json"};
  built.pubkey = "KEY";
  const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "OSTRABEL_UPDATE_ENDPOINT") return "https://127.0.0.1:9/latest.json";
    if (name == "OSTRABEL_UPDATE_PUBKEY") return "TESTKEY";
    if (name == "OSTRABEL_UPDATE_CA_FILE") return "/tmp/ca.pem";
    return std::nullopt;
  };
  const UpdaterSettings plain = updater_settings_for_run(built, false, env);
  EXPECT_EQ(plain.endpoints, built.endpoints);
  EXPECT_EQ(plain.pubkey, "KEY");
  EXPECT_EQ(plain.ca_file, "");
  const UpdaterSettings automated = updater_settings_for_run(built, true, env);
  EXPECT_EQ(automated.endpoints, std::vector<std::string>{"https://127.0.0.1:9/latest.json"});
  EXPECT_EQ(automated.pubkey, "TESTKEY");
  EXPECT_EQ(automated.ca_file, "/tmp/ca.pem");
}

TEST(UpdateManifest, ReadsTheReleaseOfThisMachine) {
  const std::string platform(update_platform_key());
  auto manifest = [&](const std::string& extra) {
    return R"({"version":"0.4.0",)" + extra + R"("platforms":{")" + platform +
           R"(":{"url":"https://h/p","signature":"c2ln"}}})";
  };
  auto offer =
      read_release_manifest(manifest(R"("notes":"Faster.","pub_date":"2026-12-01T10:00:00+01:00",)"), platform);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "0.4.0");
  EXPECT_EQ(offer->notes, "Faster.");
  EXPECT_EQ(offer->url, "https://h/p");
  EXPECT_EQ(offer->signature, "c2ln");
  EXPECT_EQ(offer->release["pub_date"], "2026-12-01T10:00:00+01:00");
  EXPECT_TRUE(read_release_manifest(manifest(R"("notes":null,"pub_date":null,)"), platform));
  for (const std::string& bad :
       {manifest(R"("pub_date":"1 December 2026",)"), manifest(R"("pub_date":7,)"),
        manifest(R"("pub_date":"2026-02-30T10:00:00Z",)"), manifest(R"("notes":5,)"),
        std::string("{\"version\":\"0.4.0\",\"platforms\":{}}"), std::string("[]"), std::string("{not json")})
    EXPECT_FALSE(read_release_manifest(bad, platform)) << bad;
  EXPECT_FALSE(read_release_manifest(manifest(""), "windows-x86_64"));
}

TEST(UpdateManifest, ReadsDateTimesByTheirFields) {
  struct Case {
    std::string text;
    bool date_time;
  };
  for (const Case& c : std::vector<Case>{
           {"2026-12-01T10:00:00Z", true},
           {"2026-12-01T10:00:00.123Z", true},
           {"2026-12-01T10:00:00.123456789+01:00", true},  // nanoseconds: the finest kept
           {"2026-12-01T10:00:00.1234567890Z", false},
           {"2028-02-29t23:59:60z", true},
           {"2026-12-01 10:00:00-23:59", true},
           {"2000-02-29T00:00:00Z", true},
           {"1900-02-29T00:00:00Z", false},
           {"2027-02-29T00:00:00Z", false},
           {"2026-04-31T00:00:00Z", false},
           {"2026-13-01T00:00:00Z", false},
           {"2026-00-10T00:00:00Z", false},
           {"2026-12-00T00:00:00Z", false},
           {"2026-12-01T24:00:00Z", false},
           {"2026-12-01T23:60:00Z", false},
           {"2026-12-01T23:59:61Z", false},
           {"2026-12-01T10:00:00+24:00", false},
           {"2026-12-01T10:00:00+01:60", false},
           {"2026-12-01T10:00:00", false},
           {"2026-12-01T10:00:00.Z", false},
           {"2026-12-01T10:00:00+0100", false},
           {"2026-12-01T10:00:00Z ", false},
           {" 2026-12-01T10:00:00Z", false},
           {"2026-12-01X10:00:00Z", false},
           {"26-12-01T10:00:00Z", false},
           {"2026-1-01T10:00:00Z", false},
           {"2026-12-01T10:00Z", false},
           {"２026-12-01T10:00:00Z", false},
           {"", false},
       })
    EXPECT_EQ(is_rfc3339_date_time(c.text), c.date_time) << c.text;
}

// Manifests that once took the program down while it read them: a fraction of a second tens
// of thousands of digits long, and lists nested a million deep. Each is refused.
TEST(UpdateManifest, RefusesOversizedDatesAndDeepNesting) {
  const std::string platform(update_platform_key());
  const std::string release = R"("platforms":{")" + platform + R"(":{"url":"https://h/p","signature":"c2ln"}})";
  for (std::size_t digits : {30'000u, 1'000'000u}) {
    const std::string date = "2026-12-01T10:00:00." + std::string(digits, '7') + "Z";
    EXPECT_FALSE(is_rfc3339_date_time(date)) << digits;
    EXPECT_FALSE(read_release_manifest(R"({"version":"0.4.0","pub_date":")" + date + "\"," + release + "}", platform))
        << digits;
  }
  auto nested = [&](std::size_t depth) {
    return R"({"version":"0.4.0","extra":)" + std::string(depth, '[') + std::string(depth, ']') + "," + release + "}";
  };
  EXPECT_TRUE(read_release_manifest(nested(63), platform));  // with the manifest object: 64 levels
  EXPECT_FALSE(read_release_manifest(nested(64), platform));
  EXPECT_FALSE(read_release_manifest(nested(1'000'000), platform));
}

}  // namespace
}  // namespace ostrabel
