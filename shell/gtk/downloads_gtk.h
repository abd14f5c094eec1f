#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/app_state.h"

namespace shell::gtk {

// Takes every download of the context over from WebKit, whose own handling replaces (and on a
// failure deletes) a file of the same name: a download from a window's own content is written
// in a private folder and moved to a free name in the user's download folder once complete;
// any other download is cancelled.
void handle_downloads(detail::AppState& app);

// Removes what downloads still being written have written so far: for when the application
// ends before they do.
void discard_unfinished_downloads(detail::AppState& app);

}  // namespace shell::gtk
