#pragma once
// The scripts the host injects at document start into every page of its windows, and the call
// that delivers a host event to the page.
#include <string>
#include <string_view>
#include <vector>

namespace ostrabel {

// Name of the script-message handler that carries command calls from page to host.
inline constexpr std::string_view kBridgeHandlerName = "ostrabel";

// Defines `window.__OSTRABEL_HOST__` with `invoke(cmd, args)` (a promise of the command's value
// that rejects with the host's plain message string), `jsonText(text)` (an argument that is
// already the JSON text of one value, as a text or as its UTF-8 bytes in an ArrayBuffer),
// `listen(event, handler)` (returns an id) and `unlisten(event, id)`.
std::string_view bridge_script();

// Hands clicks on links to the opener: a primary-button click on an anchor whose target is
// `_blank` (or with Ctrl or Shift held) and whose address is http:, https:, mailto: or tel:
// becomes a call of `opener.open_url` instead of a navigation.
std::string_view link_opener_script();

// Marks the page's root element with the class `plain-effects`, in a window drawn without
// compositing: there the page's dialogs draw a plain shade behind them, without blur or motion,
// and the scrollers inside it draw slim bars of the page's own, which never fade in or out.
std::string_view plain_effects_script();

// The bridge and the link opener, in injection order (every window of the application).
std::vector<std::string_view> injected_page_scripts();

// A script that delivers `payload_json` to the page's listeners of `event`.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace ostrabel
