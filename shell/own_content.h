// What the shell lets a window's own content do that other content may not.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace shell {

// Whether the address, as the web view reports it, is the window's own content. An address
// that does not parse is not.
[[nodiscard]] bool is_own_content(OwnContentHook hook, std::string_view address);

// Whether a download from `address` may be saved: a data: address (its bytes are the page's
// own); a blob: address made by a document of the window's own content; any other address
// that is the window's own content. Everything else (a foreign host, file:, a blob: of a
// foreign frame) is not saved.
[[nodiscard]] bool download_allowed(OwnContentHook hook, std::string_view address);

}  // namespace shell
