// Calls whose one argument comes as the body of a request to the page's own scheme: the address
// read, the body written in place as it arrives (in pieces of any size), a body shorter or longer
// than it said refused, and the sender checked as the bridge checks it before any byte is read.
#include "platform/body_call.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_context.h"
#include "backup_test_support.h"
#include "core/command_call.h"
#include "core/command_registry.h"

namespace ostrabel {
namespace {

using nlohmann::json;
namespace support = testing_support;

// The page's own origin. A call from it, made in the window labelled "main", is the one sender the
// refusal checks below let through.
constexpr const char* kOwn = "app://localhost";

// One address, and whether body_call_target should accept it (read) or give nothing.
struct AddressCase {
  const char* path;
  bool read;
};

TEST(BodyCallAddress, NamesACommandItsArgumentAndTheBodysSize) {
  // The address has the form /_host/call/<command>/<argument>?size=<bytes>. The size is decimal
  // and may run past what 32 bits hold, as 47000000 here shows.
  const auto target = body_call_target("/_host/call/restore_desktop_backup/bundle?size=47000000");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->command, "restore_desktop_backup");
  EXPECT_EQ(target->argument, "bundle");
  EXPECT_EQ(target->size, 47000000u);

  // The parse is strict. It needs exactly a size parameter holding only digits that fit. It needs
  // lower-case, unescaped names with no quote, and exactly two names after the prefix. The path
  // must begin with /_host/call. A size of 0 is accepted.
  const AddressCase cases[] = {
      {"/_host/call/sql.load/text?size=0", true},
      {"/_host/call/restore_desktop_backup/bundle", false},                            // no size
      {"/_host/call/restore_desktop_backup/bundle?size=", false},                      // an empty one
      {"/_host/call/restore_desktop_backup/bundle?size=12a", false},                   // no number
      {"/_host/call/restore_desktop_backup/bundle?size=-1", false},                    // a negative one
      {"/_host/call/restore_desktop_backup/bundle?size=99999999999999999999", false},  // too long
      {"/_host/call/restore_desktop_backup/bundle?other=1", false},
      {"/_host/call/restore_desktop_backup?size=1", false},             // no argument
      {"/_host/call//bundle?size=1", false},                            // no command
      {"/_host/call/Restore_desktop_backup/bundle?size=1", false},      // upper case
      {"/_host/call/restore%5Fdesktop/bundle?size=1", false},           // escaped
      {"/_host/call/restore_desktop_backup/bun/dle?size=1", false},     // a third name
      {"/_host/call/restore_desktop_backup/\"x/bundle?size=1", false},  // a quote
      {"/assets/_host/call/restore_desktop_backup/bundle?size=1", false},
      {"/index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(body_call_target(c.path).has_value(), c.read) << c.path;
}

// The call's text of `body` handed over in pieces of `piece` bytes (the last may be shorter),
// as the scheme's stream gives them; `said` is the size the address names.
std::optional<std::string> streamed(std::string_view body, std::size_t piece, std::size_t said) {
  // The target's size is the byte count the body must reach. Its command and argument become the
  // JSON written around the body.
  BodyCallText text(BodyCallTarget{"restore_desktop_backup", "bundle", said});
  // at counts the bytes of body handed over so far.
  std::size_t at = 0;
  // Room is asked for again each round, as a stream would give pieces. The loop ends only after a
  // round of zero bytes, so took(0) always comes before finish().
  for (;;) {
    // room may give fewer bytes than piece asks for. It never gives more than the size said plus
    // one spare byte, less what was already taken.
    const std::span<char> room = text.room(piece);
    // count is bounded by both the room and the body left. It becomes 0 once either runs out, so a
    // body longer than said stops after size + 1 bytes.
    const std::size_t count = std::min(room.size(), body.size() - at);
    std::copy_n(body.data() + at, count, room.data());
    text.took(count);
    at += count;
    if (count == 0) break;
  }
  // finish consumes the text. It gives nullopt when the bytes taken differ from the size the
  // address said.
  return std::move(text).finish();
}

TEST(BodyCallText, WritesTheCallAroundTheBodyInPiecesOfAnySize) {
  // The é is two bytes in UTF-8, so pieces of 1 or 3 bytes split it. The body is copied byte for
  // byte without being read.
  const std::string body = R"({"version":1,"records":["é",{"a":[1,2]}]})";
  // The body becomes the value of the argument's name inside args, after cmd, with no spaces
  // added.
  const std::string expected = R"({"cmd":"restore_desktop_backup","args":{"bundle":)" + body + "}}";
  // The piece sizes are 1 byte, an odd 3, one short of the body, exactly the body, one past it,
  // and 4 MiB. The 4 MiB case shows room is clipped to the size said.
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{3}, body.size() - 1, body.size(), body.size() + 1, std::size_t{4} << 20}) {
    const auto call = streamed(body, piece, body.size());
    ASSERT_TRUE(call) << "pieces of " << piece;
    EXPECT_EQ(*call, expected) << "pieces of " << piece;
  }
}

TEST(BodyCallText, RefusesABodyShorterOrLongerThanItSaid) {
  const std::string body = R"({"version":1})";
  // One byte short: finish sees 12 bytes where 13 were said.
  EXPECT_FALSE(streamed(body.substr(0, body.size() - 1), 4, body.size()));  // cut on the way
  EXPECT_FALSE(streamed("", 4, body.size()));                               // nothing came
  // One byte more: the spare byte in room is what lets the overflow be seen instead of silently
  // cut off.
  EXPECT_FALSE(streamed(body + " ", 4, body.size()));                       // one byte more
  EXPECT_FALSE(streamed(body + std::string(100, ' '), 7, body.size()));
  EXPECT_TRUE(streamed(body, 4, body.size()));
}

// With size 5, room offers 6 bytes, the 5 said plus the spare one. Taking all 6 leaves no room,
// and finish refuses a body one byte longer than said.
TEST(BodyCallText, TakesNoMoreThanTheSizeAndOneSpareByte) {
  BodyCallText text(BodyCallTarget{"restore_desktop_backup", "bundle", 5});
  EXPECT_EQ(text.room(100).size(), 6u);
  text.took(6);
  EXPECT_EQ(text.room(100).size(), 0u);
  text.took(0);
  EXPECT_FALSE(std::move(text).finish());
}

// Built once on first use and shared by every refusal check in this program.
const AppContext& context() {
  static const AppContext c = build_app_context();
  return c;
}

// nullopt when the call may go ahead, else the wire text of the refusal. The target is parsed
// here, so an unreadable address reaches body_call_refusal as nullopt.
std::optional<std::string> refusal(std::string_view method, std::string_view path, const std::string& label,
                                   const std::string& origin) {
  // The permission is asked through the callback with command, window label and origin only, so
  // the decision needs no byte of the body.
  return body_call_refusal(method, body_call_target(path), label, origin,
                           [](std::string_view command, const std::string& l, const std::string& o) {
                             return context().permissions.allows(command, l, o);
                           });
}

TEST(BodyCallSender, IsCheckedAsTheBridgeChecksACallBeforeAnyOfTheBodyIsRead) {
  const std::string path = "/_host/call/restore_desktop_backup/bundle?size=10";
  // POST from the main window at the page's own origin is let through.
  EXPECT_FALSE(refusal("POST", path, "main", kOwn));

  const std::string not_allowed = R"({"ok":false,"error":"Command restore_desktop_backup not allowed by ACL"})";
  EXPECT_EQ(refusal("POST", path, "main", "https://ostrabel.example"), not_allowed);  // another page
  // An empty origin is treated like any foreign one.
  EXPECT_EQ(refusal("POST", path, "main", ""), not_allowed);                          // no page committed yet
  EXPECT_EQ(refusal("POST", path, "company-sign-in", "https://ostrabel.example"), not_allowed);
  // An empty window label is refused even from the page's own origin.
  EXPECT_EQ(refusal("POST", path, "", kOwn), not_allowed);  // no window of ours
  EXPECT_EQ(refusal("POST", "/_host/call/updater.check/bundle?size=10", "main", kOwn),
            R"({"ok":false,"error":"Command updater.check not allowed by ACL"})");

  const std::string unreadable = R"({"ok":false,"error":"The command call could not be read."})";
  // A method other than POST, a missing size, or a size above 1073741824 bytes is answered as
  // unreadable, not as not allowed. A size of exactly 1073741824 still passes.
  EXPECT_EQ(refusal("GET", path, "main", kOwn), unreadable);
  EXPECT_EQ(refusal("POST", "/_host/call/restore_desktop_backup/bundle", "main", kOwn), unreadable);
  EXPECT_EQ(refusal("POST", "/_host/call/restore_desktop_backup/bundle?size=1073741825", "main", kOwn), unreadable);
  EXPECT_FALSE(refusal("POST", "/_host/call/restore_desktop_backup/bundle?size=1073741824", "main", kOwn));
}

// The call a streamed body makes, read as the inbox reads it and run as the router runs it.
CommandResult run_streamed(const std::string& body, std::size_t piece, const HostContext& host) {
  // The text is held in a shared_ptr and also passed to read_command_call as its owner. The call
  // can then keep it alive while args_text points into it.
  auto text = std::make_shared<const std::string>(*streamed(body, piece, body.size()));
  CommandCall call;
  if (!read_command_call(*text, call, text)) return CommandResult::failure(std::string(kUnreadableCall));
  const HostCommand* command = find_host_command(call.name);
  // Only a command read with its arguments as text gets args_text. Any other falls out here with
  // this helper's own message.
  if (!command || !call.args_text) return CommandResult::failure("no text call");
  return run_command_text(*command, *call.args_text, host);
}

class BodyCallRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh folder holding a new local database, and calls as the main window.
    host.data_dir = folder.path();
    host.window_label = "main";
    support::create_local_database(host.database_path());
  }
  // Exports through the command and reparses the value, so tests compare plain JSON counts.
  json exported() {
    auto result = support::call_command("export_desktop_backup", json::object(), host);
    EXPECT_TRUE(result.ok) << result.error;
    return json::parse(result.value.dump());
  }
  support::TempFolder folder;
  HostContext host;
};

