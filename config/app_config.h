/*
 * Compile-time constants only, held as string views and fixed-size arrays, so nothing here is
 * built at start-up; build_app_context copies each value into owned strings. Each command array's
 * declared size has to match its list. More names than the size fail to compile. Fewer names leave
 * empty views at the end, and build_app_context would grant each of them as a bare `<service>.`
 * permission.
 */
#pragma once
// The application's built-in configuration: product identity, the one configured window, the
// content-security policy, the updater settings and the services' part of the permission
// manifest. Data only; app/app_context.cpp assembles it with the host commands that the
// subsystems register (core/command_registry.h).
#include <array>
#include <string_view>

#include "config/build_config.h"

namespace ostrabel::config {

// Product identity copied into ProductInfo in the order name, version, identifier, description.
inline constexpr std::string_view kProductName = "Ostrabel";
inline constexpr std::string_view kVersion = "0.3.0";
inline constexpr std::string_view kIdentifier = "com.ostrabel.desktop";
inline constexpr std::string_view kDescription = "Offline-first multi-business workflow automation platform";

// Copied as is into BuildSettings::dev_url; nothing in this file decides when it is used.
inline constexpr std::string_view kDevServerUrl = "http://localhost:1420";  // development builds only
inline constexpr std::string_view kFrontendDist = "../dist";

// The declared count of 5 matches the five paths listed, which build_app_context copies in this
// order.
inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

// Views rather than strings so that kMainWindow can be constexpr; build_app_context turns it into
// a WindowConfig with owned strings.
struct WindowData {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  int width, height, min_width, min_height;
};
// Fields in declaration order: label "main", page, title, a default size of 1440 x 900 and a
// minimum of 1100 x 700.
inline constexpr WindowData kMainWindow{"main", "index.html", "Ostrabel", 1440, 900, 1100, 700};

// The origin of the application's own pages (served from the embedded files).
inline constexpr std::string_view kOwnPagesOrigin = "app://localhost";
// The loopback origin of the command bridge (kept in connect-src with the ipc: scheme).
inline constexpr std::string_view kBridgeOrigin = "http://ipc.localhost";

// Appended to kPublicSiteOrigin to form the updater's single endpoint, origin plus
// "/updates/stable/latest.json".
inline constexpr std::string_view kUpdateManifestPath = "/updates/stable/latest.json";
// Copied into UpdaterSettings::install_mode.
inline constexpr std::string_view kUpdaterInstallMode = "passive";

// The services' commands granted to the main window: `<service>.<command>`.
inline constexpr std::array<std::string_view, 8> kAppCommands{
    "bundle_type",       "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
    "framework_version", "version"};
// Granted as "event.emit", "event.emit_to" and so on, each to the windows of kCapabilityWindows.
inline constexpr std::array<std::string_view, 4> kEventCommands{"emit", "emit_to", "listen", "unlisten"};
// Granted under the service name "image".
inline constexpr std::array<std::string_view, 5> kImageCommands{"from_bytes", "from_path", "new", "rgba", "size"};
// 22 names, each granted as "menu.<name>".
inline constexpr std::array<std::string_view, 22> kMenuCommands{"append",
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
                                                                "text"};
// Granted under the service name "path".
inline constexpr std::array<std::string_view, 8> kPathCommands{"basename", "dirname",   "extname", "is_absolute",
                                                               "join",     "normalize", "resolve", "resolve_directory"};
// Granted under the service name "resources", so the one permission is "resources.close".
inline constexpr std::array<std::string_view, 1> kResourceCommands{"close"};
// 12 names, each granted as "tray.<name>".
inline constexpr std::array<std::string_view, 12> kTrayCommands{"get_by_id",
                                                                "new",
                                                                "remove_by_id",
                                                                "set_icon",
                                                                "set_icon_as_template",
                                                                "set_icon_with_as_template",
                                                                "set_menu",
                                                                "set_show_menu_on_left_click",
                                                                "set_temp_dir_path",
                                                                "set_title",
                                                                "set_tooltip",
                                                                "set_visible"};
// Granted under the service name "webview".
inline constexpr std::array<std::string_view, 4> kWebviewCommands{"get_all_webviews", "internal_toggle_devtools",
                                                                  "webview_position", "webview_size"};
// 28 names, granted as "window.<name>"; the four columns are only layout.
inline constexpr std::array<std::string_view, 28> kWindowCommands{
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};
// Granted under "sql"; "close" here is "sql.close", separate from "resources.close".
inline constexpr std::array<std::string_view, 6> kSqlCommands{"load",    "select",      "select_columns",
                                                              "execute", "transaction", "close"};
// Grants "opener.open_url" itself; which addresses it may open is limited separately by the opener
// scope that build_app_context fills.
inline constexpr std::array<std::string_view, 1> kOpenerCommands{"open_url"};

// The window-label patterns of the one capability.
inline constexpr std::array<std::string_view, 1> kCapabilityWindows{"main"};

}  // namespace ostrabel::config
