// Our own url::parse cases: where each offset lands and which host kind comes out, for the
// shapes of URL the launcher meets; the upstream conformance data is in url_wpt_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using url::HostKind;

struct OffsetCase {
    const char* input;
    const char* base;  // nullptr: none
    const char* href;
    HostKind kind;
    std::uint32_t scheme_end;
    std::uint32_t username_end;
    std::uint32_t host_start;
    std::uint32_t host_end;
    std::uint32_t pathname_start;
    std::uint32_t search_start;
    std::uint32_t hash_start;
};

// clang-format off
const OffsetCase kOffsetCases[] = {
    // input, base, href, kind, scheme_end, username_end, host_start, host_end, pathname_start, search_start, hash_start
    {"https://user:pass@example.com:1234/foo/bar?baz#quux", nullptr,
     "https://user:pass@example.com:1234/foo/bar?baz#quux", HostKind::domain, 5, 12, 18, 29, 34, 42, 46},
    {"HTTP://[0:0:0:0:0:0:0:1]:8080/", nullptr,
     "http://[::1]:8080/", HostKind::ipv6, 4, 7, 7, 12, 17, 18, 18},
    {"http://[::ffff:192.168.0.1]/", nullptr,
     "http://[::ffff:c0a8:1]/", HostKind::ipv6, 4, 7, 7, 22, 22, 23, 23},
    {"http://0x7f.1/", nullptr,
     "http://127.0.0.1/", HostKind::ipv4, 4, 7, 7, 16, 16, 17, 17},
    {"http://2130706433:80/", nullptr,
     "http://127.0.0.1/", HostKind::ipv4, 4, 7, 7, 16, 16, 17, 17},
    {"https://demo.tavupos.com", nullptr,
     "https://demo.tavupos.com/", HostKind::domain, 5, 8, 8, 24, 24, 25, 25},
    {"https://Bücher.example/", nullptr,
     "https://xn--bcher-kva.example/", HostKind::domain, 5, 8, 8, 29, 29, 30, 30},
    {"http://user@host", nullptr,
     "http://user@host/", HostKind::domain, 4, 11, 12, 16, 16, 17, 17},
    {"http://a:@h/", nullptr,
     "http://a@h/", HostKind::domain, 4, 8, 9, 10, 10, 11, 11},
    {"http://:p@h/", nullptr,
     "http://:p@h/", HostKind::domain, 4, 7, 10, 11, 11, 12, 12},
    {"http://:@example.com/", nullptr,
     "http://example.com/", HostKind::domain, 4, 7, 7, 18, 18, 19, 19},
    {"sc://h:0/", nullptr,
     "sc://h:0/", HostKind::domain, 2, 5, 5, 6, 8, 9, 9},
    {"file:///C|/dir/../x", nullptr,
     "file:///C:/x", HostKind::domain, 4, 7, 7, 7, 7, 12, 12},
    {"file:c:\\foo\\bar.html", "file:///tmp/mock/path",
     "file:///c:/foo/bar.html", HostKind::domain, 4, 7, 7, 7, 7, 23, 23},
    {"file://localhost/etc/hosts", nullptr,
     "file:///etc/hosts", HostKind::domain, 4, 7, 7, 7, 7, 17, 17},
    {"file://server/share", nullptr,
     "file://server/share", HostKind::domain, 4, 7, 7, 13, 13, 19, 19},
    {"mailto:ana@example.com", nullptr,
     "mailto:ana@example.com", HostKind::none, 6, 7, 7, 7, 7, 22, 22},
    {"tavu://tavupos.localhost/x", nullptr,
     "tavu://tavupos.localhost/x", HostKind::domain, 4, 7, 7, 24, 24, 26, 26},
    {"web+demo:/.//not-a-host/", nullptr,
     "web+demo:/.//not-a-host/", HostKind::none, 8, 9, 9, 9, 11, 24, 24},
    {"foo://", nullptr,
     "foo://", HostKind::domain, 3, 6, 6, 6, 6, 6, 6},
    {"../y?q#f", "https://demo.tavupos.com/a/b/c",
     "https://demo.tavupos.com/a/y?q#f", HostKind::domain, 5, 8, 8, 24, 24, 28, 30},
    {"#x", "mailto:a@b",
     "mailto:a@b#x", HostKind::none, 6, 7, 7, 7, 7, 10, 10},
    {"?", "https://h/p?old#frag",
     "https://h/p?", HostKind::domain, 5, 8, 8, 9, 9, 11, 12},
};
// clang-format on

std::string describe(const OffsetCase& c) {
    return std::string("input \"") + c.input + "\"" +
           (c.base ? std::string(" base \"") + c.base + "\"" : "");
}

// What every Url must hold, whatever the input.
void expect_consistent(const url::Url& u, const std::string& context) {
    SCOPED_TRACE(context);
    const auto size = static_cast<std::uint32_t>(u.text().size());
    EXPECT_LT(0u, u.scheme_end());
    EXPECT_LT(u.scheme_end(), u.username_end());
    EXPECT_LE(u.username_end(), u.host_start());
    EXPECT_LE(u.host_start(), u.host_end());
    EXPECT_LE(u.host_end(), u.pathname_start());
    EXPECT_LE(u.pathname_start(), u.search_start());
    EXPECT_LE(u.search_start(), u.hash_start());
    EXPECT_LE(u.hash_start(), size);
    EXPECT_EQ(u.text()[u.scheme_end()], ':');
    EXPECT_EQ(u.host().has_value(), u.host_kind() != HostKind::none);
}

