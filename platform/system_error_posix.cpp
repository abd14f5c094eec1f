#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system_error.h"

namespace platform {

SystemError system_error(int code) {
    char buffer[256];
    // GNU strerror_r returns the message, which need not live in the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return SystemError{code, message};
}

SystemError last_system_error() {
    return system_error(errno);
}

}  // namespace platform
