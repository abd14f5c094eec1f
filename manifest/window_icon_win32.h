// The steps of reading the default window icon on Windows, open to tests: a module and an icon
// size of their choice, and a pixel read they can replace.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/config.h"

// <windows.h>'s own handle types (it declares them this way under STRICT), so that this header
// does not pull in the whole Windows API.
struct HBITMAP__;
struct HINSTANCE__;

namespace manifest::detail {

// A failed read: an HRESULT, with a text of ours when the code alone does not say enough.
struct IconError {
    std::uint32_t code = 0;
    std::string message;
};

inline constexpr std::uint32_t unspecified_failure = 0x80004005;  // E_FAIL
inline constexpr std::uint32_t monochrome_icon = 0x80070032;      // from ERROR_NOT_SUPPORTED

struct IconSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One dimension of the system icon size from its system metric: 32 when the system gives 0 or
// less.
[[nodiscard]] std::uint32_t icon_dimension(int metric);
[[nodiscard]] IconSize system_icon_size();

using Pixels = std::vector<std::uint8_t>;
using PixelReader = std::expected<Pixels, IconError> (*)(HBITMAP__* bitmap, std::uint32_t width,
                                                         std::uint32_t height);

// `bitmap` as width x height 32-bit pixels, rows top to bottom, each blue, green, red, alpha.
[[nodiscard]] std::expected<Pixels, IconError> read_pixels(HBITMAP__* bitmap, std::uint32_t width,
                                                           std::uint32_t height);

// Icon group 32512 of `module` loaded at `size`, as RGBA; every pixel read goes through `read`.
[[nodiscard]] std::expected<shell::Icon, IconError> read_icon(HINSTANCE__* module, IconSize size,
                                                              PixelReader read = read_pixels);

}  // namespace manifest::detail
