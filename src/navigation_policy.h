#pragma once

#include "url/url.h"

namespace launcher {

// Decides whether the web view's top-level page may go to `target`: the local origin, the
// shell's own scheme and https on the demo host are allowed; anything else is handed to the
// system browser (https only) and refused.
[[nodiscard]] bool navigation_policy(const url::Url& target);

}  // namespace launcher
