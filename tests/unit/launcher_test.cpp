/*
 * Tests that build_on_manifest_thread runs the given builder exactly once on a separate thread
 * named "build-manifest" and hands the built manifest back to the caller. When the builder fails,
 * the process must print a report naming that thread and end with exit code 101. The recording
 * builder writes what it observed into the global Seen, which the first test resets before the
 * call.
 */
#include "src/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "manifest/build_manifest.h"
#include "platform/thread.h"

namespace {

struct Seen {
    int calls = 0;
    std::string thread_name;
    std::thread::id thread_id;
};
Seen seen;

// Uses 7 MiB of the stack, page by page, so a thread with less would crash.
[[gnu::noinline]] unsigned touch_stack(std::size_t bytes) {
    // Each frame takes 64 KiB and writes one byte per 4096-byte page, so 7 MiB means about 112
    // nested frames; volatile keeps the writes and noinline keeps the frames from merging.
    volatile unsigned char block[64 * 1024];
    for (std::size_t i = 0; i < sizeof block; i += 4096) block[i] = static_cast<unsigned char>(i);
    unsigned sum = block[4096];
    if (bytes > sizeof block) sum += touch_stack(bytes - sizeof block);
    return sum;
}

shell::AppManifest recording_builder(shell::EmbeddedAssets assets) {
    ++seen.calls;
    seen.thread_name = platform::current_thread_name();
    seen.thread_id = std::this_thread::get_id();
    // This runs on the manifest thread, so that thread's stack must hold more than 7 MiB or the
    // test crashes.
    static_cast<void>(touch_stack(7 * 1024 * 1024));
    return manifest::build_manifest(assets);
}

TEST(ManifestThread, BuildsOnceOnItsOwnThreadAndHandsTheManifestBack) {
    seen = {};
    shell::AppManifest m =
        launcher::build_on_manifest_thread(&recording_builder, manifest::embedded_assets());
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.thread_name, "build-manifest");
    EXPECT_NE(seen.thread_id, std::this_thread::get_id());
    EXPECT_EQ(m.config.product_name, "TavuPOS Demo");
    ASSERT_NE(m.assets, nullptr);
    EXPECT_TRUE(m.assets->get("/index.html").has_value());
    // Linux thread names hold at most 15 characters plus the terminating NUL, so a longer name
    // would not come back as written.
    EXPECT_LE(launcher::kManifestThreadName.size(), 15u);
}

shell::AppManifest failing_builder(shell::EmbeddedAssets assets) {
    // "1.0.x" is not a valid version, so build_manifest fails inside the manifest thread.
    return manifest::build_manifest(assets, "1.0.x");
}

TEST(ManifestThreadDeathTest, AFailedBuildReportsOnTheThreadThenEndsWith101) {
    // The threadsafe style runs the death test in a freshly executed copy of the binary, which
    // suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(static_cast<void>(launcher::build_on_manifest_thread(&failing_builder,
                                                                     manifest::embedded_assets())),
                testing::ExitedWithCode(101),
                "^thread 'build-manifest' failed at manifest/build_manifest.cpp:[0-9]+:[0-9]+:\n"
                "invalid version \"1.0.x\": [^\n]+\n"
                "error: building the application manifest failed\n$");
}

}  // namespace
