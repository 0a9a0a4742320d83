#pragma once
// The application's whole configuration, built once at start-up from built-in data and never
// changed afterwards: identity, the configured window, the page policy, the updater settings,
// the permission manifest and the resolved permission table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/permissions.h"

namespace ostrabel {

struct ProductInfo {
  std::string name, version, identifier, description;
};

struct BuildSettings {
  std::string dev_url;        // development builds only
  std::string frontend_dist;  // the built page whose files are embedded
};

struct WindowConfig {
  std::string label, page, title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;        // base64 of the minisign public-key file
  std::string install_mode;  // "passive"
  std::string ca_file;       // certificates trusted instead of the system's store (tests only)
  // Transport checks that must never be switched off: any of them on leaves updates disabled.
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

struct Permission {
  std::string identifier;  // e.g. "allow-check-for-desktop-update"
  std::vector<std::string> allow, deny;
};

// The window icon: 32 x 32 pixels, RGBA, rows from the top, 4 bytes a pixel.
inline constexpr int kWindowIconSize = 32;

struct AppContext {
  ProductInfo product;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  std::vector<std::uint8_t> window_icon;
  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;                  // in this order
  std::vector<std::string> global_script_hashes;  // added to every page's script sources
  UpdaterSettings updater;
  std::vector<Permission> app_permissions;  // the host commands' manifest
  PermissionTable permissions;              // the resolved capability
  std::vector<std::string> opener_scope;    // URL patterns the opener may open
};

AppContext build_app_context();

// The configured policy as one header line.
std::string csp_text(const std::vector<CspDirective>& directives);
// The policy of one HTML page: the configured directives plus a script-src of 'self', the global
// hashes and the page's own inline-script hashes.
std::string page_csp(const AppContext& context, const std::vector<std::string>& page_script_hashes);

// True when `url` matches one of the opener's scope patterns ('*' matches any run of characters).
bool opener_scope_allows(const AppContext& context, std::string_view url);
std::string opener_refusal(std::string_view url);  // "Not allowed to open url <address>"

// True for an address of the outside world (http, https, mailto, tel). The application's own
// windows never show one: a navigation to it is cancelled and the address goes to the opener.
bool is_outside_address(std::string_view url);

}  // namespace ostrabel
