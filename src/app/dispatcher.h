#pragma once
// Routes a command call of the page to one of the fourteen host commands. Seven run at once on
// the calling (main) thread; the other seven run as one task each on the worker pool and answer
// when they end. The permission check has already passed when a call gets here.
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "app/args.h"
#include "app/command_result.h"
#include "app/commands.h"
#include "app/host_context.h"

namespace ostrabel {

class WorkerPool;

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

enum class RunMode { inline_call, spawned };

struct HostCommand {
  std::string_view name;
  RunMode mode;
  CommandBody body;
};

// The fourteen host commands, in the order of the command table.
std::span<const HostCommand> host_commands();
// Exact, case-sensitive match; nullptr for any other name.
const HostCommand* find_host_command(std::string_view name);

// Runs a body and turns an argument error (or any other escaped failure) into its reply.
CommandResult run_command_body(const HostCommand& command, const nlohmann::json& args, const HostContext& host);

class Dispatcher {
 public:
  // `host` carries the host-supplied values shared by all calls (data folder, update state).
  Dispatcher(HostContext host, WorkerPool& pool) : host_(std::move(host)), pool_(pool) {}

  // True when the name is a host command: the call then gets exactly one reply, now or later.
  // False for any other name; the reply channel is left unused.
  bool dispatch_invoke(CommandCall&& call);

 private:
  HostContext host_;
  WorkerPool& pool_;
};

}  // namespace ostrabel
