/*
 * Tests how the drawing mode is chosen. is_software_renderer spots OpenGL renderer strings that
 * draw in software. choose_drawing_mode combines the renderer, the OSTRABEL_COMPOSITING setting
 * and LIBGL_ALWAYS_SOFTWARE into a DrawingMode, which holds a composited flag and a reason
 * sentence. reads_renderer tells whether the renderer has to be queried at all. The tables fix the
 * exact wording of each reason.
 */
#include "platform/drawing_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ostrabel {
namespace {

// Matching ignores case, as "LLVMPIPE" shows, and finds SwiftShader inside a longer ANGLE string.
// "virgl" wrapping an Intel name counts as hardware, and an empty string is not software.
TEST(DrawingMode, RenderersThatDrawInSoftware) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
      {"softpipe", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
      {"lavapipe (LLVM 15.0.6, 256 bits)", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(DrawingMode, DecidedFromTheRendererAndTheOverrides) {
  // An unset renderer stands for the case where no OpenGL ES context could be made.
  const std::optional<std::string> none;
  const std::optional<std::string> llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const std::optional<std::string> intel = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  const struct {
    std::optional<std::string> renderer, setting, always_software;
    bool composited;
    const char* reason;
  } cases[] = {
      // Unset, or a value that is not a choice: decided from the renderer, as auto.
      {llvmpipe, none, none, false,
       "drawn without compositing: OpenGL is drawn in software (llvmpipe (LLVM 15.0.6, 256 bits))"},
      {intel, none, none, true, "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {none, none, "1", false, "drawn without compositing: LIBGL_ALWAYS_SOFTWARE is set"},
      {none, none, none, false, "drawn without compositing: no OpenGL ES context could be made"},
      {llvmpipe, "yes", none, false,
       "drawn without compositing: OpenGL is drawn in software (llvmpipe (LLVM 15.0.6, 256 bits)) "
       "(OSTRABEL_COMPOSITING=\"yes\" is not one of auto, on, off and was ignored)"},
      {intel, "", none, true,
       "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2) "
       "(OSTRABEL_COMPOSITING=\"\" is not one of auto, on, off and was ignored)"},
      {none, "", none, false,
       "drawn without compositing: no OpenGL ES context could be made "
       "(OSTRABEL_COMPOSITING=\"\" is not one of auto, on, off and was ignored)"},
      // on and off decide alone.
      {llvmpipe, "on", none, true, "composited (OSTRABEL_COMPOSITING=on)"},
      {none, "on", "1", true, "composited (OSTRABEL_COMPOSITING=on)"},
      {intel, "off", none, false, "drawn without compositing (OSTRABEL_COMPOSITING=off)"},
      {intel, "OFF", none, false, "drawn without compositing (OSTRABEL_COMPOSITING=off)"},
      // auto decides from the renderer and LIBGL_ALWAYS_SOFTWARE.
      {intel, "auto", none, true, "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {intel, "Auto", none, true, "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {llvmpipe, "auto", none, false,
       "drawn without compositing: OpenGL is drawn in software (llvmpipe (LLVM 15.0.6, 256 bits))"},
      {none, "auto", none, false, "drawn without compositing: no OpenGL ES context could be made"},
      {intel, "auto", "1", false, "drawn without compositing: LIBGL_ALWAYS_SOFTWARE is set"},
      {intel, "auto", "true", false, "drawn without compositing: LIBGL_ALWAYS_SOFTWARE is set"},
      {intel, "auto", "0", true, "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {intel, "auto", "false", true, "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {intel, "auto", "", true, "composited: OpenGL is drawn by Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
  };
  for (const auto& c : cases) {
    // The three optionals go in this order: renderer, setting, LIBGL_ALWAYS_SOFTWARE. The cases
    // trace the decision. "on" or "off", in any case, wins outright. Otherwise a
    // LIBGL_ALWAYS_SOFTWARE value other than "0", "false" or "" turns compositing off. It is
    // checked before the context, so {none, none, "1"} gives the LIBGL reason. A missing context
    // or a software renderer then turns compositing off, and anything else composites. A setting
    // that is not a choice falls back to auto and adds a quoted note.
    const DrawingMode mode = choose_drawing_mode({c.renderer, c.setting, c.always_software});
    // The expected reason is printed so that a wrong flag points to its row.
    EXPECT_EQ(mode.composited, c.composited) << c.reason;
    EXPECT_EQ(mode.reason, c.reason);
  }
}

// Only "on" and "off", in any case, decide without the renderer. Empty, unknown and unset values
// fall back to auto, which needs the renderer.
TEST(DrawingMode, OnlyOnAndOffLeaveTheRendererUnread) {
  EXPECT_TRUE(reads_renderer("auto"));
  EXPECT_TRUE(reads_renderer("AUTO"));
  EXPECT_FALSE(reads_renderer("on"));
  EXPECT_FALSE(reads_renderer("Off"));
  EXPECT_TRUE(reads_renderer(""));
  EXPECT_TRUE(reads_renderer("1"));
  EXPECT_TRUE(reads_renderer(std::nullopt));
}

}  // namespace
}  // namespace ostrabel
