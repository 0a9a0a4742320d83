#include "updates/update_setup.h"

#include <sodium.h>

namespace ostrabel {

void install_crash_hook(const std::filesystem::path&) {}

bool updater_settings_sound(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return false;
  for (const auto& endpoint : settings.endpoints)
    if (!endpoint.starts_with("https://")) return false;
  std::string decoded(settings.pubkey.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), settings.pubkey.data(),
                        settings.pubkey.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  decoded.resize(length);
  auto newline = decoded.find('\n');
  if (newline == std::string::npos || !decoded.starts_with("untrusted comment:")) return false;
  std::string key_line = decoded.substr(newline + 1);
  while (!key_line.empty() && (key_line.back() == '\n' || key_line.back() == '\r')) key_line.pop_back();
  unsigned char key[64];
  std::size_t key_length = 0;
  if (sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &key_length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  return key_length == 42 && key[0] == 'E' && key[1] == 'd';
}

}  // namespace ostrabel
