// Threads started with a stack reservation and a name, under Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/thread.h"

namespace {

// 8 << 20 is 8 × 1,048,576 = 8,388,608 bytes: the reservation that is asked for and later compared
// with the thread's stack limits.
constexpr std::size_t eight_mib = 8u << 20;

// What the thread's description is, through GetThreadDescription where the system has it.
std::optional<std::wstring> thread_description() {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time instead of linked, so the test loads even where kernel32 lacks the
    // function. The detour through a plain function-pointer type carries GetProcAddress's result
    // to the real signature.
    const auto get_description =
        reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) return std::nullopt;
    PWSTR text = nullptr;
    if (FAILED(get_description(GetCurrentThread(), &text))) return std::nullopt;
    std::wstring description(text);
    // The system allocates the text; it is freed with LocalFree once it has been copied into the
    // wstring.
    LocalFree(text);
    return description;
}

// Uses 7 MiB of stack at once, one write per page (the compiler probes each page on entry).
[[gnu::noinline]] std::uint32_t use_seven_mib_of_stack() {
    // 7 MiB fits inside the 8 MiB reservation but would overflow any reservation smaller than 7
    // MiB, so the test passes only if the requested size was honoured.
    volatile std::uint8_t block[7u << 20];
    for (std::size_t i = 0; i < sizeof block; i += 4096)
        block[i] = static_cast<std::uint8_t>(i >> 12);
    std::uint32_t sum = 0;
    // Reading back through volatile keeps the compiler from removing the writes and the block with
    // them.
    for (std::size_t i = 0; i < sizeof block; i += 4096) sum += block[i];
    return sum;
}

TEST(Thread, SpawnedThreadReservesItsStackAndCarriesItsName) {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    std::uint32_t sum = 0;
    std::string name;
    std::optional<std::wstring> description;
    auto thread = platform::spawn_thread("tavu-test", eight_mib, [&] {
        GetCurrentThreadStackLimits(&low, &high);
        sum = use_seven_mib_of_stack();
        name = platform::current_thread_name();
        description = thread_description();
    });
    ASSERT_TRUE(thread.has_value()) << platform::to_string(thread.error());
    ASSERT_TRUE(std::move(*thread).join().has_value());

    // GetCurrentThreadStackLimits reports the whole reserved range, so its width must equal the
    // reservation exactly.
    EXPECT_EQ(high - low, eight_mib);
    std::uint32_t expected_sum = 0;
    // The pages are (7 << 20) / 4096 = 1792 = 7 × 256, so the sum is seven rounds of 0..255: 7 ×
    // 32640 = 228480.
    for (std::size_t page = 0; page < (7u << 20) / 4096; ++page) expected_sum += page & 0xFF;
    EXPECT_EQ(sum, expected_sum);
    EXPECT_EQ(name, "tavu-test");
    ASSERT_TRUE(description.has_value()) << "this Wine has GetThreadDescription";
    EXPECT_EQ(*description, L"tavu-test");
}

TEST(Thread, MainAndOtherThreadsHaveFixedNames) {
    EXPECT_EQ(platform::current_thread_name(), "main");
    std::string elsewhere;
    // A thread that spawn_thread did not start gets the fixed fallback name.
    std::thread([&] { elsewhere = platform::current_thread_name(); }).join();
    EXPECT_EQ(elsewhere, "<unnamed>");
}

TEST(Thread, UnjoinedThreadRunsOnDetached) {
    // Manual-reset events, which stay signalled once set, so a wait that starts late still
    // succeeds.
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(done, nullptr);
    const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(go, nullptr);
    {
        auto thread = platform::spawn_thread("detached", 0, [=] {
            WaitForSingleObject(go, INFINITE);
            SetEvent(done);
        });
        ASSERT_TRUE(thread.has_value());
    }  // dropped while the body still waits
    // Released only after the Thread object is gone, so a signal on done proves that the body kept
    // running after the drop.
    SetEvent(go);
    // The 30-second bound turns a body that never ran into a failed expectation instead of a hang.
    EXPECT_EQ(WaitForSingleObject(done, 30'000), WAIT_OBJECT_0);
    CloseHandle(go);
    CloseHandle(done);
}

TEST(Thread, MovedFromThreadCannotBeJoined) {
    auto thread = platform::spawn_thread("moved", 0, [] {});
    ASSERT_TRUE(thread.has_value());
    platform::Thread moved(std::move(*thread));
    // Joining the moved-from object must fail with ERROR_INVALID_HANDLE and leave alone the thread
    // that moved now owns.
    const auto joined_empty = std::move(*thread).join();
    ASSERT_FALSE(joined_empty.has_value());
    EXPECT_EQ(joined_empty.error().code, ERROR_INVALID_HANDLE);
    EXPECT_TRUE(std::move(moved).join().has_value());
}

TEST(Thread, StackThatCannotBeReservedIsAnOsError) {
    bool ran = false;
    // 2^62 bytes cannot be reserved, so creation fails before the body runs and the OS error is
    // returned.
    auto thread = platform::spawn_thread("too-big", std::size_t{1} << 62, [&] { ran = true; });
    ASSERT_FALSE(thread.has_value());
    EXPECT_NE(thread.error().code, 0);
    EXPECT_FALSE(thread.error().message.empty());
    EXPECT_FALSE(ran);
}

}  // namespace
