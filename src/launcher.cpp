/*
 * Runs start-up: the manifest is built on a thread with a stack of its own, the shell application
 * is built from it with the launcher's setup step, and the calling thread then enters the
 * application's event loop. Failures along the way leave as shell::FatalError, which the entry
 * point reports and turns into the fatal exit status.
 */
#include "src/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "manifest/build_manifest.h"
#include "platform/thread.h"
#include "shell/app.h"
#include "shell/fatal.h"
#include "src/setup.h"

namespace launcher {

shell::AppManifest build_on_manifest_thread(ManifestBuilder build, shell::EmbeddedAssets assets) {
    // The thread fills the slot and drops its reference; we read it only after the join.
    auto slot = std::make_shared<std::optional<shell::AppManifest>>();
    auto thread = platform::spawn_thread(std::string(kManifestThreadName), kManifestThreadStack,
                                         [slot, build, assets] {
                                             try {
                                                 *slot = build(assets);
                                             } catch (const shell::FatalError& error) {
                                                 shell::print_report(error);
                                             }
                                         });
    if (!thread) {
        shell::fatal("unable to create thread with 8MiB stack: " +
                     platform::to_string(thread.error()));
    }
    if (auto joined = std::move(*thread).join(); !joined) {
        shell::fatal("failed to join thread: " + platform::to_string(joined.error()));
    }
    if (!slot->has_value()) {
        std::fputs("error: building the application manifest failed\n", stderr);
        std::exit(shell::kFatalExitStatus);
    }
    return std::move(**slot);
}

void run(ManifestBuilder build, shell::EmbeddedAssets assets) {
    shell::AppBuilder builder;
    // The setup step is registered before the manifest exists; both are needed by the build below.
    builder.setup(&set_up);
    shell::AppManifest manifest = build_on_manifest_thread(build, assets);
    auto app = std::move(builder).build(std::move(manifest));
    if (!app) shell::fatal("no se pudo abrir TavuPOS Demo: " + app.error().message());
    std::move(*app).run();
}

int main(shell::EmbeddedAssets assets) {
    // A FatalError raised anywhere in start-up, including a failed application build, ends here as
    // its report and exit status.
    try {
        run([](shell::EmbeddedAssets table) { return manifest::build_manifest(table); }, assets);
    } catch (const shell::FatalError& error) {
        shell::print_report(error);
        return shell::kFatalExitStatus;
    }
}

}  // namespace launcher
