// What the GTK backend keeps for an application and its windows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/app.h"
#include "shell/gtk/bridge_gtk.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {
struct Download;
}

namespace shell::detail {

struct WindowState {
    std::string label;
    GtkWidget* window = nullptr;  // owned by GTK until destroyed
    WebKitWebView* web_view = nullptr;
    NavigationHook on_navigation = nullptr;
    NewWindowHook on_new_window = nullptr;
    OwnContentHook own_content = nullptr;
    AppState* app = nullptr;
    gtk::WindowBridge bridge;  // last, so that it goes first: no message reaches a freed window
};

struct AppState {
    AppManifest manifest;
    SetupHook setup = nullptr;  // taken out when it runs, so it can run only once
    gtk::GObjectPtr<WebKitWebContext> context;
    std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows;
    std::optional<Error> setup_error;
    std::string invoke_key;     // this run's; only the bridge reads it
    std::string bridge_script;  // rendered with the key
    gtk::CallObserver call_observer = nullptr;
    std::set<gtk::Download*> downloads;  // being written; each removes itself when it ends
};

}  // namespace shell::detail
