// libFuzzer target for url::parse. Besides crashes and sanitizer reports it checks that the
// offsets stay ordered inside the text, that host() agrees with host_kind(), that the text
// parses back to the same URL, and that url::parse (the fast path for URLs in normal form, with
// the state machine taking over where the input stops being in that form) gives the same Url as
// the state machine alone. An input with a newline is also tried as "base\ninput" (the parser
// drops newlines, so no URL needs one).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "url/fast_path.h"
#include "url/normal_form_scan.h"
#include "url/parser.h"
#include "url/url.h"

namespace {

void require(bool ok, const char* what, std::string_view text) {
    if (ok) return;
    std::fprintf(stderr, "url_fuzz: %s: \"%.*s\"\n", what, static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

// url::parse gives what the state machine alone gives; so does the fast path where it takes
// the whole input.
void check_fast_path(std::string_view input, const url::Url* base) {
    const auto full = url::detail::run_state_machine(input, base);
    const auto both = url::parse(input, base);
    require(both.has_value() == full.has_value(),
            "url::parse and the state machine disagree on failure", input);
    if (full) require(*both == *full, "url::parse and the state machine disagree", input);
    if (const auto fast = url::detail::parse_normal_form(input)) {
        require(full.has_value() && *fast == *full, "the fast path and the state machine disagree",
                input);
    }
}

// The fast path's scan of a path, query and fragment, sixteen bytes at a time, gives what the
// same scan byte by byte gives, from every place where a path can start.
void check_scans(std::string_view input) {
    for (std::size_t from = 0; from <= input.size(); ++from) {
        if (from < input.size() && input[from] != '/' && input[from] != '?' && input[from] != '#') {
            continue;
        }
        require(url::detail::scan_normal_form_rest(input, from) ==
                    url::detail::scan_normal_form_rest_bytewise(input, from),
                "the two scans for normal form disagree", input);
    }
}

void check(const url::Url& u) {
    const std::string_view text = u.text();
    require(u.scheme_end() > 0 && u.scheme_end() < u.username_end() &&
                u.username_end() <= u.host_start() && u.host_start() <= u.host_end() &&
                u.host_end() <= u.pathname_start() && u.pathname_start() <= u.search_start() &&
                u.search_start() <= u.hash_start() && u.hash_start() <= text.size(),
            "offsets out of order", text);
    require(text[u.scheme_end()] == ':', "no ':' after the scheme", text);
    require(u.host().has_value() == (u.host_kind() != url::HostKind::none),
            "host() disagrees with host_kind()", text);
    if (u.host_kind() == url::HostKind::ipv6) {
        require(u.host()->starts_with('[') && u.host()->ends_with(']'), "IPv6 without brackets",
                text);
    }
    // Every getter is a view into the text.
    for (const std::string_view part :
         {u.scheme(), u.username(), u.password(), u.port(), u.pathname(), u.search(), u.hash()}) {
        require(part.empty() || (part.data() >= text.data() &&
                                 part.data() + part.size() <= text.data() + text.size()),
                "a getter points outside the text", text);
    }
    const auto again = url::parse(text);
    require(again.has_value(), "the text does not parse", text);
    require(again->text() == text, "the text does not parse to itself", text);
    require(again->host_kind() == u.host_kind() && again->host_start() == u.host_start() &&
                again->host_end() == u.host_end() &&
                again->pathname_start() == u.pathname_start() &&
                again->search_start() == u.search_start() && again->hash_start() == u.hash_start(),
            "the text parses to other offsets", text);
    // The text is in normal form, so the fast path takes most of these.
    check_fast_path(text, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto u = url::parse(input)) check(*u);
    check_fast_path(input, nullptr);
    check_scans(input);
    if (const std::size_t newline = input.find('\n'); newline != std::string_view::npos) {
        if (const auto base = url::parse(input.substr(0, newline))) {
            check(*base);
            if (const auto u = url::parse(input.substr(newline + 1), &*base)) check(*u);
            check_fast_path(input.substr(newline + 1), &*base);
        }
    }
    return 0;
}
