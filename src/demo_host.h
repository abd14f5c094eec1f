#pragma once

#include <string_view>

namespace launcher {

// The one remote host the web view may show, over https. Set by the build (TAVU_DEMO_HOST),
// which also checks that the launcher page's DEMO names it.
inline constexpr std::string_view kDemoHost = TAVU_DEMO_HOST;

}  // namespace launcher
