/*
 * Moves calls off the window's main thread. Small messages are read and handled on the single
 * request thread in arrival order. Large ones are read on the readers pool and then queued onto
 * the request thread, and calls handed over as a memory file are checked for permission before
 * they are read. A message's window, origin, reply and parsed call travel together in a shared
 * Message, so a task that runs later or on another thread still owns them. Replies reach the
 * caller as the wire form of a CommandResult.
 */
#include "platform/bridge_inbox.h"

#include <unistd.h>

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/command_call.h"
#include "core/permissions.h"
#include "platform/shared_text.h"

namespace ostrabel {

namespace {

// Passed to the readers pool, which reads large messages and calls handed over whole.
constexpr std::size_t kLargeMessageReaders = 4;

WireReply wire_reply(CommandResult result) { return std::move(result).to_wire_reply(); }

}  // namespace

// The shared text is also the owner handed to the reader, so a call that reads its arguments in
// place keeps the characters alive after the inbox drops its reference.
struct BridgeInbox::Message {
  std::shared_ptr<const std::string> text;
  std::string window_label;
  std::string page_origin;
  ReplyChannel reply;
  CommandCall call;
};

BridgeInbox::BridgeInbox(Handler handler, CallAllowed allowed, Reader reader)
    : handler_(std::move(handler)),
      allowed_(std::move(allowed)),
      reader_(std::move(reader)),
      requests_(1, "ostrabel-bridge"),
      readers_(0, kLargeMessageReaders, "ostrabel-read") {}

BridgeInbox::~BridgeInbox() { stop(); }

void BridgeInbox::stop() {
  readers_.stop();  // first: a reader hands its call on to the request handler
  requests_.stop();
}

// An exception from the reader counts as a message that is no call: the reply gets kUnreadableCall
// once, and false keeps the caller from handling it.
bool BridgeInbox::read(Message& message) {
  bool readable = false;
  try {
    readable = reader_(*message.text, message.call, message.text);
  } catch (const std::exception&) {
  }
  message.text.reset();  // unless the call reads its arguments in it, its memory goes back at once
  if (!readable) message.reply(CommandResult::failure(std::string(kUnreadableCall)));
  return readable;
}

void BridgeInbox::handle(Message& message) {
  // The window label and the reply move into the call, so the router answers through the call;
  // afterwards the message holds neither.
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
  // The reply channel turns each CommandResult into its wire form before passing it to the
  // caller's TextReply.
  submit(std::move(text), window_label, page_origin,
         [reply = std::move(reply)](CommandResult result) { reply(wire_reply(std::move(result))); });
}

void BridgeInbox::receive_whole(int fd, const std::string& window_label, const std::string& page_origin,
                                TextReply reply) {
  auto message = std::make_shared<Message>();
  message->window_label = window_label;
  message->page_origin = page_origin;
  message->reply = [reply = std::move(reply)](CommandResult result) { reply(wire_reply(std::move(result))); };
  // The descriptor is closed however the task ends, also when it never runs.
  auto file = std::shared_ptr<int>(new int(fd), [](const int* p) {
    if (*p >= 0) ::close(*p);
    delete p;
  });
  // The task holds the message and the descriptor through shared pointers, and the descriptor's
  // deleter runs when the last copy of the task is destroyed.
  readers_.submit([this, message, file] { read_whole(*message, *file); });
}

void BridgeInbox::read_whole(Message& message, int fd) {
  auto text = std::make_shared<const SharedText>(fd);
  // An empty text is refused before any parsing.
  if (text->empty()) return message.reply(CommandResult::failure(std::string(kUnreadableCall)));
  // Only the leading {"cmd":"<name>" is read here, so a forbidden call is refused before its
  // arguments are parsed; without allowed_ this check is skipped.
  const std::optional<std::string> name = command_at_start(text->text());
  if (!name) return message.reply(CommandResult::failure(std::string(kUnreadableCall)));
  if (allowed_ && !allowed_(*name, message.window_label, message.page_origin))
    return message.reply(CommandResult::failure(not_allowed_message(*name)));
  bool readable = false;
  try {
    readable = reader_(text->text(), message.call, text);
  } catch (const std::exception&) {
  }
  text.reset();  // unless the call reads its arguments in it, the mapping goes at once
  if (!readable) return message.reply(CommandResult::failure(std::string(kUnreadableCall)));
  // The message belongs to the readers task, so it is moved into a new shared Message that the
  // request-thread task owns after this task ends.
  auto handled = std::make_shared<Message>(std::move(message));
  requests_.submit([this, handled] { handle(*handled); });
}

void BridgeInbox::submit(std::string text, const std::string& window_label, const std::string& page_origin,
                         ReplyChannel reply) {
  // The size is taken before the text is moved into the message.
  const std::size_t size = text.size();
  auto message = std::make_shared<Message>();
  message->text = std::make_shared<const std::string>(std::move(text));
  message->window_label = window_label;
  message->page_origin = page_origin;
  message->reply = std::move(reply);
  // Up to kLargeMessage bytes (exactly 262144 still counts), reading and handling run as one task
  // on the request thread, which keeps the order. A larger text is read on the readers pool and
  // its handling is queued afterwards, so smaller calls made later may be handled first.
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
