#pragma once
// Minisign keys and signatures in their text forms, and the check of a signed file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrabel {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 (with padding) of UTF-8 text, white space at both ends ignored; nothing when
// the text is not that.
std::optional<std::string> decode_base64_text(std::string_view base64);

// The key file's text: an untrusted-comment line, then the key line ("Ed", key id, key).
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
// The signature file's text: untrusted comment, signature, trusted comment, global signature.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view text);

// True when the signature is by `key` (same key id), covers `file` and its trusted comment, and
// the trusted comment holds the token "version:<version>": a signature names the release it
// signs, so that an older signed package cannot be offered as a newer one.
bool minisign_verifies(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view file,
                       std::string_view version);

}  // namespace ostrabel
