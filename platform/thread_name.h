// The name that current_thread_name() reports, kept per thread by the spawn_thread of each OS.
#pragma once

#include <string>

namespace platform::detail {

// Called first thing on a thread that spawn_thread started.
void set_current_thread_name(std::string name);

}  // namespace platform::detail
