#pragma once
// Where the web view's downloads go: the user's download folder, under a safe base name, in a
// file the host creates itself so that nothing already there is replaced or written through.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace ostrabel {

// The host event that tells the window which started a download how it ended.
inline constexpr std::string_view kDownloadFinishedEvent = "desktop-download-finished";

// The user's download folder (`user_dir` of XDG_DOWNLOAD_DIR), else ~/Downloads. Not created here.
std::filesystem::path download_dir(const EnvLookup& env = process_env());

// The last path segment of a suggested name, without control characters, leading dots or
// trailing dots and blanks, at most 200 bytes (whole UTF-8 characters); "download" when
// nothing is left.
std::string safe_download_name(std::string_view suggested);

// A download's file as created by `create_download_file`: its path, or the reason it could not
// be made (a complete sentence ending with the system's error text).
struct DownloadFile {
  std::filesystem::path path;  // empty on failure
  std::string error;           // empty on success
};

// Creates `dir` when missing, then a new empty file `dir`/`name`, or "<stem> (2)<ext>",
// "<stem> (3)<ext>"… when that name is taken. Each name is created exclusively and never
// through a symbolic link (O_CREAT|O_EXCL|O_NOFOLLOW): an existing file or link, dangling or
// not, makes the next name be tried, so nothing outside the folder is ever written.
DownloadFile create_download_file(const std::filesystem::path& dir, const std::string& name);

// The same file, left open for writing: its descriptor (the caller's to close) in `fd`, -1 on
// failure.
DownloadFile open_download_file(const std::filesystem::path& dir, const std::string& name, int& fd);

// The payload of the event `desktop-download-finished`: the name the page asked for, the final
// path ("" on failure), whether the file is complete on disk, and the failure's text ("" when ok).
nlohmann::json download_finished_payload(const std::string& name, const std::filesystem::path& path, bool ok,
                                         const std::string& error);

// Flushes a finished download's file and its folder to the disk; "" when done, else the reason.
std::string flush_download_file(const std::filesystem::path& path);
// Flushes the folder of a download's file (the file's name in it) to the disk; "" when done, else
// the reason, in flush_download_file's words.
std::string flush_download_folder(const std::filesystem::path& path);

}  // namespace ostrabel
