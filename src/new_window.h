#pragma once

#include "shell/app.h"
#include "url/url.h"

namespace launcher {

// Every request to open a window is refused; an https address opens in the system browser
// instead. Consumes both arguments: the opener's references are released before it returns.
[[nodiscard]] shell::NewWindowAnswer new_window_handler(url::Url target,
                                                        shell::WindowFeatures features);

}  // namespace launcher
