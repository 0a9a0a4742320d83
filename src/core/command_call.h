#pragma once
// One command call of a page as the host receives it: the name, the arguments, the calling
// window and the one-shot channel of its reply.
#include <functional>
#include <nlohmann/json.hpp>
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
};

// Reads the bridge's message text, the JSON of {cmd, args}, into `call`'s name, arguments and
// repeated argument keys; absent or null `args` become an empty object. False when the text is
// not such a message; the call is then answered with kUnreadableCall.
bool read_command_call(std::string_view message, CommandCall& call);
inline constexpr std::string_view kUnreadableCall = "The command call could not be read.";

}  // namespace ostrabel
