#pragma once
// The GL renderer of the display the windows open on, read as the web views' own drawing reads
// it: through EGL on GDK's display (X11 or Wayland).
#include <optional>
#include <string>

namespace ostrabel {

// The renderer string (glGetString(GL_RENDERER)) of an OpenGL ES context made on the default
// display; nullopt when EGL makes none there (no EGL for the display, no context). GTK must have
// been initialised. Costs one EGL initialisation: call it once, at start.
std::optional<std::string> display_gl_renderer();

}  // namespace ostrabel
