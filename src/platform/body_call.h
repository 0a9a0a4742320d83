#pragma once
// A command call whose one large argument comes as the body of a request the page makes to its
// own scheme, instead of a text the page builds and copies through the message channel: a file
// the person chose goes from the page to the host as the file's bytes, never as a JavaScript
// string.
//
// The request is `POST <kBodyCallPrefix><command>/<argument>?size=<bytes>`; its body is the JSON
// text of the argument `<argument>` of the call, which has no other arguments. The call's
// text, `{"cmd":"<command>","args":{"<argument>":<body>}}`, is written around the body as it
// arrives (the body's bytes land in place, never copied again), and is read and handled like any
// other call once it is whole. Before any byte of the body is read, the sender is checked as the
// bridge checks a call (the permission table, for the window and the page it has committed to),
// and a body that is larger than it said, or ends before it, is refused: nothing of it is handled.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrabel {

inline constexpr std::string_view kBodyCallPrefix = "/_host/call/";

// Bodies larger than this are refused before anything is read.
inline constexpr std::size_t kMaxCallBody = std::size_t{1} << 30;

// Where a body call is going: its command, the argument its body is, and the body's size.
struct BodyCallTarget {
  std::string command;
  std::string argument;
  std::size_t size = 0;
};

// Reads `path` (with its query) as a body call's address: nothing when it is none, or when a
// name holds anything but lower-case letters, digits, `_` and `.`, or the size is missing or
// no plain decimal number.
std::optional<BodyCallTarget> body_call_target(std::string_view path);

// The text of one body call, built as the body arrives.
class BodyCallText {
 public:
  explicit BodyCallText(const BodyCallTarget& target);

  // Room for the next bytes of the body: at most `most` bytes, fewer (or none) once the body
  // has reached its size. One spare byte is always left, so that a body longer than it said is
  // seen (see took).
  std::span<char> room(std::size_t most);
  // `count` bytes were written at the start of the last room.
  void took(std::size_t count);

  // The whole call's text once the body has ended: nothing when the body was shorter or longer
  // than its size (the call is then answered with kUnreadableCall).
  std::optional<std::string> finish() &&;

 private:
  std::string text_;
  std::size_t body_start_ = 0;
  std::size_t expected_ = 0;
  std::size_t received_ = 0;
};

// Whether the window's page may make a call of `command` (the permission check).
using BodyCallAllowed =
    std::function<bool(std::string_view command, const std::string& window_label, const std::string& page_origin)>;

// The refusal of a body call before anything of its body is read, as the JSON text of a
// failed call: a request that is no body call (wrong method or address, or a body over
// kMaxCallBody) or a call the sender may not make. Nothing when it may go on.
std::optional<std::string> body_call_refusal(std::string_view method, const std::optional<BodyCallTarget>& target,
                                             const std::string& window_label, const std::string& page_origin,
                                             const BodyCallAllowed& allowed);

}  // namespace ostrabel
