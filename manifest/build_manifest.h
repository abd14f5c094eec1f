// Builds the application manifest: the one record the shell is built from.
#pragma once

#include <string_view>

#include "manifest/identity.h"
#include "shell/app_manifest.h"
#include "shell/assets.h"

namespace manifest {

// Fills every part in order: build configuration, embedded assets, default window icon,
// package information, access-control tables. Runs once per process, on the manifest thread.
// A version text that does not parse is a fatal error; the product's own always parses.
[[nodiscard]] shell::AppManifest build_manifest(shell::EmbeddedAssets assets,
                                                std::string_view version_text = kVersionText);

// The table the build generated from the frontend folder.
[[nodiscard]] shell::EmbeddedAssets embedded_assets();

}  // namespace manifest
