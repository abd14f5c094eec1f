// Opening an address in the user's default browser.
#pragma once

#include "url/url.h"

namespace launcher {

// Hands an https address to the system's default browser, in a process of its own that is never
// waited for. Other schemes are ignored; a browser that cannot be started is dropped silently.
void hand_off_to_browser(const url::Url& target);

}  // namespace launcher
