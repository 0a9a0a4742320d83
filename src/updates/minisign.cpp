/*
 * Parses minisign public keys and signatures from their text forms and checks a file against them
 * with libsodium. Both parsers split the text into lines, Base64-decode the key or signature line
 * and copy its fixed-size fields out by byte offset. minisign_verifies then needs matching key
 * ids, a version token in the trusted comment, an Ed25519 signature over the file (or over its
 * BLAKE2b-512 hash when prehashed), and a global signature over the first signature followed by
 * the trusted comment.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/utf8.h"

namespace ostrabel {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view base64) {
  // This is room for the largest possible decoding: every 4 characters give at most 3 bytes, and
  // the extra 3 cover a length that is not a multiple of 4. For example, 56 characters give at
  // most 42 bytes, so 45 are allocated.
  std::vector<std::uint8_t> bytes(base64.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // The whole input must decode. With `end` given, sodium stops at the first character it cannot
  // use and points there, so trailing junk is refused rather than ignored.
  if (sodium_base642bin(bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != base64.data() + base64.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// The lines of a text, a final line end allowed, "\r\n" read as a line end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    // A CRLF line end loses its carriage return too, so such files parse like LF ones. Text after
    // the last line end is a line of its own.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
  std::memcpy(to.data(), from, N);
}

}  // namespace

std::optional<std::string> decode_base64_text(std::string_view base64) {
  auto bytes = decode_base64(trim(base64));
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) return std::nullopt;
  return text;
}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  auto lines = lines_of(text);
  // There must be exactly two lines. A final line end adds none, but an empty line or extra text
  // anywhere changes the count, and the key is refused.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
  auto bytes = decode_base64(lines[1]);
  // 42 bytes are 2 for the algorithm "Ed", 8 for the key id and 32 for the key, hence the offsets
  // 2 and 10 below.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  copy_into(key.key_id, bytes->data() + 2);
  copy_into(key.key, bytes->data() + 10);
  return key;
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return std::nullopt;
  auto signature = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // The signature line decodes to 2 algorithm bytes, an 8-byte key id and a 64-byte signature (74
  // in all). The global signature line decodes to 64 bytes alone.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return std::nullopt;
  const std::uint8_t a = (*signature)[0], b = (*signature)[1];
  // "Ed" signs the file itself and "ED" signs its hash; any other pair is refused.
  if (a != 'E' || (b != 'd' && b != 'D')) return std::nullopt;
  MinisignSignature parsed;
  parsed.prehashed = b == 'D';
  copy_into(parsed.key_id, signature->data() + 2);
  copy_into(parsed.signature, signature->data() + 10);
  // The prefix ends with a space, so a line such as "trusted comment:x" was already refused above.
  parsed.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(parsed.global_signature, global->data());
  return parsed;
}

bool minisign_verifies(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view file,
                       std::string_view version) {
  // A different key id means another key signed, so no signature check is tried.
  if (sodium_init() < 0 || key.key_id != signature.key_id) return false;

  // The trusted comment must name this release as one of its space-separated tokens.
  const std::string token = "version:" + std::string(version);
  bool names_version = false;
  std::string_view rest = signature.trusted_comment;
  // Tokens are split on a space or tab and compare whole. For version "2.0.0", the comment
  // "timestamp:1 version:2.0.0" matches on its second token, while "version:2.0.0-rc" does not
  // match.
  while (!rest.empty() && !names_version) {
    auto at = rest.find_first_of(" \t");
    names_version = rest.substr(0, at) == token;
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  }
  if (!names_version) return false;

  std::array<std::uint8_t, 64> hash{};
  const auto* message = reinterpret_cast<const unsigned char*>(file.data());
  std::size_t message_length = file.size();
  // For a prehashed signature the signed message is the 64-byte BLAKE2b hash of the file, so the
  // whole file is hashed first.
  if (signature.prehashed) {
    crypto_generichash(hash.data(), hash.size(), message, message_length, nullptr, 0);
    message = hash.data();
    message_length = hash.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, message_length, key.key.data()) != 0)
    return false;

  // The global signature covers the file signature's 64 bytes followed by the trusted comment.
  // This ties the comment, and its version token, to this signature.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  return crypto_sign_verify_detached(signature.global_signature.data(),
                                     reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                     key.key.data()) == 0;
}

}  // namespace ostrabel
