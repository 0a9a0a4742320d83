/*
 * Checks the pieces that decide how the display is drawn. The compositing setting must be exactly
 * auto, on or off, and absent or empty means auto. A GL renderer name is sorted into software or
 * GPU, and a Mesa-style force flag is read. choose_rendering then combines the setting with a
 * display detection that it only calls when needed. The detection tests pass in counting lambdas,
 * so they check both the answers and whether the display was read at all.
 */
#include "platform/rendering_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ostrabel {
namespace {

// Matching is exact and case-sensitive: other casing, surrounding blanks or synonyms give nullopt
// rather than a guess, and the refusal sentence quotes the rejected value back.
TEST(RenderingChoice, TheSettingIsAutoOnOrOffAndUnsetMeansAuto) {
  EXPECT_EQ(parse_compositing_setting(nullptr), CompositingSetting::automatic);
  EXPECT_EQ(parse_compositing_setting(""), CompositingSetting::automatic);
  EXPECT_EQ(parse_compositing_setting("auto"), CompositingSetting::automatic);
  EXPECT_EQ(parse_compositing_setting("on"), CompositingSetting::on);
  EXPECT_EQ(parse_compositing_setting("off"), CompositingSetting::off);
  for (const char* refused : {"OFF", "On", "1", "0", "true", "no", " off", "off ", "automatic"})
    EXPECT_EQ(parse_compositing_setting(refused), std::nullopt) << refused;
  EXPECT_EQ(
      compositing_setting_refusal("fast"),
      "OSTRABEL_COMPOSITING must be auto, on or off; \"fast\" is not one of them, so the display decides (auto).");
}

// A name fragment marks software whatever its case ("LLVMPIPE" counts). A GPU name that only
// mentions LLVM is not software, and neither is a virtualised GPU or an empty name.
TEST(RenderingChoice, SoftwareRenderersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
      {"zink (lavapipe)", true},
      {"LLVMPIPE", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) UHD Graphics 620)", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

// Accepted values are 1, y, yes, t and true, in any of the shown casings; "2", "on" and null are
// not forcing.
TEST(RenderingChoice, LibglAlwaysSoftwareIsReadAsMesaReadsIt) {
  for (const char* on : {"1", "y", "yes", "t", "true", "TRUE", "Yes"}) EXPECT_TRUE(software_rendering_forced(on)) << on;
  for (const char* off : {"0", "n", "no", "false", "", "2", "on"}) EXPECT_FALSE(software_rendering_forced(off)) << off;
  EXPECT_FALSE(software_rendering_forced(nullptr));
}

TEST(RenderingChoice, TheDisplayIsSoftwareWhenForcedWithoutGlOrOnASoftwareRenderer) {
  int reads = 0;
  // Each lambda from reading adds one to the shared reads counter when called and returns its
  // fixed renderer, so the test sees whether detect_display_rendering asked the display.
  auto reading = [&reads](const std::optional<std::string>& renderer) {
    return [&reads, renderer] {
      reads += 1;
      return renderer;
    };
  };

  // Without a force flag the display is read once and its renderer name kept.
  DisplayRendering gpu = detect_display_rendering(nullptr, reading("Mesa Intel(R) Xe Graphics (TGL GT2)"));
  EXPECT_FALSE(gpu.software);
  EXPECT_EQ(gpu.renderer, "Mesa Intel(R) Xe Graphics (TGL GT2)");
  EXPECT_EQ(reads, 1);

  // "0" is not a forcing value, so the renderer is read and judged by its name.
  DisplayRendering llvmpipe = detect_display_rendering("0", reading("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(llvmpipe.software);
  EXPECT_EQ(llvmpipe.renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(reads, 2);

  // No GL context on the display (a virtual display without GL, no EGL for it).
  EXPECT_TRUE(detect_display_rendering(nullptr, reading(std::nullopt)).software);
  // A nullopt read, meaning no GL context, is still one read and counts as software.
  EXPECT_EQ(reads, 3);

  // Mesa is told to render in software: the display is not read at all.
  DisplayRendering forced = detect_display_rendering("true", reading("Mesa Intel(R) Xe Graphics (TGL GT2)"));
  EXPECT_TRUE(forced.software);
  // reads stays at 3: a forcing flag settles the answer before the reader is called.
  EXPECT_EQ(reads, 3);
}

// automatic follows the display, on always composites but keeps plain effects on a software
// display, and off never composites and always uses plain effects.
TEST(RenderingChoice, CompositingFollowsTheDisplayUnlessTheSettingSaysOtherwise) {
  struct Case {
    CompositingSetting setting;
    bool software;
    bool composited;
    bool plain;
  };
  const Case cases[] = {
      {CompositingSetting::automatic, false, true, false},
      {CompositingSetting::automatic, true, false, true},
      {CompositingSetting::on, false, true, false},
      {CompositingSetting::on, true, true, true},  // composited, but still drawn in software
      {CompositingSetting::off, false, false, true},
      {CompositingSetting::off, true, false, true},
  };
  for (const Case& c : cases) {
    int detections = 0;
    // The detector counts its calls, so the last expectation shows choose_rendering detects only
    // when the setting is not off.
    RenderingChoice choice = choose_rendering(c.setting, [&] {
      detections += 1;
      return DisplayRendering{c.software, c.software ? "llvmpipe (LLVM 15.0.6, 256 bits)" : "NVIDIA GeForce RTX 3060"};
    });
    // Labels a failing case with the setting's integer value and the software flag.
    const std::string which = "setting " + std::to_string(static_cast<int>(c.setting)) + ", software " +
                              std::to_string(static_cast<int>(c.software));
    EXPECT_EQ(choice.accelerated_compositing, c.composited) << which;
    EXPECT_EQ(choice.plain_effects, c.plain) << which;
    // `off` never asks the display; the others ask it once.
    EXPECT_EQ(detections, c.setting == CompositingSetting::off ? 0 : 1) << which;
  }
}

}  // namespace
}  // namespace ostrabel
