// The parts of spawn_detached on Windows that tests look at on their own.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::detail {

// One argument in the form that CommandLineToArgvW (and the C runtime's parser) turns back
// into exactly `argument`.
[[nodiscard]] std::wstring quote_argument(std::wstring_view argument);

// The quoted program path followed by each quoted argument, separated by spaces.
[[nodiscard]] std::wstring command_line(std::wstring_view program_path,
                                        std::span<const std::wstring> arguments);

// The full path of `program` + ".exe" in the executable's own folder, the system folder, the
// Windows folder or a folder of PATH, in that order. Never the current directory, and so no
// relative PATH entry either.
[[nodiscard]] std::optional<std::wstring> find_program(std::wstring_view program);

}  // namespace platform::detail
