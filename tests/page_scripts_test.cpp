/*
 * Checks the script texts given to the web page: how an event reaches the page's bridge, that the
 * bridge posts to the host's named handler, and that the plain-effects script stays out of the
 * scripts injected into every page.
 */
#include "platform/page_scripts.h"

#include <gtest/gtest.h>

namespace ostrabel {
namespace {

TEST(PageScripts, EventsReachTheBridgesDispatcherWithTheirNameQuoted) {
  EXPECT_EQ(
      event_dispatch_script("desktop-update-progress", R"({"downloaded":10,"total":null})"),
      R"(window.__OSTRABEL_HOST__ && window.__OSTRABEL_HOST__.__emit("desktop-update-progress", {"downloaded":10,"total":null});)");
  // A name holding quotes and a call comes out with each quote escaped, so the call stays text
  // inside the string.
  EXPECT_EQ(event_dispatch_script("a\"); alert(1); (\"", "null"),
            R"(window.__OSTRABEL_HOST__ && window.__OSTRABEL_HOST__.__emit("a\"); alert(1); (\"", null);)");
}

TEST(PageScripts, TheBridgePostsToTheHostsHandler) {
  std::string bridge(bridge_script());
  EXPECT_NE(bridge.find("window.webkit.messageHandlers." + std::string(kBridgeHandlerName)), std::string::npos);
  EXPECT_NE(bridge.find("__OSTRABEL_HOST__"), std::string::npos);
  EXPECT_EQ(injected_page_scripts().size(), 2u);
}

TEST(PageScripts, ThePlainEffectsMarkIsOnlyForWindowsDrawnWithoutCompositing) {
  std::string plain(plain_effects_script());
  EXPECT_NE(plain.find("classList.add('plain-effects')"), std::string::npos);
  for (std::string_view script : injected_page_scripts()) EXPECT_NE(script, plain_effects_script());
}

}  // namespace
}  // namespace ostrabel
