#include <string>

#include "platform/thread.h"

namespace platform::detail {

// Set by the spawned thread's trampoline before its body runs.
thread_local std::string current_name;
thread_local bool is_spawned = false;

}  // namespace platform::detail
