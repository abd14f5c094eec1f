// Reading a posted call from the engine's value, in WebKit's JavaScript engine (no display).
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/bridge_gtk.h"
#include "shell/gtk/gobject_ptr.h"

namespace {

using shell::gtk::GObjectPtr;
using shell::gtk::PostedCall;
using shell::gtk::read_posted_call;

// Each test gets a fresh JavaScript context. read evaluates an expression in it and hands the
// resulting value to read_posted_call.
class PostedCallTest : public ::testing::Test {
  protected:
    // The expression is wrapped in parentheses so a leading "{" reads as an object literal and not
    // as a block, e.g. "{top: true}" becomes "({top: true})".
    PostedCall read(std::string_view expression) {
        std::string code = "(";
        code.append(expression).append(")");
        GObjectPtr<JSCValue> value(
            jsc_context_evaluate(context_.get(), code.data(), static_cast<gssize>(code.size())));
        // A throwing expression leaves an exception on the context; the failure message includes
        // the expression.
        EXPECT_EQ(jsc_context_get_exception(context_.get()), nullptr) << expression;
        return read_posted_call(value.get());
    }

    GObjectPtr<JSCContext> context_{jsc_context_new()};
};

TEST_F(PostedCallTest, ACallAsTheBridgePostsItReadsWhole) {
    PostedCall call = read(R"({cmd: "core:app|version", args: {a: 1}, key: "rB&h=Vk0.Ypq]w9$Ty2c",
                              id: 12, top: true})");
    EXPECT_EQ(call.cmd, "core:app|version");
    EXPECT_EQ(call.key, "rB&h=Vk0.Ypq]w9$Ty2c");
    EXPECT_EQ(call.id, 12u);
    EXPECT_TRUE(call.top);
}

TEST_F(PostedCallTest, AnythingButAnObjectIsAnEmptyCall) {
    // Strings, numbers, null, undefined and booleans all give an empty cmd and key, no id and top
    // false.
    for (std::string_view value : {"\"core:app|version\"", "42", "null", "undefined", "true"}) {
        PostedCall call = read(value);
        EXPECT_EQ(call.cmd, "") << value;
        EXPECT_EQ(call.key, "") << value;
        EXPECT_EQ(call.id, std::nullopt) << value;
        EXPECT_FALSE(call.top) << value;
    }
}

// Only ids that are whole numbers from 1 to 2^53 are read, so "7.0" gives 7. 0, -0, fractions,
// values past 2^53, NaN, Infinity and non-numbers give no id.
TEST_F(PostedCallTest, OnlyWholeIdsFromOneTo2Pow53CanBeAnswered) {
    const struct {
        std::string_view id;
        std::optional<std::uint64_t> read;
    } cases[] = {
        {"1", 1},
        {"7.0", 7},
        {"2 ** 53", 9007199254740992u},
        {"0", std::nullopt},
        {"-0", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"2 ** 53 + 2", std::nullopt},  // the next double after 2^53
        {"1e300", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"\"1\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"undefined", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each id is placed in an otherwise valid call, so only the id decides the result.
        EXPECT_EQ(read("{cmd: \"a|b\", id: " + std::string(c.id) + "}").id, c.read) << c.id;
    }
    EXPECT_EQ(read("{cmd: \"a|b\"}").id, std::nullopt) << "no id at all";
}

TEST_F(PostedCallTest, TextsThatAreNotStringsReadAsEmpty) {
    // Numbers, null, arrays and objects with their own toString are not converted; both fields
    // read as empty.
    for (std::string_view value : {"5", "null", "[\"a|b\"]", "{toString() { return \"a|b\"; }}"}) {
        PostedCall call =
            read("{cmd: " + std::string(value) + ", key: " + std::string(value) + "}");
        EXPECT_EQ(call.cmd, "") << value;
        EXPECT_EQ(call.key, "") << value;
    }
}

TEST_F(PostedCallTest, TextsKeepEveryByteIncludingNul) {
    PostedCall call = read(R"({cmd: "core:app|version\u0000x", key: "cl\u00e9"})");
    // The length 18 is given because the literal holds a NUL, which would otherwise end the string
    // after 16 characters.
    EXPECT_EQ(call.cmd, std::string("core:app|version\0x", 18));
    // U+00E9 comes back as its two UTF-8 bytes.
    EXPECT_EQ(call.key, "cl\xC3\xA9");
    EXPECT_EQ(read(R"({cmd: ""})").cmd, "");
}

TEST_F(PostedCallTest, OnlyABooleanTrueMarksTheTopFrame) {
    EXPECT_TRUE(read("{top: true}").top);
    // Truthy values such as 1, "true" and {} still leave top false.
    for (std::string_view value : {"false", "1", "\"true\"", "{}", "undefined"}) {
        EXPECT_FALSE(read("{top: " + std::string(value) + "}").top) << value;
    }
    EXPECT_FALSE(read("{}").top);
}

}  // namespace
