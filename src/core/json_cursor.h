#pragma once
// Walks a JSON text that is known to be well-formed (is_json_text said so) one value at a time,
// without building it: a large text is read in place and only the parts wanted are decoded.
// On text that is not well-formed it never reads outside the text, but what it answers is
// meaningless.
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrabel {

// A number as the JSON library types it: an integer without fraction or exponent that fits in
// 64 bits (unsigned when not negative), else a floating-point number.
struct JsonNumber {
  enum class Kind { integer, unsigned_integer, floating };
  Kind kind = Kind::floating;
  std::int64_t integer = 0;            // kind integer
  std::uint64_t unsigned_integer = 0;  // kind unsigned_integer
};
JsonNumber read_json_number(std::string_view text);

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // The first character of the next value, past blanks: '{', '[', '"', 't', 'f', 'n', '-' or a
  // digit; '\0' at the end of the text.
  char peek();
  // Steps into the object or array the cursor is at.
  void enter();
  // In an object: reads the next member's key (unescaped) and its colon, leaving the cursor at
  // the member's value; false at the end of the object, which is stepped over.
  bool next_member(std::string& key);
  // In an array: true when another item follows (the cursor is then at it); false at the end
  // of the array, which is stepped over.
  bool next_item();
  // Steps over the next value, answering its text.
  std::string_view skip();
  // The next value, a string: its characters, unescaped, replace `out`.
  void read_string(std::string& out);

 private:
  void blanks();
  // The cursor at the opening quote: steps past the closing one; false when the text ends first.
  bool skip_string();

  const char* p_;
  const char* end_;
};

}  // namespace ostrabel
