/*
 * Implements the shell's builders and the move-only OpenerRef. WindowBuilder and AppBuilder only
 * record settings and hooks, while AppBuilder's constructor also draws the invoke key and renders
 * the bridge script that carries it and the OS name.
 */
#include "shell/app.h"

#include <string_view>
#include <utility>

#include "shell/bridge.h"
#include "shell/fatal.h"
#include "shell/invoke_key.h"

namespace shell {

OpenerRef::OpenerRef(OpenerRef&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)),
      release_(std::exchange(other.release_, nullptr)) {
}

// Releases any reference held here before taking the other's, so neither is released twice or
// leaked; moving an object into itself does nothing.
OpenerRef& OpenerRef::operator=(OpenerRef&& other) noexcept {
    if (this != &other) {
        reset();
        object_ = std::exchange(other.object_, nullptr);
        release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
}

void OpenerRef::reset() {
    // Calls release only when both the object and the function are set, then clears both, so a
    // second reset or the destructor does nothing.
    if (object_ != nullptr && release_ != nullptr) release_(object_);
    object_ = nullptr;
    release_ = nullptr;
}

WindowBuilder::WindowBuilder(App& app, std::string label, std::string start_page) : app_(app) {
    settings_.label = std::move(label);
    settings_.start_page = std::move(start_page);
}

WindowBuilder& WindowBuilder::title(std::string title) {
    settings_.title = std::move(title);
    return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    settings_.inner_size = {width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    settings_.min_inner_size = LogicalSize{width, height};
    return *this;
}

WindowBuilder& WindowBuilder::maximized(bool maximized) {
    settings_.maximized = maximized;
    return *this;
}

WindowBuilder& WindowBuilder::on_navigation(NavigationHook hook) {
    settings_.on_navigation = hook;
    return *this;
}

WindowBuilder& WindowBuilder::on_new_window(NewWindowHook hook) {
    settings_.on_new_window = hook;
    return *this;
}

WindowBuilder& WindowBuilder::own_content(OwnContentHook hook) {
    settings_.own_content = hook;
    return *this;
}

namespace {
std::expected<void, Error> default_setup(App&) {
    return {};
}

// What the bridge script tells pages as window.__TAVU_BRIDGE__.os.
#ifdef _WIN32
constexpr std::string_view kBridgeOs = "windows";
#else
constexpr std::string_view kBridgeOs = "linux";
#endif
}  // namespace

// Starts with default_setup, so a builder whose setup() is never called still has a hook that
// succeeds.
AppBuilder::AppBuilder() : setup_(&default_setup) {
    auto key = new_invoke_key();
    if (!key) fatal("failed to prepare the shell's defaults: " + key.error().message());
    invoke_key_ = std::move(*key);
    // Rendered after the key is stored, since the script embeds it.
    bridge_script_ = render_bridge_script(kBridgeOs, invoke_key_);
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = hook;
    return *this;
}

}  // namespace shell
