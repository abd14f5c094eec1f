#include "shell/gtk/authentication_gtk.h"

#include "shell/own_content.h"

namespace shell::gtk {

namespace {

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    const auto& window = *static_cast<const detail::WindowState*>(data);
    if (webkit_authentication_request_is_for_proxy(request)) return FALSE;
    bool own = false;
    if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
        if (gchar* text = webkit_security_origin_to_string(origin)) {
            own = is_own_content(window.own_content, text);  // "https://host[:port]"
            g_free(text);
        }
        webkit_security_origin_unref(origin);
    }
    if (own) return FALSE;  // WebKit's own prompt
    // Without credentials the load goes on to the server's refusal, which the navigation hook
    // then judges as any other answer. (Cancelling would end the load with no answer at all.)
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
}

}  // namespace

void connect_authentication(detail::WindowState& window) {
    g_signal_connect(window.web_view, "authenticate", G_CALLBACK(&on_authenticate), &window);
}

}  // namespace shell::gtk
