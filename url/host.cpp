// Host parsing: https://url.spec.whatwg.org/#host-parsing
#include "url/host.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "url/idna.h"
#include "url/percent_encode.h"

namespace url::detail {
namespace {

constexpr int kEof = -1;

// Any value above 2^32 fails every caller; parts grow no further than this so they never wrap.
constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser
// The validation error flag of the result is not kept: it only feeds validation errors.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) return std::nullopt;
    // 2. Let validationError be false.
    // 3. Let R be 10.
    unsigned radix = 10;
    // 4. If input contains at least two code points and the first two code points are either
    //    "0X" or "0x", then: set validationError to true, remove the first two code points from
    //    input, and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    }
    // 5. Otherwise, if input contains at least two code points and the first code point is
    //    U+0030 (0), then: set validationError to true, remove the first code point from input,
    //    and set R to 8.
    else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty()) return 0;
    // 7. If input contains a code point that is not a radix-R digit, then return failure.
    // 8. Let output be the mathematical integer value that is represented by input in radix-R
    //    notation, using ASCII hex digits for digits with values 0 through 15.
    std::uint64_t output = 0;
    for (const char c : input) {
        const bool ok =
            radix == 16 ? is_ascii_hex_digit(c) : c >= '0' && c < static_cast<char>('0' + radix);
        if (!ok) return std::nullopt;
        output = std::min(output * radix + static_cast<unsigned>(hex_value(c)), kTooBig);
    }
    // 9. Return (output, validationError).
    return output;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then:
    //    1. If parts's size is 1, then return false.
    //    2. Remove the last item from parts.
    if (input.empty()) return false;
    if (input.back() == '.') input.remove_suffix(1);
    // 3. Let last be the last item in parts.
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    //    NOTE: The erroneous input "09" will be caught by the IPv4 parser at a later stage.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    // 5. If parsing last as an IPv4 number does not return failure, then return true.
    //    NOTE: This is equivalent to checking that last is "0X" or "0x", followed by zero or
    //    more ASCII hex digits.
    // 6. Return false.
    return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    // 2. If the last item in parts is the empty string, then: IPv4-empty-part validation
    //    error; if parts's size is greater than 1, then remove the last item from parts.
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    std::array<std::string_view, 4> parts;
    std::size_t size = 0;
    for (;;) {
        // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return
        //    failure.
        if (size == parts.size()) return std::nullopt;
        const std::size_t dot = input.find('.');
        parts[size++] = input.substr(0, dot);
        if (dot == std::string_view::npos) break;
        input.remove_prefix(dot + 1);
    }
    // 4. Let numbers be an empty list.
    std::array<std::uint64_t, 4> numbers{};
    // 5. For each part of parts:
    for (std::size_t i = 0; i < size; ++i) {
        // 1. Let result be the result of parsing part.
        // 2. If result is failure, IPv4-non-numeric-part validation error, return failure.
        // 3. If result[1] is true, IPv4-non-decimal-part validation error.
        // 4. Append result[0] to numbers.
        const auto result = parse_ipv4_number(parts[i]);
        if (!result) return std::nullopt;
        numbers[i] = *result;
    }
    // 6. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then
    //    return failure.
    if (numbers[size - 1] >= (std::uint64_t{1} << (8 * (5 - size)))) return std::nullopt;
    // 9. Let ipv4 be the last item in numbers.
    // 10. Remove the last item from numbers.
    std::uint64_t ipv4 = numbers[size - 1];
    // 11. Let counter be 0.
    // 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter); increment counter.
    for (std::size_t counter = 0; counter + 1 < size; ++counter) {
        ipv4 += numbers[counter] << (8 * (3 - counter));
    }
    // 13. Return ipv4.
    return static_cast<std::uint32_t>(ipv4);
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void serialize_ipv4(std::uint32_t address, std::string& out) {
    // 1. Let output be the empty string.
    // 2. Let n be the value of address.
    // 3. For each i in the range 1 to 4, inclusive: prepend n % 256, serialised, to output;
    //    if i is not 4, prepend U+002E (.) to output; set n to floor(n / 256).
    // 4. Return output.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
}

using Ipv6Address = std::array<std::uint16_t, 8>;

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    Ipv6Address address{};
    // 2. Let pieceIndex be 0.
    int piece_index = 0;
    // 3. Let compress be null.
    int compress = -1;
    // 4. Let pointer be a pointer for input.
    std::ptrdiff_t pointer = 0;
    const auto c = [&] { return pointer < n ? static_cast<unsigned char>(input[pointer]) : kEof; };
    const auto remaining_starts_with = [&](char ch) {
        return pointer + 1 < n && input[pointer + 1] == ch;
    };
    // 5. If c is U+003A (:), then:
    if (c() == ':') {
        // 1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
        //    error, return failure.
        if (!remaining_starts_with(':')) return std::nullopt;
        // 2. Increase pointer by 2.
        pointer += 2;
        // 3. Increase pieceIndex by 1 and then set compress to pieceIndex.
        compress = ++piece_index;
    }
    // 6. While c is not the EOF code point:
    while (c() != kEof) {
        // 1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8) return std::nullopt;
        // 2. If c is U+003A (:), then:
        if (c() == ':') {
            // 1. If compress is non-null, IPv6-multiple-compression validation error, return
            //    failure.
            if (compress != -1) return std::nullopt;
            // 2. Increase pointer and pieceIndex by 1, set compress to pieceIndex, and then
            //    continue.
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        // 3. Let value and length be 0.
        unsigned value = 0;
        int length = 0;
        // 4. While length is less than 4 and c is an ASCII hex digit, set value to
        //    value × 0x10 + c interpreted as hexadecimal number, and increase pointer and
        //    length by 1.
        while (length < 4 && is_ascii_hex_digit(c())) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
            ++pointer;
            ++length;
        }
        // 5. If c is U+002E (.), then:
        if (c() == '.') {
            // 1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return
            //    failure.
            if (length == 0) return std::nullopt;
            // 2. Decrease pointer by length.
            pointer -= length;
            // 3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation
            //    error, return failure.
            if (piece_index > 6) return std::nullopt;
            // 4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 5. While c is not the EOF code point:
            while (c() != kEof) {
                // 1. Let ipv4Piece be null.
                int ipv4_piece = -1;
                // 2. If numbersSeen is greater than 0, then:
                if (numbers_seen > 0) {
                    // 1. If c is a U+002E (.) and numbersSeen is less than 4, then increase
                    //    pointer by 1.
                    // 2. Otherwise, IPv4-in-IPv6-invalid-code-point validation error, return
                    //    failure.
                    if (c() == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                // 3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation
                //    error, return failure.
                if (!is_ascii_digit(c())) return std::nullopt;
                // 4. While c is an ASCII digit:
                while (is_ascii_digit(c())) {
                    // 1. Let number be c interpreted as decimal number.
                    const int number = c() - '0';
                    // 2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise, if
                    //    ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error,
                    //    return failure. Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    // 3. If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part
                    //    validation error, return failure.
                    if (ipv4_piece > 255) return std::nullopt;
                    // 4. Increase pointer by 1.
                    ++pointer;
                }
                // 5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                // 6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            // 6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return
            //    failure.
            if (numbers_seen != 4) return std::nullopt;
            // 7. Break.
            break;
        }
        // 6. Otherwise, if c is U+003A (:):
        else if (c() == ':') {
            // 1. Increase pointer by 1.
            ++pointer;
            // 2. If c is the EOF code point, IPv6-invalid-code-point validation error, return
            //    failure.
            if (c() == kEof) return std::nullopt;
        }
        // 7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation
        //    error, return failure.
        else if (c() != kEof) {
            return std::nullopt;
        }
        // 8. Set address[pieceIndex] to value.
        address[piece_index] = static_cast<std::uint16_t>(value);
        // 9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress != -1) {
        // 1. Let swaps be pieceIndex − compress.
        int swaps = piece_index - compress;
        // 2. Set pieceIndex to 7.
        piece_index = 7;
        // 3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex]
        //    with address[compress + swaps − 1], and then decrease both pieceIndex and swaps
        //    by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces
    //    validation error, return failure.
    else if (piece_index != 8) {
        return std::nullopt;
    }
    // 9. Return address.
    return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void serialize_ipv6(const Ipv6Address& address, std::string& out) {
    // 1. Let output be the empty string.
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
    //    address's IPv6 pieces that are 0.
    // 3. If there is no sequence of address's IPv6 pieces that are 0 that is longer than 1,
    //    then set compress to null.
    int compress = -1;
    int longest = 1;
    for (int i = 0; i < 8;) {
        int run = 0;
        while (i + run < 8 && address[i + run] == 0) ++run;
        if (run > longest) {
            longest = run;
            compress = i;
        }
        i += run == 0 ? 1 : run;
    }
    // 4. Let ignore0 be false.
    bool ignore0 = false;
    // 5. For each pieceIndex in the range 0 to 7, inclusive:
    for (int piece_index = 0; piece_index < 8; ++piece_index) {
        // 1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && address[piece_index] == 0) continue;
        // 2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and
        //    U+003A (:) otherwise; append separator to output; set ignore0 to true and
        //    continue.
        if (compress == piece_index) {
            out += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 4. Append address[pieceIndex], represented as the shortest possible lowercase
        //    hexadecimal number, to output.
        constexpr std::string_view hex = "0123456789abcdef";
        const unsigned piece = address[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out += hex[digit];
                started = true;
            }
        }
        // 5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7) out += ':';
    }
    // 6. Return output.
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
bool parse_opaque_host(std::string_view input, std::string& out) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation
    //    error, return failure.
    for (const char c : input) {
        if (kForbiddenHost.contains(static_cast<unsigned char>(c))) return false;
    }
    // 2.-3. (validation errors only)
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
    //    percent-encode set.
    for (const char c : input) percent_encode(static_cast<unsigned char>(c), kC0ControlSet, out);
    return true;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii, with beStrict false.
bool domain_to_ascii(std::string_view domain, std::string& out) {
    const std::size_t start = out.size();
    // 1. Let result be the result of running Unicode ToASCII with domain_name set to domain,
    //    and the options listed at unicode_to_ascii().
    // 2. If result is a failure value: if domain is an ASCII string, domain-to-ASCII
    //    validation error and set result to domain, lowercased; otherwise domain-to-ASCII
    //    validation error, return failure.
    // NOTE: On an ASCII string that ToASCII accepts, it only lowercases; where it fails, the
    // Standard falls back to the lowercased string. Either way an ASCII domain comes out
    // lowercased, so ToASCII is only run on the others.
    //    (Lowercased as if ASCII in one pass, which also checks step 4 and finds out whether
    //    it was ASCII.)
    out.resize(start + domain.size());
    char* const result_data = out.data() + start;
    unsigned char all_bits = 0;
    bool forbidden = false;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const auto c = static_cast<unsigned char>(domain[i]);
        all_bits |= c;
        forbidden |= kForbiddenDomain.contains(c);
        result_data[i] = ascii_lower(domain[i]);
    }
    if (all_bits >= 0x80) {
        out.resize(start);
        if (!unicode_to_ascii(domain, out)) return false;
        forbidden = std::any_of(
            out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
            [](char c) { return kForbiddenDomain.contains(static_cast<unsigned char>(c)); });
    }
    // 3. If result is the empty string, domain-to-ASCII validation error, return failure.
    // 4. If result contains a forbidden domain code point, domain-invalid-code-point
    //    validation error, return failure.
    const bool valid = out.size() != start && !forbidden;
    if (!valid) out.resize(start);
    // 5. Return result.
    return valid;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
std::optional<HostKind> parse_host(std::string_view input, bool is_opaque, std::string& out) {
    const std::size_t start = out.size();
    // 1. If input starts with U+005B ([), then:
    if (!input.empty() && input.front() == '[') {
        // 1. If input does not end with U+005D (]), IPv6-unclosed validation error, return
        //    failure.
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        // 2. Return the result of IPv6 parsing input with its leading U+005B ([) and trailing
        //    U+005D (]) removed.
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        out += '[';
        serialize_ipv6(*address, out);
        out += ']';
        return HostKind::ipv6;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque) {
        if (!parse_opaque_host(input, out)) {
            out.resize(start);
            return std::nullopt;
        }
        return HostKind::domain;
    }
    // 3. Assert: input is not the empty string.
    // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding
    //    of input.
    //    (Decoding is left to domain to ASCII: ASCII needs none, and ToASCII takes UTF-8.)
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded.reserve(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
                is_ascii_hex_digit(input[i + 2])) {
                decoded +=
                    static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
                i += 2;
            } else {
                decoded += input[i];
            }
        }
        domain = decoded;
    }
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    if (!domain_to_ascii(domain, out)) return std::nullopt;
    const std::string_view ascii_domain(out.data() + start, out.size() - start);
    // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    if (ends_in_a_number(ascii_domain)) {
        const auto address = parse_ipv4(ascii_domain);
        out.resize(start);
        if (!address) return std::nullopt;
        serialize_ipv4(*address, out);
        return HostKind::ipv4;
    }
    // 8. Return asciiDomain.
    return HostKind::domain;
}

}  // namespace url::detail
