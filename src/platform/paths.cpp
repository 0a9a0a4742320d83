/*
 * Finds the application's data folder and the user's named folders (downloads, documents and the
 * like) from the environment. Every lookup goes through an EnvLookup, so the program reads the
 * process environment and tests can pass a table. The home folder comes from HOME, then the
 * password database, then "/". user_dir tries the variable itself, then reads user-dirs.dirs from
 * the configuration folder and hands its text to user_dirs_value. That function scans the text
 * line by line and keeps the last matching value that is an absolute path.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ostrabel {

namespace {

bool is_absolute_text(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Returns an empty view when the text holds only blanks, for example "  x\r" gives "x". Newlines
// are not trimmed because callers have already split the text on them.
std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value after '=' as a shell would read it: inside double quotes up to the closing quote
// with backslash escapes, else the bare text. Nothing when a quote is left open.
std::optional<std::string> unquote(std::string_view raw) {
  // A bare value is the whole trimmed text. A quoted one ends at its closing quote, so for
  // "\"a\\\"b\" # c" the value is a"b and the rest is ignored.
  raw = trim_blanks(raw);
  if (raw.empty() || raw.front() != '"') return std::string(raw);
  std::string value;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') return value;
    // A backslash takes the next character literally, so an escaped quote does not end the value.
    value += (c == '\\' && i + 1 < raw.size()) ? raw[++i] : c;
  }
  return std::nullopt;
}

// Reads the whole file as bytes; nullopt when it cannot be opened.
std::optional<std::string> read_small_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace

const EnvLookup& process_env() {
  static const EnvLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    // An empty variable counts as unset, so HOME="" falls through to the password database.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
  return lookup;
}

std::filesystem::path home_dir(const EnvLookup& env) {
  if (auto home = env("HOME")) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::filesystem::path app_data_dir() {
  const EnvLookup& env = process_env();
  // OSTRABEL_DATA_DIR is taken as it stands. XDG_DATA_HOME counts only when it is absolute.
  if (auto dir = env("OSTRABEL_DATA_DIR")) return *dir;
  if (auto xdg = env("XDG_DATA_HOME"); xdg && is_absolute_text(*xdg))
    return std::filesystem::path(*xdg) / "com.ostrabel.desktop";
  return home_dir(env) / ".local" / "share" / "com.ostrabel.desktop";
}

std::optional<std::filesystem::path> user_dirs_value(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  std::size_t start = 0;
  // Using <= lets a last line without a newline be read; after the last line start becomes size+1
  // and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_blanks(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    // The key is compared after trimming, so "XDG_DOWNLOAD_DIR = ..." still matches.
    if (equals == std::string_view::npos || trim_blanks(line.substr(0, equals)) != key) continue;
    const auto value = unquote(line.substr(equals + 1));
    if (!value || value->find('\0') != std::string::npos) continue;
    std::string_view rest = *value;
    std::optional<std::filesystem::path> path;
    // With home /home/u, "$HOME/Downloads" gives /home/u/Downloads. "$HOMEX" matches no word, and
    // since it is not absolute the line is ignored.
    for (std::string_view home_word : {"${HOME}", "$HOME"}) {
      if (rest.substr(0, home_word.size()) != home_word) continue;
      const std::string_view tail = rest.substr(home_word.size());
      if (tail.empty())
        path = home;
      else if (tail.front() == '/')
        path = home / std::filesystem::path(tail.substr(1));
      break;
    }
    if (!path && is_absolute_text(rest)) path = std::filesystem::path(rest);
    if (path) found = path;  // later lines win, as when the file is read by a shell
  }
  // A relative home makes an expanded value relative, so the result is checked again here.
  if (found && !is_absolute_text(found->native())) return std::nullopt;
  return found;
}

std::optional<std::filesystem::path> user_dir(std::string_view key, const EnvLookup& env) {
  // The variable wins over the file when it holds an absolute path.
  if (auto value = env(key); value && is_absolute_text(*value)) return std::filesystem::path(*value);
  const std::filesystem::path home = home_dir(env);
  const auto config_home = env("XDG_CONFIG_HOME");
  const std::filesystem::path config =
      config_home && is_absolute_text(*config_home) ? std::filesystem::path(*config_home) : home / ".config";
  const auto text = read_small_text_file(config / "user-dirs.dirs");
  // A missing or unreadable file gives nothing.
  if (!text) return std::nullopt;
  return user_dirs_value(*text, key, home);
}

}  // namespace ostrabel
