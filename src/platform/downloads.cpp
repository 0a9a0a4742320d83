#include "platform/downloads.h"

#include <cstdlib>

#include "platform/paths.h"

namespace ostrabel {

std::filesystem::path download_dir() {
  const char* xdg = std::getenv("XDG_DOWNLOAD_DIR");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  return home_dir() / "Downloads";
}

std::string safe_download_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    name += c;
  }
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

std::filesystem::path unused_download_path(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::path candidate = dir / name;
  std::error_code ec;
  if (!std::filesystem::exists(candidate, ec)) return candidate;
  std::filesystem::path p(name);
  std::string stem = p.stem().string(), ext = p.extension().string();
  for (int n = 2;; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

}  // namespace ostrabel
