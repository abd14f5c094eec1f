/*
 * Checks a semantic version text and splits it into its three numbers, pre-release and build
 * metadata. parse_semver cuts the build metadata at the first '+', then the pre-release at the
 * first '-' of what remains, reads the numbers through parse_number and checks each tail with
 * check_identifiers. The first rule broken ends the parse with a message naming it.
 */
#include "manifest/semver.h"

#include <charconv>
#include <cstdint>

namespace manifest {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits only, no leading zero unless it is "0", fits 64 bits.
std::expected<std::uint64_t, std::string> parse_number(std::string_view text,
                                                       std::string_view what) {
    // An empty part comes from input such as "1..2" or "1.2."; the message names which of major,
    // minor or patch it was.
    if (text.empty()) return std::unexpected("empty " + std::string(what) + " version number");
    for (char c : text) {
        if (!is_digit(c)) {
            return std::unexpected("unexpected character '" + std::string(1, c) + "' in " +
                                   std::string(what) + " version number");
        }
    }
    // "0" passes and "07" is refused; the digit check runs first, so "0x1" fails on 'x', not on
    // the zero.
    if (text.size() > 1 && text.front() == '0') {
        return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
    }
    std::uint64_t value = 0;
    // Every character is a digit by now, so from_chars can only fail by overflow:
    // "18446744073709551616", one past the 64-bit maximum, lands here.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::unexpected(std::string(what) + " version number is too large");
    }
    return value;
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers have no leading zero.
std::expected<void, std::string> check_identifiers(std::string_view text, bool pre_release) {
    const std::string what = pre_release ? "pre-release" : "build metadata";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('.', start);
        // With no further dot the length passed is npos, which takes the rest of the text.
        std::string_view id = text.substr(start, end == std::string_view::npos ? end : end - start);
        // A leading, doubled or trailing dot, or an empty tail such as "1.0.0-", gives an empty
        // identifier.
        if (id.empty()) return std::unexpected("empty identifier in " + what);
        bool numeric = true;
        for (char c : id) {
            if (!is_identifier_char(c)) {
                return std::unexpected("unexpected character '" + std::string(1, c) + "' in " +
                                       what);
            }
            numeric = numeric && is_digit(c);
        }
        // Only all-digit pre-release identifiers obey the zero rule: "01" is refused there but
        // accepted in build metadata, and "0a" passes in both.
        if (pre_release && numeric && id.size() > 1 && id.front() == '0') {
            return std::unexpected("invalid leading zero in pre-release identifier");
        }
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}

}  // namespace

std::expected<shell::SemVer, std::string> parse_semver(std::string_view text) {
    if (text.empty()) return std::unexpected("empty string, expected a semver version");
    std::string_view core = text;
    std::string_view pre;
    std::string_view build;
    bool has_pre = false;
    bool has_build = false;
    // Build metadata is cut off first, so in "1.0.0+a-b" the '-' stays inside the metadata and no
    // pre-release is found.
    if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }

    shell::SemVer version;
    std::uint64_t* parts[3] = {&version.major, &version.minor, &version.patch};
    static constexpr std::string_view kNames[3] = {"major", "minor", "patch"};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = core.find('.', start);
        if (i < 2 && end == std::string_view::npos) {
            return std::unexpected("unexpected end of input while parsing " +
                                   std::string(kNames[i + 1]) + " version number");
        }
        if (i == 2 && end != std::string_view::npos) {
            return std::unexpected("unexpected character '.' after patch version number");
        }
        std::string_view part = core.substr(start, i == 2 ? std::string_view::npos : end - start);
        auto number = parse_number(part, kNames[i]);
        if (!number) return std::unexpected(number.error());
        *parts[i] = *number;
        start = end + 1;
    }
    if (has_pre) {
        if (auto ok = check_identifiers(pre, true); !ok) return std::unexpected(ok.error());
        version.pre = pre;
    }
    if (has_build) {
        if (auto ok = check_identifiers(build, false); !ok) return std::unexpected(ok.error());
        version.build = build;
    }
    return version;
}

}  // namespace manifest
