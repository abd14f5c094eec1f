/*
 * Converts between bytes and Z85 text in whole groups: each four bytes form a big-endian 32-bit
 * number written as five base-85 digits, most significant first. A 256-entry table built at
 * compile time from the alphabet maps each character back to its digit, with a marker for
 * characters outside it, so decoding costs one lookup per character. Neither direction pads;
 * lengths that are not whole groups are refused.
 */
#include "shell/z85.h"

#include <array>
#include <cstddef>

namespace shell::z85 {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> make_digit_values() {
    std::array<std::uint8_t, 256> values{};
    // Every entry starts as the marker; the alphabet's positions 0 to 84 never equal it.
    values.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}

constexpr std::array<std::uint8_t, 256> kDigitValues = make_digit_values();

}  // namespace

std::optional<std::string> encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string text(bytes.size() / 4 * 5, '\0');
    auto out = text.begin();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each group is a big-endian 32-bit number written as five base-85 digits.
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) |
                              (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        // Digits are filled from the last slot back, remainder first: the value 85 becomes the
        // digits 0, 0, 0, 1, 0.
        for (int digit = 4; digit >= 0; --digit) {
            out[digit] = kAlphabet[value % 85];
            value /= 85;
        }
        out += 5;
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 5 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        std::uint64_t value = 0;  // five digits reach 85^5 - 1, past 32 bits
        for (std::size_t j = i; j < i + 5; ++j) {
            // The cast makes characters above 0x7F index 128 to 255 instead of a negative
            // position.
            const std::uint8_t digit = kDigitValues[static_cast<unsigned char>(text[j])];
            if (digit == kNotInAlphabet) return std::nullopt;
            value = value * 85 + digit;
        }
        // Five digits can reach 4437053124, above the 4294967295 that four bytes hold, so such
        // groups are refused.
        if (value > 0xFFFF'FFFF) return std::nullopt;
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

}  // namespace shell::z85
