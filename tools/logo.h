#pragma once

#include <cstdint>
#include <vector>

namespace tavu::tools {

// The TavuPOS logo drawn at `size` by `size` pixels: straight (not premultiplied) 8-bit RGBA,
// rows from the top. Every size is the same vector picture, scaled.
[[nodiscard]] std::vector<std::uint8_t> draw_logo(int size);

}  // namespace tavu::tools
