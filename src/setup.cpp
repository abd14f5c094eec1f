/*
 * Builds the product's one main window through a WindowBuilder chain of title, sizes, maximizing
 * and the navigation, new-window and own-content hooks; a failed build returns its error.
 */
#include "src/setup.h"

#include <string>

#include "manifest/identity.h"
#include "src/navigation_policy.h"
#include "src/new_window.h"

namespace launcher {

std::expected<void, shell::Error> set_up(shell::App& app) {
    shell::WindowBuilder builder(app, "principal", "index.html");
    builder.title(std::string(manifest::kProductName))
        .inner_size(1366.0, 768.0)
        .min_inner_size(1024.0, 640.0)
        .maximized(true)
        .on_navigation(&navigation_policy)
        .on_new_window(&new_window_handler)
        .own_content(&is_own_address);
    // build() is called on an rvalue, so the builder is used up here.
    auto window = std::move(builder).build();
    if (!window) return std::unexpected(std::move(window.error()));
    return {};  // the window stays with the shell; its handle goes here
}

}  // namespace launcher
