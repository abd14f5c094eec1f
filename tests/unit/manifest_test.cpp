/*
 * Tests the semantic-version parser and the manifest that build_manifest produces from the
 * embedded assets. Parser cases pair accepted texts with their expected major, minor, patch,
 * pre-release and build fields, and list texts that must be rejected. The manifest cases pin its
 * identity fields, the empty security and access settings, and the decoded default window icon. A
 * version that fails to parse makes build_manifest throw shell::FatalError, whose report names the
 * source location and the bad text.
 */
#include <gtest/gtest.h>

#include <string>

#include "manifest/build_manifest.h"
#include "manifest/identity.h"
#include "manifest/semver.h"
#include "shell/fatal.h"

namespace {

TEST(SemVer, AcceptsWhatSemVerAllows) {
    struct Case {
        const char* text;
        shell::SemVer version;
    };
    // Hyphens may form whole identifiers, as in "x-y-z.--", and a numeric field may reach the
    // largest 64-bit unsigned value.
    const Case cases[] = {
        {"1.0.0", {1, 0, 0, "", ""}},
        {"0.0.0", {0, 0, 0, "", ""}},
        {"10.20.30", {10, 20, 30, "", ""}},
        {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
        {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
        {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
        {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
        {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
        {"1.0.0+001", {1, 0, 0, "", "001"}},  // leading zeros are fine in build metadata
        {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        auto parsed = manifest::parse_semver(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.version) << c.text;
    }
}

TEST(SemVer, RejectsWhatSemVerForbids) {
    // Rejections cover missing or extra numeric fields and leading zeros in numeric fields or
    // numeric pre-release identifiers. They also cover empty identifiers after - or + or between
    // dots, a second +, underscores, a v prefix, surrounding spaces and negative numbers. The
    // value 18446744073709551616 is one past the 64-bit maximum.
    for (const char* text : {"",
                             "1",
                             "1.0",
                             "1.0.0.0",
                             "01.0.0",
                             "1.01.0",
                             "1.0.01",
                             "1.0.0-",
                             "1.0.0+",
                             "1.0.0-alpha..1",
                             "1.0.0-01",
                             "1.0.0+a..b",
                             "1.0.0+build+more",
                             "1.0.0-al_pha",
                             "v1.0.0",
                             " 1.0.0",
                             "1.0.0 ",
                             "1.-1.0",
                             "a.b.c",
                             "18446744073709551616.0.0",
                             "1.0.0-alpha+",
                             "1..0"}) {
        EXPECT_FALSE(manifest::parse_semver(text).has_value()) << '"' << text << '"';
    }
}

TEST(Manifest, HoldsTheProductsIdentity) {
    const shell::AppManifest m = manifest::build_manifest(manifest::embedded_assets());
    EXPECT_EQ(m.config.product_name, "TavuPOS Demo");
    EXPECT_EQ(m.config.version, "1.0.0");
    EXPECT_EQ(m.config.identifier, "mx.tavupos.demo");
    EXPECT_EQ(m.config.identifier.size(), 15u);
    // A folder, not an address: the start page then resolves under the local origin.
    EXPECT_EQ(m.config.frontend_dist, std::filesystem::path("../web"));
    EXPECT_FALSE(m.config.dev_url.has_value());
    EXPECT_EQ(
        m.config.bundle_icons,
        (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                  "icons/icon.icns", "icons/icon.ico"}));
    // Nothing else is set: no window, no content-security policy, no capability.
    EXPECT_TRUE(m.config.windows.empty());
    EXPECT_FALSE(m.config.security.csp.has_value());
    EXPECT_FALSE(m.config.security.dev_csp.has_value());
    EXPECT_TRUE(m.config.security.capabilities.empty());
    EXPECT_FALSE(m.config.tray_icon.has_value());
    EXPECT_FALSE(m.config.before_build_command.has_value());
    EXPECT_TRUE(m.config.plugins.empty());

    EXPECT_EQ(m.package_info.name, m.config.product_name);
    EXPECT_EQ(m.package_info.version, (shell::SemVer{1, 0, 0, "", ""}));
    EXPECT_EQ(m.package_info.authors, "TavuPOS");
    EXPECT_EQ(m.package_info.description,
              "TavuPOS Demo: abre la demo en l\xC3\xADnea, sin servidor ni base de datos en la "
              "computadora");
    // The size counts bytes: the UTF-8 í takes two, so the 84-character text is 85 bytes long.
    EXPECT_EQ(m.package_info.description.size(), 85u);
    EXPECT_EQ(m.package_info.package_name, "tavupos-demo");

    // The shell's whole catalogue, with nothing granted.
    EXPECT_EQ(m.access_control.manifests.size(), 10u);
    EXPECT_TRUE(m.access_control.grants.allowed_commands.empty());
    EXPECT_FALSE(m.access_control.grants.remote_access);

    EXPECT_FALSE(m.app_icon.has_value());
    EXPECT_FALSE(m.global_scripts.has_value());
    ASSERT_NE(m.assets, nullptr);
    EXPECT_EQ(m.assets->list().size(), 2u);
}

TEST(Manifest, CarriesTheProductIconAsTheDefaultWindowIcon) {
    const shell::AppManifest m = manifest::build_manifest(manifest::embedded_assets());
    ASSERT_TRUE(m.default_window_icon.has_value());
    const shell::Icon& icon = *m.default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // 32 by 32 pixels at 4 bytes each gives 4096 bytes, stored row by row.
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    // Returns the byte offset of pixel (x, y) in row-major RGBA; for example, pixel(1, 16) starts
    // at (16 * 32 + 1) * 4 = 2052.
    auto pixel = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is transparent";
    // The red square's edge, in RGBA order.
    const std::uint8_t* edge = pixel(1, 16);
    EXPECT_EQ(edge[3], 255);
    // The pixel is opaque with strong red and weak blue, which holds only if the bytes are in RGBA
    // order; in BGRA the red and blue values would swap.
    EXPECT_GT(edge[0], 0xC0);
    EXPECT_LT(edge[2], 0x60);
}

TEST(Manifest, AnUnparsableVersionIsFatal) {
    try {
        // "1.0" lacks a patch number, so parsing fails and build_manifest must throw before
        // returning; reaching FAIL means it did not.
        static_cast<void>(manifest::build_manifest(manifest::embedded_assets(), "1.0"));
        FAIL() << "expected a fatal error";
    } catch (const shell::FatalError& error) {
        EXPECT_NE(error.report().find("failed at manifest/build_manifest.cpp:"), std::string::npos)
            << error.report();
        EXPECT_NE(error.report().find("invalid version \"1.0\""), std::string::npos)
            << error.report();
    }
}

}  // namespace
