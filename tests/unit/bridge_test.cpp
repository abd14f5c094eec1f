/*
 * Tests the C++ side of the bridge: escaping text into JavaScript string literals, filling the
 * bridge script template, rendering settle and refusal calls, and deciding whether an invoke
 * message may run. check_invoke takes the access-control tables, the run's key and a message
 * carrying command, key, page URI, main-frame flag and window label. It returns a value when the
 * call may run, or an error whose message begins "command <cmd> not allowed: " followed by the
 * reason. is_granted is tested on its own for window label, origin and deny entries.
 */
#include "shell/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kKey = "rB&h=Vk0.Ypq]w9$Ty2c";  // 20 characters of the Z85 alphabet
constexpr std::string_view kLocal = "tavu://tavupos.localhost";
constexpr std::string_view kVersion = "core:app|version";

// Empty tables: no command has an allow entry, so every check against them refuses.
shell::acl::AccessControl nothing_granted() {
    return {};
}

// One command allowed to the main window's local pages: proves the check can say yes.
shell::acl::AccessControl version_granted() {
    // Allow entries are keyed by command name, and each entry pairs a window label with an origin;
    // here the origin has no trailing slash.
    shell::acl::AccessControl tables;
    tables.grants.allowed_commands[std::string(kVersion)].push_back(
        {.window_label = "principal", .origin = std::string(kLocal)});
    return tables;
}

