#include "manifest/window_icon.h"

namespace manifest {

// Linux executables carry no icon resource.
std::optional<shell::Icon> read_default_window_icon() {
    return std::nullopt;
}

}  // namespace manifest
