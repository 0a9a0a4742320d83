#pragma once
// How the web views draw. With accelerated compositing WebKit paints the page in layers and
// composes them with GL, which is right where GL runs on a GPU. Where the display renders GL in
// software (Mesa's llvmpipe or softpipe, a virtual display without GL), every composited frame
// goes through that software GL and a one-line change costs hundreds of milliseconds, so there
// the views draw without it, and the page is told to keep its costly effects (a dialog's
// backdrop blur, animations that repaint the whole window) plain.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrabel {

// OSTRABEL_COMPOSITING: `auto` (the default) chooses by what the display can do; `on` and `off`
// choose without asking the display.
enum class CompositingSetting { automatic, on, off };

inline constexpr const char* kCompositingVariable = "OSTRABEL_COMPOSITING";

// The setting from the variable's value: unset or empty is `auto`; any other text than auto, on
// or off gives nullopt.
std::optional<CompositingSetting> parse_compositing_setting(const char* value);

// The warning printed for a value parse_compositing_setting refuses (it is then `auto`).
std::string compositing_setting_refusal(std::string_view value);

// Whether a GL renderer string (glGetString(GL_RENDERER)) names a software rasteriser.
bool is_software_renderer(std::string_view renderer);

// Whether Mesa's LIBGL_ALWAYS_SOFTWARE, with this value, makes every GL context a software one
// (Mesa reads 1, y, yes, t and true, in any case, as set).
bool software_rendering_forced(const char* value);

// What the display was found to do.
struct DisplayRendering {
  bool software = false;
  std::string renderer;  // the GL renderer string; empty when no GL context could be made
};

// The display's rendering: software when LIBGL_ALWAYS_SOFTWARE (`always_software`, its value or
// null) asks for it, without reading the display; otherwise `read_renderer` reads the display's GL
// renderer, and it is software when no GL context could be made (nullopt) or when the renderer is
// a software one.
DisplayRendering detect_display_rendering(const char* always_software,
                                          const std::function<std::optional<std::string>()>& read_renderer);

struct RenderingChoice {
  bool accelerated_compositing = true;  // false: the views are set never to composite
  bool plain_effects = false;           // the page uses its plain effects
};

// The choice for a setting. `detect` asks the display; it is called at most once, and not at all
// when the setting is `off`. The effects are plain whenever the window is drawn on the CPU: in
// software rendering, or without compositing.
RenderingChoice choose_rendering(CompositingSetting setting, const std::function<DisplayRendering()>& detect);

}  // namespace ostrabel
