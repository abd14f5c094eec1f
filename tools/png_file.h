#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavu::tools {

// Encodes straight (not premultiplied) 8-bit RGBA pixels, row by row from the top, as a PNG of
// colour type 6 without interlacing. Only IHDR, IDAT and IEND are written: no gamma, colour
// profile, time or text chunk, so the bytes depend on the pixels alone.
[[nodiscard]] std::vector<std::uint8_t> encode_png(int width, int height,
                                                   std::span<const std::uint8_t> rgba);

}  // namespace tavu::tools
