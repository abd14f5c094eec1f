#include "manifest/build_manifest.h"
#include "shell/fatal.h"
#include "src/launcher.h"

int main() {
    try {
        launcher::run([](shell::EmbeddedAssets assets) { return manifest::build_manifest(assets); },
                      manifest::embedded_assets());
    } catch (const shell::FatalError& error) {
        shell::print_report(error);
        return shell::kFatalExitStatus;
    }
}
