/*
 * Reads the GL renderer of the default GDK display by opening that display through EGL, making a
 * throwaway OpenGL ES 2 context and asking it for GL_RENDERER. display_gl_renderer maps GDK's
 * display to an EGL display for X11 or Wayland, initialises it, lets renderer_of build, query and
 * tear down the context, then terminates EGL. Each failing step yields nullopt rather than an
 * error.
 */
#include "platform/gtk_display_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gdk/gdk.h>

#include <cstring>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace ostrabel {

namespace {

EGLDisplay egl_display_of(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  // Only the backends compiled in are checked; any other display falls through to EGL_NO_DISPLAY
  // and so to nullopt.
  if (GDK_IS_X11_DISPLAY(display))
    return eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display), nullptr);
#endif
  return EGL_NO_DISPLAY;
}

bool has_extension(EGLDisplay egl, const char* name) {
  const char* extensions = eglQueryString(egl, EGL_EXTENSIONS);
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(name);
  // strstr alone would also match a prefix of a longer extension name, so each hit must be bounded
  // by a space or the string's ends.
  for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + length, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// Makes a context current (without a surface where EGL allows it, else on a 1×1 pixel buffer)
// and reads its renderer.
std::optional<std::string> renderer_of(EGLDisplay egl) {
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return std::nullopt;
  const bool surfaceless = has_extension(egl, "EGL_KHR_surfaceless_context");
  // Without surfaceless contexts the config must allow pixel buffers, for the 1×1 surface made
  // below.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, surfaceless ? EGLint{EGL_DONT_CARE} : EGLint{EGL_PBUFFER_BIT},
                                      EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // Only the first matching config is asked for; none at all means no renderer.
  if (eglChooseConfig(egl, config_attributes, &config, 1, &configs) != EGL_TRUE || configs < 1) return std::nullopt;
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  EGLSurface surface = EGL_NO_SURFACE;
  if (!surfaceless) {
    const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    // When this fails the surface stays EGL_NO_SURFACE and the next test skips making the context
    // current.
    surface = eglCreatePbufferSurface(egl, config, surface_attributes);
  }
  std::optional<std::string> renderer;
  if ((surfaceless || surface != EGL_NO_SURFACE) && eglMakeCurrent(egl, surface, surface, context) == EGL_TRUE) {
    // glGetString is looked up through EGL and called only while the context is current, since GL
    // calls need one.
    auto get_string = reinterpret_cast<PFNGLGETSTRINGPROC>(eglGetProcAddress("glGetString"));
    const GLubyte* text = get_string != nullptr ? get_string(GL_RENDERER) : nullptr;
    if (text != nullptr) renderer = reinterpret_cast<const char*>(text);
    // The context is released before it and the surface are destroyed.
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(egl, surface);
  eglDestroyContext(egl, context);
  return renderer;
}

}  // namespace

std::optional<std::string> display_gl_renderer() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  EGLDisplay egl = egl_display_of(display);
  if (egl == EGL_NO_DISPLAY || eglInitialize(egl, nullptr, nullptr) != EGL_TRUE) return std::nullopt;
  std::optional<std::string> renderer = renderer_of(egl);
  // The web views initialise the same display again when they draw.
  eglTerminate(egl);
  // Drops this thread's EGL state, including the API bound above, after the display is terminated.
  eglReleaseThread();
  return renderer;
}

}  // namespace ostrabel
