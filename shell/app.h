// The shell's application and window builders and its event loop. The builders hold settings
// only; the backend (shell/gtk/) turns them into native windows.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/app_manifest.h"
#include "shell/error.h"
#include "url/url.h"

namespace shell {

namespace detail {
struct AppState;
}

// What a new-window hook decides about a request to open a window.
enum class NewWindowAnswer {
    allow,   // left to the web view, which opens a window of its own
    create,  // handled: the content goes to a window the hook made
    deny,    // handled: nothing opens
};

// A reference that the web view lends with a new-window request, released exactly once:
// when dropped, or by reset().
class OpenerRef {
public:
    OpenerRef() = default;
    OpenerRef(void* object, void (*release)(void*)) : object_(object), release_(release) {}
    OpenerRef(OpenerRef&& other) noexcept;
    OpenerRef& operator=(OpenerRef&& other) noexcept;
    OpenerRef(const OpenerRef&) = delete;
    OpenerRef& operator=(const OpenerRef&) = delete;
    ~OpenerRef() { reset(); }
    void reset();
    [[nodiscard]] void* get() const { return object_; }

private:
    void* object_ = nullptr;
    void (*release_)(void*) = nullptr;
};

struct WindowFeatures {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> width;
    std::optional<double> height;
    OpenerRef opener_webview;      // the web view that asked
    OpenerRef opener_environment;  // its web context
};

// Hooks are plain functions: they capture nothing and keep no state between calls.
using NavigationHook = bool (*)(const url::Url& target);  // true: allow
using NewWindowHook = NewWindowAnswer (*)(url::Url target, WindowFeatures features);
// Whether content from `address` is the window's own: only its servers may ask the user for
// credentials, and only downloads from it are saved. Decides only, with no side effect.
using OwnContentHook = bool (*)(const url::Url& address);

class App;
using SetupHook = std::expected<void, Error> (*)(App& app);

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct WindowSettings {
    std::string label;
    std::string start_page;  // an embedded asset path, relative to the frontend folder
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool maximized = false;
    NavigationHook on_navigation = nullptr;
    NewWindowHook on_new_window = nullptr;
    OwnContentHook own_content = nullptr;  // none: nothing is saved, no server may prompt
};

// A handle to a built window; dropping it leaves the window open.
class Window {
public:
    explicit Window(std::string label) : label_(std::move(label)) {}
    [[nodiscard]] const std::string& label() const { return label_; }

private:
    std::string label_;
};

class WindowBuilder {
public:
    WindowBuilder(App& app, std::string label, std::string start_page);
    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& maximized(bool maximized);
    WindowBuilder& on_navigation(NavigationHook hook);
    WindowBuilder& on_new_window(NewWindowHook hook);
    WindowBuilder& own_content(OwnContentHook hook);
    [[nodiscard]] const WindowSettings& settings() const { return settings_; }
    // Creates the native window and its web view on the calling thread and starts loading
    // the start page.
    [[nodiscard]] std::expected<Window, Error> build() &&;

private:
    App& app_;
    WindowSettings settings_;
};

class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();
    // Runs the event loop on the calling thread: runs the set-up hook once, then serves
    // the windows until the last one closes, and exits the process with status 0. A failed
    // set-up hook is raised as a fatal error on the calling thread.
    [[noreturn]] void run() &&;
    [[nodiscard]] detail::AppState& state() { return *state_; }

private:
    friend class AppBuilder;
    explicit App(std::unique_ptr<detail::AppState> state);
    std::unique_ptr<detail::AppState> state_;
};

class AppBuilder {
public:
    // Draws this run's invoke key and renders the bridge script with it; a key that cannot be
    // drawn is a fatal error.
    AppBuilder();
    // Replaces the default set-up hook, which does nothing and succeeds.
    AppBuilder& setup(SetupHook hook);
    // Builds the application: connects to the display and prepares the web view's context.
    [[nodiscard]] std::expected<App, Error> build(AppManifest manifest) &&;

private:
    SetupHook setup_;
    std::string invoke_key_;
    std::string bridge_script_;
};

}  // namespace shell
