// Where the web view may go: WebKit's policy decisions handed to the window's hooks.
//
// WebKitGTK 4.1 asks for a navigation before it starts, in whatever frame it happens, and does
// not say which frame that is; only the decision on a response says whether it is the main
// frame's document. So:
//  - navigations that get a response (http, https, data:, blob: and the shell's own scheme) are
//    let through at first and put to the navigation hook when the main frame's response
//    arrives; a refused one never commits, so the page stays, and a sub-frame's address is
//    never put to the hook (so never handed to a browser). The cost: a refused http(s)
//    navigation has been requested from its host by then;
//  - a main-frame http(s) load that fails before any response (no connection, a bad
//    certificate) is put to the hook too, instead of showing WebKit's error page;
//  - every other scheme gets no response decision (about:blank never does), so it is put to
//    the hook at the navigation itself, in every frame; about:srcdoc, a frame's inline
//    document, is no address of its own and is let through.
#include "shell/gtk/navigation_gtk.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/local_origin.h"
#include "url/url.h"

namespace shell::gtk {

using detail::WindowState;

namespace {

bool is_network_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// Schemes whose loads reach a response decision, where the main frame can be told apart.
bool decided_at_response(std::string_view scheme) {
    return is_network_scheme(scheme) || scheme == "data" || scheme == "blob" || scheme == kScheme;
}

// An address the engine reports that does not parse is allowed without asking.
bool allowed_by_hook(const WindowState& window, const char* uri) {
    if (window.on_navigation == nullptr || uri == nullptr) return true;
    std::optional<url::Url> target = url::parse(uri);
    if (!target) return true;
    return window.on_navigation(*target);
}

void release_object(void* object) {
    g_object_unref(object);
}

struct NewWindowRequest {
    detail::AppState* app;
    std::string label;  // the window may close before the request is answered
    std::string uri;
    WebKitPolicyDecision* decision;  // a reference, or null when nothing waits for the answer
    WindowFeatures features;
};

// Runs from the event loop, after the web view's signal has returned.
gboolean answer_new_window(gpointer data) {
    std::unique_ptr<NewWindowRequest> request(static_cast<NewWindowRequest*>(data));
    NewWindowAnswer answer = NewWindowAnswer::deny;
    auto window = request->app->windows.find(request->label);
    std::optional<url::Url> target = url::parse(request->uri);
    if (window != request->app->windows.end() && target &&
        window->second->on_new_window != nullptr) {
        answer = window->second->on_new_window(std::move(*target), std::move(request->features));
    }
    request->features = {};  // releases the opener's references if the hook was not asked
    if (request->decision != nullptr) {
        // This shell opens no pop-up windows of its own: only a plain "allow" lets the web view
        // go on, and its `create` signal then opens nothing.
        if (answer == NewWindowAnswer::allow) {
            webkit_policy_decision_use(request->decision);
        } else {
            webkit_policy_decision_ignore(request->decision);
        }
        g_object_unref(request->decision);
    }
    return G_SOURCE_REMOVE;
}

void post_new_window(WindowState& window, WebKitWebView* web_view, const char* uri,
                     WebKitPolicyDecision* decision) {
    auto request = std::make_unique<NewWindowRequest>();
    request->app = window.app;
    request->label = window.label;
    request->uri = uri != nullptr ? uri : "";
    request->decision =
        decision != nullptr ? WEBKIT_POLICY_DECISION(g_object_ref(decision)) : nullptr;
    request->features.opener_webview = OpenerRef(g_object_ref(web_view), &release_object);
    request->features.opener_environment =
        OpenerRef(g_object_ref(webkit_web_view_get_context(web_view)), &release_object);
    g_idle_add(&answer_new_window, request.release());
}

// The address a navigation or new-window action asks for.
const char* action_uri(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto& window = *static_cast<WindowState*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            const char* uri = action_uri(decision);
            std::optional<url::Url> target = uri != nullptr ? url::parse(uri) : std::nullopt;
            if (!target || decided_at_response(target->scheme())) return FALSE;  // decided later
            if (target->text() == "about:srcdoc") return FALSE;
            if (window.on_navigation == nullptr || window.on_navigation(*target)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            const char* uri = action_uri(decision);
            post_new_window(window, web_view, uri, decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
                return FALSE;
            const char* uri =
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            std::optional<url::Url> target = uri != nullptr ? url::parse(uri) : std::nullopt;
            if (!target || !decided_at_response(target->scheme())) return FALSE;  // asked before
            if (allowed_by_hook(window, uri)) return FALSE;  // WebKit's own handling goes on
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// window.open() and links with a target that WebKit did not put to decide-policy.
GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action, gpointer data) {
    auto& window = *static_cast<WindowState*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    post_new_window(window, web_view, uri, nullptr);
    return nullptr;  // no window opens
}

// A main-frame load that failed before its response was decided on.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto& window = *static_cast<WindowState*>(data);
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return FALSE;
    }
    std::optional<url::Url> target = uri != nullptr ? url::parse(uri) : std::nullopt;
    if (!target || !is_network_scheme(target->scheme())) return FALSE;
    // A refused address never shows, not even as an error page: the current page stays.
    return allowed_by_hook(window, uri) ? FALSE : TRUE;
}

}  // namespace

void connect_navigation_hooks(WindowState& window) {
    g_signal_connect(window.web_view, "decide-policy", G_CALLBACK(&on_decide_policy), &window);
    g_signal_connect(window.web_view, "create", G_CALLBACK(&on_create), &window);
    g_signal_connect(window.web_view, "load-failed", G_CALLBACK(&on_load_failed), &window);
}

}  // namespace shell::gtk
