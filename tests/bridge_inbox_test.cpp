// The bridge's inbox: messages are read and handed on away from the thread that received
// them, calls one at a time and in order (a large one read by itself, without holding up
// those after it); large calls handed over whole are checked before they are read, and
// replies of any length come back whole.
#include "platform/bridge_inbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "core/command_call.h"
#include "platform/shared_text.h"

namespace ostrabel {
namespace {

using testing_support::kOwnOrigin;

using namespace std::chrono_literals;
using json = nlohmann::json;

// One text answer of one message. Only the channel holds the promise: a channel released
// unused breaks it.
struct Answer {
  std::shared_ptr<std::promise<std::string>> promise = std::make_shared<std::promise<std::string>>();
  std::future<std::string> future = promise->get_future();
  BridgeInbox::TextReply channel() {
    return [promise = std::move(promise)](const WireReply& reply) { promise->set_value(reply.whole()); };
  }
  std::string get() {
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.valid() ? future.get() : std::string();
  }
};

// The JSON text of a call as the bridge script writes it: the command first.
std::string call_text(const std::string& name, const json& args = json::object()) {
  nlohmann::ordered_json call;
  call["cmd"] = name;
  call["args"] = args;
  return call.dump();
}

// An inbox whose handler notes each call (its name, and the arguments of the last) and answers
// it with {cmd, window, origin}, after waiting for `gate` when the call is named "gated".
class Inbox {
 public:
  explicit Inbox(BridgeInbox::Reader reader = read_command_call, BridgeInbox::CallAllowed allowed = {})
      : inbox([this](CommandCall&& call, const std::string& origin) { handle(std::move(call), origin); },
              std::move(allowed), std::move(reader)) {}

  std::string send(const std::string& text, const std::string& window = "main",
                   const std::string& origin = kOwnOrigin) {
    Answer answer;
    inbox.receive(text, window, origin, answer.channel());
    return answer.get();
  }
  std::vector<std::string> handled() {
    std::lock_guard lock(mutex);
    return names;
  }
  json last_args() {
    std::lock_guard lock(mutex);
    return args;
  }

  std::promise<void> gate_open;
  std::shared_future<void> gate = gate_open.get_future().share();
  std::promise<void> gated_started;
  std::thread::id handler_thread;
  std::mutex mutex;
  std::vector<std::string> names;
  json args;
  std::optional<std::string> args_text;
  bool text_kept = false;
  BridgeInbox inbox;  // last: its threads end before what they use goes

