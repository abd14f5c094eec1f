// Preloaded into the launcher to stand for a system whose random source fails: getrandom(2)
// always reports ENOSYS, as on a kernel older than 3.17.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t getrandom(void*, std::size_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}
