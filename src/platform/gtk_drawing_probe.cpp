// What the drawing mode is decided from: the renderer of an OpenGL ES context made through EGL
// on GDK's display (the display WebKit draws on), and the variables that override it.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <optional>
#include <string>

#include "platform/drawing_mode.h"
#include "platform/gtk_drawing.h"
#include "platform/paths.h"

namespace ostrabel {
namespace {

// The EGL display of GDK's display, named by its platform where EGL knows platforms (as WebKit
// names it), else by the native display alone.
EGLDisplay egl_display_of(GdkDisplay* display) {
  EGLenum platform = 0;
  void* native = nullptr;
  if (GDK_IS_X11_DISPLAY(display)) {
    platform = EGL_PLATFORM_X11_KHR;
    native = gdk_x11_display_get_xdisplay(display);
  } else if (GDK_IS_WAYLAND_DISPLAY(display)) {
    platform = EGL_PLATFORM_WAYLAND_KHR;
    native = gdk_wayland_display_get_wl_display(display);
  } else {
    return EGL_NO_DISPLAY;
  }
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
    return eglGetPlatformDisplayEXT(platform, native, nullptr);
  return eglGetDisplay(static_cast<EGLNativeDisplayType>(native));
}

// GL_RENDERER of a throw-away OpenGL ES 2 context on the display, drawn to a 1x1 off-screen
// surface; none when EGL or such a context is not there.
std::optional<std::string> gl_renderer(GdkDisplay* display) {
  if (!display || !epoxy_has_egl()) return std::nullopt;
  EGLDisplay egl = egl_display_of(display);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return std::nullopt;
  std::optional<std::string> renderer;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                      EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) && eglChooseConfig(egl, config_attributes, &config, 1, &configs) && configs > 0) {
    EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, context_attributes);
    EGLSurface surface = eglCreatePbufferSurface(egl, config, surface_attributes);
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE && eglMakeCurrent(egl, surface, surface, context)) {
      if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
      eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(egl, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(egl, context);
  }
  eglTerminate(egl);
  return renderer;
}

}  // namespace

DrawingProbe probe_drawing() {
  DrawingProbe probe;
  const EnvLookup& env = process_env();
  probe.compositing_setting = env(kCompositingVariable);
  probe.always_software = env("LIBGL_ALWAYS_SOFTWARE");
  // Only auto reads the renderer: otherwise no context is made.
  if (reads_renderer(probe.compositing_setting)) probe.gl_renderer = gl_renderer(gdk_display_get_default());
  return probe;
}

}  // namespace ostrabel
