#pragma once
// The user's answer to the page's request to show desktop notifications, asked once and kept in
// the data folder, so that the page knows it from its first moment at the next start.
#include <filesystem>
#include <optional>
#include <string>

namespace ostrabel {

inline constexpr const char* kNotificationGrantFile = "notification-permission";

// The stored answer: true granted, false refused, none when never asked (or unreadable).
std::optional<bool> read_notification_grant(const std::filesystem::path& data_dir);

// Keeps the answer (replacing the file in one step); empty on success, else the reason.
std::string write_notification_grant(const std::filesystem::path& data_dir, bool granted);

}  // namespace ostrabel
