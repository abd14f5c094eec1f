#include "manifest/window_icon.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "manifest/window_icon_win32.h"

namespace manifest {
namespace detail {
namespace {

constexpr WORD icon_group = 32512;

// Icon calls answer failure with a null handle or, in places, one with all bits set.
bool is_real(const void* handle) {
    return handle != nullptr && reinterpret_cast<std::uintptr_t>(handle) != ~std::uintptr_t{0};
}

struct IconDestroyer {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using IconOwner = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;
using BitmapOwner = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using DcOwner = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// The thread's last error as an HRESULT: a positive Win32 error becomes 0x8007xxxx, zero and
// values that already are HRESULTs stay as they are.
std::uint32_t last_error_code() {
    return static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError()));
}

bool is_failure(std::uint32_t code) {
    return (code & 0x80000000u) != 0;
}

IconError call_failed(std::string_view call) {
    const std::uint32_t code = last_error_code();
    if (is_failure(code)) return {code, {}};
    return {unspecified_failure, std::string(call) + " failed"};
}

}  // namespace

std::uint32_t icon_dimension(int metric) {
    return metric <= 0 ? 32 : static_cast<std::uint32_t>(metric);
}

IconSize system_icon_size() {
    const std::uint32_t width = icon_dimension(GetSystemMetrics(SM_CXICON));
    const std::uint32_t height = icon_dimension(GetSystemMetrics(SM_CYICON));
    return {width, height};
}

std::expected<Pixels, IconError> read_pixels(HBITMAP bitmap, std::uint32_t width,
                                             std::uint32_t height) {
    Pixels pixels(static_cast<std::size_t>(std::uint64_t{width} * height * 4));

    BITMAPINFO request{};  // the header and one colour-table entry, all zero
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    request.bmiHeader.biWidth = static_cast<LONG>(width);
    request.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows top-down
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;

    const DcOwner dc(CreateCompatibleDC(nullptr));
    const int copied =
        GetDIBits(dc.get(), bitmap, 0, height, pixels.data(), &request, DIB_RGB_COLORS);
    if (copied >= 0 && static_cast<std::uint32_t>(copied) == height) return pixels;

    // Taken before the device context goes, which may set it again.
    const std::uint32_t code = last_error_code();
    if (is_failure(code)) return std::unexpected(IconError{code, {}});
    return std::unexpected(
        IconError{unspecified_failure, "GetDIBits copied " + std::to_string(copied) + " of " +
                                           std::to_string(height) + " scan lines"});
}

std::expected<shell::Icon, IconError> read_icon(HMODULE module, IconSize size, PixelReader read) {
    if (module == nullptr) return std::unexpected(call_failed("GetModuleHandleW"));

    // Flags 0: a handle of our own (not shared), which must be destroyed. The system picks the
    // image of the group that fits the size best and scales it.
    const HANDLE loaded =
        LoadImageW(module, MAKEINTRESOURCEW(icon_group), IMAGE_ICON, static_cast<int>(size.width),
                   static_cast<int>(size.height), 0);
    if (!is_real(loaded)) return std::unexpected(call_failed("LoadImageW"));
    const IconOwner icon(static_cast<HICON>(loaded));

    ICONINFO info{};
    if (!GetIconInfo(icon.get(), &info)) return std::unexpected(call_failed("GetIconInfo"));
    // Declared in this order so that they go colour bitmap, mask bitmap, icon.
    const BitmapOwner mask(is_real(info.hbmMask) ? info.hbmMask : nullptr);
    const BitmapOwner colour(is_real(info.hbmColor) ? info.hbmColor : nullptr);
    if (!colour) {
        return std::unexpected(IconError{monochrome_icon, "monochrome icons are not supported"});
    }

    auto pixels = read(colour.get(), size.width, size.height);
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    Pixels& bgra = *pixels;
    const std::size_t count = bgra.size() / 4;

    bool has_alpha = false;
    for (std::size_t i = 0; i < count && !has_alpha; ++i) has_alpha = bgra[i * 4 + 3] != 0;
    if (!has_alpha) {
        // An icon without an alpha channel: its AND mask says what is opaque. A cleared mask
        // bit reads as black (first byte 0) and marks an opaque pixel.
        const auto mask_pixels = read(mask.get(), size.width, size.height);
        if (!mask_pixels) return std::unexpected(mask_pixels.error());
        const std::size_t common = std::min(count, mask_pixels->size() / 4);
        for (std::size_t i = 0; i < common; ++i) {
            bgra[i * 4 + 3] = (*mask_pixels)[i * 4] == 0 ? 255 : 0;
        }
    }

    for (std::size_t i = 0; i < count; ++i) std::swap(bgra[i * 4], bgra[i * 4 + 2]);
    return shell::Icon{std::move(bgra), size.width, size.height};
}

}  // namespace detail

std::optional<shell::Icon> read_default_window_icon() {
    const detail::IconSize size = detail::system_icon_size();
    auto icon = detail::read_icon(GetModuleHandleW(nullptr), size, detail::read_pixels);
    if (!icon) return std::nullopt;  // best effort: no report, the window keeps the shell's own
    return std::move(*icon);
}

}  // namespace manifest
