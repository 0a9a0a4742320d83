#include "backup/protected_snapshot.h"

#include <openssl/evp.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <system_error>

#include "backup/backup_bundle.h"
#include "core/error_text.h"
#include "core/json_check.h"
#include "core/json_cursor.h"
#include "core/text_sink.h"
#include "core/utf8.h"

namespace ostrabel {

namespace {

constexpr std::string_view kKeyPrefix = "LDV1.";
constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of one base64url character; -1 for any other.
// Each character's base64url value, -1 for a character that has none: one look-up per character
// instead of a chain of comparisons, which a protected backup's millions of characters feel.
constexpr std::array<std::int8_t, 256> kSextets = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = 'A'; c <= 'Z'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A');
  for (int c = 'a'; c <= 'z'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 26);
  for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0' + 52);
  values['-'] = 62;
  values['_'] = 63;
  return values;
}();

int sextet(unsigned char c) { return kSextets[c]; }

// Appends the base64url text of whole groups of three bytes.
void encode_groups(std::string& out, const unsigned char* bytes, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + size / 3 * 4);
  char* p = out.data() + start;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    p[0] = kAlphabet[(v >> 18) & 63];
    p[1] = kAlphabet[(v >> 12) & 63];
    p[2] = kAlphabet[(v >> 6) & 63];
    p[3] = kAlphabet[v & 63];
    p += 4;
  }
}

// Appends the unpadded text of the last one or two bytes.
void encode_tail(std::string& out, const unsigned char* bytes, std::size_t size) {
  if (size == 0) return;
  const unsigned v = (unsigned{bytes[0]} << 16) | (size > 1 ? unsigned{bytes[1]} << 8 : 0);
  out += kAlphabet[(v >> 18) & 63];
  out += kAlphabet[(v >> 12) & 63];
  if (size > 1) out += kAlphabet[(v >> 6) & 63];
}

// Decodes base64url text into `out` (which has room for its bytes); false on any other
// character or a length no bytes have (a multiple of four plus one).
bool decode_into(std::string_view text, unsigned char* out) {
  if (text.size() % 4 == 1) return false;
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    const int a = sextet(text[i]), b = sextet(text[i + 1]), c = sextet(text[i + 2]), d = sextet(text[i + 3]);
    if ((a | b | c | d) < 0) return false;
    const unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
    out += 3;
  }
  const std::size_t rest = text.size() - i;
  if (rest == 0) return true;
  unsigned v = 0;
  for (std::size_t k = 0; k < rest; ++k) {
    const int s = sextet(text[i + k]);
    if (s < 0) return false;
    v |= unsigned(s) << (18 - 6 * k);
  }
  out[0] = static_cast<unsigned char>(v >> 16);
  if (rest == 3) out[1] = static_cast<unsigned char>(v >> 8);
  return true;
}

std::size_t decoded_size(std::size_t characters) {
  return characters / 4 * 3 + (characters % 4 ? characters % 4 - 1 : 0);
}

struct CipherContext {
  CipherContext() : ctx(EVP_CIPHER_CTX_new()) {}
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  EVP_CIPHER_CTX* ctx;
};

// Wipes the key's bytes however the call ends.
struct KeyGuard {
  RecoveryKeyBytes& key;
  ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

// Sealing a text as it is written: each piece is encrypted, its ciphertext written as base64url
// into the file behind the envelope's head, a piece of the file's text at a time.
class EnvelopeSink final : public TextSink {
 public:
  EnvelopeSink(int fd, const RecoveryKeyBytes& key, const std::array<unsigned char, kIvBytes>& iv) : fd_(fd) {
    if (!context_.ctx || EVP_EncryptInit_ex(context_.ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data()) != 1)
      throw TextSinkError("Could not prepare the protected backup's encryption.");
  }

  // The envelope's text before the ciphertext's characters.
  void head(std::string_view text) { out_ += text; }

