// The icon the shell gives windows that name none of their own: the executable's own icon,
// read at the system icon size. Best effort: absent on any failure.
#pragma once

#include <optional>

#include "shell/config.h"

namespace manifest {

[[nodiscard]] std::optional<shell::Icon> read_default_window_icon();

}  // namespace manifest
