// A fast path beside the basic URL parser (parser.cpp) for the URL that comes up most: an
// absolute http(s), ws(s) or ftp URL already written the way the URL serialiser writes it.
// Parsing such an input gives back the input itself, so one pass checks it and finds the
// component offsets, and one copy makes the text.
//
// Accepted, in this order and nothing else:
//
//   scheme    "http", "https", "ws", "wss" or "ftp", in lower case, then "://"
//   host      one or more bytes, each an ASCII lower-case letter, digit, or other ASCII code
//             point that is not a forbidden domain code point; so no user information ("@"), no
//             IPv6 address ("["), no percent-decoding ("%"), no IDNA (non-ASCII). Its last
//             label (less one trailing ".") must not be empty or start with a digit: a host
//             that ends in a number goes to the IPv4 parser.
//   port      optional: ":" then 1 to 5 digits without a leading zero, at most 65535, and not
//             the scheme's default port (which the serialiser leaves out)
//   path      optional: "/" and segments of bytes outside the path percent-encode set, without
//             "\" (a special URL's path separator) and without single- or double-dot segments;
//             when it is absent the serialiser writes "/", and so does this path
//   query     optional: "?" then bytes outside the special-query percent-encode set
//   fragment  optional: "#" then bytes outside the fragment percent-encode set
//
// Every percent-encode set holds the C0 controls, space and all bytes above U+007E, so the
// accepted input has no leading or trailing C0 control or space, no tab or newline, and only
// ASCII.
//
// Two widenings keep common inputs off the state machine without doing any of its work here:
//
//   - A host or port not in that form is still taken when the authority has no user
//     information: the host goes through the host parser (host.h), as the host state would
//     pass it, and the port is written as the port state writes it (without leading zeros,
//     and not at all when empty or the default). Whatever the host parser refuses, or a port
//     the port state would refuse, goes to the state machine from the start.
//   - When a path segment, the query or the fragment is not in normal form, the state machine
//     takes over at the start of that component: what comes before it is what the state
//     machine would have written by then, and it continues from there exactly as if it had
//     run from the start (the path, query and fragment states do not look back at the input).
//
// The path, query and fragment are checked sixteen bytes at a time where the machine allows
// (normal_form_scan.h). The unit tests and the fuzz target hold url::parse, which takes this
// path, to the state machine alone on every input.
#include "url/fast_path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "url/host.h"
#include "url/normal_form_scan.h"
#include "url/parser.h"
#include "url/percent_encode.h"

