#include "platform/bridge_inbox.h"

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/command_call.h"
#include "core/permissions.h"

namespace ostrabel {

namespace {

constexpr std::size_t kLargeMessageReaders = 4;

std::string wire_text(CommandResult result) { return std::move(result).to_wire_text(); }

}  // namespace

struct BridgeInbox::Message {
  std::string text;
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

bool BridgeInbox::read(Message& message) {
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
  submit(std::move(text), window_label, page_origin,
         [reply = std::move(reply)](CommandResult result) { reply(wire_text(std::move(result))); });
}

void BridgeInbox::receive_whole(std::string text, const std::string& window_label, const std::string& page_origin,
                                TextReply reply) {
  const std::optional<std::string> name = command_at_start(text);
  if (!name) return reply(wire_text(CommandResult::failure(std::string(kUnreadableCall))));
  if (allowed_ && !allowed_(*name, window_label, page_origin))
    return reply(wire_text(CommandResult::failure(not_allowed_message(*name))));
  receive(std::move(text), window_label, page_origin, std::move(reply));
}

void BridgeInbox::submit(std::string text, const std::string& window_label, const std::string& page_origin,
                         ReplyChannel reply) {
  const std::size_t size = text.size();
  auto message = std::make_shared<Message>();
  message->text = std::move(text);
  message->window_label = window_label;
  message->page_origin = page_origin;
  message->reply = std::move(reply);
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
