/*
 * Hands an https address to xdg-open in a detached process whose result is ignored; other schemes
 * go nowhere.
 */
#include <string>

#include "platform/process.h"
#include "src/browser_handoff.h"

namespace launcher {

void hand_off_to_browser(const url::Url& target) {
    if (target.scheme() != "https") return;
    const std::string args[] = {std::string(target.text())};
    static_cast<void>(platform::spawn_detached("xdg-open", args));
}

}  // namespace launcher
