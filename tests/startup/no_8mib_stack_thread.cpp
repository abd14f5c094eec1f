// Preloaded into the launcher to stand for a system that cannot give a thread the stack it asks
// for: pthread_create(3) reports EAGAIN, as when memory or the thread limit runs out, for a
// thread whose attributes ask for an 8 MiB stack. Every other thread is created as usual.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>

namespace {

constexpr std::size_t kRefusedStack = 8 * 1024 * 1024;

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
    std::size_t stack = 0;
    if (attr != nullptr && pthread_attr_getstacksize(attr, &stack) == 0 && stack == kRefusedStack) {
        return EAGAIN;
    }
    static const auto next = reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
    return next(thread, attr, start, arg);
}
