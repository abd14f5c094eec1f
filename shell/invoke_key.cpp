/*
 * Draws a fresh invoke key from the operating system's random source and writes it as Z85 text; a
 * failing source becomes an Error carrying its cause.
 */
#include "shell/invoke_key.h"

#include <array>
#include <cstdint>

#include "shell/os_random.h"
#include "shell/z85.h"

namespace shell {

// Sixteen bytes make four whole groups, hence twenty characters.
static_assert(kInvokeKeyBytes % 4 == 0 && kInvokeKeyBytes / 4 * 5 == kInvokeKeyLength);

std::expected<std::string, Error> new_invoke_key() {
    std::array<std::uint8_t, kInvokeKeyBytes> bytes{};
    if (auto filled = fill_os_random(bytes); !filled) {
        return std::unexpected(Error("cannot draw the invoke key: " + filled.error().message()));
    }
    return *z85::encode(bytes);  // a whole number of groups, checked above
}

}  // namespace shell