  // Ends the ciphertext with its tag, then the envelope, and writes what is left.
  void finish() {
    flush();
    int length = 0;
    std::array<unsigned char, kTagBytes> tag{};
    if (EVP_EncryptFinal_ex(context_.ctx, cipher_.data(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context_.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
      throw TextSinkError("Could not finish the protected backup's encryption.");
    encode(tag.data(), tag.size());
    encode_tail(out_, carry_.data(), carried_);
    carried_ = 0;
    out_ += "\"}";
    write_out();
  }

 private:
  void take(std::string_view piece) override {
    cipher_.resize(piece.size());
    int length = 0;
    if (EVP_EncryptUpdate(context_.ctx, cipher_.data(), &length, reinterpret_cast<const unsigned char*>(piece.data()),
                          static_cast<int>(piece.size())) != 1)
      throw TextSinkError("Could not encrypt the protected backup.");
    encode(cipher_.data(), static_cast<std::size_t>(length));
    write_out();
  }

  // Adds bytes to the base64url text, keeping the last one or two that make no whole group.
  void encode(const unsigned char* bytes, std::size_t size) {
    while (carried_ > 0 && carried_ < 3 && size > 0) {
      carry_[carried_++] = *bytes++;
      --size;
    }
    if (carried_ == 3) {
      encode_groups(out_, carry_.data(), 3);
      carried_ = 0;
    }
    const std::size_t whole = size / 3 * 3;
    encode_groups(out_, bytes, whole);
    for (std::size_t i = whole; i < size; ++i) carry_[carried_++] = bytes[i];
  }

  void write_out() {
    written_ += out_.size();
    if (written_ > kProtectedBackupSizeLimit)
      throw TextSinkError("Protected backup is too large for the current desktop safety limit.");
    std::string_view rest = out_;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw TextSinkError("Could not write protected backup: " + error_text(n < 0 ? errno : EIO));
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    out_.clear();
  }

  int fd_;
  CipherContext context_;
  std::vector<unsigned char> cipher_;
  std::string out_;
  std::array<unsigned char, 3> carry_{};
  std::size_t carried_ = 0;
  std::uint64_t written_ = 0;
};

// The key's bytes, or the key's sentence.
RecoveryKeyBytes key_or_refuse(std::string_view key) {
  auto bytes = recovery_key_bytes(key);
  if (!bytes) throw BackupStoreError(std::string(kInvalidRecoveryKey));
  const RecoveryKeyBytes copy = *bytes;
  sodium_memzero(bytes->data(), bytes->size());
  return copy;
}

}  // namespace

std::optional<RecoveryKeyBytes> recovery_key_bytes(std::string_view key) {
  if (!key.starts_with(kKeyPrefix)) return std::nullopt;
  const std::string_view text = key.substr(kKeyPrefix.size());
  if (decoded_size(text.size()) != RecoveryKeyBytes{}.size() || text.size() % 4 == 1) return std::nullopt;
  RecoveryKeyBytes bytes{};
  if (!decode_into(text, bytes.data())) return std::nullopt;
  return bytes;
}

std::string iso_time_of_ms(std::uint64_t ms) {
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03uZ", static_cast<unsigned>(ms % 1000));
  return std::string(text, length) + millis;
}

std::string to_base64url(std::string_view bytes) {
  std::string out;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 3 * 3;
  encode_groups(out, data, whole);
  encode_tail(out, data + whole, bytes.size() - whole);
  return out;
}

std::optional<std::string> from_base64url(std::string_view text) {
  std::string bytes(decoded_size(text.size()), '\0');
  if (!decode_into(text, reinterpret_cast<unsigned char*>(bytes.data()))) return std::nullopt;
  return bytes;
}

ProtectedBackupWrite write_protected_snapshot(const HostContext& host, std::string_view directory, std::string_view key,
                                              std::uint64_t retention, std::uint64_t now_ms) {
  RecoveryKeyBytes key_bytes = key_or_refuse(key);
  KeyGuard guard{key_bytes};
  std::array<unsigned char, kIvBytes> iv{};
  randombytes_buf(iv.data(), iv.size());
  const std::string exported_at = iso_time_of_ms(now_ms);
  // The envelope's members in the page's order; the ciphertext comes last, written as it is made.
  const std::string head =
      R"({"format":"lindenvale-protected-backup","version":1,"algorithm":"AES-GCM-256","exported_at":")" + exported_at +
      R"(","iv":")" + to_base64url(std::string_view(reinterpret_cast<const char*>(iv.data()), iv.size())) +
      R"(","ciphertext":")";
  return write_protected_backup_file(host.data_dir, directory, retention, now_ms, exported_at, [&](int fd) {
    try {
      EnvelopeSink sink(fd, key_bytes, iv);
      sink.head(head);
      Result<> written = write_backup_snapshot(host, sink, BackupLayout::Compact);
      if (!written) throw BackupStoreError(std::move(written).error());
      sink.finish();
    } catch (const TextSinkError& e) {
      throw BackupStoreError(e.what());
    }
    return 0;
  });
}

OpenedProtectedBackup open_protected_backup(const std::filesystem::path& folder, std::string_view name,
                                            std::string_view key) {
  const MappedProtectedBackup mapped(folder, name);
  OpenedProtectedBackup opened;
  opened.plaintext = decrypt_protected_envelope(mapped.envelope(), key);
  opened.file = mapped.file();
  return opened;
}

DecryptedText decrypt_protected_envelope(const ProtectedEnvelope& envelope, std::string_view key) {
  RecoveryKeyBytes key_bytes = key_or_refuse(key);
  KeyGuard guard{key_bytes};
  const auto undecryptable = [] { return BackupStoreError(std::string(kUndecryptableBackup)); };

  const auto iv = from_base64url(envelope.iv);
  if (!iv || iv->empty()) throw undecryptable();
  // The ciphertext's characters where they stand, unless the file wrote them with escapes.
  std::string unescaped;
  std::string_view ciphertext = envelope.ciphertext_token.substr(1, envelope.ciphertext_token.size() - 2);
  if (ciphertext.find('\\') != std::string_view::npos) {
    JsonCursor(envelope.ciphertext_token).read_string(unescaped);
    ciphertext = unescaped;
  }
  if (ciphertext.size() % 4 == 1) throw undecryptable();
  const std::size_t total = decoded_size(ciphertext.size());
  if (total < kTagBytes) throw undecryptable();
  const std::size_t sealed = total - kTagBytes;

  CipherContext context;
  if (!context.ctx || EVP_DecryptInit_ex(context.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv->size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(context.ctx, nullptr, nullptr, key_bytes.data(),
                         reinterpret_cast<const unsigned char*>(iv->data())) != 1)
    throw undecryptable();

  // Decoded and decrypted a block at a time into one room, in place: each block is decrypted
  // while its bytes are still in the processor's cache, and the text is held once. The tag's
  // bytes end the room, after the text's.
  DecryptedText plain(total);
  unsigned char* const bytes = plain.bytes();
  constexpr std::size_t kBlockCharacters = std::size_t{4} << 16;  // 192 KiB of bytes
  std::size_t decrypted = 0;
  for (std::size_t at = 0; at < ciphertext.size(); at += kBlockCharacters) {
    const std::string_view block = ciphertext.substr(at, kBlockCharacters);
    if (!decode_into(block, bytes + at / 4 * 3)) throw undecryptable();
    const std::size_t ready = std::min(sealed, decoded_size(at + block.size()));
    if (ready > decrypted) {
      int length = 0;
      if (EVP_DecryptUpdate(context.ctx, bytes + decrypted, &length, bytes + decrypted,
                            static_cast<int>(ready - decrypted)) != 1)
        throw undecryptable();
      decrypted = ready;
    }
  }
  std::string().swap(unescaped);
  std::array<unsigned char, kTagBytes> tag{};
  std::copy(bytes + sealed, bytes + total, tag.begin());
  int length = 0;
  std::array<unsigned char, kTagBytes> rest{};
  if (EVP_CIPHER_CTX_ctrl(context.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.ctx, rest.data(), &length) != 1)
    throw undecryptable();
  // What the page reads as the bundle: UTF-8 (a leading byte-order mark dropped, as its decoder
  // drops it) holding one JSON value.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::string_view text(reinterpret_cast<const char*>(bytes), sealed);
  const std::size_t first = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  plain.keep(first, sealed - first);
  if (!is_utf8(plain.text()) || !is_json_text(plain.text())) throw undecryptable();
  return plain;
}

}  // namespace ostrabel
