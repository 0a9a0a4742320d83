#pragma once
// Large texts between the host and the page's web process travel as memory files handed over
// with a page message, never as one text message. The writer ends each text with a NUL (so the
// reader can parse it in place) and seals the file against any change.
#include <cstddef>
#include <string_view>

namespace ostrabel {

// A sealed memory file holding `text` and a NUL, read from its start; -1 when none could be made.
// The caller owns the descriptor.
int make_shared_text(std::string_view text);

// A memory file's text mapped in place, read-only, all its pages present at once. Only a file
// sealed against shrinking and writing (as make_shared_text leaves it) is mapped: no one can
// change or cut it under the reader.
class SharedText {
 public:
  SharedText() = default;
  // Maps `fd` (which stays the caller's); empty when it is no sealed text file.
  explicit SharedText(int fd);
  ~SharedText();
  SharedText(SharedText&& other) noexcept;
  SharedText& operator=(SharedText&& other) noexcept;
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  bool empty() const { return data_ == nullptr; }
  // The text without its final NUL; c_str() ends with that NUL.
  std::string_view text() const { return {static_cast<const char*>(data_), size_ ? size_ - 1 : 0}; }
  const char* c_str() const { return static_cast<const char*>(data_); }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;  // bytes mapped, the NUL included
};

}  // namespace ostrabel
