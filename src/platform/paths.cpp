#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ostrabel {

namespace {
const char* non_empty_env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}
}  // namespace

std::filesystem::path home_dir() {
  if (const char* home = non_empty_env("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::filesystem::path app_data_dir() {
  if (const char* dir = non_empty_env("OSTRABEL_DATA_DIR")) return dir;
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / "com.ostrabel.desktop";
  return home_dir() / ".local" / "share" / "com.ostrabel.desktop";
}

}  // namespace ostrabel
