/*
 * Turns Windows error codes into SystemError values. The system's message text is converted from
 * UTF-16 to UTF-8, with trailing line breaks and spaces removed.
 */
#include "platform/system_error.h"

#include <windows.h>

#include <memory>
#include <string_view>

#include "platform/utf16_win32.h"

namespace platform {
namespace {

struct LocalFreer {
    void operator()(wchar_t* text) const { LocalFree(text); }
};

}  // namespace

SystemError last_system_error() {
    return system_error(static_cast<int>(GetLastError()));
}

SystemError system_error(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Owns the buffer that FormatMessageW allocated, so LocalFree runs on every return path,
    // including the fallback.
    const std::unique_ptr<wchar_t, LocalFreer> owner(buffer);
    if (length == 0 || buffer == nullptr) return {code, "unknown error"};

    // System messages end in a line break, which would split the "(os error N)" form.
    std::wstring_view text(buffer, length);
    // Trailing spaces go too, so an all-whitespace message ends as an empty string.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    return {code, detail::to_utf8(text)};
}

}  // namespace platform
