// The fast path for URLs in normal form (url/fast_path.cpp) against the full state machine: on
// every input the fast path accepts, both must give the same Url, offsets and flags included.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "url/fast_path.h"
#include "url/parser.h"
#include "url/url.h"

namespace {

// An input the fast path accepted must come out of the state machine the same way, whatever
// the base. Returns what differs, or "" when they agree or the fast path declined.
std::string compare_with_state_machine(std::string_view input, const url::Url* base = nullptr) {
    const auto fast = url::detail::parse_normal_form(input);
    if (!fast) return "";
    const auto full = url::detail::run_state_machine(input, base);
    if (!full)
        return "the state machine fails, the fast path gives \"" + std::string(fast->text()) + "\"";
    if (*full == *fast) return "";
    return "fast path \"" + std::string(fast->text()) + "\", state machine \"" +
           std::string(full->text()) + "\" (or their offsets differ)";
}

struct FastPathCase {
    const char* input;
    bool accepted;  // by the fast path; the state machine decides the rest
};

const FastPathCase kCases[] = {
    // Already in normal form.
    {"https://demo.tavupos.com/", true},
    {"http://example.com/a/b.html?q=1&r=%C3%A9#top", true},
    {"wss://h.example:8443/socket", true},
    {"ws://h/", true},
    {"ftp://ftp.example.org:2121/pub/file.tar.gz", true},
    {"https://h:0/", true},
    {"https://h:65535/", true},
    {"https://h:80/", true},  // the default port of http, not of https
    {"https://example.com./", true},
    {"https://xn--mnchen-3ya.de/", true},
    {"https://a-b_c~d!$&'()*+,;=.example/", true},
    {"https://h/a%2Fb/%zz/100%25/.x/..y/...", true},
    {"https://h/p?a=b/c?d'#e#f?g", false},  // "'" is in the special-query set
    {"https://h/p?a=b/c?d#e#f?g'\"", false},
    {"https://h/p?a=b/c?d#e#f?g'", true},
    {"https://h/p?#", true},
    {"https://h/%2e%2E%2e", true},
    {"https://localhost/", true},
    // Only the "/" of the empty path is missing.
    {"https://demo.tavupos.com", true},
    {"https://h?q", true},
    {"https://h#f", true},
    {"https://h:8080", true},
    {"https://h:8080?q#f", true},
    // Scheme.
    {"HTTPS://h/", false},
    {"Http://h/", false},
    {"file:///etc/hosts", false},
    {"foo://h/", false},
    {"https:/h/", false},
    {"https:h/", false},
    {"https:\\\\h/", false},
    // Host.
    {"https:///h/", false},
    {"https://H/", false},
    {"https://Example.com/", false},
    {"https://user@h/", false},
    {"https://user:pass@h/", false},
    {"https://@h/", false},
    {"https://h%41/", false},
    {"https://m\xC3\xBCnchen.de/", false},
    {"https://[::1]/", false},
    {"https://127.0.0.1/", false},
    {"https://0x7f.1/", false},
    {"https://h.1/", false},
    {"https://h.0x/", false},
    {"https://h.123./", false},
    {"https://h../", false},
    {"https://./", false},
    {"https://h\\p", false},
    {"https://h p/", false},
    {"https://h\t/", false},
    // Port.
    {"https://h:443/", false},
    {"http://h:80/", false},
    {"ws://h:80/", false},
    {"wss://h:443/", false},
    {"ftp://h:21/", false},
    {"https://h:/", false},
    {"https://h:08/", false},
    {"https://h:00/", false},
    {"https://h:65536/", false},
    {"https://h:123456/", false},
    {"https://h:8a/", false},
    {"https://h:8:9/", false},
    // Path.
    {"https://h/a b", false},
    {"https://h/a\\b", false},
    {"https://h/a/./b", false},
    {"https://h/a/../b", false},
    {"https://h/a/..", false},
    {"https://h/.", false},
    {"https://h/%2e/", false},
    {"https://h/%2E%2e?q", false},
    {"https://h/.%2E#f", false},
    {"https://h/%2e.", false},
    {"https://h/a^b", false},
    {"https://h/a{b}", false},
    {"https://h/a`b", false},
    {"https://h/a\"b", false},
    {"https://h/a<b>", false},
    {"https://h/a\x7F", false},
    {"https://h/\xC3\xA9", false},
    // Query and fragment.
    {"https://h/?a b", false},
    {"https://h/?a<b", false},
    {"https://h/#a`b", false},
    {"https://h/#a b", false},
    {"https://h/#\xC3\xA9", false},
    // What the first steps of the basic URL parser strip.
    {" https://h/", false},
    {"https://h/ ", false},
    {"https://h/\x01", false},
    {"https://h/a\nb", false},
    {"https://h/a\rb", false},
};

TEST(UrlFastPathTest, AcceptsOnlyNormalFormAndAgreesWithTheStateMachine) {
    for (const FastPathCase& c : kCases) {
        SCOPED_TRACE(std::string("input \"") + c.input + "\"");
        EXPECT_EQ(url::detail::parse_normal_form(c.input).has_value(), c.accepted);
        EXPECT_EQ(compare_with_state_machine(c.input), "");
    }
}

TEST(UrlFastPathTest, FillsEveryOffsetAsTheStateMachineDoes) {
    // Spelled out once, so that a fault shared by both paths shows too.
    const auto u = url::detail::parse_normal_form("https://h.example:8443/a/b?q=1#f");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->host(), "h.example");
    EXPECT_EQ(u->host_kind(), url::HostKind::domain);
    EXPECT_EQ(u->port(), "8443");
    EXPECT_EQ(u->pathname(), "/a/b");
    EXPECT_EQ(u->search(), "?q=1");
    EXPECT_EQ(u->hash(), "#f");
    EXPECT_EQ(u->username(), "");
    EXPECT_EQ(u->password(), "");
    const auto bare = url::detail::parse_normal_form("https://h?q");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->text(), "https://h/?q");
    EXPECT_EQ(bare->pathname(), "/");
    EXPECT_EQ(bare->search(), "?q");
}

