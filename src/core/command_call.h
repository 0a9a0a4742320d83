#pragma once
// One command call of a page as the host receives it: the name, the arguments, the calling
// window and the one-shot channel of its reply.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.h"
#include "core/command_result.h"

namespace ostrabel {

// One-shot reply channel of a call. For a spawned command it is called on a worker thread;
// the framework layer hands the answer back to the main loop.
using ReplyChannel = std::function<void(CommandResult)>;

struct CommandCall {
  std::string name;
  nlohmann::json args;
  std::string window_label;
  ReplyChannel reply;
  DuplicateKeys duplicate_keys;  // keys the raw argument text gave twice
  // For a command that takes its arguments as text (a text body): their JSON text, read where it
  // stands in the text of the call, which `text_owner` keeps; `args` stays empty.
  std::optional<std::string_view> args_text = std::nullopt;
  std::shared_ptr<const void> text_owner = nullptr;
};

// Reads the bridge's message text, the JSON of {cmd, args}, into `call`'s name, arguments and
// repeated argument keys; absent or null `args` become an empty object. The arguments of a
// command with a text body are only checked to be JSON, as deep as others may be, and kept as
// text: where they stand in `message` when `owner` keeps the message's characters (the call then
// shares it), else in a copy of their own. False when the text is not such a message; the call
// is then answered with kUnreadableCall.
bool read_command_call(std::string_view message, CommandCall& call, std::shared_ptr<const void> owner = nullptr);
inline constexpr std::string_view kUnreadableCall = "The command call could not be read.";

// The command a call's text names at its very start, `{"cmd":"<name>"`, where the bridge script
// writes it; nothing when the text starts otherwise.
std::optional<std::string> command_at_start(std::string_view text);

}  // namespace ostrabel
