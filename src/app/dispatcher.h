#pragma once
// Routes a command call of the page to one of the registered host commands. Inline commands run
// at once on the calling (request-handling) thread; spawned ones run as one task each on the
// worker pool and answer when they end. The permission check has already passed when a call
// gets here.
#include "core/command_call.h"
#include "core/command_registry.h"
#include "core/host_context.h"

namespace ostrabel {

class WorkerPool;

class Dispatcher {
 public:
  // `host` carries the host-supplied values shared by all calls (data folder, update state).
  Dispatcher(HostContext host, WorkerPool& pool) : host_(std::move(host)), pool_(pool) {}

  // True when the name is a host command: the call then gets exactly one reply, now or later, and
  // a spawned command takes the call over (`call` is left moved-from). False for any other name;
  // the call is left as it came, its reply channel unused.
  bool dispatch_invoke(CommandCall& call);

 private:
  HostContext host_;
  WorkerPool& pool_;
};

}  // namespace ostrabel
