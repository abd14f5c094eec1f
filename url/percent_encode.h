// Percent-encode sets and code point classes of the URL Standard, for bytes of UTF-8.
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace url::detail {

// A set of bytes, as a 256-entry table: the parser asks it once per byte, so membership is one
// load instead of a chain of compares.
class ByteSet {
  public:
    constexpr ByteSet() = default;
    constexpr ByteSet(const ByteSet& base, std::string_view more) : bits_(base.bits_) {
        for (const char c : more) bits_[static_cast<unsigned char>(c)] = true;
    }
    [[nodiscard]] constexpr bool contains(unsigned char c) const { return bits_[c]; }

    // https://url.spec.whatwg.org/#c0-control-percent-encode-set
    static constexpr ByteSet c0_control() {
        ByteSet set;
        for (int c = 0; c < 256; ++c) set.bits_[c] = c <= 0x1F || c > 0x7E;
        return set;
    }

  private:
    std::array<bool, 256> bits_{};
};

// A percent-encode set. Every set contains all code points above U+007E, so every byte of a
// multi-byte UTF-8 sequence is in it: encoding byte by byte gives the same result as
// "UTF-8 percent-encode" on the code point.
using EncodeSet = ByteSet;

inline constexpr EncodeSet kC0ControlSet = EncodeSet::c0_control();
// https://url.spec.whatwg.org/#fragment-percent-encode-set
inline constexpr EncodeSet kFragmentSet{kC0ControlSet, " \"<>`"};
// https://url.spec.whatwg.org/#query-percent-encode-set
inline constexpr EncodeSet kQuerySet{kC0ControlSet, " \"#<>"};
// https://url.spec.whatwg.org/#special-query-percent-encode-set
inline constexpr EncodeSet kSpecialQuerySet{kQuerySet, "'"};
// https://url.spec.whatwg.org/#path-percent-encode-set
inline constexpr EncodeSet kPathSet{kQuerySet, "?^`{}"};
// https://url.spec.whatwg.org/#userinfo-percent-encode-set
inline constexpr EncodeSet kUserinfoSet{kPathSet, "/:;=@[\\]^|"};

// https://url.spec.whatwg.org/#forbidden-host-code-point
inline constexpr ByteSet kForbiddenHost{ByteSet{}, std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)};
// https://url.spec.whatwg.org/#forbidden-domain-code-point: the forbidden host code points, the
// C0 controls, U+0025 (%) and U+007F DELETE.
inline constexpr ByteSet kForbiddenDomain = [] {
    std::array<char, 33> more{'%', '\x7F'};
    for (int c = 0x01; c <= 0x1F; ++c) more[static_cast<std::size_t>(c) + 1] = static_cast<char>(c);
    return ByteSet{kForbiddenHost, std::string_view(more.data(), more.size())};
}();

// https://url.spec.whatwg.org/#percent-encode: "%" and the byte in two upper-case hex digits.
inline void append_percent_encoded(unsigned char c, std::string& out) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    const char encoded[3] = {'%', hex[c >> 4], hex[c & 0xF]};
    out.append(encoded, 3);
}

// https://url.spec.whatwg.org/#utf-8-percent-encode, one byte at a time.
inline void percent_encode(unsigned char c, const EncodeSet& set, std::string& out) {
    if (set.contains(c)) {
        append_percent_encoded(c, out);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

constexpr bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(int c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_alphanumeric(int c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}
constexpr int hex_value(int c) {
    return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace url::detail
