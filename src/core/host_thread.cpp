#include "core/host_thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace ostrabel {

namespace {

// Room for the crash hook's handlers, which write one fixed line, with a wide margin.
constexpr std::size_t kSignalStackBytes = std::size_t{64} * 1024;

std::size_t page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// One thread's alternate signal stack, with an inaccessible page below it so that a handler
// that overran it stops at once instead of writing over other memory. Switched off and
// released when the thread ends.
class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;  // has one
    const long wanted = ::sysconf(_SC_SIGSTKSZ);
    const std::size_t page = page_size();
    std::size_t size = std::max(kSignalStackBytes, wanted > 0 ? static_cast<std::size_t>(wanted) : 0);
    size = (size + page - 1) / page * page;
    void* memory = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    ::mprotect(memory, page, PROT_NONE);
    stack_t alternate{};
    alternate.ss_sp = static_cast<char*>(memory) + page;
    alternate.ss_size = size;
    if (::sigaltstack(&alternate, nullptr) != 0) {
      ::munmap(memory, size + page);
      return;
    }
    memory_ = memory;
    bytes_ = size + page;
  }
  ~SignalStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, bytes_);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace

void use_own_signal_stack() {
  thread_local SignalStack stack;
  (void)stack;
}

std::thread start_host_thread(std::string name, std::function<void()> body) {
  if (name.size() > 15) name.resize(15);
  return std::thread([name = std::move(name), body = std::move(body)] {
    pthread_setname_np(pthread_self(), name.c_str());
    use_own_signal_stack();
    body();
  });
}

}  // namespace ostrabel
