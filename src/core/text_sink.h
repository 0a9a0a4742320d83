#pragma once
// A text written in pieces as it is made. The writer appends to the sink's buffer and offers it
// after each unit it wrote (a row, say); once the buffer holds a piece's worth it is passed on
// to where the text goes (a file, a memory file, a cipher), so that a text of any length is
// never held whole by its writer.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrabel {

// A sink could not take a piece; what() is the complete sentence to report.
class TextSinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TextSink {
 public:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  TextSink() = default;
  virtual ~TextSink() = default;
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Where the writer appends.
  std::string& text() { return buffer_; }
  // Passes the buffer on once it holds at least a piece. Throws TextSinkError.
  void offer() {
    if (buffer_.size() >= kPiece) pass_on();
  }
  // Passes on whatever is left. Throws TextSinkError.
  void flush() {
    if (!buffer_.empty()) pass_on();
  }

 protected:
  // Takes one piece of the text, in order. Throws TextSinkError.
  virtual void take(std::string_view piece) = 0;
  // Takes the buffer holding the next piece; a sink that keeps the piece may swap the buffer's
  // text for another string (whose text is then dropped). Throws TextSinkError.
  virtual void take_buffer(std::string& buffer) { take(buffer); }

 private:
  void pass_on() {
    take_buffer(buffer_);
    buffer_.clear();
  }

  std::string buffer_;
};

// A sink that keeps the whole text in a string of the caller's.
class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}

 private:
  void take(std::string_view piece) override { out_ += piece; }
  std::string& out_;
};

}  // namespace ostrabel
