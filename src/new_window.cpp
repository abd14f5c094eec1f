/*
 * Refuses every new-window request, handing an https target to the system browser and dropping the
 * opener's references before it returns.
 */
#include "src/new_window.h"

#include "src/browser_handoff.h"

namespace launcher {

shell::NewWindowAnswer new_window_handler(url::Url target, shell::WindowFeatures features) {
    hand_off_to_browser(target);
    const shell::NewWindowAnswer answer = shell::NewWindowAnswer::deny;
    features.opener_webview.reset();
    features.opener_environment.reset();
    return answer;
}

}  // namespace launcher
