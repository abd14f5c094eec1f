/*
 * Decides from a parsed address and the window's hook whether content is the window's own;
 * downloads also accept data: addresses and blob: addresses whose creating document is own
 * content.
 */
#include "shell/own_content.h"

#include <optional>

#include "url/url.h"

namespace shell {

namespace {

bool own(OwnContentHook hook, const url::Url& address) {
    // A window without a hook owns nothing.
    return hook != nullptr && hook(address);
}

}  // namespace

bool is_own_content(OwnContentHook hook, std::string_view address) {
    std::optional<url::Url> parsed = url::parse(address);
    return parsed && own(hook, *parsed);
}

bool download_allowed(OwnContentHook hook, std::string_view address) {
    std::optional<url::Url> parsed = url::parse(address);
    if (!parsed) return false;
    const std::string_view scheme = parsed->scheme();
    if (scheme == "data") return true;
    if (scheme == "blob") {
        // "blob:<address of the document that made it>/<id>": the document's address decides.
        const std::string_view text = parsed->text();
        return is_own_content(hook, text.substr(scheme.size() + 1));
    }
    return own(hook, *parsed);
}

}  // namespace shell
