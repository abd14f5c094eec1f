// The per-run invoke key: a secret that the bridge script sends with every call from a page, so
// the shell can tell a call made through its own script from a message posted by anything else
// that reaches the message handler.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "shell/error.h"

namespace shell {

inline constexpr std::size_t kInvokeKeyBytes = 16;
inline constexpr std::size_t kInvokeKeyLength = 20;  // Z85 text of the 16 bytes

// Draws a new key from the operating system's random source, written in Z85. Fails only when
// the random source does; the application builder treats that as fatal.
[[nodiscard]] std::expected<std::string, Error> new_invoke_key();

}  // namespace shell
