/*
 * Decides whether the web views draw composited, from a DrawingProbe the caller fills. An explicit
 * on or off in OSTRABEL_COMPOSITING wins at once; otherwise from_renderer turns compositing off
 * when LIBGL_ALWAYS_SOFTWARE is switched on, when no OpenGL ES context could be made, or when the
 * renderer is a known software one. Each choice carries a one-line reason for the log.
 */
#include "platform/drawing_mode.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ostrabel {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // Passing each char as unsigned char keeps bytes above 0x7f out of tolower's undefined negative
  // range.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Mesa reads the variable as a switch: these spellings turn it off, any other value turns it on.
bool switched_on(const std::optional<std::string>& value) {
  if (!value) return false;
  const std::string v = lower(*value);
  // Example: "No", "FALSE" and "" read as off; "1", "yes" or "2" read as on.
  return !(v.empty() || v == "0" || v == "n" || v == "no" || v == "f" || v == "false");
}

// The choice from the renderer and LIBGL_ALWAYS_SOFTWARE.
DrawingMode from_renderer(const DrawingProbe& probe) {
  if (switched_on(probe.always_software)) return {false, "drawn without compositing: LIBGL_ALWAYS_SOFTWARE is set"};
  // The software switch is checked first, so it wins even when a hardware renderer was read.
  if (!probe.gl_renderer) return {false, "drawn without compositing: no OpenGL ES context could be made"};
  if (is_software_renderer(*probe.gl_renderer))
    return {false, "drawn without compositing: OpenGL is drawn in software (" + *probe.gl_renderer + ")"};
  return {true, "composited: OpenGL is drawn by " + *probe.gl_renderer};
}

}  // namespace

bool is_software_renderer(std::string_view gl_renderer) {
  static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "swiftshader", "lavapipe",
                                                                "software rasterizer"};
  const std::string name = lower(gl_renderer);
  // A case-blind substring match: "LLVMPIPE (…)" lowers to text containing "llvmpipe".
  return std::ranges::any_of(kSoftware, [&name](std::string_view s) { return name.find(s) != std::string::npos; });
}

bool reads_renderer(const std::optional<std::string>& compositing_setting) {
  if (!compositing_setting) return true;
  const std::string setting = lower(*compositing_setting);
  // Agrees with choose_drawing_mode: only on and off, in any case, skip the renderer.
  return setting != "on" && setting != "off";
}

DrawingMode choose_drawing_mode(const DrawingProbe& probe) {
  const std::string variable(kCompositingVariable);
  if (!probe.compositing_setting) return from_renderer(probe);
  const std::string setting = lower(*probe.compositing_setting);
  if (setting == "on") return {true, "composited (" + variable + "=on)"};
  if (setting == "off") return {false, "drawn without compositing (" + variable + "=off)"};
  DrawingMode mode = from_renderer(probe);
  // Example: "yes" gets the renderer's choice plus a note that it was ignored; "AUTO" lowers to
  // auto and gets no note.
  if (setting != "auto")
    mode.reason +=
        " (" + variable + "=\"" + *probe.compositing_setting + "\" is not one of auto, on, off and was ignored)";
  return mode;
}

}  // namespace ostrabel
