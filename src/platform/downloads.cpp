/*
 * Picks the download folder, cleans a page's suggested name, and creates the download's file under
 * a name nothing holds yet, then flushes the written file and its folder. open_download_file tries
 * "name", "name (2)", "name (3)"… with an exclusive, link-refusing open until one is created and
 * hands back the open descriptor. create_download_file does the same but closes that descriptor at
 * once. After writing, flush_download_file syncs the file and then its folder, so both the bytes
 * and the folder entry reach the disk; download_finished_payload turns the outcome into the
 * event's payload.
 */
#include "platform/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/paths.h"

namespace ostrabel {

std::filesystem::path download_dir(const EnvLookup& env) {
  if (auto dir = user_dir("XDG_DOWNLOAD_DIR", env)) return *dir;
  return home_dir(env) / "Downloads";
}

std::string safe_download_name(std::string_view suggested) {
  // Both slash kinds count as separators, so "a\\b/c.txt" keeps only "c.txt".
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested) {
    auto u = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL are dropped; bytes from 0x80 up pass, so UTF-8 characters survive.
    if (u < 0x20 || u == 0x7f) continue;
    name += c;
  }
  // "..." is all dots, so it becomes empty here and ends as "download".
  std::size_t start = name.find_first_not_of(". ");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  constexpr std::size_t kMaxBytes = 200;
  if (name.size() > kMaxBytes) {
    std::size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // keep characters whole
    name.resize(cut);
  }
  return name.empty() ? "download" : name;
}

namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// "name.ext" as the n-th candidate: the name itself, then "name (2).ext", "name (3).ext"…
std::string candidate_name(const std::string& name, int n) {
  if (n == 1) return name;
  std::filesystem::path p(name);
  // Example: "report.tar.gz" as n = 3 has stem "report.tar" and extension ".gz", giving
  // "report.tar (3).gz"; "notes" gives "notes (2)".
  return p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string();
}

// Flushes one file or folder; 0 or the error number.
int flush_path(const std::filesystem::path& path, int flags) {
  // With O_NOFOLLOW a link at the path fails (ELOOP) instead of syncing its target.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
  if (fd < 0) return errno;
  int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

}  // namespace

DownloadFile create_download_file(const std::filesystem::path& dir, const std::string& name) {
  int fd = -1;
  // Only the path or error is returned; the created file stays, empty.
  DownloadFile file = open_download_file(dir, name, fd);
  if (fd >= 0) ::close(fd);
  return file;
}

DownloadFile open_download_file(const std::filesystem::path& dir, const std::string& name, int& fd) {
  fd = -1;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return {{}, "Could not create the download folder " + dir.string() + ": " + ec.message()};
  // Enough names for any folder a person keeps; past them something is wrong with the folder.
  constexpr int kMaxCandidates = 10000;
  for (int n = 1; n <= kMaxCandidates; ++n) {
    std::filesystem::path candidate = dir / candidate_name(name, n);
    // O_EXCL makes the test for a free name and the creation one step, so a file that appears
    // between tries is never truncated.
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return {candidate, {}};
    // ELOOP is what O_NOFOLLOW reports when the name is a symbolic link.
    if (errno == EEXIST || errno == ELOOP) continue;  // taken, also by a link: try the next name
    // Any other failure (no permission, full disk) stops the search rather than trying further
    // names.
    return {
        {},
        "Could not save " + candidate.filename().string() + " in " + dir.string() + ": " + system_error_text(errno)};
  }
  return {{}, "Could not save " + name + " in " + dir.string() + ": every free name is taken"};
}

nlohmann::json download_finished_payload(const std::string& name, const std::filesystem::path& path, bool ok,
                                         const std::string& error) {
  // On failure the path is blanked even when one is passed, and an empty error becomes a generic
  // sentence.
  return {{"name", name},
          {"path", ok ? path.string() : std::string()},
          {"ok", ok},
          {"error", ok              ? std::string()
                    : error.empty() ? std::string("The download failed.")
                                    : error}};
}

std::string flush_download_file(const std::filesystem::path& path) {
  if (int error = flush_path(path, 0))
    return "Could not write " + path.filename().string() + " to the disk: " + system_error_text(error);
  return flush_download_folder(path);
}

std::string flush_download_folder(const std::filesystem::path& path) {
  // Syncing the parent folder makes the file's entry in it durable, not only its bytes.
  if (int error = flush_path(path.parent_path(), O_DIRECTORY))
    return "Could not write " + path.filename().string() + " to the disk: " + system_error_text(error);
  return {};
}

}  // namespace ostrabel
