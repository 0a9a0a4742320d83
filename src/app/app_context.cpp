/*
 * Turns the built-in constants into the running AppContext and answers the policy questions asked
 * of it later. build_app_context copies identity and window data, draws the window icon, lays down
 * the CSP directives and the updater endpoint, then derives the permission manifest and table from
 * the registered host commands plus the fixed service lists, and last fills the opener's URL
 * patterns. page_csp and csp_text render the stored directives as header text. opener_scope_allows
 * and is_outside_address decide which addresses are handed to the opener instead of being shown.
 */
#include "app/app_context.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "config/app_config.h"
#include "core/command_registry.h"
#include "inline_script_hashes.h"
#include "platform/page_scripts.h"

namespace ostrabel {

namespace {

// Grants each name as "<service>.<name>", e.g. service "window" with "title" gives "window.title",
// to every window pattern given.
template <typename Names>
void grant_service(PermissionTable& table, std::string_view service, const Names& names,
                   const std::vector<std::string>& windows) {
  for (std::string_view name : names) table.grant(std::string(service) + "." + std::string(name), windows);
}

// Only underscores change: "check_for_desktop_update" becomes "check-for-desktop-update".
std::string hyphenated(std::string_view command) {
  std::string s(command);
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

// The product's mark: a ring on a rounded square of the brand's blue, smoothed by sampling each
// pixel 4 x 4 times.
std::vector<std::uint8_t> draw_window_icon() {
  // With n = 32 the centre is 16, corners are rounded with radius 7, and the ring covers distances
  // 6 to 10 from the centre.
  constexpr int n = kWindowIconSize, samples = 4;
  constexpr double corner = 7, ring_outer = 10, ring_inner = 6, centre = n / 2.0;
  std::vector<std::uint8_t> rgba(std::size_t{n} * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      int inside = 0, ring = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Sample points sit at quarter-pixel offsets 0.125, 0.375, 0.625 and 0.875 inside the
          // pixel.
          double px = x + (sx + 0.5) / samples, py = y + (sy + 0.5) / samples;
          // Distance outside the square shrunk by the corner radius, then compared with that radius.
          double dx = std::max(std::abs(px - centre) - (centre - corner), 0.0);
          double dy = std::max(std::abs(py - centre) - (centre - corner), 0.0);
          // For pixel (0, 0) the first sample gives dx = dy = 15.875 - 9 = 6.875, and 2 x 6.875² ≈
          // 94.5 > 49, so it lies outside the corner and adds nothing.
          if (dx * dx + dy * dy > corner * corner) continue;
          ++inside;
          double r = std::hypot(px - centre, py - centre);
          // The centre pixel's samples are under 1 from the centre and stay blue; at x = 24, y =
          // 16 they lie about 8.1 to 8.9 away, inside the ring, so that pixel turns white.
          if (r <= ring_outer && r >= ring_inner) ++ring;
        }
      }
      const int total = samples * samples;
      // Row-major offset: pixel (x, y) starts at byte (y * 32 + x) * 4, in the order R, G, B, A.
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y * n + x) * 4];
      // Blue #205aba blended towards white by the ring's share of the covered samples.
      auto channel = [&](int blue) { return inside ? (blue * (inside - ring) + 255 * ring) / inside : 0; };
      p[0] = static_cast<std::uint8_t>(channel(0x20));
      p[1] = static_cast<std::uint8_t>(channel(0x5a));
      p[2] = static_cast<std::uint8_t>(channel(0xba));
      // Alpha is coverage: 16 of 16 samples give 255, 8 of 16 give 127, none give 0.
      p[3] = static_cast<std::uint8_t>(255 * inside / total);
    }
  }
  return rgba;
}

}  // namespace

