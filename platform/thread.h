// Threads with a chosen stack size and a name the operating system knows them by.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace platform {

class Thread {
public:
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&&) = delete;
    Thread(const Thread&) = delete;
    ~Thread();  // a thread that was never joined is detached
    // Waits without a time limit for the thread to end, then releases its handle.
    [[nodiscard]] std::expected<void, SystemError> join() &&;

private:
    friend std::expected<Thread, SystemError> spawn_thread(std::string, std::size_t,
                                                           std::move_only_function<void()>);
    explicit Thread(void* handle) : handle_(handle) {}
    void* handle_;  // pthread_t or HANDLE, by platform
};

// Starts `body` on a new thread whose stack reserves `stack_size` bytes. The name (at most 15
// bytes, so that Linux keeps it whole) goes to the operating system as the thread's name or
// description, and current_thread_name() returns it on that thread.
[[nodiscard]] std::expected<Thread, SystemError> spawn_thread(
    std::string name, std::size_t stack_size, std::move_only_function<void()> body);

// "main" on the process's main thread, the spawn name on a spawned one, "<unnamed>" elsewhere.
[[nodiscard]] std::string_view current_thread_name();

}  // namespace platform
