// Start-up: the manifest thread, the shell's build and the hand-over to the event loop.
#pragma once

#include <cstddef>
#include <string_view>

#include "shell/app_manifest.h"
#include "shell/assets.h"

namespace launcher {

using ManifestBuilder = shell::AppManifest (*)(shell::EmbeddedAssets assets);

// At most 15 bytes, so that Linux keeps the name whole.
inline constexpr std::string_view kManifestThreadName = "build-manifest";
inline constexpr std::size_t kManifestThreadStack = 8 * 1024 * 1024;

// Builds the manifest on its own thread with an 8 MiB stack and takes it back after the join.
// A builder that fails ends the process with status 101 after the thread's report.
[[nodiscard]] shell::AppManifest build_on_manifest_thread(ManifestBuilder build,
                                                          shell::EmbeddedAssets assets);

// The whole of start-up; hands the calling thread to the event loop and never returns.
// Start-up failures leave as shell::FatalError.
[[noreturn]] void run(ManifestBuilder build, shell::EmbeddedAssets assets);

// The entry point's body: run() with the product's manifest builder, and a fatal error turned
// into its report and exit status 101.
int main(shell::EmbeddedAssets assets);

}  // namespace launcher