AppContext build_app_context() {
  using namespace config;
  AppContext c;
  c.product = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier), std::string(kDescription)};
  c.build = {std::string(kDevServerUrl), std::string(kFrontendDist)};
  c.bundle_icons.assign(kBundleIcons.begin(), kBundleIcons.end());
  c.window_icon = draw_window_icon();
  c.windows.push_back({std::string(kMainWindow.label), std::string(kMainWindow.page), std::string(kMainWindow.title),
                       kMainWindow.width, kMainWindow.height, kMainWindow.min_width, kMainWindow.min_height});

  // The backend and the public site are both allowed as image and connection sources in the
  // directives below.
  const std::string backend(kHostedBackendOrigin), site(kPublicSiteOrigin);
  c.csp = {
      {"default-src", {"'self'"}},
      {"base-uri", {"'self'"}},
      {"object-src", {"'none'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:", backend, site}},
      {"connect-src", {"'self'", "ipc:", std::string(kBridgeOrigin), backend, site}},
  };
  // Each injected script's hash is stored once here, and page_csp puts it into the script-src of
  // every page.
  for (std::string_view script : injected_page_scripts())
    c.global_script_hashes.push_back(assets::csp_sha256_source(script));

  // The single endpoint is the public site origin followed by kUpdateManifestPath.
  c.updater.endpoints = {site + std::string(kUpdateManifestPath)};
  c.updater.pubkey = std::string(kUpdaterPublicKey);
  c.updater.install_mode = std::string(kUpdaterInstallMode);

  // The host commands' manifest and grants follow the command registry: each registered command
  // brings an allow- and a deny- permission, and the one capability grants it.
  for (const HostCommand& command : host_commands()) {
    // Each host command yields a pair: "allow-<name>" lists the command as allowed and
    // "deny-<name>" lists it as denied.
    c.app_permissions.push_back({"allow-" + hyphenated(command.name), {std::string(command.name)}, {}});
    c.app_permissions.push_back({"deny-" + hyphenated(command.name), {}, {std::string(command.name)}});
  }

  const std::vector<std::string> windows(kCapabilityWindows.begin(), kCapabilityWindows.end());
  // Host commands are granted under their bare names, without the "<service>." prefix the service
  // lists below receive.
  for (const HostCommand& command : host_commands()) c.permissions.grant(std::string(command.name), windows);
  grant_service(c.permissions, "app", kAppCommands, windows);
  grant_service(c.permissions, "event", kEventCommands, windows);
  grant_service(c.permissions, "image", kImageCommands, windows);
  grant_service(c.permissions, "menu", kMenuCommands, windows);
  grant_service(c.permissions, "path", kPathCommands, windows);
  grant_service(c.permissions, "resources", kResourceCommands, windows);
  grant_service(c.permissions, "tray", kTrayCommands, windows);
  grant_service(c.permissions, "webview", kWebviewCommands, windows);
  grant_service(c.permissions, "window", kWindowCommands, windows);
  grant_service(c.permissions, "sql", kSqlCommands, windows);
  grant_service(c.permissions, "opener", kOpenerCommands, windows);

  for (std::string_view host : kPaymentProviderHosts) c.opener_scope.push_back("https://" + std::string(host) + "/*");
  for (std::string_view prefix : kMapServicePrefixes) c.opener_scope.push_back(std::string(prefix) + "*");
  c.opener_scope.emplace_back("mailto:*");  // prepared messages go to the user's mail program, never sent here
  return c;
}

// Directives are joined by "; " and each source follows its name after a space, e.g. "default-src
// 'self'; object-src 'none'". A directive without sources renders as its name alone, and an empty
// list gives an empty string.
std::string csp_text(const std::vector<CspDirective>& directives) {
  std::string text;
  for (const CspDirective& d : directives) {
    if (!text.empty()) text += "; ";
    text += d.name;
    for (const std::string& s : d.sources) text += " " + s;
  }
  return text;
}

// Works on a copy, so the context's own directives stay without script-src. The added script-src
// comes last and lists 'self', then the global hashes, then this page's hashes.
std::string page_csp(const AppContext& context, const std::vector<std::string>& page_script_hashes) {
  std::vector<CspDirective> directives = context.csp;
  CspDirective scripts{"script-src", {"'self'"}};
  scripts.sources.insert(scripts.sources.end(), context.global_script_hashes.begin(),
                         context.global_script_hashes.end());
  scripts.sources.insert(scripts.sources.end(), page_script_hashes.begin(), page_script_hashes.end());
  directives.push_back(std::move(scripts));
  return csp_text(directives);
}

// True on the first matching pattern; an empty scope allows nothing.
bool opener_scope_allows(const AppContext& context, std::string_view url) {
  for (const std::string& pattern : context.opener_scope)
    if (glob_matches(pattern, url)) return true;
  return false;
}

std::string opener_refusal(std::string_view url) { return "Not allowed to open url " + std::string(url); }

bool is_outside_address(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (char ch : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace ostrabel
