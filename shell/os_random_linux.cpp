#include <sys/random.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "shell/os_random.h"

namespace shell {

std::expected<void, Error> fill_os_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // A signal can cut a call short or make it fail with EINTR; both mean "ask again".
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            const int code = errno;
            if (code == EINTR) continue;
            return std::unexpected(Error(
                "cannot read the system's random source: " + std::system_category().message(code) +
                " (os error " + std::to_string(code) + ")"));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace shell
