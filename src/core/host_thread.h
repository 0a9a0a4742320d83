#pragma once
// The host's own threads. Each one gets an alternate signal stack of its own, so that the crash
// hook's handlers still run, and leave their report, when a thread has overflowed its stack: a
// handler cannot run on a stack that is full, and an alternate stack serves only the thread that
// set it up.
#include <functional>
#include <string>
#include <thread>

namespace ostrabel {

// Starts a thread named `name` (at most 15 characters are kept; shown by debuggers and `ps -L`)
// that sets up its alternate signal stack and then runs `body`.
std::thread start_host_thread(std::string name, std::function<void()> body);

// Gives the calling thread an alternate signal stack, unless it has one already; the stack is
// kept until the thread ends. For threads the host does not start itself (the first thread, a
// thread of a library's pool that runs host code) and any thread started otherwise.
void use_own_signal_stack();

}  // namespace ostrabel
