// The application, its event loop and its windows on GTK 3 and WebKitGTK 4.1.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/fatal.h"
#include "shell/gtk/app_state.h"
#include "shell/gtk/authentication_gtk.h"
#include "shell/gtk/downloads_gtk.h"
#include "shell/gtk/navigation_gtk.h"
#include "shell/local_origin.h"

namespace shell {

using detail::AppState;
using detail::WindowState;

namespace {

// The part of a request's address after "scheme://authority".
std::string_view after_authority(std::string_view uri) {
    std::size_t start = uri.find("://");
    if (start == std::string_view::npos) return "/";
    std::size_t path = uri.find_first_of("/?#", start + 3);
    return path == std::string_view::npos ? std::string_view("/") : uri.substr(path);
}

void finish_with_bytes(WebKitURISchemeRequest* request, ServedAsset asset) {
    // The body goes to the heap so the GBytes can point at it without a copy; the free function
    // deletes the vector when the last reference to the bytes is dropped.
    auto* body = new std::vector<std::uint8_t>(std::move(asset.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
    gtk::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    gtk::GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    // The stream holds its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
    // fetch() reads the type from the headers, not from the response's content type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    // The response and the headers now belong to WebKit's side, and the local smart pointers only
    // drop their own references.
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_local_origin_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* app = static_cast<const AppState*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    // Only the part after the authority is looked up, so the host in the address plays no part in
    // which asset is served.
    if (auto asset = serve(*app->manifest.assets, after_authority(uri))) {
        finish_with_bytes(request, std::move(*asset));
        return;
    }
    // A missing asset ends the request with a not-found error rather than an empty 200 response.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void set_default_icon(const Icon& icon) {
    // The pixel data must be exactly width × height × 4 bytes, one byte per RGBA channel; for
    // example, a 16×16 icon needs 1024 bytes. Any other size, or a zero side, leaves the default
    // icon unset.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return;
    }
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    gtk::GObjectPtr<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    // The pixbuf keeps its own reference to the bytes.
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf.get());
}

std::string data_folder(const char* base, const std::string& identifier) {
    // The glib string is copied into a std::string and then freed.
    gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
    std::string folder(path);
    g_free(path);
    return folder;
}

gboolean run_setup_once(gpointer data) {
    App& app = *static_cast<App*>(data);
    AppState& state = app.state();
    // The assets' own set-up comes before the application's hook.
    state.manifest.assets->setup();
    // Taking the hook out leaves nullptr behind, so the hook cannot run a second time.
    SetupHook setup = std::exchange(state.setup, nullptr);
    if (setup != nullptr) {
        if (auto result = setup(app); !result) {
            state.setup_error = std::move(result.error());
            // Quitting the loop hands the stored error to App::run, which turns it into a fatal
            // error.
            gtk_main_quit();
        }
    }
    // Removes the idle source, so this function is called only once.
    return G_SOURCE_REMOVE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* window = static_cast<WindowState*>(data);
    AppState* app = window->app;
    // A page busy in a script would keep its web process running for many seconds after the
    // window is gone: end it now. (This runs before GTK destroys the window's children.)
    webkit_web_view_terminate_web_process(window->web_view);
    app->windows.erase(window->label);  // frees `window`
    // When the last window closes, the loop ends, and App::run then exits with status 0.
    if (app->windows.empty()) gtk_main_quit();
}

}  // namespace

App::App(std::unique_ptr<AppState> state) : state_(std::move(state)) {
}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

std::expected<App, Error> AppBuilder::build(AppManifest manifest) && {
    // When GTK cannot start, the error names the display, or says that DISPLAY is empty or unset.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return std::unexpected(Error(display == nullptr || *display == '\0'
                                         ? "no display: DISPLAY is not set"
                                         : std::string("cannot open display ") + display));
    }
    auto state = std::make_unique<AppState>();
    state->manifest = std::move(manifest);
    // The hook is a plain function pointer and is copied; the key and the script are moved out of
    // this builder.
    state->setup = setup_;
    state->invoke_key = std::move(invoke_key_);
    state->bridge_script = std::move(bridge_script_);

    const std::string& identifier = state->manifest.config.identifier;
    // Each application gets its own data folder and cache folder, named after its identifier,
    // under the user's XDG folders.
    std::string data_dir = data_folder(g_get_user_data_dir(), identifier);
    std::string cache_dir = data_folder(g_get_user_cache_dir(), identifier);
    gtk::GObjectPtr<WebKitWebsiteDataManager> data_manager(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    // Cookies are kept with the rest of the web view's data, so a demo session outlives a
    // restart as its local storage does.
    std::string cookies = data_folder(data_dir.c_str(), "cookies.sqlite");
    // The cookie file sits inside the data folder.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data_manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    state->context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    // Downloads are hooked on the context before any window exists, so a download from any window
    // is covered.
    gtk::handle_downloads(*state);

    const std::string scheme(kScheme);
    // state.get() stays valid for the whole run: the AppState lives on the heap and only its
    // owning pointer moves into App.
    webkit_web_context_register_uri_scheme(state->context.get(), scheme.c_str(),
                                           &on_local_origin_request, state.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state->context.get());
    // Marking the scheme secure and CORS-enabled lets its pages behave as a secure origin and take
    // part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    if (state->manifest.default_window_icon) set_default_icon(*state->manifest.default_window_icon);
    return App(std::move(state));
}

