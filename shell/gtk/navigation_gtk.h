#pragma once

#include "shell/gtk/app_state.h"

namespace shell::gtk {

// Connects a window's web view to its navigation and new-window hooks.
void connect_navigation_hooks(detail::WindowState& window);

}  // namespace shell::gtk
