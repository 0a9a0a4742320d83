/*
 * Checks that the notification answer is kept as one file in the given folder and reads back as
 * true, false or unset. It also checks that unreadable contents read as unset, and that writing
 * where a file stands in place of the folder returns a non-empty message.
 */
#include "platform/notification_grant.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backup_test_support.h"

namespace ostrabel {
namespace {

TEST(NotificationGrant, IsAskedOnceAndKept) {
  testing_support::TempFolder dir;
  EXPECT_EQ(read_notification_grant(dir.path()), std::nullopt);
  EXPECT_EQ(write_notification_grant(dir.path(), true), "");
  EXPECT_EQ(read_notification_grant(dir.path()), true);
  EXPECT_EQ(write_notification_grant(dir.path(), false), "");
  EXPECT_EQ(read_notification_grant(dir.path()), false);
  // Only the answer is left in the folder: no temporary file stays behind.
  int entries = 0;
  // Counts every entry in the folder, so a temporary file left beside the answer would make the
  // count 2.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(NotificationGrant, AnUnreadableAnswerCountsAsNeverAsked) {
  testing_support::TempFolder dir;
  for (const char* text : {"", "granted", "yes\n", "granted\ngranted\n"}) {
    std::ofstream(dir.path() / kNotificationGrantFile, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(read_notification_grant(dir.path()), std::nullopt) << text;
  }
}

TEST(NotificationGrant, AFolderThatCannotTakeTheFileSaysWhy) {
  testing_support::TempFolder dir;
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_NE(write_notification_grant(dir.path() / "file", true), "");
}

}  // namespace
}  // namespace ostrabel