void App::run() && {
    AppState& state = *state_;
    // This App outlives the loop: run() does not return while the loop runs.
    g_idle_add(&run_setup_once, this);
    gtk_main();
    if (state.setup_error) {
        // fatal throws, so a failed setup never reaches the exit with status 0.
        fatal("error while running the application: the set-up step failed: " +
              state.setup_error->message());
    }
    // Partly written files are discarded before the process exits.
    gtk::discard_unfinished_downloads(state);
    std::fflush(stdout);
    std::fflush(stderr);
    // The loop ended because the last window closed.
    std::exit(0);
}

std::expected<Window, Error> WindowBuilder::build() && {
    AppState& app = app_.state();
    // A repeated label is refused before any GTK object is made, so nothing has to be undone.
    if (app.windows.contains(settings_.label)) {
        return std::unexpected(Error("a window labelled '" + settings_.label + "' already exists"));
    }
    auto window = std::make_unique<WindowState>();
    window->label = settings_.label;
    window->on_navigation = settings_.on_navigation;
    window->on_new_window = settings_.on_new_window;
    window->own_content = settings_.own_content;
    // The back pointer must be set before the bridge is built, because the bridge's constructor
    // reads the app's bridge script through it.
    window->app = &app;

    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(window->window);
    gtk_window_set_title(gtk_window, settings_.title.c_str());
    // The width and height go from the settings' types to int.
    gtk_window_set_default_size(gtk_window, static_cast<int>(settings_.inner_size.width),
                                static_cast<int>(settings_.inner_size.height));
    if (settings_.min_inner_size) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(settings_.min_inner_size->width);
        geometry.min_height = static_cast<int>(settings_.min_inner_size->height);
        // Only the minimum size is hinted; GDK_HINT_MIN_SIZE makes GTK read just min_width and
        // min_height.
        gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }

    window->bridge = gtk::WindowBridge(*window);
    // Our pages need no GPU compositing; without it the page is drawn about twice as soon and
    // the web view's processes hold about 100 MB less (measured under Xvfb, bench/README.md).
    gtk::GObjectPtr<WebKitSettings> web_settings(webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
    // Every window shares the app's context, and with it the local scheme, the data folders and
    // the download handling.
    window->web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", app.context.get(), "settings", web_settings.get(),
        "user-content-manager", window->bridge.content_manager(), nullptr));
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->web_view));
    // The navigation and authentication hooks both need web_view, so they are connected only after
    // it exists.
    gtk::connect_navigation_hooks(*window);
    gtk::connect_authentication(*window);

    if (settings_.maximized) gtk_window_maximize(gtk_window);
    // The raw pointer stays valid after the unique_ptr moves into the map, because the move does
    // not move the WindowState itself.
    g_signal_connect(window->window, "destroy", G_CALLBACK(&on_window_destroyed), window.get());
    webkit_web_view_load_uri(window->web_view, start_page_address(settings_.start_page).c_str());
    gtk_widget_show_all(window->window);

    // settings_.label was copied, not moved, earlier, so it can still serve as the key here and as
    // the returned handle's label.
    app.windows.emplace(settings_.label, std::move(window));
    return Window(settings_.label);
}

}  // namespace shell
