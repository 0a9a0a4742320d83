#pragma once
// Room for a protected backup's decrypted text: pages of its own, taken as large pages where the
// system offers them (tens of megabytes then fault in a few dozen times instead of thousands),
// kept out of core dumps, and wiped before they are given back.
#include <cstddef>
#include <string_view>

namespace ostrabel {

class DecryptedText {
 public:
  DecryptedText() = default;
  // Room for `size` bytes, not yet written. Throws std::bad_alloc when there is none.
  explicit DecryptedText(std::size_t size);
  ~DecryptedText();
  DecryptedText(DecryptedText&& other) noexcept;
  DecryptedText& operator=(DecryptedText&& other) noexcept;
  DecryptedText(const DecryptedText&) = delete;
  DecryptedText& operator=(const DecryptedText&) = delete;

  // The room, all of it, to be written.
  unsigned char* bytes() { return room_; }
  std::size_t room() const { return size_; }
  // Narrows the text to `size` bytes from `first` of the room (all of it is still wiped).
  void keep(std::size_t first, std::size_t size);
  std::string_view text() const { return {reinterpret_cast<const char*>(room_) + first_, kept_}; }

 private:
  void release() noexcept;

  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  unsigned char* room_ = nullptr;
  std::size_t size_ = 0;
  std::size_t first_ = 0;
  std::size_t kept_ = 0;
};

}  // namespace ostrabel
