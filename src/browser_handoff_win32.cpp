#include "src/browser_handoff.h"

#include <string>

#include "platform/process.h"

namespace launcher {

void hand_off_to_browser(const url::Url& target) {
    if (target.scheme() != "https") return;
    // The normalised text, not what the web view reported. url.dll's handler opens it with the
    // user's default browser.
    const std::string args[] = {"url.dll,FileProtocolHandler", std::string(target.text())};
    static_cast<void>(platform::spawn_detached("rundll32", args));
}

}  // namespace launcher
