// What several host tests share about the application: its context and the page's own origin.
#pragma once

#include "app/app_context.h"

namespace ostrabel::testing_support {

// The origin the page is served from in the window.
constexpr const char* kOwnOrigin = "app://localhost";

// The application's context, built once for every test that reads it.
inline const AppContext& app_context() {
  static const AppContext context = build_app_context();
  return context;
}

}  // namespace ostrabel::testing_support
