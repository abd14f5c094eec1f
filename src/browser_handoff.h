// Opening an address in the user's default browser instead of in our window.
#pragma once

#include "url/url.h"

namespace launcher {

// Starts the system's browser on the URL's normalised text when it is https; does nothing
// for any other scheme. Never waits and reports nothing: a browser that cannot be started
// is dropped silently.
void hand_off_to_browser(const url::Url& target);

}  // namespace launcher
