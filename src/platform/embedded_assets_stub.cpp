// Stand-in until the build embeds the page: nothing is embedded.
#include "platform/embedded_assets.h"

namespace ostrabel {
std::optional<ServedAsset> serve_embedded_asset(std::string_view) { return std::nullopt; }
std::vector<std::string> embedded_asset_paths() { return {}; }
}  // namespace ostrabel
