// The page bridge on WebKitGTK: each window's web view gets a user content manager that injects
// the bridge script into the top frame of local pages and hands every message posted to the
// shell's handler to check_invoke, whose verdict goes back to the page as a settle call.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"

namespace shell {
class App;
}

namespace shell::detail {
struct WindowState;
}

namespace shell::gtk {

// One posted message as the page sent it, before any check.
struct PostedCall {
    std::string cmd;                  // "" when missing or not a string
    std::string key;                  // "" when missing or not a string
    std::optional<std::uint64_t> id;  // only a whole number from 1 to 2^53
    bool top = false;                 // only a posted `true` counts
};

// Reads the fields the bridge posts; anything that is not an object reads as an empty call.
[[nodiscard]] PostedCall read_posted_call(JSCValue* message);

// What became of one message.
enum class CallOutcome {
    dropped,       // its id cannot be answered
    ignored,       // refused and left unanswered: not posted through this run's bridge script
                   // by a page of the local origin, so no call of that page is waiting for it
    refused,       // refused; the page's call was rejected with the reason
    not_found,     // allowed, but the shell has no such command; the call was rejected so
    page_changed,  // the page changed before the answer could go; nothing was sent
};

struct CallRecord {
    std::string_view window_label;
    std::string_view page_uri;  // the web view's URI when the message arrived
    std::string_view cmd;
    std::uint64_t id = 0;  // 0 when dropped
    CallOutcome outcome = CallOutcome::dropped;
    std::string_view reason;  // why the call was refused or not found; empty when dropped
};

// Sees every message that reached a window's handler, once it has been dealt with. There is
// none unless one is set; tests use it to see messages that get no answer.
using CallObserver = void (*)(const CallRecord& record);
void set_call_observer(App& app, CallObserver observer);

// The bridge of one window. The content manager is a construct-only property of the web view,
// so the bridge is made first and the web view created with content_manager(). Dropping the
// bridge disconnects the handler, so no message reaches a window that is gone.
class WindowBridge {
  public:
    WindowBridge() = default;
    // Answers messages for `window`, which must own this bridge.
    explicit WindowBridge(detail::WindowState& window);
    WindowBridge(WindowBridge&& other) noexcept;
    WindowBridge& operator=(WindowBridge&& other) noexcept;
    WindowBridge(const WindowBridge&) = delete;
    WindowBridge& operator=(const WindowBridge&) = delete;
    ~WindowBridge();

    [[nodiscard]] WebKitUserContentManager* content_manager() const { return manager_.get(); }

  private:
    void release();

    GObjectPtr<WebKitUserContentManager> manager_;
    gulong handler_ = 0;
};

}  // namespace shell::gtk
