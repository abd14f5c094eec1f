// UTF-8 <-> UTF-16 for the wide-character Windows API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// Nothing when `text` is not valid UTF-8: a mangled argument must not reach another program.
[[nodiscard]] std::optional<std::wstring> to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view text);

}  // namespace platform::detail
