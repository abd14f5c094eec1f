#include "src/navigation_policy.h"

#include "shell/local_origin.h"
#include "src/browser_handoff.h"
#include "src/demo_host.h"

namespace launcher {

bool is_own_address(const url::Url& target) {
    // Scheme and host come normalised from the parser: lower case, ASCII, no port or userinfo.
    // Plain http is never ours, not even on the local host label: our pages are served in the
    // shell's scheme, and http://tavupos.localhost is whatever listens on loopback.
    const std::string_view scheme = target.scheme();
    if (scheme == shell::kScheme) return true;
    if (scheme != "https") return false;
    const auto host = target.host();
    return host && *host == kDemoHost;
}

bool navigation_policy(const url::Url& target) {
    if (is_own_address(target)) return true;
    hand_off_to_browser(target);
    return false;
}

}  // namespace launcher
