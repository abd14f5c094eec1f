#include "shell/gtk/bridge_gtk.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/gtk/app_state.h"
#include "shell/local_origin.h"

namespace shell::gtk {
namespace {

// Beyond 2^53 a double no longer holds every whole number, so a larger id could name a call
// other than the one the page meant.
constexpr double kLargestCallId = 9007199254740992.0;

struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

GObjectPtr<JSCValue> property(JSCValue* object, const char* name) {
    return GObjectPtr<JSCValue>(jsc_value_object_get_property(object, name));
}

std::string string_property(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value = property(object, name);
    if (!value || !jsc_value_is_string(value.get())) return {};
    // As bytes, so that a NUL inside the text cannot cut a command name short.
    std::unique_ptr<GBytes, BytesUnref> bytes(jsc_value_to_string_as_bytes(value.get()));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return size == 0 ? std::string() : std::string(data, size);
}

std::optional<std::uint64_t> call_id(JSCValue* object) {
    GObjectPtr<JSCValue> value = property(object, "id");
    if (!value || !jsc_value_is_number(value.get())) return std::nullopt;
    const double id = jsc_value_to_double(value.get());
    // Written so that NaN fails too.
    if (!(id >= 1 && id <= kLargestCallId) || std::trunc(id) != id) return std::nullopt;
    return static_cast<std::uint64_t>(id);
}

bool bool_property(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value = property(object, name);
    return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

std::string message_handler_name() {
    return std::string(kMessageHandler);
}

// Only a call posted through this run's bridge script can be waiting for an answer, and that
// script runs only in the top frame of local pages. Answering anything else would let a
// message from an iframe or a remote page settle a call of the local page that it does not
// own, and would tell a remote page that the shell is there.
bool posted_by_bridge(const detail::AppState& app, const InvokeMessage& message) {
    return is_invoke_key(app.invoke_key, message.key) &&
           message.page_uri.starts_with(local_origin_root());
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    const auto& window = *static_cast<const detail::WindowState*>(data);
    if (window.web_view == nullptr) return;
    const detail::AppState& app = *window.app;

    PostedCall call = read_posted_call(webkit_javascript_result_get_js_value(result));
    const char* uri = webkit_web_view_get_uri(window.web_view);
    // The engine does not say which frame posted, so the frame is the one the bridge reports;
    // only a caller holding the key can set it. The URI is the engine's, never the page's.
    const InvokeMessage message{
        .cmd = std::move(call.cmd),
        .key = std::move(call.key),
        .page_uri = uri != nullptr ? uri : "",
        .main_frame = call.top,
        .window_label = window.label,
    };
    CallRecord record;
    record.window_label = window.label;
    record.page_uri = message.page_uri;
    record.cmd = message.cmd;
    record.id = call.id.value_or(0);
    auto notify = [&app, &record](CallOutcome outcome) {
        record.outcome = outcome;
        if (app.call_observer != nullptr) app.call_observer(record);
    };
    if (!call.id) return notify(CallOutcome::dropped);

    auto checked = check_invoke(app.manifest.access_control, app.invoke_key, message);
    // The shell has no command bodies: a call that passes the check finds nothing to run.
    const Error answer =
        checked ? Error("command " + message.cmd + " not found") : std::move(checked.error());
    record.reason = answer.message();
    if (!posted_by_bridge(app, message)) return notify(CallOutcome::ignored);

    // Ids restart at 1 on each page, so an answer meant for the page that posted must not
    // reach the one that replaced it.
    const char* now = webkit_web_view_get_uri(window.web_view);
    if (now == nullptr || message.page_uri != now) return notify(CallOutcome::page_changed);

    const std::string script = render_refusal(*call.id, answer);
    webkit_web_view_evaluate_javascript(window.web_view, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    notify(checked ? CallOutcome::not_found : CallOutcome::refused);
}

}  // namespace

PostedCall read_posted_call(JSCValue* message) {
    PostedCall call;
    if (message == nullptr || !jsc_value_is_object(message)) return call;
    call.cmd = string_property(message, "cmd");
    call.key = string_property(message, "key");
    call.id = call_id(message);
    call.top = bool_property(message, "top");
    return call;
}

void set_call_observer(App& app, CallObserver observer) {
    app.state().call_observer = observer;
}

WindowBridge::WindowBridge(detail::WindowState& window)
    : manager_(webkit_user_content_manager_new()) {
    const std::string local_pages = local_origin_root() + "*";
    const gchar* const allow_list[] = {local_pages.c_str(), nullptr};
    std::unique_ptr<WebKitUserScript, UserScriptUnref> script(webkit_user_script_new(
        window.app->bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(manager_.get(), script.get());

    const std::string name = message_handler_name();
    const std::string signal = "script-message-received::" + name;
    handler_ =
        g_signal_connect(manager_.get(), signal.c_str(), G_CALLBACK(&on_script_message), &window);
    // Fails only for a name already registered, and this manager is new.
    webkit_user_content_manager_register_script_message_handler(manager_.get(), name.c_str());
}

WindowBridge::WindowBridge(WindowBridge&& other) noexcept
    : manager_(std::move(other.manager_)), handler_(std::exchange(other.handler_, 0)) {
}

WindowBridge& WindowBridge::operator=(WindowBridge&& other) noexcept {
    if (this != &other) {
        release();
        manager_ = std::move(other.manager_);
        handler_ = std::exchange(other.handler_, 0);
    }
    return *this;
}

WindowBridge::~WindowBridge() {
    release();
}

void WindowBridge::release() {
    if (!manager_) return;
    // The web view may outlive its window's state for a while; unregistering also stops the
    // page from seeing a handler that nobody answers.
    g_signal_handler_disconnect(manager_.get(), handler_);
    webkit_user_content_manager_unregister_script_message_handler(manager_.get(),
                                                                  message_handler_name().c_str());
    manager_.reset();
    handler_ = 0;
}

}  // namespace shell::gtk
