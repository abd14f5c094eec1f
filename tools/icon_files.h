#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavu::tools {

// One square image of an icon container, already encoded as PNG.
struct PngImage {
    int size = 0;
    std::vector<std::uint8_t> png;
};

// A Windows .ico file whose images are stored as PNG, 32 bits per pixel, in the order given.
[[nodiscard]] std::vector<std::uint8_t> encode_ico(const std::vector<PngImage>& images);

// One element of an Apple .icns file: its four-letter type and its PNG.
struct IcnsElement {
    std::string type;
    std::vector<std::uint8_t> png;
};

[[nodiscard]] std::vector<std::uint8_t> encode_icns(const std::vector<IcnsElement>& elements);

}  // namespace tavu::tools
