// The bridge's inbox: messages are read and handed on away from the thread that received
// them, calls one at a time and in order (a large one read by itself, without holding up
// those after it), large calls arrive in parts and large replies leave in parts.
#include "platform/bridge_inbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/command_call.h"

namespace ostrabel {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr const char* kOwn = "app://localhost";

// One text answer of one message. Only the channel holds the promise: a channel released
// unused breaks it.
struct Answer {
  std::shared_ptr<std::promise<std::string>> promise = std::make_shared<std::promise<std::string>>();
  std::future<std::string> future = promise->get_future();
  BridgeInbox::TextReply channel() {
    return [promise = std::move(promise)](std::string text) { promise->set_value(std::move(text)); };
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

  std::string send(const std::string& text, const std::string& window = "main", const std::string& origin = kOwn) {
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
  BridgeInbox inbox;  // last: its threads end before what they use goes

 private:
  void handle(CommandCall&& call, const std::string& origin) {
    {
      std::lock_guard lock(mutex);
      names.push_back(call.name);
      args = call.args;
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
  inbox.inbox.receive(call_text("gated", {{"n", 1}}), "main", kOwn, answer.channel());
  // receive() came back while the call is still being handled.
  ASSERT_EQ(inbox.gated_started.get_future().wait_for(60s), std::future_status::ready);
  inbox.gate_open.set_value();
  json value = value_of(answer.get());
  EXPECT_EQ(value, (json{{"cmd", "gated"}, {"window", "main"}, {"origin", kOwn}}));
  EXPECT_EQ(inbox.last_args(), (json{{"n", 1}}));
  EXPECT_NE(inbox.handler_thread, std::this_thread::get_id());
}

TEST(BridgeInbox, HandsSmallCallsOnOneAtATimeInTheOrderReceived) {
  Inbox inbox;
  std::vector<Answer> answers(20);
  inbox.inbox.receive(call_text("gated"), "main", kOwn, answers[0].channel());
  for (std::size_t i = 1; i < answers.size(); ++i)
    inbox.inbox.receive(call_text("c" + std::to_string(i)), "main", kOwn, answers[i].channel());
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
  Inbox inbox([may_read](std::string_view text, CommandCall& call) {
    if (text.size() > BridgeInbox::kLargeMessage) may_read.wait();
    return read_command_call(text, call);
  });
  const std::string large = call_text("large", {{"text", std::string(BridgeInbox::kLargeMessage, 'x')}});
  Answer large_answer;
  inbox.inbox.receive(large, "main", kOwn, large_answer.channel());
  EXPECT_EQ(value_of(inbox.send(call_text("small")))["cmd"], "small");
  small_answered.set_value();
  EXPECT_EQ(value_of(large_answer.get())["cmd"], "large");
}

TEST(BridgeInbox, AnswersMessagesThatAreNoCallAsUnreadable) {
  Inbox inbox;
  const std::string unreadable = CommandResult::failure(std::string(kUnreadableCall)).to_wire_text();
  for (const std::string& text : {std::string("not json"), std::string("#nothing"), std::string("#part 1"),
                                  std::string("#part a 0\n{}"), std::string("#part 1 2\n{}"), std::string("[1]"),
                                  "#part 1 1\n" + std::string(BridgeInbox::kLargeMessage + 1, '{')})
    EXPECT_EQ(inbox.send(text), unreadable) << text.substr(0, 20);
  EXPECT_TRUE(inbox.handled().empty());
}

// The call's JSON text cut into `count` parts of about equal length.
std::vector<std::string> parts_of(const std::string& text, std::size_t count, const std::string& id) {
  std::vector<std::string> parts;
  std::size_t size = text.size() / count + 1;
  for (std::size_t at = 0; at < text.size(); at += size) {
    bool last = at + size >= text.size();
    parts.push_back("#part " + id + (last ? " 1\n" : " 0\n") + text.substr(at, size));
  }
  return parts;
}

TEST(BridgeInbox, JoinsACallSentInPartsAndAnswersItThroughItsLastPart) {
  Inbox inbox;
  const json records = json::array({"é", "😀", std::string(300'000, 'r')});
  const std::vector<std::string> first = parts_of(call_text("first", {{"records", records}}), 5, "1");
  const json second_args = {{"n", 2}, {"note", std::string(300, 'n')}};
  const std::vector<std::string> second = parts_of(call_text("second", second_args), 3, "2");
  const std::string null_reply = CommandResult::success(nullptr).to_wire_text();
  // Parts of two calls, and a whole call, interleaved: each call gets its own parts back.
  for (std::size_t i = 0; i + 1 < first.size(); ++i) {
    EXPECT_EQ(inbox.send(first[i]), null_reply);
    if (i + 1 < second.size()) {
      EXPECT_EQ(inbox.send(second[i]), null_reply);
    }
  }
  EXPECT_EQ(value_of(inbox.send(call_text("whole")))["cmd"], "whole");
  EXPECT_EQ(value_of(inbox.send(second.back()))["cmd"], "second");
  EXPECT_EQ(inbox.last_args(), second_args);
  EXPECT_EQ(value_of(inbox.send(first.back()))["cmd"], "first");
  EXPECT_EQ(inbox.last_args(), (json{{"records", records}}));
}

TEST(BridgeInbox, DropsThePartsOfACallGivenUpOrOfAPageThatHasGone) {
  Inbox inbox;
  const std::string null_reply = CommandResult::success(nullptr).to_wire_text();
  const std::string unreadable = CommandResult::failure(std::string(kUnreadableCall)).to_wire_text();
  const std::vector<std::string> parts = parts_of(call_text("late", {{"text", "abcdefghijklmnop"}}), 2, "7");
  ASSERT_EQ(parts.size(), 2u);

  // Given up by the page: the last part alone is no call.
  EXPECT_EQ(inbox.send(parts[0]), null_reply);
  EXPECT_EQ(inbox.send("#part 7 x\n"), null_reply);
  EXPECT_EQ(inbox.send(parts[1]), unreadable);

  // The page left (its window's parts are forgotten): the same.
  EXPECT_EQ(inbox.send(parts[0]), null_reply);
  inbox.inbox.forget("main");
  EXPECT_EQ(inbox.send(parts[1]), unreadable);

  // Parts of another window or another page's origin are not joined with this one's.
  EXPECT_EQ(inbox.send(parts[0], "company"), null_reply);
  EXPECT_EQ(inbox.send(parts[0], "main", "https://outside.example"), null_reply);
  EXPECT_EQ(inbox.send(parts[1]), unreadable);
  EXPECT_TRUE(inbox.handled().empty());
}

TEST(BridgeInbox, KeepsNothingOfACallInPartsThePageMayNotMakeAndRefusesItAtItsLastPart) {
  std::mutex mutex;
  std::vector<std::string> asked;
  Inbox inbox(read_command_call, [&](std::string_view command, const std::string& window, const std::string& origin) {
    std::lock_guard lock(mutex);
    asked.push_back(std::string(command) + " " + window + " " + origin);
    return window == "main" && command != "updater.check";
  });
  const std::string null_reply = CommandResult::success(nullptr).to_wire_text();
  auto send_parts = [&](const std::string& text, const std::string& window, const std::string& id) {
    std::vector<std::string> parts = parts_of(text, 3, id);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) EXPECT_EQ(inbox.send(parts[i], window), null_reply);
    return inbox.send(parts.back(), window);
  };
  const json big = {{"text", std::string(1000, 'b')}};
  EXPECT_EQ(send_parts(call_text("commit_inventory_adjustment", big), "company", "1"),
            CommandResult::failure("Command commit_inventory_adjustment not allowed by ACL").to_wire_text());
  EXPECT_EQ(send_parts(call_text("updater.check", big), "main", "2"),
            CommandResult::failure("Command updater.check not allowed by ACL").to_wire_text());
  // The name is read as JSON text, escapes and all.
  EXPECT_EQ(send_parts(call_text("a\"b\u00e9", big), "company", "3"),
            CommandResult::failure("Command a\"bé not allowed by ACL").to_wire_text());
  // A first part that does not begin with the whole name of the command is no call.
  EXPECT_EQ(send_parts(json{{"args", big}, {"cmd", "x"}}.dump(), "main", "4"),
            CommandResult::failure(std::string(kUnreadableCall)).to_wire_text());
  EXPECT_EQ(inbox.send("#part 6 0\n{\"cmd\":\"export_desk"), null_reply);
  EXPECT_EQ(inbox.send("#part 6 1\ntop_backup\",\"args\":{}}"),
            CommandResult::failure(std::string(kUnreadableCall)).to_wire_text());
  EXPECT_TRUE(inbox.handled().empty());
  EXPECT_EQ(value_of(send_parts(call_text("export_desktop_backup", big), "main", "5"))["cmd"], "export_desktop_backup");
  std::lock_guard lock(mutex);
  EXPECT_EQ(asked, (std::vector<std::string>{"commit_inventory_adjustment company app://localhost",
                                             "updater.check main app://localhost", "a\"bé company app://localhost",
                                             "export_desktop_backup main app://localhost"}));
}

// An inbox whose one call answers with `reply` (a text value).
class LongReply : public ::testing::Test {
 protected:
  LongReply() : inbox([this](CommandCall&& call, const std::string&) { call.reply(CommandResult::success(reply)); }) {}

  std::string send(const std::string& text, const std::string& window = "main", const std::string& origin = kOwn) {
    Answer answer;
    inbox.receive(text, window, origin, answer.channel());
    return answer.get();
  }
  // The reply's header "#reply <id> <count>", split.
  std::pair<std::string, std::size_t> header(const std::string& text) {
    EXPECT_TRUE(text.starts_with("#reply ")) << text.substr(0, 50);
    std::size_t space = text.rfind(' ');
    return {text.substr(7, space - 7), std::stoul(text.substr(space + 1))};
  }

  std::string reply;
  BridgeInbox inbox;
};

TEST_F(LongReply, ComesInPartsThePageTakesOneByOne) {
  // Characters of one to four bytes, so that some fall on the boundaries of parts.
  for (int i = 0; reply.size() < 3 * BridgeInbox::kPartSize; ++i) reply += i % 7 ? "aé€" : "😀\"\n";
  const std::string whole = CommandResult::success(reply).to_wire_text();
  auto [id, count] = header(send(call_text("x")));
  ASSERT_GE(count, 3u);
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    std::string part = send("#take " + id + " " + std::to_string(i));
    ASSERT_FALSE(part.empty());
    EXPECT_LE(part.size(), BridgeInbox::kPartSize);
    EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80) << "part " << i << " starts inside a character";
    joined += part;
  }
  EXPECT_EQ(joined, whole);
  // Each part is given once; then the reply is gone.
  EXPECT_EQ(send("#take " + id + " 0"), "");
  EXPECT_EQ(send("#take " + id + " " + std::to_string(count - 1)), "");
}

TEST_F(LongReply, IsGivenOnlyToThePageThatCalled) {
  reply = std::string(2 * BridgeInbox::kPartSize, 'v');
  auto [id, count] = header(send(call_text("x")));
  for (const auto& [window, origin] : {std::pair<std::string, std::string>{"company", kOwn},
                                       std::pair<std::string, std::string>{"main", "https://outside.example"}})
    EXPECT_EQ(send("#take " + id + " 0", window, origin), "") << window << " " << origin;
  for (const std::string& bad : {"#take " + id, "#take " + id + " " + std::to_string(count), "#take " + id + " 0x",
                                 std::string("#take nothing 0")})
    EXPECT_EQ(send(bad), "") << bad;
  EXPECT_FALSE(send("#take " + id + " 0").empty());

  // The page left: what it had not taken is gone.
  inbox.forget("main");
  EXPECT_EQ(send("#take " + id + " 1"), "");
}

TEST_F(LongReply, OfAPageThatHasGoneIsNotKept) {
  reply = std::string(2 * BridgeInbox::kPartSize, 'v');
  // The page leaves while its call runs; the reply comes after.
  std::promise<ReplyChannel> channel;
  BridgeInbox held([&](CommandCall&& call, const std::string&) { channel.set_value(std::move(call.reply)); });
  Answer answer;
  held.receive(call_text("x"), "main", kOwn, answer.channel());
  auto future = channel.get_future();
  ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
  ReplyChannel reply_channel = future.get();
  held.forget("main");
  reply_channel(CommandResult::success(reply));
  auto [id, count] = header(answer.get());
  Answer take;
  held.receive("#take " + id + " 0", "main", kOwn, take.channel());
  EXPECT_EQ(take.get(), "");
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
  inbox->receive(call_text("spawned"), "main", kOwn, spawned.channel());
  auto later = running.get_future();
  ASSERT_EQ(later.wait_for(60s), std::future_status::ready);
  inbox->receive(call_text("inline"), "main", kOwn, blocking.channel());
  inbox->receive(call_text("waiting"), "main", kOwn, queued.channel());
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
  later.get()(CommandResult::success(std::string(2 * BridgeInbox::kPartSize, 'v')));
  EXPECT_TRUE(spawned.get().starts_with("#reply "));
}

}  // namespace
}  // namespace ostrabel
