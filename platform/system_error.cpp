/*
 * Formats a SystemError as its message followed by "(os error N)".
 */
#include "platform/system_error.h"

namespace platform {

std::string to_string(const SystemError& error) {
    return error.message + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace platform
