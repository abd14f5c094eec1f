#pragma once

#include "url/url.h"

namespace launcher {

// The addresses our window shows as its own: the shell's scheme, where the launcher's pages
// are served, and https on the demo host. Only these may ask the user for credentials, and
// only downloads from them are saved. Decides only; hands nothing to the browser.
[[nodiscard]] bool is_own_address(const url::Url& target);

// Decides whether the web view's top-level page may go to `target`: only to our own
// addresses; anything else is handed to the system browser (https only) and refused.
[[nodiscard]] bool navigation_policy(const url::Url& target);

}  // namespace launcher
