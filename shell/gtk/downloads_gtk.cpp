#include "shell/gtk/downloads_gtk.h"

#include <libsoup/soup.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "shell/download_file.h"
#include "shell/own_content.h"

namespace shell::gtk {

using detail::AppState;
using detail::WindowState;

namespace {

// The XDG download folder, else ~/Downloads (made when the first download needs it).
std::filesystem::path download_folder() {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (configured != nullptr && *configured != '\0') return configured;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

const WindowState* window_of(const AppState& app, WebKitWebView* web_view) {
    for (const auto& [label, window] : app.windows) {
        if (window->web_view == web_view) return window.get();
    }
    return nullptr;
}

}  // namespace

// One download that we save; lives as long as WebKit's download object.
struct Download {
    Download(AppState& owner, OwnContentHook hook) : app(owner), own_content(hook) {
        app.downloads.insert(this);
    }
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;
    ~Download() { app.downloads.erase(this); }

    AppState& app;
    OwnContentHook own_content = nullptr;
    std::optional<PartialDownload> partial;
    bool failed = false;
};

namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& saved = *static_cast<Download*>(data);
    // A redirect may have taken the download elsewhere since it started.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
    if (uri == nullptr || !download_allowed(saved.own_content, uri)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    auto partial =
        PartialDownload::create(download_folder(), safe_download_name(suggested ? suggested : ""));
    if (!partial) {
        webkit_download_cancel(download);
        return TRUE;
    }
    saved.partial = std::move(*partial);
    gchar* destination = g_filename_to_uri(saved.partial->partial_path().c_str(), nullptr, nullptr);
    if (destination == nullptr) {
        saved.partial.reset();
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, destination);
    g_free(destination);
    return TRUE;
}

// Whether all of the body that the server announced has arrived. A connection dropped mid-body
// ends the download as if it were complete; a shorter body than announced is a failure. (An
// encoded body's length says nothing about the decoded bytes, so it is not checked.)
bool arrived_whole(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 announced =
        response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
    if (announced == 0) return true;  // not announced
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0) return true;
    return webkit_download_get_received_data_length(download) >= announced;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
    static_cast<Download*>(data)->failed = true;
}

// Comes after "failed" when the download did not complete.
void on_finished(WebKitDownload* download, gpointer data) {
    auto& saved = *static_cast<Download*>(data);
    if (!saved.partial) return;
    if (saved.failed || !arrived_whole(download) || !saved.partial->finish()) {
        saved.partial->discard();
    }
    saved.partial.reset();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& app = *static_cast<AppState*>(data);
    WebKitWebView* web_view = webkit_download_get_web_view(download);
    const WindowState* window = web_view != nullptr ? window_of(app, web_view) : nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (window == nullptr || uri == nullptr || !download_allowed(window->own_content, uri)) {
        // Refused quietly: nothing is written and nothing goes to another program.
        webkit_download_cancel(download);
        return;
    }
    auto* saved = new Download(app, window->own_content);
    g_object_set_data_full(G_OBJECT(download), "tavu-download", saved,
                           [](gpointer p) { delete static_cast<Download*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), saved);
    g_signal_connect(download, "failed", G_CALLBACK(&on_failed), saved);
    g_signal_connect(download, "finished", G_CALLBACK(&on_finished), saved);
}

}  // namespace

void handle_downloads(AppState& app) {
    g_signal_connect(app.context.get(), "download-started", G_CALLBACK(&on_download_started), &app);
}

void discard_unfinished_downloads(AppState& app) {
    for (Download* download : app.downloads) {
        if (download->partial) download->partial->discard();
    }
}

}  // namespace shell::gtk