// OSTRABEL_FIXTURES_DIR is set when the tests are built.
const std::filesystem::path kBundles = std::filesystem::path(OSTRABEL_FIXTURES_DIR) / "bundles";

TEST_F(BodyCallRestore, AStreamedBackupFileIsRestoredWhereItStands) {
  // Reparsed and dumped with an indent of 2, so the body holds newlines and spaces. It then
  // arrives in pieces of 1000 bytes.
  const std::string file = json::parse(support::read_text_file(kBundles / "sound.json")).dump(2);
  const CommandResult restored = run_streamed(file, 1000, host);
  ASSERT_TRUE(restored.ok) << restored.error;
  const json bundle = exported();
  const json sound = json::parse(file);
  // Each table's row count after the restore must equal the count in the file.
  for (const char* key : {"workspaces", "records", "workflows", "workflow_runs", "settings"})
    EXPECT_EQ(bundle[key].size(), sound[key].size()) << key;
  EXPECT_FALSE(bundle["records"].empty());
}

TEST_F(BodyCallRestore, ARefusedOrForeignFileChangesNothing) {
  // sound is restored first, so there are records for each refusal to leave untouched.
  ASSERT_TRUE(run_streamed(json::parse(support::read_text_file(kBundles / "sound.json")).dump(), 4096, host).ok);
  const json before = exported();
  struct Case {
    std::string file;
    std::string error;
  };
  // An empty error means only the failure is checked. The last text stops inside the workspaces
  // array, so it never forms a call.
  const Case cases[] = {
      {support::read_text_file(kBundles / "record_missing_workspace.json"), ""},
      {"[1, 2, 3]", "Unsupported backup format."},
      {"not json at all", "The command call could not be read."},
      {R"({"version":1,"exported_at":"2026-01-01T00:00:00.000Z","workspaces":[)",
       "The command call could not be read."},
  };
  for (const auto& c : cases) {
    // Pieces of 3 bytes, so even the shortest texts arrive in several pieces.
    const CommandResult result = run_streamed(c.file, 3, host);
    EXPECT_FALSE(result.ok) << c.file.substr(0, 40);
    if (!c.error.empty()) {
      EXPECT_EQ(result.error, c.error);
    }
    // The records after each refused file equal those from before any of them.
    EXPECT_EQ(exported()["records"], before["records"]) << c.file.substr(0, 40);
  }
}

}  // namespace
}  // namespace ostrabel
