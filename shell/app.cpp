#include "shell/app.h"

#include <utility>

namespace shell {

OpenerRef::OpenerRef(OpenerRef&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)),
      release_(std::exchange(other.release_, nullptr)) {
}

OpenerRef& OpenerRef::operator=(OpenerRef&& other) noexcept {
    if (this != &other) {
        reset();
        object_ = std::exchange(other.object_, nullptr);
        release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
}

void OpenerRef::reset() {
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

namespace {
std::expected<void, Error> default_setup(App&) {
    return {};
}
}  // namespace

AppBuilder::AppBuilder() : setup_(&default_setup) {
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = hook;
    return *this;
}

}  // namespace shell
