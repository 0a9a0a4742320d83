#pragma once
// Large texts between the host and the page's web process travel in memory files, never as one
// text message. The writer ends each text with a NUL (so that the reader can parse it in place)
// and seals the file against any change before it is handed over.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/text_sink.h"

namespace ostrabel {

// A new, empty memory file that can be sealed; -1 when none could be made. The caller owns it.
int new_text_file();
// Writes every byte at the file's current end; false when it could not.
bool write_text_piece(int fd, std::string_view piece);
// Ends the text with its NUL and seals the file against any change; false when it could not.
bool seal_text_file(int fd);

// A sealed memory file holding a whole text (and its NUL); closed when the last owner lets go.
class SealedText {
 public:
  SealedText(int fd, std::size_t size) : fd_(fd), size_(size) {}
  ~SealedText();
  SealedText(const SealedText&) = delete;
  SealedText& operator=(const SealedText&) = delete;

  // The descriptor, which stays this object's: a receiver takes a duplicate.
  int fd() const { return fd_; }
  // Bytes of the text, its NUL not counted.
  std::size_t size() const { return size_; }
  // The text read back whole (for callers that want it as a string, such as tests).
  std::string read() const;

 private:
  int fd_;
  std::size_t size_;
};

// A sink whose text goes into a memory file once it has passed a piece's length; a shorter text
// is never written anywhere but the sink's own buffer.
class SealedTextSink final : public TextSink {
 public:
  SealedTextSink() = default;
  ~SealedTextSink() override;

  // Ends the text. Nothing when it never passed a piece on (it is then all in text()); else the
  // sealed file holding the whole of it. Throws TextSinkError.
  std::shared_ptr<const SealedText> seal();

 private:
  void take(std::string_view piece) override;

  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace ostrabel
