// Which downloads the shell saves and which servers may prompt, for a window whose own
// content is the shell's scheme and https on one demo host.
#include <gtest/gtest.h>

#include "shell/own_content.h"
#include "url/url.h"

namespace {

bool demo_and_local(const url::Url& address) {
    const auto host = address.host();
    return address.scheme() == "tavu" ||
           (address.scheme() == "https" && host && *host == "demo.example");
}

TEST(OwnContent, DownloadsAreSavedOnlyFromOurPagesTheirBlobsAndDataAddresses) {
    struct Case {
        const char* address;
        bool saved;
    };
    const Case cases[] = {
        {"https://demo.example/informe.pdf", true},
        {"https://demo.example:8443/x?y#z", true},
        {"tavu://tavupos.localhost/icono.png", true},
        {"blob:https://demo.example/6f1c2a7e-0000-4000-8000-000000000000", true},
        {"blob:tavu://tavupos.localhost/6f1c2a7e", true},
        {"data:text/plain,hola", true},
        {"DATA:application/octet-stream;base64,AAAA", true},
        // A foreign frame's attachment and its blobs, and what a context menu may offer.
        {"https://elsewhere.example/informe.pdf", false},
        {"https://demo.example.elsewhere.example/x", false},
        {"https://sub.demo.example/x", false},
        {"http://demo.example/x", false},
        {"blob:https://elsewhere.example/6f1c2a7e", false},
        {"blob:null/6f1c2a7e", false},
        {"blob:blob:https://demo.example/6f1c2a7e", false},
        {"file:///etc/passwd", false},
        {"ftp://demo.example/x", false},
        {"about:blank", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::download_allowed(&demo_and_local, c.address), c.saved) << c.address;
    }
    // Without a hook nothing is the window's own: only a page's inline data is saved.
    EXPECT_FALSE(shell::download_allowed(nullptr, "https://demo.example/x"));
    EXPECT_FALSE(shell::download_allowed(nullptr, "blob:https://demo.example/x"));
    EXPECT_TRUE(shell::download_allowed(nullptr, "data:,x"));
}

TEST(OwnContent, OnlyOurServersMayAskForCredentials) {
    // What WebKit reports as the challenging server's origin.
    EXPECT_TRUE(shell::is_own_content(&demo_and_local, "https://demo.example"));
    EXPECT_TRUE(shell::is_own_content(&demo_and_local, "https://demo.example:8443"));
    EXPECT_FALSE(shell::is_own_content(&demo_and_local, "https://elsewhere.example"));
    EXPECT_FALSE(shell::is_own_content(&demo_and_local, "http://demo.example"));
    EXPECT_FALSE(shell::is_own_content(&demo_and_local, ""));
    EXPECT_FALSE(shell::is_own_content(nullptr, "https://demo.example"));
}

}  // namespace
