/*
 * Stores the notification answer as one of two exact texts in a file of the data folder; a missing
 * file or any other content reads as no answer.
 */
#include "platform/notification_grant.h"

#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace ostrabel {

namespace {
constexpr std::string_view kGranted = "granted\n";
constexpr std::string_view kDenied = "denied\n";
constexpr unsigned kPrivateFile = 0600;
}  // namespace

std::optional<bool> read_notification_grant(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / kNotificationGrantFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // A match must be exact, the trailing newline included: "granted" without it, or with a carriage
  // return before it, reads as never asked.
  if (text.str() == kGranted) return true;
  if (text.str() == kDenied) return false;
  return std::nullopt;
}

std::string write_notification_grant(const std::filesystem::path& data_dir, bool granted) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  AtomicWrite written = replace_file(data_dir, kNotificationGrantFile, granted ? kGranted : kDenied, kPrivateFile);
  return written.ok() ? std::string() : written.error;
}

}  // namespace ostrabel