nlohmann::json load(const std::string& name) {
    std::ifstream file(std::string(TAVU_WPT_DIR) + "/" + name);
    if (!file) return nlohmann::json();
    return nlohmann::json::parse(file);
}

// Every input and every expected href of the web-platform-tests data, with and without the
// case's base, and every host of the toascii data as "https://<host>/x".
TEST(UrlFastPathTest, AgreesWithTheStateMachineOnTheConformanceData) {
    const auto cases = load("urltestdata.json");
    ASSERT_TRUE(cases.is_array()) << "cannot read urltestdata.json in " << TAVU_WPT_DIR;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& test = cases[index];
        if (!test.is_object()) continue;
        SCOPED_TRACE("urltestdata.json[" + std::to_string(index) + "]");
        const std::string input = test.at("input").get<std::string>();
        EXPECT_EQ(compare_with_state_machine(input), "") << input;
        if (test.contains("href")) {
            const std::string href = test.at("href").get<std::string>();
            EXPECT_EQ(compare_with_state_machine(href), "") << href;
        }
        if (test.at("base").is_string()) {
            const auto base =
                url::detail::run_state_machine(test.at("base").get<std::string>(), nullptr);
            if (base) {
                EXPECT_EQ(compare_with_state_machine(input, &*base), "") << input;
            }
        }
    }
    const auto hosts = load("toascii.json");
    ASSERT_TRUE(hosts.is_array()) << "cannot read toascii.json in " << TAVU_WPT_DIR;
    for (const auto& test : hosts) {
        if (!test.is_object()) continue;
        const std::string input = "https://" + test.at("input").get<std::string>() + "/x";
        EXPECT_EQ(compare_with_state_machine(input), "") << input;
    }
}

}  // namespace
