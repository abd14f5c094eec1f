#include "manifest/shell_commands.h"

#include <array>
#include <cstddef>

namespace manifest {
namespace {

// Marks a command whose allow- permission is a member of its module's default set. The
// default sets hold what a page may safely do or read; anything that changes a window, closes
// or creates things, or reaches outside the page stays out of them.
constexpr bool D = true;

// One line per group of related commands reads better than one command per line.
// clang-format off
constexpr ShellCommand kPath[] = {
    {"resolve", D}, {"join", D}, {"normalize", D}, {"dirname", D}, {"basename", D},
    {"extname", D}, {"is_absolute", D}, {"resolve_directory", D},
};

constexpr ShellCommand kEvent[] = {
    {"listen", D}, {"unlisten", D}, {"emit", D}, {"emit_to", D},
};

constexpr ShellCommand kWindow[] = {
    // the windows there are, making and ending them
    {"windows", D}, {"create"}, {"close"}, {"destroy"},
    // title
    {"title", D}, {"set_title"},
    // size and position
    {"scale_factor", D}, {"inner_size", D}, {"outer_size", D}, {"min_size", D}, {"max_size", D},
    {"inner_position", D}, {"outer_position", D},
    {"set_size"}, {"set_min_size"}, {"set_max_size"}, {"set_size_constraints"},
    {"set_resize_increments"}, {"set_position"}, {"center"},
    // state
    {"is_maximized", D}, {"is_minimized", D}, {"is_fullscreen", D}, {"is_focused", D},
    {"is_visible", D}, {"is_enabled", D},
    {"maximize"}, {"unmaximize"}, {"toggle_maximize"}, {"minimize"}, {"unminimize"},
    {"set_fullscreen"}, {"set_focus"}, {"show"}, {"hide"}, {"set_enabled"},
    // what the user may do with the window
    {"is_resizable", D}, {"is_maximizable", D}, {"is_minimizable", D}, {"is_closable", D},
    {"set_resizable"}, {"set_maximizable"}, {"set_minimizable"}, {"set_closable"},
    // frame and look
    {"is_decorated", D}, {"set_decorations"}, {"set_shadow"}, {"set_effects"},
    {"set_title_bar_style"}, {"set_background_color"}, {"set_opacity"}, {"set_icon"},
    // stacking and sharing
    {"is_always_on_top", D}, {"is_content_protected", D},
    {"set_always_on_top"}, {"set_always_on_bottom"}, {"set_skip_taskbar"},
    {"set_visible_on_all_workspaces"}, {"set_content_protected"}, {"set_parent"},
    // monitors
    {"current_monitor", D}, {"primary_monitor", D}, {"monitor_from_point", D},
    {"available_monitors", D},
    // theme
    {"theme", D}, {"set_theme"},
    // cursor
    {"cursor_position", D}, {"set_cursor_grab"}, {"set_cursor_visible"}, {"set_cursor_icon"},
    {"set_cursor_position"}, {"set_ignore_cursor_events"},
    // moving and resizing by the pointer
    {"start_dragging"}, {"start_resize_dragging"},
    // asking for the user's attention
    {"request_user_attention"}, {"set_progress_bar"}, {"set_badge_count"}, {"set_badge_label"},
    {"set_overlay_icon"},
};

constexpr ShellCommand kWebview[] = {
    {"webviews", D}, {"create"}, {"close"},
    {"url", D}, {"navigate"}, {"reload"}, {"go_back"}, {"go_forward"},
    {"position", D}, {"size", D}, {"set_position"}, {"set_size"},
    {"set_focus"}, {"show"}, {"hide"}, {"set_zoom"}, {"print"}, {"toggle_devtools"},
};

constexpr ShellCommand kApp[] = {
    {"version", D}, {"name", D}, {"identifier", D}, {"shell_version", D},
    {"show"}, {"hide"}, {"exit"}, {"restart"},
    {"theme", D}, {"set_theme"}, {"default_window_icon", D}, {"locale", D},
    {"data_folder", D}, {"clear_data_folder"}, {"bring_to_front"}, {"set_icon"},
};

constexpr ShellCommand kImage[] = {
    {"new", D}, {"from_bytes", D}, {"from_path", D}, {"rgba", D}, {"size", D},
};

constexpr ShellCommand kResources[] = {
    {"close", D},
};

constexpr ShellCommand kMenu[] = {
    {"new", D}, {"append", D}, {"prepend", D}, {"insert", D}, {"remove", D}, {"remove_at", D},
    {"items", D}, {"get", D}, {"popup", D}, {"create_default", D},
    {"set_as_app_menu", D}, {"set_as_window_menu", D}, {"set_as_help_menu", D},
    {"text", D}, {"set_text", D}, {"is_enabled", D}, {"set_enabled", D},
    {"set_accelerator", D}, {"is_checked", D}, {"set_checked", D}, {"set_icon", D},
    {"destroy", D},
};

constexpr ShellCommand kTray[] = {
    {"new", D}, {"get_by_id", D}, {"remove", D},
    {"set_icon", D}, {"set_icon_as_template", D}, {"set_menu", D}, {"set_menu_on_left_click", D},
    {"show_menu", D}, {"set_tooltip", D}, {"set_title", D}, {"set_visible", D}, {"rect", D},
};

constexpr std::array kModules{
    ShellModule{"core:path", kPath},
    ShellModule{"core:event", kEvent},
    ShellModule{"core:window", kWindow},
    ShellModule{"core:webview", kWebview},
    ShellModule{"core:app", kApp},
    ShellModule{"core:image", kImage},
    ShellModule{"core:resources", kResources},
    ShellModule{"core:menu", kMenu},
    ShellModule{"core:tray", kTray},
};
// clang-format on

constexpr std::size_t default_count(std::span<const ShellCommand> commands) {
    std::size_t n = 0;
    for (const auto& command : commands) n += command.in_default_set ? 1 : 0;
    return n;
}

// The catalogue of this build: the command names that the access-control tables list, with
// their allow-/deny- permissions and default sets. Nothing implements these commands: the shell
// has no command bodies, and as this build grants nothing, the access check refuses every page
// call before a command could run.
static_assert(std::size(kApp) == 16 && default_count(kApp) == 8);
static_assert(std::size(kEvent) == 4 && default_count(kEvent) == 4);
static_assert(std::size(kImage) == 5 && default_count(kImage) == 5);
static_assert(std::size(kMenu) == 22 && default_count(kMenu) == 22);
static_assert(std::size(kPath) == 8 && default_count(kPath) == 8);
static_assert(std::size(kResources) == 1 && default_count(kResources) == 1);
static_assert(std::size(kTray) == 12 && default_count(kTray) == 12);
static_assert(std::size(kWebview) == 18 && default_count(kWebview) == 4);
static_assert(std::size(kWindow) == 79 && default_count(kWindow) == 28);

}  // namespace

std::span<const ShellModule> shell_modules() {
    return kModules;
}

}  // namespace manifest
