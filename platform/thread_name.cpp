#include "platform/thread_name.h"

#include <string_view>
#include <thread>

#include "platform/thread.h"

namespace platform {
namespace {

thread_local std::string name_of_this_thread;

// Static initialisation runs on the process's main thread, before main.
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

void detail::set_current_thread_name(std::string name) {
    name_of_this_thread = std::move(name);
}

std::string_view current_thread_name() {
    if (!name_of_this_thread.empty()) return name_of_this_thread;
    if (std::this_thread::get_id() == main_thread) return "main";
    return "<unnamed>";
}

}  // namespace platform