namespace url::detail {
namespace {

// The bytes of a host in normal form: the domain to ASCII of an ASCII domain lowercases it and
// refuses forbidden domain code points.
constexpr std::array<bool, 256> kInNormalHost = [] {
    std::array<bool, 256> in{};
    for (int i = 0; i < 0x80; ++i) {
        const auto c = static_cast<unsigned char>(i);
        in[c] = !kForbiddenDomain.contains(c) && !(c >= 'A' && c <= 'Z');
    }
    return in;
}();

// The bytes that end the host state's buffer or open or close brackets, and '@'.
constexpr ByteSet kEndsOrBracketsHost{ByteSet{}, "@/?#\\:[]"};

struct SpecialScheme {
    std::string_view prefix;  // the scheme and "://"
    std::uint32_t default_port;
};

// https://url.spec.whatwg.org/#special-scheme, without "file".
constexpr SpecialScheme kSchemes[] = {
    {"https://", 443}, {"http://", 80}, {"wss://", 443}, {"ws://", 80}, {"ftp://", 21},
};

}  // namespace

std::optional<Handover> parse_normal_form_start(std::string_view input) {
    const std::size_t n = input.size();
    if (n > kMaxInput) return std::nullopt;

    // Scheme and "://".
    const SpecialScheme* scheme = nullptr;
    for (const SpecialScheme& s : kSchemes) {
        if (input.starts_with(s.prefix)) {
            scheme = &s;
            break;
        }
    }
    if (scheme == nullptr) return std::nullopt;

    // Host: mostly in normal form, up to ':', '/', '?', '#' or the end.
    const std::size_t host_start = scheme->prefix.size();
    std::size_t i = host_start;
    while (i < n && kInNormalHost[static_cast<unsigned char>(input[i])]) ++i;
    std::size_t host_end = i;
    std::string_view last_label = input.substr(host_start, host_end - host_start);
    if (last_label.ends_with('.')) last_label.remove_suffix(1);
    last_label.remove_prefix(last_label.rfind('.') + 1);  // npos + 1 == 0
    const bool host_as_is =
        !last_label.empty() && !is_ascii_digit(last_label.front()) &&
        (i == n || input[i] == ':' || input[i] == '/' || input[i] == '?' || input[i] == '#');
    if (!host_as_is) {
        // Else what the host state would pass to the host parser: the authority up to a ':'
        // outside brackets, a '/', '?', '#', '\' or the end. A '@' there is user information
        // for the authority state. (After a ':', the port below ends at any '@'.)
        // (The bytes before i are none of those, nor brackets.)
        bool inside_brackets = false;
        for (; i < n; ++i) {
            const char c = input[i];
            if (!kEndsOrBracketsHost.contains(static_cast<unsigned char>(c))) continue;
            if (c == '@') return std::nullopt;
            if (c == '/' || c == '?' || c == '#' || c == '\\') break;
            if (c == ':' && !inside_brackets) break;
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
        }
        host_end = i;
        if (host_end == host_start) return std::nullopt;
    }

    // Port: the port state's digits, up to '/', '?', '#' or the end.
    std::uint32_t port = 0;
    bool has_port = false;   // one is written: not empty, not the default
    bool port_as_is = true;  // the input has it as it is written
    if (i < n && input[i] == ':') {
        const std::size_t digits_start = ++i;
        while (i < n && is_ascii_digit(input[i]) && i - digits_start <= 5) {
            port = port * 10 + static_cast<std::uint32_t>(input[i] - '0');
            ++i;
        }
        const std::size_t digits = i - digits_start;
        if (digits > 5 || port > 0xFFFF) return std::nullopt;
        has_port = digits != 0 && port != scheme->default_port;
        port_as_is = has_port && (digits == 1 || input[digits_start] != '0');
    }
    const std::size_t pathname_start = i;
    // Anything else here (a '\', a '@' after the port) is for the state machine.
    if (i < n && input[i] != '/' && input[i] != '?' && input[i] != '#') return std::nullopt;

    const NormalFormRest rest = scan_normal_form_rest(input, pathname_start);

    // The text: scheme and host, port, then the rest of the input as it is up to rest.end.
    // With an empty path the serialiser writes "/" where the path starts; the input has none.
    const bool add_slash = pathname_start == n || input[pathname_start] != '/';
    std::optional<Handover> result(std::in_place);
    Url& url = result->url;
    std::string& text = url.text_;
    // One allocation: the text is about as long as the input, plus what the state machine
    // appends when it takes over, or what the host parser adds.
    const bool one_copy = host_as_is && port_as_is && !add_slash;
    if (rest.state != Handover::State::done || !one_copy) text.reserve(n + 16);
    url.scheme_end_ = static_cast<std::uint32_t>(host_start - 3);
    url.username_end_ = url.host_start_ = static_cast<std::uint32_t>(host_start);
    if (one_copy) {
        // The most common case by far: the text is the input.
        text.assign(input.data(), rest.end);
        url.host_end_ = static_cast<std::uint32_t>(host_end);
        url.host_kind_ = HostKind::domain;
    } else if (host_as_is && port_as_is) {
        text.append(input.data(), pathname_start);
        url.host_end_ = static_cast<std::uint32_t>(host_end);
        url.host_kind_ = HostKind::domain;
    } else {
        text.append(input.data(), host_start);
        if (host_as_is) {
            text.append(input, host_start, host_end - host_start);
            url.host_kind_ = HostKind::domain;
        } else {
            const auto kind = parse_host(input.substr(host_start, host_end - host_start),
                                         /*is_opaque=*/false, text);
            if (!kind) return std::nullopt;
            url.host_kind_ = *kind;
        }
        url.host_end_ = static_cast<std::uint32_t>(text.size());
        if (has_port) {
            text += ':';
            text += std::to_string(port);
        }
    }
    if (one_copy) {
        url.pathname_start_ = static_cast<std::uint32_t>(pathname_start);
    } else {
        url.pathname_start_ = static_cast<std::uint32_t>(text.size());
        if (add_slash) text += '/';
        text.append(input, pathname_start, rest.end - pathname_start);
    }

    // Input indices after the path's start move by as much as the text before them did.
    const auto moved = [&](std::size_t index) {
        return static_cast<std::uint32_t>(index - pathname_start + url.pathname_start_ +
                                          (add_slash ? 1 : 0));
    };
    url.has_search_ = rest.search_start != std::string_view::npos;
    url.has_hash_ = rest.hash_start != std::string_view::npos;
    if (url.has_search_) url.search_start_ = moved(rest.search_start);
    if (url.has_hash_) url.hash_start_ = moved(rest.hash_start);
    result->pointer = rest.pointer;
    result->state = rest.state;
    if (rest.state == Handover::State::done) {
        // The end of what the state machine would do.
        if (!url.has_hash_) url.hash_start_ = static_cast<std::uint32_t>(text.size());
        if (!url.has_search_) url.search_start_ = url.hash_start_;
    }
    return result;
}

std::optional<Url> parse_normal_form(std::string_view input) {
    auto start = parse_normal_form_start(input);
    if (!start || start->state != Handover::State::done) return std::nullopt;
    return std::move(start->url);
}

}  // namespace url::detail
