// The fast path for URLs in normal form (url/fast_path.cpp) against the state machine alone:
// where the fast path takes a whole input, and where it hands the rest over to the state
// machine, url::parse must give the same Url, offsets and flags included.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "url/fast_path.h"
#include "url/normal_form_scan.h"
#include "url/parser.h"
#include "url/url.h"

namespace {

using url::detail::Handover;

std::string describe(const std::optional<url::Url>& u) {
    if (!u) return "failure";
    std::string quoted = "\"";
    quoted += u->text();
    quoted += '"';
    return quoted;
}

// url::parse, which takes the fast path and lets the state machine continue where it hands
// over, against the state machine alone on the same input and base. Returns what differs, or
// "" when they agree.
std::string compare_with_state_machine(std::string_view input, const url::Url* base = nullptr) {
    const auto full = url::detail::run_state_machine(input, base);
    const auto both = url::parse(input, base);
    if (both.has_value() == full.has_value() && (!both || *both == *full)) return "";
    return "url::parse gives " + describe(both) + ", the state machine " + describe(full) +
           " (or their offsets differ)";
}

// Where the fast path leaves an input: done, handed over to the state machine in one of three
// states, or declined (nothing).
enum class Outcome { done, path, query, fragment, declined };

Outcome outcome_of(std::string_view input) {
    const auto start = url::detail::parse_normal_form_start(input);
    if (!start) return Outcome::declined;
    switch (start->state) {
        case Handover::State::done:
            return Outcome::done;
        case Handover::State::path:
            return Outcome::path;
        case Handover::State::query:
            return Outcome::query;
        case Handover::State::fragment:
            return Outcome::fragment;
    }
    return Outcome::declined;
}

struct FastPathCase {
    const char* input;
    Outcome outcome;
};

// clang-format off
const FastPathCase kCases[] = {
    // Already in normal form.
    {"https://demo.tavupos.com/", Outcome::done},
    {"http://example.com/a/b.html?q=1&r=%C3%A9#top", Outcome::done},
    {"wss://h.example:8443/socket", Outcome::done},
    {"ws://h/", Outcome::done},
    {"ftp://ftp.example.org:2121/pub/file.tar.gz", Outcome::done},
    {"https://h:0/", Outcome::done},
    {"https://h:65535/", Outcome::done},
    {"https://h:80/", Outcome::done},  // the default port of http, not of https
    {"https://example.com./", Outcome::done},
    {"https://xn--mnchen-3ya.de/", Outcome::done},
    {"https://a-b_c~d!$&'()*+,;=.example/", Outcome::done},
    {"https://h/a%2Fb/%zz/100%25/.x/..y/...", Outcome::done},
    {"https://h/p?a=b/c?d#e#f?g'", Outcome::done},
    {"https://h/p?#", Outcome::done},
    {"https://h/%2e%2E%2e", Outcome::done},
    {"https://localhost/", Outcome::done},
    // Only the "/" of the empty path is missing.
    {"https://demo.tavupos.com", Outcome::done},
    {"https://h?q", Outcome::done},
    {"https://h#f", Outcome::done},
    {"https://h:8080", Outcome::done},
    {"https://h:8080?q#f", Outcome::done},
    // A host or port that the host parser or the port state rewrites, in an authority
    // without user information.
    {"https://H/", Outcome::done},
    {"https://Example.COM/a?b#c", Outcome::done},
    {"https://exAmple.com", Outcome::done},
    {"https://h%41/", Outcome::done},
    {"https://m\xC3\xBCnchen.de/", Outcome::done},
    {"https://[::1]/", Outcome::done},
    {"https://[0:0::1]:8080/x", Outcome::done},
    {"https://127.0.0.1/", Outcome::done},
    {"https://0x7f.1/", Outcome::done},
    {"https://h../", Outcome::done},
    {"https://./", Outcome::done},
    {"https://h:443/", Outcome::done},
    {"http://h:80/", Outcome::done},
    {"ws://h:80", Outcome::done},
    {"wss://h:443?q", Outcome::done},
    {"ftp://h:21/", Outcome::done},
    {"https://h:/", Outcome::done},
    {"https://h:08/", Outcome::done},
    {"https://h:00/", Outcome::done},
    {"https://H:0443/", Outcome::done},
    // Left to the state machine from the start: the scheme,
    {"HTTPS://h/", Outcome::declined},
    {"Http://h/", Outcome::declined},
    {"file:///etc/hosts", Outcome::declined},
    {"foo://h/", Outcome::declined},
    {"https:/h/", Outcome::declined},
    {"https:h/", Outcome::declined},
    {"https:\\\\h/", Outcome::declined},
    {" https://h/", Outcome::declined},
    // user information,
    {"https://user@h/", Outcome::declined},
    {"https://user:pass@h/", Outcome::declined},
    {"https://@h/", Outcome::declined},
    {"https://H@h/", Outcome::declined},
    {"https://h:80@h/", Outcome::declined},
    {"https://[::1@h]/", Outcome::declined},
    // a host that the host parser refuses or that is not all of the host state's buffer,
    {"https:///h/", Outcome::declined},
    {"https://h.1/", Outcome::declined},
    {"https://h.0x/", Outcome::declined},
    {"https://H.123./", Outcome::declined},
    {"https://[::1/", Outcome::declined},
    {"https://h\\p", Outcome::declined},
    {"https://H\\p", Outcome::declined},
    {"https://h p/", Outcome::declined},
    {"https://h\t/", Outcome::declined},
    {"https://ex\tample.com/", Outcome::declined},
    {"https://h ", Outcome::declined},
    {"https://xn--a.\xC3\x9F/", Outcome::declined},
    // and a port that the port state refuses or that is followed by something else.
    {"https://h:65536/", Outcome::declined},
    {"https://h:123456/", Outcome::declined},
    {"https://h:000080/", Outcome::declined},
    {"https://h:8a/", Outcome::declined},
    {"https://h:8:9/", Outcome::declined},
    {"https://h:8\\x", Outcome::declined},
    {"https://h:8 ", Outcome::declined},
    // A path segment that the state machine has to change, or that is a dot segment: it
    // takes over at that segment.
    {"https://h/a b", Outcome::path},
    {"https://h/a/b c/d", Outcome::path},
    {"https://h/a\\b", Outcome::path},
    {"https://h/a/./b", Outcome::path},
    {"https://h/a/../b", Outcome::path},
    {"https://h/a/b/..", Outcome::path},
    {"https://h/.", Outcome::path},
    {"https://h/%2e/", Outcome::path},
    {"https://h/a/%2E%2e?q", Outcome::path},
    {"https://h/.%2E#f", Outcome::path},
    {"https://h/%2e.", Outcome::path},
    {"https://h:8080/a^b", Outcome::path},
    {"https://h/a{b}", Outcome::path},
    {"https://h/a`b", Outcome::path},
    {"https://h/a\"b", Outcome::path},
    {"https://h/a<b>", Outcome::path},
    {"https://h/a\x7F", Outcome::path},
    {"https://h/\xC3\xA9", Outcome::path},
    // What the first steps of the basic URL parser strip, after a start in normal form.
    {"https://h/ ", Outcome::path},
    {"https://h/a/ \x01", Outcome::path},
    {"https://h/a\nb", Outcome::path},
    {"https://h/a\rb/c", Outcome::path},
    {"https://h/a/b?q\t#f\n", Outcome::query},
    // The query.
    {"https://h/?a b", Outcome::query},
    {"https://h/p?a<b#f", Outcome::query},
    {"https://h/p?a=b/c?d'#e#f?g", Outcome::query},  // "'" is in the special-query set
    {"https://h?a b", Outcome::query},               // with the "/" of the empty path
    {"https://h:8080?\xC3\xA9", Outcome::query},
    {"https://h/?q ", Outcome::query},
    // The fragment.
    {"https://h/#a`b", Outcome::fragment},
    {"https://h/#a b", Outcome::fragment},
    {"https://h/p?a=b/c?d#e#f?g'\"", Outcome::fragment},
    {"https://h#\xC3\xA9", Outcome::fragment},
    {"https://h/p?#x\ty", Outcome::fragment},
};
// clang-format on

TEST(UrlFastPathTest, TakesNormalFormAndHandsOverTheRestToTheStateMachine) {
    for (const FastPathCase& c : kCases) {
        SCOPED_TRACE(std::string("input \"") + c.input + "\"");
        EXPECT_EQ(outcome_of(c.input), c.outcome);
        EXPECT_EQ(compare_with_state_machine(c.input), "");
        if (c.outcome == Outcome::done) {
            // The fast path alone gives the whole URL.
            EXPECT_EQ(url::detail::parse_normal_form(c.input),
                      url::detail::run_state_machine(c.input, nullptr));
        } else {
            EXPECT_EQ(url::detail::parse_normal_form(c.input), std::nullopt);
        }
    }
}

// The base does not change an absolute URL, wherever the state machine takes over.
TEST(UrlFastPathTest, TheBaseChangesNothing) {
    const auto base = url::parse("https://base.example/dir/file?q#f");
    ASSERT_TRUE(base.has_value());
    for (const FastPathCase& c : kCases) {
        EXPECT_EQ(compare_with_state_machine(c.input, &*base), "") << c.input;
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
    // Handed over in the query: the state machine encodes the rest and ends the URL.
    const auto handed = url::parse("https://h?a b#f");
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(handed->text(), "https://h/?a%20b#f");
    EXPECT_EQ(handed->pathname(), "/");
    EXPECT_EQ(handed->search(), "?a%20b");
    EXPECT_EQ(handed->hash(), "#f");
}

nlohmann::json load(const std::string& name) {
    std::ifstream file(std::string(TAVU_WPT_DIR) + "/" + name);
    if (!file) return nlohmann::json();
    return nlohmann::json::parse(file);
}

// Every input and every expected href of the web-platform-tests data, with and without the
// case's base, and every host of the toascii data as "https://<host>/x": url::parse gives what
// the state machine alone gives.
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

// The scan of the path, query and fragment, sixteen bytes at a time, against the same scan
// byte by byte: from every '/', '?' and '#' of each input, so that every kind of boundary falls
// at every place in a block, before and after the end of the input.
TEST(UrlFastPathTest, TheScanInBlocksAgreesWithTheScanByteByByte) {
    const std::string tails[] = {
        "/a/b/c.html?q=1&r=2#top",
        "/a/b/../c?x#y",
        "/%2e/x",
        "/ab/.%2E",
        "/ab/%2e%2E?",
        "/.hidden/..dots/%2fslash/%zz",
        "/x?q'#f`",
        "/x?q#f#g?h'",
        "/x?q#f\"",
        "/a\\b",
        "/a b",
        "/a^b{c}",
        "/a\xC3\xA9",
        "?q\x7F",
        "#\x01",
        "/" + std::string(15, 'a') + "/.",
        "/" + std::string(14, 'a') + "/..",
        "/" + std::string(15, 'a') + "/" + std::string(15, 'b') + "/%2e",
        "?" + std::string(20, 'q') + " ",
        "#" + std::string(30, 'f') + "`",
        "/" + std::string(40, 's') + "?" + std::string(17, 'q') + "#" + std::string(17, 'f'),
    };
    for (std::size_t padding = 0; padding < 20; ++padding) {
        for (const std::string& tail : tails) {
            const std::string input = "http://h" + std::string(padding, 'a') + tail;
            for (std::size_t from = 8; from <= input.size(); ++from) {
                if (from < input.size() && input[from] != '/' && input[from] != '?' &&
                    input[from] != '#') {
                    continue;
                }
                SCOPED_TRACE("input \"" + input + "\" from " + std::to_string(from));
                EXPECT_EQ(url::detail::scan_normal_form_rest(input, from),
                          url::detail::scan_normal_form_rest_bytewise(input, from));
            }
        }
    }
}

}  // namespace
