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
// A large call can also come whole in a memory file the page's web process handed over
// (receive_whole): the file is mapped and read on a thread of its own, and the call's arguments
// are read where they stand in it, never copied. Nothing is kept of a call the page may not
// make, since its text must begin with its whole command, `{"cmd":"<name>"` (the bridge script
// writes every call so), which is checked before the text is read as a call. Replies are handed
// back whole, whatever their length (a long one written into a memory file stays there); how it
// reaches the page is the caller's affair.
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
  // Reads a message into a call; false when it is no call (read_command_call). `owner` keeps the
  // message's characters, so that the call may read its arguments where they stand.
  using Reader = std::function<bool(std::string_view message, CommandCall& call, std::shared_ptr<const void> owner)>;
  // Whether the window's page may call `command` (the permission check); asked before a call
  // handed over whole is read, so that nothing is kept of a call that will be refused.
  using CallAllowed =
      std::function<bool(std::string_view command, const std::string& window_label, const std::string& page_origin)>;
  // Carries one answer back to the page as the answer of one message (any thread).
  using TextReply = std::function<void(WireReply reply)>;

  static constexpr std::size_t kLargeMessage = std::size_t{256} * 1024;  // bytes of JSON text

  // Without `allowed`, every call handed over whole is read (the handler still checks each call).
  explicit BridgeInbox(Handler handler, CallAllowed allowed = {}, Reader reader = read_command_call);
  ~BridgeInbox();  // stop()
  BridgeInbox(const BridgeInbox&) = delete;
  BridgeInbox& operator=(const BridgeInbox&) = delete;

  // Takes one message of the window `window_label` showing a page of `page_origin`; returns at
  // once. It is answered through `reply` exactly once, unless the inbox stops first.
  void receive(std::string message, const std::string& window_label, const std::string& page_origin, TextReply reply);

  // Takes one call handed over whole in a sealed memory file (`fd`, which the inbox now owns),
  // not as a message: a large one. Refuses, and reads nothing of, a call that does not name its
  // command first or that the page may not make.
  void receive_whole(int fd, const std::string& window_label, const std::string& page_origin, TextReply reply);

  // Drops the messages not yet handled (their calls are never answered), waits for the call
  // being handled, and ends the threads. Replies of calls still running elsewhere keep working
  // (they no longer reach anyone once the window is gone). Idempotent.
  void stop();

 private:
  struct Message;
  // Reads the message's text into its call; when it is no call, answers kUnreadableCall.
  bool read(Message& message);
  // Hands the call that was read to the router.
  void handle(Message& message);
  // Reads the call (on the request handler, or on a thread of its own when large), then handles it.
  void submit(std::string text, const std::string& window_label, const std::string& page_origin, ReplyChannel reply);
  // Reads a call handed over whole, on a thread of its own, then handles it.
  void read_whole(Message& message, int fd);

  Handler handler_;
  CallAllowed allowed_;
  Reader reader_;
  WorkerPool requests_;  // the request handler: one thread, calls in turn
  WorkerPool readers_;   // large messages
};

}  // namespace ostrabel
