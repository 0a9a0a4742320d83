#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrabel {

// Reads one environment variable: the process environment in the program, a table in tests.
// Answers nothing for a variable that is unset or empty.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The environment of this process.
const EnvLookup& process_env();

// The one folder that holds the page's database, the host commands' database and the
// host's files: $OSTRABEL_DATA_DIR, else $XDG_DATA_HOME/com.ostrabel.desktop,
// else ~/.local/share/com.ostrabel.desktop. Not created here.
std::filesystem::path app_data_dir();

// The user's home folder ($HOME, else the password database, else "/").
std::filesystem::path home_dir(const EnvLookup& env = process_env());

// A folder of the user's folder configuration, such as "XDG_DOWNLOAD_DIR" or
// "XDG_DOCUMENTS_DIR": the variable itself when it holds an absolute path, else its line in
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that variable is unset or relative) with
// "$HOME" expanded, when that is absolute. Nothing when neither gives an absolute path.
std::optional<std::filesystem::path> user_dir(std::string_view key, const EnvLookup& env = process_env());

// The value of `key` in the text of a user-dirs.dirs file: the last line `KEY="value"` (quotes
// optional, backslash escapes honoured, '#' lines skipped) with a leading "$HOME" or "${HOME}"
// replaced by `home`. Nothing when the key is absent or its value is not an absolute path.
std::optional<std::filesystem::path> user_dirs_value(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

}  // namespace ostrabel
