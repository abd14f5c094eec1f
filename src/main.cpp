/*
 * Runs the launcher on the embedded assets; its result is the exit status.
 */
#include "manifest/build_manifest.h"
#include "src/launcher.h"

int main() {
    return launcher::main(manifest::embedded_assets());
}
