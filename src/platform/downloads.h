#pragma once
// Where the web view's downloads go: the user's download folder, under a safe base name that
// never replaces an existing file.
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrabel {

// $XDG_DOWNLOAD_DIR when set to an absolute path, else ~/Downloads. Not created here.
std::filesystem::path download_dir();

// The last path segment of a suggested name, without control characters, leading dots or
// trailing dots and blanks, at most 200 bytes (whole UTF-8 characters); "download" when
// nothing is left.
std::string safe_download_name(std::string_view suggested);

// `dir`/`name`, or "<stem> (2)<ext>", "<stem> (3)<ext>"… when that file exists.
std::filesystem::path unused_download_path(const std::filesystem::path& dir, const std::string& name);

}  // namespace ostrabel
