#pragma once
// Where the bridge's messages go once the main thread has taken them from the web view: they
// are read (the JSON text of {cmd, args}, in time linear in its size) and handed to the
// command router away from the main thread, so that a large call never holds up the window.
//
// - One thread, the request handler, hands every call to the router in turn; inline host
//   commands run there to completion, one at a time, before the next call is handled.
// - Messages up to kLargeMessage are read on that thread too, so calls made one after another
//   are handled in the order they were made.
// - Larger messages are read on threads of their own and handed to the request handler when
//   read; calls made after a large one do not wait for its reading.
// - A message that is no call is answered with kUnreadableCall.
//
// Large texts travel in parts of at most kPartSize bytes, one message each, so that the main
// thread never converts one huge text between the web view and the host (which would hold up
// the window). The page sends a large call as
//   "#part <id> 0\n<text>"  a part of its call <id> (a whole number the page chose), answered
//                           at once with null;
//   "#part <id> 1\n<text>"  the last part: the parts, joined in the order they came, are the
//                           call's message, and this part's reply is the call's reply;
//   "#part <id> x\n"        the page gave the call up: its parts are dropped (answered null).
// A reply longer than kPartSize is answered as "#reply <id> <count>", and the page takes its
// parts one by one with "#take <id> <index>" (answered with the part's text; with an empty
// text when there is no such part). JSON text never begins with '#', so neither is ever taken
// for a call or a reply. Parts belong to the window and page origin that sent or called them;
// forget() drops a window's parts when its page has gone. The first part of a call must begin
// with its whole command, `{"cmd":"<name>"` (the bridge script writes every call so, and its
// parts are far longer than any name): nothing is kept of a call the page may not make, and
// its last part is answered with the refusal.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/command_call.h"
#include "platform/worker_pool.h"

namespace ostrabel {

class BridgeInbox {
 public:
  // Handles one call that was read: the permission check and dispatch (CommandRouter::handle).
  using Handler = std::function<void(CommandCall&& call, const std::string& page_origin)>;
  // Reads a message into a call; false when it is no call (read_command_call).
  using Reader = std::function<bool(std::string_view message, CommandCall& call)>;
  // Whether the window's page may call `command` (the permission check); asked at the first
  // part of a call sent in parts, so that nothing is kept of a call that will be refused.
  using CallAllowed =
      std::function<bool(std::string_view command, const std::string& window_label, const std::string& page_origin)>;
  // Carries one text back to the page as the answer of one message (any thread).
  using TextReply = std::function<void(std::string text)>;

  static constexpr std::size_t kLargeMessage = std::size_t{256} * 1024;  // bytes of JSON text
  static constexpr std::size_t kPartSize = std::size_t{256} * 1024;      // bytes of reply text per part

  // Without `allowed`, the parts of every call are kept (the handler still checks each call).
  explicit BridgeInbox(Handler handler, CallAllowed allowed = {}, Reader reader = read_command_call);
  ~BridgeInbox();  // stop()
  BridgeInbox(const BridgeInbox&) = delete;
  BridgeInbox& operator=(const BridgeInbox&) = delete;

  // Takes one message of the window `window_label` showing a page of `page_origin`; returns at
  // once. It is answered through `reply` exactly once, unless the inbox stops first.
  void receive(std::string message, const std::string& window_label, const std::string& page_origin, TextReply reply);

  // Drops the parts of calls and replies of the window (its page was left or closed).
  void forget(const std::string& window_label);

  // Drops the messages not yet handled (their calls are never answered), waits for the call
  // being handled, and ends the threads. Replies of calls still running elsewhere keep working
  // (they no longer reach anyone once the window is gone). Idempotent.
  void stop();

 private:
  struct Message;
  class Parts;
  // Reads the message's text into its call; when it is no call, answers kUnreadableCall.
  bool read(Message& message);
  // Hands the call that was read to the router.
  void handle(Message& message);

  Handler handler_;
  CallAllowed allowed_;
  Reader reader_;
  std::shared_ptr<Parts> parts_;  // shared with the reply channels, which may outlive the inbox
  WorkerPool requests_;           // the request handler: one thread, calls in turn
  WorkerPool readers_;            // large messages
};

}  // namespace ostrabel
