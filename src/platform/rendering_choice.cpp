/*
 * Turns the compositing setting, LIBGL_ALWAYS_SOFTWARE and the display's GL renderer string into a
 * RenderingChoice. choose_rendering calls the detection at most once and only when the setting
 * needs it.
 */
#include "platform/rendering_choice.h"

#include <algorithm>
#include <array>

#include "core/utf8.h"

namespace ostrabel {

std::optional<CompositingSetting> parse_compositing_setting(const char* value) {
  // A null or empty value means auto, so only unknown text is refused.
  if (value == nullptr || *value == '\0') return CompositingSetting::automatic;
  std::string_view text(value);
  if (text == "auto") return CompositingSetting::automatic;
  if (text == "on") return CompositingSetting::on;
  if (text == "off") return CompositingSetting::off;
  return std::nullopt;
}

std::string compositing_setting_refusal(std::string_view value) {
  return std::string(kCompositingVariable) + " must be auto, on or off; \"" + std::string(value) +
         "\" is not one of them, so the display decides (auto).";
}

bool is_software_renderer(std::string_view renderer) {
  // Mesa's software drivers (llvmpipe, softpipe, the classic swrast's "Software Rasterizer", Zink
  // over lavapipe) and SwiftShader. Virtual GPUs that pass work on to the host's GPU (virgl,
  // SVGA3D) are hardware.
  static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "software rasterizer",
                                                                "swiftshader", "lavapipe"};
  // The name is lowercased and searched for each marker as a substring, so "LLVMpipe (...)" counts
  // as software.
  const std::string name = ascii_lowercase(renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&name](std::string_view software) { return name.find(software) != std::string::npos; });
}

bool software_rendering_forced(const char* value) {
  if (value == nullptr) return false;
  // Matching ignores case; "0", "no", "false" or any other text leave rendering to the display.
  const std::string text = ascii_lowercase(value);
  return text == "1" || text == "y" || text == "yes" || text == "t" || text == "true";
}

DisplayRendering detect_display_rendering(const char* always_software,
                                          const std::function<std::optional<std::string>()>& read_renderer) {
  if (software_rendering_forced(always_software)) return {true, ""};
  const std::optional<std::string> renderer = read_renderer();
  // When no GL context can be made, the display counts as software and the renderer is left empty.
  if (!renderer) return {true, ""};
  return {is_software_renderer(*renderer), *renderer};
}

RenderingChoice choose_rendering(CompositingSetting setting, const std::function<DisplayRendering()>& detect) {
  // off never calls detect, and its effects are plain because nothing is composited.
  if (setting == CompositingSetting::off) return {false, true};
  const bool software = detect().software;
  if (setting == CompositingSetting::on) return {true, software};
  // auto composites only on hardware: software gives {false, true}, hardware gives {true, false}.
  return {!software, software};
}

}  // namespace ostrabel
