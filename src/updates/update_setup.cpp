/*
 * Decides the updater's settings for a run and whether updates are turned on. Environment
 * overrides apply only in automation runs. configure_updater resets the shared state, stores the
 * config either way, and marks it configured only when every condition passes. running_executable
 * gives the program path from /proc/self/exe.
 */
#include "updates/update_setup.h"

#include <unistd.h>

#include <algorithm>

#include "updates/update_policy.h"

namespace ostrabel {

namespace {

bool is_blank(std::string_view s) {
  // Blank means only spaces and tab through carriage return; an empty key counts as blank.
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

UpdaterSettings updater_settings_for_run(const UpdaterSettings& built, bool automation, const EnvLookup& env) {
  UpdaterSettings settings = built;
  if (!automation) return settings;
  // The endpoint variable replaces the whole built-in endpoint list with one entry.
  if (auto endpoint = env("OSTRABEL_UPDATE_ENDPOINT")) settings.endpoints = {*endpoint};
  if (auto pubkey = env("OSTRABEL_UPDATE_PUBKEY")) settings.pubkey = *pubkey;
  if (auto ca_file = env("OSTRABEL_UPDATE_CA_FILE")) settings.ca_file = *ca_file;
  return settings;
}

void configure_updater(UpdateState& state, const UpdaterSettings& settings, const std::string& current_version,
                       const std::filesystem::path& executable) {
  state.pending.reset();
  state.busy = false;
  state.config = {settings.endpoints, settings.pubkey, current_version, executable,
                  UpdateClientSettings{settings.ca_file, "Ostrabel/" + current_version}};
  state.configured = [&] {
    // Any failing condition leaves updates off, with no reason recorded. The last condition needs
    // a known program path whose folder access() reports as writable.
    if (is_blank(settings.pubkey) || settings.endpoints.empty()) return false;
    if (settings.dangerous_insecure_transport_protocol || settings.dangerous_accept_invalid_certs ||
        settings.dangerous_accept_invalid_hostnames)
      return false;
    if (!std::all_of(settings.endpoints.begin(), settings.endpoints.end(),
                     [](const std::string& e) { return is_secure_update_endpoint(e); }))
      return false;
    if (!validate_updater_pubkey(settings.pubkey)) return false;
    // Installing replaces the program's file: its folder must be ours to write.
    return !executable.empty() && ::access(executable.parent_path().c_str(), W_OK) == 0;
  }();
}

std::optional<std::filesystem::path> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace ostrabel
