/*
 * Assembles the shell's application manifest from the product identity constants, the embedded
 * asset table, the default window icon, a parsed version and the access-control tables. The same
 * version text feeds both the build configuration, which keeps it as written, and the package
 * information, which parses it and ends the process through shell::fatal if it does not parse.
 */
#include "manifest/build_manifest.h"

#include <memory>
#include <string>
#include <utility>

#include "manifest/access_control.h"
#include "manifest/identity.h"
#include "manifest/semver.h"
#include "manifest/window_icon.h"
#include "shell/fatal.h"

namespace manifest {

namespace {

shell::BuildConfig build_config(std::string_view version_text) {
    shell::BuildConfig config;
    config.product_name = kProductName;
    config.version = version_text;
    config.identifier = kIdentifier;
    config.frontend_dist = std::filesystem::path(kFrontendDir);
    config.bundle_icons.assign(kBundleIcons.begin(), kBundleIcons.end());
    return config;
}

shell::PackageInfo package_info(std::string_view version_text) {
    // The version is parsed from its own copy of the text, which goes once the record is built.
    const std::string text(version_text);
    auto version = parse_semver(text);
    // For "1.0" the message reads: invalid version "1.0": unexpected end of input while parsing
    // patch version number.
    if (!version) shell::fatal("invalid version \"" + text + "\": " + version.error());
    return shell::PackageInfo{
        .name = std::string(kProductName),
        .version = std::move(*version),
        .authors = kAuthors,
        .description = kDescription,
        .package_name = kPackageName,
    };
}

}  // namespace

shell::AppManifest build_manifest(shell::EmbeddedAssets assets, std::string_view version_text) {
    shell::AppManifest manifest;
    manifest.config = build_config(version_text);
    manifest.assets = std::make_unique<shell::EmbeddedAssetTable>(assets);
    manifest.default_window_icon = read_default_window_icon();
    manifest.package_info = package_info(version_text);
    manifest.access_control = build_access_control();
    // Neither an app icon nor global scripts are set; both stay empty.
    manifest.app_icon = std::nullopt;
    manifest.global_scripts = std::nullopt;
    return manifest;
}

}  // namespace manifest
