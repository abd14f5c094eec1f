// Who the product is. These values also stand in the version block of the Windows resources
// and in the launcher page's title; keep them in step.
#pragma once

#include <array>
#include <string_view>

namespace manifest {

inline constexpr std::string_view kProductName = "TavuPOS Demo";
inline constexpr std::string_view kVersionText = "1.0.0";
inline constexpr std::string_view kIdentifier = "mx.tavupos.demo";
inline constexpr std::string_view kAuthors = "TavuPOS";
inline constexpr std::string_view kDescription =
    "TavuPOS Demo: abre la demo en l\u00ednea, sin servidor ni base de datos en la computadora";
inline constexpr std::string_view kPackageName = "tavupos-demo";
// Relative to the build configuration; the folder whose files became the embedded assets.
inline constexpr std::string_view kFrontendDir = "../web";
inline constexpr std::array<std::string_view, 5> kBundleIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
    "icons/icon.icns", "icons/icon.ico",
};

}  // namespace manifest
