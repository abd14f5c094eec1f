/*
 * Unit tests for the Z85 codec, the operating-system random fill and invoke-key generation. Z85 is
 * checked against a fixed vector, the all-zero and all-one 32-bit groups, random round trips, and
 * input it must refuse. Both encode and decode signal bad input with an empty optional rather than
 * by throwing. The invoke-key test ties the other two together: a fresh key must decode through
 * Z85 to kInvokeKeyBytes bytes.
 */
#include "shell/invoke_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "shell/os_random.h"
#include "shell/z85.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::Optional;

TEST(Z85, EncodesAndDecodesThePublishedVector) {
    const Bytes hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_THAT(shell::z85::encode(hello), Optional(std::string("HelloWorld")));
    EXPECT_THAT(shell::z85::decode("HelloWorld"), Optional(hello));
}

// Four zero bytes are the smallest group and four 0xFF bytes the largest 32-bit value, so "%nSc0"
// is the top of the decodable range; empty input maps to empty output in both directions.
TEST(Z85, EncodesTheEndsOfTheRange) {
    EXPECT_THAT(shell::z85::encode(Bytes{0, 0, 0, 0}), Optional(std::string("00000")));
    EXPECT_THAT(shell::z85::encode(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), Optional(std::string("%nSc0")));
    EXPECT_THAT(shell::z85::decode("%nSc0"), Optional(Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_THAT(shell::z85::encode(Bytes{}), Optional(std::string()));
    EXPECT_THAT(shell::z85::decode(""), Optional(Bytes{}));
}

TEST(Z85, RoundTripsRandomData) {
    // A fixed seed makes the random data, and so any failure, the same on every run.
    std::mt19937 generator(85);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t size = 4; size <= 256; size += 4) {
        Bytes data(size);
        std::ranges::generate(data, [&] { return static_cast<std::uint8_t>(byte(generator)); });
        const auto text = shell::z85::encode(data);
        ASSERT_TRUE(text.has_value());
        // Every 4 bytes become 5 characters, so 256 bytes give 320 characters.
        EXPECT_EQ(text->size(), size / 4 * 5);
        EXPECT_THAT(shell::z85::decode(*text), Optional(data)) << *text;
    }
}

TEST(Z85, EncodeRefusesALengthThatIsNotAMultipleOfFour) {
    for (std::size_t size : {1u, 2u, 3u, 5u, 17u}) {
        EXPECT_EQ(shell::z85::encode(Bytes(size)), std::nullopt) << size;
    }
}

TEST(Z85, DecodeRefusesBadText) {
    // The explicit length keeps the NUL bytes inside the view, so the decoder is handed them
    // instead of a string cut short at the first NUL.
    const std::string_view bad[] = {
        "0000",          "000000",
        "HelloWorl",  // not whole groups
        "0000 ",         "0000\"",
        "0000'",         "0000,",
        "0000;",         "0000\\",
        "0000_",         "0000`",
        "0000|",         "0000~",
        "Hello\x80orld", std::string_view("00\0000", 5),  // characters outside the alphabet
        "%nSc1",         "#####",                         // more than 32 bits
    };
    for (std::string_view text : bad) {
        EXPECT_EQ(shell::z85::decode(text), std::nullopt) << text;
    }
}

TEST(OsRandom, FillsTheWholeBuffer) {
    // Larger than one getrandom(2) call is guaranteed to deliver, so the loop must go on; the
    // chance that the last 64 bytes keep the fill pattern by luck is 2^-512.
    Bytes buffer(1 << 20, 0xAA);
    // A 1 MiB buffer is pre-filled with 0xAA and only its tail is checked, because a fill that
    // stopped early would leave the end untouched.
    ASSERT_TRUE(shell::fill_os_random(buffer).has_value());
    EXPECT_FALSE(std::all_of(buffer.end() - 64, buffer.end(), [](auto b) { return b == 0xAA; }));
    EXPECT_TRUE(shell::fill_os_random({}).has_value());
}

TEST(InvokeKey, IsSixteenRandomBytesInZ85) {
    const auto first = shell::new_invoke_key();
    const auto second = shell::new_invoke_key();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(first->size(), shell::kInvokeKeyLength);
    const auto bytes = shell::z85::decode(*first);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), shell::kInvokeKeyBytes);
    // Two keys in a row must differ; equal keys would mean the bytes were not drawn fresh.
    EXPECT_NE(*first, *second);
}

}  // namespace