TEST(JsStringLiteral, EscapesWhatCouldEndOrBreakTheLiteral) {
    struct Case {
        std::string_view text;
        std::string_view literal;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"linux", R"("linux")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"\n\r\t", R"("\n\r\t")"},
        {std::string_view("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001F\u007F")"},
        {"</script>", R"("\u003C/script>")"},
        {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"ñ€\U0001F600", "\"ñ€\U0001F600\""},  // other UTF-8 passes unchanged
        {"\xE2\x80", "\"\xE2\x80\""},          // a cut-off sequence is not read past the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::js_string_literal(c.text), c.literal) << c.text;
    }
}

TEST(BridgeScriptText, CarriesTheKeyAndOsNameAsLiterals) {
    const std::string script = shell::render_bridge_script("linux", kKey);
    const std::string key_line = "var key = \"" + std::string(kKey) + "\";";
    EXPECT_THAT(script, HasSubstr(key_line));
    // find and rfind agree only when the key occurs exactly once, since the line above already
    // proves it occurs.
    EXPECT_EQ(script.find(kKey), script.rfind(kKey)) << "the key appears once";
    EXPECT_THAT(script, HasSubstr("os: \"linux\","));
    EXPECT_THAT(script, HasSubstr("window.webkit.messageHandlers"));
    EXPECT_THAT(script, HasSubstr("handlers.tavu;"));
    EXPECT_THAT(script, HasSubstr("defineProperty(window, \"__TAVU_BRIDGE__\""));
    // The template marks its placeholders with '@', so any '@' left over means a value was not
    // substituted.
    EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder was left unfilled";
}

TEST(BridgeScriptText, InsertedValuesAreFilledOnceAndEscaped) {
    // A key that looks like a placeholder must not be expanded again, and quotes or line breaks
    // in a value must not end its literal.
    const std::string script = shell::render_bridge_script("li\"nux\n", "@OS@\\");
    // The backslash in the key is doubled but "@OS@" stays as written, which shows substitution
    // runs over the template once and never over inserted values.
    EXPECT_THAT(script, HasSubstr(R"(var key = "@OS@\\";)"));
    EXPECT_THAT(script, HasSubstr(R"(os: "li\"nux\n",)"));
}

TEST(SettleCall, AnswersTheCallById) {
    EXPECT_EQ(shell::render_settle_call(7, true, R"({"a":1})"),
              R"(window.__TAVU_BRIDGE__.__settle(7,true,{"a":1});)");
    // The largest 64-bit id is printed in full, and the refusal's message becomes an escaped
    // string literal with success false.
    EXPECT_EQ(shell::render_refusal(18446744073709551615u, shell::Error("no \"x\"\n")),
              R"(window.__TAVU_BRIDGE__.__settle(18446744073709551615,false,"no \"x\"\n");)");
}

TEST(IsGranted, NeedsAnAllowForTheWindowAndOriginAndNoDeny) {
    const auto granted = version_granted();
    EXPECT_FALSE(shell::is_granted(nothing_granted(), kVersion, "principal", kLocal));
    EXPECT_TRUE(shell::is_granted(granted, kVersion, "principal", kLocal));
    EXPECT_FALSE(shell::is_granted(granted, "core:app|name", "principal", kLocal));
    EXPECT_FALSE(shell::is_granted(granted, kVersion, "otra", kLocal));
    // Same command and window but another origin: the grant does not cover it.
    EXPECT_FALSE(shell::is_granted(granted, kVersion, "principal", "https://demo.tavupos.com"));

    // A copy, so the deny sits on top of an allow for the very same window and origin.
    auto denied = granted;
    denied.grants.denied_commands[std::string(kVersion)].push_back(
        {.window_label = "principal", .origin = std::string(kLocal)});
    EXPECT_FALSE(shell::is_granted(denied, kVersion, "principal", kLocal));
}

struct CheckCase {
    std::string_view name;
    bool granted;  // version_granted() or nothing_granted()
    shell::InvokeMessage msg;
    std::string_view refusal;  // empty: allowed
};

// The default message carries the right command, the right key, the root page of the local origin,
// the main frame and window "principal"; under version_granted it passes, so each case changes one
// field.
shell::InvokeMessage from_local_main_frame(std::string_view cmd = kVersion,
                                           std::string_view key = kKey) {
    return {.cmd = std::string(cmd),
            .key = std::string(key),
            .page_uri = "tavu://tavupos.localhost/",
            .main_frame = true,
            .window_label = "principal"};
}

shell::InvokeMessage with_uri(std::string uri) {
    auto msg = from_local_main_frame();
    msg.page_uri = std::move(uri);
    return msg;
}

TEST(CheckInvoke, RefusesUnlessKeyCallerAndGrantsAllAgree) {
    constexpr std::string_view kBadKey = "does not carry this run's invoke key";
    constexpr std::string_view kNotLocal = "not a page of the local origin";
    auto sub_frame = from_local_main_frame();
    sub_frame.main_frame = false;
    auto other_window = from_local_main_frame();
    other_window.window_label = "otra";
    // A path, query and fragment below the local origin still count as a local page.
    auto deep_page = with_uri("tavu://tavupos.localhost/a/b.html?q=1#top");

    // Each case differs from an allowed call in one way. The key must match exactly: a different
    // last character, an empty key, a 19-character prefix and the key plus one more character are
    // all refused. A host with a suffix, user information before '@', an explicit port, an origin
    // with no path, and an empty URI all count as not local. Another window gets "nothing is
    // granted", because allow entries are per window.
    const CheckCase cases[] = {
        {"nothing granted", false, from_local_main_frame(), "nothing is granted to this page"},
        {"granted", true, from_local_main_frame(), ""},
        {"granted, deeper page", true, deep_page, ""},
        {"other command", true, from_local_main_frame("core:app|name"),
         "it is not granted to this page"},
        {"other window", true, other_window, "nothing is granted to this page"},
        {"last key character wrong", true, from_local_main_frame(kVersion, "rB&h=Vk0.Ypq]w9$Ty2d"),
         kBadKey},
        {"no key", true, from_local_main_frame(kVersion, ""), kBadKey},
        {"key prefix", true, from_local_main_frame(kVersion, kKey.substr(0, 19)), kBadKey},
        {"key and more", true, from_local_main_frame(kVersion, std::string(kKey) + "x"), kBadKey},
        {"sub-frame", true, sub_frame, "not a window's main frame"},
        {"demo host", true, with_uri("https://demo.tavupos.com/"), kNotLocal},
        {"http on the local host", true, with_uri("http://tavupos.localhost/"), kNotLocal},
        {"look-alike host", true, with_uri("tavu://tavupos.localhost.evil/"), kNotLocal},
        {"user information", true, with_uri("tavu://tavupos.localhost@evil/"), kNotLocal},
        {"port", true, with_uri("tavu://tavupos.localhost:80/"), kNotLocal},
        {"origin without path", true, with_uri("tavu://tavupos.localhost"), kNotLocal},
        {"no page", true, with_uri(""), kNotLocal},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tables = c.granted ? version_granted() : nothing_granted();
        const auto result = shell::check_invoke(tables, kKey, c.msg);
        if (c.refusal.empty()) {
            // The streamed message is built only when the expectation fails, so error() is read
            // only when the result holds one.
            EXPECT_TRUE(result.has_value()) << result.error().message();
        } else {
            // ASSERT rather than EXPECT, so error() is never read from a result that holds a
            // value.
            ASSERT_FALSE(result.has_value());
            EXPECT_THAT(result.error().message(),
                        StartsWith("command " + c.msg.cmd + " not allowed: "));
            EXPECT_THAT(result.error().message(), HasSubstr(c.refusal));
        }
    }
}

TEST(CheckInvoke, ADenyWinsOverAnAllow) {
    auto tables = version_granted();
    tables.grants.denied_commands[std::string(kVersion)].push_back(
        {.window_label = "principal", .origin = std::string(kLocal)});
    const auto result = shell::check_invoke(tables, kKey, from_local_main_frame());
    ASSERT_FALSE(result.has_value());
    // The whole message is compared, so the deny reason is exactly the text after the common
    // prefix.
    EXPECT_EQ(result.error().message(),
              "command core:app|version not allowed: it is denied to this page");
}

TEST(CheckInvoke, AShellWithoutAKeyRefusesEveryCall) {
    // Both keys are empty and so equal, yet the call is refused: an empty shell key never matches.
    const auto result =
        shell::check_invoke(version_granted(), "", from_local_main_frame(kVersion, ""));
    EXPECT_FALSE(result.has_value());
}

}  // namespace
