/*
 * Starts threads with pthreads: spawn_thread passes a heap-allocated Start holding the name and
 * body to trampoline, which takes ownership, names the thread and runs the body. Thread keeps the
 * pthread_t in a void pointer; join and moving clear it, and destruction detaches any thread still
 * held.
 */
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/thread.h"
#include "platform/thread_name.h"

namespace platform {

namespace {

struct Start {
    std::string name;
    std::move_only_function<void()> body;
};

void* trampoline(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    // Linux keeps at most 15 bytes of a thread's name; longer ones are refused, not cut.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    // The OS gets at most 15 bytes, but current_thread_name reports the whole name, because substr
    // above copied it rather than moving it.
    detail::set_current_thread_name(std::move(start->name));
    start->body();
    return nullptr;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {
}

Thread::~Thread() {
    if (handle_ != nullptr) pthread_detach(reinterpret_cast<pthread_t>(handle_));
}

std::expected<void, SystemError> Thread::join() && {
    auto thread = reinterpret_cast<pthread_t>(std::exchange(handle_, nullptr));
    if (int rc = pthread_join(thread, nullptr); rc != 0) return std::unexpected(system_error(rc));
    return {};
}

std::expected<Thread, SystemError> spawn_thread(std::string name, std::size_t stack_size,
                                                std::move_only_function<void()> body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_error(rc));
    // A failed stack-size setting skips pthread_create but still reaches pthread_attr_destroy, and
    // its code is the error returned.
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(system_error(rc));
    start.release();  // the trampoline owns it now
    static_assert(sizeof(pthread_t) <= sizeof(void*));
    return Thread(reinterpret_cast<void*>(thread));
}

}  // namespace platform
