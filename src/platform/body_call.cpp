/*
 * Parses the address of a body call and builds the call's JSON text around a body that arrives in
 * pieces. body_call_target splits "<prefix><command>/<argument>?size=<n>" and checks the names and
 * the size, and body_call_refusal rejects bad requests and forbidden commands before any reading.
 * BodyCallText then hands out space for the body through room, is told how much was written
 * through took, and finish closes the text only when exactly the stated size arrived.
 */
#include "platform/body_call.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "core/command_call.h"
#include "core/command_result.h"
#include "core/permissions.h"

namespace ostrabel {

namespace {

// A name is 1 to 128 characters of lower-case letters, digits, '_' and '.'; it is written into the
// call's JSON text, and '/' or '?' can never be part of it.
bool is_call_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  return true;
}

// The whole query must be "size=" followed only by digits: "size=1024" gives 1024, while "size=",
// "size=+5" and "size=12&x=1" give nothing. At most 19 digits are accepted, and from_chars still
// refuses a value out of range.
std::optional<std::size_t> size_of_query(std::string_view query) {
  constexpr std::string_view kSize = "size=";
  if (!query.starts_with(kSize)) return std::nullopt;
  const std::string_view digits = query.substr(kSize.size());
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return size;
}

std::string refusal(std::string sentence) { return CommandResult::failure(std::move(sentence)).to_wire_text(); }

}  // namespace

// For example, "/_host/call/files.read/data?size=42" gives command "files.read", argument "data"
// and size 42; a missing '?' or '/' gives nothing.
std::optional<BodyCallTarget> body_call_target(std::string_view path) {
  if (!path.starts_with(kBodyCallPrefix)) return std::nullopt;
  path.remove_prefix(kBodyCallPrefix.size());
  const std::size_t query_at = path.find('?');
  if (query_at == std::string_view::npos) return std::nullopt;
  const std::string_view names = path.substr(0, query_at);
  const std::size_t slash = names.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view command = names.substr(0, slash);
  const std::string_view argument = names.substr(slash + 1);
  if (!is_call_name(command) || !is_call_name(argument)) return std::nullopt;
  const std::optional<std::size_t> size = size_of_query(path.substr(query_at + 1));
  if (!size) return std::nullopt;
  return BodyCallTarget{std::string(command), std::string(argument), *size};
}

// For command "a" and argument "b" the head is {"cmd":"a","args":{"b": and body_start_ is its
// length; the JSON library quotes and escapes the names.
BodyCallText::BodyCallText(const BodyCallTarget& target) : expected_(target.size) {
  std::string head = R"({"cmd":)" + nlohmann::json(target.command).dump() + R"(,"args":{)" +
                     nlohmann::json(target.argument).dump() + ":";
  body_start_ = head.size();
  // The head, the body, one spare byte that tells a longer body, then the closing braces.
  text_.reserve(head.size() + expected_ + 3);
  // Because everything was reserved first, room, took and finish resize without reallocating, so
  // body bytes already received never move.
  text_ = std::move(head);
}

std::span<char> BodyCallText::room(std::size_t most) {
  // received_ never exceeds expected_ + 1, because each room is capped by what is left. With
  // expected 10 and received 10 the room is the one spare byte, and once that is filled the room
  // is empty.
  const std::size_t left = expected_ + 1 - received_;  // the spare byte included
  const std::size_t size = std::min(most, left);
  const std::size_t at = text_.size();
  text_.resize(at + size);
  return {text_.data() + at, size};
}

void BodyCallText::took(std::size_t count) {
  // The room asked last ends the text; what was not written goes again.
  const std::size_t at = body_start_ + received_;
  received_ += count;
  text_.resize(at + count);
}

std::optional<std::string> BodyCallText::finish() && {
  // A body that filled the spare byte has received_ = expected_ + 1 and is refused here, as is a
  // body that ended short.
  if (received_ != expected_) return std::nullopt;
  text_.resize(body_start_ + received_);
  text_ += "}}";
  return std::move(text_);
}

std::optional<std::string> body_call_refusal(std::string_view method, const std::optional<BodyCallTarget>& target,
                                             const std::string& window_label, const std::string& page_origin,
                                             const BodyCallAllowed& allowed) {
  // Method, address and size are checked before permission, so a malformed request gets
  // kUnreadableCall even for a forbidden command; without a permission function every call is
  // refused.
  if (method != "POST" || !target || target->size > kMaxCallBody) return refusal(std::string(kUnreadableCall));
  if (!allowed || !allowed(target->command, window_label, page_origin))
    return refusal(not_allowed_message(target->command));
  return std::nullopt;
}

}  // namespace ostrabel
