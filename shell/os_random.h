// The operating system's random source, for secrets the shell draws once per run.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "shell/error.h"

namespace shell {

// Fills all of `out` with random bytes fit for secrets: getrandom(2) on Linux
// (os_random_linux.cpp); a Windows build provides BCryptGenRandom in os_random_win32.cpp.
// Blocks only while a freshly booted system has not yet seeded its generator.
[[nodiscard]] std::expected<void, Error> fill_os_random(std::span<std::uint8_t> out);

}  // namespace shell
