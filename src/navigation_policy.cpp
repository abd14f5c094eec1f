#include "src/navigation_policy.h"

#include "shell/local_origin.h"
#include "src/browser_handoff.h"
#include "src/demo_host.h"

namespace launcher {

bool navigation_policy(const url::Url& target) {
    // Scheme and host come normalised from the parser: lower case, ASCII, no port or userinfo.
    const std::string_view scheme = target.scheme();
    const auto host = target.host();
    if (scheme == "http") {
        if (host && *host == shell::kLocalHost) return true;
    } else if (scheme == "https") {
        if (host && *host == kDemoHost) return true;
    } else if (scheme == shell::kScheme) {
        return true;
    }
    hand_off_to_browser(target);
    return false;
}

}  // namespace launcher
