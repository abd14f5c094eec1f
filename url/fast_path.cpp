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
// When the scheme, host and port are in this form but a later path segment, the query or the
// fragment is not, the state machine takes over at the start of that component: what comes
// before it is what the state machine would have written by then, and it continues from there
// exactly as if it had run from the start (the path, query and fragment states do not look
// back at the input). An input whose scheme, host or port is not in this form goes through the
// state machine from the start. The unit tests and the fuzz target hold url::parse, which
// takes this path, to the state machine alone on every input.
#include "url/fast_path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "url/dot_segments.h"
#include "url/parser.h"
#include "url/percent_encode.h"

namespace url::detail {
namespace {

// What each byte may be, as bits: part of the host, of a path segment, of the query, of the
// fragment. The delimiters that end a component ('/', ':', '?', '#') have no bit there.
enum : std::uint8_t { kInHost = 1, kInSegment = 2, kInQuery = 4, kInFragment = 8 };

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<unsigned char>(i);
        std::uint8_t bits = 0;
        // Domain to ASCII lowercases an ASCII domain and refuses forbidden domain code points.
        if (c < 0x80 && !kForbiddenDomain.contains(c) && !(c >= 'A' && c <= 'Z')) bits |= kInHost;
        if (!kPathSet.contains(c) && c != '/' && c != '\\') bits |= kInSegment;
        if (!kSpecialQuerySet.contains(c)) bits |= kInQuery;  // '#' is in the set
        if (!kFragmentSet.contains(c)) bits |= kInFragment;
        classes[i] = bits;
    }
    return classes;
}();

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
    const auto in = [&](std::size_t i, std::uint8_t bit) {
        return (kByteClasses[static_cast<unsigned char>(input[i])] & bit) != 0;
    };

    // Scheme and "://".
    const SpecialScheme* scheme = nullptr;
    for (const SpecialScheme& s : kSchemes) {
        if (input.starts_with(s.prefix)) {
            scheme = &s;
            break;
        }
    }
    if (scheme == nullptr) return std::nullopt;

    // Host: up to ':', '/', '?', '#' or the end.
    const std::size_t host_start = scheme->prefix.size();
    std::size_t i = host_start;
    while (i < n && in(i, kInHost)) ++i;
    const std::size_t host_end = i;
    if (host_end == host_start) return std::nullopt;
    std::string_view last_label = input.substr(host_start, host_end - host_start);
    if (last_label.ends_with('.')) last_label.remove_suffix(1);
    last_label.remove_prefix(last_label.rfind('.') + 1);  // npos + 1 == 0
    if (last_label.empty() || is_ascii_digit(last_label.front())) return std::nullopt;

    // Port.
    if (i < n && input[i] == ':') {
        const std::size_t digits_start = ++i;
        std::uint32_t port = 0;
        while (i < n && is_ascii_digit(input[i]) && i - digits_start < 5) {
            port = port * 10 + static_cast<std::uint32_t>(input[i] - '0');
            ++i;
        }
        const std::size_t digits = i - digits_start;
        if (digits == 0 || (digits > 1 && input[digits_start] == '0') || port > 0xFFFF ||
            port == scheme->default_port) {
            return std::nullopt;
        }
    }
    const std::size_t pathname_start = i;
    // Anything else here belongs to a host or port the state machine has to parse.
    if (i < n && input[i] != '/' && input[i] != '?' && input[i] != '#') return std::nullopt;

    // With an empty path the serialiser writes "/" where the path starts; the input has none.
    const bool add_slash = i == n || input[i] != '/';
    // The URL record for the input up to `end`, with that "/" where it belongs, for the state
    // machine to continue on at `pointer` in `state`.
    Handover result;
    const auto hand_over = [&](std::size_t end, std::size_t pointer, Handover::State state) {
        Url& url = result.url;
        const auto shift = static_cast<std::uint32_t>(add_slash ? 1 : 0);
        // Room for what the state machine appends, unless the URL is done.
        if (state != Handover::State::done) url.text_.reserve(n + shift + 16);
        if (add_slash) {
            url.text_.reserve(n + shift);
            url.text_.append(input, 0, pathname_start);
            url.text_ += '/';
            url.text_.append(input, pathname_start, end - pathname_start);
        } else {
            url.text_.assign(input.data(), end);
        }
        url.scheme_end_ = static_cast<std::uint32_t>(scheme->prefix.size() - 3);
        url.username_end_ = url.host_start_ = static_cast<std::uint32_t>(host_start);
        url.host_end_ = static_cast<std::uint32_t>(host_end);
        url.pathname_start_ = static_cast<std::uint32_t>(pathname_start);
        url.host_kind_ = HostKind::domain;
        if (url.has_search_) url.search_start_ += shift;
        if (url.has_hash_) url.hash_start_ += shift;
        result.pointer = pointer;
        result.state = state;
        return std::move(result);
    };

    // Path: segments up to '?', '#' or the end.
    if (!add_slash) {
        for (;;) {
            const std::size_t segment_start = ++i;  // after the '/'
            while (i < n && in(i, kInSegment)) ++i;
            const std::string_view segment = input.substr(segment_start, i - segment_start);
            if ((i < n && input[i] != '/' && input[i] != '?' && input[i] != '#') ||
                is_dot_segment(segment)) {
                // The state machine continues in the path state on the segment's first code
                // point, with the "/" before it not written yet.
                return hand_over(segment_start - 1, segment_start, Handover::State::path);
            }
            if (i == n || input[i] != '/') break;
        }
    }

    // Query.
    if (i < n && input[i] == '?') {
        result.url.has_search_ = true;
        result.url.search_start_ = static_cast<std::uint32_t>(i);
        ++i;
        while (i < n && in(i, kInQuery)) ++i;
        if (i < n && input[i] != '#') {
            const std::size_t query_start = result.url.search_start_ + std::size_t{1};
            return hand_over(query_start, query_start, Handover::State::query);
        }
    }

    // Fragment.
    if (i < n && input[i] == '#') {
        result.url.has_hash_ = true;
        result.url.hash_start_ = static_cast<std::uint32_t>(i);
        ++i;
        while (i < n && in(i, kInFragment)) ++i;
        if (i < n) {
            const std::size_t fragment_start = result.url.hash_start_ + std::size_t{1};
            return hand_over(fragment_start, fragment_start, Handover::State::fragment);
        }
    }

    // All of the input is in normal form: the URL is done.
    Handover done = hand_over(n, n, Handover::State::done);
    Url& url = done.url;
    if (!url.has_hash_) url.hash_start_ = static_cast<std::uint32_t>(url.text_.size());
    if (!url.has_search_) url.search_start_ = url.hash_start_;
    return done;
}

std::optional<Url> parse_normal_form(std::string_view input) {
    auto start = parse_normal_form_start(input);
    if (!start || start->state != Handover::State::done) return std::nullopt;
    return std::move(start->url);
}

}  // namespace url::detail
