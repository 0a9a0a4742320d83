/*
 * Checks the application context built by build_app_context. Every test reads the one shared
 * instance through testing_support::app_context(). The checks cover the product's identity, the
 * window icon and window size, the policy text and what each page adds to it, the updater
 * settings, the permissions for each command, and the resolved permission table. The last two
 * tests check which addresses the opener may open and which ones leave the window. Most
 * expectations are literal values, so any change to the built context must be matched here. The
 * permission tests check host_commands() against both the permission list and the table.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "app_test_support.h"
#include "core/command_registry.h"
#include "inline_script_hashes.h"
#include "platform/page_scripts.h"
#include "updates/update_policy.h"

namespace ostrabel {
namespace {

TEST(AppContext, ProductIdentity) {
  EXPECT_EQ(testing_support::app_context().product.name, "Ostrabel");
  EXPECT_EQ(testing_support::app_context().product.version, "0.3.0");
  EXPECT_EQ(testing_support::app_context().product.identifier, "com.ostrabel.desktop");
  // The count repeats the text check in another form: three dot-separated parts of 3, 8 and 7
  // letters plus two dots give 20.
  EXPECT_EQ(testing_support::app_context().product.identifier.size(), 20u);
  EXPECT_EQ(testing_support::app_context().product.description,
            "Offline-first multi-business workflow automation platform");
  EXPECT_EQ(testing_support::app_context().build.frontend_dist, "../dist");
  EXPECT_EQ(testing_support::app_context().bundle_icons.size(), 5u);
}

TEST(AppContext, WindowIconIs32By32Rgba) {
  // The icon is raw RGBA bytes, row by row, four bytes per pixel, so a 32 by 32 icon holds 4096
  // bytes.
  const std::vector<std::uint8_t>& icon = testing_support::app_context().window_icon;
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  // Pixel (x, y) starts at byte (y * 32 + x) * 4, and its alpha is the fourth of those bytes. For
  // (16, 1) that is (32 + 16) * 4 + 3 = 195.
  auto alpha = [&](int x, int y) { return icon[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);     // rounded corners are transparent
  EXPECT_EQ(alpha(16, 1), 255);  // the edges are covered
  EXPECT_EQ(alpha(16, 16), 255);
}

TEST(AppContext, OneConfiguredWindow) {
  ASSERT_EQ(testing_support::app_context().windows.size(), 1u);
  const WindowConfig& w = testing_support::app_context().windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Ostrabel");
  // Comparing pairs checks both sizes in one expectation, so a failure prints width and height
  // together.
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1440, 900));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(1100, 700));
}

TEST(AppContext, PolicyDirectivesInOrder) {
  // The whole policy is compared as one string, so both the "; " separators and the order of the
  // directives are fixed. Reordering the context's directives fails this test even if the same
  // directives remain.
  EXPECT_EQ(csp_text(testing_support::app_context().csp),
            "default-src 'self'; base-uri 'self'; object-src 'none'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https://ostrabel-dev.supabase.co https://dev.ostrabel.app; "
            "connect-src 'self' ipc: http://ipc.localhost https://ostrabel-dev.supabase.co https://dev.ostrabel.app");
}

TEST(AppContext, PagePolicyAddsScriptSourcesForTheInjectedAndTheInlineScripts) {
  // page_csp appends a script-src directive to the base policy. It starts with 'self', then has
  // one hash source per injected page script in injected_page_scripts() order, then the caller's
  // inline hashes in the order given.
  std::string policy = page_csp(testing_support::app_context(), {"'sha256-AAA='", "'sha256-BBB='"});
  std::string expected_scripts = "; script-src 'self'";
  // The expected hashes are computed with the same helper as the code under test, so changing an
  // injected script does not break this test.
  for (std::string_view script : injected_page_scripts()) expected_scripts += " " + assets::csp_sha256_source(script);
  expected_scripts += " 'sha256-AAA=' 'sha256-BBB='";
  EXPECT_EQ(policy, csp_text(testing_support::app_context().csp) + expected_scripts);
  // With no inline hashes, the directive ends after the injected scripts' sources. Cutting
  // expected_scripts at " 'sha256-AAA=" leaves exactly that prefix.
  EXPECT_EQ(page_csp(testing_support::app_context(), {}),
            csp_text(testing_support::app_context().csp) +
                expected_scripts.substr(0, expected_scripts.find(" 'sha256-AAA=")));
}

TEST(AppContext, UpdaterSettings) {
  const UpdaterSettings& u = testing_support::app_context().updater;
  EXPECT_EQ(u.endpoints, std::vector<std::string>{"https://dev.ostrabel.app/updates/stable/latest.json"});
  EXPECT_EQ(u.install_mode, "passive");
  EXPECT_EQ(u.pubkey.size(), 152u);
  // The shipped key and endpoint must themselves pass validate_updater_pubkey and
  // is_secure_update_endpoint, so the built settings are ones the update policy accepts.
  EXPECT_TRUE(validate_updater_pubkey(u.pubkey).ok());
  EXPECT_TRUE(is_secure_update_endpoint(u.endpoints.front()));
}

TEST(AppContext, AnAllowAndADenyPermissionForEachHostCommand) {
  const auto& permissions = testing_support::app_context().app_permissions;
  // There is one allow and one deny permission per command. A set of identifiers as large as the
  // list proves that no identifier is repeated.
  ASSERT_EQ(permissions.size(), 2 * host_commands().size());
  std::set<std::string> ids;
  for (const Permission& p : permissions) ids.insert(p.identifier);
  EXPECT_EQ(ids.size(), permissions.size());
  for (const HostCommand& c : host_commands()) {
    // An identifier is the command name with underscores turned into hyphens and "allow-" or
    // "deny-" in front. For example, check_for_desktop_update gives
    // allow-check-for-desktop-update.
    std::string hyphenated(c.name);
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    auto allow = std::find_if(permissions.begin(), permissions.end(),
                              [&](const Permission& p) { return p.identifier == "allow-" + hyphenated; });
    auto deny = std::find_if(permissions.begin(), permissions.end(),
                             [&](const Permission& p) { return p.identifier == "deny-" + hyphenated; });
    ASSERT_NE(allow, permissions.end()) << c.name;
    ASSERT_NE(deny, permissions.end()) << c.name;
    // Each allow permission names exactly its own command and denies nothing; each deny permission
    // mirrors it. A permission covering a second command would fail here.
    EXPECT_EQ(allow->allow, std::vector<std::string>{std::string(c.name)});
    EXPECT_TRUE(allow->deny.empty());
    EXPECT_EQ(deny->deny, std::vector<std::string>{std::string(c.name)});
    EXPECT_TRUE(deny->allow.empty());
  }
  // These two fixed names catch a renamed command, which the loop above would accept as long as
  // both its permissions were renamed too.
  EXPECT_TRUE(ids.contains("allow-check-for-desktop-update"));
  EXPECT_TRUE(ids.contains("deny-open-company-sign-in"));
}

TEST(AppContext, ResolvedTableGrantsTheHostCommandsAndTheServicesCommands) {
  const PermissionTable& table = testing_support::app_context().permissions;
  // The table grants every host command plus 99 service commands, which is the sum of the counts
  // in `expected` below: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 + 6 + 1 = 99.
  EXPECT_EQ(table.size(), host_commands().size() + 99u);
  std::map<std::string, std::size_t> per_service;
  for (const std::string& name : table.commands()) {
    // A name is counted under the text before its first dot, so "menu.popup" counts under menu.
    // Host commands have no dot and count under "host".
    auto dot = name.find('.');
    per_service[dot == std::string::npos ? "host" : name.substr(0, dot)]++;
  }
  const std::map<std::string, std::size_t> expected{{"host", host_commands().size()},
                                                    {"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"webview", 4},
                                                    {"window", 28},
                                                    {"sql", 6},
                                                    {"opener", 1}};
  EXPECT_EQ(per_service, expected);
  // The counts alone could balance a missing host command against an extra one, so each host
  // command is also looked up by name.
  for (const HostCommand& c : host_commands()) EXPECT_TRUE(table.is_granted(c.name)) << c.name;
}

TEST(AppContext, ResolvedTableNamesEveryGrantedCommandExactly) {
  // Every granted service command is listed here by name. The full name of each is the service, a
  // dot, and the command.
  const std::map<std::string, std::vector<std::string>> groups{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "framework_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"sql", {"load", "select", "select_columns", "execute", "transaction", "close"}},
      {"opener", {"open_url"}},
  };
  std::set<std::string> expected;
  for (const HostCommand& c : host_commands()) expected.insert(std::string(c.name));
  for (const auto& [service, names] : groups)
    for (const std::string& name : names) expected.insert(service + "." + name);
  // This checks the list itself: a name repeated within a group would shrink the set below the
  // table's count.
  ASSERT_EQ(expected.size(), host_commands().size() + 99u);
  const std::vector<std::string> granted = testing_support::app_context().permissions.commands();
  // Comparing sets ignores the order in which commands() returns names. The exact-size check above
  // covers the count.
  EXPECT_EQ(std::set<std::string>(granted.begin(), granted.end()), expected);
}

TEST(OpenerScope, ThePaymentProvidersPagesMapDirectionsAndMail) {
  // Allowed: https pages with a path on the payment provider's checkout, billing and invoice
  // hosts, mail links (even a bare "mailto:"), and the map directions and search pages. Refused: a
  // host without its trailing slash, plain http, lookalike hosts (the allowed host as a prefix,
  // before an "@", or inside the path), other paths and schemes, an upper-case scheme, and empty
  // text.
  const std::pair<const char*, bool> cases[] = {
      {"https://checkout.stripe.com/c/pay/cs_test_1", true},
      {"https://billing.stripe.com/p/session/x", true},
      {"https://invoice.stripe.com/i/acct_1/x", true},
      {"https://checkout.stripe.com/", true},
      {"https://checkout.stripe.com", false},
      {"http://checkout.stripe.com/c/pay", false},
      {"https://checkout.stripe.com.evil.test/", false},
      {"https://checkout.stripe.com@evil.test/", false},
      {"https://evil.test/https://checkout.stripe.com/", false},
      {"https://stripe.com/", false},
      {"https://dev.ostrabel.app/", false},
      {"tel:+15550100", false},
      {"mailto:help@ostrabel.app", true},
      {"mailto:", true},
      {"https://www.google.com/maps/dir/?api=1&destination=1%20Main%20St&travelmode=driving", true},
      {"https://www.google.com/maps/search/?api=1&query=1%20Main%20St", true},
      {"https://www.google.com/maps/place/x", false},
      {"https://www.google.com/search?q=x", false},
      {"http://www.google.com/maps/dir/?api=1", false},
      {"https://www.google.com.evil.test/maps/dir/", false},
      {"https://www.google.com@evil.test/maps/dir/", false},
      {"https://evil.test/https://www.google.com/maps/dir/", false},
      {"MAILTO:help@ostrabel.app", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases)
    EXPECT_EQ(opener_scope_allows(testing_support::app_context(), url), allowed) << url;
  // The refusal text is the fixed prefix followed by the address exactly as given.
  EXPECT_EQ(opener_refusal("tel:+15550100"), "Not allowed to open url tel:+15550100");
}

TEST(OutsideAddresses, GoToTheOpenerInsteadOfTheWindow) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.google.com/maps/dir/?api=1", true},
      {"http://example.test/", true},
      {"HTTPS://example.test/", true},
      {"mailto:ada@example.com?subject=Hi", true},
      {"tel:+15550100", true},
      {"app://localhost/", false},
      {"app://localhost/#opener-test", false},
      {"about:blank", false},
      {"data:text/html,<title>x</title>", false},
      {"blob:app://localhost/1234", false},
      {"", false},
      {"no-scheme", false},
  };
  for (const auto& [url, outside] : cases) EXPECT_EQ(is_outside_address(url), outside) << url;
}

}  // namespace
}  // namespace ostrabel
