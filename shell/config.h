// The values an application hands the shell in its manifest: its build configuration, its
// package information and its icons. Every field holds the shell's default unless an application
// sets it. Not every field is read by this shell; the comments below say which are only recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A window declared in the build configuration. Only recorded: this shell opens no window from
// this list, only those that the application's set-up step builds.
struct WindowConfig {
    std::string label;
    std::string title;
    std::string url;
};

// Recorded in the build configuration and not read by this shell: what pages may call is decided
// by the manifest's access-control tables alone.
struct SecurityConfig {
    std::optional<std::string> csp;      // content-security policy of the built application
    std::optional<std::string> dev_csp;  // the same while developing
    std::vector<std::string> capabilities;
};

// The build configuration as the manifest records it. This shell reads `identifier` alone; the
// other fields are recorded and not read here.
struct BuildConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // reverse-domain name; names the web view's data folders
    // The folder that the embedded assets were made from, relative to the build configuration,
    // and the address of a development server. Not read by this shell: it serves the embedded
    // assets under the local origin whatever these say.
    std::filesystem::path frontend_dist;
    std::optional<std::string> dev_url;
    std::vector<WindowConfig> windows;  // not read: see WindowConfig
    SecurityConfig security;
    std::vector<std::string> bundle_icons;
    std::optional<std::string> tray_icon;
    std::optional<std::string> before_build_command;
    std::map<std::string, std::string> plugins;
};

// SemVer 2.0.0: https://semver.org/spec/v2.0.0.html
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // without its '-'
    std::string build;  // without its '+'
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Recorded in the manifest; not read by this shell.
struct PackageInfo {
    std::string name;  // owned
    SemVer version;
    std::string_view authors;  // fixed texts of the executable
    std::string_view description;
    std::string_view package_name;
};

// Plain RGBA pixels, rows top to bottom.
struct Icon {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace shell
