#pragma once
// How the windows' web views draw: composited through OpenGL (quick on a real GPU), or plainly,
// which pays where OpenGL is drawn in software (a machine without a GPU, a virtual display): there
// compositing every frame through the software renderer costs more than the page. By default the
// choice is made from the renderer (auto); either drawing can be asked for (on, off).
#include <optional>
#include <string>
#include <string_view>

namespace ostrabel {

// The variable that chooses: auto (decide from the renderer; the default when unset), on, or off.
inline constexpr const char* kCompositingVariable = "OSTRABEL_COMPOSITING";

struct DrawingProbe {
  // GL_RENDERER of an OpenGL ES context made through EGL on the window's display; none when no
  // such context could be made.
  std::optional<std::string> gl_renderer;
  // The value of OSTRABEL_COMPOSITING, if set.
  std::optional<std::string> compositing_setting;
  // The value of LIBGL_ALWAYS_SOFTWARE, if set.
  std::optional<std::string> always_software;
};

struct DrawingMode {
  bool composited = true;
  // One line for the log: what was chosen and why.
  std::string reason;
};

// Whether a GL_RENDERER string names a renderer that draws in software.
bool is_software_renderer(std::string_view gl_renderer);

// Whether the choice depends on the renderer (OSTRABEL_COMPOSITING auto, unset, or a value that is not
// a choice), so that a context must be made to read it; on and off make none.
bool reads_renderer(const std::optional<std::string>& compositing_setting);

DrawingMode choose_drawing_mode(const DrawingProbe& probe);

}  // namespace ostrabel
