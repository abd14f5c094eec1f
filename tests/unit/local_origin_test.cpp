/*
 * Tests the embedded asset table, the Brotli decoder, how a request path becomes an asset name,
 * the fallback rules of serve, and the local-origin addresses. Expected bodies are read straight
 * from the folder named by TAVU_WEB_DIR, so each check compares served bytes with the files on
 * disk. A single asset table built from manifest::embedded_assets() is shared by all tests.
 */
#include "shell/local_origin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manifest/build_manifest.h"
#include "shell/assets.h"

namespace {

std::vector<std::uint8_t> read_file(const std::string& name) {
    std::ifstream in(std::string(TAVU_WEB_DIR) + "/" + name, std::ios::binary);
    // A file that cannot be opened yields an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const shell::EmbeddedAssetTable& table() {
    // The table is built once, on first use, and reused by every test below.
    static const shell::EmbeddedAssetTable assets(manifest::embedded_assets());
    return assets;
}

TEST(EmbeddedAssets, LookUpDecodesExactlyTheFiles) {
    EXPECT_EQ(table().get("/index.html"), read_file("index.html"));
    EXPECT_EQ(table().get("/icono.png"), read_file("icono.png"));
}

TEST(EmbeddedAssets, LookUpMatchesWholePathsOnly) {
    // Lookup is case-sensitive and needs the leading slash; query strings and trailing or doubled
    // slashes are not stripped at this level.
    for (const char* path : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/", "",
                             "/icono.png?x", "//index.html"}) {
        EXPECT_FALSE(table().get(path).has_value()) << path;
    }
}

TEST(EmbeddedAssets, ListsThePageThenTheLogoWithoutDecoding) {
    const auto entries = table().list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "/index.html");
    EXPECT_EQ(entries[1].path, "/icono.png");
    // Stored bytes are the Brotli streams, which decode to the files.
    EXPECT_EQ(shell::brotli_decode(entries[0].data), read_file("index.html"));
    // A differing size shows that the entry holds the compressed stream and not the file itself.
    EXPECT_NE(entries[0].data.size(), read_file("index.html").size());
}

TEST(EmbeddedAssets, CarriesNoContentSecurityHashes) {
    for (const char* page : {"/index.html", "/icono.png", "/other.html"}) {
        EXPECT_TRUE(table().csp_hashes(page).empty()) << page;
    }
}

TEST(BrotliDecode, RejectsDamagedStreams) {
    const auto stream = table().list()[0].data;
    // The stream is damaged three ways: one byte short, one extra zero byte after its end, and
    // three bytes that form no valid stream; each must fail rather than yield partial data.
    std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 1);
    EXPECT_FALSE(shell::brotli_decode(truncated).has_value());
    std::vector<std::uint8_t> trailing(stream.begin(), stream.end());
    trailing.push_back(0);
    EXPECT_FALSE(shell::brotli_decode(trailing).has_value());
    EXPECT_FALSE(shell::brotli_decode(std::vector<std::uint8_t>{0xff, 0xff, 0xff}).has_value());
}

TEST(RequestedName, CutsDropsAndDecodes) {
    struct Case {
        const char* request;
        const char* name;
    };
    // Query and fragment are cut at whichever of ? or # comes first, one trailing slash is
    // dropped, an empty result means index.html, and percent escapes are decoded. For example,
    // "/a//" loses one slash and gives "a/". Decoded bytes that are not valid UTF-8 become U+FFFD,
    // one per offending byte as in "/%FF%FEx", while malformed escapes stay as written.
    const Case cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/?q=1", "index.html"},
        {"/icono.png/", "icono.png"},
        {"/icono.png?x#y", "icono.png"},
        {"/icono.png#y?x", "icono.png"},
        {"/%69cono.png", "icono.png"},
        {"/a/b/c/", "a/b/c"},
        {"/a//", "a/"},
        {"/caf%C3%A9", "caf\xC3\xA9"},
        {"/%C3", "\xEF\xBF\xBD"},                                // a lead byte alone
        {"/%FF%FEx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},               // bytes that are never UTF-8
        {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
        {"/%zz%4", "%zz%4"},                                     // not escapes: kept as they are
    };
    for (const Case& c : cases) EXPECT_EQ(shell::requested_name(c.request), c.name) << c.request;
}

TEST(Serve, EveryRequestGetsThePageOrTheLogo) {
    struct Case {
        const char* request;
        const char* asset;  // the file served
        const char* type;
    };
    // Any name with no matching asset, including case variants and undecodable escapes, falls back
    // to index.html, so serve returns a body for every case. The "/./icono.png" case shows that a
    // dot segment is resolved away.
    const Case cases[] = {
        {"/", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/index", "index.html", "text/html"},
        {"/icono.png", "icono.png", "image/png"},
        {"/icono.png/", "icono.png", "image/png"},
        {"/icono.png?x#y", "icono.png", "image/png"},
        {"/%69cono.png", "icono.png", "image/png"},
        {"/./icono.png", "icono.png", "image/png"},
        {"/a/b/c/", "index.html", "text/html"},
        {"/a/b/c", "index.html", "text/html"},
        {"/nothing.png", "index.html", "text/html"},
        {"/ICONO.PNG", "index.html", "text/html"},
        {"/%zz", "index.html", "text/html"},
        {"/%C3", "index.html", "text/html"},
    };
    for (const Case& c : cases) {
        auto served = shell::serve(table(), c.request);
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->body, read_file(c.asset)) << c.request;
        EXPECT_EQ(served->content_type, c.type) << c.request;
    }
}

TEST(LocalOrigin, StartPageOpensTheBareRoot) {
    EXPECT_EQ(shell::local_origin_root(), "tavu://tavupos.localhost/");
    EXPECT_EQ(shell::start_page_address("index.html"), "tavu://tavupos.localhost/");
    // Only index.html maps to the bare root; any other name is appended to it.
    EXPECT_EQ(shell::start_page_address("other.html"), "tavu://tavupos.localhost/other.html");
}

}  // namespace
