#include "platform/bridge_inbox.h"

#include <charconv>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "core/command_call.h"
#include "core/permissions.h"

namespace ostrabel {

namespace {

constexpr std::size_t kLargeMessageReaders = 4;
constexpr std::string_view kPartPrefix = "#part ";
constexpr std::string_view kTakePrefix = "#take ";
constexpr std::string_view kReplyPrefix = "#reply ";

std::string wire_text(const CommandResult& result) { return result.to_wire_text(); }

// "#part <id> <flag>\n": the length of the header (0 when the text has none), its id and flag.
std::size_t part_header(std::string_view text, std::string& id, char& flag) {
  if (!text.starts_with(kPartPrefix)) return 0;
  std::string_view rest = text.substr(kPartPrefix.size());
  std::size_t space = rest.find(' ');
  if (space == 0 || space > 16 || rest.size() < space + 3 || rest[space + 2] != '\n') return 0;
  id = rest.substr(0, space);
  flag = rest[space + 1];
  if (id.find_first_not_of("0123456789") != std::string::npos || (flag != '0' && flag != '1' && flag != 'x')) return 0;
  return kPartPrefix.size() + space + 3;
}

// The command a call's text names at its very start, `{"cmd":"<name>"`, where the bridge script
// writes it; nothing when the text starts otherwise.
std::optional<std::string> command_at_start(std::string_view text) {
  constexpr std::string_view kStart = "{\"cmd\":\"";
  if (!text.starts_with(kStart)) return std::nullopt;
  std::size_t end = kStart.size();
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  if (end >= text.size()) return std::nullopt;
  std::string_view quoted = text.substr(kStart.size() - 1, end - kStart.size() + 2);
  try {
    return nlohmann::json::parse(quoted).get<std::string>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Splits UTF-8 text into pieces of at most `size` bytes, never inside a character.
std::vector<std::string> split_text(std::string_view text, std::size_t size) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    std::size_t end = std::min(size, text.size());
    while (end < text.size() && end > 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    pieces.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return pieces;
}

}  // namespace

// The parts of calls being received and of replies being taken. They belong to the page that
// sent or called them: its window, its origin, and which of the window's pages it was (each
// page shown in a window starts a new generation, and forget() ends the old one). Parts of a
// generation that has ended are dropped, also those of replies that arrive after it ended.
class BridgeInbox::Parts {
 public:
  struct Owner {
    std::string window_label;
    std::string page_origin;
    std::uint64_t generation = 0;
    auto operator<=>(const Owner&) const = default;
  };
  enum class Taken { more, last, dropped, unreadable, refused };

  Owner owner(const std::string& window_label, const std::string& page_origin) {
    std::lock_guard lock(mutex_);
    return {window_label, page_origin, generations_[window_label]};
  }

  // Keeps a part of a call; on its last part, moves all of them (headers left in) to `whole`.
  // Whether the page may make the call is asked at its first part, which names the command:
  // the parts of a call it may not make, or whose first part names none, are not kept, and
  // its last part answers `refused` (with the name in `whole`) or `unreadable`.
  Taken take_call_part(std::string text, const Owner& owner, const CallAllowed& allowed,
                       std::vector<std::string>& whole) {
    std::string id;
    char flag = 0;
    std::size_t header = part_header(text, id, flag);
    if (header == 0) return Taken::unreadable;
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(owner, std::move(id));
    if (flag == 'x' || !current(owner)) {
      calls_.erase(key);
      return Taken::dropped;
    }
    auto [call, first] = calls_.try_emplace(key);
    PendingCall& pending = call->second;
    if (first) {
      std::optional<std::string> name = command_at_start(std::string_view(text).substr(header));
      pending.state = !name                                                                 ? PendingCall::unreadable
                      : (!allowed || allowed(*name, owner.window_label, owner.page_origin)) ? PendingCall::kept
                                                                                            : PendingCall::refused;
      if (name) pending.name = std::move(*name);
    }
    if (pending.state == PendingCall::kept) pending.parts.push_back(std::move(text));
    if (flag == '0') return Taken::more;
    PendingCall done = std::move(pending);
    calls_.erase(call);
    switch (done.state) {
      case PendingCall::kept:
        whole = std::move(done.parts);
        return Taken::last;
      case PendingCall::refused:
        whole = {std::move(done.name)};
        return Taken::refused;
      case PendingCall::unreadable:
        break;
    }
    return Taken::unreadable;
  }

  // Keeps the parts of a reply; answers the header that tells the page how to take them.
  std::string keep_reply(const Owner& owner, std::vector<std::string> pieces) {
    std::string id = std::to_string(random_id());
    std::string header = std::string(kReplyPrefix) + id + ' ' + std::to_string(pieces.size());
    std::lock_guard lock(mutex_);
    if (current(owner)) replies_[{owner, std::move(id)}] = {std::move(pieces), 0};
    return header;
  }

  // "#take <id> <index>": the part's text, or an empty text when there is none.
  std::string take_reply_part(std::string_view text, const Owner& owner) {
    text.remove_prefix(kTakePrefix.size());
    std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return {};
    std::size_t index = 0;
    std::string_view digits = text.substr(space + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (ec != std::errc() || end != digits.data() + digits.size()) return {};
    std::lock_guard lock(mutex_);
    auto it = replies_.find({owner, std::string(text.substr(0, space))});
    if (it == replies_.end() || index >= it->second.pieces.size()) return {};
    std::string piece = std::move(it->second.pieces[index]);
    if (++it->second.taken == it->second.pieces.size()) replies_.erase(it);
    return piece;
  }

  void forget(const std::string& window_label) {
    std::lock_guard lock(mutex_);
    ++generations_[window_label];
    auto of_window = [&](const auto& entry) { return entry.first.first.window_label == window_label; };
    std::erase_if(calls_, of_window);
    std::erase_if(replies_, of_window);
  }

 private:
  bool current(const Owner& owner) { return generations_[owner.window_label] == owner.generation; }

  // A reply's id, which another page cannot guess; at most 2^53, exact as a number in the page.
  static std::uint64_t random_id() {
    std::random_device random;
    return ((std::uint64_t{random()} << 32) | random()) >> 11;
  }

  struct Reply {
    std::vector<std::string> pieces;
    std::size_t taken = 0;
  };
  std::mutex mutex_;
  std::map<std::string, std::uint64_t> generations_;  // per window
  struct PendingCall {
    enum { kept, refused, unreadable } state = kept;
    std::string name;
    std::vector<std::string> parts;
  };
  std::map<std::pair<Owner, std::string>, PendingCall> calls_;  // (owner, id)
  std::map<std::pair<Owner, std::string>, Reply> replies_;      // (owner, id)
};

struct BridgeInbox::Message {
  std::string text;
  std::vector<std::string> parts;  // a call sent in parts: its text is these, headers left out
  std::string window_label;
  std::string page_origin;
  ReplyChannel reply;
  CommandCall call;
};

BridgeInbox::BridgeInbox(Handler handler, CallAllowed allowed, Reader reader)
    : handler_(std::move(handler)),
      allowed_(std::move(allowed)),
      reader_(std::move(reader)),
      parts_(std::make_shared<Parts>()),
      requests_(1, "ostrabel-bridge"),
      readers_(0, kLargeMessageReaders, "ostrabel-read") {}

BridgeInbox::~BridgeInbox() { stop(); }

void BridgeInbox::stop() {
  readers_.stop();  // first: a reader hands its call on to the request handler
  requests_.stop();
}

void BridgeInbox::forget(const std::string& window_label) { parts_->forget(window_label); }

bool BridgeInbox::read(Message& message) {
  if (!message.parts.empty()) {
    std::size_t size = 0;
    for (const std::string& part : message.parts) size += part.size();
    message.text.reserve(size);
    std::string id;
    char flag = 0;
    for (std::string& part : message.parts) {
      message.text.append(std::string_view(part).substr(part_header(part, id, flag)));
      std::string().swap(part);
    }
    message.parts.clear();
  }
  bool readable = false;
  try {
    readable = reader_(message.text, message.call);
  } catch (const std::exception&) {
  }
  std::string().swap(message.text);  // no longer needed: its memory goes back at once
  if (!readable) message.reply(CommandResult::failure(std::string(kUnreadableCall)));
  return readable;
}

void BridgeInbox::handle(Message& message) {
  message.call.window_label = std::move(message.window_label);
  message.call.reply = std::move(message.reply);
  try {
    handler_(std::move(message.call), message.page_origin);
  } catch (...) {
    // The router answers every call itself; nothing it lets escape may end the request handler.
  }
}

void BridgeInbox::receive(std::string text, const std::string& window_label, const std::string& page_origin,
                          TextReply reply) {
  const Parts::Owner owner = parts_->owner(window_label, page_origin);
  if (text.starts_with(kTakePrefix)) return reply(parts_->take_reply_part(text, owner));
  std::vector<std::string> parts;
  if (text.starts_with(kPartPrefix)) {
    switch (parts_->take_call_part(std::move(text), owner, allowed_, parts)) {
      case Parts::Taken::unreadable:
        return reply(wire_text(CommandResult::failure(std::string(kUnreadableCall))));
      case Parts::Taken::refused:
        return reply(wire_text(CommandResult::failure(not_allowed_message(parts.at(0)))));
      case Parts::Taken::more:
      case Parts::Taken::dropped:
        return reply(wire_text(CommandResult::success(nullptr)));
      case Parts::Taken::last:
        break;
    }
    text.clear();
  }
  std::size_t size = text.size();
  for (const std::string& part : parts) size += part.size();
  auto message = std::make_shared<Message>();
  message->text = std::move(text);
  message->parts = std::move(parts);
  message->window_label = window_label;
  message->page_origin = page_origin;
  // The reply is written out where the command ends; a long one is kept in parts for the page.
  message->reply = [parts = parts_, owner, reply = std::move(reply)](const CommandResult& result) {
    std::string text = wire_text(result);
    if (text.size() <= kPartSize) return reply(std::move(text));
    reply(parts->keep_reply(owner, split_text(text, kPartSize)));
  };
  if (size <= kLargeMessage) {
    requests_.submit([this, message] {
      if (read(*message)) handle(*message);
    });
    return;
  }
  readers_.submit([this, message] {
    if (read(*message)) requests_.submit([this, message] { handle(*message); });
  });
}

}  // namespace ostrabel
