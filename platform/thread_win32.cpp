#include "platform/thread.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "platform/thread_name.h"
#include "platform/utf16_win32.h"

namespace platform {
namespace {

struct Start {
    std::string name;
    std::move_only_function<void()> body;
};

// SetThreadDescription exists from Windows 10 1607 on, and not in every Wine; without it the
// thread simply has no description.
void describe_current_thread(const std::string& name) {
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) return;
    // Through void(*)(), which every function pointer type converts to without a warning.
    const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetThreadDescription")));
    if (set_description == nullptr) return;
    if (const auto wide = detail::to_utf16(name)) {
        static_cast<void>(set_description(GetCurrentThread(), wide->c_str()));
    }
}

DWORD WINAPI run(void* parameter) noexcept {
    const std::unique_ptr<Start> start(static_cast<Start*>(parameter));
    describe_current_thread(start->name);
    detail::set_current_thread_name(std::move(start->name));
    start->body();
    return 0;
}

}  // namespace

Thread::Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {
}

Thread::~Thread() {
    // Closing the handle detaches: the thread runs on and its object goes when it ends.
    if (handle_ != nullptr) CloseHandle(handle_);
}

std::expected<void, SystemError> Thread::join() && {
    if (handle_ == nullptr) return std::unexpected(system_error(ERROR_INVALID_HANDLE));
    const HANDLE handle = std::exchange(handle_, nullptr);
    const DWORD waited = WaitForSingleObject(handle, INFINITE);
    const SystemError error = waited == WAIT_FAILED ? last_system_error() : SystemError{};
    CloseHandle(handle);
    if (waited == WAIT_FAILED) return std::unexpected(error);
    return {};
}

std::expected<Thread, SystemError> spawn_thread(std::string name, std::size_t stack_size,
                                                std::move_only_function<void()> body) {
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    // CreateThread rather than _beginthreadex: the latter takes the stack size as a 32-bit
    // unsigned. STACK_SIZE_PARAM_IS_A_RESERVATION makes the size the reservation instead of the
    // initial commit, so the thread gets exactly the stack it asked for, committed on use.
    const HANDLE handle = CreateThread(nullptr, stack_size, run, start.get(),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr) return std::unexpected(last_system_error());
    static_cast<void>(start.release());  // the thread owns it now
    return Thread(handle);
}

}  // namespace platform
