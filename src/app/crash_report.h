#pragma once
// The native crash report: when the host stops on an unrecoverable failure it leaves one line in
// "pending-native-crash.txt" of the application-data folder, which the page reads at the next
// start and clears once it has passed it on.
//
//   "Native desktop panic at <file>:<line>:<column>: <message>"
#include <filesystem>
#include <optional>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/result.h"

namespace ostrabel {

inline constexpr std::string_view kNoPanicMessage = "Native panic without a string message";
inline constexpr std::size_t kMostCrashReportCharacters = 4000;
inline constexpr std::size_t kMostCrashReportBytes = std::size_t{1024} * 1024;

// Where a failure was raised: the caller's file, line and column, filled in by the compiler as a
// default argument. std::source_location where the standard library has it; the linting
// compiler's library does not, and gets a stand-in of the same shape.
#if defined(__cpp_lib_source_location)
using PanicLocation = std::source_location;
#else
struct PanicLocation {
  static constexpr PanicLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    PanicLocation where;
    where.file_ = file;
    where.line_ = line;
    return where;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  constexpr unsigned column() const { return 0; }

 private:
  const char* file_ = "unknown";
  unsigned line_ = 0;
};
#endif

// The failure raised by host_panic: carries where it was raised.
class HostPanic : public std::runtime_error {
 public:
  HostPanic(const std::string& message, PanicLocation where) : std::runtime_error(message), where_(where) {}
  const PanicLocation& where() const { return where_; }

 private:
  PanicLocation where_;
};

// Stops the current work on an unrecoverable internal failure: writes the crash report (once the
// hook is installed) and throws HostPanic. Uncaught, it ends the process through the terminate
// handler; inside a command body, the body is answered with its failure as any exception is.
[[noreturn]] void host_panic(std::string_view message, PanicLocation where = PanicLocation::current());

// Installs, in front of whatever was there (and calling it afterwards), a terminate handler and
// handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that write the report. A fatal signal
// never overwrites the report of the failure that raised it. The handlers run on the failing
// thread's alternate signal stack (core/host_thread.h), so a thread that overflowed its stack
// is reported too. Without a data folder it installs nothing. Never fails.
void install_crash_hook(const std::filesystem::path& data_dir);

// The report's line for a failure.
std::string crash_report_line(std::string_view file, unsigned line, unsigned column, std::string_view message);

// data_dir/pending-native-crash.txt, or "Could not resolve the Ostrabel app data folder: …".
Result<std::filesystem::path> crash_report_path(const std::filesystem::path& data_dir);

// The report's first 4,000 characters, or nothing when there is no report or it is blank. Only
// a regular file of at most 1 MiB is read, never through a symbolic link; anything else at the
// report's name (a folder, a pipe, a device, a link) is answered with "Could not read the
// pending crash report: " and what stands there.
Result<std::optional<std::string>> read_pending_crash_report(const std::filesystem::path& data_dir);

// Removes the report; no report is no failure.
Result<> clear_pending_crash_report(const std::filesystem::path& data_dir);

}  // namespace ostrabel
