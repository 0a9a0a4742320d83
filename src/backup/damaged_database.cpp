#include "backup/damaged_database.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error_text.h"

namespace ostrabel {

namespace {

// How many later milliseconds are tried when a name is taken.
constexpr int kMostNameAttempts = 1000;
// The files SQLite keeps beside a database, by the endings it gives them.
constexpr const char* kLog = "-wal";
constexpr const char* kJournal = "-journal";
constexpr const char* kIndex = "-shm";

bool name_taken(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// Renames without replacing anything at `to`; 0 or the error number.
int rename_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP) return error;
  // File systems without a rename that refuses to replace: the name is checked just before.
  if (name_taken(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string damaged_copy_name(std::uint64_t unix_ms) {
  const auto seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "lindenvale-damaged-%04d-%02d-%02dT%02d-%02d-%02d-%03uZ.db", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<unsigned>(unix_ms % 1000));
  return text;
}

Result<std::filesystem::path> set_damaged_database_aside(const std::filesystem::path& database,
                                                         const std::filesystem::path& replacement,
                                                         std::uint64_t unix_ms) {
  const std::filesystem::path folder = database.parent_path();
  const std::string name = database.filename().string();
  // The first free name: the copy and each companion it will carry.
  std::filesystem::path copy;
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt, ++unix_ms) {
    copy = folder / damaged_copy_name(unix_ms);
    const std::string base = copy.string();
    if (!name_taken(copy) && !name_taken(base + kLog) && !name_taken(base + kJournal) && !name_taken(base + kIndex))
      break;
    copy.clear();
  }
  if (copy.empty()) return fail("no free name was found for the damaged database");

  // What was moved, to be put back should a later step fail.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
  auto put_back = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) ::rename(it->second.c_str(), it->first.c_str());
  };
  const std::string base = copy.string();
  for (const auto& [from, to] : {std::pair{database.string(), base}, std::pair{database.string() + kLog, base + kLog},
                                 std::pair{database.string() + kJournal, base + kJournal}}) {
    if (from != database.string() && !name_taken(from)) continue;
    if (const int error = rename_to_free_name(from, to)) {
      put_back();
      return fail("the damaged database could not be set aside: " + error_text(error));
    }
    moved.emplace_back(from, to);
  }
  if (::rename(replacement.c_str(), database.c_str()) != 0) {
    const int error = errno;
    put_back();
    return fail("the restored database could not take the name " + name + ": " + error_text(error));
  }
  // The index of the damaged file's write-ahead log, which SQLite rebuilds from the log whenever
  // the copy is opened.
  ::unlink((database.string() + kIndex).c_str());
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return copy;
}

}  // namespace ostrabel