TEST(UrlTest, OffsetsAndHostKindsOfRepresentativeUrls) {
    for (const OffsetCase& c : kOffsetCases) {
        SCOPED_TRACE(describe(c));
        std::optional<url::Url> base;
        if (c.base != nullptr) {
            base = url::parse(c.base);
            ASSERT_TRUE(base.has_value());
        }
        const auto u = url::parse(c.input, base ? &*base : nullptr);
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->text(), c.href);
        EXPECT_EQ(u->host_kind(), c.kind);
        EXPECT_EQ(u->scheme_end(), c.scheme_end);
        EXPECT_EQ(u->username_end(), c.username_end);
        EXPECT_EQ(u->host_start(), c.host_start);
        EXPECT_EQ(u->host_end(), c.host_end);
        EXPECT_EQ(u->pathname_start(), c.pathname_start);
        EXPECT_EQ(u->search_start(), c.search_start);
        EXPECT_EQ(u->hash_start(), c.hash_start);
        expect_consistent(*u, describe(c));
    }
}

TEST(UrlTest, TextParsesBackToTheSameUrl) {
    for (const OffsetCase& c : kOffsetCases) {
        SCOPED_TRACE(describe(c));
        std::optional<url::Url> base;
        if (c.base != nullptr) base = url::parse(c.base);
        const auto first = url::parse(c.input, base ? &*base : nullptr);
        ASSERT_TRUE(first.has_value());
        const auto again = url::parse(first->text());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->text(), first->text());
        EXPECT_EQ(again->host_kind(), first->host_kind());
        EXPECT_EQ(again->username_end(), first->username_end());
        EXPECT_EQ(again->host_start(), first->host_start());
        EXPECT_EQ(again->host_end(), first->host_end());
        EXPECT_EQ(again->pathname_start(), first->pathname_start());
        EXPECT_EQ(again->search_start(), first->search_start());
        EXPECT_EQ(again->hash_start(), first->hash_start());
    }
}

TEST(UrlTest, ComponentGettersOfAFullUrl) {
    const auto u = url::parse("https://user:pass@example.com:1234/foo/bar?baz#quux");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->username(), "user");
    EXPECT_EQ(u->password(), "pass");
    EXPECT_EQ(u->host(), "example.com");
    EXPECT_EQ(u->port(), "1234");
    EXPECT_EQ(u->pathname(), "/foo/bar");
    EXPECT_EQ(u->search(), "?baz");
    EXPECT_EQ(u->hash(), "#quux");
    EXPECT_FALSE(u->has_opaque_path());
}

// Empty query and fragment read as "" like absent ones, but stay in the text.
TEST(UrlTest, EmptyQueryAndFragmentStayInTheText) {
    const auto u = url::parse("https://h/p?#");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->text(), "https://h/p?#");
    EXPECT_EQ(u->pathname(), "/p");
    EXPECT_EQ(u->search(), "");
    EXPECT_EQ(u->hash(), "");
}

TEST(UrlTest, OpaquePathHasNoHost) {
    const auto u = url::parse("about:blank");
    ASSERT_TRUE(u.has_value());
    EXPECT_TRUE(u->has_opaque_path());
    EXPECT_EQ(u->host(), std::nullopt);
    EXPECT_EQ(u->pathname(), "blank");
    EXPECT_EQ(u->username(), "");
    EXPECT_EQ(u->port(), "");
}

// A colon in an opaque path must not read as a port or a password.
TEST(UrlTest, ColonsInAnOpaquePathAreNotAPortOrPassword) {
    const auto u = url::parse("a::b:c@d");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->port(), "");
    EXPECT_EQ(u->password(), "");
    EXPECT_EQ(u->pathname(), ":b:c@d");
}

TEST(UrlTest, InputsThatMustFail) {
    const char* const inputs[] = {
        "",                         // no scheme, no base
        "demo.tavupos.com",         // a host alone is not a URL
        "https://",                 // special scheme without host
        "https://exa mple.com/",    // forbidden domain code point
        "https://[::1/",            // unclosed IPv6
        "https://1.2.3.4.5/",       // ends in a number, not IPv4
        "https://256.0.0.1/",       // IPv4 part out of range
        "https://h:65536/",         // port out of range
        "https://h:8o/",            // port not a number
        "https://user@/",           // credentials without host
        "https://xn--a.\xC3\x9F/",  // invalid Punycode next to non-ASCII
        "https://\xFF\xFE.com/",    // not UTF-8
        "https://%C2%AD/",          // only an ignored code point: empty after IDNA
    };
    for (const char* input : inputs) {
        EXPECT_FALSE(url::parse(input).has_value()) << "input \"" << input << "\"";
    }
}

// U+10A0, U+3164 and U+1E9E follow the current UTS #46 table whatever ICU the build has: the
// same host as the code points they map to, and U+3164 vanishes.
TEST(UrlTest, IdnaFollowsTheCurrentMappingTable) {
    const std::pair<const char*, const char*> same_host[] = {
        {"https://\xE1\x82\xA0x.example/", "https://\xE2\xB4\x80x.example/"},  // U+10A0, U+2D00
        {"https://a\xE3\x85\xA4"
         "b.example/",
         "https://ab.example/"},                                         // U+3164 ignored
        {"https://\xE1\xBA\x9E.example/", "https://\xC3\x9F.example/"},  // U+1E9E, U+00DF
    };
    for (const auto& [input, equivalent] : same_host) {
        const auto a = url::parse(input);
        const auto b = url::parse(equivalent);
        ASSERT_TRUE(a.has_value()) << input;
        ASSERT_TRUE(b.has_value()) << equivalent;
        EXPECT_EQ(a->host(), b->host()) << input;
    }
}

}  // namespace
