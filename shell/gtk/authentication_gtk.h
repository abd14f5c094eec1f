#pragma once

#include "shell/gtk/app_state.h"

namespace shell::gtk {

// Lets only the window's own content ask the user for credentials: any other server's
// challenge (a foreign page, or a foreign frame in ours) is answered without credentials and
// without a prompt, so the load goes on to the server's refusal. A proxy's challenge
// comes from the user's own network and keeps WebKit's prompt.
void connect_authentication(detail::WindowState& window);

}  // namespace shell::gtk
