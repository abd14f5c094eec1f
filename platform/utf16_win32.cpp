/*
 * Converts between UTF-8 and UTF-16 with the Windows API, each direction in two passes: one call
 * measures the result, and a second fills a string of that size.
 */
#include "platform/utf16_win32.h"

#include <windows.h>

#include <climits>

namespace platform::detail {

std::optional<std::wstring> to_utf16(std::string_view text) {
    if (text.empty()) return std::wstring();
    // The API counts in int, so a longer input yields nothing rather than a truncated count.
    if (text.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int wide_length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide_length == 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                            wide_length) != wide_length) {
        return std::nullopt;
    }
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return std::string();
    const int length = static_cast<int>(text.size());
    const int narrow_length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    // A failed measurement yields an empty string, which cannot be told apart from converting
    // empty input.
    if (narrow_length <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(narrow_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), narrow_length, nullptr,
                        nullptr);
    return narrow;
}

}  // namespace platform::detail
