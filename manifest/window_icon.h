// The default window icon: the executable's own icon at the system icon size.
#pragma once

#include <optional>

#include "shell/config.h"

namespace manifest {

// Best effort: absent when the icon cannot be read, and the application starts without it.
[[nodiscard]] std::optional<shell::Icon> read_default_window_icon();

}  // namespace manifest
