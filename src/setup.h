#pragma once

#include <expected>

#include "shell/app.h"

namespace launcher {

// Opens the one main window, maximized, on the launcher page, with the navigation policy and
// the new-window handler installed. The shell runs it once, when the event loop starts.
[[nodiscard]] std::expected<void, shell::Error> set_up(shell::App& app);

}  // namespace launcher
