// Starting another program without waiting for it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// Starts `program` with `args` (not counting the program itself), without a shell, with the
// caller's environment and current directory and unredirected standard handles. Never waits
// for the child and leaves no zombie behind. Returns whether the program was started.
//
// The program is looked up the platform's way: on Linux along PATH; on Windows as
// program + ".exe" in the executable's own folder, the system folder, the Windows folder and
// then PATH, never in the current directory.
bool spawn_detached(std::string_view program, std::span<const std::string> args);

}  // namespace platform
