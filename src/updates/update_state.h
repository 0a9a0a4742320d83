#pragma once
// The state kept between an update check and an install; the only state shared between commands.
// Update check and install are not built yet: only `configured` is set (by setup_app), and
// `pending` and `busy` wait for those commands.
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace ostrabel {

struct UpdateState {
  std::mutex mutex;                       // guards `pending`
  std::optional<nlohmann::json> pending;  // the update found by the last check
  std::atomic<bool> busy{false};          // one check or install at a time (compare-and-swap)
  bool configured = false;                // the updater settings were sound at start-up
};

}  // namespace ostrabel
