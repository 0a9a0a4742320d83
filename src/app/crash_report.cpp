/*
 * Writes and reads the one-line native crash report. install_crash_hook copies the report path
 * into a fixed buffer once, then puts on_terminate in front of the terminate handler and
 * on_fatal_signal on five fatal signals. host_panic and both handlers overwrite the same file, and
 * g_terminate_reported keeps the SIGABRT that follows a terminate from replacing that fuller line.
 * The page later reads the file through read_pending_crash_report and removes it with
 * clear_pending_crash_report.
 */
#include "app/crash_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "core/host_context.h"
#include "core/host_thread.h"
#include "core/utf8.h"

namespace ostrabel {

namespace {

constexpr const char* kFileName = "pending-native-crash.txt";
constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// State of the installed hook. The path is kept as a fixed C string so that the signal handler
// needs no allocation.
std::array<char, PATH_MAX> g_report_path{};
std::atomic<bool> g_installed{false};
// Set once the terminate handler wrote its report: the SIGABRT that usually follows keeps it.
std::atomic<bool> g_terminate_reported{false};
std::terminate_handler g_previous_terminate = nullptr;
// Indexed by signal number, so each fatal signal's earlier action sits in its own slot for
// on_fatal_signal to restore.
std::array<struct sigaction, 65> g_previous_actions{};

// Replaces the report's content; every error is ignored. Async-signal-safe.
void write_report_bytes(const char* text, std::size_t length) {
  // O_TRUNC makes the last writer's line the whole report; mode 0600 applies only when the file is
  // created here.
  const int fd = ::open(g_report_path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    // An interrupted write is retried and a short write continues from where it stopped; any other
    // failure leaves the file as far as it got.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void write_report(const std::string& line) {
  // Until install_crash_hook has stored a path, nothing is written.
  if (g_installed.load()) write_report_bytes(line.data(), line.size());
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "unknown";
  }
}

void on_fatal_signal(int signal) {
  if (!g_terminate_reported.load()) {
    // Built from fixed pieces only: no allocation, no locale, nothing but write(2).
    char line[128] = "Native desktop panic at unknown:0:0: fatal signal ";
    std::size_t length = std::strlen(line);
    // The bound keeps the copy inside the 128-byte buffer. For SIGSEGV the 50-byte prefix plus 7
    // name bytes gives a 57-byte line, written without a newline.
    for (const char* name = signal_name(signal); *name != '\0' && length + 1 < sizeof line; ++name)
      line[length++] = *name;
    write_report_bytes(line, length);
  }
  // The earlier handler (the default: the process ends) takes the signal once this one returns.
  if (signal > 0 && static_cast<std::size_t>(signal) < g_previous_actions.size())
    ::sigaction(signal, &g_previous_actions[static_cast<std::size_t>(signal)], nullptr);
  ::raise(signal);
}

void on_terminate() {
  std::string message(kNoPanicMessage), where = "unknown:0:0";
  // With no active exception the message stays kNoPanicMessage and the place stays unknown:0:0.
  if (std::exception_ptr failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const HostPanic& panic) {
      message = panic.what();
      where = std::string(panic.where().file_name()) + ":" + std::to_string(panic.where().line()) + ":" +
              std::to_string(panic.where().column());
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
  // Building the line allocates; the try keeps a failure there from leaving the terminate handler.
  try {
    write_report("Native desktop panic at " + where + ": " + message);
  } catch (...) {
  }
  // Set only after the write, so the SIGABRT raised by the abort below keeps this line instead of
  // replacing it.
  g_terminate_reported.store(true);
  if (g_previous_terminate) g_previous_terminate();
  // Reached when there is no earlier handler or when it returns.
  std::abort();
}

}  // namespace

std::string crash_report_line(std::string_view file, unsigned line, unsigned column, std::string_view message) {
  return "Native desktop panic at " + std::string(file) + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": " + std::string(message);
}

void host_panic(std::string_view message, PanicLocation where) {
  const std::string text(message);
  // The report is written before the throw, so it stays even when the HostPanic is caught and work
  // goes on; a later report replaces it.
  try {
    write_report(crash_report_line(where.file_name(), where.line(), where.column(), text));
  } catch (...) {
  }
  throw HostPanic(text, where);
}

void install_crash_hook(const std::filesystem::path& data_dir) {
  auto path = crash_report_path(data_dir);
  if (!path) return;
  const std::string text = path->string();
  // A path that does not fit with its terminating zero installs nothing.
  if (text.size() >= g_report_path.size()) return;
  static std::once_flag once;
  // Later calls change nothing, even with another folder.
  std::call_once(once, [&] {
    std::error_code ignored;
    // A folder that cannot be created is not an error here; later writes simply fail to open.
    std::filesystem::create_directories(path->parent_path(), ignored);
    std::memcpy(g_report_path.data(), text.c_str(), text.size() + 1);
    g_installed.store(true);
    g_previous_terminate = std::set_terminate(on_terminate);
    use_own_signal_stack();  // every other thread of the host sets up its own as it starts
    for (int signal : kFatalSignals) {
      struct sigaction action {};
      action.sa_handler = on_fatal_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_ONSTACK;
      ::sigaction(signal, &action, &g_previous_actions[static_cast<std::size_t>(signal)]);
    }
  });
}

Result<std::filesystem::path> crash_report_path(const std::filesystem::path& data_dir) {
  if (data_dir.empty())
    return fail(std::string("Could not resolve the Ostrabel app data folder: ") + kDataFolderUnknown);
  // Only an empty folder fails; the folder need not exist.
  return data_dir / kFileName;
}

Result<std::optional<std::string>> read_pending_crash_report(const std::filesystem::path& data_dir) {
  auto path = crash_report_path(data_dir);
  if (!path) return fail(path.error());
  const std::string read_failed = "Could not read the pending crash report: ";
  // Never through a symbolic link, and never waiting for a writer: whatever stands at the
  // report's name is looked at before anything is read from it.
  const int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // No file means no report, which is not a failure.
    if (error == ENOENT) return std::optional<std::string>();
    // O_NOFOLLOW makes the open fail with ELOOP when the name itself is a symbolic link.
    if (error == ELOOP) return fail(read_failed + "it is a symbolic link, not a file");
    return fail(read_failed + std::generic_category().message(error));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(read_failed + std::generic_category().message(errno));
  if (S_ISDIR(st.st_mode)) return fail(read_failed + "it is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return fail(read_failed + "it is not a regular file");
  // For example, a file of 1,048,577 bytes is refused before anything is read.
  if (static_cast<std::uint64_t>(st.st_size) > kMostCrashReportBytes)
    return fail(read_failed + "it is larger than 1 MiB");
  // Read to the end, so that a file that grew past the limit meanwhile is refused too.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 16384> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(read_failed + std::generic_category().message(errno));
    if (n == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
    // The limit is checked after each chunk, so at most one chunk past it is ever held.
    if (text.size() > kMostCrashReportBytes) return fail(read_failed + "it is larger than 1 MiB");
  }
  if (!is_utf8(text)) return fail(read_failed + "stream did not contain valid UTF-8");
  // A report of only whitespace counts as no report.
  if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) return std::optional<std::string>();
  return std::optional<std::string>(first_characters(text, kMostCrashReportCharacters));
}

Result<> clear_pending_crash_report(const std::filesystem::path& data_dir) {
  auto path = crash_report_path(data_dir);
  if (!path) return fail(path.error());
  // An already missing file counts as cleared, so clearing twice succeeds.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT)
    return fail("Could not clear the pending crash report: " + std::generic_category().message(errno));
  return {};
}

}  // namespace ostrabel
