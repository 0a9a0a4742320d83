#pragma once
// The state kept between an update check and an install; the only state shared between the two
// update commands. Set up once by configure_updater before any command runs.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_client.h"

namespace ostrabel {

// What the update commands work with, fixed at start-up.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // of the release manifest, tried in order
  std::string pubkey;                  // Base64 of the minisign key file the packages are signed with
  std::string current_version;
  std::filesystem::path executable;  // the running program's file, replaced by an install
  UpdateClientSettings client;
};

struct UpdateState {
  std::mutex mutex;                     // guards `pending`
  std::optional<ReleaseOffer> pending;  // the update found by the last check
  std::atomic<bool> busy{false};        // one check or install at a time (compare-and-swap)
  bool configured = false;              // the updater settings were sound at start-up
  UpdaterConfig config;
};

}  // namespace ostrabel