 private:
  void handle(CommandCall&& call, const std::string& origin) {
    {
      std::lock_guard lock(mutex);
      names.push_back(call.name);
      args = call.args;
      args_text = call.args_text ? std::optional<std::string>(*call.args_text) : std::nullopt;
      text_kept = call.text_owner != nullptr;
      handler_thread = std::this_thread::get_id();
    }
    if (call.name == "gated") {
      gated_started.set_value();
      gate.wait();
    }
    call.reply(CommandResult::success({{"cmd", call.name}, {"window", call.window_label}, {"origin", origin}}));
  }
};

json value_of(const std::string& wire) {
  json reply = json::parse(wire);
  EXPECT_TRUE(reply["ok"].get<bool>()) << wire;
  return reply["value"];
}

TEST(BridgeInbox, ReadsAndHandlesCallsAwayFromTheReceivingThread) {
  Inbox inbox;
  Answer answer;
  inbox.inbox.receive(call_text("gated", {{"n", 1}}), "main", kOwnOrigin, answer.channel());
  // receive() came back while the call is still being handled.
  ASSERT_EQ(inbox.gated_started.get_future().wait_for(60s), std::future_status::ready);
  inbox.gate_open.set_value();
  json value = value_of(answer.get());
  EXPECT_EQ(value, (json{{"cmd", "gated"}, {"window", "main"}, {"origin", kOwnOrigin}}));
  EXPECT_EQ(inbox.last_args(), (json{{"n", 1}}));
  EXPECT_NE(inbox.handler_thread, std::this_thread::get_id());
}

TEST(BridgeInbox, HandsSmallCallsOnOneAtATimeInTheOrderReceived) {
  Inbox inbox;
  std::vector<Answer> answers(20);
  inbox.inbox.receive(call_text("gated"), "main", kOwnOrigin, answers[0].channel());
  for (std::size_t i = 1; i < answers.size(); ++i)
    inbox.inbox.receive(call_text("c" + std::to_string(i)), "main", kOwnOrigin, answers[i].channel());
  ASSERT_EQ(inbox.gated_started.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_EQ(inbox.handled(), std::vector<std::string>{"gated"});  // the rest wait for it
  inbox.gate_open.set_value();
  for (auto& answer : answers) answer.get();
  std::vector<std::string> expected{"gated"};
  for (std::size_t i = 1; i < answers.size(); ++i) expected.push_back("c" + std::to_string(i));
  EXPECT_EQ(inbox.handled(), expected);
}

TEST(BridgeInbox, CallsAfterALargeOneDoNotWaitForItsReading) {
  // The reading of the large message waits until the small call after it has been answered.
  std::promise<void> small_answered;
  std::shared_future<void> may_read = small_answered.get_future().share();
  Inbox inbox([may_read](std::string_view text, CommandCall& call, std::shared_ptr<const void> owner) {
    if (text.size() > BridgeInbox::kLargeMessage) may_read.wait();
    return read_command_call(text, call, std::move(owner));
  });
  const std::string large = call_text("large", {{"text", std::string(BridgeInbox::kLargeMessage, 'x')}});
  Answer large_answer;
  inbox.inbox.receive(large, "main", kOwnOrigin, large_answer.channel());
  EXPECT_EQ(value_of(inbox.send(call_text("small")))["cmd"], "small");
  small_answered.set_value();
  EXPECT_EQ(value_of(large_answer.get())["cmd"], "large");
}

TEST(BridgeInbox, AnswersMessagesThatAreNoCallAsUnreadable) {
  Inbox inbox;
  const std::string unreadable = CommandResult::failure(std::string(kUnreadableCall)).to_wire_text();
  for (const std::string& text :
       {std::string("not json"), std::string("#nothing"), std::string("#reply 1"), std::string("[1]"),
        std::string("{\"cmd\":7}"), std::string(BridgeInbox::kLargeMessage + 1, '{')})
    EXPECT_EQ(inbox.send(text), unreadable) << text.substr(0, 20);
  EXPECT_TRUE(inbox.handled().empty());
}

TEST(BridgeInbox, HandsOnALongReplyWrittenIntoMemoryWithoutCopyingIt) {
  BridgeInbox inbox([&](CommandCall&& call, const std::string&) {
    call.reply(CommandResult::success_streamed([&](TextSink& sink) {
      sink.text() += '[';
      for (int i = 0; i < 200'000; ++i) {
        sink.text() += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        sink.offer();
      }
      sink.text() += ']';
      return Result<>();
    }));
  });
  std::promise<WireReply> promise;
  auto future = promise.get_future();
  inbox.receive(call_text("x"), "main", kOwnOrigin, [&](WireReply reply) { promise.set_value(std::move(reply)); });
  ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
  const WireReply reply = future.get();
  ASSERT_NE(reply.file, nullptr);
  EXPECT_TRUE(reply.text.empty());
  const json value = value_of(reply.whole());
  ASSERT_EQ(value.size(), 200'000u);
  EXPECT_EQ(value[199'999], "199999");
}

TEST(BridgeInbox, AnswersRepliesWholeWhateverTheirLength) {
  std::string reply;
  // Characters of one to four bytes, escapes too.
  for (int i = 0; reply.size() < 3 * BridgeInbox::kLargeMessage; ++i) reply += i % 7 ? "aé€" : "😀\"\n";
  BridgeInbox inbox([&](CommandCall&& call, const std::string&) { call.reply(CommandResult::success(reply)); });
  Answer answer;
  inbox.receive(call_text("x"), "main", kOwnOrigin, answer.channel());
  EXPECT_EQ(value_of(answer.get()), reply);
}

// Calls handed over whole, as the page's web process hands over large ones.
class WholeCalls : public ::testing::Test {
 protected:
  WholeCalls()
      : inbox(read_command_call,
              [this](std::string_view command, const std::string& window, const std::string& origin) {
                std::lock_guard lock(inbox.mutex);
                asked.push_back(std::string(command) + " " + window + " " + origin);
                return window == "main" && command != "updater.check";
              }) {}

  std::string send_whole(const std::string& text, const std::string& window = "main") {
    Answer answer;
    inbox.inbox.receive_whole(make_shared_text(text), window, kOwnOrigin, answer.channel());
    return answer.get();
  }

  std::vector<std::string> asked;
  Inbox inbox;
};

TEST_F(WholeCalls, AreReadAndHandledAsMessagesAre) {
  const json args = {{"records", json::array({"é", "😀", std::string(BridgeInbox::kLargeMessage, 'r')})}};
  EXPECT_EQ(value_of(send_whole(call_text("export_desktop_backup", args))),
            (json{{"cmd", "export_desktop_backup"}, {"window", "main"}, {"origin", kOwnOrigin}}));
  EXPECT_EQ(inbox.last_args(), args);
}

TEST_F(WholeCalls, OfACommandTakingItsArgumentsAsTextAreReadWhereTheyStand) {
  const json bundle = {{"version", 1}, {"records", json::array({std::string(BridgeInbox::kLargeMessage, 'r')})}};
  const std::string text = call_text("restore_desktop_backup", {{"bundle", bundle}});
  EXPECT_EQ(value_of(send_whole(text))["cmd"], "restore_desktop_backup");
  {
    std::lock_guard lock(inbox.mutex);
    ASSERT_TRUE(inbox.args_text.has_value());
    EXPECT_EQ(*inbox.args_text, json({{"bundle", bundle}}).dump());
    EXPECT_TRUE(inbox.text_kept);  // the call holds the mapped text its arguments are read in
  }
  // Cut short or damaged on the way, it is no call and nothing of it is handled.
  const std::string unreadable = CommandResult::failure(std::string(kUnreadableCall)).to_wire_text();
  std::string damaged = text;
  damaged[text.size() / 2] = '\x01';
  for (const std::string& broken : {text.substr(0, text.size() - 1), text.substr(0, text.size() / 2), damaged})
    EXPECT_EQ(send_whole(broken), unreadable);
  EXPECT_EQ(inbox.handled(), std::vector<std::string>{"restore_desktop_backup"});
}

TEST_F(WholeCalls, ThatThePageMayNotMakeAreRefusedBeforeAnyIsRead) {
  const json big = {{"text", std::string(1000, 'b')}};
  EXPECT_EQ(send_whole(call_text("commit_inventory_adjustment", big), "company"),
            CommandResult::failure("Command commit_inventory_adjustment not allowed by ACL").to_wire_text());
  EXPECT_EQ(send_whole(call_text("updater.check", big)),
            CommandResult::failure("Command updater.check not allowed by ACL").to_wire_text());
  // The name is read as JSON text, escapes and all.
  EXPECT_EQ(send_whole(call_text("a\"b\u00e9", big), "company"),
            CommandResult::failure("Command a\"bé not allowed by ACL").to_wire_text());
  // A text that does not begin with the whole name of the command is no call.
  const std::string unreadable = CommandResult::failure(std::string(kUnreadableCall)).to_wire_text();
  for (const std::string& text : {json{{"args", big}, {"cmd", "x"}}.dump(), std::string("{\"cmd\":\"export_desk"),
                                  std::string(" {\"cmd\":\"x\",\"args\":{}}"), std::string()})
    EXPECT_EQ(send_whole(text), unreadable) << text.substr(0, 30);
  EXPECT_TRUE(inbox.handled().empty());
  std::lock_guard lock(inbox.mutex);
  EXPECT_EQ(asked, (std::vector<std::string>{"commit_inventory_adjustment company app://localhost",
                                             "updater.check main app://localhost", "a\"bé company app://localhost"}));
}

TEST(BridgeInbox, AfterStoppingDropsWhatWaitsAndRepliesOfCallsStillRunningDoNoHarm) {
  std::promise<ReplyChannel> running;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto inbox = std::make_unique<BridgeInbox>([&](CommandCall&& call, const std::string&) {
    if (call.name == "spawned") return running.set_value(std::move(call.reply));  // answered later, elsewhere
    released.wait();
    call.reply(CommandResult::success(nullptr));
  });
  Answer spawned, blocking, queued;
  inbox->receive(call_text("spawned"), "main", kOwnOrigin, spawned.channel());
  auto later = running.get_future();
  ASSERT_EQ(later.wait_for(60s), std::future_status::ready);
  inbox->receive(call_text("inline"), "main", kOwnOrigin, blocking.channel());
  inbox->receive(call_text("waiting"), "main", kOwnOrigin, queued.channel());
  std::thread stopper([&] { inbox->stop(); });
  // The call not yet handled is dropped: its reply channel is released unused (its promise
  // broken). Only then may the call being handled end (else the next one would start).
  ASSERT_EQ(queued.future.wait_for(60s), std::future_status::ready);
  EXPECT_THROW(queued.future.get(), std::future_error);
  release.set_value();
  stopper.join();
  EXPECT_EQ(blocking.future.wait_for(0s), std::future_status::ready);  // the call being handled ended
  inbox.reset();
  // A command that ends after the inbox is gone still answers, also with a long reply.
  const std::string long_reply(2 * BridgeInbox::kLargeMessage, 'v');
  later.get()(CommandResult::success(long_reply));
  EXPECT_EQ(value_of(spawned.get()), long_reply);
}

}  // namespace
}  // namespace ostrabel
