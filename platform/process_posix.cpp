#include <glib.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

bool spawn_detached(std::string_view program, std::span<const std::string> args) {
    std::string program_text(program);
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(program_text.data());
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the program from an intermediate child
    // that it reaps at once, so the program is never our child and can never become our
    // zombie; exec failures still come back through its error pipe.
    GError* error = nullptr;
    gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                     nullptr, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return started != FALSE;
}

}  // namespace platform
