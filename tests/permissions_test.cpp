/*
 * Tests the command permission check of the app context as a table of window label, page origin
 * and command. It also covers the wording of the refusal messages, how a page URL is reduced to an
 * origin, and the star-only glob matcher. In the table, only the window labelled main on its own
 * origin is granted anything, and only for exactly spelled command names.
 */
#include "core/permissions.h"

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app_test_support.h"

namespace ostrabel {
namespace {

using testing_support::kOwnOrigin;

// One table row: window label, page origin, command name and whether the call must be allowed.
struct PermissionCase {
  const char* label;
  const char* origin;
  const char* command;
  bool allowed;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to name a failing parameter
// instead of printing its bytes.
void PrintTo(const PermissionCase& c, std::ostream* os) {
  *os << "'" << c.label << "' on '" << c.origin << "' calls '" << c.command << "'";
}

class PermissionCheck : public ::testing::TestWithParam<PermissionCase> {};

// allows takes command, label and origin in that order, unlike the order of the fields.
TEST_P(PermissionCheck, AllowsOnlyGrantedCommandsFromTheMainWindowsOwnPages) {
  const PermissionCase& c = GetParam();
  EXPECT_EQ(testing_support::app_context().permissions.allows(c.command, c.label, c.origin), c.allowed)
      << "label '" << c.label << "' origin '" << c.origin << "' command '" << c.command << "'";
}

// Matching is exact. Changed case, a blank at either end, a tab, hyphens for underscores, or a
// bare name without its service prefix is refused. So are commands of the same services that are
// not granted, any label other than main, and any origin but the own one, empty included.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionCheck,
    ::testing::Values(
        // The main window on its own pages.
        PermissionCase{"main", kOwnOrigin, "commit_inventory_adjustment", true},
        PermissionCase{"main", kOwnOrigin, "write_protected_backup", true},
        PermissionCase{"main", kOwnOrigin, "read_latest_protected_backup", true},
        PermissionCase{"main", kOwnOrigin, "sql.load", true}, PermissionCase{"main", kOwnOrigin, "sql.execute", true},
        PermissionCase{"main", kOwnOrigin, "sql.select", true}, PermissionCase{"main", kOwnOrigin, "sql.close", true},
        PermissionCase{"main", kOwnOrigin, "sql.transaction", true},
        PermissionCase{"main", kOwnOrigin, "opener.open_url", true},
        PermissionCase{"main", kOwnOrigin, "event.listen", true},
        PermissionCase{"main", kOwnOrigin, "window.title", true},
        PermissionCase{"main", kOwnOrigin, "menu.set_as_windows_menu_for_nsapp", true},
        PermissionCase{"main", kOwnOrigin, "app.version", true},
        // Names that are no command: case, blanks, other services' commands that are not granted.
        PermissionCase{"main", kOwnOrigin, "Commit_inventory_adjustment", false},
        PermissionCase{"main", kOwnOrigin, "COMMIT_INVENTORY_ADJUSTMENT", false},
        PermissionCase{"main", kOwnOrigin, "commit_inventory_adjustment ", false},
        PermissionCase{"main", kOwnOrigin, " commit_inventory_adjustment", false},
        PermissionCase{"main", kOwnOrigin, "commit_inventory_adjustment\t", false},
        PermissionCase{"main", kOwnOrigin, "commit-inventory-adjustment", false},
        PermissionCase{"main", kOwnOrigin, "", false}, PermissionCase{"main", kOwnOrigin, "updater.check", false},
        PermissionCase{"main", kOwnOrigin, "updater.download_and_install", false},
        PermissionCase{"main", kOwnOrigin, "opener.open_path", false},
        PermissionCase{"main", kOwnOrigin, "opener.reveal_item_in_dir", false},
        PermissionCase{"main", kOwnOrigin, "window.set_title", false},
        PermissionCase{"main", kOwnOrigin, "sql.Load", false}, PermissionCase{"main", kOwnOrigin, "load", false},
        // Other windows get nothing.
        PermissionCase{"company", kOwnOrigin, "commit_inventory_adjustment", false},
        PermissionCase{"company", "https://dev.ostrabel.app", "opener.open_url", false},
        PermissionCase{"company-recovery", "https://dev.ostrabel.app", "sql.load", false},
        PermissionCase{"company", kOwnOrigin, "sql.transaction", false},
        PermissionCase{"Main", kOwnOrigin, "sql.load", false}, PermissionCase{"main ", kOwnOrigin, "sql.load", false},
        PermissionCase{"", kOwnOrigin, "sql.load", false},
        // An outside page in the main window gets nothing.
        PermissionCase{"main", "https://dev.ostrabel.app", "commit_inventory_adjustment", false},
        PermissionCase{"main", "http://localhost:1420", "sql.load", false},
        PermissionCase{"main", "https://dev.ostrabel.app", "sql.transaction", false},
        PermissionCase{"main", "app://evil", "sql.load", false}, PermissionCase{"main", "", "sql.load", false}));

TEST(PermissionMessages, NameTheCommandAsGiven) {
  // The command is embedded exactly as given, so x with a trailing space leaves two spaces before
  // not.
  EXPECT_EQ(not_allowed_message("Commit_inventory_adjustment"),
            "Command Commit_inventory_adjustment not allowed by ACL");
  EXPECT_EQ(not_allowed_message("x "), "Command x  not allowed by ACL");
  EXPECT_EQ(not_found_message("window.title"), "Command window.title not found");
}

TEST(PageOrigin, IsSchemeAndAuthorityInLowerCase) {
  // User info, path, query and fragment are dropped, and scheme and host are lowered while the
  // port stays. about:blank, an empty string and a URL starting with :// give an empty origin.
  const std::pair<const char*, const char*> cases[] = {
      {"app://localhost/", "app://localhost"},
      {"app://localhost/reports?x=1#y", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"APP://LocalHost/index.html", "app://localhost"},
      {"https://user@dev.ostrabel.app:8443/a", "https://dev.ostrabel.app:8443"},
      {"about:blank", ""},
      {"", ""},
      {"://x", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(GlobMatch, StarMatchesAnyRunAndNothingElseIsSpecial) {
  EXPECT_TRUE(glob_matches("main", "main"));
  EXPECT_FALSE(glob_matches("main", "main2"));
  EXPECT_FALSE(glob_matches("main", "mai"));
  EXPECT_TRUE(glob_matches("company*", "company-recovery"));
  EXPECT_TRUE(glob_matches("*", ""));
  // A star can absorb repeated letters, but the pattern must still end on its last literal, so
  // a-b-b- fails.
  EXPECT_TRUE(glob_matches("a*b*c", "a-b-b-c"));
  EXPECT_FALSE(glob_matches("a*b*c", "a-b-b-"));
  // Only * is special, so ? must match a literal question mark.
  EXPECT_FALSE(glob_matches("m?in", "main"));
}

}  // namespace
}  // namespace ostrabel
