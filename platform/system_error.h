// An operating-system error: its code and the system's message for it.
#pragma once

#include <string>

namespace platform {

struct SystemError {
    int code = 0;
    std::string message;
};

// "<message> (os error <code>)"
[[nodiscard]] std::string to_string(const SystemError& error);

// The error of the last failed call on this thread (errno, or GetLastError on Windows).
[[nodiscard]] SystemError last_system_error();
[[nodiscard]] SystemError system_error(int code);

}  // namespace platform
