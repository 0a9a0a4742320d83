// Package signatures made at test time with minisign, checked against the package.
#include <gtest/gtest.h>

#include "update_test_support.h"
#include "updates/minisign.h"
#include "updates/update_policy.h"

namespace ostrabel {
namespace {

using testing_support::SigningKey;
using testing_support::TempFolder;

struct Signed {
  std::string package;
  std::string signature_base64;
};

class UpdateSignature : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::write_bytes(package_path(), package_); }
  std::filesystem::path package_path() const { return folder_.path() / "ostrabel-0.4.0"; }
  // Four steps chained, any failing gives false: the public key is validated, the text decoded
  // from base64, the signature parsed, then checked against the package and version.
  bool verifies(const SigningKey& signer, const std::string& signature, std::string_view package,
                std::string_view version = "0.4.0") const {
    auto key = validate_updater_pubkey(signer.pubkey());
    auto text = decode_base64_text(signature);
    auto parsed = text ? parse_minisign_signature(*text) : std::nullopt;
    return key && parsed && minisign_verifies(*key, *parsed, package, version);
  }

  TempFolder folder_;
  SigningKey key_{folder_.path() / "trusted"};
  // 1018 bytes: a short header followed by 1000 "x".
  std::string package_ = std::string(
                             "\x7f"
                             "ELF package bytes\n",
                             18) +
                         std::string(1000, 'x');
};

// The trusted comment may hold other words around the version. Both the hashed ("ED") and the
// legacy whole-file ("Ed") forms verify.
TEST_F(UpdateSignature, PrehashedAndPureSignaturesOfTheReleaseVerify) {
  const std::string prehashed = key_.sign(package_path(), "timestamp:1 file:ostrabel version:0.4.0");
  const std::string pure = key_.sign(package_path(), "version:0.4.0 file:ostrabel", true);
  EXPECT_TRUE(parse_minisign_signature(*decode_base64_text(prehashed))->prehashed);
  EXPECT_FALSE(parse_minisign_signature(*decode_base64_text(pure))->prehashed);
  EXPECT_TRUE(verifies(key_, prehashed, package_));
  EXPECT_TRUE(verifies(key_, pure, package_));
}

TEST_F(UpdateSignature, ChangedPackageForeignKeyAndOtherReleaseAreRefused) {
  const std::string signature = key_.sign(package_path(), "version:0.4.0");
  std::string flipped = package_;
  // Byte 500 lies inside the run of "x"; one flipped bit fails both signature forms.
  flipped[500] = static_cast<char>(flipped[500] ^ 1);
  EXPECT_FALSE(verifies(key_, signature, flipped)) << "flipped byte";
  EXPECT_FALSE(verifies(key_, key_.sign(package_path(), "version:0.4.0", true), flipped)) << "flipped byte, pure";

  SigningKey foreign(folder_.path() / "foreign");
  EXPECT_FALSE(verifies(key_, foreign.sign(package_path(), "version:0.4.0"), package_)) << "foreign key";

  // An older signed package offered as this release: its signature names another version.
  EXPECT_FALSE(verifies(key_, key_.sign(package_path(), "version:0.3.5"), package_)) << "other version";
  EXPECT_FALSE(verifies(key_, key_.sign(package_path(), "version:0.4.0.1"), package_)) << "longer version";
  EXPECT_FALSE(verifies(key_, key_.sign(package_path(), "no version named"), package_)) << "no version";
}

TEST_F(UpdateSignature, ATrustedCommentChangedAfterSigningIsRefused) {
  std::string text = *decode_base64_text(key_.sign(package_path(), "version:0.3.9"));
  const auto at = text.find("version:0.3.9");
  // The replacement has the same 13-character length, so only the signed comment changes. The
  // refusal shows that the trusted comment is covered by the signature.
  text.replace(at, 13, "version:0.4.0");
  EXPECT_FALSE(verifies(key_, testing_support::base64(text), package_));
}

}  // namespace
}  // namespace ostrabel
